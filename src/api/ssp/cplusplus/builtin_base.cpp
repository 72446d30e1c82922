/*
 * Builds the root class on first request: the constructor adds each method with its parameter rows
 * and the function type that runs it, then commits the whole. A row gives an argument's name,
 * type, direction and whether it must be present. Rows used by several methods are constants, the
 * others stand inline. The bodies of the constructor, insert and lock fetch their arguments by
 * name, so a row renamed here has to be renamed there too.
 */
#include "api/ssp/cplusplus/builtin_base.h"

#include "api/ssp/cplusplus/builtin_base_api.h"
#include "api/ssp/cplusplus/builtin_base_ctor.h"
#include "api/ssp/cplusplus/builtin_base_insert.h"
#include "api/ssp/cplusplus/builtin_methods.h"
#include "api/ssp/cplusplus/builtin_sysaccess.h"
#include "api/ssp/cplusplus/gui_hints.h"
#include "api/ssp/cplusplus/gui_members.h"
#include "api/ssp/cplusplus/gui_methods.h"
#include "api/ssp/cplusplus/gui_show.h"
#include "api/ssp/cplusplus/gui_types.h"
#include "api/ssp/cplusplus/value_scalars.h"

using namespace dc_row;

namespace {

// Shared so that operations taking the same argument declare it alike; a change to one of these
// rows changes the signature of every method that lists it.
constexpr DC_ParamRow kSelector{"attributeselector", kStrings, IN, OPT};
constexpr DC_ParamRow kQuery{"objectquery", kString, IN, OPT};
constexpr DC_ParamRow kObjectsOut{"objects", kObjects, OUT, REQ};
constexpr DC_ParamRow kObjectOut{"object", kObject, OUT, REQ};
// Required, unlike the kVersionOpt row of checkIn, checkOut and revert: the methods that list this
// one must be told which version they act on.
constexpr DC_ParamRow kVersion{"version", kString, IN, REQ};
constexpr DC_ParamRow kDestination{"destinationparentidentifier", kString, IN, REQ};

// Makes the two forms of one method name. The instance form is made with kThisIn and false, the
// class form with kClassIn and true; the first parameter and the static flag are all that tell
// them apart. Both run DC_Base_guiHints, which must therefore accept either kind of first
// argument.
DC_MethodPtr guiHints(const DC_ParamRow& first, bool isStatic) {
    return dc_builtinMethod<DC_Base_guiHints>(
        dc_qd_gui_hints,
        dc_builtinParams({first, {"method", kMethod, IN, REQ}, {"hints", kObject, OUT, UNSET}}),
        SSP_CaptionSpec(), false, isStatic);
}

// Assembled step by step because "size" carries a default of 0, and the rows used elsewhere have
// no field for a default. The default is set before the spec joins the list, and the order of the
// add calls is the order of the parameters.
DC_MethodPtr guiIcon() {
    SSP_ParamSpec size = dc_builtinParam({"size", kInteger, IN, OPT});
    size.def(SSP_DefaultSpec(new SSP_Value_Integer(0)));
    SSP_ParamSpecs specs;
    specs.add(dc_builtinParam(kThisIn));
    specs.add(size);
    specs.add(dc_builtinParam({"objectidentifier", kString, OUT, UNSET}));
    return dc_builtinMethod<DC_Base_icon>(dc_qd_gui_icon, specs, SSP_CaptionSpec(), false);
}

}  // namespace

const DC_ClassDefinitionPtr& DC_BaseClassDefinition::instance() {
    // A function-local static is constructed by the first call, while other threads making that
    // call wait, and later calls get the same pointer. Nothing reached from the constructor may
    // call instance(), since entering the initialisation again is undefined behaviour.
    static const DC_ClassDefinitionPtr made = new DC_BaseClassDefinition;
    return made;
}

