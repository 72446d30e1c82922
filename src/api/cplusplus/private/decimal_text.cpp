/*
 * Formats a whole long in decimal by way of std::to_string.
 */
#include "api/cplusplus/private/decimal_text.h"

#include <string>

RString decimal_text(long value) {
    const std::string text = std::to_string(value);
    return RString(text.data(), int(text.size()));
}
