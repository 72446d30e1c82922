/*
 * Connects one socket to the event loop on behalf of at most one reader and one writer.
 * Registration fills a slot, links the descriptor and sets the blocking mode, so the mode follows
 * from the two slots. When the loop reports input, the reader is called repeatedly, guided by what
 * the read methods noted about full buffers and queued bytes. A callback may destroy the channel,
 * so both input entry points keep a flag on their own stack frame for the destructor to set. Both
 * slots must be empty by then.
 */
#include "common/Dispatch/tsockio.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "common/Dispatch/dispatcher.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

TransparentSocketIO::TransparentSocketIO(const SmartPtr<Socket>& socket, Dispatcher* dispatcher)
    : socket_(socket), dispatcher_(dispatcher) {
    QD_ASSERT(socket_.ok() && socket_->fd() >= 0,
              "TransparentSocketIO::TransparentSocketIO(): socket not allocated or not open");
    socket_->blocking(true);
}

TransparentSocketIO::~TransparentSocketIO() {
    QD_VERBOSE_LINE("TransparentSocketIO::~TransparentSocketIO()");
    // Tells the inputReady or awaitInput call still on the stack that it must not touch this
    // object again.
    if (destroyed_) *destroyed_ = true;
    QD_ASSERT(!reader_,
              "TransparentSocketIO::~TransparentSocketIO(): still someone registered for read "
              "events");
    QD_ASSERT(!writer_,
              "TransparentSocketIO::~TransparentSocketIO(): still someone registered for write "
              "events");
}

Dispatcher* TransparentSocketIO::loop_() const {
    return dispatcher_ ? dispatcher_ : Dispatcher::instance();
}

// A nil user with an empty slot changes nothing, so unregistering twice, or a direction that was
// never registered, does no harm; TIORpcReader relies on this when it drops both directions at a
// closed connection.
void TransparentSocketIO::link_(TransparentIOUser*& slot, TransparentIOUser* user, int mask,
                                const TransparentIOUser* other) {
    if (user) {
        slot = user;
        socket_->blocking(false);
        loop_()->link(socket_->fd(), mask, this);
    } else if (slot) {
        slot = nullptr;
        loop_()->unlink(socket_->fd(), mask);
        // The remaining user in the other direction still needs calls that do not wait, so
        // blocking mode returns only with the last one.
        if (!other) socket_->blocking(true);
    }
}

void TransparentSocketIO::registerInput(TransparentIOUser* reader) {
    QD_VERBOSE_LINE("TransparentSocketIO::registerInput(%s)", tracePointer(reader).c_str());
    // Replacing a reader takes two calls, nil first and then the new one.
    QD_ASSERT(!reader || !reader_,
              "TransparentSocketIO::registerInput(non-nil): already registered");
    // Must be worked out before link_, which empties reader_.
    const bool unregistering = !reader && reader_;
    link_(reader_, reader, DISPATCH_READ, writer_);
    // Only a registered reader waits in a read.
    if (unregistering) socket_->keepDescriptorBlocking(false);
}

void TransparentSocketIO::registerOutput(TransparentIOUser* writer) {
    QD_VERBOSE_LINE("TransparentSocketIO::registerOutput(%s)", tracePointer(writer).c_str());
    QD_ASSERT(!writer || !writer_,
              "TransparentSocketIO::registerOutput(non-nil): already registered");
    link_(writer_, writer, DISPATCH_WRITE, reader_);
}

int TransparentSocketIO::read(void* buffer, int size) {
    QD_VERBOSE_LINE("TransparentIOPtr::read(): %d bytes", size);
    const int got = socket_->read(static_cast<char*>(buffer), size);
    // A full buffer hints that more is queued, while a short read means the queue was drained:
    // with size 2032, 2032 bytes set the flag and 500 clear it.
    lastReadFilled_ = size > 0 && got == size;
    // Lowers the last count by what was taken, so 5000 known bytes less 2032 leave 2968. It stops
    // at 0 because bytes that arrived after the count can make a read larger than it.
    if (got > 0) knownWaiting_ = knownWaiting_ > got ? knownWaiting_ - got : 0;
    return got;
}

