// Base64 and URL form decoding. The first byte picks the decoder. Decoding
// never fails; what the encoders write decodes back to the input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/http/base64.h"
#include "common/http/formcoding.h"
#include "common/http/hdrfields.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string text(const RString& s) {
    return std::string(s.c_str(), s.length());
}

void base64(const RString& input) {
    const RString decoded = base64Decode(input);
    // Four characters carry three bytes at most.
    FUZZ_CHECK(decoded.length() <= (input.length() / 4 + 1) * 3);
    FUZZ_CHECK(text(base64Decode(base64Encode(input))) == text(input));
}

void form(const RString& input) {
    RString plain(input);
    formUnescape(plain);
    FUZZ_CHECK(plain.length() <= input.length());
    // Decoded text ends at a NUL, so only texts without one come back whole.
    if (text(input).find('\0') == std::string::npos) {
        RString escaped(input);
        formEscape(escaped);
        formUnescape(escaped);
        FUZZ_CHECK(text(escaped) == text(input));
    }
    HeaderFields fields;
    parseFormData(fields, input);
    int values = 0;
    for (int i = 0; i < fields.count(); ++i) values += fields[i].values().count();
    // Every pair but the first needs its '&'.
    FUZZ_CHECK(values <= input.length() + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 100000) return 0;
    const RString input(reinterpret_cast<const char*>(bytes) + 1, static_cast<int>(size - 1));
    if (bytes[0] % 2 == 0)
        base64(input);
    else
        form(input);
    return 0;
}
