#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_COLLECTION_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_COLLECTION_H

#include "api/ssp/cplusplus/builtin_methods.h"
#include "api/ssp/cplusplus/classdef.h"

// Collection, the built-in class of collections (below Base): two
// constructors (a ready attribute object, or parent, title and name), the
// child notifications that move, link, copy and remove send to the
// collections concerned, and the "qd_api_" methods of the operations that
// only collections have. Made and committed on first use.
class DC_CollectionClassDefinition : public DC_ClassDefinition {
  public:
    static const DC_ClassDefinitionPtr& instance();

  private:
    DC_CollectionClassDefinition();
};

// The four child notifications: they accept every change. A stored
// subclass overrides them to follow its contents, or to refuse an addition
// by returning an error.
DC_DECLARE_BUILTIN_FUNCTION(DC_Collection_notify)

#endif
