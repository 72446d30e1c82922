// Resource files (.lrc): the block parser, then variable substitution in
// every text it found. Properties: identifiers hold only letters, digits and
// underscores; the entries hold no more than the file; the entries written
// out again in their plain form ("<res name=ID>" text, CR LF, "</res>") read
// back as the same entries without a reason; substitution never makes a text
// longer than it was when the only variable has a one-byte value.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "common/resrep/res_fetcher.h"
#include "common/resrep/res_map.h"
#include "common/resrep/res_variables.h"
#include "fuzz/fuzz_check.h"

namespace {

class TextFetcher : public Fetcher {
  public:
    explicit TextFetcher(const RString& text) : text_(text) {}
    ErrorPrivate read(RString& buff) override {
        buff += text_;
        return ErrorPrivate();
    }

  private:
    RString text_;
};

std::string text(const RString& s) {
    return std::string(s.c_str(), size_t(s.length()));
}

std::map<std::string, std::string> entriesOf(const ResourceMap& map) {
    std::map<std::string, std::string> out;
    for (const auto& entry : map.entries()) out[text(entry.key)] = text(entry.value);
    return out;
}

bool isIdentifierByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const RString file(reinterpret_cast<const char*>(data), int(size));
    ResourceMapPtr map = new ResourceMap();
    map->buildMap(new TextFetcher(file), "fuzz");
    const std::map<std::string, std::string> entries = entriesOf(*map);

    size_t held = 0;
    std::string written;
    for (const auto& entry : entries) {
        for (char c : entry.first) FUZZ_CHECK(isIdentifierByte(c));
        held += entry.first.size() + entry.second.size();
        written += "<res name=" + entry.first + ">" + entry.second + "\r\n</res>\n";
    }
    FUZZ_CHECK(held <= size);

    ResourceMapPtr again = new ResourceMap();
    const ErrorPrivate result =
        again->buildMap(new TextFetcher(RString(written.data(), int(written.size()))), "fuzz");
    FUZZ_CHECK(!result.error());
    FUZZ_CHECK(entriesOf(*again) == entries);

    RString2RStringMap variables;
    variables.insert(RString("a"), RString("A"));
    VariableObjectJSPtr substitution = new VariableObjectJS(variables);
    for (const auto& entry : map->entries()) {
        RString out;
        substitution->substituteVariables(entry.value, out);
        FUZZ_CHECK(out.length() <= entry.value.length());
    }
    return 0;
}
