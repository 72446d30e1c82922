#ifndef QD_COMMON_COMMUNICATION_ODERROR_H
#define QD_COMMON_COMMUNICATION_ODERROR_H

#include "common/utils/str.h"

// Error codes of the native protocol that the client itself produces or
// looks at.
enum OdErrorCode {
    OD_OK = 0,
    OD_OBJECT_NOT_FOUND = 8,
    OD_SERVER_NOT_RESPONDING = 7,
    OD_PRIOR_REQUEST_NOT_FINISHED = 15,
    OD_CONNECTION_TIMED_OUT = 16,
    OD_WRONG_VERSION = 26,
    OD_NO_CONNECTION = 27,
    OD_QUERY_OVERFLOW = 35,
    OD_NOT_IMPLEMENTED = 37,
    OD_REORGANIZATION = 40,
    OD_USER_LIMIT = 41,
    OD_UNDEFINED_ERROR = 511,
};

// Whether a state of the native stub says its server is lost: not
// responding (a closed connection, a reply that never came within the idle
// limit), a time-out, or no connection. No request can succeed after it.
bool isLostServerState(int state);

// English text of a server code (0 to 511 and the few codes above);
// "no description for this error available" for any other value.
RString odErrorText(int code);
// As odErrorText for 0 to 511; other values are read as error values with a
// class: full-text (2) and document-cache (4) errors get their module's text.
RString odErrorDescription(int code);

#endif
