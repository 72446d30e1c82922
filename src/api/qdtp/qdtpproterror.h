#ifndef QD_API_QDTP_QDTPPROTERROR_H
#define QD_API_QDTP_QDTPPROTERROR_H

// The reasons the QDTP client adds by itself, all of one module. Reasons the
// server sends back carry the server side's module number and are copied
// unchanged; the client never makes one of those.

#include "api/cplusplus/private/error_private.h"
#include "common/errorhandler/universalerror.h"
#include "common/utils/str.h"

enum {
    QDTP_SOURCE_SERVER = 10002,  // the gateway on the server side
    QDTP_SOURCE_CLIENT = 10003,  // this client
};

// The client's reason codes; what each carries is noted after it.
enum QDTPReasonCode {
    QDTP_NOT_IMPLEMENTED = 1,       // quote: the operation's name
    QDTP_REPLY_WITHOUT_HEADER = 2,  // the reply ended before its header block
    QDTP_HEADER_UNREADABLE = 3,
    QDTP_VERSION_MISMATCH = 4,         // x: the other side's version, y: our own
    QDTP_NO_ERROR_HEADER = 5,          //
    QDTP_REASONS_UNUSABLE = 6,         // quote: what was wrong
    QDTP_OBJECT_COMPLETE = 7,          // warning; quote: the reader's name
    QDTP_OBJECT_DATA_ENDED = 8,        // warning; x: last read result, y: errno
    QDTP_RESULT_UNREADABLE = 9,        //
    QDTP_WRONG_TYPE = 10,              // quote: what was expected and the type received
    QDTP_CONNECT_FAILED = 11,          // file: the host connected to, line: its port
    QDTP_WRITE_FAILED = 12,            // x: the socket's errno
    QDTP_HTTP_HEAD_FAILED = 13,        // the HTTP reply head ended early or was malformed
    QDTP_HTTP_STATUS = 14,             // quote: the status code; file: status, phrase (see medium)
    QDTP_IDENTIFY_REFUSED = 15,        // the credential was refused and is forgotten
    QDTP_CONTENT_LENGTH_UNKNOWN = 16,  // x: the content's (negative) length; nothing sent
    QDTP_OLDER_SERVER = 17,            // warning; x: version asked for, y: version used
    // A value that would be written verbatim holds a line break (or the server
    // host a blank), so sending it would change the request's own text; the
    // request is refused before anything is sent. quote: the field's name.
    QDTP_UNSAFE_VALUE = 18,
    // warning: the caller set a field that the agreed version's request has
    // no place for; the request went without it. quote: the field's name.
    QDTP_FIELD_DROPPED = 19,
    // The connection failed inside a reply whose head had begun: the server
    // closed or reset it before the reply's end. quote: how, and where.
    QDTP_REPLY_BROKEN = 20,
    // The server stayed silent for the inactivity limit inside a reply.
    // quote: how long, and where.
    QDTP_REPLY_TIMED_OUT = 21,
};

// One reason of the client as an error or a warning of its own; x and y
// are 0 unless given.
ErrorPrivate makeQDTPError(int code, const RString& quote);
ErrorPrivate makeQDTPError(int code, int xPos = 0, int yPos = 0);
ErrorPrivate makeQDTPError(int code, const RString& file, int line);
ErrorPrivate makeQDTPWarning(int code, const RString& quote);
ErrorPrivate makeQDTPWarning(int code, int xPos = 0, int yPos = 0);
UniversalErrorEntry makeQDTPReason(int code);
UniversalErrorEntry makeQDTPReason(int code, const RString& quote);

#endif
