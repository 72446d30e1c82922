#include "common/doccache/common/dcconnfactory.h"

#include "common/Dispatch/tifs.h"
#include "common/Dispatch/tsockio.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

DcConnectionFactory* DcConnectionFactory::instance() {
    static DcConnectionFactory* factory = new DcConnectionFactory;
    return factory;
}

DcConnectionFactory::~DcConnectionFactory() {
    QD_ASSERT(
        negotiating_.empty(),
        "DcConnectionFactory::~DcConnectionFactory(): there are still some people registered (1)");
    QD_ASSERT(
        connecting_.empty(),
        "DcConnectionFactory::~DcConnectionFactory(): there are still some people registered (2)");
}

DcConnectionPtr DcConnectionFactory::make(const TIOINETAttributes& target,
                                          DcConnectionFactoryUser* user) {
    return user ? makeNonBlocking_(target, user) : makeBlocking_(target);
}

DcConnectionPtr DcConnectionFactory::makeBlocking_(const TIOINETAttributes& target) {
    QD_VERBOSE_LINE("DcConnectionFactory::make_blocking_()");
    // The connect, too, gives up on a silent peer: the factory gives it the
    // opening's limit.
    TIOINETRequestPtr request(new TIOINETRequest(target, nullptr, false));
    TIOINETResponsePtr response = TIOINETFactories::instance()->connect(request);
    QD_ASSERT(response.ok(), "DcConnectionFactory::make_blocking_(): cannot wait");
    if (response->error() != TIOINETResponse::CONNECTED || !response->io().ok())
        return new DcConnection(DcConnection::ERR_CONNECT);
    const TIOINETEndpoints& ends = response->endpoints();
    if (!ends.thisEnd.isSet() && !ends.thatEnd.isSet()) {
        QD_VERBOSE_LINE(
            "DcConnectionFactory::make_blocking_(): neither this nor that address set in response");
        return new DcConnection(DcConnection::ERR_CONNECT);
    }
    DcConnectionPtr connection(
        new DcConnection(response->io(), DcConnectionAttributes{ends.thisEnd, ends.thatEnd}));
    connection->negotiate(nullptr);
    return connection;
}

DcConnectionPtr DcConnectionFactory::makeNonBlocking_(const TIOINETAttributes& target,
                                                      DcConnectionFactoryUser* user) {
    QD_ASSERT(!connecting_.count(user) && !negotiating_.count(user),
              "DcConnectionFactory::make_nonblocking_(): could not insert a new mapping");
    SourcePtr source(new TIOSourceActive_INET(target, -1));
    TransparentIOPtr io;
    TIOINETEndpoints endpoints;
    const int result = source->make(io, endpoints, nullptr, this);
    switch (result) {
        case TIOSourceActive::PENDING:
            QD_VERBOSE_LINE(
                "DcConnectionFactory::make_nonblocking_(): have to wait for the connection");
            connecting_[user] = source;
            return DcConnectionPtr();
        case TIOSourceActive::CONNECTED:
            QD_VERBOSE_LINE("DcConnectionFactory::make_nonblocking_(): got connection immediately");
            QD_ASSERT(io.ok(),
                      "DcConnectionFactory::make_nonblocking_(): the src tells me he is "
                      "ready but he ain't");
            startNegotiation_(user, io, endpoints);
            return DcConnectionPtr();
        case TIOSourceActive::FAILED:
            return new DcConnection(DcConnection::ERR_CONNECT);
        default:
            QD_FAIL("DcConnectionFactory::make_nonblocking_(): should never get here");
    }
}

void DcConnectionFactory::startNegotiation_(DcConnectionFactoryUser* user,
                                            const TransparentIOPtr& io,
                                            const TIOINETEndpoints& endpoints) {
    DcConnectionPtr connection(
        new DcConnection(io, DcConnectionAttributes{endpoints.thisEnd, endpoints.thatEnd}));
    negotiating_[user] = connection;
    connection->negotiate(this);
}

DcConnectionFactoryUser* DcConnectionFactory::takeSource_(TIOSourceActive_INET* source,
                                                          const char* failure) {
    for (auto entry = connecting_.begin(); entry != connecting_.end(); ++entry) {
        if (entry->second.get() != source) continue;
        DcConnectionFactoryUser* user = entry->first;
        connecting_.erase(entry);
        return user;
    }
    QD_FAIL(failure);
}

void DcConnectionFactory::tioSrcAINETReady(TIOSourceActive_INET* source, const TransparentIOPtr& io,
                                           const TIOINETEndpoints& endpoints) {
    QD_VERBOSE_LINE("DcConnectionFactory::tioSrcAINETReady()");
    // The source is still inside this call: keep it until the call unwinds.
    SourcePtr keep(source);
    DcConnectionFactoryUser* user = takeSource_(
        source, "DcConnectionFactory::tioSrcAINETReady(): obviously did not remember that one");
    startNegotiation_(user, io, endpoints);
}

void DcConnectionFactory::tioSrcAINETError(TIOSourceActive_INET* source) {
    QD_VERBOSE_LINE("DcConnectionFactory::tioSrcAINETError(%s)", tracePointer(source).c_str());
    SourcePtr keep(source);
    DcConnectionFactoryUser* user = takeSource_(
        source, "DcConnectionFactory::tioSrcAINETError(): obviously did not remember that one");
    DcConnectionPtr failed(new DcConnection(DcConnection::ERR_CONNECT));
    user->dcConnectionMade(failed, this);
}

int DcConnectionFactory::hand_(DcConnection* connection, const char* failure) {
    for (auto entry = negotiating_.begin(); entry != negotiating_.end(); ++entry) {
        if (entry->second.get() != connection) continue;
        DcConnectionFactoryUser* user = entry->first;
        DcConnectionPtr made = entry->second;
        negotiating_.erase(entry);
        return user->dcConnectionMade(made, this);
    }
    QD_FAIL(failure);
}

int DcConnectionFactory::negotiatedDcConnection(DcConnection* connection) {
    QD_VERBOSE_LINE("DcConnectionFactory::negotiatedDcConnection(%s)",
                    tracePointer(connection).c_str());
    return hand_(
        connection,
        "DcConnectionFactory::negotiatedDcConnection(): obviously did not remember that one");
}

int DcConnectionFactory::errorDcConnection(DcConnection* connection) {
    QD_VERBOSE_LINE("DcConnectionFactory::errorDcConnection(%s): %s",
                    tracePointer(connection).c_str(),
                    connection ? DcConnection::errorText(connection->error()) : "");
    QD_ASSERT(connection && connection->state() == DcConnection::MYOWNERROR,
              "DcConnectionFactory::errorDcConnection(): connection is not in error state");
    return hand_(connection,
                 "DcConnectionFactory::errorDcConnection(): obviously did not remember that one");
}

void DcConnectionFactory::cancel(DcConnectionFactoryUser* user) {
    QD_VERBOSE_LINE("DcConnectionFactory::cancel()");
    auto connecting = connecting_.find(user);
    if (connecting != connecting_.end()) {
        QD_VERBOSE_LINE("DcConnectionFactory::cancel(): still was connecting");
        SourcePtr source = connecting->second;
        connecting_.erase(connecting);
        source->cancel(static_cast<TIOSourceActive_INETUser*>(this));
        return;
    }
    auto negotiating = negotiating_.find(user);
    QD_ASSERT(negotiating != negotiating_.end(),
              "DcConnectionFactory::cancel(): neither connecting nor negotiating (have not got it "
              "at all (?))");
    DcConnectionPtr connection = negotiating->second;
    negotiating_.erase(negotiating);
    connection->cancel(this);
}
