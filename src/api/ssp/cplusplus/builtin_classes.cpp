/*
 * Builds the four built-in class definitions through one helper, which adds the superclass and a
 * single constructor and then commits. Each instance() keeps its class in a local static and asks
 * for its superclass's instance while making it, so the first use of Document makes Object, and
 * that makes Base. The constructors only report that the runtime is unavailable.
 */
#include "api/ssp/cplusplus/builtin_classes.h"

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "common/utils/qdassert.h"

namespace {

// A built-in constructor: it would install the instance's storage (Base)
// or pass its arguments on; both need the call runtime.
class BuiltinConstructor : public SSP_Function {
  public:
    // specs() has to be static: it runs for the base class's initialiser, before className_
    // exists.
    explicit BuiltinConstructor(const RString& className)
        : SSP_Function(dc_builtinDefinition(specs())), className_(className) {}

  protected:
    ErrorPrivate execute_(DC_API_Private&, SSP_ParametersPtr&) override {
        return dc_runtimeUnavailable(className_ + "::" + dc_constructor);
    }

  private:
    static SSP_ParamSpecs specs() {
        SSP_ParamSpecs list;
        list.add(dc_thisSpec());
        return list;
    }
    RString className_;
};

// An empty superclass pointer makes a root class, as Base does. The commit comes last because the
// superclass and the constructor have to be in place by then.
DC_ClassDefinitionPtr makeBuiltin(const RString& name, const DC_ClassDefinitionPtr& superclass,
                                  bool isDefault) {
    DC_ClassDefinitionPtr made = new DC_BuiltinClassDefinition(name);
    if (superclass.ok()) made->add(superclass);
    made->add(
        DC_MethodPtr(new DC_Method(dc_constructor, DC_AccessSpec::PUBLIC,
                                   new BuiltinConstructor(name), SSP_CaptionSpec(), isDefault)));
    const ErrorPrivate& committed = made->commit();
    QD_ASSERT(!committed.error(), "makeBuiltin(): a built-in class does not commit");
    return made;
}

}  // namespace

const DC_ClassDefinitionPtr& DC_BaseClassDefinition::instance() {
    // Base alone passes false, so its constructor is not marked as the default one; the three
    // classes below it pass true.
    static const DC_ClassDefinitionPtr made = makeBuiltin(dc_Base, DC_ClassDefinitionPtr(), false);
    return made;
}

const DC_ClassDefinitionPtr& DC_ObjectClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made =
        makeBuiltin(dc_Object, DC_BaseClassDefinition::instance(), true);
    return made;
}

const DC_ClassDefinitionPtr& DC_DocumentClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made =
        makeBuiltin(dc_Document, DC_ObjectClassDefinition::instance(), true);
    return made;
}

const DC_ClassDefinitionPtr& DC_CollectionClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made =
        makeBuiltin(dc_Collection, DC_ObjectClassDefinition::instance(), true);
    return made;
}
