/*
 * Buffers a byte stream over a channel and frames it into requests that start with their own total
 * length, as text or binary. On output, begin_request reserves the length field, finish_request
 * fills it in, and overflow or sync sends the bytes; a request still open is held back when the
 * put area fills up. On input, read_request looks at the unread bytes without consuming them and
 * succeeds once a whole request is there, while underflow and fillWaiting bring in more through
 * roomForInput_.
 */
#include "common/Dispatch/tiorpcbuf.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

constexpr int TEXT_LENGTH_WIDTH = 11;
constexpr int BINARY_LENGTH_WIDTH = 4;
// Length field, request number and message type of the shortest request.
constexpr int TEXT_MIN_REQUEST = TEXT_LENGTH_WIDTH + 4;
constexpr int BINARY_MIN_REQUEST = BINARY_LENGTH_WIDTH + 8;

}  // namespace

TIOrpcbuf::TIOrpcbuf(iostreamb* stream) : stream_(stream) {}

TIOrpcbuf::~TIOrpcbuf() {
    detach();
}

TIOrpcbuf* TIOrpcbuf::attach(const TransparentIOPtr& io) {
    QD_ASSERT(!io_.ok(), "TIOrpcbuf::attach(): already using an IO");
    QD_ASSERT(io.ok(), "TIOrpcbuf::attach(): nil IO");
    io_ = io;
    return this;
}

TIOrpcbuf* TIOrpcbuf::detach() {
    if (!io_.ok()) return nullptr;
    // Has to run before io_ is cleared, since the remaining output is written through it.
    sync();
    io_ = nullptr;
    return this;
}

int TIOrpcbuf::doallocate() {
    in_.assign(INITIAL_SIZE, 0);
    setg(in_.data(), in_.data(), in_.data());
    out_.assign(INITIAL_SIZE, 0);
    setp(out_.data(), out_.data() + out_.size());
    // -1 means that no request is open; otherwise this is the offset of its length field from
    // pbase(). Being an offset, it stays valid when the put area moves.
    requestStart_ = -1;
    return 0;
}

bool TIOrpcbuf::ready_() {
    if (!io_.ok()) return false;
    return !in_.empty() || doallocate() == 0;
}

int TIOrpcbuf::widthForMode_() const {
    return stream_ && stream_->binary() ? BINARY_LENGTH_WIDTH : TEXT_LENGTH_WIDTH;
}

void TIOrpcbuf::encodeLength_(char* out, int length) const {
    if (stream_->binary()) {
        int32_t value = length;
        char bytes[4];
        std::memcpy(bytes, &value, 4);
        // On a little-endian machine 12 is stored as 0C 00 00 00 and leaves as 00 00 00 0C when
        // swapped.
        if (stream_->swapped()) std::reverse(bytes, bytes + 4);
        std::memcpy(out, bytes, 4);
    } else {
        char text[TEXT_LENGTH_WIDTH + 1];
        // A length of 120 becomes seven blanks, the digits and one blank, 11 characters; the
        // terminating null is not copied.
        std::snprintf(text, sizeof text, "%10d ", length);
        std::memcpy(out, text, TEXT_LENGTH_WIDTH);
    }
}

