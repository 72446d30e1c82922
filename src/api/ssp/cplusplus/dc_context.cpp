#include "api/ssp/cplusplus/classrepository.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_call_frame.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/method_lookup.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_API";
enum { kModule = 70015 };

// There are no threads: the default language needs no lock.
SSP_LanguageProps& processLanguage() {
    static SSP_LanguageProps* const language = new SSP_LanguageProps;
    return *language;
}

// The built-in class an object without (known) class of its own is read
// as, by its document type (exact texts).
RString classOfDocumentType(const QD_API_Object& object) {
    static const char* const documents[] = {"text",  "Image",   "Sound",   "Movie", "PostScript",
                                            "Scene", "Generic", "Program", "CGI",   "Remote"};
    QD_API_String type;
    if (!object.value(dc_api_DocumentType, type)) return dc_Base;
    if (type.compare(dc_collection) == 0) return dc_Collection;
    for (const char* document : documents)
        if (type.compare(document) == 0) return dc_Document;
    return dc_Base;
}

}  // namespace

QD_API& DC_API_Private::connection() const {
    QD_ASSERT(api_.ok() && api_->api != nullptr, "DC_API_Private::connection(): no connection");
    return *api_->api;
}

ErrorPrivate DC_API_Private::findClass(const RString& name, DC_ClassDefinitionPtr& out) {
    ErrorPrivate result = classes().findClass(name, out, nullptr);
    if (result.error()) return result;
    if (!out.ok()) result.add(ssp_reason(kModule, 1, name));
    return result;
}

void DC_API_Private::setDefaultLanguage(const SSP_LanguageProps& language) {
    processLanguage() = language;
}

const SSP_LanguageProps& DC_API_Private::defaultLanguage() {
    return processLanguage();
}

SSP_LanguageProps DC_API_Private::effectiveLanguage(const SSP_LanguageProps& language) {
    return language.language().length() == 0 ? processLanguage() : language;
}

DC_ClassDefinitionPtr DC_API_Private::currentClass() const {
    if (classStack_.count() == 0) return DC_ClassDefinitionPtr();
    return classStack_[classStack_.count() - 1];
}

void DC_API_Private::pushThis_(const SSP_Value& instance) {
    DC_ThisEntryPtr entry = new DC_ThisEntry;
    entry->instance = instance.copy();
    thisStack_.append(entry);
}

void DC_API_Private::popThis_() {
    thisStack_.removeAt(thisStack_.count() - 1);
}

DC_ThisEntryPtr DC_API_Private::topThis_() const {
    if (thisStack_.count() == 0) return DC_ThisEntryPtr();
    return thisStack_[thisStack_.count() - 1];
}

ErrorPrivate DC_API_Private::construct(const RString& className, SSP_ParametersPtr& parameters,
                                       const SSP_LanguageProps& language, SSP_Value_Ptr& object,
                                       DC_MethodPtr& constructor) {
    QD_TRACE(kTrace, "DC_API_Private::construct(): " << className.c_str());
    DC_ClassDefinitionPtr cls;
    ErrorPrivate result = classes().findClass(className, cls, nullptr);
    if (result.error() || !cls.ok()) {
        result.add(ssp_reason(kModule, 1, className));
        return result;
    }
    object.set(SSP_Value_Ptr(new DC_Ptr(cls, false)));
    {
        DC_CallFrame frame(*this);
        frame.pushThis(object);
        result.add(do_construct_(cls, parameters, language, constructor));
    }
    if (result.error()) return result;
    QD_TRACE(kTrace,
             "DC_API_Private::construct(): new instance " << object.value()->goid().string());
    result.add(flushNew_(object, className));
    return result;
}

