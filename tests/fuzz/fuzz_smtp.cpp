// SMTP replies: whole input and byte-by-byte feeding agree on the bytes
// taken, the state, the code and the text; a complete reply has a code of
// three digits; no reply passes the length bound.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/smtp/smtpreply.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 100000) return 0;
    const char* data = reinterpret_cast<const char*>(bytes);
    const int length = static_cast<int>(size);
    SMTPReply whole;
    const int taken = whole.add(data, length);
    FUZZ_CHECK(taken >= 0 && taken <= length);
    SMTPReply bytewise;
    int taken2 = 0;
    while (taken2 < length && bytewise.add(data + taken2, 1) == 1) ++taken2;
    FUZZ_CHECK(taken2 == taken);
    FUZZ_CHECK(bytewise.complete() == whole.complete());
    FUZZ_CHECK(bytewise.failed() == whole.failed());
    FUZZ_CHECK(bytewise.code() == whole.code());
    FUZZ_CHECK(std::string(bytewise.text().c_str(), bytewise.text().length()) ==
               std::string(whole.text().c_str(), whole.text().length()));
    // Any digit is taken in each place of the code.
    if (whole.complete()) FUZZ_CHECK(whole.code() >= 0 && whole.code() <= 999);
    FUZZ_CHECK(whole.text().length() <= length);
    // No reply holds more than the bound, and only a failed one passes it.
    FUZZ_CHECK(whole.text().length() <= SMTPReply::kMaxLength);
    FUZZ_CHECK(bytewise.tooLong() == whole.tooLong());
    FUZZ_CHECK(!whole.tooLong() || whole.failed());
    return 0;
}
