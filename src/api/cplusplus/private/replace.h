#ifndef QD_API_CPLUSPLUS_PRIVATE_REPLACE_H
#define QD_API_CPLUSPLUS_PRIVATE_REPLACE_H

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/communication/odstub.h"
#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/utils/str.h"

// Replacing stored objects over the native stub: their attributes always
// (change_object), their content when one is given.
//
// Replacement goes by the stored object: a template may omit Type (the
// stored kind applies) but must repeat TType, and may not change the stored
// DocumentType; a "text" document is dispatched by its stored MimeType.
// Every refusal is decided before any modifying request. The template is
// never changed. Warnings stay in the result of a successful replace.
//
// Reason codes of source 50001 raised here (W: warning), besides those of
// insert.h that apply (1, 14, 38, 57):
enum {
    QD_API_NO_STORED_DOCUMENTTYPE = 7,
    QD_API_TYPE_CHANGED = 54,
    QD_API_TANCHOR_CHANGED = 55,
    QD_API_DOCUMENTTYPE_CHANGED = 58,
    QD_API_STORED_BAD_MIMETYPE = 60,
    QD_API_REPL_COLLECTION_CONTENT_IGNORED = 61,  // W
    QD_API_REPL_REMOTE_CONTENT_IGNORED = 62,      // W
    QD_API_REPL_CGI_CONTENT_IGNORED = 63,         // W
    QD_API_REPL_ANCHOR_CONTENT_IGNORED = 65,      // W
    QD_API_TTYPE_CHANGED = 71,
    QD_API_REPL_USER_CONTENT_IGNORED = 72,   // W
    QD_API_REPL_GROUP_CONTENT_IGNORED = 73,  // W
    QD_API_STORED_BAD_TTYPE = 74,
};

// The entry of every replace. id and record name the stored object (record
// as read from the server); base and language (may be empty) serve HTML
// content; htmlAsPlain stores HTML as sent.
ErrorPrivate repl_obj(OdStub& stub, const ObjectID& id, const RString& record,
                      const Attributes& templ, bool strict, const RString& base,
                      const RString& language, const ContentPrivate& content, bool htmlAsPlain);

// Before a replace of a possibly version-controlled object: finds whether
// it is controlled and checked out; with forcedControl an uncontrolled
// object gets its initial version (and automatic check-out is implied);
// with automaticCheckout a controlled object that is not checked out is
// checked out, and id becomes the checked-out version's id.
ErrorPrivate prepare_version_replace(OdStub& stub, ObjectID& id, bool automaticCheckout,
                                     bool forcedControl, bool& controlled, bool& checkedOut);
// After the replace: with commit, a controlled and checked-out object is
// checked in (revertIfNotChanged as given).
ErrorPrivate replace_checkin(OdStub& stub, const ObjectID& id, bool controlled, bool checkedOut,
                             bool commit, bool revertIfNotChanged);

// Documents: dispatch by the stored DocumentType (and MimeType for "text").
ErrorPrivate repl_doc(OdStub& stub, const ObjectID& id, const RString& record,
                      const Attributes& orig, const Attributes& templ, bool strict,
                      const RString& base, const RString& language, const ContentPrivate& content,
                      bool htmlAsPlain);
// Attributes first, then the content (when given) through the document
// cache. A failed transfer leaves the new attributes with the old content
// and says so in its reason.
ErrorPrivate repl_plain(OdStub& stub, const ObjectID& id, const RString& record,
                        const Attributes& orig, const Attributes& templ, bool strict,
                        const ContentPrivate& content);
// The work of repl_plain, for a document or (version) a version of one;
// function names the caller in the traces.
ErrorPrivate replace_attributes_and_content(OdStub& stub, const ObjectID& id, const RString& record,
                                            const Attributes& orig, const Attributes& templ,
                                            bool strict, const ContentPrivate& content,
                                            bool version, const char* function);
ErrorPrivate repl_html(OdStub& stub, const ObjectID& id, const RString& record,
                       const Attributes& orig, const Attributes& templ, bool strict,
                       const RString& base, const RString& language, const ContentPrivate& content,
                       bool htmlAsPlain);

#endif