DC_BaseClassDefinition::DC_BaseClassDefinition() : DC_ClassDefinition(dc_Base) {
    // The instance is in and out because the body attaches storage to it. That body asserts that
    // the instance, the object and the required attributes can be read, so this list has to keep
    // guaranteeing those three.
    add(dc_builtinMethod<DC_BaseConstructor>(dc_constructor, {kThisInOut,
                                                              kObjectIn,
                                                              {"content", kContent, IN, OPT},
                                                              kParametersOpt,
                                                              kMode,
                                                              kRequiredAttributes}));
    add(dc_getSystemMethod());
    add(dc_setSystemMethod());
    // "object" is in and out: the body reads the object to insert from it and then overwrites it
    // with the one the server returned.
    add(dc_builtinMethod<DC_Base_insert>(dc_qd_api_insert, {kThisIn,
                                                            {"object", kObject, INOUT, REQ},
                                                            {"content", kContent, IN, OPT},
                                                            kParametersOpt,
                                                            kMode,
                                                            {"error", kError, OUT, UNSET}}));
    // dc_apiMethod is given the bare name of the client operation, where dc_builtinMethod is given
    // the full method name.
    add(dc_apiMethod<DC_Base_parents>("parents",
                                      {kThisIn, kSelector, kQuery, kErrorOut, kObjectsOut}));
    // Both parents are required because the body reads each as an instance and notifies it, the
    // destination of the added child and the source of the removed one.
    add(dc_apiMethod<DC_Base_move>(
        "move", {kThisIn, {"sourceparentidentifier", kString, IN, REQ}, kErrorOut, kDestination}));
    add(dc_apiMethod<DC_Base_link>("link", {kThisIn, kDestination, kErrorOut}));
    add(dc_apiMethod<DC_Base_copy>("copy", {kThisIn, kDestination, kErrorOut, kObjectOut}));
    // The parent may be left out here, unlike move's source, because its absence has a meaning of
    // its own: removal from every parent.
    add(dc_apiMethod<DC_Base_remove>(
        "remove", {kThisIn, {"parentidentifier", kString, IN, OPT}, kMode, kQuery, kErrorOut}));
    add(dc_apiMethod<DC_Base_srcAnchors>(
        "srcAnchors", {kThisIn, kSelector, kMode, kQuery, kErrorOut, kObjectsOut}));
    add(dc_apiMethod<DC_Base_dstAnchors>("dstAnchors",
                                         {kThisIn, kSelector, kQuery, kErrorOut, kObjectsOut}));
    add(dc_apiMethod<DC_Base_content>(
        "content", {kThisIn, kParametersOpt, kMode, kErrorOut, {"content", kContent, OUT, REQ}}));
    // The lock body itself reads the query only when it walks a collection's members; otherwise
    // the argument list is forwarded as a whole.
    add(dc_apiMethod<DC_Base_lock>("lock", {kThisIn, kMode, kQuery, kErrorOut}));
    add(dc_apiMethod<DC_Base_unlock>("unlock", {kThisIn, kMode, kQuery, kErrorOut}));
    add(dc_apiMethod<DC_Base_checkIn>(
        "checkIn",
        {kThisIn, kVersionOpt, {"comment", kString, IN, OPT}, kMode, kQuery, kErrorOut}));
    add(dc_apiMethod<DC_Base_checkOut>("checkOut",
                                       {kThisIn, kMode, kQuery, kVersionOpt, kErrorOut}));
    add(dc_apiMethod<DC_Base_revert>("revert", {kThisIn, kVersionOpt, kMode, kQuery, kErrorOut}));
    add(dc_apiMethod<DC_Base_history>("history",
                                      {kThisIn, kSelector, kQuery, kErrorOut, kObjectsOut}));
    add(dc_apiMethod<DC_Base_linkVersion>("linkVersion",
                                          {kThisIn, kDestination, kVersion, kErrorOut}));
    add(dc_apiMethod<DC_Base_insertVersion>("insertVersion", {kThisIn,
                                                              kVersion,
                                                              {"object", kObject, INOUT, REQ},
                                                              {"content", kContent, IN, OPT},
                                                              kParametersOpt,
                                                              {"comment", kString, IN, OPT},
                                                              kSelector,
                                                              kMode,
                                                              kErrorOut}));
    add(dc_apiMethod<DC_Base_removeVersion>("removeVersion",
                                            {kThisIn, kVersion, kMode, kErrorOut}));
    add(dc_apiMethod<DC_Base_freeVersion>("freeVersion",
                                          {kThisIn, kVersion, kSelector, kObjectOut, kErrorOut}));
    add(dc_apiMethod<DC_Base_setCommittedVersion>(
        "setCommittedVersion", {kThisIn, kVersion, kSelector, kObjectOut, kErrorOut}));
    add(dc_apiMethod<DC_Base_dstOfSrcAnchor>("dstOfSrcAnchor",
                                             {kThisIn, kSelector, kErrorOut, kObjectOut}));
    add(dc_apiMethod<DC_Base_srcsOfDst>("srcsOfDst",
                                        {kThisIn, kSelector, kQuery, kErrorOut, kObjectsOut}));
    add(dc_apiMethod<DC_Base_objectByAnchor>("objectByAnchor",
                                             {kThisIn, kSelector, kErrorOut, kObjectOut}));
    add(guiHints(kThisIn, false));
    add(guiHints(kClassIn, true));
    add(dc_builtinMethod<DC_Base_insertableTypes>(dc_qd_gui_insertableTypes,
                                                  {kThisIn, {"types", kStrings, OUT, UNSET}}));
    add(dc_builtinMethod<DC_Base_creators>(dc_qd_gui_creators,
                                           {kClassIn, {"methods", kMethods, OUT, UNSET}}));
    add(dc_builtinMethod<DC_Base_show>(dc_qd_gui_show, {kThisIn, {"method", kMethod, OUT, UNSET}}));
    add(dc_builtinMethod<DC_Base_edit>(dc_qd_gui_edit, {kThisIn, {"method", kMethod, OUT, UNSET}}));
    // The function types do not follow the method names: this one runs allMethods on a class, the
    // next runs methods on an instance, and dc_qd_gui_publicMembers runs functions. Check the
    // pairing before moving a body.
    add(dc_builtinMethod<DC_Base_allMethods>(dc_qd_methods,
                                             {kClassIn, {"methods", kMethods, OUT, UNSET}}));
    add(dc_builtinMethod<DC_Base_methods>(dc_qd_gui_methods,
                                          {kThisIn, {"methods", kMethods, OUT, UNSET}}));
    add(dc_builtinMethod<DC_Base_functions>(dc_qd_gui_publicMembers,
                                            {kClassIn, {"members", kMembers, OUT, UNSET}}));
    add(guiIcon());
    // Comes after the last add so that the commit sees the complete set of methods; a new built-in
    // method belongs above this call.
    dc_commitBuiltinClass(*this, "DC_BaseClassDefinition::DC_BaseClassDefinition");
}
