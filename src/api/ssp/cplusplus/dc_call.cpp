#include "api/ssp/cplusplus/classrepository.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_api_types.h"
#include "api/ssp/cplusplus/dc_call_frame.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/method_lookup.h"
#include "api/ssp/cplusplus/signature_text.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_API";
enum { kModule = 70015 };

SSP_ValuePtr classValue(const DC_ClassDefinitionPtr& cls) {
    return new SSP_Value_QD_DC_API_ClassDefinition(QD_DC_API_ClassDefinition(cls));
}

// Puts the subject in for the search and takes it out again.
ErrorPrivate search(DC_MethodLookup& lookup, const DC_ClassDefinitionPtr& caller,
                    const RString& name, SSP_ParametersPtr& parameters,
                    const SSP_LanguageProps& language, const RString& subject,
                    const SSP_ValuePtr& value, DC_MethodPtr& found) {
    if (!parameters->contains(subject)) parameters->insert(SSP_Variable(subject, value));
    const ErrorPrivate reasons = lookup.find(caller, name, parameters, language, found);
    if (parameters->contains(subject)) parameters->remove(subject);
    return reasons;
}

}  // namespace

ErrorPrivate DC_API_Private::do_call_(const DC_ClassDefinitionPtr& cls, const RString& methodName,
                                      SSP_ParametersPtr& parameters,
                                      const SSP_LanguageProps& language, bool staticSearch,
                                      DC_MethodPtr& method) {
    QD_TRACE(kTrace,
             "DC_API_Private::do_call_(): " << cls->name().c_str() << "::" << methodName.c_str());
    if (methodName.length() == 0) return ssp_error(kModule, 24, cls->name());
    if (methodName == dc_constructor) return ssp_error(kModule, 7, cls->name());
    if (methodName == dc_destructor) return ssp_error(kModule, 17, cls->name());
    if (!parameters.ok()) parameters = new SSP_Parameters;
    const SSP_LanguageProps effective = effectiveLanguage(language);
    DC_SubjectRestore restore(parameters);
    const DC_MethodLookupPtr lookup = lookupOf_(cls);
    const DC_ClassDefinitionPtr caller = currentClass();
    // The class as a value only where a static method can be found.
    const SSP_ValuePtr ofClass = staticSearch ? classValue(cls) : SSP_ValuePtr();
    ErrorPrivate result;
    ErrorPrivate staticReasons;
    ErrorPrivate instanceReasons;
    DC_MethodPtr staticMethod;
    DC_MethodPtr instanceMethod;
    if (staticSearch) {
        staticReasons = search(*lookup, caller, methodName, parameters, effective, dc_qd_class,
                               ofClass, staticMethod);
        if (staticReasons.error()) return staticReasons;
    }
    const DC_ThisEntryPtr entry = topThis_();
    if (!static_ && entry.ok()) {
        instanceReasons = search(*lookup, caller, methodName, parameters, effective, dc_qd_this,
                                 entry->instance, instanceMethod);
        if (instanceReasons.error()) return instanceReasons;
    }
    if (!staticMethod.ok() && !instanceMethod.ok()) {
        result.add(instanceReasons);
        result.add(staticReasons);
        result.add(ssp_reason(kModule, 20, methodName, cls->name()));
        return result;
    }
    DC_CallFrame frame(*this);
    if (staticMethod.ok()) {
        method = staticMethod;
        parameters->insert(SSP_Variable(dc_qd_class, ofClass));
        frame.staticMethod(true);
    } else {
        const DC_PtrPtr& pointer = static_cast<const SSP_Value_Ptr&>(*entry->instance).value();
        if (!pointer.ok() || pointer->impl() == nullptr) {
            // The instance's base constructor has not run yet.
            result.add(ssp_reason(kModule, 25, methodName, cls->name()));
            return result;
        }
        method = instanceMethod;
        parameters->insert(SSP_Variable(dc_qd_this, entry->instance));
        frame.staticMethod(false);
    }
    QD_TRACE(kTrace, "DC_API_Private::do_call_(): static=" << static_);
    frame.pushClass(cls);
    frame.inConstructor(false);
    result.add(run_(*method, parameters));
    QD_TRACE(kTrace, "DC_API_Private::do_call_(): ran " << methodName.c_str());
    if (result.error()) result.add(ssp_reason(kModule, 8, methodName, cls->name()));
    return result;
}

ErrorPrivate DC_API_Private::chooseInstanceClass_(const RString& className,
                                                  const DC_ClassDefinitionPtr& own,
                                                  DC_ClassDefinitionPtr& chosen) {
    if (className.length() == 0) {
        chosen = own;
        return ErrorPrivate();
    }
    if (className == dc_SUPER) {
        const DC_ClassDefinitionPtr base = classStack_.count() != 0 ? currentClass() : own;
        chosen = base->superclass();
        if (!chosen.ok()) return ssp_error(kModule, 22, base->name());
        return ErrorPrivate();
    }
    ErrorPrivate result = classes().findClass(className, chosen, nullptr);
    if (result.error() || !chosen.ok()) {
        result.add(ssp_reason(kModule, 1, className));
        return result;
    }
    if (!own->isa(chosen)) result.add(ssp_reason(kModule, 10, className, own->name()));
    return result;
}

