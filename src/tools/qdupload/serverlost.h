#ifndef QD_TOOLS_QDUPLOAD_SERVERLOST_H
#define QD_TOOLS_QDUPLOAD_SERVERLOST_H

#include "api/cplusplus/public/qd_api.h"
#include "common/communication/oderror.h"

// What "the server is lost" means to both uploaders: no request of the run
// can succeed any more, so the run ends at the first failure that says so.
// Over the native protocol the stub's state says so (isLostServerState).

// A reason that says so: over the native protocol a lost server's state
// (reported as reasons of module 1), over QDTP a refused connection, a
// failed write, or a reply (its head or its body) that never came, stalled
// for the idle limit, or broke off.
bool isServerLost(const QD_API_Reason& reason);

// Whether any reason of the error says so.
bool findsServerLost(const QD_API_Error& error);

#endif
