#ifndef QD_COMMON_DISPATCH_TIFDIRECT_H
#define QD_COMMON_DISPATCH_TIFDIRECT_H

#include <vector>

#include "common/Dispatch/connect.h"
#include "common/Dispatch/tif.h"

// A non-blocking request the connecter is working on.
struct PendingConnect {
    int number = -1;
    TIOINETRequestPtr request;
    bool operator==(const PendingConnect& other) const { return number == other.number; }
    bool operator<(const PendingConnect& other) const { return number < other.number; }
};

// The factory that connects straight to the target: a blocking request with
// a blocking connect, a non-blocking one in the background through the
// connecter.
class TIOINETFactoryDirect : public TIOINETFactory, public ConnecterUser {
  public:
    TIOINETFactoryDirect() = default;
    ~TIOINETFactoryDirect() override;

    void start() override {}
    void stop() override {}
    TIOINETResponsePtr connect(const TIOINETRequestPtr& request) override;
    void do_cancel_(TIOINETRequest* request) override;

    void connected(const ConnectTarget& target, const SmartPtr<INETSocket>& socket) override;
    void connectError(const ConnectTarget& target) override;

    int pending() const { return int(pending_.size()); }

  private:
    TIOINETResponsePtr makeBlocking_(const TIOINETRequestPtr& request);
    TIOINETResponsePtr makeNonBlocking_(const TIOINETRequestPtr& request);
    // Removes and returns the pending request of that id (the assertion
    // texts name the calling operation).
    TIOINETRequestPtr takePending_(int id, const char* operation);

    std::vector<PendingConnect> pending_;
};

#endif
