#ifndef QD_API_CPLUSPLUS_PRIVATE_CHANGE_OBJECT_H
#define QD_API_CPLUSPLUS_PRIVATE_CHANGE_OBJECT_H

#include "api/cplusplus/private/error_private.h"
#include "common/communication/odstub.h"
#include "common/server/attributes.h"
#include "common/utils/str.h"

// Brings a stored object to the attributes a caller wants, with one modify
// request (none when nothing differs).
//
// record: the object's record as the server holds it (its ObjectID line
// names the object); orig: its attributes, normally parsed from record;
// wanted: the caller's list. strict: wanted is the complete new state of
// what a user may change (unnamed changeable attributes are removed);
// otherwise wanted is merged into the stored state (values added, single
// values and same-language titles replaced). keepPath / keepTimeModified:
// Path / TimeModified take part (keepTimeModified in strict mode only).
// keepTime: the server keeps the object's modification time.
//
// Author takes part only for a qualified identification ("name(group)") and
// only when wanted names a different Author; Account only for a qualified
// one. A refused request gives one native reason (the stub's state). An
// attribute name of wanted that holds a line break or '=' is refused before
// anything is sent (reason 95 quoting it).
ErrorPrivate change_object(OdStub& stub, const RString& record, const Attributes& orig,
                           const Attributes& wanted, bool strict, bool keepPath,
                           bool keepTimeModified, bool keepTime);

// Sets the TimeModified of the object of record back to the template's
// values, after an operation that made the server stamp it anew (the
// operations' keep-TimeModified option). Nothing is sent when the template
// has no TimeModified or the stored one already equals it.
ErrorPrivate keep_time_modified(OdStub& stub, const RString& record, const Attributes& templ,
                                bool keepTime);

#endif
