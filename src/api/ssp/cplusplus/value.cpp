#include "api/ssp/cplusplus/value.h"

#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {
const char* operationText(SSP_ValueOp op) {
    switch (op) {
        case SSP_ValueOp::Set:
            return "::set(): assignment from ";
        case SSP_ValueOp::Equal:
            return "::equal(): eq-comparison with ";
        case SSP_ValueOp::Less:
            return "::less(): lt-comparison with ";
    }
    return "";
}

void traceLine(const RString& text) {
    if (verboseFlag) verboseDiagnostic("%s", text.c_str());
}
}  // namespace

RString ssp_mismatchTrace(const char* className, SSP_ValueOp op, const RString& typeName) {
    RString text(className);
    text += operationText(op);
    text += typeName;
    return text;
}

void ssp_assertDefined(const char* className, SSP_ValueOp op, const SSP_Value& other) {
    if (other.type() != SSP_Type::T_UNDEF) return;
    RString text(className);
    if (op == SSP_ValueOp::Set) {
        text += "::set(): assignment from a value which has type UNDEF (?)";
    } else {
        text += operationText(op);
        text += SSP_Type::string(SSP_Type::T_UNDEF);
    }
    QD_FAIL(text.c_str());
}

void ssp_assertDefinedBoolean(SSP_ValueOp op, const SSP_Value& other) {
    if (other.type() != SSP_Type::T_UNDEF) return;
    RString text;
    switch (op) {
        case SSP_ValueOp::Set:
            text = "SSP_Value_Boolean::set(): assignment from a value of type ";
            break;
        case SSP_ValueOp::Equal:
            text = "SSP_Value_Boolean::equal(): eq-comparison with a value of type ";
            break;
        case SSP_ValueOp::Less:
            text = "SSP_Value_Boolean::less(): lt-comparison with a value of type ";
            break;
    }
    text += SSP_Type::string(SSP_Type::T_UNDEF);
    QD_FAIL(text.c_str());
}

ErrorPrivate ssp_mismatch(const char* className, int number, SSP_ValueOp op, const SSP_Value& other,
                          bool quoteType) {
    const RString& typeName = SSP_Type::string(other.type());
    if (verboseFlag) traceLine(ssp_mismatchTrace(className, op, typeName));
    return ssp_error(number, static_cast<int>(op), quoteType ? typeName : RString());
}

ErrorPrivate ssp_refusal(const RString& trace, int number, int reason) {
    traceLine(trace);
    return ssp_error(number, reason);
}
