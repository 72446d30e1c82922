#ifndef QD_API_CPLUSPLUS_PRIVATE_VERSION_INSERT_H
#define QD_API_CPLUSPLUS_PRIVATE_VERSION_INSERT_H

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/communication/odstub.h"
#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/utils/str.h"

// New versions of version-controlled documents, and replacement of a
// stored version, with content. Only the plain way exists: the content
// (HTML too) is stored as sent, through the document cache.
//
// Reason codes of source 50001 raised here, besides 1 (not plain), 46 (no
// DocumentType) and 54 (Type changed):
enum {
    QD_API_VERSION_NO_CONTENT = 77,
    QD_API_VERSION_NOT_A_DOCUMENT = 78,  // template: no Type, not "Document", or no content kind
    QD_API_VERSION_STORED_NOT_DOCUMENT = 79,
};

// document: the document's id; major and minor the new version's numbers
// (-1 and -1 for the experimental version); comment goes with the version
// when not empty. newId is written only on success. A failed transfer
// deletes the new version again.
ErrorPrivate ins_version_obj(OdStub& stub, const Attributes& templ, const Attributes& parameters,
                             const ObjectID& document, int major, int minor, const RString& comment,
                             const ContentPrivate& content, bool plain, ObjectID& newId);
ErrorPrivate ins_version_doc(OdStub& stub, const Attributes& templ, const Attributes& parameters,
                             const ObjectID& document, int major, int minor, const RString& comment,
                             const RString& base, const ContentPrivate& content, bool plain,
                             ObjectID& newId);
ErrorPrivate ins_version_plain(OdStub& stub, const Attributes& templ, const Attributes& parameters,
                               const ObjectID& document, int major, int minor,
                               const RString& comment, const ContentPrivate& content,
                               ObjectID& newId);

// id and record name the stored version. The attributes change with the
// server keeping the version's modification time; then the content, when
// given, replaces the version's bytes.
ErrorPrivate repl_version_obj(OdStub& stub, const ObjectID& id, const RString& record,
                              const Attributes& templ, bool strict, const RString& base,
                              const ContentPrivate& content, bool plain);
ErrorPrivate repl_version_doc(OdStub& stub, const ObjectID& id, const RString& record,
                              const Attributes& orig, const Attributes& templ, bool strict,
                              const RString& base, const ContentPrivate& content, bool plain);
ErrorPrivate repl_version_plain(OdStub& stub, const ObjectID& id, const RString& record,
                                const Attributes& orig, const Attributes& templ, bool strict,
                                const ContentPrivate& content);

#endif
