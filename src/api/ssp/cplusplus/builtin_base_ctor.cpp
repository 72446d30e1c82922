/*
 * Gives an instance that has no storage yet its shadow implementation. The instance is tested
 * first, then the remaining arguments are read, then the required attributes are inserted into the
 * object. Attaching the storage is the last step, so an early return leaves the instance without
 * any.
 */
#include "api/ssp/cplusplus/builtin_base_ctor.h"

#include <memory>

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/dc_shadow.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

enum { kModule = 50051 };

// A required parameter was checked by the execute path; not reading it is
// a fault of this program.
void readRequired(const SSP_Parameters& list, const RString& name, SSP_Value& out) {
    // The condition itself performs the read that fills out, so this statement is more than a
    // check.
    QD_ASSERT(!list.getValue(name, out).error(),
              (RString("DC_BaseConstructor::execute(): could not get value of \"") + name +
               "\" parameter")
                  .c_str());
}

// An optional parameter, when given; false after a failed read, with the
// reason added.
bool readOptional(const SSP_Parameters& list, const RString& name, SSP_Value& out,
                  ErrorPrivate& result) {
    // Absence counts as success and leaves out as the caller initialised it, for example mode at
    // 0. After a failed read its own reasons are added first, then 50051/1 with the name.
    if (!list.contains(name)) return true;
    const ErrorPrivate read = list.getValue(name, out);
    result.add(read);
    if (!read.error()) return true;
    QD_VERBOSE_LINE("DC_BaseConstructor::execute(): error getting parameter \"%s\"", name.c_str());
    result.add(ssp_reason(kModule, 1, name));
    return false;
}

ErrorPrivate refuse(int code, const char* text) {
    QD_VERBOSE_LINE("DC_BaseConstructor::execute(): %s", text);
    return ssp_error(kModule, code, dc_qd_this);
}

}  // namespace

ErrorPrivate DC_BaseConstructor::execute_(DC_API_Private&, SSP_ParametersPtr& arguments) {
    const SSP_Parameters& list = *arguments;
    SSP_Value_Ptr self;
    readRequired(list, dc_qd_this, self);
    if (!self.value().ok()) return refuse(2, "nil this pointer");
    // A reference, so that the storage attached at the end goes to the DC_Ptr pointed to and not
    // to a local copy.
    DC_Ptr& instance = *self.value();
    if (instance.impl() != nullptr)
        return refuse(3, "\"this\" parameter already has an implementation");

    SSP_Value_QD_API_Object object;
    readRequired(list, dc_object, object);
    ErrorPrivate result;
    SSP_Value_QD_API_Content content;
    if (!readOptional(list, dc_content, content, result)) return result;
    SSP_Value_QD_API_Object parameters;
    if (!readOptional(list, dc_parameters, parameters, result)) return result;
    SSP_Value_Integer mode(0);
    if (!readOptional(list, dc_mode, mode, result)) return result;
    SSP_Value_QD_API_Object required;
    readRequired(list, dc_qd_requiredattributes, required);

    QD_API_Object& working = object.value();
    // Must run before the shadow is built, which is handed this object. With a count of 2,
    // attributes 0 and 1 are inserted in that order; with 0 the object stays as given.
    for (int i = 0; i < required.value().count(); ++i) {
        QD_API_Attribute attribute;
        required.value().attribute(i, attribute);
        working.insert(attribute);
    }
    // The name comes from the instance's own class, not from Base, so an instance of a derived
    // class is stored under the derived name.
    result.add(instance.impl(std::unique_ptr<DC_PtrImpl>(new DC_PtrImpl_Shadow(
        instance.classdef()->name(), working, content.value(), parameters.value(), mode.value()))));
    return result;
}
