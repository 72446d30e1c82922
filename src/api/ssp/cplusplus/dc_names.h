/*
 * Two X-macro lists pair an identifier with a literal, and each is expanded once here with a
 * one-entry macro that turns its pairs into extern references. Including the header creates no
 * string, so each constant in use needs its definition from one source file. The identifier
 * decides the constant's name and the literal its text: X(EntireDocument, "Entire Document") is
 * reached as dc_api_EntireDocument, X(QD_DC_MethodCaption, "QD_DC_Caption") as
 * dc_QD_DC_MethodCaption. Identifiers must therefore be unique over both lists, while literals may
 * repeat. The string-array functions and the two C strings at the end stand outside the lists.
 */
#ifndef QD_API_SSP_CPLUSPLUS_DC_NAMES_H
#define QD_API_SSP_CPLUSPLUS_DC_NAMES_H

#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"
#include "common/utils/str.h"

// The fixed names of the document-class layer: attribute names, reserved
// method and parameter names, languages, built-in classes, type names and
// the keywords of the definition text. Everything else refers to these constants
// instead of repeating the literals.
//
// Entries of DC_NAMES_BOTH exist as an RString (dc_<id>) and as a
// QD_API_String (dc_api_<id>); entries of DC_NAMES_RSTRING only as an
// RString. A value that plays several roles ("Name", "Type", ...) has one
// entry per role.

