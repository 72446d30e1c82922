/*
 * Opens TCP connections and answers with a socket channel or an error. A request without an issuer
 * is connected and answered inside connect. One with an issuer is handed to the connecter and
 * waits in pending_, which holds a reference to it, until a result or a cancel removes it. The
 * request number is the key that this list and the connecter share.
 */
#include "common/Dispatch/tifdirect.h"

#include <cstdio>
#include <string>

#include "common/Dispatch/tsockio.h"
#include "common/utils/idletimeout.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

TIOINETFactoryDirect::~TIOINETFactoryDirect() {
    // The connecter was given this object to call back, so each waiting request must have been
    // answered or cancelled by now.
    QD_ASSERT(pending_.empty(),
              "TIOINETFactoryDirect::~TIOINETFactoryDirect(): still got pending requests");
}

TIOINETResponsePtr TIOINETFactoryDirect::connect(const TIOINETRequestPtr& request) {
    QD_ASSERT(request.ok(), "TIOINETFactoryDirect::connect(): nil request");
    QD_VERBOSE_LINE("TIOINETFactoryDirect::connect(): address %s, port %d, user %s",
                    request->target().address().host(), request->target().address().port(),
                    tracePointer(request->issuer()).c_str());
    // This replaces a chain that entered itself as worker before, so the issuer's cancel comes
    // straight to do_cancel_ here.
    set_worker_(request);
    return request->issuer() ? makeNonBlocking_(request) : makeBlocking_(request);
}

TIOINETResponsePtr TIOINETFactoryDirect::makeBlocking_(const TIOINETRequestPtr& request) {
    QD_ASSERT(!request->overlapped(),
              "TIOINETFactoryDirect::make_blocking_ overlapped not supported on this "
              "architecture!");
    // A connect never outlasts the opening's limit: a port whose packets a
    // firewall drops would keep the system trying for minutes.
    const unsigned long timeout = unsigned(openingLimitSeconds());
    SmartPtr<INETSocket> socket(new INETSocket);
    if (!socket->connect(request->target().addresses(), timeout)) {
        QD_VERBOSE_LINE("TIOINETFactoryDirect::make_blocking_(): connection failed");
        // The caller learns the system error and what each address met, which the background path
        // does not report.
        return new TIOINETResponse(request.get(), TIOINETResponse::FAILED, socket->error(),
                                   socket->connectReport().tries);
    }
    TIOINETEndpoints endpoints;
    if (!socket->thisAddress(endpoints.thisEnd)) {
        QD_VERBOSE_LINE(
            "TIOINETFactoryDirect::make_blocking_(): could not get this endpoint's address "
            "(getsockname() failed?)");
        return new TIOINETResponse(request.get(), TIOINETResponse::NO_LOCAL_ADDRESS);
    }
    // The whole address list was tried, so the peer is the address of the last try, the one that
    // succeeded. If the first of two addresses refuses and the second accepts, thatEnd is the
    // second.
    endpoints.thatEnd = socket->connectReport().tries.back().address;
    // The channel takes its own reference to the same socket, which keeps the connection open
    // after the local pointer is gone.
    return new TIOINETResponse(
        request.get(), new TransparentSocketIO(SmartPtr<Socket>(socket.get()), nullptr), endpoints);
}

TIOINETResponsePtr TIOINETFactoryDirect::makeNonBlocking_(const TIOINETRequestPtr& request) {
    // A background connect ends at its limit too, unless the issuer cancels
    // it first.
    const ConnectTarget target(request->target().address(), request->number(),
                               openingLimitSeconds());
    if (!Connecter::instance()->beginRequest(this, target)) {
        QD_VERBOSE_LINE("TIOINETFactoryDirect::make_nonblocking_(): request failed *immediately*");
        // Nothing was recorded in pending_, so this returned answer is the only one and the issuer
        // is not called.
        return new TIOINETResponse(request.get(), TIOINETResponse::FAILED);
    }
    // Recorded only once the connecter has accepted it. This relies on beginRequest not reporting
    // a result before it returns, since takePending_ would not find the number yet.
    pending_.push_back(PendingConnect{request->number(), request});
    return nullptr;
}

