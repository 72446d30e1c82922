// HTTP header fields, request and response parsers. The first byte picks the
// parser. Whole input and byte-by-byte feeding must agree on the bytes taken,
// the state reached and what was parsed; a complete header or request must
// read back the same from what it writes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/http/httprequest.h"
#include "common/http/httpresponse.h"
#include "fuzz/fuzz_check.h"

namespace {

const RString kBlank(" ");
const RString kCRLF("\r\n");
const RString kSep(": ");

std::string dump(const HeaderFields& fields) {
    std::string out;
    for (int i = 0; i < fields.count(); ++i) {
        out += std::string(fields[i].name().c_str(), fields[i].name().length()) + "=";
        for (int v = 0; v < fields[i].values().count(); ++v) {
            const RString& value = fields[i].values()[v];
            out += std::string(value.c_str(), value.length()) + "|";
        }
        out += "\n";
    }
    return out;
}

std::string text(const RString& s) {
    return std::string(s.c_str(), s.length());
}

// A field named "cookie" in another letter case is kept whole, but its
// values join the entry of the first name: once written under "Cookie",
// they are split into cookies when read again, which drops an empty value
// and leading blanks and cuts at ";".
bool holdsUnsplitCookies(const HeaderFields& fields) {
    const HeaderField& cookies = fields.getField(RString("Cookie"));
    for (int v = 0; v < cookies.values().count(); ++v) {
        const std::string value = text(cookies.values()[v]);
        if (value.empty() || value[0] == ' ' || value[0] == '\t' ||
            value.find(';') != std::string::npos)
            return true;
    }
    return false;
}

// Feeds one byte a call for as long as the parser takes input.
template <class Parser>
int feedBytewise(Parser& parser, const char* data, int size) {
    int accepted = 0;
    for (int i = 0; i < size && !parser.complete() && parser.ok(); ++i) {
        accepted += parser.add(data + i, 1);
    }
    return accepted;
}

void header(const char* data, int size) {
    HttpHeader whole;
    const int taken = whole.add(data, size);
    FUZZ_CHECK(taken >= 0 && taken <= size);
    HttpHeader bytewise;
    FUZZ_CHECK(feedBytewise(bytewise, data, size) == taken);
    FUZZ_CHECK(bytewise.state() == whole.state());
    FUZZ_CHECK(dump(bytewise.fields()) == dump(whole.fields()));
    if (!whole.complete()) return;
    const RString written = whole.fields().all(kSep, kCRLF, kCRLF);
    HttpHeader again;
    FUZZ_CHECK(again.add(written.c_str(), written.length()) == written.length());
    FUZZ_CHECK(again.complete());
    FUZZ_CHECK(dump(again.fields()) == dump(whole.fields()));
}

void request(const char* data, int size) {
    HTTPRequest whole;
    const int taken = whole.add(data, size);
    FUZZ_CHECK(taken >= 0 && taken <= size);
    HTTPRequest bytewise;
    FUZZ_CHECK(feedBytewise(bytewise, data, size) == taken);
    FUZZ_CHECK(bytewise.state() == whole.state());
    FUZZ_CHECK(text(bytewise.method()) == text(whole.method()));
    FUZZ_CHECK(text(bytewise.uri()) == text(whole.uri()));
    FUZZ_CHECK(text(bytewise.version()) == text(whole.version()));
    FUZZ_CHECK(dump(bytewise.header().fields()) == dump(whole.header().fields()));
    // A simple request (no version) has no header to write back.
    if (!whole.complete() || whole.version().length() == 0) return;
    const RString written = whole.get(kBlank, kBlank, kCRLF, kSep, kCRLF, kCRLF);
    HTTPRequest again;
    FUZZ_CHECK(again.add(written.c_str(), written.length()) == written.length());
    FUZZ_CHECK(again.complete());
    FUZZ_CHECK(text(again.method()) == text(whole.method()));
    FUZZ_CHECK(text(again.uri()) == text(whole.uri()));
    FUZZ_CHECK(text(again.version()) == text(whole.version()));
    if (!holdsUnsplitCookies(whole.header().fields()))
        FUZZ_CHECK(dump(again.header().fields()) == dump(whole.header().fields()));
}

void response(const char* data, int size) {
    HTTPResponse whole;
    const int taken = whole.add(data, size);
    FUZZ_CHECK(taken >= 0 && taken <= size);
    HTTPResponse bytewise;
    FUZZ_CHECK(feedBytewise(bytewise, data, size) == taken);
    FUZZ_CHECK(bytewise.state() == whole.state());
    FUZZ_CHECK(text(bytewise.version()) == text(whole.version()));
    FUZZ_CHECK(text(bytewise.status()) == text(whole.status()));
    FUZZ_CHECK(text(bytewise.reason()) == text(whole.reason()));
    FUZZ_CHECK(dump(bytewise.header().fields()) == dump(whole.header().fields()));
    if (!whole.complete()) return;
    FUZZ_CHECK(whole.status().length() == 3);
    const RString written = whole.get(kBlank, kBlank, kCRLF, kSep, kCRLF, kCRLF);
    HTTPResponse again;
    FUZZ_CHECK(again.add(written.c_str(), written.length()) == written.length());
    FUZZ_CHECK(again.complete());
    FUZZ_CHECK(text(again.status()) == text(whole.status()));
    if (!holdsUnsplitCookies(whole.header().fields()))
        FUZZ_CHECK(dump(again.header().fields()) == dump(whole.header().fields()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 100000) return 0;
    const char* data = reinterpret_cast<const char*>(bytes) + 1;
    const int length = static_cast<int>(size - 1);
    switch (bytes[0] % 3) {
        case 0:
            header(data, length);
            break;
        case 1:
            request(data, length);
            break;
        default:
            response(data, length);
            break;
    }
    return 0;
}
