/*
 * Moves a cursor over a text byte by byte and builds parse errors that carry a position. The
 * ssp_parse_error overloads take that position from the stream and end in ssp_parse_error_at.
 */
#include "api/ssp/cplusplus/parsestream.h"

#include "api/ssp/cplusplus/ssp_error.h"

int QDParseStream::get() {
    const int32_t length = text_.length();
    // For "ab", two calls return the bytes at 0 and 1; the third sets the position to 2 and
    // returns -1, and so does any further call.
    if (position_ >= length - 1) {
        position_ = length;
        return -1;
    }
    return byteAt_(++position_);
}

int QDParseStream::unget() {
    // Stepping back from 0 to -1 lets the next get() read the first byte again.
    if (position_ <= 0) {
        if (position_ == 0) position_ = -1;
        return -2;
    }
    return byteAt_(--position_);
}

int QDParseStream::peek() const {
    return position_ + 1 >= text_.length() ? -1 : byteAt_(position_ + 1);
}

int QDParseStream::peekBack() const {
    return position_ <= 0 ? -2 : byteAt_(position_ - 1);
}

ErrorPrivate ssp_parse_ok() {
    return ErrorPrivate();
}

ErrorPrivate ssp_parse_error(int module, int reason, const QDParseStream& stream) {
    return ssp_parse_error(module, reason, RString(), stream);
}

ErrorPrivate ssp_parse_error(int module, int reason, const RString& quote,
                             const QDParseStream& stream) {
    return ssp_parse_error_at(module, reason, stream.position(), quote);
}

ErrorPrivate ssp_parse_error_at(int module, int reason, int32_t position, const RString& quote,
                                const RString& file) {
    ErrorPrivate error;
    error.add(ssp_reason(module, reason, quote, file).setXPos(position));
    return error;
}
