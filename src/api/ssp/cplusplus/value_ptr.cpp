/*
 * Assigns one instance pointer value to another and turns down both comparisons. Each method reads
 * the other operand's type code first, and the cast in set() is reached only when that code is
 * T_QD_DC_API_POINTER. Comparing two pointers is a refusal with reason 4 or 5, while an operand of
 * another type is a mismatch; in both cases result stays unwritten.
 */
#include "api/ssp/cplusplus/value_ptr.h"

#include "api/ssp/cplusplus/ssp_error.h"

namespace {
// An operand of type undefined (an absent range bound, a default without
// literal) is refused like any other type, quoting "undefined".
const char kName[] = "SSP_Value_Ptr";
}  // namespace

ErrorPrivate SSP_Value_Ptr::set(const SSP_Value& other) {
    if (other.type() != SSP_Type::T_QD_DC_API_POINTER)
        return ssp_mismatch(kName, SSP_ERR_VALUE_PTR, SSP_ValueOp::Set, other);
    value_ = static_cast<const SSP_Value_Ptr&>(other).value_;
    return ssp_no_error();
}

ErrorPrivate SSP_Value_Ptr::equal(bool& result, const SSP_Value& other) const {
    if (other.type() == SSP_Type::T_QD_DC_API_POINTER)
        return ssp_refusal("SSP_Value_Ptr::equal(): eq-comparison not supported", SSP_ERR_VALUE_PTR,
                           4);
    return ssp_mismatch(kName, SSP_ERR_VALUE_PTR, SSP_ValueOp::Equal, other);
}

ErrorPrivate SSP_Value_Ptr::less(bool& result, const SSP_Value& other) const {
    if (other.type() == SSP_Type::T_QD_DC_API_POINTER)
        return ssp_refusal("SSP_Value_Ptr::less(): lt-comparison not supported", SSP_ERR_VALUE_PTR,
                           5);
    return ssp_mismatch(kName, SSP_ERR_VALUE_PTR, SSP_ValueOp::Less, other);
}