#define DC_NAMES_BOTH(X)                                          \
    /* server object attributes */                                \
    X(Type, "Type")                                               \
    X(DocumentType, "DocumentType")                               \
    X(CollectionType, "CollectionType")                           \
    X(ContainerType, "ContainerType")                             \
    X(GOid, "GOid")                                               \
    X(Name, "Name")                                               \
    X(Author, "Author")                                           \
    X(generic, "generic")                                         \
    /* instance attributes */                                     \
    X(QD_DC_InstanceOf, "QD_DC_InstanceOf")                       \
    X(QD_RealParentCount, "QD_RealParentCount")                   \
    X(QD_RealChildrenCount, "QD_RealChildrenCount")               \
    X(QD_EffectiveAccess, "QD_EffectiveAccess")                   \
    X(WRITE_ACCESS, "WRITE_ACCESS")                               \
    X(RemoteID, "RemoteID")                                       \
    X(Serv, "Serv")                                               \
    /* member anchors of instances */                             \
    X(Anchor, "Anchor")                                           \
    X(TAnchor, "TAnchor")                                         \
    X(Src, "Src")                                                 \
    X(Position, "Position")                                       \
    X(EntireDocument, "Entire Document")                          \
    /* function-definition attributes of a method document */     \
    X(QD_FunctionName, "QD_FunctionName")                         \
    X(QD_ExecutionLanguage, "QD_ExecutionLanguage")               \
    X(QD_ExecutionLanguageVersion, "QD_ExecutionLanguageVersion") \
    X(QD_ExecutionContext, "QD_ExecutionContext")                 \
    X(QD_ExecutionParameter, "QD_ExecutionParameter")             \
    X(QD_ExecutionFunction, "QD_ExecutionFunction")               \
    X(QD_ExecutionSUID, "QD_ExecutionSUID")                       \
    /* prefixes */                                                \
    X(DC_, "DC_")                                                 \
    X(DC_member, "DC_")                                           \
    X(qd_, "qd_")                                                 \
    X(qd_api_, "qd_api_")                                         \
    X(qd_gui_, "qd_gui_")                                         \
    X(qd_notify_, "qd_notify_")                                   \
    /* execution languages and contexts */                        \
    X(builtin, "builtin")                                         \
    X(javascript, "javascript")                                   \
    X(core, "core")                                               \
    X(lg, "lg")                                                   \
    X(vf, "vf")                                                   \
    X(qdjs, "qdjs")                                               \
    X(qde, "qde")                                                 \
    /* method names */                                            \
    X(constructor, "constructor")                                 \
    X(destructor, "destructor")                                   \
    X(qd_get, "qd_get")                                           \
    X(qd_set, "qd_set")                                           \
    X(qd_getSystem, "qd_getSystem")                               \
    X(qd_setSystem, "qd_setSystem")                               \
    X(qd_api_insert, "qd_api_insert")                             \
    X(qd_gui_hints, "qd_gui_hints")                               \
    X(qd_gui_insertableTypes, "qd_gui_insertableTypes")           \
    X(qd_gui_creators, "qd_gui_creators")                         \
    X(qd_gui_show, "qd_gui_show")                                 \
    X(qd_gui_edit, "qd_gui_edit")                                 \
    X(qd_methods, "qd_methods")                                   \
    X(qd_gui_methods, "qd_gui_methods")                           \
    X(qd_gui_publicMembers, "qd_gui_publicMembers")               \
    X(qd_gui_icon, "qd_gui_icon")                                 \
    X(qd_show, "qd_show")                                         \
    X(qd_edit, "qd_edit")                                         \
    X(qd_notify_pre_addChild, "qd_notify_pre_addChild")           \
    X(qd_notify_post_addChild, "qd_notify_post_addChild")         \
    X(qd_notify_pre_removeChild, "qd_notify_pre_removeChild")     \
    X(qd_notify_post_removeChild, "qd_notify_post_removeChild")   \
    /* parameter names */                                         \
    X(qd_this, "qd_this")                                         \
    X(qd_class, "qd_class")                                       \
    X(qd_requiredattributes, "qd_requiredattributes")             \
    X(objectquery, "objectquery")                                 \
    X(mode, "mode")                                               \
    X(parentidentifier, "parentidentifier")                       \
    X(content, "content")                                         \
    X(object, "object")                                           \
    X(parameters, "parameters")                                   \
    /* parameters of the built-in client API methods */           \
    X(sourceparentidentifier, "sourceparentidentifier")           \
    X(destinationparentidentifier, "destinationparentidentifier") \
    X(qd_api_remove, "qd_api_remove")                             \
    /* attributes named by the built-in insertion methods */      \
    X(Description, "Description")                                 \
    X(MimeType, "MimeType")                                       \
    X(InsertName, "Name")                                         \
    X(insertParentidentifier, "parentidentifier")                 \
    X(Rights, "Rights")                                           \
    X(Title, "Title")                                             \
    /* accessor parameter names */                                \
    X(name, "name")                                               \
    X(value, "value")                                             \
    X(attribute, "attribute")                                     \
    /* results of the built-in user-interface methods */          \
    X(method, "method")                                           \
    X(methods, "methods")                                         \
    X(hints, "hints")                                             \
    X(members, "members")                                         \
    X(objectidentifier, "objectidentifier")                       \
    X(size, "size")                                               \
    X(types, "types")                                             \
    /* user-interface hint keys and values */                     \
    X(Visibility, "Visibility")                                   \
    X(grayed, "grayed")                                           \
    X(enabled, "enabled")                                         \
    X(disabled, "disabled")                                       \
    X(UIHint, "UIHint")                                           \
    X(reload, "reload")                                           \
    X(UI, "UI")                                                   \
    X(partial, "partial")                                         \
    X(UITarget, "UITarget")                                       \
    X(mainwindow, "mainwindow")                                   \
    /* built-in class names and the reserved class name */        \
    X(Base, "Base")                                               \
    X(Collection, "Collection")                                   \
    X(Document, "Document")                                       \
    X(Object, "Object")                                           \
    X(SUPER, "SUPER")                                             \
    /* method document attributes */                              \
    X(QD_DC_Access, "QD_DC_Access")                               \
    X(QD_DC_Static, "QD_DC_Static")                               \
    X(QD_DC_MethodName, "QD_DC_MethodName")                       \
    X(QD_DC_IsDefault, "QD_DC_IsDefault")                         \
    X(QD_DC_MethodCaption, "QD_DC_Caption")                       \
    /* access keywords */                                         \
    X(public_, "public")                                          \
    X(protected_, "protected")                                    \
    X(private_, "private")                                        \
    /* class collection attributes */                             \
    X(QD_DC_ClassName, "QD_DC_ClassName")                         \
    X(QD_DC_Derivable, "QD_DC_Derivable")                         \
    X(QD_DC_SuperClass, "QD_DC_SuperClass")                       \
    X(QD_DC_Member, "QD_DC_Member")                               \
    X(QD_DC_Visible, "QD_DC_Visible")                             \
    X(QD_DC_Caption, "QD_DC_Caption")                             \
    /* result parameter names */                                  \
    X(error, "error")                                             \
    X(objectarray, "objectarray")                                 \
    X(resultObject, "object")                                     \
    /* type names, in type-code order */                          \
    X(undefined, "undefined")                                     \
    X(string, "string")                                           \
    X(integer, "integer")                                         \
    X(float_, "float")                                            \
    X(boolean, "boolean")                                         \
    X(QD_API_Object, "QD_API_Object")                             \
    X(QD_API_ObjectArray, "QD_API_ObjectArray")                   \
    X(QD_API_Content, "QD_API_Content")                           \
    X(QD_API_StringArray, "QD_API_StringArray")                   \
    X(QD_API_Error, "QD_API_Error")                               \
    X(QD_API_Attribute, "QD_API_Attribute")                       \
    X(QD_API_LanguageString, "QD_API_LanguageString")             \
    X(QD_DC_API_Pointer, "QD_DC_API_Pointer")                     \
    X(QD_DC_API_ClassDefinition, "QD_DC_API_ClassDefinition")     \
    X(QD_DC_API_MemberSpecArray, "QD_DC_API_MemberSpecArray")     \
    X(QD_DC_API_Method, "QD_DC_API_Method")                       \
    X(QD_DC_API_MethodArray, "QD_DC_API_MethodArray")             \
    X(QD_DC_API_ParamSpecArray, "QD_DC_API_ParamSpecArray")       \
    /* signature keywords */                                      \
    X(Class, "Class")                                             \
    X(Method, "Method")                                           \
    X(Language, "Language")                                       \
    X(Context, "Context")                                         \
    X(Parameters, "Parameters")                                   \
    /* collection names */                                        \
    X(qd_documentclasses, "qd_documentclasses")                   \
    X(qd_temporary_objects, "qd_temporary_objects")

