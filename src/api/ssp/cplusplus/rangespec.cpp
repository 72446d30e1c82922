#include "api/ssp/cplusplus/rangespec.h"

#include <string>

#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

SSP_RangeSpec::SSP_RangeSpec(const SSP_TypeSpec& type) : SSP_TypeSpec(type) {
    if (type.type() == SSP_Type::T_UNDEF) {
        const std::string text = std::string("SSP_RangeSpec::SSP_RangeSpec(): type is ") +
                                 SSP_Type::string(type.type()).c_str();
        QD_FAIL(text.c_str());
    }
}

void SSP_RangeSpec::checkBound_(const char* setter, const SSP_ValuePtr& v) const {
    const std::string prefix = std::string("SSP_RangeSpec::") + setter + "(): ";
    if (!v.ok()) QD_FAIL((prefix + "nil bound").c_str());
    if (v->type() != type()) {
        const std::string text = prefix + "bad type \"" + SSP_Type::string(v->type()).c_str() +
                                 "\" (mine is \"" + SSP_Type::string(type()).c_str() + "\")";
        QD_FAIL(text.c_str());
    }
}

ErrorPrivate SSP_RangeSpec::setLower(const SSP_ValuePtr& v) {
    checkBound_("setLower", v);
    lower_ = v;
    return ssp_no_error();
}

ErrorPrivate SSP_RangeSpec::setUpper(const SSP_ValuePtr& v) {
    checkBound_("setUpper", v);
    upper_ = v;
    return ssp_no_error();
}

ErrorPrivate SSP_RangeSpec::validate() const {
    const SSP_ValuePtr sample = value();
    const RString& typeName = SSP_Type::string(type());
    bool ignored = false;
    ErrorPrivate result = sample->less(ignored, *sample);
    if (result.error()) {
        QD_VERBOSE_LINE("SSP_RangeSpec::validate(): 'less' notsupported by type \"%s\"",
                        typeName.c_str());
        result.add(ssp_error(SSP_ERR_RANGESPEC, 2, typeName));
        return result;
    }
    result = sample->equal(ignored, *sample);
    if (result.error()) {
        QD_VERBOSE_LINE("SSP_RangeSpec::validate(): 'equal' notsupported by type \"%s\"",
                        typeName.c_str());
        result.add(ssp_error(SSP_ERR_RANGESPEC, 3, typeName));
        return result;
    }
    if (lower_.ok() && upper_.ok()) {
        bool lowerBelow = false, lowerEqual = false;
        const bool failed =
            lower_->less(lowerBelow, *upper_).error() || lower_->equal(lowerEqual, *upper_).error();
        QD_ASSERT(!failed, "SSP_RangeSpec::validate(): error comparing upper and lower bounds");
        if (!lowerBelow && !lowerEqual) {
            QD_VERBOSE_LINE("SSP_RangeSpec::validate(): lower bound exceeds upper bound");
            return ssp_error(SSP_ERR_RANGESPEC, 1);
        }
    }
    return ssp_no_error();
}

ErrorPrivate SSP_RangeSpec::element(const SSP_Value& v, bool& inside) const {
    ErrorPrivate result;
    bool below = false, equal = false;
    if (lower_.ok()) {
        result.add(lower_->less(below, v));
        if (result.error()) return result;
        result.add(lower_->equal(equal, v));
        if (result.error()) return result;
        if (!below && !equal) {
            inside = false;
            return result;
        }
    }
    if (!upper_.ok()) {
        inside = true;
        return result;
    }
    below = equal = false;
    result.add(v.less(below, *upper_));
    if (result.error()) return result;
    result.add(v.equal(equal, *upper_));
    if (result.error()) return result;
    inside = below || equal;
    return result;
}

namespace {
// Both bounds absent, or both present and equal.
bool sameBound(const SSP_ValuePtr& own, const SSP_ValuePtr& other) {
    if (own.ok() != other.ok()) return false;
    if (!own.ok()) return true;
    bool equal = false;
    return !own->equal(equal, *other).error() && equal;
}
}  // namespace

ErrorPrivate SSP_RangeSpec::match(const SSP_RangeSpec& own, const SSP_RangeSpec& other) {
    ErrorPrivate result = SSP_TypeSpec::match(own, other);
    const bool differ = result.error() || !sameBound(own.lower_, other.lower_) ||
                        !sameBound(own.upper_, other.upper_);
    if (differ) result.add(ssp_error(SSP_ERR_RANGESPEC, 4));
    return result;
}
