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
}  // namespace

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

    ErrorPrivate result;
    if (hasEnum_() && enum_.type() != type_.type())
        result.add(ssp_error(SSP_ERR_PARAMSPEC, 13, SSP_Type::string(enum_.type())));
    if (hasRange_() && range_.type() != type_.type())
        result.add(ssp_error(SSP_ERR_PARAMSPEC, 14, SSP_Type::string(range_.type())));

    if (hasEnum_() && hasDefault_()) {
        bool found = false;
        result.add(enum_.element(default_.value(), found));
        if (result.error()) return result;
        if (!found) {
            result.add(reason_(9));
            return result;
        }
    }
    if (hasRange_() && hasDefault_()) {
        bool inside = false;
        result.add(range_.element(default_.value(), inside));
        if (result.error()) return result;
        if (!inside) {
            result.add(reason_(10));
            return result;
        }
    }
    if (hasEnum_() && hasRange_()) {
        for (int i = 0; i < enum_.count(); ++i) {
            SSP_ValuePtr value;
            SSP_CaptionSpec ignored;
            enum_.get(i, value, ignored);
            if (!value.ok()) {
                const std::string text =
                    "SSP_ParamSpec::validate(): (checking enum vs. range) nil enum value #" +
                    std::to_string(i);
                QD_FAIL(text.c_str());
            }
            bool inside = false;
            result.add(range_.element(*value, inside));
            if (result.error()) return result;
            if (!inside) {
                result.add(reason_(15));
                return result;
            }
        }
    }
    return result;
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
    if (!v.value()->isType(type_.type())) {
        RString written;
        SSP_TypeNameWriter(type_).write(written);
        return ssp_error(SSP_ERR_PARAMSPEC, 17, written, SSP_Type::string(v.value()->type()));
    }
    if (hasEnum_()) {
        bool found = false;
        ErrorPrivate test = enum_.element(*v.value(), found);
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
            if (out.insert(own).error()) {
                const std::string text =
                    std::string("SSP_ParamSpec::check() (S_IN): could not insert variable \"") +
                    name.c_str() + "\" into the out-params";
                QD_FAIL(text.c_str());
            }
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
            if (out.insert(v).error()) {
                const std::string text =
                    std::string("SSP_ParamSpec::check() (S_INOUT): could not insert variable \"") +
                    name.c_str() + "\" into the out-params";
                QD_FAIL(text.c_str());
            }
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
        result.add(SSP_EnumSpec::match(a.enum_, b.enum_));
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
