#include "api/ssp/cplusplus/defaultspec.h"

#include <string>

#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/qdassert.h"

namespace {
// The stand-in default: one integer 0 for the whole process, made on first
// use so that static initialisers of any unit may ask for it. It is never
// held by an SSP_ValuePtr, so its count stays 0.
SSP_Value& sharedDefault() {
    static SSP_Value_Integer zero(0);
    return zero;
}
}  // namespace

SSP_DefaultSpec::SSP_DefaultSpec(const SSP_ValuePtr& v) : literal_(v) {
    QD_ASSERT(v.ok(), "SSP_DefaultSpec::SSP_DefaultSpec(const SSP_ValuePtr&): passed nil value");
}

SSP_DefaultSpec::SSP_DefaultSpec(const SSP_Value& v) : literal_(v.copy()) {}

void SSP_DefaultSpec::checkUnfilled_(const char* operation) const {
    const std::string prefix = std::string("SSP_DefaultSpec::") + operation +
                               "(const RString&): already initialized with a ";
    if (literal_.ok()) QD_FAIL((prefix + "value").c_str());
    if (fillMember_.length() != 0) QD_FAIL((prefix + "fill_member").c_str());
    if (fillSystem_.length() != 0) QD_FAIL((prefix + "fill_system").c_str());
}

void SSP_DefaultSpec::fill_member(const RString& member) {
    checkUnfilled_("fill_member");
    fillMember_ = member;
}

void SSP_DefaultSpec::fill_system(const RString& attribute) {
    checkUnfilled_("fill_system");
    fillSystem_ = attribute;
}

SSP_Value& SSP_DefaultSpec::value() const {
    return literal_.ok() ? *literal_ : sharedDefault();
}
