#ifndef QD_API_CPLUSPLUS_ODCSP_CHECK_BITS_H
#define QD_API_CPLUSPLUS_ODCSP_CHECK_BITS_H

#include <cstdint>

#include "api/cplusplus/private/error_private.h"

// Reason code (source 50001) of an option bit the operation does not know;
// its x position holds the bit number.
enum { QD_API_UNKNOWN_OPTION_BIT = 85 };

// The option-bit check of the native client API's operations. highest is
// the operation's highest known flag (0, or a power of two): every bit above
// it that is set in bits gives one reason 85, in ascending bit order. The
// result is empty when no such bit is set. A highest that is no power of two
// is a programming error (the operations pass constants) and ends the
// process.
ErrorPrivate check_bits(uint32_t bits, uint32_t highest);

#endif
