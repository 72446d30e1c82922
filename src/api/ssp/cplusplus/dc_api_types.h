#ifndef QD_API_SSP_CPLUSPLUS_DC_API_TYPES_H
#define QD_API_SSP_CPLUSPLUS_DC_API_TYPES_H

#include <memory>

#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/method.h"
#include "api/ssp/cplusplus/paramspecs.h"

// The public handles of the document-class API that typed values can hold.
// Their reading interface grows with the API layer; here they have what
// values need: construction, copying with the right amount of sharing, and
// access to what they hold.

// Designates one class definition, or none; copies designate the same one.
class QD_DC_API_ClassDefinition {
  public:
    QD_DC_API_ClassDefinition() = default;
    explicit QD_DC_API_ClassDefinition(const DC_ClassDefinitionPtr& definition)
        : definition_(definition) {}
    const DC_ClassDefinitionPtr& impl_() const { return definition_; }

  private:
    DC_ClassDefinitionPtr definition_;
};

// A list of member descriptions; copies copy every one.
class QD_DC_API_MemberSpecArray {
  public:
    QD_DC_API_MemberSpecArray() = default;
    explicit QD_DC_API_MemberSpecArray(const DC_MemberSpecArray& members) : members_(members) {}
    int count() const { return members_.count(); }
    const DC_MemberSpecArray& impl_() const { return members_; }

  private:
    DC_MemberSpecArray members_;
};

// Designates one method, or none; copies designate the same one.
class QD_DC_API_Method {
  public:
    QD_DC_API_Method() = default;
    explicit QD_DC_API_Method(const DC_MethodPtr& method) : method_(method) {}
    const DC_MethodPtr& impl_() const { return method_; }

  private:
    DC_MethodPtr method_;
};

// A list of methods; a copy is a new list designating the same methods.
class QD_DC_API_MethodArray {
  public:
    QD_DC_API_MethodArray() = default;
    explicit QD_DC_API_MethodArray(const DC_MethodArray& methods) : methods_(methods) {}
    int count() const { return methods_.count(); }
    const DC_MethodArray& impl_() const { return methods_; }

  private:
    DC_MethodArray methods_;
};

// Owns a list of parameter descriptions; copies copy every one.
class QD_DC_API_ParamSpecs {
  public:
    QD_DC_API_ParamSpecs() = default;
    explicit QD_DC_API_ParamSpecs(const SSP_ParamSpecs& specs) : specs_(specs) {}
    int count() const { return specs_.count(); }
    const SSP_ParamSpecs& impl_() const { return specs_; }

  private:
    SSP_ParamSpecs specs_;
};

#endif
