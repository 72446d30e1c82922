#ifndef QD_COMMON_UTILS_UNIXSOCKET_H
#define QD_COMMON_UTILS_UNIXSOCKET_H

#include "common/utils/socket.h"

// A local (Unix-domain, stream) socket: connects to or listens on a socket
// path of at most 102 characters, or wraps one end of a socket pair.
class UNIXSocket : public Socket {
  public:
    static const int kMaxPath = 102;

    UNIXSocket() = default;
    explicit UNIXSocket(int fd) : Socket(fd) {}
    // Connects; the caller tests valid() and error().
    explicit UNIXSocket(const char* path);
    ~UNIXSocket() override;

    // Up to 3 attempts one second apart while nobody listens on the path.
    bool connect(const char* path);
    // Removes whatever file is at the path first, so that a socket file left
    // over from an earlier listener does not block the bind.
    bool listen(const char* path);

    // Passing descriptors is not supported; both calls are fatal.
    bool sendFd(int fd);
    bool recvFd(int& fd);
};

typedef SmartPtr<UNIXSocket> UNIXSocketPtr;

#endif
