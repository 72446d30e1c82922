#ifndef QD_API_SSP_CPLUSPLUS_QD_DC_API_CLASSES_H
#define QD_API_SSP_CPLUSPLUS_QD_DC_API_CLASSES_H

#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/method.h"
#include "api/ssp/cplusplus/qd_dc_api_handle.h"
#include "api/ssp/cplusplus/qd_dc_api_paramspecs.h"
#include "api/ssp/cplusplus/qd_dc_api_specs.h"
#include "api/ssp/cplusplus/qd_dc_api_value.h"

// The public face of the class model: data members, methods and classes.
// Member specs and arrays are private copies; methods and classes are
// shared with the model, read only. An empty method or class handle
// answers with empty results.

// Numbered as DC_AccessSpec.
enum QD_DC_API_Access { QD_DC_API_PUBLIC = 0, QD_DC_API_PROTECTED = 1, QD_DC_API_PRIVATE = 2 };

// Same number both ways; another is a fatal assertion.
QD_DC_API_Access access2access(DC_AccessSpec::Code access);
DC_AccessSpec::Code access2access(QD_DC_API_Access access);
// "public", "protected" or "private".
QD_API_String access2string(QD_DC_API_Access access);
// The internal name of a public type: 1 "integer", 4 "string", 0 "undefined".
QD_API_String type2string(QD_DC_API_Type type);

class QD_DC_API_MemberSpec : public QD_DC_API_Handle<DC_MemberSpec> {
  public:
    using QD_DC_API_Handle::QD_DC_API_Handle;

    QD_DC_API_Type type() const { return type2type(model_.type()); }
    QD_API_String name() const;
    QD_DC_API_EnumSpec enumspec() const { return QD_DC_API_EnumSpec(model_.values()); }
    QD_DC_API_RangeSpec rangespec() const { return QD_DC_API_RangeSpec(model_.range()); }
    QD_DC_API_DefaultSpec defaultspec() const { return QD_DC_API_DefaultSpec(model_.def()); }
    QD_DC_API_Access access() const;
    QD_DC_API_CaptionSpec captionspec() const { return QD_DC_API_CaptionSpec(model_.captions()); }
};

class QD_DC_API_MemberSpecArray
    : public QD_DC_API_ArrayHandle<DC_MemberSpecArray, QD_DC_API_MemberSpec> {
  public:
    using QD_DC_API_ArrayHandle::QD_DC_API_ArrayHandle;

    // A copy; false, out unchanged, outside 0..count()-1 or when no member
    // has that name (the first of the name in array order, case-sensitive).
    bool memberspec(int index, QD_DC_API_MemberSpec& out) const;
    bool memberspec(const QD_API_String& name, QD_DC_API_MemberSpec& out) const;
};

class QD_DC_API_ClassDefinition;

class QD_DC_API_Method : public QD_DC_API_Handle<DC_MethodPtr> {
  public:
    using QD_DC_API_Handle::QD_DC_API_Handle;

    QD_API_String name() const;
    // QD_DC_API_PRIVATE for an empty handle.
    QD_DC_API_Access access() const;
    // A copy of the function's parameters.
    QD_DC_API_ParamSpecs params() const;
    QD_DC_API_CaptionSpec captionspec() const;
    // The signature text; the empty string when it cannot be written (the
    // form with an error says why).
    QD_API_String signature() const;
    QD_API_Error signature(QD_API_String& out) const;
    bool isStatic() const;
    QD_API_String language() const;
    QD_API_String context() const;
    // A separate copy of the owning class.
    QD_DC_API_ClassDefinition classDefinition() const;
};

class QD_DC_API_MethodArray : public QD_DC_API_ArrayHandle<DC_MethodArray, QD_DC_API_Method> {
  public:
    using QD_DC_API_ArrayHandle::QD_DC_API_ArrayHandle;

    // Shares the method; false, out unchanged, outside 0..count()-1 or when
    // no method has that name (the first in array order; empty entries
    // never match).
    bool method(int index, QD_DC_API_Method& out) const;
    bool method(const QD_API_String& name, QD_DC_API_Method& out) const;
};

class QD_DC_API_ClassDefinition : public QD_DC_API_Handle<DC_ClassDefinitionPtr> {
  public:
    using QD_DC_API_Handle::QD_DC_API_Handle;

    QD_API_String name() const;
    // Empty for the root class.
    QD_DC_API_ClassDefinition superclass() const;
    // The class's own members (every access) and methods, inherited ones not.
    QD_DC_API_MemberSpecArray members() const;
    QD_DC_API_MethodArray methods() const;
    bool derivable() const;
    // Classes compare by name: this class or an ancestor has the name of
    // other's class; false for an empty other.
    bool isa(const QD_DC_API_ClassDefinition& other) const;
    bool isa(const QD_API_String& name) const;
    // The own methods of that name, then the superclass's, recursively.
    QD_DC_API_MethodArray methodsByName(const QD_API_String& name) const;
};

#endif
