/*
 * Runs an event loop over select(): a pass finds ready descriptors, reaps children if one was
 * signalled, calls the linked handlers and then expires timers. Readiness comes from the ready_
 * sets if they hold anything, otherwise from a wait, which a sole reading handler may carry out
 * itself through awaitInput. registered_ says what to wait for, handlers_ whom to call, and nfds_
 * bounds the scans over both. wakeUp and childSignalled only set flags, which the pass acts on.
 */
#include "common/Dispatch/dispatcher.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/Dispatch/eventdispatcher_unix.h"
#include "common/Dispatch/iohandler.h"
#include "common/utils/qdassert.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"

namespace {

const char* const maskTrace[] = {
    "Dispatcher_UNIX::notify(): readmask, fd: %d",
    "Dispatcher_UNIX::notify(): writemask, fd: %d",
    "Dispatcher_UNIX::notify(): exceptmask, fd: %d",
};

// The mask is used as an index into the three sets and handler tables, so a value outside 0 to 2
// must not get further.
void checkMask(int mask) {
    if (mask < 0 || mask > 2) std::abort();
}

int countBits(const fd_set& set, int nfds) {
    int count = 0;
    for (int fd = 0; fd < nfds; ++fd)
        if (FD_ISSET(fd, &set)) ++count;
    return count;
}

bool anyBit(const fd_set& set, int nfds) {
    for (int fd = 0; fd < nfds; ++fd)
        if (FD_ISSET(fd, &set)) return true;
    return false;
}

IOResult callHandler(IOHandler* handler, int mask, int fd) {
    switch (mask) {
        case DISPATCH_READ:
            return handler->inputReady(fd);
        case DISPATCH_WRITE:
            return handler->outputReady(fd);
        default:
            return handler->exceptionReady(fd);
    }
}

}  // namespace

// A constant-initialised pointer: safe to reach from any static initialiser.
static Dispatcher* theDispatcher = nullptr;

Dispatcher* Dispatcher::instance() {
    if (!theDispatcher) theDispatcher = new Dispatcher;
    return theDispatcher;
}

// Only the pointer changes: the earlier dispatcher is not destroyed, and after a null the next
// instance() makes a new one.
void Dispatcher::instance(Dispatcher* dispatcher) {
    QD_TRACEF("DEB_DISP", "Dispatcher::instance(Dispatcher*)");
    theDispatcher = dispatcher;
}

Dispatcher::Dispatcher() {
    QD_TRACEF("DEB_DISP", "Dispatcher::Dispatcher()");
    for (int mask = 0; mask < MASKS; ++mask) {
        FD_ZERO(&registered_[mask]);
        FD_ZERO(&ready_[mask]);
        FD_ZERO(&savedRegistered_[mask]);
        FD_ZERO(&savedReady_[mask]);
    }
    limit_ = sysconf(_SC_OPEN_MAX);
    if (limit_ == -1) {
        std::perror("Dispatcher_UNIX::Dispatcher_UNIX():sysconf");
        std::abort();
    }
    // An fd_set has room for FD_SETSIZE descriptors only. With a system limit of 65536 and an
    // FD_SETSIZE of 1024, limit_ becomes 1024, which also sizes the handler tables.
    if (limit_ > FD_SETSIZE) limit_ = FD_SETSIZE;
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::Dispatcher_UNIX(): max. # of file descriptors: %ld",
              limit_);
    for (auto& table : handlers_) table.assign(size_t(limit_), nullptr);
}

Dispatcher::~Dispatcher() {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::~Dispatcher_UNIX()");
    // The channel unlinks its descriptor from this loop, so it goes first.
    channel_.reset();
}

// There is one handler for each pair of descriptor and mask; linking the pair again replaces the
// handler.
void Dispatcher::link(int fd, int mask, IOHandler* handler) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::link(): fd: %d, mask: %d, handler: %s", fd, mask,
              tracePointer(handler).c_str());
    if (fd >= limit_) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Dispatcher_UNIX::link(): too big a file number: %d; max was: %ld", fd,
                      limit_);
        QD_FAIL(text);
    }
    QD_ASSERT(fd >= 0, "Dispatcher_UNIX::link(): negative file number");
    checkMask(mask);
    FD_SET(fd, &registered_[mask]);
    handlers_[mask][size_t(fd)] = handler;
    // nfds_ is one more than the highest linked descriptor, as select() expects: linking 7 makes
    // it at least 8.
    if (fd + 1 > nfds_) nfds_ = fd + 1;
    if (saved_) {
        // Takes effect when the saved masks come back.
        FD_SET(fd, &savedRegistered_[mask]);
        FD_CLR(fd, &registered_[mask]);
    }
}

