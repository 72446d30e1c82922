/*
 * Numbers connection requests, ties each to the factory that works on it and carries the outcome
 * back in a response. A factory enters itself through set_worker_, and a later cancel by the
 * issuer goes to the factory that did so last.
 */
#include "common/Dispatch/tif.h"

#include "common/utils/mutexlock.h"
#include "common/utils/qdassert.h"

namespace {

QDMutexLock counterLock;
int nextNumber = 0;

int takeNumber() {
    // The old value is copied out before the guard lets go, so threads that create requests at the
    // same time get different numbers.
    QDMutexGuard guard(&counterLock);
    return nextNumber++;
}

}  // namespace

TIOINETRequest::TIOINETRequest(const TIOINETAttributes& target, TIOINETRequestUser* issuer,
                               bool overlapped)
    : number_(takeNumber()), target_(target), issuer_(issuer), overlapped_(overlapped) {}

void TIOINETRequest::cancel(TIOINETRequestUser* cancellor) {
    QD_ASSERT(issuer_,
              "TIOINETRequest::cancel(): cannot cancel a blocking request (actually, makes no "
              "sense at all)");
    QD_ASSERT(cancellor, "TIOINETRequest::cancel(): nil cancellor");
    QD_ASSERT(cancellor == issuer_, "TIOINETRequest::cancel(): cancellor is not my issuer");
    QD_ASSERT(worker_, "TIOINETRequest::cancel(): no worker yet set (am I not being issued yet?)");
    worker_->do_cancel_(this);
}

TIOINETResponse::TIOINETResponse(TIOINETRequest* request, const TransparentIOPtr& io,
                                 const TIOINETEndpoints& endpoints)
    : io_(io), endpoints_(endpoints), error_(CONNECTED), request_(request) {}

// An error answer has a nil channel; systemError and tries add detail where the factory knows it.
TIOINETResponse::TIOINETResponse(TIOINETRequest* request, int error, int systemError,
                                 const std::vector<ConnectTry>& tries)
    : error_(error), systemError_(systemError), tries_(tries), request_(request) {}

void TIOINETFactory::set_worker_(const TIOINETRequestPtr& request) {
    QD_ASSERT(request.ok(), "TIOINETFactory::set_worker_(): nil request");
    request->worker(this);
}
