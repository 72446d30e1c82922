#ifndef QD_API_CPLUSPLUS_QDDAP_QDDAPERROR_H
#define QD_API_CPLUSPLUS_QDDAP_QDDAPERROR_H

// The reasons the directory client adds by itself, all of module 10004.
// Reasons the directory server sends keep their own module and are passed
// on unchanged.

#include "api/cplusplus/private/error_private.h"
#include "common/errorhandler/universalerror.h"
#include "common/utils/str.h"

enum { QDDAP_SOURCE_CLIENT = 10004 };

// The client's reason codes; what each carries is noted after it.
enum QDDAPReasonCode {
    QDDAP_API_FAILED = 1,         // the carrying connection's qddap operation failed
    QDDAP_CONTENT_UNUSABLE = 2,   // its answer content holds an error
    QDDAP_BAD_STATUS = 3,         // file: the status code, quote: the reason phrase
    QDDAP_VERSION_MISMATCH = 4,   // x: the server's version, y: ours
    QDDAP_OBJECT_REFUSED = 5,     // warning; quote: why the reader took nothing
    QDDAP_OBJECT_ENDED = 6,       // warning; x: last read result, y: errno after it
    QDDAP_OBJECT_UNREADABLE = 7,  //
    QDDAP_WRONG_TYPE = 8,         // file: the expected type, quote: the type read
    QDDAP_NO_REASON = 9,          // a reason object without its type line
    QDDAP_NO_ERROR_HEADER = 10,   // the error block's header object could not be read
    QDDAP_BAD_ERROR_BLOCK = 11,   // quote: what was wrong
    QDDAP_BAD_HEAD = 13,          // the answer's head does not parse
    // A value that the format writes verbatim (an object's attribute) holds
    // a line feed, so sending it would change the message's own structure;
    // the request is refused before anything is sent. quote: the attribute.
    QDDAP_UNSAFE_VALUE = 14,
};

class QDDAPError {
  public:
    // Each returns a new error holding the one reason.
    static ErrorPrivate error(int code);
    static ErrorPrivate error(int code, const RString& file, const RString& quote);
    static ErrorPrivate error(int code, int xPos, int yPos);
    static ErrorPrivate warning(int code, const RString& quote);
    static ErrorPrivate warning(int code, const RString& file, const RString& quote);
    static ErrorPrivate warning(int code, int xPos, int yPos);
    // The bare reason of type error.
    static UniversalErrorEntry reason(int code);
};

#endif
