#ifndef QD_API_CPLUSPLUS_PRIVATE_AUTHOR_TITLE_H
#define QD_API_CPLUSPLUS_PRIVATE_AUTHOR_TITLE_H

#include "api/cplusplus/private/error_private.h"
#include "common/communication/odstub.h"
#include "common/server/attributes.h"
#include "common/utils/str.h"

// Small checks that the insert, replace and version operations share.

// Warning codes of source 50001 raised by make_title.
enum {
    QD_API_NO_TITLE = 39,
    QD_API_TITLE_WITHOUT_LANGUAGE = 40,
};

// A qualified identification ("jane(lab)") would be recorded as the author
// with its qualifier: unless the template names an Author, the head of the
// stub's user text becomes it. Never fails; a plain user leaves the template
// as it is.
ErrorPrivate author_bug(const OdStub& stub, Attributes& templ);

// Warning 39 when the template has no Title, warning 40 (quoting the value)
// for each Title value that does not start with a two-letter language code
// and ':' ("en:Report"). Changes nothing.
ErrorPrivate make_title(const OdStub& stub, const Attributes& templ);

// The text before the first "(" (all of it when there is none), and whether
// there was one.
RString split_name_qualifier(const RString& text, bool& qualified);

#endif
