#include "common/Dispatch/tiorpcreader.h"

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

std::streamoff tell(TIOrpcstream& stream) {
    return std::streamoff(stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
}

}  // namespace

TIOrpcstream& operator>>(TIOrpcstream& stream, TIORpcIHeader& header) {
    TIOrpcbuf* buffer = stream.rdbuf();
    if (stream.good() && stream.needInput() && buffer->read_request() == -1 &&
        !buffer->malformed()) {
        if (buffer->fill() < 0)
            stream.setstate(std::ios::eofbit);
        else
            stream.needInput(false);
    } else if (stream.eof()) {
        stream.setstate(std::ios::failbit);
    }
    if (!stream.good()) return stream;
    if (buffer->read_request() == -1) {
        if (buffer->malformed())
            stream.setstate(std::ios::badbit);
        else
            stream.needInput(true);
        return stream;
    }
    const int frameLength = buffer->requestLength();
    stream.needInput(false);  // a header is being read
    buffer->limitToRequest(frameLength);
    const std::streamoff start = tell(stream);
    int length = 0;
    unsigned long number = 0;
    int type = 0;
    stream >> length >> number >> type;
    header.number_ = uint32_t(number);
    header.type_ = type;
    header.length_ = frameLength - int(tell(stream) - start);
    return stream;
}

TIOrpcstream& operator<<(TIOrpcstream& stream, const TIORpcOHeader& header) {
    if (stream.fail() || stream.rdbuf()->begin_request() != 0) {
        stream.setstate(std::ios::failbit);
        return stream;
    }
    stream << static_cast<unsigned long>(header.number) << header.type;
    return stream;
}

TIORpcReader::TIORpcReader(TIOrpcstream* stream, int count)
    : table_(size_t(count), nullptr), stream_(stream), io_(stream->rdbuf()->io()) {
    registerWithChannel_();
}

TIORpcReader::TIORpcReader(const TransparentIOPtr& io, int count, bool binary)
    : table_(size_t(count), nullptr), stream_(new TIOrpcstream), io_(io), ownsStream_(true) {
    stream_->attach(io);
    stream_->negotiate(binary);
    registerWithChannel_();
}

void TIORpcReader::registerWithChannel_() {
    if (!io_.ok()) return;
    io_->registerInput(this);
    // A fast peer may send its first request in the same segment as its
    // negotiation answer, and a writer's stream may already have read one:
    // the channel would not report those bytes again, so the next pass
    // serves them without waiting for input.
    if (stream_->rdbuf()->read_request() == 0) serveBufferedRequestNextPass_();
}

void TIORpcReader::serveBufferedRequestNextPass_() {
    io_->doTheHack(TransparentIO::HACK_SET_READY_INPUT);
}

TIORpcReader::~TIORpcReader() {
    if (io_.ok() && io_->reader()) io_->registerInput(nullptr);
    io_ = nullptr;
    if (ownsStream_) delete stream_;
}

void TIORpcReader::setHandler(int type, TIORpcHandler handler) {
    QD_ASSERT(type >= 0 && type < count(), "TIORpcReader::setHandler(): type out of range");
    table_[size_t(type)] = handler;
}

TIORpcHandler TIORpcReader::handlerFor(int type) const {
    return type >= 0 && type < count() ? table_[size_t(type)] : nullptr;
}

void TIORpcReader::dispatchRequest_(TIORpcIHeader& header) {
    TIOrpcstream& stream = *stream_;
    const std::streamoff end = tell(stream) + header.length();
    TIORpcReader* reader = readerFor(header.number());
    TIORpcHandler handler = reader ? reader->handlerFor(header.type()) : nullptr;
    if (handler) handler(reader, &header, stream_);
    // Whatever the handler left of its request is skipped, so the next
    // request is read from its own first byte.
    const std::streamoff position = tell(stream);
    if (stream.good() && position < end) stream.ignore(end - position);
    stream.rdbuf()->endRequestLimit();
}

void TIORpcReader::inputReady(TransparentIO* io) {
    QD_VERBOSE_LINE("TIORpcReader::inputReady()");
    QD_ASSERT(io == io_.get(), "TIORpcReader::inputReady(): not my io");
    serveInput_();
}

AwaitResult TIORpcReader::serveAwaitedInput(TransparentIO* io, const timeval* limit) {
    QD_ASSERT(io == io_.get(), "TIORpcReader::serveAwaitedInput(): not my io");
    TIOrpcstream& stream = *stream_;
    TIOrpcbuf* buffer = stream.rdbuf();
    // Only a stream that needs input for its next request waits in the
    // read; in any other state (a handler running, a request buffered, the
    // stream broken) the loop waits as it always did.
    if (!stream.good() || !stream.needInput() || buffer->read_request() == 0 || buffer->malformed())
        return AwaitResult::UNSUPPORTED;
    const int filled = buffer->fillWaiting(limit);
    if (filled == TransparentIO::READ_TIMED_OUT) return AwaitResult::TIMED_OUT;
    if (filled == TransparentIO::READ_INTERRUPTED) return AwaitResult::INTERRUPTED;
    // As the header extraction does after its own read.
    if (filled < 0)
        stream.setstate(std::ios::eofbit);
    else
        stream.needInput(false);
    serveInput_();
    return AwaitResult::SERVED;
}

void TIORpcReader::serveInput_() {
    TIOrpcstream& stream = *stream_;
    TIORpcIHeader header;
    stream >> header;
    if (stream.good() && !stream.needInput()) dispatchRequest_(header);
    if (stream.fail() || stream.bad() || stream.eof()) {
        QD_VERBOSE_LINE("TIORpcReader::inputReady() tio eof or fail");
        TransparentIOPtr channel = io_;  // the callback may let this reader go
        channel->registerInput(nullptr);
        channel->registerOutput(nullptr);
        connectionClosed(channel.get());
        return;
    }
    if (stream.needInput()) {
        QD_VERBOSE_LINE("TIORpcReader::inputReady() incomplete request!");
        return;
    }
    QD_VERBOSE_LINE("TIORpcReader::inputReady() else");
    stream.needInput(true);
    // A further request that came with this one is served in the next pass
    // without waiting for more input.
    if (stream.rdbuf()->read_request() == 0) serveBufferedRequestNextPass_();
}
