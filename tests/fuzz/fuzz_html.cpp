// The HTML tokenizer and the body extraction. The tokenizer ends on any
// text with no more events than bytes, each at an offset inside the text,
// and reads a string and a stream of the same text alike; the extraction
// ends on any text and gives parts no longer than a bounded multiple of
// the text.
//
// Each byte 0xFF of the input (the first three) stands for 24 KiB of "a", so that a short
// input reaches values and texts past one 64 KiB text block (an attribute
// written twice with a long and a short value, a long title).

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/server/htmlbody.h"
#include "common/server/htmltagtable.h"
#include "common/server/parser.h"
#include "fuzz/fuzz_check.h"

namespace {

const HTMLTagTable& table() {
    static const HTMLTagTable instance;
    return instance;
}

constexpr size_t kRunLength = 24 * 1024;
constexpr int kMostRuns = 3;

std::string expanded(const uint8_t* bytes, size_t size) {
    std::string text;
    int runs = 0;
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] == 0xFF && runs < kMostRuns) {
            text.append(kRunLength, 'a');
            ++runs;
        } else {
            text += static_cast<char>(bytes[i]);
        }
    }
    return text;
}

// One line per event: what every reader of the events reads.
std::string render(const ParserEvent& event) {
    std::string out =
        std::to_string(static_cast<int>(event.type())) + "@" + std::to_string(event.offset);
    if (event.type() != ParserEvent::TAG) return out + "\n";
    const TagEvent& tag = static_cast<const TagEvent&>(event);
    out.append(" ").append(tag.name).append(" [").append(tag.text).append("][");
    out.append(tag.blindText).append("][").append(tag.sourceText).append("]");
    for (int i = 0; i < tag.attributeCount(); ++i) {
        const TagEventAttribute& attribute = *tag.attributeAt(i);
        // Sorted by name, each name once.
        if (i > 0) FUZZ_CHECK(tag.attributeAt(i - 1)->name < attribute.name);
        out.append(" ").append(attribute.name).append("=").append(attribute.value);
    }
    return out + "\n";
}

std::string readAll(Parser& parser, int length) {
    std::string events;
    int count = 0;
    while (ParserEvent* event = parser.getNextEvent()) {
        FUZZ_CHECK(event->offset >= 0 && event->offset <= length);
        events += render(*event);
        delete event;
        FUZZ_CHECK(++count <= length + 1);
    }
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 50000) return 0;
    const std::string document = expanded(bytes, size);
    const RString text(document.data(), static_cast<int>(document.size()));
    const int length = static_cast<int>(document.size());

    Parser parser(&table());
    parser.setInput(text);
    const std::string fromString = readAll(parser, length);
    std::istringstream stream(document);
    Parser streamed(&table());
    streamed.setInput(stream);
    FUZZ_CHECK(readAll(streamed, length) == fromString);

    HTMLBody extractor;
    RString out;
    extractor.getBody(text, out);
    FUZZ_CHECK(extractor.body().length() <= 2 * length + 64);
    FUZZ_CHECK(extractor.head().length() <= 2 * length + 64);
    return 0;
}
