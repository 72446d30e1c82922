#ifndef QD_API_CPLUSPLUS_PRIVATE_INSERT_H
#define QD_API_CPLUSPLUS_PRIVATE_INSERT_H

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/communication/odstub.h"
#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/utils/str.h"

// Inserting objects of every kind over the native stub.
//
// Every function works on copies of the attribute lists it is given (the
// caller's template and parameters never change), writes the new object's
// id only on success and returns an ErrorPrivate: warnings gathered on the
// way stay in the result of a successful insert. Every refusal below is
// decided before any modifying request is sent; only the resolution of a
// parent or document name reads from the server first.
//
// Reason codes of source 50001 raised by the inserts (W: warning):
enum {
    QD_API_INSERT_UNSUPPORTED = 1,  // no inserter for the Type / DocumentType
    QD_API_HTML_PARSE_FAILED = 14,  // HTML parse failed without a recorded error
    QD_API_NOT_AN_ANCHOR = 15,      // anchor Type not "Anchor"; collection Type not "Document"
    QD_API_NOT_A_COLLECTION = 16,   // collection DocumentType not "collection"
    QD_API_REMOTE_NO_PROTOCOL = 30,
    QD_API_REMOTE_NO_HOST = 31,
    QD_API_SQL_NO_PORT = 32,
    QD_API_SQL_WITH_PATH = 33,
    QD_API_SQL_NO_STATEMENT = 34,
    QD_API_GOPHER_NO_TYPE = 35,
    QD_API_REMOTE_UNKNOWN_PROTOCOL = 36,
    QD_API_CGI_NO_PATH = 37,
    QD_API_TEXT_NO_MIMETYPE = 38,   // also "text/htf"
    QD_API_ANCHOR_NO_TANCHOR = 42,  // W: TAnchor set to "Src"
    QD_API_ANCHOR_NO_POSITION = 43,
    QD_API_REMOTE_CONTENT_IGNORED = 44,  // W
    QD_API_CGI_CONTENT_IGNORED = 45,     // W
    QD_API_NO_DOCUMENTTYPE = 46,
    QD_API_NO_PARENT = 49,  // also a Parent that is present but empty
    QD_API_ANCHOR_NO_DOC = 50,
    QD_API_BAD_GDEST = 51,
    QD_API_BAD_DESTINATION = 52,
    QD_API_COLLECTION_CONTENT_IGNORED = 53,  // W
    QD_API_ANCHOR_CONTENT_IGNORED = 56,      // W
    QD_API_PATH_NOT_ALLOWED = 57,
    QD_API_TEXT_BAD_MIMETYPE = 59,
    QD_API_USER_CONTENT_IGNORED = 66,   // W
    QD_API_GROUP_CONTENT_IGNORED = 67,  // W
    QD_API_BAD_TTYPE = 68,
    QD_API_USER_NO_UNAME = 69,
    QD_API_GROUP_NO_UGROUP = 70,
    QD_API_NO_CONTENT = 77,          // no content, or one of length 0
    QD_API_BAD_ATTRIBUTE_NAME = 95,  // an attribute name holding a line break or '='
};

// The base against which the links of HTML stored without an HTML_Base
// parameter resolve.
extern const char* const QD_DEFAULT_HTML_BASE;

// Names that would add or split record lines: a line break or '=' in an
// attribute name. Reason 95 quoting the first such name, else no reason.
ErrorPrivate check_attribute_names(const Attributes& list);
// The same for the template and the parameters of an insert, with the
// reasons of both.
ErrorPrivate check_attribute_names(const Attributes& templ, const Attributes& parameters);

// The entry of every insert: by the template's Type ("Document" -> ins_doc
// under the resolved Parent, "Anchor" -> ins_anchor) or, without a Type, its
// TType ("User", "Group"). Parameters: Parent, HTML_Base, HTML_Language for
// documents; Doc, GDest, Host, RDest, RHint, Dest, Hint, QD_AccessMode (and
// any other names) for anchors.
ErrorPrivate ins_obj(OdStub& stub, const Attributes& templ, const Attributes& parameters,
                     const ContentPrivate& content, bool insertHtmlAsPlain, ObjectID& id);
ErrorPrivate ins_user(OdStub& stub, const Attributes& templ, ObjectID& id);
ErrorPrivate ins_group(OdStub& stub, const Attributes& templ, ObjectID& id);
ErrorPrivate ins_anchor(OdStub& stub, const Attributes& templ, const Attributes& parameters,
                        ObjectID& id);

// After a successful insert: checks the new object in when checkIn is set
// (checkOut alone does nothing) and then, with checkOut, out again; id then
// names the checked-out version.
ErrorPrivate insert_checkin(OdStub& stub, ObjectID& id, bool checkIn, bool checkOut);

// Documents: dispatch by DocumentType (and, for "text", MimeType) to the
// five inserters. base and language may be empty.
ErrorPrivate ins_doc(OdStub& stub, const Attributes& templ, const ObjectID& parent,
                     const RString& base, const RString& language, const ContentPrivate& content,
                     bool insertHtmlAsPlain, ObjectID& id);
// The object first (Path "API_INSERT"), then its bytes through the document
// cache; a failed transfer deletes the object again.
ErrorPrivate ins_plain(OdStub& stub, const Attributes& templ, const ObjectID& parent,
                       const ContentPrivate& content, ObjectID& id);
// Parses the page so that its links become anchor objects (or stores it as
// sent with insertHtmlAsPlain).
ErrorPrivate ins_html(OdStub& stub, const Attributes& templ, const ObjectID& parent,
                      const RString& base, const RString& language, const ContentPrivate& content,
                      bool insertHtmlAsPlain, ObjectID& id);
ErrorPrivate ins_remote(OdStub& stub, const Attributes& templ, const ObjectID& parent,
                        ObjectID& id);
ErrorPrivate ins_cgi(OdStub& stub, const Attributes& templ, const ObjectID& parent, ObjectID& id);
ErrorPrivate ins_coll(OdStub& stub, const Attributes& templ, const ObjectID& parent, ObjectID& id);

#endif
