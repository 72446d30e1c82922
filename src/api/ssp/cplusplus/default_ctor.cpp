#include "api/ssp/cplusplus/default_ctor.h"

#include "api/ssp/cplusplus/builtin_methods.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_API";

// The first own method of the superclass named "constructor" and marked
// default; nil when there is none (inherited ones do not count).
DC_MethodPtr ownDefaultConstructor(const DC_ClassDefinition& superclass) {
    const DC_MethodArray& methods = superclass.ownMethods();
    for (int i = 0; i < methods.count(); ++i) {
        if (methods[i]->isDefault() && methods[i]->name() == dc_constructor) return methods[i];
    }
    return DC_MethodPtr();
}

SSP_ParamSpec memberParameter(const DC_MemberSpec& member) {
    SSP_ParamSpec spec =
        dc_generatedSpec(SSP_TypeSpec(member.type(), member.className()), dc_DC_ + member.name(),
                         SSP_NecessitySpec::OPTIONAL, SSP_InOutSpec::S_IN);
    if (member.def().hasLiteral()) spec.def(member.def());
    spec.captions(dc_captionsOr(member.captions(), member.name()));
    spec.order(member.order());
    return spec;
}

}  // namespace

// Arguments for the class's own public members become "qd_set" calls after
// the superclass constructor has run; every other argument goes on to it.
ErrorPrivate DC_Default_Constructor::execute_(DC_API_Private& context,
                                              SSP_ParametersPtr& arguments) {
    QD_TRACE(kTrace, "DC_Default_Constructor::execute_()");
    SSP_Value_Ptr instance;
    ErrorPrivate result = arguments->getValue(dc_qd_this, instance);
    if (result.error()) return result;
    const DC_ClassDefinitionPtr cls = context.currentClass();
    SSP_ParametersPtr superArguments = new SSP_Parameters;
    Array<SSP_ParametersPtr> setters;
    RString name;
    SSP_ValuePtr value;
    for (int i = 0; arguments->get(i, name, value); ++i) {
        if (name == dc_qd_this) continue;
        const RString member = name.substring(dc_DC_.length());
        if (cls.ok() && name.startsWith(dc_DC_) && cls->hasPublicMember(member, false)) {
            QD_TRACE(kTrace, "DC_Default_Constructor::execute_(): own member " << member.c_str());
            SSP_ParametersPtr setter = new SSP_Parameters;
            setter->insert(SSP_Variable(dc_name, new SSP_Value_String(member)));
            setter->insert(SSP_Variable(dc_value, value));
            setters.append(setter);
        } else {
            QD_TRACE(kTrace,
                     "DC_Default_Constructor::execute_(): for the superclass " << name.c_str());
            superArguments->insert(SSP_Variable(name, value));
        }
    }
    DC_MethodPtr scratch;
    result.add(context.construct_super(superArguments, SSP_LanguageProps(), scratch));
    for (int i = 0; i < setters.count(); ++i) {
        result.add(context.call(dc_qd_set, setters[i], SSP_LanguageProps(), scratch));
        if (result.error()) break;
    }
    return result;
}

ErrorPrivate make_default_constructor(const RString& className, const SSP_CaptionSpec& captions,
                                      const DC_MemberSpecArray& members,
                                      const DC_ClassDefinitionPtr& superclass, DC_MethodPtr& out) {
    QD_TRACE(kTrace, "make_default_constructor(): " << className.c_str());
    QD_ASSERT(superclass.ok(), "make_default_constructor(): nil superclass");
    ErrorPrivate result;
    const DC_MethodPtr inherited = ownDefaultConstructor(*superclass);
    if (!inherited.ok()) {
        result.add(ssp_reason(70018, 1, className, superclass->name()));
        QD_TRACE(kTrace, "make_default_constructor(): superclass has no constructor");
        return result;
    }
    SSP_ParamSpecs specs = inherited->function()->definition()->paramSpecs();
    for (int i = 0; i < members.count(); ++i) {
        const DC_MemberSpec& member = members[i];
        if (member.access() != DC_AccessSpec::PUBLIC) continue;
        QD_TRACE(kTrace, "make_default_constructor(): member " << member.name().c_str());
        // A second spec of one name cannot be called apart; it is left out.
        specs.add(memberParameter(member));
    }
    specs.sort();
    out = dc_builtinMethod<DC_Default_Constructor>(dc_constructor, specs,
                                                   dc_captionsOr(captions, className), true);
    return result;
}