IOHandler* Dispatcher::handler(int fd, int mask) const {
    checkMask(mask);
    if (fd < 0 || fd >= limit_) return nullptr;
    return handlers_[mask][size_t(fd)];
}

void Dispatcher::unlink(int fd) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::unlink(): fd: %d", fd);
    QD_ASSERT(fd < limit_, "Dispatcher_UNIX::unlink(): too big a file number");
    if (fd < 0) return;
    // The saved masks are cleared as well below, or restoreMasks would bring the descriptor back
    // without a handler.
    detach_(fd);
    if (saved_)
        for (auto& set : savedRegistered_) FD_CLR(fd, &set);
}

void Dispatcher::unlink(int fd, int mask) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::unlink(): fd: %d, mask: %d", fd, mask);
    // Unlike the form without a mask, this one ignores a descriptor that is too big instead of
    // asserting.
    if (fd < 0 || fd >= limit_ || mask < 0 || mask >= MASKS) return;
    detach_(fd, mask);
    if (saved_) FD_CLR(fd, &savedRegistered_[mask]);
}

void Dispatcher::detach_(int fd) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::detach(%d)", fd);
    for (int mask = 0; mask < MASKS; ++mask) {
        FD_CLR(fd, &registered_[mask]);
        handlers_[mask][size_t(fd)] = nullptr;
    }
    shrinkNfds_(fd);
}

void Dispatcher::detach_(int fd, int mask) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::detach(%d,%d)", fd, mask);
    FD_CLR(fd, &registered_[mask]);
    handlers_[mask][size_t(fd)] = nullptr;
    shrinkNfds_(fd);
}

// Only the removal of the top descriptor can lower the bound. With 3 and 7 linked nfds_ is 8;
// detaching 7 steps it down to 4, while detaching 3 leaves it at 8.
void Dispatcher::shrinkNfds_(int fd) {
    if (nfds_ != fd + 1) return;
    while (nfds_ > 0 && !linked_(nfds_ - 1)) --nfds_;
}

// Asks the handler tables and not registered_, whose bits are set aside while replaced masks are
// in force.
bool Dispatcher::linked_(int fd) const {
    for (const auto& table : handlers_)
        if (table[size_t(fd)]) return true;
    return false;
}

// Marks the descriptor to be served by a coming pass without waiting; false when no handler is
// linked for that mask.
bool Dispatcher::setReady(int fd, int mask) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::setReady(): fd: %d, mask: %d", fd, mask);
    if (!handler(fd, mask)) return false;
    FD_SET(fd, &ready_[mask]);
    return true;
}

bool Dispatcher::isReady(int fd, int mask) const {
    checkMask(mask);
    return fd >= 0 && fd < limit_ && FD_ISSET(fd, &ready_[mask]);
}

// Puts temporary masks in force and sets the present ones aside, with nothing marked ready. The
// handler tables stay as they are, so callbacks still go to the linked handlers. There is one
// level of saving: a second call before restoreMasks would overwrite the saved masks.
void Dispatcher::replaceMasks(const fd_set& read, const fd_set& write, const fd_set& except) {
    saved_ = true;
    for (int mask = 0; mask < MASKS; ++mask) {
        savedRegistered_[mask] = registered_[mask];
        savedReady_[mask] = ready_[mask];
        FD_ZERO(&ready_[mask]);
    }
    registered_[0] = read;
    registered_[1] = write;
    registered_[2] = except;
}

// Ready marks made since replaceMasks are lost here, since the saved ready sets replace them.
void Dispatcher::restoreMasks() {
    saved_ = false;
    for (int mask = 0; mask < MASKS; ++mask) {
        registered_[mask] = savedRegistered_[mask];
        ready_[mask] = savedReady_[mask];
    }
}

// The flag stays up until waitForDescriptors_ clears it, so a wake-up that comes before the wait
// still ends that wait at once.
void Dispatcher::wakeUp() {
    wake_ = 1;
}

void Dispatcher::startTimer(long sec, long usec, IOHandler* handler) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::startTimer(): handler: %s",
              tracePointer(handler).c_str());
    // Timers are stored by the time at which they fall due, not by their length, so they can be
    // compared directly with a deadline.
    timers_.insert(timepair::sum(timepair::now(), timeval{sec, usec}), handler);
}

