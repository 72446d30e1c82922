// The tagged text form of documents, which users edit by hand. The first
// byte chooses the property:
//   even: the rest is a tagged text read section by section; every read
//         ends, a failed one reports exactly one error, the text is never
//         longer than what was read and every anchor lies inside it;
//   odd:  the rest is split at byte 1 into a hint, a link type and a key;
//         whatever the writers may write reads back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/communication/anchortag.h"
#include "common/communication/taggeddocument.h"
#include "fuzz/fuzz_check.h"

namespace {

class CountingSink : public MessageSink {
  public:
    int errors = 0;
    bool error(const RString&) override {
        ++errors;
        return true;
    }
    bool warning(const RString&) override { return false; }
    bool info(const RString&) override { return false; }
};

void checkAnchors(const IntrusiveList& list, int textLength) {
    for (IntrusiveListItem* item = list.first(); item; item = item->next()) {
        const TextAnchor* anchor = static_cast<const TextAnchor*>(item);
        FUZZ_CHECK(anchor->start() >= 0);
        FUZZ_CHECK(anchor->start() <= anchor->end());
        FUZZ_CHECK(anchor->end() <= textLength);
    }
}

void readSections(const RString& text) {
    int pos = 0;
    for (int round = 0; round <= text.length() + 1; ++round) {
        const int before = pos;
        TaggedDocument document;
        CountingSink sink;
        const bool ok = document.readSection(text, pos, sink);
        FUZZ_CHECK(sink.errors == (ok ? 0 : 1));
        FUZZ_CHECK(pos >= before && pos <= text.length());
        const int closed = document.closedAnchors.count();
        const RString joined = document.text();
        FUZZ_CHECK(joined.length() <= pos - before || !ok);
        if (closed > 0) checkAnchors(document.closedAnchors, joined.length());
        if (!ok || pos >= text.length() - 1 || pos == before) return;
    }
    FUZZ_CHECK(false);  // every round moves on or ends the reading
}

void roundTrip(const std::vector<std::string>& parts) {
    const RString hint(parts[0].data(), int(parts[0].size()));
    const RString type(parts[1].data(), int(parts[1].size()));
    const RString key(parts[2].data(), int(parts[2].size()));
    if (!taggedValueWritable(hint) || !taggedValueWritable(key) || !taggedTypeWritable(type))
        return;
    const ObjectID link(0x11);
    const ObjectID name(0x12);
    RString text("<title>T\n");
    text += LinkStartTag(9, link, hint, RString(), type, false).html();
    text += NameStartTag(9, name, key, false).html();
    text += "ab";
    text += AnchorEndTag(11, name, false).html();
    text += AnchorEndTag(11, link, false).html();
    text += ImageTag(11, link, hint, RString(), false).html();
    TaggedDocument document;
    CountingSink sink;
    int pos = 0;
    FUZZ_CHECK(document.readSection(text, pos, sink));
    FUZZ_CHECK(document.closedAnchors.count() == 3);
    const TextAnchor* a = static_cast<const TextAnchor*>(document.closedAnchors.first());
    const TextAnchor* b = static_cast<const TextAnchor*>(a->next());
    const TextAnchor* c = static_cast<const TextAnchor*>(b->next());
    FUZZ_CHECK(a->anchorId() == name && a->hint() == key && a->isSource() == 0);
    FUZZ_CHECK(b->anchorId() == link && b->hint() == hint && b->type() == type);
    FUZZ_CHECK(b->start() == 9 && b->end() == 11);
    FUZZ_CHECK(c->hint() == hint && c->type() == "inline" && c->start() == 11);
    FUZZ_CHECK(document.text() == "<title>T\nab");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 20000) return 0;
    const std::string rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    if ((bytes[0] & 1) == 0) {
        readSections(RString(rest.data(), int(rest.size())));
        return 0;
    }
    std::vector<std::string> parts(3);
    size_t part = 0;
    for (char c : rest) {
        if (c == '\x01' && part < 2)
            ++part;
        else
            parts[part] += c;
    }
    roundTrip(parts);
    return 0;
}
