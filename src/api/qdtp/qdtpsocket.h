#ifndef QD_API_QDTP_QDTPSOCKET_H
#define QD_API_QDTP_QDTPSOCKET_H

// The QDTP client's TCP connection. Connecting, and every wait for the peer
// to take or give bytes, end after the shared inactivity limit
// (idleTimeoutSeconds()) with ETIMEDOUT, so no exchange hangs on a silent
// server; a peer that keeps answering, however slowly, is never cut off.
// Writes to a peer that has gone away fail with EPIPE instead of raising
// SIGPIPE.

#include "common/utils/inetsocket.h"

class QDTPSocket : public INETSocket {
  public:
    // Connects at once; valid() tells whether that worked, error() why not.
    QDTPSocket(const char* host, int port);

    // Waits for readable bytes, then one read: the count, 0 at the end of the
    // stream, -1 with error() set (ETIMEDOUT after the inactivity limit).
    int read(char* buffer, int size) override;
    // read() into the first buffer, so that every read waits the same way.
    int readv(const iovec* buffers, int count) override;
    // Writes every byte: length, or -1 with error() set.
    int write(const char* data, int length) override;

  private:
    // poll() for one event within the inactivity limit: true when ready;
    // false with error() set.
    bool wait_(short event);
};

typedef SmartPtr<QDTPSocket> QDTPSocketPtr;

#endif
