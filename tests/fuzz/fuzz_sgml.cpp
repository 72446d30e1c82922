// SGML chunks: the input is a document cut into text, tags and verbatim
// chunks (a tag named "pre" switches verbatim on, "/pre" off). Parsed from
// a string and from a stream, the chunks, their names and the line numbers
// agree; the parse ends on any input and takes no more chunks than bytes.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/communication/sgmltagparser.h"
#include "fuzz/fuzz_check.h"

namespace {

class Recorder : public SGMLTagParser {
  public:
    std::vector<std::string> chunks;

  protected:
    bool text(RString& chunk) override { return take('t', "", chunk); }
    bool verbatim(RString& chunk) override {
        const std::string name = tagName(chunk);
        if (name == "/pre") setVerbatim(false);
        return take('v', "", chunk);
    }
    bool tag(const RString& name, RString& chunk) override {
        const std::string n(name.c_str(), name.length());
        if (n == "pre") setVerbatim(true);
        return take('g', n, chunk);
    }
    bool end() override { return true; }

  private:
    static std::string tagName(const RString& chunk) {
        std::string text(chunk.c_str(), chunk.length());
        if (text.empty() || text[0] != '<') return "";
        const size_t end = text.find_first_of(" >\t\n", 1);
        return text.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    bool take(char kind, const std::string& name, RString& chunk) {
        chunks.push_back(std::string(1, kind) + name + ":" + std::to_string(line()) + ":" +
                         std::string(chunk.c_str(), chunk.length()));
        chunk = RString();
        return true;
    }
};

void quiet(const RString&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 50000) return 0;
    SGMLTagParser::setErrorReceiver(quiet);
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    Recorder fromString;
    const bool ok = fromString.parse(RString(input.data(), static_cast<int>(input.size())));
    Recorder fromStream;
    std::istringstream in(input);
    FUZZ_CHECK(fromStream.parse(in) == ok);
    // A stream is known to be empty only after a read: an empty stream gives
    // one empty text chunk, an empty string none.
    if (input.empty())
        FUZZ_CHECK(fromStream.chunks == std::vector<std::string>{"t:1:"});
    else
        FUZZ_CHECK(fromStream.chunks == fromString.chunks);
    FUZZ_CHECK(fromString.chunks.size() <= size + 1);
    return 0;
}
