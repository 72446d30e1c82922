#include "api/ssp/cplusplus/paramspec.h"

#include <string>

#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/write_typename.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {
const char kCategory[] = "DEB_PARAMSPEC";

// The parameter's entry in a list; found false when missing.
SSP_Variable lookup(const SSP_Parameters& list, const RString& name, bool& found) {
    SSP_Variable v;
    found = list.contains(name) && !list.get(name, v).error();
    return v;
}

// Asks the allowed values or the range whether they hold the value. Adds
// the error of asking, or `reason` when the value lies outside them; true
// when either was added, so the caller stops at the first refusal.
template <class Rule>
bool refused(ErrorPrivate& result, const Rule& rule, const SSP_Value& value,
             const ErrorPrivate& reason) {
    bool member = false;
    result.add(rule.element(value, member));
    if (!result.error() && !member) result.add(reason);
    return result.error();
}

// Enters a checked parameter into the list the function receives, which
// holds each name once; a refused insert is a broken precondition.
void enter(SSP_Parameters& out, const SSP_Variable& v, const char* direction) {
    if (!out.insert(v).error()) return;
    const std::string text = std::string("SSP_ParamSpec::check() (") + direction +
                             "): could not insert variable \"" + v.name().c_str() +
                             "\" into the out-params";
    QD_FAIL(text.c_str());
}

}  // namespace

ErrorPrivate SSP_ValueDescription::checkValueRules_(const SSP_Type& type, const RString& name,
                                                    int module, int valuesType, int rangeType,
                                                    int defaultNotAllowed, int defaultOutside,
                                                    int valueOutside) const {
    ErrorPrivate result;
    if (hasEnum_() && values_.type() != type)
        result.add(ssp_error(module, valuesType, SSP_Type::string(values_.type())));
    if (hasRange_() && range_.type() != type)
        result.add(ssp_error(module, rangeType, SSP_Type::string(range_.type())));
    if (hasEnum_() && hasDefault_() &&
        refused(result, values_, *default_.literal(), ssp_error(module, defaultNotAllowed, name)))
        return result;
    if (hasRange_() && hasDefault_() &&
        refused(result, range_, *default_.literal(), ssp_error(module, defaultOutside, name)))
        return result;
    if (!hasEnum_() || !hasRange_()) return result;
    for (int i = 0; i < values_.count(); ++i) {
        SSP_ValuePtr value;
        SSP_CaptionSpec ignored;
        values_.get(i, value, ignored);  // never nil: the enumeration refuses one
        if (refused(result, range_, *value, ssp_error(module, valueOutside, name))) return result;
    }
    return result;
}

ErrorPrivate SSP_ParamSpec::reason_(int reason) const {
    return ssp_error(SSP_ERR_PARAMSPEC, reason, name_.name);
}

// An optional out or inout parameter is what validate() refuses; a parameter
// that was never validated (a converter or caller can build one) gets the
// same reason here instead of ending the process.
ErrorPrivate SSP_ParamSpec::unvalidated_() const {
    QD_TRACEF(kCategory,
              "SSP_ParamSpec::check(): <necessity-spec> is \"%s\" and <inout-spec> is \"%s\" "
              "which is impossible (should have been validate()d)",
              necessity_.string().c_str(), inout_.string().c_str());
    return reason_(inout_.direction == SSP_InOutSpec::S_OUT ? 4 : 5);
}

ErrorPrivate SSP_ParamSpec::validate() {
    if (name_.name.length() == 0) return reason_(1);
    if (hasDefault_()) {
        if (!necessity_.given) {
            necessity_.given = true;
            necessity_.necessity = SSP_NecessitySpec::OPTIONAL;
        } else if (!optional_()) {
            QD_TRACEF(kCategory,
                      "SSP_ParamSpec::validate(): <default-spec> given and <necessity-spec> is "
                      "\"%s\"",
                      necessity_.string().c_str());
        }
    }
    if (optional_() && inout_.direction == SSP_InOutSpec::S_OUT) return reason_(4);
    if (optional_() && inout_.direction == SSP_InOutSpec::S_INOUT) return reason_(5);

    return checkValueRules_(type_.type(), name_.name, SSP_ERR_PARAMSPEC, 13, 14, 9, 10, 15);
}

