#ifndef QD_COMMON_DISPATCH_TIF_H
#define QD_COMMON_DISPATCH_TIF_H

#include <vector>

#include "common/Dispatch/tio.h"
#include "common/Dispatch/tioinetattr.h"
#include "common/utils/connectreport.h"
#include "common/utils/smartptr.h"

class TIOINETFactory;
class TIOINETResponse;

// The issuer of a non-blocking connection request.
class TIOINETRequestUser {
  public:
    virtual void tioInetResponse(const SmartPtr<TIOINETResponse>& response) = 0;

  protected:
    ~TIOINETRequestUser() = default;
};

// One TCP connection request.  Without an issuer it is blocking: the answer
// comes back from the factory's connect.  With one, the answer may come later
// from a dispatch pass, and the issuer can cancel it until then. Either
// connect ends after the opening's limit (openingLimitSeconds()).
class TIOINETRequest : public RefCountedMTSafe {
  public:
    TIOINETRequest(const TIOINETAttributes& target, TIOINETRequestUser* issuer, bool overlapped);

    // Withdraws a pending non-blocking request; no answer follows.
    void cancel(TIOINETRequestUser* cancellor);

    int number() const { return number_; }
    const TIOINETAttributes& target() const { return target_; }
    TIOINETRequestUser* issuer() const { return issuer_; }
    TIOINETFactory* worker() const { return worker_; }
    bool overlapped() const { return overlapped_; }
    void worker(TIOINETFactory* factory) { worker_ = factory; }

  private:
    int number_;
    TIOINETAttributes target_;
    TIOINETRequestUser* issuer_;
    TIOINETFactory* worker_ = nullptr;
    bool overlapped_;
};

// The answer to a request: a connected channel (error 0) or an error.
class TIOINETResponse : public RefCountedMTSafe {
  public:
    enum Error {
        CONNECTED = 0,
        NOT_MINE = 1,         // this factory does not take the request
        FAILED = 2,           // connecting failed, or no factory took it
        NO_LOCAL_ADDRESS = 3  // connected, but this end's address was not to be had
    };

    TIOINETResponse(TIOINETRequest* request, const TransparentIOPtr& io,
                    const TIOINETEndpoints& endpoints);
    // systemError: the errno that made a connect fail, 0 when none is known;
    // tries: what the connect to each of the target's addresses met.
    TIOINETResponse(TIOINETRequest* request, int error, int systemError = 0,
                    const std::vector<ConnectTry>& tries = {});

    const TransparentIOPtr& io() const { return io_; }
    const TIOINETEndpoints& endpoints() const { return endpoints_; }
    int error() const { return error_; }
    int systemError() const { return systemError_; }
    const std::vector<ConnectTry>& tries() const { return tries_; }
    TIOINETRequest* request() const { return request_; }

  private:
    TransparentIOPtr io_;
    TIOINETEndpoints endpoints_;
    int error_;
    int systemError_ = 0;
    std::vector<ConnectTry> tries_;
    TIOINETRequest* request_;  // kept alive by the issuer
};

typedef SmartPtr<TIOINETRequest> TIOINETRequestPtr;
typedef SmartPtr<TIOINETResponse> TIOINETResponsePtr;

// Makes connections.  connect answers a blocking request always; a
// non-blocking one either at once or, after returning nil, exactly once
// through the issuer unless it is cancelled first.
class TIOINETFactory : public RefCountedMTSafe {
  public:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual TIOINETResponsePtr connect(const TIOINETRequestPtr& request) = 0;
    virtual void do_cancel_(TIOINETRequest* request) = 0;

  protected:
    void set_worker_(const TIOINETRequestPtr& request);
};

#endif
