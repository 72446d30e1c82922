/*
 * Answers assignment and both comparisons with an error whose reason is 1, 2 or 3, reading neither
 * operand and leaving any result flag unwritten.
 */
#include "api/ssp/cplusplus/value_undefined.h"

#include "api/ssp/cplusplus/ssp_error.h"

ErrorPrivate SSP_Value_Undefined::set(const SSP_Value&) {
    return ssp_error(kModule, static_cast<int>(SSP_ValueOp::Set));
}

ErrorPrivate SSP_Value_Undefined::equal(bool&, const SSP_Value&) const {
    return ssp_error(kModule, static_cast<int>(SSP_ValueOp::Equal));
}

ErrorPrivate SSP_Value_Undefined::less(bool&, const SSP_Value&) const {
    return ssp_error(kModule, static_cast<int>(SSP_ValueOp::Less));
}
