#ifndef QD_TOOLS_QDUPLOAD_SERVERLOST_H
#define QD_TOOLS_QDUPLOAD_SERVERLOST_H

#include "api/cplusplus/public/qd_api.h"

// What "the server is lost" means to both uploaders: no request of the run
// can succeed any more, so the run ends at the first failure that says so.

// A state of the native stub that says so: the server not responding (a
// closed connection, a reply that never came within the idle limit), a
// time-out, or no connection.
bool isLostServerState(int state);

// A reason that says so: over the native protocol one of those states
// (reported as reasons of module 1), over QDTP a refused connection, a
// failed write, or a reply that never came (the idle limit) or broke off.
bool isServerLost(const QD_API_Reason& reason);

// Whether any reason of the error says so.
bool findsServerLost(const QD_API_Error& error);

#endif
