/*
 * Builds the Object class once, on the first call of instance(), and hands out that same
 * definition afterwards.
 */
#include "api/ssp/cplusplus/builtin_object.h"

#include "api/ssp/cplusplus/builtin_base.h"
#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_ctors.h"
#include "api/ssp/cplusplus/builtin_methods.h"

const DC_ClassDefinitionPtr& DC_ObjectClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made = new DC_ObjectClassDefinition;
    return made;
}

DC_ObjectClassDefinition::DC_ObjectClassDefinition() : DC_ClassDefinition(dc_Object) {
    // add() accepts only a committed superclass, and nothing can be added after the commit below.
    add(DC_BaseClassDefinition::instance());
    dc_addBuiltinConstructors<DC_ObjectConstructor>(*this, "Object", {}, {});
    dc_commitBuiltinClass(*this, "DC_ObjectClassDefinition::DC_ObjectClassDefinition");
}
