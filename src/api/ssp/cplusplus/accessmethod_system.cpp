/*
 * Serves reads and writes of an instance's system attributes. Both bodies fetch their arguments
 * through one helper, refuse a reserved prefix, and only then hand over to the instance's
 * getSystem or setSystem, so a refused call never reaches it. The getter answers through the
 * "attribute" argument, the setter through its result alone.
 */
#include "api/ssp/cplusplus/accessmethod_system.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/verbose.h"

namespace {

enum { kGetModule = 50067, kSetModule = 50068 };

// The instance of the call and its argument of that name. The reason
// quoting "qd_this" when there is no instance; the argument's own when it
// is missing or of another type.
ErrorPrivate instanceAndArgument(const SSP_Parameters& arguments, int module,
                                 SSP_Value_Ptr& instance, const RString& name,
                                 SSP_Value& argument) {
    // Each step runs only if the one before it succeeded: the instance is tested once it has been
    // read, and the second argument is read once an instance is there. The first fault is
    // therefore the one reported.
    ErrorPrivate result = arguments.getValue(dc_qd_this, instance);
    if (!result.error() && !instance.value().ok()) result.add(ssp_reason(module, 2, dc_qd_this));
    if (!result.error()) result.add(arguments.getValue(name, argument));
    return result;
}

}  // namespace

ErrorPrivate DC_SysAccessFunction_Get_Attr::execute_(DC_API_Private& context,
                                                     SSP_ParametersPtr& arguments) {
    SSP_Value_Ptr instance;
    SSP_Value_String name;
    ErrorPrivate result = instanceAndArgument(*arguments, kGetModule, instance, dc_name, name);
    if (result.error()) return result;
    if (name.value().startsWith(dc_DC_)) return ssp_error(kGetModule, 1, dc_DC_);
    QD_API_Attribute attribute;
    // Held apart from result so that a failed read is returned by itself; after a successful one
    // its reasons are added before the attribute is stored.
    const ErrorPrivate got =
        instance.value()->getSystem(context, QD_API_String(name.value()), attribute);
    if (got.error()) {
        QD_VERBOSE_LINE("DC_SysAccessFunction_Get_Attr::execute_(): getSystem failed");
        return got;
    }
    result.add(got);
    result.add(arguments->setValue(dc_attribute, SSP_Value_QD_API_Attribute(attribute)));
    if (result.error())
        QD_VERBOSE_LINE("DC_SysAccessFunction_Get_Attr::execute_(): could not set \"attribute\"");
    return result;
}

ErrorPrivate DC_SysAccessFunction_Set::execute_(DC_API_Private& context,
                                                SSP_ParametersPtr& arguments) {
    SSP_Value_Ptr instance;
    SSP_Value_QD_API_Attribute attribute;
    ErrorPrivate result =
        instanceAndArgument(*arguments, kSetModule, instance, dc_attribute, attribute);
    if (result.error()) return result;
    // The setter has no separate name argument, so the key is taken from the attribute itself: a
    // key "DC_x" ends here with 50068/1.
    if (attribute.value().key().impl_().startsWith(dc_DC_)) return ssp_error(kSetModule, 1, dc_DC_);
    result.add(instance.value()->setSystem(context, attribute.value()));
    return result;
}
