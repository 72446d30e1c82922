#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_OBJECT_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_OBJECT_H

#include "api/ssp/cplusplus/classdef.h"

// Object, the built-in class of objects with attributes and no content
// (below Base), stored as collections of the CollectionType "Cluster": two
// constructors, one over a ready attribute object, the default one over
// parent and title. Made and committed on first use.
class DC_ObjectClassDefinition : public DC_ClassDefinition {
  public:
    static const DC_ClassDefinitionPtr& instance();

  private:
    DC_ObjectClassDefinition();
};

#endif
