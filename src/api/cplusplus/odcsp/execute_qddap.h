#ifndef QD_API_CPLUSPLUS_ODCSP_EXECUTE_QDDAP_H
#define QD_API_CPLUSPLUS_ODCSP_EXECUTE_QDDAP_H

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/communication/editstub.h"

// Reason code of source 50001: the directory request failed at the server
// (it follows the native reason with the connection's error code).
enum { QD_API_QDDAP_FAILED = 84 };

// Carries one complete directory request: reads the request to its end and
// sends its bytes with the native directory request. On success answer is
// a string content over the server's answer; a request that cannot be read
// returns the content's reasons, one that fails at the server the native
// reason and API error 84; answer stays unset on every failure. A request
// content that stalls (reads nothing, not at its end) is given up after the
// shared inactivity limit, like any silent peer.
ErrorPrivate execute_qddap(EditStub& stub, const ContentImplPtr& request, ContentImplPtr& answer);

#endif
