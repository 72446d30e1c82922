#include "common/Dispatch/tiorpcwriter.h"

#include <cstdlib>

#include "common/Dispatch/tifs.h"
#include "common/utils/environ.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

TIORpcWriter::TIORpcWriter() : stream_(new TIOrpcstream), ownsStream_(true) {}

TIORpcWriter::TIORpcWriter(const TransparentIOPtr& io, bool failHard, bool binary)
    : TIORpcWriter() {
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
    RString address;
    if (!Environ::hostAddress(host, address)) {
        QD_VERBOSE_LINE("TIORpcWriter::TIORpcWriter(): host name lookup failed");
        fail_(failHard);
        return;
    }
    const INETAddress target(address.c_str(), port);
    if (!target.isSet()) {
        QD_VERBOSE_LINE("TIORpcWriter::TIORpcWriter(): nix address: %s", address.c_str());
        fail_(failHard);
        return;
    }
    TIOINETRequestPtr request(new TIOINETRequest(TIOINETAttributes(target), nullptr, false));
    TIOINETResponsePtr response = TIOINETFactories::instance()->connect(request);
    QD_ASSERT(response.ok(), "TIORpcWriter::TIORpcWriter(): nil response");
    if (!response->io().ok()) {
        QD_VERBOSE_LINE("TIORpcWriter::TIORpcWriter(): error response (%d)", response->error());
        fail_(failHard);
        return;
    }
    if (!connect_(response->io(), binary)) {
        QD_VERBOSE_LINE("TIORpcWriter::TIORpcWriter(): negotiate error");
        fail_(failHard);
    }
}

TIORpcWriter::TIORpcWriter(TIOrpcstream* stream) : stream_(stream), ownsStream_(false) {}

TIORpcWriter::~TIORpcWriter() {
    if (ownsStream_) delete stream_;
}

bool TIORpcWriter::connect_(const TransparentIOPtr& io, bool binary) {
    stream_->attach(io);
    stream_->negotiate(binary);
    return !stream_->fail();
}

void TIORpcWriter::fail_(bool failHard) {
    if (failHard) std::exit(1);
    stream_->clear(std::ios::badbit);
}
