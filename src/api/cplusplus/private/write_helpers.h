#ifndef QD_API_CPLUSPLUS_PRIVATE_WRITE_HELPERS_H
#define QD_API_CPLUSPLUS_PRIVATE_WRITE_HELPERS_H

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/communication/odstub.h"
#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/server/newinshtml.h"
#include "common/utils/str.h"

// Steps that insertion, replacement and the version operations share.

// Names and values of the attributes that insertion, replacement and the
// version operations read and set.
namespace write_names {
extern const RStringConstant TYPE;           // "Type"
extern const RStringConstant TTYPE;          // "TType"
extern const RStringConstant DOCUMENT_TYPE;  // "DocumentType"
extern const RStringConstant MIME_TYPE;      // "MimeType"
extern const RStringConstant PATH;           // "Path"
extern const RStringConstant HOST;           // "Host"
extern const RStringConstant SRC;            // "Src"
extern const RStringConstant HTML_BASE;      // "HTML_Base"
// Values of Type and TType.
extern const RStringConstant DOCUMENT;  // "Document"
extern const RStringConstant ANCHOR;    // "Anchor"
extern const RStringConstant USER;      // "User"
extern const RStringConstant GROUP;     // "Group"
extern const RStringConstant TANCHOR;   // "TAnchor"
// Values of DocumentType.
extern const RStringConstant TEXT;        // "text"
extern const RStringConstant COLLECTION;  // "collection"
extern const RStringConstant REMOTE;      // "Remote"
extern const RStringConstant CGI;         // "CGI"
// The Path of an object whose content the server is about to receive.
extern const RStringConstant API_INSERT;  // "API_INSERT"
}  // namespace write_names

// Whether documents of this DocumentType keep their content as sent
// (programs, images, sounds and the like).
bool is_plain_kind(const RString& documentType);

// INSERTOBJECT of one record with its parameter lines; on failure the
// stub's error, traced under function's name.
ErrorPrivate insert_object(OdStub& stub, const RString& record, const RString& parameters,
                           const char* function, ObjectID& id);

// The start of a document insertion, new or as a version: the author and
// title of the model set, then its DocumentType (reason when it has none).
ErrorPrivate document_model(OdStub& stub, Attributes& model, RString& documentType);

// Reason code of source 50001: a replace changed the attributes, but the
// new content did not arrive, so the object has the old content.
enum { QD_API_CONTENT_NOT_REPLACED = 96 };

// A check of a write failed: the diagnostic line why, then the error of
// reason code (source 50001) quoting quote.
ErrorPrivate write_refusal(const RString& why, int code, const RString& quote = RString());

// Whether a content was given at all.
inline bool has_content(const ContentPrivate& content) {
    return content.impl().get() != nullptr;
}

// Sends the content's bytes through the document cache and tells the server
// with PUTDOCUMENT (PUTVERSION when version is set) to store them as the
// object's content. function names the caller in the traces.
ErrorPrivate put_content(OdStub& stub, const ContentPrivate& content, const ObjectID& id,
                         bool version, const char* function);

// Reads the whole content and lets the inserter parse (and so store) it,
// with the process-wide reason recorder keeping what the parse records:
// warnings come back in the result; errors recorded by a parse that
// succeeded come back as warnings; a failed parse without an error reason
// gives reason 14. ok tells whether the parse succeeded.
ErrorPrivate parse_html(NewInsHTML& inserter, ContentPrivate content, const char* function,
                        bool& ok);

// The inserter's base: the given one, else the fixed default.
void set_html_base(NewInsHTML& inserter, const RString& base);

#endif
