#ifndef QD_API_JAVASCRIPT_QDJSDCVALUECLASSES_H
#define QD_API_JAVASCRIPT_QDJSDCVALUECLASSES_H

// The value script classes of the document-class API, one family on the
// bases of qdjsdcframe.h: captions and allowed values, data members,
// parameters, methods, class definitions and pointers to instances.

#include <jsapi.h>

#include "api/javascript/engine/jsclass.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/ssp/cplusplus/qd_dc_api_classes.h"
#include "api/ssp/cplusplus/qd_dc_api_paramspecs.h"
#include "api/ssp/cplusplus/qd_dc_api_pointer.h"
#include "api/ssp/cplusplus/qd_dc_api_specs.h"

// The script class QD_DC_API_CaptionSpec: the captions of a method, a data
// member, a parameter or an allowed value, one text per language. Its
// properties are the captions themselves, named by language code:
//
//   m.caption.en          // the English caption, or undefined
//   m.caption.ge          // the German one: legacy codes name their language
//   for (var l in m.caption) ...   // the canonical codes, in language order
//
// A caption read once stays on the object (read-only). Scripts cannot make
// caption specs: there is no global constructor, and the objects inherit
// from Object.prototype.
//
//   JSObject* c = QDJS_QD_DC_API_CaptionSpec::wrap(cx, captions);   // a copy
//   const QD_DC_API_CaptionSpec* mine = QDJS_QD_DC_API_CaptionSpec::unwrap(value);

class QDJS_QD_DC_API_CaptionSpec
    : public jse::ScriptClass<QDJS_QD_DC_API_CaptionSpec, QD_DC_API_CaptionSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_CaptionSpec";

    // A new object holding a copy of captions (null, an exception pending,
    // when the engine refuses).
    static JSObject* wrap(JSContext* cx, const QD_DC_API_CaptionSpec& captions);

    static bool resolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
    static bool enumerate(JSContext* cx, JS::HandleObject obj);
};

// The script class QD_DC_API_EnumSpec: the allowed values of a parameter or
// a data member, in the order they were declared.
//
//   spec.length, spec.count     the number of values
//   for (var i in spec) ...     makes the elements 0..count-1, each a plain
//                               object { value, caption } (the value as a
//                               script value, its captions as a
//                               QD_DC_API_CaptionSpec)
//
// The elements exist only once the object has been enumerated: reading
// spec[0] before gives undefined.
//
//   JSObject* e = QDJS_QD_DC_API_EnumSpec::wrap(cx, values);   // a copy
//   const QD_DC_API_EnumSpec* mine = QDJS_QD_DC_API_EnumSpec::unwrap(value);

class QDJS_QD_DC_API_EnumSpec
    : public qdjs::DCListClass<QDJS_QD_DC_API_EnumSpec, QD_DC_API_EnumSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_EnumSpec";
    static constexpr const char* trace = "DEB_JS_QDJSENUMSPEC";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_EnumSpec.constructor: cannot accept args (yet)";
    static constexpr const char* conversionName = "QD_DC_API_EnumSpec";
    static constexpr const char* conversionVerb = "can not";
    static bool enumerate(JSContext* cx, JS::HandleObject obj);
};

// The script classes QD_DC_API_MemberSpec (one data member of a document
// class) and QD_DC_API_MemberSpecArray (a class's own data members, by
// index and by name; for-in lists the names).
//
//   m.type      the value type's name ("integer", "QD_DC_API_Pointer" ...)
//   m.name, m.access ("public", "protected", "private")
//   m.values    a QD_DC_API_EnumSpec of the allowed values
//   m.def       the literal default as a script value; undefined for none
//               and for a default taken from the instance
//   m.caption   a QD_DC_API_CaptionSpec
//
//   JSObject* a = QDJS_QD_DC_API_MemberSpecArray::wrap(cx, members);   // a copy
//   const QD_DC_API_MemberSpec* m = QDJS_QD_DC_API_MemberSpec::unwrap(value);