// Looks at the length field without moving gptr(). An incomplete field gives -1, on which
// read_request waits for more; a field without digits gives -2, which falls below its minimum and
// counts as malformed.
long TIOrpcbuf::decodeLength_() const {
    const char* p = gptr();
    const char* end = egptr();
    if (stream_->binary()) {
        if (end - p < BINARY_LENGTH_WIDTH) return -1;
        int32_t value;
        std::memcpy(&value, p, 4);  // always in this side's own order
        return value;
    }
    // As the stream's text extraction reads it: blanks, a sign, digits, and
    // one separator byte after them.
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    long value = 0;
    int digits = 0;
    while (p < end && std::isdigit(static_cast<unsigned char>(*p))) {
        // Accumulation stops once the value exceeds MAX_REQUEST, so a long run of digits cannot
        // overflow it, and the result is still large enough to be rejected.
        if (value <= MAX_REQUEST) value = value * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    // Digits at the very end of the input may go on in the next read: "12" could turn out to be
    // "120 ". Only a following byte settles the number.
    if (p == end) return -1;
    if (digits == 0) return -2;
    return negative ? -value : value;
}

int TIOrpcbuf::begin_request() {
    if (!stream_ || !ready_()) return -1;
    // Closes a request still open, so that its length does not take in the new one.
    finish_request();
    const int width = widthForMode_();
    // Set before the placeholder is written, so that an overflow inside sputn already treats those
    // bytes as part of the open request.
    requestStart_ = pptr() - pbase();
    char placeholder[TEXT_LENGTH_WIDTH];
    encodeLength_(placeholder, 0);
    // The put area may fill up here; overflow keeps the open request whole.
    if (sputn(placeholder, width) != width) return -1;
    lengthWidth_ = width;
    return 0;
}

void TIOrpcbuf::finish_request() {
    if (requestStart_ >= 0) {
        // The length includes its own field: 11 bytes of text field and 20 of body give 31.
        const long length = (pptr() - pbase()) - requestStart_;
        if (length >= lengthWidth_ && lengthWidth_ > 0)
            encodeLength_(pbase() + requestStart_, int(length));
    }
    requestStart_ = -1;
}

// Answers 0 with requestLength_ set once the whole request is in the get area. -1 stands for both
// "not complete yet" and "malformed"; as nothing is consumed, the call can be repeated after more
// input. While malformed_ is set it fails at once, because the start of the next request is
// unknown.
int TIOrpcbuf::read_request() {
    if (!stream_) {
        QD_VERBOSE_LINE("TIOrpcbuf::read_request(): !_mystream");
        return -1;
    }
    if (malformed_) return -1;
    lengthWidth_ = widthForMode_();
    if (available() < lengthWidth_) return -1;
    const long length = decodeLength_();
    if (length == -1) return -1;
    const int minimum = stream_->binary() ? BINARY_MIN_REQUEST : TEXT_MIN_REQUEST;
    if (length < minimum || length > MAX_REQUEST) {
        QD_VERBOSE_LINE("TIOrpcbuf::read_request(): length %ld out of range", length);
        malformed_ = true;
        return -1;
    }
    // The get area grows as the request's bytes arrive (see underflow), never
    // on the peer's word alone.
    if (available() < length) {
        QD_VERBOSE_LINE("TIOrpcbuf::read_request(): navail < length");
        return -1;
    }
    requestLength_ = int(length);
    return 0;
}

void TIOrpcbuf::limitToRequest(int length) {
    // Pulling egptr() back makes extraction stop at the request's end, and a set realEnd_ keeps
    // roomForInput_ from reading on. With 50 bytes unread and a length of 31, the other 19
    // reappear after endRequestLimit.
    realEnd_ = egptr();
    setg(eback(), gptr(), gptr() + std::min(length, available()));
}

void TIOrpcbuf::endRequestLimit() {
    if (!realEnd_) return;
    setg(eback(), gptr(), realEnd_);
    realEnd_ = nullptr;
}

bool TIOrpcbuf::send_(const char* data, int length) {
    // While a reader or writer is registered a socket channel is
    // non-blocking and may take only part of the bytes; the rest then goes
    // with neither registered, which blocks until everything is written.
    int written = io_->write(data, length);
    if (written >= 0 && written < length) {
        TransparentIOUser* reader = io_->reader();
        TransparentIOUser* writer = io_->writer();
        if (reader) io_->registerInput(nullptr);
        if (writer) io_->registerOutput(nullptr);
        const int rest = io_->write(data + written, length - written);
        // Restored before the result is judged, so a failed write leaves the registrations as they
        // were.
        if (writer) io_->registerOutput(writer);
        if (reader) io_->registerInput(reader);
        written = rest < 0 ? rest : written + rest;
    }
    if (written != length) {
        QD_VERBOSE_LINE("TIOrpcbuf: could not write (%d)", written);
        return false;
    }
    return true;
}

bool TIOrpcbuf::growPutArea_() {
    // setp puts pptr() back to the start, so the fill level is saved here and reapplied with
    // pbump.
    const long used = pptr() - pbase();
    out_.resize(out_.size() * 2);
    setp(out_.data(), out_.data() + out_.size());
    pbump(int(used));
    return true;
}

// Sends what lies before the open request and moves that request to the front. With 8000 bytes
// used and requestStart_ at 6000, 6000 are sent, 2000 are moved and requestStart_ becomes 0. A
// request that already starts at 0 and fills the area has nothing before it to send, so the area
// doubles instead. For eof the request is finished first and everything goes out.
TIOrpcbuf::int_type TIOrpcbuf::overflow(int_type c) {
    if (!ready_()) return traits_type::eof();
    const bool isEof = traits_type::eq_int_type(c, traits_type::eof());
    if (isEof) finish_request();
    if (requestStart_ == 0 && pptr() == epptr()) growPutArea_();
    const long used = pptr() - pbase();
    const long finished = requestStart_ >= 0 ? requestStart_ : used;
    if (finished > 0 && !send_(pbase(), int(finished))) return traits_type::eof();
    if (requestStart_ > 0) {
        std::memmove(pbase(), pbase() + requestStart_, size_t(used - requestStart_));
        requestStart_ = 0;
    }
    setp(out_.data(), out_.data() + out_.size());
    pbump(int(used - finished));
    if (isEof) return traits_type::not_eof(c);
    // There is room by now, through sending or growing, so sputc stores the character and does not
    // come back here.
    return sputc(traits_type::to_char_type(c));
}

int TIOrpcbuf::roomForInput_() {
    if (realEnd_) return -1;  // at the end of the current request
    if (!ready_()) return -1;
    // Buffered output goes out before any input is read, as the peer may need it before it can
    // answer. This also finishes an open request.
    if (traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof())) {
        QD_VERBOSE_LINE("TIOrpcbuf::underflow(): overflow() failed");
        return -1;
    }
    const int unread = available();
    // Counts the bytes about to be dropped from the front, so it must use the old pointers. After
    // 300 dropped and 20 read since, seekoff reports 320.
    consumedBefore_ += gptr() - eback();
    std::memmove(in_.data(), gptr(), size_t(unread));
    setg(in_.data(), in_.data(), in_.data() + unread);
    if (unread == int(in_.size()) && in_.size() < size_t(2) * MAX_REQUEST) {
        // Full with a request still arriving: twice the room, so what is
        // kept stays within twice what the peer has actually sent.
        std::vector<char> bigger(2 * in_.size());
        std::memcpy(bigger.data(), in_.data(), size_t(unread));
        in_.swap(bigger);
        setg(in_.data(), in_.data(), in_.data() + unread);
    }
    const int room = int(in_.size()) - unread;
    // A full area that may grow no further ends up as -1.
    return room > 0 ? room : -1;
}

