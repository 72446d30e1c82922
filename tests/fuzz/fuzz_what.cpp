// What-strings: any text is taken apart without failing, and each part is a
// piece of the text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ordale/odwhat.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 100000) return 0;
    const RString text(reinterpret_cast<const char*>(bytes), static_cast<int>(size));
    const ODWhat what(text);
    const RString* parts[] = {&what.product,       &what.module,      &what.name,   &what.version,
                              &what.versionSuffix, &what.description, &what.authors};
    for (const RString* part : parts) FUZZ_CHECK(part->length() <= text.length());
    return 0;
}
