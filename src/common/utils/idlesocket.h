#ifndef QD_COMMON_UTILS_IDLESOCKET_H
#define QD_COMMON_UTILS_IDLESOCKET_H

// A TCP connection on which no wait outlasts the shared inactivity limit
// (idleTimeoutSeconds()): every wait for the peer to give or take bytes ends
// with ETIMEDOUT after that long of silence, so no exchange hangs on a silent
// peer; a peer that keeps answering, however slowly, is never cut off. A
// connect without a time-out of its own ends with ETIMEDOUT after the
// opening's limit (openingLimitSeconds(): 20 s, or the inactivity limit when
// shorter).
// Writes to a peer that has gone away fail with EPIPE instead of raising
// SIGPIPE.
//
// A stop now (common/utils/stoprequest.h) ends every wait at once, also one
// that began before it, with error() ECANCELED. On a blocking descriptor a
// read is one blocking recv whose receive time-out is the inactivity limit,
// cut short by a stop now (common/utils/stopcut.h); on a non-blocking one it
// waits first in poll(). A write is tried first and waits for room in
// poll().

#include "common/utils/inetsocket.h"

class IdleLimitSocket : public INETSocket {
  public:
    // Unconnected.
    IdleLimitSocket() = default;
    // Connects at once (see connectWithin); valid() tells whether that
    // worked, error() why not.
    IdleLimitSocket(const char* host, int port, unsigned long timeout = 0);
    // The same to a host resolved before (resolveHost()).
    explicit IdleLimitSocket(const ConnectReport& resolved, unsigned long timeout = 0);

    // INETSocket::connect, where a time-out of 0 means the opening's limit.
    bool connectWithin(const char* host, int port, unsigned long timeout);
    bool connectWithin(const ConnectReport& resolved, unsigned long timeout);

    // One read that waits for bytes at most the inactivity limit: the count,
    // 0 at the end of the stream, -1 with error() set (ETIMEDOUT after the
    // limit, ECANCELED for a stop now).
    int read(char* buffer, int size) override;
    // read() into the first buffer, so that every read waits the same way.
    int readv(const iovec* buffers, int count) override;
    // Writes every byte: length, or -1 with error() set; written() then
    // tells how many went out before the failure.
    int write(const char* data, int length) override;
    int written() const { return written_; }

    // Whether the connection can take a new request: nothing is waiting to
    // be read and the peer has not closed it. Reads nothing and never waits.
    bool idleAndOpen();

  private:
    // poll() for one event within the inactivity limit: true when ready;
    // false with error() set (ETIMEDOUT, ECANCELED for a stop now).
    bool wait_(short event);
    // One read or write, call(extra recv/send flags), until it moves bytes
    // or fails: the count, or -1 with error() set.
    template <class Call>
    ssize_t transfer_(short event, bool waitFirst, Call call);

    int written_ = 0;
};

typedef SmartPtr<IdleLimitSocket> IdleLimitSocketPtr;

#endif
