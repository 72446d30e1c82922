#ifndef QD_API_SSP_CPLUSPLUS_PARSESTREAM_H
#define QD_API_SSP_CPLUSPLUS_PARSESTREAM_H

#include <cstdint>

#include "api/cplusplus/private/error_private.h"
#include "common/utils/str.h"

// A text with the position of the byte read last: -1 before the first,
// the text's length once the end has been read. Readers save a stream by
// copying it and back up by assigning the copy back; the text is shared.
class QDParseStream {
  public:
    QDParseStream() = default;
    explicit QDParseStream(const RString& text) : text_(text) {}

    // The next byte as 0..255, or -1 at the end (the position then stays at
    // the length).
    int get();
    // Moves back one byte and returns the byte now at the position; -2 when
    // that moves before the first byte or the position is -1 already.
    int unget();
    // The byte after the position, or -1 at the end.
    int peek() const;
    // The byte before the position, or -2 when there is none.
    int peekBack() const;

    int32_t position() const { return position_; }
    const RString& text() const { return text_; }

  private:
    int byteAt_(int32_t index) const { return static_cast<unsigned char>(text_[index]); }

    RString text_;
    int32_t position_ = -1;
};

// Success, and a reason of a reader with the stream position as x position.
ErrorPrivate ssp_parse_ok();
ErrorPrivate ssp_parse_error(int module, int reason, const QDParseStream& stream);
ErrorPrivate ssp_parse_error(int module, int reason, const RString& quote,
                             const QDParseStream& stream);
// The same at a position other than the stream's, with an optional second
// text (the file field).
ErrorPrivate ssp_parse_error_at(int module, int reason, int32_t position,
                                const RString& quote = RString(), const RString& file = RString());

#endif
