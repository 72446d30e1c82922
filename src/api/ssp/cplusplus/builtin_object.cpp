#include "api/ssp/cplusplus/builtin_object.h"

#include "api/ssp/cplusplus/builtin_base.h"
#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_ctors.h"
#include "api/ssp/cplusplus/builtin_methods.h"

using namespace dc_row;

const DC_ClassDefinitionPtr& DC_ObjectClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made = new DC_ObjectClassDefinition;
    return made;
}

DC_ObjectClassDefinition::DC_ObjectClassDefinition() : DC_ClassDefinition(dc_Object) {
    add(DC_BaseClassDefinition::instance());
    add(dc_builtinConstructor<DC_ObjectConstructor>(
        "Object", {kThisInOut, kObjectIn, kParametersOpt, kMode, kRequiredAttributes}, false));
    add(dc_builtinConstructor<DC_ObjectConstructor>(
        "Object", {kThisInOut, kParentIn, kTitleIn, kRequiredAttributes}, true));
    dc_commitBuiltinClass(*this, "DC_ObjectClassDefinition::DC_ObjectClassDefinition");
}
