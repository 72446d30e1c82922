#ifndef QD_COMMON_HTTP_FORMCODING_H
#define QD_COMMON_HTTP_FORMCODING_H

// URL form coding: name=value&name=value texts with '+' for blanks and %XX
// escapes.

#include "common/http/hdrfields.h"
#include "common/utils/str.h"

// Adds every name=value pair of the text to fields (repeated names, in any
// letter case, collect their values in order).
void parseFormData(HeaderFields& fields, const RString& text);

// Replaces every %XX escape by its byte; the result ends at the first NUL
// byte, so %00 cuts the text there. A '%' followed by fewer than two bytes
// is kept as it stands.
void formUnescape(RString& text);

// Replaces every byte other than A-Z, a-z, 0-9 and @ * _ + - . / by '%' and
// two upper-case hexadecimal digits.
void formEscape(RString& text);

#endif