void Dispatcher::stopTimer(IOHandler* handler) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::stopTimer(): handler: %s",
              tracePointer(handler).c_str());
    timers_.remove(handler);
}

bool Dispatcher::dispatch() {
    return dispatchPass_(nullptr);
}

// Gives back in sec and usec what is left of the limit: with 5 seconds allowed and 2 spent, 3
// remain. When the pass took longer than the limit, both become 0.
bool Dispatcher::dispatch(long& sec, long& usec) {
    const timeval limit{sec, usec};
    const timeval start = timepair::now();
    bool result = dispatchPass_(&limit);
    const timeval elapsed = timepair::difference(timepair::now(), start);
    timeval left{0, 0};
    if (timepair::later(limit, elapsed)) left = timepair::difference(limit, elapsed);
    sec = left.tv_sec;
    usec = left.tv_usec;
    return result;
}

// One pass of the loop; a null limit means no time limit. The result is true when a descriptor was
// ready or a handler served its own input, so a pass that only ran timers or reaped children
// returns false.
bool Dispatcher::dispatchPass_(const timeval* limit) {
    // A stop now ends every wait: the pass neither waits nor serves.
    if (stopNow()) return false;
    fd_set pass[MASKS];
    for (auto& set : pass) FD_ZERO(&set);
    int n = 0;
    bool served = false;
    // Descriptors already marked ready are taken without a wait, and no others are polled in this
    // pass.
    if (readyPending_()) {
        n = takeReady_(pass);
    } else {
        timeval deadline;
        // The limit becomes a fixed point in time, so that a wait in awaitSoleInput_ followed by
        // one in select() does not use it twice.
        if (limit) deadline = timepair::sum(timepair::now(), *limit);
        const timeval* end = limit ? &deadline : nullptr;
        const AwaitResult waited = awaitSoleInput_(limit, end);
        served = waited == AwaitResult::SERVED;
        // A receive time-out may end up to a clock tick early, and a signal
        // ends the read: select() waits out what is left of the limit.
        const bool over =
            waited == AwaitResult::TIMED_OUT && end && !timepair::later(*end, timepair::now());
        if (!served && !over) n = waitForDescriptors_(pass, end);
    }
    if (childFlag_) {
        // Cleared before reaping, so a child signalled during waitForChild_ raises the flag again
        // for the next pass.
        childFlag_ = 0;
        waitForChild_();
    }
    notify_(pass, n);
    return served || n != 0;
}

// Lets the only reading handler wait for its own input in place of select(). UNSUPPORTED sends the
// pass to select(), which is needed when a wake-up is pending, a child is registered or a timer
// could fall due first. Without a deadline any timer rules it out.
AwaitResult Dispatcher::awaitSoleInput_(const timeval* limit, const timeval* deadline) {
    if (wake_ || childFlag_ || children_.count() > 0) return AwaitResult::UNSUPPORTED;
    // A timer due within the limit must end the wait in time.
    if (!timers_.empty() && (!deadline || !timepair::later(timers_.earliest(), *deadline)))
        return AwaitResult::UNSUPPORTED;
    const int fd = soleReadDescriptor_();
    if (fd < 0) return AwaitResult::UNSUPPORTED;
    return handlers_[DISPATCH_READ][size_t(fd)]->awaitInput(fd, limit);
}

// Returns -1 unless exactly one descriptor is registered for reading and none for writing or
// exceptions.
int Dispatcher::soleReadDescriptor_() const {
    if (anyBit(registered_[DISPATCH_WRITE], nfds_) || anyBit(registered_[DISPATCH_EXCEPT], nfds_))
        return -1;
    int sole = -1;
    for (int fd = 0; fd < nfds_; ++fd) {
        if (!FD_ISSET(fd, &registered_[DISPATCH_READ])) continue;
        if (sole >= 0) return -1;
        sole = fd;
    }
    // The handler is checked because replaceMasks can register a descriptor for which none is
    // linked.
    return sole >= 0 && handlers_[DISPATCH_READ][size_t(sole)] ? sole : -1;
}

bool Dispatcher::readyPending_() const {
    for (const auto& set : ready_)
        if (anyBit(set, nfds_)) return true;
    return false;
}

