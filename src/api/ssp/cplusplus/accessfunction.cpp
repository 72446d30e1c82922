#include "api/ssp/cplusplus/accessfunction.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/verbose.h"

namespace {

enum { kModule = 50069 };

// The instance and the member name of an accessor call; 50069/3 quoting
// "qd_this" for a call without instance.
ErrorPrivate subject(const SSP_Parameters& arguments, SSP_Value_Ptr& instance,
                     SSP_Value_String& name) {
    ErrorPrivate result = arguments.getValue(dc_qd_this, instance);
    if (!result.error()) result.add(arguments.getValue(dc_name, name));
    if (result.error()) return result;
    if (!instance.value().ok()) result.add(ssp_reason(kModule, 3, dc_qd_this));
    return result;
}

// The outcome of setting or unsetting the member, with the reason of the
// module added when it failed.
ErrorPrivate storeFailure(const ErrorPrivate& outcome, int reason, const char* verb,
                          const RString& member) {
    if (!outcome.error()) return outcome;
    ErrorPrivate result = outcome;
    result.add(ssp_reason(kModule, reason, member));
    QD_VERBOSE_LINE(
        "DC_AccessFunction_Set::execute_(): could not %s value of member \"%s\" in this", verb,
        member.c_str());
    return result;
}

}  // namespace

ErrorPrivate DC_AccessFunction_Get::execute_(DC_API_Private& context,
                                             SSP_ParametersPtr& arguments) {
    SSP_Value_Ptr instance;
    SSP_Value_String name;
    ErrorPrivate result = subject(*arguments, instance, name);
    if (result.error()) return result;
    SSP_Variable out;
    result.add(arguments->get(dc_value, out));
    if (result.error()) return result;
    SSP_ValuePtr value;
    result.add(instance.value()->get(context, name.value(), value));
    if (result.error()) {
        QD_VERBOSE_LINE(
            "DC_AccessFunction_Get::execute_(): could not get value of member \"%s\" "
            "from this (but why :-?)",
            name.value().c_str());
        return result;
    }
    result.add(arguments->setValue(dc_value, *value));
    if (result.error())
        QD_VERBOSE_LINE("DC_AccessFunction_Get::execute_(): could not set \"value\" parameter");
    return result;
}

// A missing or empty "value" unsets the member.
ErrorPrivate DC_AccessFunction_Set::execute_(DC_API_Private& context,
                                             SSP_ParametersPtr& arguments) {
    SSP_Value_Ptr instance;
    SSP_Value_String name;
    ErrorPrivate result = subject(*arguments, instance, name);
    if (result.error()) return result;
    SSP_Variable given;
    const ErrorPrivate fetched = arguments->get(dc_value, given);
    result.add(fetched);
    if (fetched.error() || !given.value().ok()) {
        result.add(
            storeFailure(instance.value()->unset(context, name.value()), 2, "unset", name.value()));
        return result;
    }
    result.add(storeFailure(instance.value()->set(context, name.value(), *given.value()), 1, "set",
                            name.value()));
    return result;
}
