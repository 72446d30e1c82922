/*
 * Assembles the Collection class: its superclass, two constructors, four child notifications and
 * the operations of collections, closed by a commit. The work happens in the private constructor,
 * which runs once, when instance() is first called. The notifications share one function that
 * accepts everything, so they differ only in name and in the modes they allow.
 */
#include "api/ssp/cplusplus/builtin_collection.h"

#include "api/ssp/cplusplus/builtin_base.h"
#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_collection_api.h"
#include "api/ssp/cplusplus/builtin_ctors.h"

using namespace dc_row;

namespace {

// Makes one notification method. Its "mode" is a required string limited to the given words, and
// with "object" it matches the list that the remove operation sends to a parent.
DC_MethodPtr notification(const RString& name, std::initializer_list<const char*> modes) {
    return dc_builtinMethod<DC_Collection_notify>(
        name, {kThisIn, {"mode", kString, IN, REQ, nullptr, 0, modes}, kObjectIn});
}

}  // namespace

const DC_ClassDefinitionPtr& DC_CollectionClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made = new DC_CollectionClassDefinition;
    return made;
}

// Base is added first and the commit comes last, after every method is in place.
DC_CollectionClassDefinition::DC_CollectionClassDefinition() : DC_ClassDefinition(dc_Collection) {
    add(DC_BaseClassDefinition::instance());
    // The form over a ready attribute object has no rows of its own. The default form also
    // requires a "Name", which dc_collectionConstructorList checks to be a string.
    dc_addBuiltinConstructors<DC_CollectionConstructor>(
        *this, "Collection", {}, {{"Name", kString, IN, REQ, DC_CAPTION_NAME_URL}});
    // A move shows up on both sides: the collection that gains the child is told "move" by the
    // addChild pair, the one that loses it by the removeChild pair.
    add(notification(dc_qd_notify_pre_addChild, {"link", "move", "copy"}));
    add(notification(dc_qd_notify_post_addChild, {"link", "move", "copy"}));
    add(notification(dc_qd_notify_pre_removeChild, {"remove", "move"}));
    add(notification(dc_qd_notify_post_removeChild, {"remove", "move"}));
    add(dc_apiMethod<DC_Collection_children>("children", {kThisIn,
                                                          {"attributeselector", kStrings, IN, OPT},
                                                          {"objectquery", kString, IN, OPT},
                                                          kParametersOpt,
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
    dc_commitBuiltinClass(*this, "DC_CollectionClassDefinition::DC_CollectionClassDefinition");
}

// An empty result means no objection. For an override, the result matters only where the caller
// looks at it: DC_Base_remove::execute_ drops it, so a removal goes on whatever is returned here.
ErrorPrivate DC_Collection_notify::execute_(DC_API_Private&, SSP_ParametersPtr&) {
    return ErrorPrivate();
}