ErrorPrivate DC_API_Private::construct_super(SSP_ParametersPtr& parameters,
                                             const SSP_LanguageProps& language,
                                             DC_MethodPtr& constructor) {
    QD_TRACE(kTrace, "DC_API_Private::construct_super()");
    if (!inConstructor_ || classStack_.count() == 0) return ssp_error(kModule, 5);
    const DC_ClassDefinitionPtr superclass = currentClass()->superclass();
    if (!superclass.ok()) return ErrorPrivate();
    QD_ASSERT(thisStack_.count() != 0, "DC_API_Private::construct_super(): no this on stack");
    topThis_()->superClasses.append(superclass->name());
    return do_construct_(superclass, parameters, language, constructor);
}

ErrorPrivate DC_API_Private::do_construct_(const DC_ClassDefinitionPtr& cls,
                                           SSP_ParametersPtr& parameters,
                                           const SSP_LanguageProps& language,
                                           DC_MethodPtr& constructor) {
    QD_TRACE(kTrace, "DC_API_Private::do_construct_(): " << cls->name().c_str());
    if (!parameters.ok()) parameters = new SSP_Parameters;
    const SSP_LanguageProps effective = effectiveLanguage(language);
    QD_ASSERT(thisStack_.count() != 0, "DC_API_Private::do_construct_(): no this on stack");
    DC_SubjectRestore restore(parameters);
    // A "qd_this" the caller passes on (a superclass constructor's list) stays.
    if (!parameters->contains(dc_qd_this))
        parameters->insert(SSP_Variable(dc_qd_this, topThis_()->instance));
    ErrorPrivate result =
        lookupOf_(cls)->find_constructor(currentClass(), parameters, effective, constructor);
    if (result.error() || !constructor.ok()) {
        result.add(ssp_reason(kModule, 2, cls->name()));
        return result;
    }
    {
        DC_CallFrame frame(*this);
        frame.pushClass(cls);
        frame.inConstructor(true);
        QD_TRACE(kTrace,
                 "DC_API_Private::do_construct_(): running constructor of " << cls->name().c_str());
        result.add(run_(*constructor, parameters));
    }
    if (result.error()) result.add(ssp_reason(kModule, 3, cls->name()));
    return result;
}

ErrorPrivate DC_API_Private::flushNew_(const SSP_Value_Ptr& object, const RString& className) {
    const DC_PtrPtr& pointer = object.value();
    if (!pointer.ok() || pointer->impl() == nullptr) {
        // The superclass constructors the enclosing construction started.
        RString started;
        const DC_ThisEntryPtr outer = topThis_();
        for (int i = 0; outer.ok() && i < outer->superClasses.count(); ++i) {
            started += outer->superClasses[i];
            started += " ";
        }
        return ssp_error(kModule, 4, className, started);
    }
    ErrorPrivate result = pointer->flush(*this);
    if (result.error()) {
        result.add(ssp_reason(kModule, 6, className));
        return result;
    }
    QD_TRACE(kTrace, "DC_API_Private::flushNew_(): " << pointer->goid().string());
    return result;
}

ErrorPrivate DC_API_Private::destruct(const SSP_Value_Ptr& instance,
                                      const SSP_LanguageProps& language) {
    QD_TRACE(kTrace, "DC_API_Private::destruct()");
    if (classStack_.count() == 0) return ssp_error(kModule, 26);
    if (!instance.value().ok() || !instance.value()->classdef().ok())
        return ssp_error(kModule, 27, dc_destructor);
    const SSP_LanguageProps effective = effectiveLanguage(language);
    ErrorPrivate result;
    Array<DC_ClassDefinitionPtr> chain;
    DC_MethodArray destructors;
    for (DC_ClassDefinitionPtr cls = instance.value()->classdef(); cls.ok();
         cls = cls->superclass()) {
        DC_MethodPtr destructor;
        const ErrorPrivate found =
            lookupOf_(cls)->find_destructor(currentClass(), instance, effective, destructor);
        result.add(found);
        if (found.error()) {
            result.add(ssp_reason(kModule, 18, cls->name()));
            return result;
        }
        chain.append(cls);
        destructors.append(destructor);
    }
    for (int i = 0; i < chain.count(); ++i) {
        if (!destructors[i].ok()) continue;
        SSP_ParametersPtr arguments = new SSP_Parameters;
        arguments->insert(SSP_Variable(dc_qd_this, instance.copy()));
        ErrorPrivate ran;
        {
            DC_CallFrame frame(*this);
            frame.pushClass(chain[i]);
            QD_TRACE(kTrace,
                     "DC_API_Private::destruct(): destructor of " << chain[i]->name().c_str());
            ran = run_(*destructors[i], arguments);
        }
        result.add(ran);
        if (ran.error()) {
            result.add(ssp_reason(kModule, 19, chain[i]->name()));
            return result;
        }
    }
    return result;
}

