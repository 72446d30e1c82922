#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_BASE_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_BASE_H

#include "api/ssp/cplusplus/classdef.h"

// Base, the root of every class hierarchy, built in code: the constructor
// that ends every chain of constructors, the system-attribute accessors,
// one "qd_api_<operation>" method per client API operation on an object and
// the user-interface methods. It is the one class committed without a
// superclass. Made and committed on first use, shared by every connection.
class DC_BaseClassDefinition : public DC_ClassDefinition {
  public:
    static const DC_ClassDefinitionPtr& instance();

    bool builtin() const override { return true; }

  private:
    DC_BaseClassDefinition();
};

#endif
