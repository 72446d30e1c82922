#ifndef QD_COMMON_DISPATCH_TIO_H
#define QD_COMMON_DISPATCH_TIO_H

#include <sys/time.h>
#include <sys/uio.h>

#include "common/Dispatch/iohandler.h"
#include "common/utils/smartptr.h"

class TransparentIO;

// Reader and writer of a transparent IO channel; the channel calls them back
// from inside dispatch passes and they then read or write the channel.
class TransparentIOUser {
  public:
    virtual void inputReady(TransparentIO* io) = 0;
    virtual void outputReady(TransparentIO* io) = 0;
    // Called through the channel instead of a wait in select() when the
    // channel's input is all the loop serves: waits for input in one
    // readWaiting of the channel and serves it as inputReady would. A reader
    // that cannot answers UNSUPPORTED without reading.
    virtual AwaitResult serveAwaitedInput(TransparentIO* io, const timeval* limit) {
        return AwaitResult::UNSUPPORTED;
    }

  protected:
    ~TransparentIOUser() = default;
};

// A bidirectional byte channel bound to the event loop.  What lies beneath
// (a socket, another channel with a put-back area, a protocol object) is
// hidden from the user.
class TransparentIO : public RefCountedMTSafe {
  public:
    ~TransparentIO() override = default;

    // nil unregisters; a second non-nil registration is a caller error.
    virtual void registerOutput(TransparentIOUser* writer) = 0;
    virtual void registerInput(TransparentIOUser* reader) = 0;
    // 1 to size bytes, 0 at end of file, negative on error.
    virtual int read(void* buffer, int size) = 0;
    // One read filling the buffers in turn: what read() answers, counted over
    // all of them.  A channel without a vector read fills the first buffer.
    virtual int readv(const iovec* buffers, int count) {
        return count > 0 ? read(buffers[0].iov_base, int(buffers[0].iov_len)) : 0;
    }
    // What readWaiting answers, besides what read() does, when it ends
    // without input (interrupted: by a signal or a stop now).
    static constexpr int READ_TIMED_OUT = -2;
    static constexpr int READ_INTERRUPTED = -3;
    // One read that waits for input at most limit (nil: without limit), for
    // a reader's serveAwaitedInput; only channels that offer that wait to
    // their reader implement it.
    virtual int readWaiting(void* buffer, int size, const timeval* limit) { return -1; }
    // Bytes written (possibly short while a reader or writer is registered),
    // negative on error.
    virtual int write(const void* data, int length) = 0;
    // One write of the buffers in turn that does not wait for room: bytes
    // written (possibly fewer than offered), 0 when the channel takes nothing
    // now, negative on error.  A channel without a vector write copies the
    // buffers into one and answers what write() does.
    virtual int tryWritev(const iovec* buffers, int count);
    // With true the event loop serves only this channel until egoist(false).
    virtual void egoist(bool on) = 0;
    // Requests for the socket channel at the bottom of a stack of wrappers.
    enum Hack : int {
        HACK_CLOSE,             // closes the socket
        HACK_SET_READY_INPUT,   // the next pass calls the reader without waiting
        HACK_SET_READY_OUTPUT,  // the next pass calls the writer without waiting
    };
    // True when the bottom channel knows the request; marking ready when
    // nobody is registered for that direction does nothing.
    virtual bool doTheHack(Hack action) = 0;

    TransparentIOUser* reader() const { return reader_; }
    TransparentIOUser* writer() const { return writer_; }

  protected:
    TransparentIOUser* reader_ = nullptr;
    TransparentIOUser* writer_ = nullptr;
};

typedef SmartPtr<TransparentIO> TransparentIOPtr;

#endif
