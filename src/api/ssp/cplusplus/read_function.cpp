#include "api/ssp/cplusplus/read_function.h"

#include <string>

#include "api/cplusplus/private/object_private.h"
#include "api/ssp/cplusplus/attribute_text.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/function_external.h"
#include "api/ssp/cplusplus/functionbody_server.h"
#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/read_paramspec.h"
#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

bool startsWith(const RString& text, const RString& prefix) {
    return text.length() >= prefix.length() && RString(text.c_str(), prefix.length()) == prefix;
}

ErrorPrivate definitionError(int code, const RString& quote = RString()) {
    return ssp_error(SSP_FunctionDefinitionReader::kModule, code, quote);
}

}  // namespace

ErrorPrivate SSP_FunctionDefinitionReader::read(const Attributes& attributes) {
    SSP_FunctionDefinitionPtr definition = new SSP_FunctionDefinition;
    RString value;

    if (!ssp_firstValue(attributes, dc_DocumentType, value)) {
        QD_VERBOSE_LINE(
            "SSP_FunctionDefinitionReader::read(): no \"DocumentType\" attribute given");
        return definitionError(1);
    }
    if (!(ssp_lowered(value) == dc_generic)) {
        QD_VERBOSE_TEXT(std::string("SSP_FunctionDefinitionReader::read(): not \"DocumentType=") +
                        "generic\" (was: " + ssp_lowered(value).c_str() + ")");
        return definitionError(2, dc_generic);
    }
    if (!ssp_firstValue(attributes, dc_MimeType, value)) {
        QD_VERBOSE_LINE("SSP_FunctionDefinitionReader::read(): no \"MimeType\" attribute given");
        return definitionError(3);
    }
    if (!startsWith(ssp_lowered(value), dc_methodMimeType)) {
        QD_VERBOSE_TEXT(std::string("SSP_FunctionDefinitionReader::read(): not \"MimeType=") +
                        dc_methodMimeType.c_str() +
                        "[-lang]\" (was: " + ssp_lowered(value).c_str() + ")");
        return definitionError(4, dc_methodMimeType);
    }
    if (ssp_firstValue(attributes, dc_QD_FunctionName, value) && value.length() != 0) {
        RString tag;
        QDParseStream stream(value);
        if (QDTagReader(tag).read(stream).error()) {
            QD_VERBOSE_TEXT(
                std::string("SSP_FunctionDefinitionReader::read(): invalid function name: \"") +
                value.c_str() + "\"");
            return definitionError(7, value);
        }
    }
    if (!ssp_firstValue(attributes, dc_QD_ExecutionLanguage, value) || value.length() == 0) {
        QD_VERBOSE_LINE("SSP_FunctionDefinitionReader::read(): no language given");
        return definitionError(5, dc_QD_ExecutionLanguage);
    }
    SSP_LanguageProps language(value);
    if (ssp_firstValue(attributes, dc_QD_ExecutionLanguageVersion, value))
        language.setVersion(value);
    if (ssp_firstValue(attributes, dc_QD_ExecutionContext, value)) language.setContext(value);
    definition->setLanguage(language);

    const AttributeEntry* parameters = attributes.get(dc_QD_ExecutionParameter);
    if (parameters == nullptr) {
        QD_VERBOSE_LINE("SSP_FunctionDefinitionReader::read(): no parameters (is that ok?)");
    } else {
        Array<RString> texts;
        for (int i = 0; i < parameters->count(); ++i) texts.append(parameters->value(i));
        SSP_ParamSpecs specs;
        ErrorPrivate read = SSP_ParamSpecsReader(specs).readValues(texts);
        if (read.error()) {
            QD_VERBOSE_LINE("SSP_FunctionDefinitionReader::read(): error parsing parameters");
            return read;
        }
        definition->setParamSpecs(specs);
    }
    if (!ssp_firstValue(attributes, dc_QD_ExecutionFunction, value)) {
        QD_VERBOSE_LINE("SSP_FunctionDefinitionReader::read(): no QD_ExecutionFunction attribute");
        return definitionError(6, dc_QD_ExecutionFunction);
    }
    definition->setFunction(value);
    if (ssp_firstValue(attributes, dc_QD_ExecutionSUID, value))
        definition->setSUID(ssp_lowered(value) == RString("true"));
    if (ssp_firstValue(attributes, dc_Author, value)) definition->setAuthor(value);
    out_ = definition;
    return ErrorPrivate();
}

ErrorPrivate SSP_FunctionReader::read() {
    ErrorPrivate error = read_();
    if (error.error()) return error;
    QD_ASSERT(definition_.ok(), "SSP_FunctionReader::read(): function definition not set");
    QD_ASSERT(body_.ok(), "SSP_FunctionReader::read(): function body not set");
    out_ = new SSP_Function_External(definition_, body_);
    return error;
}

ErrorPrivate SSP_FunctionReader::eat_attr_(const Attributes& attributes) {
    attributes_ = attributes;
    SSP_FunctionDefinitionPtr definition;
    ErrorPrivate error = SSP_FunctionDefinitionReader(definition).read(attributes);
    if (error.error()) {
        QD_VERBOSE_LINE("SSP_FunctionReader::eat_attr_(): could not read fundef");
        return error;
    }
    QD_ASSERT(definition.ok(),
              "SSP_FunctionReader::eat_attr_(): nil fundef though successfully read");
    if (definition->name().length() == 0 && name_.length() != 0) definition->setName(name_);
    definition_ = definition;
    return ErrorPrivate();
}

ErrorPrivate SSP_FunctionReader::set_body_(const SSP_FunctionBodyPtr& body) {
    QD_ASSERT(body.ok(), "SSP_FunctionReader::set_body_(): nil function body");
    RString text;
    ErrorPrivate error = body->get(text);
    if (error.error()) {
        QD_VERBOSE_LINE("SSP_FunctionReader::set_body_(): could not get body");
        if (name_.length() != 0) error.add(ssp_reason(kModule, 2, name_));
        return error;
    }
    body_ = body;
    return ErrorPrivate();
}

SSP_FunctionReader_Server::SSP_FunctionReader_Server(const QD_APIHolderPtr& api,
                                                     const QD_API_Object& object,
                                                     SSP_FunctionPtr& out)
    : SSP_FunctionReader(out), api_(api), object_(object) {
    QD_ASSERT(api_.ok(), "SSP_FunctionReader_Server::SSP_FunctionReader_Server(): no api");
}

UniversalErrorEntry SSP_FunctionReader_Server::reason_(int code) const {
    const Attributes& attributes = object_.impl_().attributes();
    RString file = attributes.value(dc_Name);
    if (file.length() == 0) file = attributes.value(dc_GOid);
    return ssp_reason(kServerModule, code, attributes.value(dc_QD_DC_MethodName), file);
}

ErrorPrivate SSP_FunctionReader_Server::read_() {
    ErrorPrivate error = eat_attr_(object_.impl_().attributes());
    if (error.error()) {
        error.add(reason_(1));
        return error;
    }
    error = set_body_(new SSP_FunctionBody_Server(api_, object_));
    if (error.error()) {
        error.add(reason_(2));
        return error;
    }
    return ErrorPrivate();
}
