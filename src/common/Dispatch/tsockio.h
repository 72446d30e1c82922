#ifndef QD_COMMON_DISPATCH_TSOCKIO_H
#define QD_COMMON_DISPATCH_TSOCKIO_H

#include "common/Dispatch/iohandler.h"
#include "common/Dispatch/tio.h"
#include "common/utils/socket.h"

class Dispatcher;

// The channel over one socket.  Its descriptor is linked for reading exactly
// while a reader is registered and for writing while a writer is; the socket
// is non-blocking while either is registered and blocking otherwise.  It
// keeps no buffer.  While the reader's reads fill its buffer and more input
// waits, the reader is called again at once: bulk input costs one wait in
// the loop per MAX_READ_ROUNDS reads instead of one per read.  When its
// input is all the loop serves and the reader can take it that way
// (serveAwaitedInput), the wait is the read itself: from the first such wait
// until the reader goes, the descriptor stays blocking and the non-blocking
// mode is carried by each call's flags.
class TransparentSocketIO : public TransparentIO, public IOHandler {
  public:
    // dispatcher nil: the process-wide loop.
    TransparentSocketIO(const SmartPtr<Socket>& socket, Dispatcher* dispatcher = nullptr);
    ~TransparentSocketIO() override;

    void registerOutput(TransparentIOUser* writer) override;
    void registerInput(TransparentIOUser* reader) override;
    int read(void* buffer, int size) override;
    int readv(const iovec* buffers, int count) override;
    int readWaiting(void* buffer, int size, const timeval* limit) override;
    int write(const void* data, int length) override;
    // One writev(2), repeated only after EINTR; 0 when the socket has no
    // room.  It waits only on a blocking socket, that is while nobody is
    // registered.
    int tryWritev(const iovec* buffers, int count) override;
    void egoist(bool on) override;
    bool doTheHack(Hack action) override;

    const SmartPtr<Socket>& socket() const { return socket_; }

    // From the event loop.
    IOResult inputReady(int fd) override;
    IOResult outputReady(int fd) override;
    AwaitResult awaitInput(int fd, const timeval* limit) override;

    static constexpr int MAX_READ_ROUNDS = 64;

  private:
    Dispatcher* loop_() const;
    // Puts user in slot and links it to the loop for mask, or with a nil user
    // unlinks the one in slot. The socket blocks only while neither slot nor
    // other holds a user.
    void link_(TransparentIOUser*& slot, TransparentIOUser* user, int mask,
               const TransparentIOUser* other);
    // Unread input is queued: a read would not wait.  The end of input
    // counts as none; the loop's wait reports it in the next pass.
    bool inputWaiting_();
    // One vector write that never waits, whatever mode the descriptor is in.
    ssize_t writevNow_(const iovec* buffers, int count);

    SmartPtr<Socket> socket_;
    Dispatcher* dispatcher_;
    bool lastReadFilled_ = false;
    int knownWaiting_ = 0;       // bytes queued at least, by the last look
    bool* destroyed_ = nullptr;  // set while inputReady runs
};

#endif