TIOINETRequestPtr TIOINETFactoryDirect::takePending_(int id, const char* operation) {
    for (auto position = pending_.begin(); position != pending_.end(); ++position) {
        if (position->number != id) continue;
        // The reference is copied before the erase, because the one in the list may be the last
        // that keeps the request alive.
        TIOINETRequestPtr request = position->request;
        pending_.erase(position);
        // The texts are put together only when an assertion fails.
        const auto text = [operation](const char* what) {
            return std::string("TIOINETFactoryDirect::") + operation + "(): " + what;
        };
        QD_ASSERT(request.ok(), text("nil request").c_str());
        QD_ASSERT(request->issuer(), text("nil request user").c_str());
        return request;
    }
    const std::string text =
        std::string("TIOINETFactoryDirect::") + operation + "(): could not remove from map";
    // An unknown id means that pending_ and the connecter disagree about what is under way, so it
    // is a failure and not a nil result.
    QD_FAIL(text.c_str());
}

void TIOINETFactoryDirect::connected(const ConnectTarget& target,
                                     const SmartPtr<INETSocket>& socket) {
    QD_VERBOSE_LINE("TIOINETFactoryDirect::connected() (%s, %d)", target.address.host(),
                    target.address.port());
    QD_ASSERT(socket.ok(), "TIOINETFactoryDirect::connected(): nil socket");
    // The request leaves pending_ before the issuer is called, so the callback can start another
    // connect and change the list freely. The local reference keeps the request alive meanwhile,
    // as the response holds just a plain pointer to it.
    TIOINETRequestPtr request = takePending_(target.id, "connected");
    TIOINETResponsePtr response;
    TIOINETEndpoints endpoints;
    if (socket->thisAddress(endpoints.thisEnd)) {
        // The one address given to the connecter is also the peer's address.
        endpoints.thatEnd = request->target().address();
        response = new TIOINETResponse(
            request.get(), new TransparentSocketIO(SmartPtr<Socket>(socket.get()), nullptr),
            endpoints);
    } else {
        QD_VERBOSE_LINE(
            "TIOINETFactoryDirect::connected(): could not get one of this and that endpoint's "
            "addresses");
        // The socket is connected but is not passed on; the issuer gets the error with a nil
        // channel.
        response = new TIOINETResponse(request.get(), TIOINETResponse::NO_LOCAL_ADDRESS);
    }
    request->issuer()->tioInetResponse(response);
}

// The connecter hands over only the target, so the answer has systemError 0 and no tries.
void TIOINETFactoryDirect::connectError(const ConnectTarget& target) {
    QD_VERBOSE_LINE("TIOINETFactoryDirect::connectError() (%s, %d)", target.address.host(),
                    target.address.port());
    TIOINETRequestPtr request = takePending_(target.id, "connectError");
    request->issuer()->tioInetResponse(new TIOINETResponse(request.get(), TIOINETResponse::FAILED));
}

void TIOINETFactoryDirect::do_cancel_(TIOINETRequest* request) {
    QD_VERBOSE_LINE("TIOINETFactoryDirect::do_cancel_(%s)", tracePointer(request).c_str());
    for (auto position = pending_.begin(); position != pending_.end(); ++position) {
        if (position->request.get() != request) continue;
        // Copied first, because the erase invalidates position and may release the last reference
        // to the request. From here on only the number is used.
        const int number = position->number;
        pending_.erase(position);
        QD_ASSERT(Connecter::instance()->cancelRequest(this, number),
                  "TIOINETFactoryDirect::do_cancel_(): could not cancel from "
                  "Connecter::instance()");
        return;
    }
    QD_FAIL("TIOINETFactoryDirect::do_cancel_(): not found in my map");
}
