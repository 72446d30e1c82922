#include "api/ssp/cplusplus/builtin_document.h"

#include "api/ssp/cplusplus/builtin_base.h"
#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_ctors.h"
#include "api/ssp/cplusplus/builtin_methods.h"
#include "common/utils/qdassert.h"

using namespace dc_row;

namespace {

constexpr int32_t kThis = SSP_Type::T_QD_DC_API_POINTER;
constexpr int32_t kObject = SSP_Type::T_QD_API_OBJECT;
constexpr int32_t kContent = SSP_Type::T_QD_API_CONTENT;

DC_MethodPtr constructor(std::initializer_list<DC_ParamRow> rows, bool isDefault) {
    return dc_builtinMethod<DC_DocumentConstructor>(dc_constructor, dc_builtinParams(rows),
                                                    dc_englishCaption("Document"), isDefault);
}

}  // namespace

const DC_ClassDefinitionPtr& DC_DocumentClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made = new DC_DocumentClassDefinition;
    return made;
}

DC_DocumentClassDefinition::DC_DocumentClassDefinition() : DC_ClassDefinition(dc_Document) {
    add(DC_BaseClassDefinition::instance());
    add(constructor({{"qd_this", kThis, INOUT, REQ},
                     {"object", kObject, IN, REQ},
                     {"content", kContent, IN, REQ},
                     {"parameters", kObject, IN, OPT},
                     {"mode", SSP_Type::T_INTEGER, IN, OPT},
                     {"qd_requiredattributes", kObject, IN, REQ}},
                    false));
    add(constructor(
        {{"qd_this", kThis, INOUT, REQ},
         {"parentidentifier", SSP_Type::T_STRING, IN, REQ, DC_CAPTION_INTO_COLLECTION, 1000},
         {"Title", SSP_Type::T_QD_API_LANGUAGESTRING, IN, OPT, DC_CAPTION_TITLE, -1},
         {"MimeType", SSP_Type::T_STRING, IN, REQ},
         {"content", kContent, IN, REQ, DC_CAPTION_FILE},
         {"qd_requiredattributes", kObject, IN, REQ}},
        true));
    const ErrorPrivate& committed = commit();
    QD_ASSERT(!committed.error(),
              "DC_DocumentClassDefinition::DC_DocumentClassDefinition(): not know how make a "
              "classdef?");
}
