#include "api/ssp/cplusplus/builtin_collection.h"

#include "api/ssp/cplusplus/builtin_base.h"
#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_collection_api.h"
#include "api/ssp/cplusplus/builtin_ctors.h"
#include "common/utils/qdassert.h"

using namespace dc_row;

namespace {

DC_MethodPtr notification(const RString& name, std::initializer_list<const char*> modes) {
    return dc_builtinMethod<DC_Collection_notify>(
        name,
        {kThisIn, {"mode", kString, IN, REQ, nullptr, 0, modes}, {"object", kObject, IN, REQ}});
}

}  // namespace

const DC_ClassDefinitionPtr& DC_CollectionClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made = new DC_CollectionClassDefinition;
    return made;
}

DC_CollectionClassDefinition::DC_CollectionClassDefinition() : DC_ClassDefinition(dc_Collection) {
    add(DC_BaseClassDefinition::instance());
    add(dc_builtinConstructor<DC_CollectionConstructor>(
        "Collection",
        {{"qd_this", kThis, INOUT, REQ},
         {"object", kObject, IN, REQ},
         {"parameters", kObject, IN, OPT},
         kMode,
         {"qd_requiredattributes", kObject, IN, REQ}},
        false));
    add(dc_builtinConstructor<DC_CollectionConstructor>(
        "Collection",
        {{"qd_this", kThis, INOUT, REQ},
         {"parentidentifier", kString, IN, REQ, DC_CAPTION_INTO_COLLECTION, 1000},
         {"Title", kTitle, IN, OPT, DC_CAPTION_TITLE, -1},
         {"Name", kString, IN, REQ, DC_CAPTION_NAME_URL},
         {"qd_requiredattributes", kObject, IN, REQ}},
        true));
    add(notification(dc_qd_notify_pre_addChild, {"link", "move", "copy"}));
    add(notification(dc_qd_notify_post_addChild, {"link", "move", "copy"}));
    add(notification(dc_qd_notify_pre_removeChild, {"remove", "move"}));
    add(notification(dc_qd_notify_post_removeChild, {"remove", "move"}));
    add(dc_apiMethod<DC_Collection_children>("children", {kThisIn,
                                                          {"attributeselector", kStrings, IN, OPT},
                                                          {"objectquery", kString, IN, OPT},
                                                          {"parameters", kObject, IN, OPT},
                                                          kErrorOut,
                                                          {"objects", kObjects, OUT, REQ}}));
    add(dc_apiMethod<DC_Collection_configurationHistory>(
        "configurationHistory", {kThisIn, kErrorOut, {"objects", kObjects, OUT, REQ}}));
    add(dc_apiMethod<DC_Collection_saveConfiguration>("saveConfiguration",
                                                      {kThisIn,
                                                       kVersionOpt,
                                                       {"comment", kString, IN, OPT},
                                                       {"attributeselector", kStrings, IN, OPT},
                                                       kMode,
                                                       kErrorOut,
                                                       {"progressidentifier", kString, OUT, REQ},
                                                       {"object", kObject, OUT, REQ}}));
    add(dc_apiMethod<DC_Collection_restoreConfiguration>(
        "restoreConfiguration",
        {kThisIn, kVersionOpt, kMode, kErrorOut, {"progressidentifier", kString, OUT, REQ}}));
    add(dc_apiMethod<DC_Collection_mergeConfiguration>(
        "mergeConfiguration",
        {kThisIn, kVersionOpt, kMode, kErrorOut, {"progressidentifier", kString, OUT, REQ}}));
    add(dc_apiMethod<DC_Collection_removeConfiguration>("removeConfiguration",
                                                        {kThisIn, kVersionOpt, kErrorOut}));
    const ErrorPrivate& committed = commit();
    QD_ASSERT(!committed.error(),
              "DC_CollectionClassDefinition::DC_CollectionClassDefinition(): not know how make a "
              "classdef?");
}

ErrorPrivate DC_Collection_notify::execute_(DC_API_Private&, SSP_ParametersPtr&) {
    return ErrorPrivate();
}
