#include "api/ssp/cplusplus/read_method.h"

#include <string>

#include "api/cplusplus/private/object_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/read_function.h"
#include "api/ssp/cplusplus/read_memberspec.h"
#include "api/ssp/cplusplus/read_scalars.h"
#include "api/ssp/cplusplus/read_valuespecs.h"
#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_REP";

RString firstOf(const AttributeEntry& entry) {
    return entry.count() > 0 ? entry.value(0) : RString();
}

ErrorPrivate readBoolean(const AttributeEntry& entry, bool& target) {
    QDParseStream stream(firstOf(entry));
    ErrorPrivate error = QDBooleanReader(target).read(stream);
    if (error.error())
        QD_VERBOSE_TEXT(std::string("DC_MethodReader::eat_attr_(): could not read (boolean) "
                                    "value of attribute \"") +
                        entry.name().c_str() + "\"");
    return error;
}

}  // namespace

DC_MethodReader::DC_MethodReader(const RString& aPrioriName, DC_MethodPtr& out)
    : out_(out), aPrioriName_(aPrioriName) {
    if (aPrioriName_.length() != 0)
        QD_VERBOSE_TEXT(std::string("DC_MethodReader::DC_MethodReader(): a priori name is \"") +
                        aPrioriName_.c_str() + "\"");
}

ErrorPrivate DC_MethodReader::set_function_(const SSP_FunctionPtr& function) {
    QD_ASSERT(function.ok(), "DC_MethodReader::set_function_(): nil function");
    function_ = function;
    return ErrorPrivate();
}

ErrorPrivate DC_MethodReader::eat_attr_(const Attributes& attributes) {
    access_ = DC_AccessSpec::PRIVATE;
    if (const AttributeEntry* access = attributes.get(dc_QD_DC_Access)) {
        if (access->count() > 1) {
            QD_VERBOSE_LINE("DC_MethodReader::eat_attr_(): more than one access attribute given");
            return ssp_error(kModule, 1);
        }
        QD_ASSERT(access->count() == 1,
                  "DC_MethodReader::eat_attr_(): 0 access attributes though class Attributes "
                  "lookup gave me some");
        int32_t code = access_;
        ErrorPrivate error = DC_AccessSpecReader::access(access->value(0), code);
        if (error.error()) {
            QD_VERBOSE_LINE("DC_MethodReader::eat_attr_(): bad access value");
            return error;
        }
        access_ = code;
    }
    if (const AttributeEntry* entry = attributes.get(dc_QD_DC_Static)) {
        ErrorPrivate error = readBoolean(*entry, static_);
        if (error.error()) return error;
    }
    if (const AttributeEntry* entry = attributes.get(dc_QD_DC_MethodName)) {
        QDParseStream stream(firstOf(*entry));
        ErrorPrivate error = QDTagReader(name_).read(stream);
        if (error.error()) {
            QD_VERBOSE_TEXT(std::string("DC_MethodReader::eat_attr_(): could not read (boolean) "
                                        "value of attribute \"") +
                            entry->name().c_str() + "\"");
            return error;
        }
    }
    if (const AttributeEntry* entry = attributes.get(dc_QD_DC_IsDefault)) {
        ErrorPrivate error = readBoolean(*entry, isDefault_);
        if (error.error()) return error;
    }
    const RString caption = attributes.value(dc_QD_DC_MethodCaption);
    if (caption.length() != 0) {
        ErrorPrivate error = ssp_readCaptionText(caption, kModule, 7, captions_);
        if (error.error()) {
            QD_VERBOSE_LINE("DC_MethodReader::eat_attr_(): could not read captions");
            return error;
        }
    }
    return ErrorPrivate();
}

ErrorPrivate DC_MethodReader::addHiddenParameter_() {
    const SSP_FunctionDefinitionPtr& definition = function_->definition();
    const RString& hidden = static_ ? dc_qd_class : dc_qd_this;
    QD_VERBOSE_TEXT(std::string("DC_MethodReader::read(): adding \"") + hidden.c_str() +
                    "\" parameter");
    const int32_t type =
        static_ ? SSP_Type::T_QD_DC_API_CLASSDEFINITION : SSP_Type::T_QD_DC_API_POINTER;
    SSP_ParamSpecs specs = definition->paramSpecs();
    ErrorPrivate error =
        specs
            .add(dc_generatedSpec(SSP_TypeSpec(type), hidden, SSP_NecessitySpec::REQUIRED,
                                  SSP_InOutSpec::S_IN))
            .impl_();
    if (error.error()) {
        error.add(ssp_reason(kModule, 6, hidden));
        return error;
    }
    definition->setParamSpecs(specs);
    return error;
}

ErrorPrivate DC_MethodReader::read() {
    ErrorPrivate error = read_();
    if (error.error()) return error;
    QD_ASSERT(function_.ok(), "DC_MethodReader::read(): function not set");
    QD_ASSERT(function_->definition().ok(), "DC_MethodReader::read(): nil fundef");
    const SSP_ParamSpecs& declared = function_->definition()->paramSpecs();
    if (declared.contains(dc_qd_this)) return ssp_error(kModule, 5, dc_qd_this);
    if (declared.contains(dc_qd_class)) return ssp_error(kModule, 5, dc_qd_class);
    if (name_ == dc_destructor && declared.count() != 0) return ssp_error(kModule, 8);

    error = addHiddenParameter_();
    if (error.error()) return error;

    if (name_.length() != 0 && aPrioriName_.length() != 0 && !(name_ == aPrioriName_)) {
        QD_VERBOSE_TEXT(
            std::string("DC_MethodReader::read(): ambiguous method names: a priori: \"") +
            aPrioriName_.c_str() + "\", name: \"" + name_.c_str() + "\"");
        return ssp_error(kModule, 4, name_ + "/" + aPrioriName_);
    }
    if (name_.length() == 0) name_ = aPrioriName_;
    if (name_.length() == 0) {
        QD_VERBOSE_LINE("DC_MethodReader::read(): no name");
        return ssp_error(kModule, 2);
    }
    out_ = new DC_Method(name_, access_, function_, captions_, isDefault_);
    return ErrorPrivate();
}

DC_MethodReader_Server::DC_MethodReader_Server(const QD_APIHolderPtr& api,
                                               const QD_API_Object& object, DC_MethodPtr& out)
    : DC_MethodReader(out), api_(api), object_(object) {
    QD_ASSERT(api_.ok(), "DC_MethodReader_Server::DC_MethodReader_Server(): no api");
}

ErrorPrivate DC_MethodReader_Server::read_() {
    QD_TRACE(kTrace, "DC_MethodReader_Server::read_()");
    SSP_FunctionPtr function;
    SSP_FunctionReader_Server reader(api_, object_, function);
    ErrorPrivate error = reader.read();
    if (error.error()) return error;
    set_function_(function);
    return eat_attr_(reader.attributes());
}