TIOrpcbuf::int_type TIOrpcbuf::underflow() {
    const int room = roomForInput_();
    if (room < 0) return traits_type::eof();
    const int unread = available();
    int got;
    if (io_->reader()) {
        got = io_->read(in_.data() + unread, room);
    } else {
        // Neither registered: a socket channel blocks until input arrives.
        TransparentIOUser* writer = io_->writer();
        if (writer) io_->registerOutput(nullptr);
        got = io_->read(in_.data() + unread, room);
        if (writer) io_->registerOutput(writer);
    }
    if (got == 0) {
        QD_VERBOSE_LINE("TIOrpcbuf::underflow(): read(): encountered eof");
        return traits_type::eof();
    }
    if (got < 0) {
        QD_VERBOSE_LINE("TIOrpcbuf::underflow(): read(): encountered an error");
        return traits_type::eof();
    }
    setg(in_.data(), in_.data(), in_.data() + unread + got);
    // Unread bytes stay in front of the new ones, so this can be an older byte; a call made with a
    // partial request in the area simply adds to it.
    return traits_type::to_int_type(*gptr());
}

// Fills like underflow, but in one read that waits at most limit. 0 means bytes were added; a
// timeout or interruption is passed on as it is, with the unread bytes kept; end of input and
// errors both give -1.
int TIOrpcbuf::fillWaiting(const timeval* limit) {
    const int room = roomForInput_();
    if (room < 0) return -1;
    const int unread = available();
    const int got = io_->readWaiting(in_.data() + unread, room, limit);
    if (got == TransparentIO::READ_TIMED_OUT || got == TransparentIO::READ_INTERRUPTED) return got;
    if (got <= 0) {
        QD_VERBOSE_LINE("TIOrpcbuf::fillWaiting(): end of input or error (%d)", got);
        return -1;
    }
    setg(in_.data(), in_.data(), in_.data() + unread + got);
    return 0;
}

int TIOrpcbuf::sync() {
    // Tested before ready_, so that syncing with nothing written succeeds even without a channel.
    if (out_.empty() || pptr() == pbase()) return 0;
    if (!ready_()) return -1;
    finish_request();
    if (!send_(pbase(), int(pptr() - pbase()))) {
        QD_VERBOSE_LINE("TIOrpcbuf::sync(): could not write");
        return -1;
    }
    setp(out_.data(), out_.data() + out_.size());
    return 0;
}

TIOrpcbuf::pos_type TIOrpcbuf::seekoff(off_type offset, std::ios::seekdir direction,
                                       std::ios::openmode mode) {
    // Serves only the position query that tellg() makes: offset 0 from the current place, input
    // side. Every other seek fails.
    if (offset != 0 || direction != std::ios::cur || !(mode & std::ios::in) ||
        (mode & std::ios::out) || !io_.ok() || in_.empty())
        return pos_type(off_type(-1));
    return pos_type(off_type(consumedBefore_ + (gptr() - eback())));
}

TIOrpcstream::TIOrpcstream() : buffer_(this) {
    init(&buffer_);
}

TIOrpcstream::~TIOrpcstream() = default;

void TIOrpcstream::attach(const TransparentIOPtr& io) {
    buffer_.attach(io);
    // Drops the end-of-file or error state left by an earlier channel, which would make further
    // extraction fail.
    clear();
}

void TIOrpcstream::detach() {
    // A nil answer means that no channel was attached, which the stream shows as failbit.
    if (buffer_.detach())
        clear();
    else
        setstate(std::ios::failbit);
}
