#ifndef QD_API_QDTP_QDTPSOCKET_H
#define QD_API_QDTP_QDTPSOCKET_H

// The QDTP client's TCP connection. Connecting ends after the opening's
// limit (openingLimitSeconds()), every wait for the peer to take or give
// bytes after the shared inactivity limit (idleTimeoutSeconds()), with
// ETIMEDOUT, so no exchange hangs on a silent server; a peer that keeps
// answering, however slowly, is never cut off.
// Writes to a peer that has gone away fail with EPIPE instead of raising
// SIGPIPE.

#include "common/utils/idlesocket.h"

class QDTPSocket : public IdleLimitSocket {
  public:
    // Connects at once; valid() tells whether that worked, error() why not.
    QDTPSocket(const char* host, int port) : IdleLimitSocket(host, port) {}
    // The same to a host resolved before (resolveHost()).
    explicit QDTPSocket(const ConnectReport& resolved) : IdleLimitSocket(resolved) {}
};

typedef SmartPtr<QDTPSocket> QDTPSocketPtr;

#endif
