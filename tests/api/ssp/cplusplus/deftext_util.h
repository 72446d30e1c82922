#ifndef QD_TESTS_API_SSP_CPLUSPLUS_DEFTEXT_UTIL_H
#define QD_TESTS_API_SSP_CPLUSPLUS_DEFTEXT_UTIL_H

#include <string>

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/readwrite.h"

// A reason chain as one line: "source/code@x", then [quote] and {file}
// where set, reasons separated by blanks; "" for success without reasons.
inline std::string chainOf(const ErrorPrivate& error) {
    std::string text;
    for (const UniversalErrorEntry& r : error.reasons()) {
        if (!text.empty()) text += ' ';
        text += std::to_string(r.source()) + "/" + std::to_string(r.code()) + "@" +
                std::to_string(r.xPos());
        if (r.quote().length() != 0) text += std::string("[") + r.quote().c_str() + "]";
        if (r.file().length() != 0) text += std::string("{") + r.file().c_str() + "}";
    }
    return text;
}

// Runs the reader over the text; the stream is left in *left when given.
inline std::string readChain(QDReaderBase& reader, const std::string& text,
                             QDParseStream* left = nullptr) {
    QDParseStream stream(RString(text.data(), static_cast<int>(text.size())));
    const std::string chain = chainOf(reader.read(stream));
    if (left != nullptr) *left = stream;
    return chain;
}

// What is left unread of the stream.
inline std::string restOf(const QDParseStream& stream) {
    const RString& text = stream.text();
    const int32_t from = stream.position() + 1;
    if (from >= text.length()) return "";
    return std::string(text.c_str() + from, static_cast<size_t>(text.length() - from));
}

inline std::string str(const RString& text) {
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

#endif