class QDJS_QD_DC_API_MemberSpec
    : public qdjs::DCValueClass<QDJS_QD_DC_API_MemberSpec, QD_DC_API_MemberSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_MemberSpec";
    static constexpr const char* trace = "DEB_JS_QDJSMEMBERSPEC";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_MemberSpec.constructor: too many arguments";
    static constexpr const char* conversionVerb = "cannot";
    static const JSPropertySpec properties[];
};

class QDJS_QD_DC_API_MemberSpecArray
    : public qdjs::DCElementList<QDJS_QD_DC_API_MemberSpecArray, QD_DC_API_MemberSpecArray,
                                 QDJS_QD_DC_API_MemberSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_MemberSpecArray";
    static constexpr const char* trace = "DEB_JS_QDJSMEMBERSPECARRAY";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_MemberSpecArray.constructor: too many arguments";
    static constexpr const char* conversionName = "QDJS_QD_DC_API_MemberSpecArray";
    static constexpr const char* conversionVerb = "cannot";
    static constexpr bool enumerateByName = true;
    template <typename Key>
    static bool element(const QD_DC_API_MemberSpecArray& list, const Key& key,
                        QD_DC_API_MemberSpec& out) {
        return list.memberspec(key, out);
    }
};

// The script classes QD_DC_API_ParamSpec (one parameter of a method) and
// QD_DC_API_ParamSpecArray (a method's parameters, by index and by name;
// for-in lists the names).
//
//   p.type, p.name, p.necessity ("required", "optional"), p.inout ("in",
//   "out", "inout"); p.def (the literal default), p.values (a
//   QD_DC_API_EnumSpec), p.range ({lower, upper}, each only when bounded),
//   p.caption (a QD_DC_API_CaptionSpec); each reads undefined when the
//   parameter has no such part
//   p.parse(text)                 becomes the parameter the text describes;
//                                 gives a QD_API_Error (no reasons: done)
//   list.parse([texts])           becomes the list of the texts, read in
//                                 sorted order, duplicates dropped
//   list.filldefaults(goid, server)   { error, paramspecs }: a copy whose
//                                 defaults taken from the instance goid are
//                                 filled in, through a QD_DC_API_Server
//
//   JSObject* l = QDJS_QD_DC_API_ParamSpecs::wrap(cx, specs);   // a copy
//   const QD_DC_API_ParamSpecs* mine = QDJS_QD_DC_API_ParamSpecs::unwrap(value);

class QDJS_QD_DC_API_ParamSpec
    : public qdjs::DCValueClass<QDJS_QD_DC_API_ParamSpec, QD_DC_API_ParamSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_ParamSpec";
    static constexpr const char* trace = "DEB_JS_QDJSPARAMSPEC";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_ParamSpec.constructor: cannot accept args (yet)";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];
};

// The parameter list; its script name is QD_DC_API_ParamSpecArray, while
// its messages name it QD_DC_API_ParamSpecs, and its refusal of a
// conversion names the element class QD_DC_API_ParamSpec: scripts have
// always seen these three names and may match on them.
class QDJS_QD_DC_API_ParamSpecs
    : public qdjs::DCElementList<QDJS_QD_DC_API_ParamSpecs, QD_DC_API_ParamSpecs,
                                 QDJS_QD_DC_API_ParamSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_ParamSpecArray";
    static constexpr const char* trace = "DEB_JS_QDJSPARAMSPECS";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_ParamSpecs.constructor: cannot accept args (yet)";
    static constexpr const char* conversionName = "QD_DC_API_ParamSpec";
    static constexpr const char* conversionVerb = "can not";
    static constexpr bool enumerateByName = true;
    static const JSFunctionSpec methods[];
    template <typename Key>
    static bool element(const QD_DC_API_ParamSpecs& list, const Key& key,
                        QD_DC_API_ParamSpec& out) {
        return list.paramspec(key, out);
    }
};

