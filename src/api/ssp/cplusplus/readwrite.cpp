#include "api/ssp/cplusplus/readwrite.h"

#include "common/utils/verbose.h"

namespace {
bool isWhite(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isTagStart(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isTagByte(int c) {
    return isTagStart(c) || (c >= '0' && c <= '9');
}
}  // namespace

ErrorPrivate QDWhiteReader::read(QDParseStream& stream) {
    for (;;) {
        const int c = stream.get();
        if (c < 0) break;
        if (!isWhite(c)) {
            stream.unget();
            break;
        }
        if (sink_ != nullptr) *sink_ += static_cast<char>(c);
    }
    return ssp_parse_ok();
}

ErrorPrivate QDTagReader::read(QDParseStream& stream) {
    int c = stream.get();
    if (c < 0) {
        QD_VERBOSE_LINE("QDTagReader::read(): unexpected end (right before beginning)");
        return ssp_parse_error(kModule, 1, stream);
    }
    if (!isTagStart(c)) {
        QD_VERBOSE_LINE("QDTagReader::read(): expected [A-Za-z] (was: (int)%d)", c);
        return ssp_parse_error(kModule, 2, stream);
    }
    target_ += static_cast<char>(c);
    for (;;) {
        c = stream.get();
        if (c < 0) break;
        if (!isTagByte(c)) {
            stream.unget();
            break;
        }
        target_ += static_cast<char>(c);
    }
    return ssp_parse_ok();
}

// The whole text must read as one tag.
ErrorPrivate QDTagWriter::write(RString& out) {
    QDParseStream stream(value_);
    RString read;
    ErrorPrivate result = QDTagReader(read).read(stream);
    if (result.error()) return result;
    if (stream.peek() >= 0) {
        stream.get();
        return ssp_parse_error(QDTagReader::kModule, 2, stream);
    }
    out += value_;
    return result;
}
