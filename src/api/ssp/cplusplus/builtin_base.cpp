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
#include "common/utils/qdassert.h"

using namespace dc_row;

namespace {

constexpr int32_t kThis = SSP_Type::T_QD_DC_API_POINTER;
constexpr int32_t kClass = SSP_Type::T_QD_DC_API_CLASSDEFINITION;
constexpr int32_t kObject = SSP_Type::T_QD_API_OBJECT;
constexpr int32_t kObjects = SSP_Type::T_QD_API_OBJECTARRAY;
constexpr int32_t kContent = SSP_Type::T_QD_API_CONTENT;
constexpr int32_t kStrings = SSP_Type::T_QD_API_STRINGARRAY;
constexpr int32_t kError = SSP_Type::T_QD_API_ERROR;
constexpr int32_t kString = SSP_Type::T_STRING;
constexpr int32_t kInteger = SSP_Type::T_INTEGER;
constexpr int32_t kMethod = SSP_Type::T_QD_DC_API_METHOD;
constexpr int32_t kMethods = SSP_Type::T_QD_DC_API_METHODARRAY;
constexpr int32_t kMembers = SSP_Type::T_QD_DC_API_MEMBERSPECARRAY;

const DC_ParamRow kThisIn{"qd_this", kThis, IN, REQ};
const DC_ParamRow kClassIn{"qd_class", kClass, IN, REQ};
const DC_ParamRow kErrorOut{"error", kError, OUT, REQ};
const DC_ParamRow kSelector{"attributeselector", kStrings, IN, OPT};
const DC_ParamRow kQuery{"objectquery", kString, IN, OPT};
const DC_ParamRow kMode{"mode", kInteger, IN, OPT};
const DC_ParamRow kObjectsOut{"objects", kObjects, OUT, REQ};
const DC_ParamRow kObjectOut{"object", kObject, OUT, REQ};
const DC_ParamRow kVersion{"version", kString, IN, REQ};
const DC_ParamRow kVersionOpt{"version", kString, IN, OPT};
const DC_ParamRow kDestination{"destinationparentidentifier", kString, IN, REQ};

RString api(const char* operation) {
    return dc_qd_api_ + operation;
}

template <class Function>
DC_MethodPtr apiMethod(const char* operation, std::initializer_list<DC_ParamRow> rows) {
    return dc_builtinMethod<Function>(api(operation), rows);
}

DC_MethodPtr guiHints(const DC_ParamRow& first, bool isStatic) {
    return dc_builtinMethod<DC_Base_guiHints>(
        dc_qd_gui_hints,
        dc_builtinParams({first, {"method", kMethod, IN, REQ}, {"hints", kObject, OUT, UNSET}}),
        SSP_CaptionSpec(), false, isStatic);
}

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
    static const DC_ClassDefinitionPtr made = new DC_BaseClassDefinition;
    return made;
}

