/*
 * Replaces parameter defaults that name a data member or system attribute of an instance with the
 * literal values the instance holds now. The public entry checks the engine and hands its model to
 * doit(), which reads the instance if some default needs it and passes it to fill(). That loop
 * sends each spec to one of two helpers, both of which append to a shared result list through
 * addFilled(). Errors accumulate along the way, so one bad parameter does not stop the others.
 */
#include "api/ssp/cplusplus/qd_dc_api_filldefaults.h"

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/qd_dc_api.h"
#include "api/ssp/cplusplus/qd_dc_api_paramspecs.h"
#include "api/ssp/cplusplus/read_value.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {
// The string form of member values stored as attributes: the rest of the
// text, unquoted.
constexpr int kWholeText = 2;

// Stops at the first spec with a non-empty fill name; get() returning false past the last index
// ends the loop.
bool needsInstance(const SSP_ParamSpecs& specs) {
    SSP_ParamSpec spec;
    for (int i = 0; specs.get(i, spec); ++i)
        if (spec.def().fillMember().length() != 0 || spec.def().fillSystem().length() != 0)
            return true;
    return false;
}

// The spec is taken by value, so the caller's stays as it was. Assigning a whole new default also
// drops the fill name, which leaves a spec that no longer needs an instance.
void addFilled(SSP_ParamSpecs& result, SSP_ParamSpec spec, const SSP_ValuePtr& literal) {
    spec.def(SSP_DefaultSpec(literal));
    result.add(spec);
}

// A default taken from a system attribute of the instance's object.
ErrorPrivate fillSystem(const DC_Ptr& instance, const SSP_ParamSpec& spec, SSP_ParamSpecs& result) {
    const RString& attribute = spec.def().fillSystem();
    QD_API_String text;
    // A missing attribute is no error here: the spec passes through with its fill name still set.
    if (!instance.object().value(QD_API_String(attribute), text)) {
        result.add(spec);
        return ssp_no_error();
    }
    SSP_ValuePtr value;
    // The attribute arrives as text and is read as a value of the parameter's own type, so the
    // default matches the type the method declares.
    QDParseStream stream(text.impl_());
    ErrorPrivate errors = SSP_ValueReader(value, spec.type(), kWholeText).read(stream);
    if (errors.error()) {
        // The reader's own reasons stay in the list, and this one adds which attribute they
        // concern. Returning before addFilled() leaves the parameter out of the result.
        errors.add(ssp_error(DC_FillDefaults::kModule, 3, attribute));
        return errors;
    }
    addFilled(result, spec, value);
    return errors;
}

// A default taken from a data member of the instance, its superclasses'
// members included.
ErrorPrivate fillMember(DC_API_Private& engine, const DC_Ptr& instance, const SSP_ParamSpec& spec,
                        SSP_ParamSpecs& result) {
    const RString& member = spec.def().fillMember();
    const DC_ClassDefinitionPtr& cls = instance.classdef();
    if (!cls.ok()) return ssp_error(DC_FillDefaults::kModule, 1);
    DC_MemberSpec declared;
    if (!cls->member(member, declared, true))
        return ssp_error(DC_FillDefaults::kModule, 2, member, cls->name());
    // A member whose value cannot be fetched (a pointer member whose object
    // is gone) is reported with the fetch's reasons, and that parameter gets
    // no default: a wrong default would be worse than none.
    SSP_ValuePtr value;
    ErrorPrivate errors = instance.get(engine, member, value);
    if (errors.error()) return errors;
    // A fetch can succeed and still yield no value; that is reported with the same reason as an
    // unknown member.
    if (!value.ok()) {
        errors.add(ssp_error(DC_FillDefaults::kModule, 2, member, cls->name()));
        return errors;
    }
    addFilled(result, spec, value);
    return errors;
}
}  // namespace

ErrorPrivate DC_FillDefaults::doit(const SSP_ParamSpecs& specs, DC_API_Private& engine,
                                   const QD_API_String& objectidentifier, SSP_ParamSpecs& result) {
    if (!needsInstance(specs)) {
        result = specs;
        return ssp_no_error();
    }
    SSP_Value_Ptr holder;
    ErrorPrivate errors = engine.read(objectidentifier.impl_(), RString(), holder);
    if (errors.error()) {
        QD_VERBOSE_LINE("DC_FillDefaults::doit(): could not read id \"%s\"",
                        objectidentifier.string());
        return errors;
    }
    QD_ASSERT(holder.value().ok(), "DC_FillDefaults::doit(): pointer nil though read successfully");
    // Adding to the errors of the read, instead of replacing them, keeps whatever it reported
    // without failing.
    errors.add(fill(specs, engine, *holder.value(), result));
    return errors;
}

ErrorPrivate DC_FillDefaults::fill(const SSP_ParamSpecs& specs, DC_API_Private& engine,
                                   const DC_Ptr& instance, SSP_ParamSpecs& result) {
    ErrorPrivate errors;
    // Built apart from result, so specs stays intact during the loop even if both name the same
    // list.
    SSP_ParamSpecs filled;
    SSP_ParamSpec spec;
    for (int i = 0; specs.get(i, spec); ++i) {
        // The system attribute is tested first, so it wins when a spec carries both kinds of fill.
        if (spec.def().fillSystem().length() != 0)
            errors.add(fillSystem(instance, spec, filled));
        else if (spec.def().fillMember().length() != 0)
            errors.add(fillMember(engine, instance, spec, filled));
        else
            filled.add(spec);
    }
    filled.sort();
    // Assigned even when errors were added: if the second of three parameters fails, result holds
    // the first and third, and errors holds the second's reasons.
    result = filled;
    return errors;
}

// Stricter than doit(): a partly filled list is dropped on any error, and result is assigned only
// after model_ has been read, which is why result may be this very list.
QD_API_Error QD_DC_API_ParamSpecs::filldefaults(const QD_API_String& objectidentifier,
                                                QD_DC_API& api,
                                                QD_DC_API_ParamSpecs& result) const {
    QD_ASSERT(api.priv() != nullptr, "QD_DC_API_ParamSpecs::filldefaults(): layer without engine");
    SSP_ParamSpecs filled;
    const ErrorPrivate error = DC_FillDefaults::doit(model_, *api.priv(), objectidentifier, filled);
    if (!error.error()) result.model_ = filled;
    return QD_API_Error::fromPrivate_(error);
}
