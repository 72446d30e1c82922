#ifndef QD_TESTS_API_SSP_CPLUSPLUS_CLASSMODEL_UTIL_H
#define QD_TESTS_API_SSP_CPLUSPLUS_CLASSMODEL_UTIL_H

#include <initializer_list>
#include <string>
#include <vector>

#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/method.h"
#include "api/ssp/cplusplus/paramspecs.h"
#include "api/ssp/cplusplus/signature_text.h"
#include "api/ssp/cplusplus/value_scalars.h"

// Hand-built class hierarchies for the class model's tests.

// A function that counts its runs and sets the out parameter "result" (when
// it has one) to the integer 7.
struct CountingFunction : SSP_Function {
    explicit CountingFunction(const SSP_FunctionDefinitionPtr& definition)
        : SSP_Function(definition) {}
    int runs = 0;
    SSP_Parameters* lastArguments = nullptr;

  protected:
    ErrorPrivate execute_(DC_API_Private&, SSP_ParametersPtr& arguments) override {
        ++runs;
        lastArguments = arguments.get();
        if (arguments->contains("result"))
            return arguments->setValue("result", SSP_Value_Integer(7));
        return ErrorPrivate();
    }
};

// A parameter: "name" of the type code, required in unless said otherwise.
inline SSP_ParamSpec param(int32_t type, const char* name,
                           int32_t necessity = SSP_NecessitySpec::REQUIRED,
                           int32_t direction = SSP_InOutSpec::S_IN) {
    return dc_generatedSpec(SSP_TypeSpec(type), name, necessity, direction);
}

inline SSP_ParamSpecs specsOf(std::initializer_list<SSP_ParamSpec> specs) {
    SSP_ParamSpecs list;
    for (const SSP_ParamSpec& spec : specs) list.add(spec);
    return list;
}

inline SSP_LanguageProps languageOf(const char* language, const char* context = "") {
    SSP_LanguageProps props(language);
    props.setContext(context);
    return props;
}

inline DC_MethodPtr methodOf(const char* name, const SSP_ParamSpecs& specs,
                             int32_t access = DC_AccessSpec::PUBLIC,
                             const SSP_LanguageProps& language = SSP_LanguageProps("builtin"),
                             bool isDefault = false) {
    SSP_FunctionDefinitionPtr definition = new SSP_FunctionDefinition;
    definition->setLanguage(language).setParamSpecs(specs);
    return new DC_Method(name, access, new CountingFunction(definition), SSP_CaptionSpec(),
                         isDefault);
}

// A built-in class (no superclass needed) with a default constructor that
// takes "qd_this", as the built-in Object has.
struct BuiltinClass : DC_ClassDefinition {
    explicit BuiltinClass(const RString& name) : DC_ClassDefinition(name) {}
    bool builtin() const override { return true; }
};

inline DC_ClassDefinitionPtr builtinObject(const char* name = "Object") {
    DC_ClassDefinitionPtr object = new BuiltinClass(name);
    object->add(methodOf("constructor", specsOf({dc_thisSpec()}), DC_AccessSpec::PUBLIC,
                         SSP_LanguageProps("builtin"), true));
    object->commit();
    return object;
}

inline DC_MemberSpec memberOf(const char* name, int32_t type,
                              int32_t access = DC_AccessSpec::PUBLIC, int32_t order = 0) {
    DC_MemberSpec member(SSP_TypeSpec(type), name);
    member.access(access);
    member.order(order);
    return member;
}

// The method names of a class in list order, joined with blanks.
inline std::string methodNames(const DC_ClassDefinition& cls) {
    std::string names;
    for (int i = 0; i < cls.ownMethods().count(); ++i) {
        if (i > 0) names += ' ';
        names += cls.ownMethods()[i]->name().c_str();
    }
    return names;
}

// The definition text of a method's signature.
inline std::string signatureText(const DC_Method& method) {
    RString out;
    DC_MethodSignatureWriter(DC_MethodSignature(method)).write(out);
    return std::string(out.c_str());
}

// Reasons as "source/code[quote]{file}" with ":w" for a warning and ":h"
// for a hint, separated by blanks.
inline std::string reasonsOf(const ErrorPrivate& error) {
    std::string text;
    for (const UniversalErrorEntry& r : error.reasons()) {
        if (!text.empty()) text += ' ';
        text += std::to_string(r.source()) + "/" + std::to_string(r.code());
        if (r.quote().length() != 0) text += std::string("[") + r.quote().c_str() + "]";
        if (r.file().length() != 0) text += std::string("{") + r.file().c_str() + "}";
        if (r.type() == UniversalErrorEntry::WARNING) text += ":w";
        if (r.type() == UniversalErrorEntry::MESSAGE) text += ":h";
    }
    return text;
}

#endif
