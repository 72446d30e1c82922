/*
 * Runs TCP connects in the background: beginRequest makes a ConnectRequest, which starts a
 * non-blocking connect and links its socket for writing, and the dispatcher later calls
 * outputReady or timerExpired on it. Both copy what they still need, have the Connecter destroy
 * the request and only then call the user. The Connecter owns the requests in its list; one that
 * fails in its constructor never gets there.
 */
#include "common/Dispatch/connect.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/Dispatch/dispatcher.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

// Each early return leaves fd_ at -1, which is how valid() tells beginRequest that the connect
// failed at once.
ConnectRequest::ConnectRequest(ConnecterUser* user, const ConnectTarget& target,
                               Connecter* connecter)
    : user_(user), target_(target), connecter_(connecter) {
    QD_ASSERT(user, "ConnectRequest::ConnectRequest(): no-one to call back");
    QD_ASSERT(target.address.isSet(), "ConnectRequest::ConnectRequest(): no or invalid address");
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        std::perror("ConnectRequest::ConnectRequest(): ::socket()");
        return;
    }
    if (setBlocking(fd, false) != 0) {
        close(fd);
        return;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect that has yet to finish, so it
    // does not count as a failure.
    if (connect(fd, target.address.sockAddr(), INETAddress::sockAddrLength()) != 0 &&
        errno != EINPROGRESS) {
        std::perror("ConnectRequest::ConnectRequest(): ::connect()");
        close(fd);
        return;
    }
    fd_ = fd;
    // Writable once the connect has finished, also when it did so at once.
    Dispatcher::instance()->link(fd_, DISPATCH_WRITE, this);
    if (target_.timeout > 0) Dispatcher::instance()->startTimer(target_.timeout, 0, this);
}

// A request that never started, or whose callback has already taken the descriptor over, has fd_
// below 0 and nothing to release.
ConnectRequest::~ConnectRequest() {
    if (fd_ < 0) return;
    release_();
    close(fd_);
}

void ConnectRequest::release_() {
    Dispatcher::instance()->unlink(fd_);
    if (target_.timeout > 0) Dispatcher::instance()->stopTimer(this);
}

IOResult ConnectRequest::outputReady(int fd) {
    QD_VERBOSE_LINE("ConnectRequest::outputReady()");
    QD_ASSERT(fd == fd_, "ConnectRequest::outputReady(): not my file number");
    release_();
    // The local fd carries the descriptor on from here; with fd_ at -1 the destructor run by
    // finish_ does not close it.
    fd_ = -1;
    ConnecterUser* user = user_;
    const ConnectTarget target = target_;
    connecter_->finish_(this);  // destroys this request

    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // A socket turns writable after a failed connect too; only a connected one has a peer name, so
    // this call tells the two apart.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        if (errno != ENOTCONN && errno != ECONNREFUSED)
            std::perror("ConnectRequest::outputReady(): ::getpeername()");
        close(fd);
        user->connectError(target);
        return IOResult::DONE;
    }
    // As every client connection (INETSocket::connect): no request's last
    // piece waits for the peer's delayed acknowledgement of the one before.
    if (!sendWithoutDelay(fd))
        QD_VERBOSE_LINE("ConnectRequest::outputReady(): TCP_NODELAY not set");
    SmartPtr<INETSocket> socket(new INETSocket(fd, 1));
    user->connected(target, socket);
    return IOResult::DONE;
}

void ConnectRequest::timerExpired(long, long) {
    QD_VERBOSE_LINE("ConnectRequest::timerExpired()");
    // Unlinked before the close, because the system may give the same number to the next
    // descriptor opened.
    Dispatcher::instance()->unlink(fd_);
    close(fd_);
    fd_ = -1;
    ConnecterUser* user = user_;
    const ConnectTarget target = target_;
    connecter_->finish_(this);
    user->connectError(target);
}

Connecter* Connecter::instance() {
    static Connecter* connecter = new Connecter;
    return connecter;
}

bool Connecter::beginRequest(ConnecterUser* user, const ConnectTarget& target) {
    QD_ASSERT(target.address.isSet(), "Connecter::beginRequest(): invalid address");
    QD_ASSERT(user, "Connecter::beginRequest(): no callback specified");
    auto* request = new ConnectRequest(user, target, this);
    if (!request->valid()) {
        delete request;
        return false;
    }
    requests_.push_back(request);
    return true;
}

bool Connecter::cancelRequest(ConnecterUser* user, int id) {
    bool cancelled = false;
    for (auto position = requests_.begin(); position != requests_.end();) {
        ConnectRequest* request = *position;
        if (request->user() == user && (id < 0 || request->target().id == id)) {
            // Erasing first gives the next position, so the walk can go on; the delete then
            // unlinks and closes through the destructor.
            position = requests_.erase(position);
            delete request;
            cancelled = true;
        } else {
            ++position;
        }
    }
    return cancelled;
}

// The request calls this on itself, so it must not touch its own members afterwards.
void Connecter::finish_(ConnectRequest* request) {
    requests_.remove(request);
    delete request;
}