int TransparentSocketIO::readv(const iovec* buffers, int count) {
    QD_VERBOSE_LINE("TransparentSocketIO::readv(): %d buffers", count);
    size_t size = 0;
    for (int i = 0; i < count; ++i) size += buffers[i].iov_len;
    const int got = socket_->readv(buffers, count);
    // got is tested for being positive before the cast, since -1 as size_t would become a huge
    // number.
    lastReadFilled_ = size > 0 && got > 0 && size_t(got) == size;
    if (got > 0) knownWaiting_ = knownWaiting_ > got ? knownWaiting_ - got : 0;
    return got;
}

int TransparentSocketIO::readWaiting(void* buffer, int size, const timeval* limit) {
    QD_ASSERT(reader_, "TransparentSocketIO::readWaiting(): got no reader");
    if (!socket_->keepDescriptorBlocking(true)) return -1;
    const int got = socket_->readWaiting(static_cast<char*>(buffer), size, limit);
    // Zero is passed on as it is; only negative results are sorted by the socket's error below.
    if (got >= 0) {
        lastReadFilled_ = size > 0 && got == size;
        return got;
    }
    switch (socket_->error()) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // Two labels of equal value would not compile, so this one exists only where the codes
        // differ.
        case EWOULDBLOCK:
#endif
            return READ_TIMED_OUT;
        case EINTR:
        case ECANCELED:  // a stop now: the loop's pass ends on it
            return READ_INTERRUPTED;
        default:
            return -1;
    }
}

int TransparentSocketIO::write(const void* data, int length) {
    QD_VERBOSE_LINE("TransparentSocketIO::write(%d bytes)", length);
    return socket_->write(static_cast<const char*>(data), length);
}

// A descriptor kept blocking for the RPC reader's waiting read must not
// make this write wait: the non-blocking mode then rides on the call.
ssize_t TransparentSocketIO::writevNow_(const iovec* buffers, int count) {
    // Here the descriptor's own mode decides: non-blocking while a user is registered, blocking
    // otherwise.
    if (!socket_->keepsDescriptorBlocking()) return ::writev(socket_->fd(), buffers, count);
    msghdr message{};
    // msghdr has no const member for the vector; sendmsg only reads through it.
    message.msg_iov = const_cast<iovec*>(buffers);
    message.msg_iovlen = size_t(count);
    return ::sendmsg(socket_->fd(), &message, MSG_DONTWAIT);
}

