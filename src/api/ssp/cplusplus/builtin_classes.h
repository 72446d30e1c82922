#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_CLASSES_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_CLASSES_H

#include "api/ssp/cplusplus/classdef.h"

// The four classes every class system has, defined in the program: Base
// (the root), Object, and Document and Collection below Object. Each is
// made and committed on first use and shared by every connection. They
// carry their constructors so that stored classes can derive from them;
// running one needs instances, which this build does not have yet, so a
// run reports dc_runtimeUnavailable.
class DC_BuiltinClassDefinition : public DC_ClassDefinition {
  public:
    explicit DC_BuiltinClassDefinition(const RString& name) : DC_ClassDefinition(name) {}
    bool builtin() const override { return true; }
};

struct DC_BaseClassDefinition {
    static const DC_ClassDefinitionPtr& instance();
};
struct DC_ObjectClassDefinition {
    static const DC_ClassDefinitionPtr& instance();
};
struct DC_DocumentClassDefinition {
    static const DC_ClassDefinitionPtr& instance();
};
struct DC_CollectionClassDefinition {
    static const DC_ClassDefinitionPtr& instance();
};

#endif
