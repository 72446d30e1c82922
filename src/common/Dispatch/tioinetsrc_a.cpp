/*
 * Turns requests for connections to one fixed target into calls on the process-wide factory chain.
 * make_ either finishes at once or files the request with its users in pending_; tioInetResponse
 * later finds the entry by its request and informs those users, while cancel_ withdraws entries by
 * user. In both of these an entry leaves the list before its users are called or its request is
 * cancelled.
 */
#include "common/Dispatch/tioinetsrc_a.h"

#include "common/Dispatch/tifs.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

TIOSourceActive_INET::TIOSourceActive_INET(const TIOINETAttributes& target, int value)
    : target_(target), value_(value) {
    QD_ASSERT(target.isSet(), "TIOSourceActive_INET::TIOSourceActive_INET(): invalid address");
}

TIOSourceActive_INET::~TIOSourceActive_INET() {
    for (const Pending& entry : pending_) {
        if (entry.user) entry.user->tioSrcAError(this);
        if (entry.inetUser) entry.inetUser->tioSrcAINETError(this);
    }
    for (const Pending& entry : pending_) {
        QD_ASSERT(entry.request.ok(),
                  "TIOSourceActive_INET::~TIOSourceActive_INET(): nil request in my list");
        entry.request->cancel(this);
    }
}

int TIOSourceActive_INET::make(TransparentIOPtr& io, TIOSourceActiveUser* user) {
    // The caller of this variant has not asked for the two addresses, so they go to a local and
    // are dropped.
    TIOINETEndpoints scratch;
    return make_(io, scratch, user, nullptr);
}

void TIOSourceActive_INET::cancel(TIOSourceActiveUser* user) {
    cancel_(user, nullptr);
}

int TIOSourceActive_INET::make(TransparentIOPtr& io, TIOINETEndpoints& endpoints,
                               TIOSourceActiveUser* user, TIOSourceActive_INETUser* inetUser) {
    return make_(io, endpoints, user, inetUser);
}

void TIOSourceActive_INET::cancel(TIOSourceActive_INETUser* inetUser) {
    cancel_(nullptr, inetUser);
}

int TIOSourceActive_INET::make_(TransparentIOPtr& io, TIOINETEndpoints& endpoints,
                                TIOSourceActiveUser* user, TIOSourceActive_INETUser* inetUser) {
    // Without a user there is nobody to answer later: the request then names no response target,
    // and the chain has to answer before connect returns.
    const bool callBack = user || inetUser;
    TIOINETRequestPtr request(new TIOINETRequest(target_, callBack ? this : nullptr, false));
    TIOINETResponsePtr response = TIOINETFactories::instance()->connect(request);
    if (!response.ok()) {
        QD_ASSERT(callBack, "TIOSourceActive_INET::make_(): nil response though no callback given");
        // The entry holds on to the request because tioInetResponse recognises the answer by
        // comparing request pointers.
        pending_.push_back(Pending{request, user, inetUser});
        return PENDING;
    }
    // An immediate failure is reported by the return value alone; no error callback is made, and
    // io and endpoints stay as they were.
    if (response->error() != TIOINETResponse::CONNECTED) {
        QD_VERBOSE_LINE("TIOSourceActive_INET::make_(): immediate error");
        return FAILED;
    }
    QD_VERBOSE_LINE("TIOSourceActive_INET::make_(): immediate response");
    QD_ASSERT(response->io().ok(),
              "TIOSourceActive_INET::make_(): immediate response and io not set");
    io = response->io();
    endpoints = response->endpoints();
    return CONNECTED;
}

void TIOSourceActive_INET::tioInetResponse(const TIOINETResponsePtr& response) {
    QD_VERBOSE_LINE("TIOSourceActive_INET::tioInetResponse()");
    QD_ASSERT(response.ok(), "TIOSourceActive_INET::tioInetResponse(): nil response");
    QD_ASSERT(response->request(),
              "TIOSourceActive_INET::tioInetResponse(): issuer-request not registered in "
              "response");
    // The request identifies the entry, not the user, since one user can have several requests
    // pending.
    auto position = pending_.begin();
    while (position != pending_.end() && position->request.get() != response->request()) ++position;
    QD_ASSERT(position != pending_.end(),
              "TIOSourceActive_INET::tioInetResponse(): corresponding request not found");
    // Copied because erase destroys the element, and because a user called below may make or
    // cancel other requests, which changes pending_.
    const Pending entry = *position;
    pending_.erase(position);
    QD_ASSERT(entry.user || entry.inetUser,
              "TIOSourceActive_INET::tioInetResponse(): no user seems to have issued that "
              "request");
    // Nothing of this source is touched after the calls: a user may let it go.
    if (response->error() != TIOINETResponse::CONNECTED) {
        QD_VERBOSE_LINE("TIOSourceActive_INET::tioInetResponse(): error %d", response->error());
        if (entry.user) entry.user->tioSrcAError(this);
        if (entry.inetUser) entry.inetUser->tioSrcAINETError(this);
        return;
    }
    QD_ASSERT(response->io().ok(), "TIOSourceActive_INET::tioInetResponse(): no error and nil io");
    if (entry.user) entry.user->tioSrcAReady(this, response->io());
    if (entry.inetUser)
        entry.inetUser->tioSrcAINETReady(this, response->io(), response->endpoints());
}

void TIOSourceActive_INET::cancel_(TIOSourceActiveUser* user, TIOSourceActive_INETUser* inetUser) {
    QD_VERBOSE_LINE("TIOSourceActive_INET::cancel_(%s,%s): have %d requests pending",
                    tracePointer(user).c_str(), tracePointer(inetUser).c_str(), pending());
    bool found = false;
    for (auto position = pending_.begin(); position != pending_.end();) {
        QD_ASSERT(position->request.ok(),
                  "TIOSourceActive_INET::cancel_(): found nil request in my list");
        // A nil argument matches nothing, so each public cancel searches by its own kind of user.
        // An entry filed with both kinds is withdrawn whole when either one matches, and the other
        // user is not told.
        const bool matches =
            (user && position->user == user) || (inetUser && position->inetUser == inetUser);
        if (!matches) {
            ++position;
            continue;
        }
        QD_VERBOSE_LINE("TIOSourceActive_INET::cancel_(): found one matching request; canceling");
        // The local pointer keeps the request reachable after its entry is erased.
        TIOINETRequestPtr request = position->request;
        position = pending_.erase(position);
        request->cancel(this);
        found = true;
    }
    // Cancelling a user with nothing pending is a caller error, for example a second cancel or one
    // made after the response has been delivered.
    QD_ASSERT(found, "TIOSourceActive_INET::cancel_(): no such user found in my list");
}
