#ifndef QD_API_CPLUSPLUS_PRIVATE_GET_CONTENT_H
#define QD_API_CPLUSPLUS_PRIVATE_GET_CONTENT_H

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/communication/editstub.h"
#include "common/utils/str.h"

// The HTML page of a text/html document rebuilt from its record, stored text
// and anchors (links written for plain-text output when forPlainText); on
// success content is a string content over it, else API error 11 and
// content untouched.
ErrorPrivate get_html(EditStub& stub, const RString& record, bool forPlainText,
                      ContentImplPtr& content);

// Reads the content to its end and appends the bytes to text. A content of
// stated length that fails (12) or ends early (13) keeps what was read; one
// without a stated length reads until its end and never fails.
ErrorPrivate eat_content(ContentPrivate& content, RString& text);

#endif