ErrorPrivate SSP_ParamSpec::check(const SSP_Parameters& in) const {
    bool present = false;
    const SSP_Variable v = lookup(in, name_.name, present);
    const bool hasValue = present && v.value().ok();
    if (!hasValue) {
        if (optional_()) {
            if (inout_.direction != SSP_InOutSpec::S_IN) return unvalidated_();
        } else if (inout_.direction == SSP_InOutSpec::S_IN) {
            QD_TRACEF(kCategory, "SSP_ParamSpec::check(): missing required parameter \"%s\"",
                      name_.name.c_str());
            return reason_(8);
        } else if (inout_.direction == SSP_InOutSpec::S_INOUT) {
            return reason_(7);
        }
        return ssp_no_error();
    }
    if (!v.value()->isType(type_)) {
        RString written;
        SSP_TypeNameWriter(type_).write(written);
        return ssp_error(SSP_ERR_PARAMSPEC, 17, written, SSP_Type::string(v.value()->type()));
    }
    if (hasEnum_()) {
        bool found = false;
        ErrorPrivate test = values_.element(*v.value(), found);
        if (test.error()) return test;
        if (!found) return reason_(11);
    }
    if (hasRange_()) {
        bool inside = false;
        ErrorPrivate test = range_.element(*v.value(), inside);
        if (test.error()) return test;
        if (!inside) return reason_(12);
    }
    return ssp_no_error();
}

ErrorPrivate SSP_ParamSpec::check(SSP_Parameters& in, SSP_Parameters& out) const {
    ErrorPrivate first = check(in);
    if (first.error()) {
        QD_TRACEF(kCategory, "SSP_ParamSpec::check(): check failed: %s", name_.name.c_str());
        return first;
    }
    const RString& name = name_.name;
    bool present = false;
    SSP_Variable v = lookup(in, name, present);
    const bool hasValue = present && v.value().ok();

    if (!hasValue) {
        if (present) in.remove(name).error();  // an entry without value goes
        if (optional_()) {
            if (inout_.direction != SSP_InOutSpec::S_IN) return unvalidated_();
            v = hasDefault_() ? SSP_Variable(name, default_.value().copy()) : SSP_Variable();
        } else if (inout_.direction == SSP_InOutSpec::S_OUT) {
            v = SSP_Variable(name, type_.value());
        }
    }
    if (!v.value().ok()) return ssp_no_error();

    v.order(order_);
    switch (inout_.direction) {
        case SSP_InOutSpec::S_IN: {
            SSP_Variable own(name, v.value()->copy());
            own.order(order_);
            enter(out, own, "S_IN");
            break;
        }
        case SSP_InOutSpec::S_OUT:
            // Both lists share one value: what the function assigns is what
            // the caller reads; the second insert fails when the caller had
            // the name already, which is fine.
            (void)out.insert(v).error();
            (void)in.insert(v).error();
            break;
        default:
            enter(out, v, "S_INOUT");
            break;
    }
    return ssp_no_error();
}

ErrorPrivate SSP_ParamSpec::match(const SSP_ParamSpec& a, const SSP_ParamSpec& b) {
    ErrorPrivate result = SSP_TypeSpec::match(a.type_, b.type_);
    if (result.error()) return result;
    result.add(SSP_NameSpec::match(a.name_, b.name_));
    if (result.error()) return result;
    if (a.hasEnum_() != b.hasEnum_() || a.hasRange_() != b.hasRange_()) {
        result.add(ssp_error(SSP_ERR_PARAMSPEC, 16));
        return result;
    }
    if (a.hasEnum_()) {
        result.add(SSP_EnumSpec::match(a.values_, b.values_));
        if (result.error()) return result;
    }
    if (a.hasRange_()) {
        result.add(SSP_RangeSpec::match(a.range_, b.range_));
        if (result.error()) return result;
    }
    if (a.hasDefault_() != b.hasDefault_()) {
        result.add(ssp_error(SSP_ERR_PARAMSPEC, 16));
        return result;
    }
    if (a.hasDefault_()) {
        bool equal = false;
        ErrorPrivate comparison = a.default_.value().equal(equal, b.default_.value());
        result.add(comparison);
        if (comparison.error() || !equal) result.add(ssp_error(SSP_ERR_PARAMSPEC, 16));
    }
    return result;
}
