#ifndef QD_API_CPLUSPLUS_ODCSP_ODCSP_TEXTS_H
#define QD_API_CPLUSPLUS_ODCSP_ODCSP_TEXTS_H

// The text forms that the statistics, user-list and progress operations of
// the native client API read and write, kept apart from the connection so
// that they can be checked on their own.

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "common/errorhandler/universalerror.h"
#include "common/server/attributes.h"
#include "common/utils/str.h"

// The in-band answer of a connection that is still waiting for another
// request: a statistics text of that form is a failure, never a reply.
bool is_request_pending_reply(const RString& reply);

// The connected users of a "who l" reply, one object per line after the
// header (everything up to the first empty line; without one, nothing is
// a header). Attributes: Self ("true", only for a line that starts with
// "*"), Id, Username, Hostname, Logintime (fields 4 and 5 joined by a
// blank), Idletime, Client, ClientVersion. Fields are runs of non-blanks;
// a missing field is empty, fields after the eighth are ignored and
// carriage returns never reach a value. A line without any field (blank
// or CR only) describes nobody and is skipped.
void parse_user_list(const RString& reply, QD_Private_ObjectField& users);

// Progress reports carry their message and error lists as attributes
// "QD_Message<i>" and "QD_Error<i>" (i from 0 without gaps) whose values
// are reason entries: source and code in decimal, each followed by ";",
// then the quote (which may hold ";").
RString progress_entry(const UniversalErrorEntry& reason);
// Reads an entry back: source before the first ";", code up to the second,
// the quote after it; both numbers with an automatic base ("0x" hex, a
// leading "0" octal, anything else 0). The reason is of type error with no
// source name, positions, line or file.
UniversalErrorEntry read_progress_entry(const RString& entry);

// The status text sent for a progress object: its attributes plus the
// entries of each list that reports an error (a list ending in a warning
// is left out entirely).
RString progress_status(const Attributes& progress, const ErrorPrivate& messages,
                        const ErrorPrivate& errors);

// A status read back: the entries taken out of the attributes in index
// order, stopping at the first missing index (later ones stay attributes).
struct ProgressStatus {
    Attributes progress;
    UniversalError messages;
    UniversalError errors;
};
ProgressStatus read_progress_status(const RString& status);

#endif