// Moves the ready marks into the pass, emptying them so that each mark is served once. The count
// is of bits, as with select(): a descriptor ready for both reading and writing adds 2.
int Dispatcher::takeReady_(fd_set pass[MASKS]) {
    int n = 0;
    for (int mask = 0; mask < MASKS; ++mask) {
        pass[mask] = ready_[mask];
        FD_ZERO(&ready_[mask]);
        n += countBits(pass[mask], nfds_);
    }
    return n;
}

// Waits until a descriptor is ready, the time is up, a wake-up comes or a stop now stands, and
// returns the number of bits left for notify_ to serve.
int Dispatcher::waitForDescriptors_(fd_set pass[MASKS], const timeval* deadline) {
    // The stop descriptor is watched for reading beside the linked ones; it
    // is never linked, and readable only while a stop now stands.
    const int stopFd = watchedStopDescriptor_();
    // With a stop descriptor of 9 and nfds_ at 6, select() has to look at 10 descriptors.
    const int nfds = stopFd >= nfds_ ? stopFd + 1 : nfds_;
    int n = 0;
    while (!wake_ && !stopNow()) {
        // select() overwrites the sets it is given, so they are filled afresh for each attempt;
        // the time-out is worked out again too, so a retry does not extend the deadline.
        for (int mask = 0; mask < MASKS; ++mask) pass[mask] = registered_[mask];
        if (stopFd >= 0) FD_SET(stopFd, &pass[DISPATCH_READ]);
        timeval wait;
        n = wait_(pass, nfds, nextWaitTimeout_(deadline, wait));
        if (n >= 0) break;
        // One closed descriptor makes the whole select() fail, so the invalid ones are dropped
        // before the next attempt. Other errors, such as an interrupting signal, just lead to
        // another attempt.
        if (errno == EBADF) dropInvalidDescriptors_();
    }
    // The stop descriptor has no handler here, so its bit and its share of the count are taken out
    // before notify_ sees them.
    if (n > 0 && stopFd >= 0 && FD_ISSET(stopFd, &pass[DISPATCH_READ])) {
        FD_CLR(stopFd, &pass[DISPATCH_READ]);
        --n;
    }
    if (n < 0 || stopNow()) {
        // A wake-up ended a failed wait, or a stop now any wait: nothing in
        // the pass sets is to be served.
        for (int mask = 0; mask < MASKS; ++mask) FD_ZERO(&pass[mask]);
        if (n > 0) n = 0;
    }
    // The wake-up has done its work once this wait is over; left up, the flag would end the next
    // wait as well.
    wake_ = 0;
    return n;
}

int Dispatcher::wait_(fd_set sets[MASKS], int nfds, const timeval* timeout) {
    return Dispatcher_UNIX::wait(sets, nfds, timeout);
}

// A descriptor at or above limit_ does not fit an fd_set, so it is treated as no descriptor at
// all.
int Dispatcher::watchedStopDescriptor_() const {
    const int fd = stopDescriptor();
    return fd < limit_ ? fd : -1;
}

// Picks the shorter of the time left to the deadline and the time to the earliest timer: with 5
// seconds left and a timer due in 2, the wait is 2. The result points to the caller's wait, or is
// null when neither applies, which lets select() wait without limit.
const timeval* Dispatcher::nextWaitTimeout_(const timeval* deadline, timeval& wait) const {
    const timeval now = timepair::now();
    bool limited = false;
    if (deadline) {
        // What is left of the caller's limit; never negative, which select()
        // would refuse on every attempt.
        wait =
            timepair::later(*deadline, now) ? timepair::difference(*deadline, now) : timeval{0, 0};
        limited = true;
    }
    if (!timers_.empty()) {
        // A timer that is already due gives a zero wait, so select() only polls and notify_ can
        // expire it.
        const timeval untilTimer = timepair::later(timers_.earliest(), now)
                                       ? timepair::difference(timers_.earliest(), now)
                                       : timeval{0, 0};
        if (!limited || timepair::later(wait, untilTimer)) wait = untilTimer;
        limited = true;
    }
    return limited ? &wait : nullptr;
}

void Dispatcher::dropInvalidDescriptors_() {
    // Every linked descriptor is probed, whatever its masks: a closed
    // descriptor linked only for writing would otherwise fail every select().
    for (int fd = 0; fd < nfds_; ++fd) {
        if (!linked_(fd)) continue;
        bool masks[MASKS];
        for (int mask = 0; mask < MASKS; ++mask) masks[mask] = handlers_[mask][size_t(fd)];
        if (Dispatcher_UNIX::isInvalid(fd, masks)) {
            // This may lower nfds_ during the loop, which is harmless: no linked descriptor is
            // left above the new bound.
            detach_(fd);
            for (auto& set : ready_) FD_CLR(fd, &set);
        }
    }
}