DC_BaseClassDefinition::DC_BaseClassDefinition() : DC_ClassDefinition(dc_Base) {
    add(dc_builtinMethod<DC_BaseConstructor>(dc_constructor,
                                             {{"qd_this", kThis, INOUT, REQ},
                                              {"object", kObject, IN, REQ},
                                              {"content", kContent, IN, OPT},
                                              {"parameters", kObject, IN, OPT},
                                              kMode,
                                              {"qd_requiredattributes", kObject, IN, REQ}}));
    add(dc_getSystemMethod());
    add(dc_setSystemMethod());
    add(dc_builtinMethod<DC_Base_insert>(dc_qd_api_insert, {kThisIn,
                                                            {"object", kObject, INOUT, REQ},
                                                            {"content", kContent, IN, OPT},
                                                            {"parameters", kObject, IN, OPT},
                                                            kMode,
                                                            {"error", kError, OUT, UNSET}}));
    add(apiMethod<DC_Base_parents>("parents",
                                   {kThisIn, kSelector, kQuery, kErrorOut, kObjectsOut}));
    add(apiMethod<DC_Base_move>(
        "move", {kThisIn, {"sourceparentidentifier", kString, IN, REQ}, kErrorOut, kDestination}));
    add(apiMethod<DC_Base_link>("link", {kThisIn, kDestination, kErrorOut}));
    add(apiMethod<DC_Base_copy>("copy", {kThisIn, kDestination, kErrorOut, kObjectOut}));
    add(apiMethod<DC_Base_remove>(
        "remove", {kThisIn, {"parentidentifier", kString, IN, OPT}, kMode, kQuery, kErrorOut}));
    add(apiMethod<DC_Base_srcAnchors>("srcAnchors",
                                      {kThisIn, kSelector, kMode, kQuery, kErrorOut, kObjectsOut}));
    add(apiMethod<DC_Base_dstAnchors>("dstAnchors",
                                      {kThisIn, kSelector, kQuery, kErrorOut, kObjectsOut}));
    add(apiMethod<DC_Base_content>("content", {kThisIn,
                                               {"parameters", kObject, IN, OPT},
                                               kMode,
                                               kErrorOut,
                                               {"content", kContent, OUT, REQ}}));
    add(apiMethod<DC_Base_lock>("lock", {kThisIn, kMode, kQuery, kErrorOut}));
    add(apiMethod<DC_Base_unlock>("unlock", {kThisIn, kMode, kQuery, kErrorOut}));
    add(apiMethod<DC_Base_checkIn>(
        "checkIn",
        {kThisIn, kVersionOpt, {"comment", kString, IN, OPT}, kMode, kQuery, kErrorOut}));
    add(apiMethod<DC_Base_checkOut>("checkOut", {kThisIn, kMode, kQuery, kVersionOpt, kErrorOut}));
    add(apiMethod<DC_Base_revert>("revert", {kThisIn, kVersionOpt, kMode, kQuery, kErrorOut}));
    add(apiMethod<DC_Base_history>("history",
                                   {kThisIn, kSelector, kQuery, kErrorOut, kObjectsOut}));
    add(apiMethod<DC_Base_linkVersion>("linkVersion",
                                       {kThisIn, kDestination, kVersion, kErrorOut}));
    add(apiMethod<DC_Base_insertVersion>("insertVersion", {kThisIn,
                                                           kVersion,
                                                           {"object", kObject, INOUT, REQ},
                                                           {"content", kContent, IN, OPT},
                                                           {"parameters", kObject, IN, OPT},
                                                           {"comment", kString, IN, OPT},
                                                           kSelector,
                                                           kMode,
                                                           kErrorOut}));
    add(apiMethod<DC_Base_removeVersion>("removeVersion", {kThisIn, kVersion, kMode, kErrorOut}));
    add(apiMethod<DC_Base_freeVersion>("freeVersion",
                                       {kThisIn, kVersion, kSelector, kObjectOut, kErrorOut}));
    add(apiMethod<DC_Base_setCommittedVersion>(
        "setCommittedVersion", {kThisIn, kVersion, kSelector, kObjectOut, kErrorOut}));
    add(apiMethod<DC_Base_dstOfSrcAnchor>("dstOfSrcAnchor",
                                          {kThisIn, kSelector, kErrorOut, kObjectOut}));
    add(apiMethod<DC_Base_srcsOfDst>("srcsOfDst",
                                     {kThisIn, kSelector, kQuery, kErrorOut, kObjectsOut}));
    add(apiMethod<DC_Base_objectByAnchor>("objectByAnchor",
                                          {kThisIn, kSelector, kErrorOut, kObjectOut}));
    add(guiHints(kThisIn, false));
    add(guiHints(kClassIn, true));
    add(dc_builtinMethod<DC_Base_insertableTypes>(dc_qd_gui_insertableTypes,
                                                  {kThisIn, {"types", kStrings, OUT, UNSET}}));
    add(dc_builtinMethod<DC_Base_creators>(dc_qd_gui_creators,
                                           {kClassIn, {"methods", kMethods, OUT, UNSET}}));
    add(dc_builtinMethod<DC_Base_show>(dc_qd_gui_show, {kThisIn, {"method", kMethod, OUT, UNSET}}));
    add(dc_builtinMethod<DC_Base_edit>(dc_qd_gui_edit, {kThisIn, {"method", kMethod, OUT, UNSET}}));
    add(dc_builtinMethod<DC_Base_allMethods>(dc_qd_methods,
                                             {kClassIn, {"methods", kMethods, OUT, UNSET}}));
    add(dc_builtinMethod<DC_Base_methods>(dc_qd_gui_methods,
                                          {kThisIn, {"methods", kMethods, OUT, UNSET}}));
    add(dc_builtinMethod<DC_Base_functions>(dc_qd_gui_publicMembers,
                                            {kClassIn, {"members", kMembers, OUT, UNSET}}));
    add(guiIcon());
    const ErrorPrivate& committed = commit();
    QD_ASSERT(!committed.error(),
              "DC_BaseClassDefinition::DC_BaseClassDefinition(): not know how make a classdef?");
}
