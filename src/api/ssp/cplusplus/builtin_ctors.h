#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_CTORS_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_CTORS_H

#include <initializer_list>

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/builtin_methods.h"
#include "api/ssp/cplusplus/params.h"

// The constructors of Collection, Document and Object. Each is one link of
// the chain that makes a new instance: it hands a parameter list on to the
// superclass's constructor, where Base's keeps the new object in memory
// until the instance is flushed; none of them reaches the server.
//
// Called with "object" or "parameters" (the first form) they hand the
// given list on unchanged. Otherwise (the default form) they build a new
// list holding "qd_this", "qd_requiredattributes", the attribute object
// "object" and the insert parameters "parameters": "parentidentifier"
// becomes the insert parameter "Parent", "Title" the attribute "Title" as
// "<language code>:<text>" (German is "ge"), any other string parameter an
// attribute of its name; each class adds its own type attributes.
//
// These functions make that list: `passed` is the given list itself or the
// new one. A Title that is no language string is refused (50016/17).
// Collection: "Type" Document, "DocumentType" collection; "content" is
// refused (70016/2), a "Name" that is no string too (70016/1).
ErrorPrivate dc_collectionConstructorList(const SSP_ParametersPtr& given,
                                          SSP_ParametersPtr& passed);
// Document: "Type" Document, "MimeType" as given (left out when empty) and
// the "DocumentType" it implies; "content" is handed on.
ErrorPrivate dc_documentConstructorList(const SSP_ParametersPtr& given, SSP_ParametersPtr& passed);
// Object: "Type" Document, "DocumentType" collection, "CollectionType"
// Cluster; "content" is refused (70017/1) in either form.
ErrorPrivate dc_objectConstructorList(const SSP_ParametersPtr& given, SSP_ParametersPtr& passed);

// The DocumentType a document of that MIME type gets: by the major type
// (text, Image, Sound, Movie), two whole types (PostScript, Scene), else
// Generic. Case does not matter.
RString dc_documentTypeOf(const RString& mimeType);

// The parameters of the two forms, with the class's own rows in their
// place: over a ready attribute object "qd_this", "object", the own rows,
// "parameters", "mode", "qd_requiredattributes"; the default form
// "qd_this", "parentidentifier", "Title", the own rows,
// "qd_requiredattributes".
SSP_ParamSpecs dc_firstFormParams(std::initializer_list<DC_ParamRow> own);
SSP_ParamSpecs dc_defaultFormParams(std::initializer_list<DC_ParamRow> own);

// Adds the two constructors of Collection, Document or Object to its
// class, each with the class's name as English caption.
template <class Constructor>
void dc_addBuiltinConstructors(DC_ClassDefinition& clasS, const char* className,
                               std::initializer_list<DC_ParamRow> firstFormRows,
                               std::initializer_list<DC_ParamRow> defaultFormRows) {
    const SSP_CaptionSpec caption = dc_englishCaption(className);
    clasS.add(dc_builtinMethod<Constructor>(dc_constructor, dc_firstFormParams(firstFormRows),
                                            caption, false));
    clasS.add(dc_builtinMethod<Constructor>(dc_constructor, dc_defaultFormParams(defaultFormRows),
                                            caption, true));
}

DC_DECLARE_BUILTIN_FUNCTION(DC_CollectionConstructor)
DC_DECLARE_BUILTIN_FUNCTION(DC_DocumentConstructor)
DC_DECLARE_BUILTIN_FUNCTION(DC_ObjectConstructor)

#endif
