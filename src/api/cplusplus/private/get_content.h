#ifndef QD_API_CPLUSPLUS_PRIVATE_GET_CONTENT_H
#define QD_API_CPLUSPLUS_PRIVATE_GET_CONTENT_H

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/communication/editstub.h"
#include "common/utils/str.h"

// A document's stored bytes: inline (GETTEXT) when the size after the first
// blank of its Path value is a number not above threshold, otherwise
// streamed from the document cache (PIPEDOCUMENT to a connection opened for
// it), behind the cache's header when one arrives.
ErrorPrivate get_plain(OdStub& stub, const RString& record, ContentImplPtr& content, int threshold);

// The HTML page of a text/html document rebuilt from its record, stored text
// and anchors (links written for plain-text output when forPlainText); on
// success content is a string content over it, else API error 11 and
// content untouched.
ErrorPrivate get_html(EditStub& stub, const RString& record, bool forPlainText,
                      ContentImplPtr& content);

// Reads the content to its end and appends the bytes to text. A read that
// fails (12), or a content of stated length that ends early (13), keeps what
// was read.
ErrorPrivate eat_content(ContentPrivate& content, RString& text);

#endif
