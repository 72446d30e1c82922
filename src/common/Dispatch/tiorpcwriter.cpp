/*
 * Builds the sending side of an RPC connection in fixed steps: resolve the host, connect through
 * the factory, attach the channel to the stream, negotiate. A failed step throws nothing; it shows
 * in the stream's state, which connected() reads, or ends the process when failHard is set.
 */
#include "common/Dispatch/tiorpcwriter.h"

#include <cstdlib>

#include "common/Dispatch/tifs.h"
#include "common/utils/verbose.h"

TIORpcWriter::TIORpcWriter() : stream_(new TIOrpcstream), ownsStream_(true) {}

TIORpcWriter::TIORpcWriter(const TransparentIOPtr& io, bool failHard, bool binary)
    : TIORpcWriter() {
    // Without failHard nothing more is needed here: connect_ returns false exactly when the
    // stream's fail() is set, so connected() is already false.
    if (!connect_(io, binary)) {
        if (failHard) {
            QD_VERBOSE_LINE(
                "TIORpcWriter::TIORpcWriter(const TransparentIOPtr&,...): negotiate() failed");
            std::exit(1);
        }
    }
}

TIORpcWriter::TIORpcWriter(const RString& host, int port, bool failHard, bool binary)
    : TIORpcWriter() {
    QD_TRACEF("DEB_KORVAL", "TIORpcWriter::TIORpcWriter host: %s, port: %d", host.c_str(), port);
    const TransparentIOPtr io = openChannel_(host, port, "TIORpcWriter::TIORpcWriter()");
    if (!io.ok()) {
        // No channel was attached, so nothing has marked the stream yet; without this it would
        // still look usable.
        fail_(failHard);
        return;
    }
    if (!connect_(io, binary)) {
        QD_VERBOSE_LINE("TIORpcWriter::TIORpcWriter(): negotiate error");
        fail_(failHard);
    }
}

TIORpcWriter::TIORpcWriter(TIOrpcstream* stream) : stream_(stream), ownsStream_(false) {}

TIORpcWriter::~TIORpcWriter() {
    if (ownsStream_) delete stream_;
}

TransparentIOPtr TIORpcWriter::openChannel_(const RString& host, int port, const char* caller,
                                            int* failure, ConnectReport* report) {
    int unusedFailure = 0;
    int& why = failure ? *failure : unusedFailure;
    // Cleared first, so a caller's old value does not survive a success or a failure without a
    // known cause.
    why = 0;
    ConnectReport unusedReport;
    ConnectReport& met = report ? *report : unusedReport;
    met = resolveHost(host.c_str(), port);
    if (met.noAddress()) {
        QD_VERBOSE_LINE("%s: host name lookup failed", caller);
        // Being -1, this cannot be confused with an errno value, which is positive.
        why = UNKNOWN_HOST;
        return TransparentIOPtr();
    }
    // The factory gives the connect the opening's limit.
    TIOINETRequestPtr request(new TIOINETRequest(TIOINETAttributes(met.addresses), nullptr, false));
    TIOINETResponsePtr response = TIOINETFactories::instance()->connect(request);
    if (!response.ok() || !response->io().ok()) {
        QD_VERBOSE_LINE("%s: connect failed (%d)", caller, response.ok() ? response->error() : -1);
        // Without a response there is no errno or list of tries to take over, so the reason stays
        // 0.
        if (response.ok()) {
            why = response->systemError();
            met.tries = response->tries();
        }
        return TransparentIOPtr();
    }
    return response->io();
}

bool TIORpcWriter::connect_(const TransparentIOPtr& io, bool binary) {
    stream_->attach(io);
    stream_->negotiate(binary);
    return !stream_->fail();
}

void TIORpcWriter::fail_(bool failHard) {
    if (failHard) std::exit(1);
    // clear() replaces the whole state, leaving badbit alone; fail() is true for badbit too.
    stream_->clear(std::ios::badbit);
}
