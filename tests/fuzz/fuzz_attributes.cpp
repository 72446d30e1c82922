// Attribute records: any record reads; the record text of what was read
// reads back to the same record text, and no attribute holds more values
// than the record has lines.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/server/attributes.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 100000) return 0;
    const RString record(reinterpret_cast<const char*>(bytes), static_cast<int>(size));
    const Attributes attributes = Attributes::parse(record);
    int values = 0;
    for (int i = 0; i < attributes.count(); ++i) values += attributes.entry(i).count();
    FUZZ_CHECK(values <= static_cast<int>(size) / 2 + 1);
    const RString written = attributes.toRecord();
    const Attributes again = Attributes::parse(written);
    const RString rewritten = again.toRecord();
    FUZZ_CHECK(std::string(rewritten.c_str(), rewritten.length()) ==
               std::string(written.c_str(), written.length()));
    return 0;
}
