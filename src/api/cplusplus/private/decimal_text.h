#ifndef QD_API_CPLUSPLUS_PRIVATE_DECIMAL_TEXT_H
#define QD_API_CPLUSPLUS_PRIVATE_DECIMAL_TEXT_H

#include "common/utils/str.h"

// A number in decimal: the whole long (the 32-bit number formatter would
// wrap a larger value into another number). For traces, wire fields and
// computed attribute values alike.
RString decimal_text(long value);

#endif
