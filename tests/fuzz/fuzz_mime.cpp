// MIME guessing: the first byte picks the type name given with the data.
// A guess ends on any data, gives the same answer for the same data held in
// a string, and is given as a type of the form major/minor.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/server/mimeguesser.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 100000) return 0;
    static const char* const typeNames[] = {"", "Text", "Image", "Document", "Movie", "x"};
    const RString typeName(typeNames[bytes[0] % 6]);
    const char* data = reinterpret_cast<const char*>(bytes) + 1;
    const int length = static_cast<int>(size - 1);
    RString mime, encoding;
    const bool guessed = MimeGuesser::instance().guess(data, length, typeName, mime, encoding);
    RString mime2, encoding2;
    const bool guessed2 =
        MimeGuesser::instance().guess(RString(data, length), typeName, mime2, encoding2);
    FUZZ_CHECK(guessed == guessed2);
    FUZZ_CHECK(mime == mime2 && encoding == encoding2);
    if (guessed) {
        const std::string type(mime.c_str(), mime.length());
        FUZZ_CHECK(type.empty() || type.find('/') != std::string::npos);
    }
    return 0;
}
