// Search expressions and time texts. The first byte picks the reader and
// its flags. Each ends on any text; a wildcard of letters, digits, blanks and
// stars becomes a regular expression the system library compiles (other
// characters pass through as regular expression syntax of their own).

#include <regex.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/server/searchtools.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 10000) return 0;
    const RString text(reinterpret_cast<const char*>(bytes) + 1, static_cast<int>(size - 1));
    const bool flag1 = bytes[0] & 4;
    const bool flag2 = bytes[0] & 8;
    switch (bytes[0] % 4) {
        case 0:
            SearchAttributes::convertQuery(text, flag1, flag2);
            break;
        case 1: {
            bool plain = true;
            for (int i = 0; i < text.length(); ++i) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                plain = plain && (std::isalnum(c) || c == ' ' || c == '*' || c == '-');
            }
            if (!plain) break;
            const RString pattern = SearchAttributes::wildcardToRegexp(text);
            regex_t compiled;
            const int rc = regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB);
            if (rc == 0) regfree(&compiled);
            FUZZ_CHECK(rc == 0 || rc == REG_ESPACE);
            break;
        }
        case 2:
            SearchAttributes::convertTime(text, flag1, flag2);
            break;
        default: {
            static const char* const ops[] = {"=", "~", "<", ">"};
            SearchAttributes leaf(RString("Title"), RString(ops[(bytes[0] >> 4) % 4]), text,
                                  RString(), RString(), flag1);
            leaf.phrase = flag2;
            SortedArray<RString> languages;
            if (bytes[0] & 64) {
                languages.insert(RString("en"));
                languages.insert(RString("ge"));
            }
            RString result, error;
            leaf.evaluate(languages, result, error);
            break;
        }
    }
    return 0;
}