int TransparentSocketIO::tryWritev(const iovec* buffers, int count) {
    QD_VERBOSE_LINE("TransparentSocketIO::tryWritev(): %d buffers", count);
    QD_ASSERT(socket_->valid(), "TransparentSocketIO::tryWritev(): socket not open");
    // The kernel rejects a vector longer than IOV_MAX. With a limit of 1024, a call with 1500
    // buffers offers the first 1024, and the caller sees from the returned byte count what is
    // left.
    const int used = count < IOV_MAX ? count : IOV_MAX;
    for (;;) {
        const ssize_t n = writevNow_(buffers, used);
        if (n >= 0) return int(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        // The system call went past the Socket object, so its error has to be stored there by
        // hand.
        socket_->setError(errno);
        return -1;
    }
}

void TransparentSocketIO::egoist(bool on) {
    QD_ASSERT(socket_.ok(), "TransparentSocketIO::egoist(): nil socket");
    if (on) {
        // The loop gets sets holding this descriptor alone, for both directions, until
        // egoist(false) restores the former ones.
        fd_set read, write, except;
        FD_ZERO(&read);
        FD_ZERO(&write);
        FD_ZERO(&except);
        FD_SET(socket_->fd(), &read);
        FD_SET(socket_->fd(), &write);
        loop_()->replaceMasks(read, write, except);
    } else {
        loop_()->restoreMasks();
    }
}

bool TransparentSocketIO::doTheHack(Hack action) {
    switch (action) {
        case HACK_CLOSE:
            socket_->close();
            return true;
        case HACK_SET_READY_INPUT:
            // TIORpcReader asks for this when a complete request already sits in its buffer: those
            // bytes have left the socket, so the descriptor would not signal them.
            loop_()->setReady(socket_->fd(), DISPATCH_READ);
            return true;
        case HACK_SET_READY_OUTPUT:
            loop_()->setReady(socket_->fd(), DISPATCH_WRITE);
            return true;
    }
    QD_FAIL("TransparentSocketIO::doTheHack(): unsupported hack called!");
}

IOResult TransparentSocketIO::inputReady(int fd) {
    if (fd != socket_->fd()) {
        char text[96];
        std::snprintf(text, sizeof text, "TransparentSocketIO::inputReady(): not my fd: %d", fd);
        QD_FAIL(text);
    }
    QD_ASSERT(reader_, "TransparentSocketIO::inputReady(): got no reader");
    // The reader may let go of this channel from its callback; the flag on
    // this frame tells, and is passed on to an outer call of this function
    // that a nested dispatch pass may have interrupted.
    bool destroyed = false;
    bool* const outer = destroyed_;
    destroyed_ = &destroyed;
    // A count from an earlier pass may be stale, because readWaiting takes bytes without lowering
    // it.
    knownWaiting_ = 0;
    // The bound lets other descriptors have their turn even when a peer sends without pause.
    for (int round = 0; round < MAX_READ_ROUNDS; ++round) {
        // Cleared each round, so a reader that returns without reading ends the rounds instead of
        // repeating on the previous round's result.
        lastReadFilled_ = false;
        reader_->inputReady(this);
        // From here only locals may be used, as the members are gone; an outer call on the same
        // channel learns of it through its own flag.
        if (destroyed) {
            if (outer) *outer = true;
            return IOResult::DONE;
        }
        // A reader that asked for the next pass (input it holds already)
        // gets it there; another round could consume that input first and
        // leave the next pass a read that waits.
        if (!reader_ || !lastReadFilled_ || loop_()->isReady(fd, DISPATCH_READ) || !inputWaiting_())
            break;
    }
    // Leaving the pointer on this frame's flag would make a later destructor write into a dead
    // stack frame.
    destroyed_ = outer;
    return IOResult::DONE;
}

bool TransparentSocketIO::inputWaiting_() {
    // One look at the receive queue covers the reads its count allows.
    if (knownWaiting_ > 0) return true;
    int waiting = 0;
    // If the count cannot be had, the rounds simply end and the loop's next wait decides.
    if (ioctl(socket_->fd(), FIONREAD, &waiting) < 0) return false;
    knownWaiting_ = waiting;
    return waiting > 0;
}

AwaitResult TransparentSocketIO::awaitInput(int fd, const timeval* limit) {
    // With a writer registered, waiting inside a read would hold up its output events, so the loop
    // has to do the waiting.
    if (fd != socket_->fd() || !reader_ || writer_) return AwaitResult::UNSUPPORTED;
    // As in inputReady: the reader may let go of this channel.
    bool destroyed = false;
    bool* const outer = destroyed_;
    destroyed_ = &destroyed;
    const AwaitResult result = reader_->serveAwaitedInput(this, limit);
    if (destroyed) {
        if (outer) *outer = true;
        // result is a local copy, so it can still be returned after the channel is gone.
        return result;
    }
    destroyed_ = outer;
    return result;
}

IOResult TransparentSocketIO::outputReady(int fd) {
    QD_ASSERT(fd == socket_->fd(), "TransparentSocketIO::outputReady(): not my fd");
    QD_ASSERT(writer_, "TransparentSocketIO::outputReady(): got no writer");
    // Nothing of this object is used after the callback, so no destruction flag is needed here.
    writer_->outputReady(this);
    return IOResult::DONE;
}
