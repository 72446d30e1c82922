#ifndef QD_COMMON_DISPATCH_CONNECT_H
#define QD_COMMON_DISPATCH_CONNECT_H

#include <list>

#include "common/Dispatch/iohandler.h"
#include "common/utils/inetaddr.h"
#include "common/utils/inetsocket.h"

// One background connect: where to, the user's number for it (to cancel it)
// and a time-out in seconds (0 or less: none).
struct ConnectTarget {
    ConnectTarget() = default;
    ConnectTarget(const INETAddress& a, int i = -1, int t = 0) : address(a), id(i), timeout(t) {}
    INETAddress address;
    int id = -1;
    int timeout = 0;
};

class ConnecterUser {
  public:
    virtual void connected(const ConnectTarget& target, const SmartPtr<INETSocket>& socket) = 0;
    virtual void connectError(const ConnectTarget& target) = 0;

  protected:
    ~ConnecterUser() = default;
};

class Connecter;

// A non-blocking connect in progress.  The loop reports the socket writable
// when the connect has finished either way; the time-out ends it sooner.
class ConnectRequest : public IOHandler {
  public:
    ConnectRequest(ConnecterUser* user, const ConnectTarget& target, Connecter* connecter);
    ~ConnectRequest() override;

    IOResult outputReady(int fd) override;
    void timerExpired(long sec, long usec) override;

    bool valid() const { return fd_ >= 0; }
    ConnecterUser* user() const { return user_; }
    const ConnectTarget& target() const { return target_; }

  private:
    void release_();

    ConnecterUser* user_;
    ConnectTarget target_;
    Connecter* connecter_;
    int fd_ = -1;
};

// Opens TCP connections without blocking the process.
class Connecter {
  public:
    static Connecter* instance();

    // True when the connect is under way: the user is called back exactly
    // once unless it cancels.  False when it failed at once (no callback).
    bool beginRequest(ConnecterUser* user, const ConnectTarget& target);
    // Cancels the user's requests with that target id, or all of the user's
    // requests when id is below 0; no callback follows.  True when any was.
    bool cancelRequest(ConnecterUser* user, int id);
    int pending() const { return int(requests_.size()); }

  private:
    friend class ConnectRequest;
    // Takes the request out of the list and destroys it.
    void finish_(ConnectRequest* request);

    std::list<ConnectRequest*> requests_;
};

#endif