// Goes through the descriptors in rising order, reading, writing and exceptions for each, and
// stops once n bits have been served. Callbacks may link or unlink meanwhile: nfds_ is read again
// at each step, and the pass sets are a copy.
void Dispatcher::notify_(fd_set pass[MASKS], int n) {
    for (int fd = 0; fd < nfds_ && n > 0; ++fd) {
        for (int mask = 0; mask < MASKS; ++mask) {
            if (!FD_ISSET(fd, &pass[mask])) continue;
            serve_(fd, mask);
            --n;
        }
    }
    // Timers run after the descriptors, also in a pass where none was ready.
    if (!timers_.empty()) timers_.expire(timepair::now());
}

void Dispatcher::serve_(int fd, int mask) {
    QD_TRACEF("DEB_DISP", maskTrace[mask], fd);
    // Looked up only now: an earlier callback of this pass may have unlinked it.
    IOHandler* target = handlers_[mask][size_t(fd)];
    if (!target) {
        QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::notify(): nil handler");
        return;
    }
    switch (callHandler(target, mask, fd)) {
        // The descriptor is dropped for all three masks, not only for the one just served.
        case IOResult::DETACH:
            detach_(fd);
            break;
        case IOResult::AGAIN:
            // The mark makes the next pass call this handler again without waiting, for instance
            // when it has more input to work on.
            FD_SET(fd, &ready_[mask]);
            break;
        case IOResult::DONE:
            break;
    }
}

void Dispatcher::registerChild(int pid, ChildHandler* handler) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::registerChild(): handler: %s ...",
              tracePointer(handler).c_str());
    QD_ASSERT(handler, "Dispatcher_UNIX::registerChild(): nil handler");
    children_.insert(pid, handler);
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::registerChild(): done");
}

void Dispatcher::unregisterChild(int pid) {
    children_.remove(pid);
}

// Does no reaping itself: one flag asks the pass to do it, the other ends the wait so that the
// pass gets there.
void Dispatcher::childSignalled() {
    childFlag_ = 1;
    wake_ = 1;
}

// Several children may have ended behind a single flag, so this goes on until waitpid has no more
// to report; WNOHANG keeps it from blocking on those still running.
void Dispatcher::waitForChild_() {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::waitForChild()");
    for (;;) {
        int status = 0;
        // Asking for any child also reaps those that were never registered; their status is
        // dropped.
        int pid = waitpid(-1, &status, WNOHANG);
        // A result of 0 means that children remain but none has ended. An interrupted call goes
        // round again: its negative pid finds no entry, and the loop continues.
        if (pid == 0 || (pid < 0 && errno != EINTR)) break;
        QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::waitForChild(): pid: %d", pid);
        const ChildEntry* entry = pid > 0 ? children_.find(pid) : nullptr;
        if (!entry) continue;
        QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::waitForChild(): handler: %s",
                  tracePointer(entry->handler).c_str());
        entry->handler->childExited(pid, status);
    }
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::waitForChild(): done");
}

// The event channel is made on first use, so a dispatcher that handles no events never has one.
QDEventDispatcher_UNIX* Dispatcher::eventChannel_() {
    if (!channel_) channel_.reset(new QDEventDispatcher_UNIX(this));
    return channel_.get();
}

void Dispatcher::registerEventHandler(void* object, int type, QDEventHandler* handler) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::registerEventHandler(object: %s,type:%d,handler:%s)",
              tracePointer(object).c_str(), type, tracePointer(handler).c_str());
    eventChannel_()->registerHandler(object, type, handler);
}

void Dispatcher::unregisterEventHandler(void* object, int type) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::unregisterEventHandler(object:%s,type:%d)",
              tracePointer(object).c_str(), type);
    eventChannel_()->unregisterHandler(object, type);
}

void Dispatcher::sendEvent(const QDEvent& event) {
    QD_TRACEF("DEB_DISP", "Dispatcher_UNIX::sendEvent()");
    eventChannel_()->send(event);
}

// Before the channel exists nothing can have been sent, hence the 0; asking for the count does not
// create it.
int Dispatcher::eventsSent() const {
    return channel_ ? channel_->sentCount() : 0;
}
int Dispatcher::eventsReceived() const {
    return channel_ ? channel_->receivedCount() : 0;
}
