// Prints how the uploaders read one page: the title, the stored body and
// the links the anchors hold, resolved, and the meta lines, one field a line with its bytes in
// hex, for the differential test to compare with html5lib's reading.
//
//   htmlreading BASE-URL FILE
//   htmlreading --events FILE    (the tokenizer's events, to look into one)
//
// Lines: "title HEX", "meta HEX", "body HEX", "nobody" when the page has no body,
// "anchor LINKTYPE HEX" per source anchor in the order made, "failed" when
// the parse refused the page.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/server/htmlanchor.h"
#include "common/server/htmltagtable.h"
#include "common/server/newhtmlparser.h"

namespace {

class Reading : public NewHTMLParser {
  public:
    bool complete() override {
        flushPending();
        return true;
    }
};

void printHex(const char* key, const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string line(key);
    line += ' ';
    for (const unsigned char c : bytes) {
        line += kDigits[c >> 4];
        line += kDigits[c & 0xf];
    }
    std::puts(line.c_str());
}

std::string str(const RString& text) {
    return std::string(text.c_str(), size_t(text.length()));
}

}  // namespace

void printEvents(const std::string& page) {
    Parser parser(&HTMLTagTable::shared());
    parser.setInput(RString(page.data(), int(page.size())));
    while (ParserEvent* event = parser.getNextEvent()) {
        if (event->type() == ParserEvent::TAG) {
            const TagEvent& tag = *static_cast<TagEvent*>(event);
            std::printf("event %s kind %d\n", std::string(tag.name).c_str(), tag.kind);
            printHex("  text", std::string(tag.text));
            printHex("  source", std::string(tag.sourceText));
            printHex("  kept", std::string(tag.blindText));
            for (int i = 0; i < tag.attributeCount(); ++i)
                printHex(("  attribute " + std::string(tag.attributeAt(i)->name)).c_str(),
                         std::string(tag.attributeAt(i)->value));
        } else {
            std::puts("error");
        }
        delete event;
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: htmlreading BASE-URL FILE\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "htmlreading: cannot open %s\n", argv[2]);
        return 2;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string page = bytes.str();
    if (std::string(argv[1]) == "--events") {
        printEvents(page);
        return 0;
    }
    Reading reading;
    if (!reading.setBase(argv[1])) return 2;
    if (!reading.parse(RString(page.data(), int(page.size())))) std::puts("failed");
    printHex("title", str(reading.title_));
    printHex("meta", str(reading.meta_));
    printHex("body", str(reading.body()));
    if (!reading.inBody_) std::puts("nobody");
    for (IntrusiveListItem* item = reading.anchors().first(); item; item = item->next()) {
        const HtmlAnchor& anchor = *static_cast<const HtmlAnchor*>(item);
        if (!anchor.isSource()) continue;
        printHex(("anchor " + str(anchor.linkType())).c_str(), str(anchor.uri().toString()));
    }
    return 0;
}