// The script classes QD_DC_API_Method (one method of a document class) and
// QD_DC_API_MethodArray (an ordered list of methods, by index and by name).
//
//   m.name, m.access, m.signature, m.isstatic, m.language, m.context
//   m.params, m.paramspecs    a QD_DC_API_ParamSpecArray (a copy)
//   m.caption                 a QD_DC_API_CaptionSpec
//   m.classdefinition         a QD_DC_API_ClassDefinition on a copy of the
//                             owning class
//   list.length, list.count; list[i], list.name (the first of the name)
//   list.append(m)            adds a method to this list only
//
// A method object shares its method with the class model; a list object
// has its own list of them.
//
//   JSObject* o = QDJS_QD_DC_API_Method::wrap(cx, method);
//   const QD_DC_API_MethodArray* mine = QDJS_QD_DC_API_MethodArray::unwrap(value);

class QDJS_QD_DC_API_Method : public qdjs::DCValueClass<QDJS_QD_DC_API_Method, QD_DC_API_Method> {
  public:
    static constexpr const char* name = "QD_DC_API_Method";
    static constexpr const char* trace = "DEB_JS_QDJSMETHOD";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_Method.constructor: cannot accept args (yet)";
    static const JSPropertySpec properties[];
};

class QDJS_QD_DC_API_MethodArray
    : public qdjs::DCElementList<QDJS_QD_DC_API_MethodArray, QD_DC_API_MethodArray,
                                 QDJS_QD_DC_API_Method> {
  public:
    static constexpr const char* name = "QD_DC_API_MethodArray";
    static constexpr const char* trace = "DEB_JS_QDJSMETHODARRAY";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_MethodArray.constructor: too many arguments";
    static constexpr const char* conversionName = "QD_DC_API_MethodArray";
    static constexpr const char* conversionVerb = "can not";
    static constexpr bool enumerateByName = false;
    static const JSFunctionSpec methods[];
    template <typename Key>
    static bool element(const QD_DC_API_MethodArray& list, const Key& key, QD_DC_API_Method& out) {
        return list.method(key, out);
    }
};

// The script class QD_DC_API_ClassDefinition: a document class, shared
// with the class model.
//
//   c.name, c.derivable
//   c.superclass        its first superclass (an empty one for none)
//   c.members           a QD_DC_API_MemberSpecArray of its own data members
//   c.methods           a QD_DC_API_MethodArray of its own methods
//   c.isa(nameOrClass)  whether it or an ancestor has that name
//   c.methodsByName(n)  its methods of that name, then its ancestors'
//
//   JSObject* o = QDJS_QD_DC_API_ClassDefinition::wrap(cx, definition);
//   const QD_DC_API_ClassDefinition* mine = QDJS_QD_DC_API_ClassDefinition::unwrap(value);

class QDJS_QD_DC_API_ClassDefinition
    : public qdjs::DCValueClass<QDJS_QD_DC_API_ClassDefinition, QD_DC_API_ClassDefinition> {
  public:
    static constexpr const char* name = "QD_DC_API_ClassDefinition";
    static constexpr const char* trace = "DEB_JS_QDJSCLASSDEF";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_ClassDefinition.constructor: too many arguments";
    static constexpr const char* conversionVerb = "cannot";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];
};

// The script class QD_DC_API_Pointer: a reference to one instance of a
// document class, read only.
//
//   p.objectidentifier   the instance's global id ("" for none)
//   p.object             a copy of its server object (a QD_API_Object)
//   p.classdefinition    its class (a QD_DC_API_ClassDefinition)
//
//   JSObject* p = QDJS_QD_DC_API_Pointer::wrap(cx, pointer);  // shares the instance
//   const QD_DC_API_Pointer* mine = QDJS_QD_DC_API_Pointer::unwrap(value);
//
// `new QD_DC_API_Pointer()` refers to no instance; it takes no arguments.

class QDJS_QD_DC_API_Pointer
    : public qdjs::DCValueClass<QDJS_QD_DC_API_Pointer, QD_DC_API_Pointer> {
  public:
    static constexpr const char* name = "QD_DC_API_Pointer";
    static constexpr const char* trace = "DEB_JS_QDJSPtr";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_Pointer.constructor: cannot accept args (yet)";
    static const JSPropertySpec properties[];
    static bool convert(JSContext* cx, JS::HandleObject obj, JSType type,
                        JS::MutableHandleValue result);
};

#endif
