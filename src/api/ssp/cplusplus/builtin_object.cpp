#include "api/ssp/cplusplus/builtin_object.h"

#include "api/ssp/cplusplus/builtin_base.h"
#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_ctors.h"
#include "api/ssp/cplusplus/builtin_methods.h"
#include "common/utils/qdassert.h"

using namespace dc_row;

const DC_ClassDefinitionPtr& DC_ObjectClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made = new DC_ObjectClassDefinition;
    return made;
}

DC_ObjectClassDefinition::DC_ObjectClassDefinition() : DC_ClassDefinition(dc_Object) {
    add(DC_BaseClassDefinition::instance());
    add(dc_builtinConstructor<DC_ObjectConstructor>("Object",
                                                    {{"qd_this", kThis, INOUT, REQ},
                                                     {"object", kObject, IN, REQ},
                                                     {"parameters", kObject, IN, OPT},
                                                     {"mode", kInteger, IN, OPT},
                                                     {"qd_requiredattributes", kObject, IN, REQ}},
                                                    false));
    add(dc_builtinConstructor<DC_ObjectConstructor>(
        "Object",
        {{"qd_this", kThis, INOUT, REQ},
         {"parentidentifier", kString, IN, REQ, DC_CAPTION_INTO_COLLECTION, 1000},
         {"Title", kTitle, IN, OPT, DC_CAPTION_TITLE, -1},
         {"qd_requiredattributes", kObject, IN, REQ}},
        true));
    const ErrorPrivate& committed = commit();
    QD_ASSERT(!committed.error(),
              "DC_ObjectClassDefinition::DC_ObjectClassDefinition(): not know how make a "
              "classdef?");
}