ErrorPrivate DC_API_Private::call(const RString& className, const SSP_Value_Ptr& instance,
                                  const RString& methodName, SSP_ParametersPtr& parameters,
                                  const SSP_LanguageProps& language, DC_MethodPtr& method) {
    QD_TRACE(kTrace, "DC_API_Private::call(): " << className.c_str() << " " << methodName.c_str());
    const DC_PtrPtr& pointer = instance.value();
    if (!pointer.ok() || !pointer->classdef().ok()) return ssp_error(kModule, 27, methodName);
    DC_ClassDefinitionPtr chosen;
    ErrorPrivate result = chooseInstanceClass_(className, pointer->classdef(), chosen);
    if (result.error()) return result;
    QD_TRACE(kTrace, "DC_API_Private::call(): class " << chosen->name().c_str());
    DC_CallFrame frame(*this);
    frame.pushThis(instance);
    frame.staticMethod(false);
    result.add(do_call_(chosen, methodName, parameters, language, false, method));
    return result;
}

ErrorPrivate DC_API_Private::call(const RString& className, const RString& methodName,
                                  SSP_ParametersPtr& parameters, const SSP_LanguageProps& language,
                                  DC_MethodPtr& method) {
    QD_TRACE(kTrace,
             "DC_API_Private::call(): static " << className.c_str() << " " << methodName.c_str());
    DC_ClassDefinitionPtr chosen;
    ErrorPrivate result;
    if (className == dc_SUPER) {
        if (classStack_.count() == 0) return ssp_error(kModule, 23);
        chosen = currentClass()->superclass();
        if (!chosen.ok()) return ssp_error(kModule, 22, currentClass()->name());
    } else {
        result = classes().findClass(className, chosen, nullptr);
        if (result.error() || !chosen.ok()) {
            result.add(ssp_reason(kModule, 1, className));
            return result;
        }
    }
    result.add(do_call_(chosen, methodName, parameters, language, true, method));
    return result;
}

ErrorPrivate DC_API_Private::call(const RString& methodName, SSP_ParametersPtr& parameters,
                                  const SSP_LanguageProps& language, DC_MethodPtr& method) {
    QD_TRACE(kTrace, "DC_API_Private::call(): in context " << methodName.c_str());
    if (classStack_.count() == 0) return ssp_error(kModule, 9, methodName);
    return do_call_(currentClass(), methodName, parameters, language, true, method);
}

ErrorPrivate DC_API_Private::call_by_signature(const DC_MethodSignature& signature,
                                               const SSP_Value_Ptr& target,
                                               SSP_ParametersPtr& parameters,
                                               DC_MethodPtr& method) {
    QD_TRACE(kTrace,
             "DC_API_Private::call_by_signature(): " << signature.className().c_str()
                                                     << "::" << signature.methodName().c_str());
    if (!parameters.ok()) parameters = new SSP_Parameters;
    DC_ClassDefinitionPtr cls;
    DC_MethodPtr found;
    ErrorPrivate result = methodBySignature(signature, found, cls);
    if (result.error() || !found.ok() || !cls.ok()) {
        result.add(ssp_reason(kModule, 20, signature.methodName(), signature.className()));
        return result;
    }
    method = found;
    const bool constructor = found->name() == dc_constructor;
    const bool isStatic = found->isStatic() && !constructor;
    const SSP_Value_Ptr subject(constructor ? DC_PtrPtr(new DC_Ptr(cls, false)) : target.value());
    // An instance method needs an instance to run on.
    if (!isStatic && !subject.value().ok()) return ssp_error(kModule, 27, signature.methodName());
    {
        DC_SubjectRestore restore(parameters);
        if (!isStatic) {
            if (!parameters->contains(dc_qd_this))
                parameters->insert(SSP_Variable(dc_qd_this, subject.copy()));
        } else if (!parameters->contains(dc_qd_class)) {
            parameters->insert(SSP_Variable(dc_qd_class, classValue(cls)));
        }
        DC_CallFrame frame(*this);
        frame.pushClass(cls);
        frame.inConstructor(constructor);
        frame.staticMethod(isStatic);
        if (!isStatic) frame.pushThis(subject);
        result.add(run_(*found, parameters));
    }
    if (result.error()) {
        QD_TRACE(kTrace, "DC_API_Private::call_by_signature(): failed");
        result.add(ssp_reason(kModule, 8, signature.methodName(), signature.className()));
        return result;
    }
    if (constructor) result.add(flushNew_(subject, signature.className()));
    return result;
}

ErrorPrivate DC_API_Private::methodBySignature(const DC_MethodSignature& signature,
                                               DC_MethodPtr& method, DC_ClassDefinitionPtr& cls) {
    ErrorPrivate result = classes().findClass(signature.className(), cls, nullptr);
    if (result.error() || !cls.ok())
        QD_TRACE(kTrace,
                 "DC_API_Private::methodBySignature(): no class " << signature.className().c_str());
    DC_MethodPtr found;
    if (cls.ok()) result.add(cls->method(signature, found));
    if (!found.ok()) {
        RString text;
        DC_MethodSignatureWriter(signature).write(text);
        result.add(ssp_reason(kModule, 16, text));
        return result;
    }
    method = found;
    return result;
}

ErrorPrivate DC_API_Private::methodBySignature(const DC_MethodSignature& signature,
                                               DC_MethodPtr& method) {
    DC_ClassDefinitionPtr cls;
    return methodBySignature(signature, method, cls);
}
