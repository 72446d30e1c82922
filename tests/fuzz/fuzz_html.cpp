// The HTML tokenizer and the body extraction. The tokenizer ends on any
// text with no more events than bytes, each at an offset inside the text;
// the extraction ends on any text and gives parts no longer than a bounded
// multiple of the text.

#include <cstddef>
#include <cstdint>

#include "common/server/htmlbody.h"
#include "common/server/htmltagtable.h"
#include "common/server/parser.h"
#include "fuzz/fuzz_check.h"

namespace {

const HTMLTagTable& table() {
    static const HTMLTagTable instance;
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 50000) return 0;
    const RString text(reinterpret_cast<const char*>(bytes), static_cast<int>(size));
    const int length = static_cast<int>(size);

    Parser parser(&table());
    parser.setInput(text);
    int events = 0;
    while (ParserEvent* event = parser.getNextEvent()) {
        FUZZ_CHECK(event->offset >= 0 && event->offset <= length);
        delete event;
        FUZZ_CHECK(++events <= length + 1);
    }

    HTMLBody extractor;
    RString out;
    extractor.getBody(text, out);
    FUZZ_CHECK(extractor.body().length() <= 2 * length + 64);
    FUZZ_CHECK(extractor.head().length() <= 2 * length + 64);
    return 0;
}
