#include "api/ssp/cplusplus/builtin_collection.h"

#include "api/ssp/cplusplus/builtin_base.h"
#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_collection_api.h"
#include "api/ssp/cplusplus/builtin_ctors.h"
#include "common/utils/qdassert.h"

using namespace dc_row;

namespace {

constexpr int32_t kThis = SSP_Type::T_QD_DC_API_POINTER;
constexpr int32_t kObject = SSP_Type::T_QD_API_OBJECT;
constexpr int32_t kString = SSP_Type::T_STRING;
constexpr int32_t kError = SSP_Type::T_QD_API_ERROR;

const DC_ParamRow kThisIn{"qd_this", kThis, IN, REQ};
const DC_ParamRow kErrorOut{"error", kError, OUT, REQ};
const DC_ParamRow kVersion{"version", kString, IN, OPT};
const DC_ParamRow kMode{"mode", SSP_Type::T_INTEGER, IN, OPT};

DC_MethodPtr constructor(std::initializer_list<DC_ParamRow> rows, bool isDefault) {
    return dc_builtinMethod<DC_CollectionConstructor>(dc_constructor, dc_builtinParams(rows),
                                                      dc_englishCaption("Collection"), isDefault);
}

DC_MethodPtr notification(const RString& name, std::initializer_list<const char*> modes) {
    return dc_builtinMethod<DC_Collection_notify>(
        name,
        {kThisIn, {"mode", kString, IN, REQ, nullptr, 0, modes}, {"object", kObject, IN, REQ}});
}

template <class Function>
DC_MethodPtr apiMethod(const char* operation, std::initializer_list<DC_ParamRow> rows) {
    return dc_builtinMethod<Function>(dc_qd_api_ + operation, rows);
}

}  // namespace

const DC_ClassDefinitionPtr& DC_CollectionClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made = new DC_CollectionClassDefinition;
    return made;
}

DC_CollectionClassDefinition::DC_CollectionClassDefinition() : DC_ClassDefinition(dc_Collection) {
    add(DC_BaseClassDefinition::instance());
    add(constructor({{"qd_this", kThis, INOUT, REQ},
                     {"object", kObject, IN, REQ},
                     {"parameters", kObject, IN, OPT},
                     kMode,
                     {"qd_requiredattributes", kObject, IN, REQ}},
                    false));
    add(constructor({{"qd_this", kThis, INOUT, REQ},
                     {"parentidentifier", kString, IN, REQ, DC_CAPTION_INTO_COLLECTION, 1000},
                     {"Title", SSP_Type::T_QD_API_LANGUAGESTRING, IN, OPT, DC_CAPTION_TITLE, -1},
                     {"Name", kString, IN, REQ, DC_CAPTION_NAME_URL},
                     {"qd_requiredattributes", kObject, IN, REQ}},
                    true));
    add(notification(dc_qd_notify_pre_addChild, {"link", "move", "copy"}));
    add(notification(dc_qd_notify_post_addChild, {"link", "move", "copy"}));
    add(notification(dc_qd_notify_pre_removeChild, {"remove", "move"}));
    add(notification(dc_qd_notify_post_removeChild, {"remove", "move"}));
    add(apiMethod<DC_Collection_children>(
        "children", {kThisIn,
                     {"attributeselector", SSP_Type::T_QD_API_STRINGARRAY, IN, OPT},
                     {"objectquery", kString, IN, OPT},
                     {"parameters", kObject, IN, OPT},
                     kErrorOut,
                     {"objects", SSP_Type::T_QD_API_OBJECTARRAY, OUT, REQ}}));
    add(apiMethod<DC_Collection_configurationHistory>(
        "configurationHistory",
        {kThisIn, kErrorOut, {"objects", SSP_Type::T_QD_API_OBJECTARRAY, OUT, REQ}}));
    add(apiMethod<DC_Collection_saveConfiguration>(
        "saveConfiguration", {kThisIn,
                              kVersion,
                              {"comment", kString, IN, OPT},
                              {"attributeselector", SSP_Type::T_QD_API_STRINGARRAY, IN, OPT},
                              kMode,
                              kErrorOut,
                              {"progressidentifier", kString, OUT, REQ},
                              {"object", kObject, OUT, REQ}}));
    add(apiMethod<DC_Collection_restoreConfiguration>(
        "restoreConfiguration",
        {kThisIn, kVersion, kMode, kErrorOut, {"progressidentifier", kString, OUT, REQ}}));
    add(apiMethod<DC_Collection_mergeConfiguration>(
        "mergeConfiguration",
        {kThisIn, kVersion, kMode, kErrorOut, {"progressidentifier", kString, OUT, REQ}}));
    add(apiMethod<DC_Collection_removeConfiguration>("removeConfiguration",
                                                     {kThisIn, kVersion, kErrorOut}));
    const ErrorPrivate& committed = commit();
    QD_ASSERT(!committed.error(),
              "DC_CollectionClassDefinition::DC_CollectionClassDefinition(): not know how make a "
              "classdef?");
}

ErrorPrivate DC_Collection_notify::execute_(DC_API_Private&, SSP_ParametersPtr&) {
    return ErrorPrivate();
}