ErrorPrivate DC_API_Private::read(const RString& identifier, SSP_Value_Ptr& result) {
    return read(identifier, RString(), result);
}

ErrorPrivate DC_API_Private::read(const RString& identifier, const RString& version,
                                  SSP_Value_Ptr& result) {
    QD_TRACE(kTrace, "DC_API_Private::read(): " << identifier.c_str());
    int index = 0;
    if (reading_.find(identifier, index)) {
        result.set(*reading_[index].value);
        return ErrorPrivate();
    }
    QD_API_object_In in;
    in.objectIdentifier = QD_API_String(identifier);
    if (version.length() != 0) in.version = QD_API_String(version);
    in.attributeSelector = dc_computedAttributes();
    const QD_API_object_Out out = connection().object(in);
    ErrorPrivate errors = out.error.impl_();
    if (errors.error()) {
        errors.add(ssp_reason(kModule, 11, identifier));
        return errors;
    }
    errors.add(read(out.object, result));
    return errors;
}

ErrorPrivate DC_API_Private::read(const QD_API_Object& object, SSP_Value_Ptr& result) {
    QD_TRACE(kTrace, "DC_API_Private::read(object)");
    ErrorPrivate errors;
    DC_ClassDefinitionPtr cls;
    QD_API_Attribute instanceOf;
    if (object.attribute(dc_api_QD_DC_InstanceOf, instanceOf)) {
        const RString name = instanceOf.value().impl_();
        QD_TRACE(kTrace, "DC_API_Private::read(): instance of " << name.c_str());
        const ErrorPrivate found = classes().findClass(name, cls, nullptr);
        errors.add(found);
        if (found.error()) {
            errors.add(ssp_reason(kModule, 1, name));
            return errors;
        }
    }
    if (!cls.ok()) {
        const RString name = classOfDocumentType(object);
        const ErrorPrivate found = classes().findClass(name, cls, nullptr);
        errors.add(found);
        if (found.error() || !cls.ok()) {
            errors.add(ssp_reason(kModule, 1, name));
            return errors;
        }
    }
    errors.add(readObject_(object, cls, result));
    return errors;
}

ErrorPrivate DC_API_Private::readObject_(const QD_API_Object& object,
                                         const DC_ClassDefinitionPtr& cls, SSP_Value_Ptr& result) {
    QD_API_String goidText;
    object.value(dc_api_GOid, goidText);
    const RString goid = goidText.impl_();
    int index = 0;
    if (goid.length() != 0 && reading_.find(goid, index)) {
        result.set(*reading_[index].value);
        return ErrorPrivate();
    }
    DC_PtrPtr pointer = new DC_Ptr(cls, true);
    const SSP_ValuePtr value(new SSP_Value_Ptr(pointer));
    const bool guarded = goid.length() != 0 && reading_.insert(goid, value);
    ErrorPrivate errors = pointer->read(*this, goid, object);
    if (guarded) reading_.remove(goid);
    if (errors.error()) {
        errors.add(ssp_reason(kModule, 13, goid, cls->name()));
        return errors;
    }
    result.set(*value);
    return errors;
}
