#include "common/Dispatch/tiorpcwriter.h"

#include "common/Dispatch/dtrace.h"

#include <cstdlib>

TIORpcWriter::TIORpcWriter() : stream_(new TIOrpcstream), ownsStream_(true) {}

TIORpcWriter::TIORpcWriter(const TransparentIOPtr& io, bool failHard, bool binary)
    : TIORpcWriter() {
    if (!connect_(io, binary)) {
        if (failHard) {
            QD_DVERBOSE(
                "TIORpcWriter::TIORpcWriter(const TransparentIOPtr&,...): negotiate() failed");
            std::exit(1);
        }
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
