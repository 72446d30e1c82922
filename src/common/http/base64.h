#ifndef QD_COMMON_HTTP_BASE64_H
#define QD_COMMON_HTTP_BASE64_H

// base64 with the standard alphabet and '=' padding, without line breaks
// (HTTP Basic credentials and the like). Inputs of any length are handled.

#include "common/utils/str.h"

RString base64Encode(const RString& text);

// Skips leading blanks and decodes the run of alphabet bytes that follows;
// the first byte outside the alphabet ('=', NUL, anything else) ends it.
// A final single character left over after the full groups is ignored.
RString base64Decode(const RString& text);

#endif
