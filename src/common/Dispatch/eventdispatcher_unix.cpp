/*
 * Carries posted events through a socket pair back into the loop of the same process. A send
 * writes the bytes of the event to one end; the loop sees the other end readable and calls
 * inputReady, which collects a whole event and looks up its handler by type and then by object
 * address. Registration may change between the two steps, so the handler is chosen at delivery,
 * not at sending.
 */
#include "common/Dispatch/eventdispatcher_unix.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/eventhandler.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

void checkType(int type) {
    QD_ASSERT(type >= 0 && type < QDEventDispatcher_UNIX::TYPES,
              "QDEventDispatcher_UNIX: event type outside 0 to 3");
}

}  // namespace

QDEventDispatcher_UNIX::QDEventDispatcher_UNIX(Dispatcher* owner) : owner_(owner) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) < 0) {
        // Saved first because perror() may itself change errno.
        int error = errno;
        std::perror("QDEventDispatcher_UNIX::QDEventDispatcher_UNIX(): socketpair()");
        char text[128];
        std::snprintf(text, sizeof text,
                      "QDEventDispatcher_UNIX::QDEventDispatcher_UNIX(): socketpair() failed, "
                      "errno was: %d",
                      error);
        QD_FAIL(text);
    }
    writeFd_ = pair[0];
    readFd_ = pair[1];
    // Non-blocking, so that a call without pending data returns with EAGAIN instead of holding up
    // the whole loop.
    fcntl(readFd_, F_SETFL, fcntl(readFd_, F_GETFL) | O_NONBLOCK);
    owner_->link(readFd_, DISPATCH_READ, this);
}

QDEventDispatcher_UNIX::~QDEventDispatcher_UNIX() {
    // Unlinked while the descriptor is still open: the loop must not keep a number that is closed
    // or that a later open could reuse.
    owner_->unlink(readFd_);
    close(readFd_);
    close(writeFd_);
}

void QDEventDispatcher_UNIX::registerHandler(void* object, int type, QDEventHandler* handler) {
    checkType(type);
    // A second handler for the same object and type does not replace the first: emplace leaves the
    // existing entry alone and reports false.
    if (!handlers_[type].emplace(object, handler).second) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "QDEventDispatcher_UNIX::registerHandler(object:%s,type:%d,handler:%s): "
                      "already have a handler for this object",
                      tracePointer(object).c_str(), type, tracePointer(handler).c_str());
        QD_FAIL(text);
    }
}

void QDEventDispatcher_UNIX::unregisterHandler(void* object, int type) {
    checkType(type);
    if (handlers_[type].erase(object) == 0) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "QDEventDispatcher_UNIX::unregisterHandler(object:%s,type:%d): "
                      "do not have a handler registered",
                      tracePointer(object).c_str(), type);
        QD_FAIL(text);
    }
}

void QDEventDispatcher_UNIX::send(const QDEvent& event) {
    QD_VERBOSE_LINE("QDEventDispatcher_UNIX::send()");
    checkType(event.type);
    const char* data = reinterpret_cast<const char*>(&event);
    size_t done = 0;
    // A stream socket may take fewer bytes than asked, so the loop goes on from the first
    // unwritten byte. A signal before any byte was taken just repeats the write.
    while (done < sizeof event) {
        ssize_t written = write(writeFd_, data + done, sizeof event - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "QDEventDispatcher_UNIX::send(): write error; errno was: %d", errno);
            QD_FAIL(text);
        }
        done += size_t(written);
    }
    ++sent_;
}

IOResult QDEventDispatcher_UNIX::inputReady(int fd) {
    QD_VERBOSE_LINE("QDEventDispatcher_UNIX::inputReady(%d)", fd);
    if (fd != readFd_) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "QDEventDispatcher_UNIX::inputReady(%d): not my fd; mine was: %d", fd,
                      readFd_);
        QD_FAIL(text);
    }
    // A partial event stays in event_ across calls. With a 16-byte event, a read of 10 sets
    // filled_ to 10, and the next call asks for the 6 missing bytes only, so it can never run into
    // the following event.
    char* buffer = reinterpret_cast<char*>(&event_);
    ssize_t got = read(readFd_, buffer + filled_, sizeof event_ - filled_);
    // Nothing was taken, so filled_ stands and the loop calls again when input is there.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return IOResult::DONE;
    if (got < 0) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "QDEventDispatcher_UNIX::inputReady(): read error; errno was: %d", errno);
        QD_FAIL(text);
    }
    QD_ASSERT(got != 0, "QDEventDispatcher_UNIX::inputReady(): eof (?)");
    filled_ += size_t(got);
    if (filled_ < sizeof event_) {
        QD_VERBOSE_LINE("QDEventDispatcher_UNIX::inputReady(): incomplete event");
        return IOResult::DONE;
    }
    // Reset before the handler runs: a pass run from inside the handler may call inputReady again,
    // which must start on a fresh event.
    filled_ = 0;
    ++received_;
    // Such a nested call overwrites event_, so the handler gets a copy of its own.
    const QDEvent event = event_;
    QD_VERBOSE_LINE("QDEventDispatcher_UNIX::inputReady(): event complete: type %d, object %s",
                    event.type, tracePointer(event.object).c_str());
    auto found = handlers_[event.type].find(event.object);
    // The handler may have been unregistered after the event was sent. The event is then dropped,
    // though received_ has counted it.
    if (found == handlers_[event.type].end()) {
        QD_VERBOSE_LINE("QDEventDispatcher_UNIX::inputReady(): discarding event");
        return IOResult::DONE;
    }
    found->second->handleEvent(event);
    return IOResult::DONE;
}