// Entries here get the dc_ form only: dc_kwName can be used, dc_api_kwName is not declared. An
// entry that is also needed as a QD_API_String belongs in DC_NAMES_BOTH, and has to be moved there
// rather than copied, because both lists produce dc_<id> and two entries would define one name
// twice. The kw prefix keeps equal literals apart: "Name" is dc_Name as an attribute and dc_kwName
// as a keyword. Group headings have to stay block comments, and each line but the last needs its
// backslash, since a // comment would swallow the rest of the joined line.
#define DC_NAMES_RSTRING(X)                                 \
    /* the MIME type of method documents */                 \
    X(methodMimeType, "application/vnd.quendle-method")     \
    /* definition-text keywords */                          \
    X(kwCaption, "Caption")                                 \
    X(kwDefault, "Default")                                 \
    X(kwInOut, "InOut")                                     \
    X(kwName, "Name")                                       \
    X(kwNecessity, "Necessity")                             \
    X(kwOrder, "Order")                                     \
    X(kwPrompt, "Prompt")                                   \
    X(kwRange, "Range")                                     \
    X(kwType, "Type")                                       \
    X(kwValues, "Values")                                   \
    /* direction and necessity values, open range bounds */ \
    X(in, "in")                                             \
    X(out, "out")                                           \
    X(inout, "inout")                                       \
    X(required, "required")                                 \
    X(optional, "optional")                                 \
    X(maxneg, "maxneg")                                     \
    X(maxpos, "maxpos")

// One list entry becomes two declarations: X(InsertName, "Name") declares the RString reference
// dc_InsertName and the QD_API_String reference dc_api_InsertName. The semicolons are part of the
// macro because the lists put none between entries. The literal is not used in the expansion, but
// the parameter must be there since each entry passes two arguments. A changed literal therefore
// alters no declaration; it matters only where the list is expanded with a macro that uses it. An
// operand of ## is pasted as written, without being macro-expanded first, so the identifier in the
// list is exactly the one that ends up in the constant's name.
#define DC_DECLARE_BOTH(id, literal) \
    extern const RString& dc_##id;   \
    extern const QD_API_String& dc_api_##id;
// X(kwRange, "Range") gives the single declaration of dc_kwRange. Code that needs a QD_API_String
// from an RString has to construct one, in the way trivialFromObject wraps dc_DC_ + spec.name()
// before it looks up an attribute. Both declaring macros yield references to const, so callers can
// neither change the text through them nor make them refer to another string. The types written
// here must agree with those of the definitions, or a source file that sees both does not compile.
#define DC_DECLARE_RSTRING(id, literal) extern const RString& dc_##id;

// Each list takes the name of a macro and applies it to its entries, so both one-entry macros have
// to be defined above this point. They are undefined right after, while the lists stay defined and
// can be expanded again with a different macro, for instance one that writes definitions. A new
// entry is thus declared here without further edits, and using it without a definition fails only
// at link time. Code that runs during static initialisation in another source file can't count on
// these references being bound yet, unless their initialisation is constant.
DC_NAMES_BOTH(DC_DECLARE_BOTH)
DC_NAMES_RSTRING(DC_DECLARE_RSTRING)

#undef DC_DECLARE_BOTH
#undef DC_DECLARE_RSTRING

// The access and lock attributes that the server computes for an object,
// made on first use.
const QD_API_StringArray& dc_computedAttributes();
// The same and "ObjectID".
const QD_API_StringArray& dc_computedAttributesAndId();
// {"QD_RealParentCount"}.
const QD_API_StringArray& dc_realParentCountOnly();

// The document type of a collection and the collection type of a class.
extern const char* const dc_collection;
// The lowercase names differ only in case from list constants: dc_class is a C string, dc_Class
// the RString for "Class", and likewise dc_collection and dc_Collection. The lists can't take the
// identifiers class or collection, because they would declare these names again with another type.
// The extern matters even for the definitions: a const variable at namespace scope has internal
// linkage by default, so the defining source file must see this declaration, or say extern itself,
// for other files to link against it.
extern const char* const dc_class;

#endif
