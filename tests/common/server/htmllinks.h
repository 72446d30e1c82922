#ifndef QD_TESTS_COMMON_SERVER_HTMLLINKS_H
#define QD_TESTS_COMMON_SERVER_HTMLLINKS_H

// The link attributes of a document as two independent readers see them:
// our tokenizer with the HTML tag table, and libxml2's HTML SAX parser.
// Shared by the corpus test and the benchmark.

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/server/htmltagtable.h"
#include "common/server/parser.h"

struct LinkTriple {
    std::string tag;    // upper case
    std::string attr;   // upper case
    std::string value;  // as the reader gives it
    long position;      // where the tag's '<' stands in the document
    bool operator<(const LinkTriple& o) const {
        return std::tie(tag, attr, value) < std::tie(o.tag, o.attr, o.value);
    }
};

inline std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The (tag, attribute) pairs that the table makes links of.
inline const std::set<std::pair<std::string, std::string>>& linkAttributes() {
    static const std::set<std::pair<std::string, std::string>> pairs = [] {
        std::set<std::pair<std::string, std::string>> out;
        const HTMLTagTable& table = HTMLTagTable::shared();
        for (int t = 0; t < table.count(); ++t) {
            const AttrInfoArray& infos = *table[t].attrInfos;
            for (int a = 0; a < infos.count(); ++a)
                if (infos[a].type == 0 && table[t].name != "BASE")
                    out.emplace(table[t].name.c_str(), infos[a].name.c_str());
        }
        out.emplace("BASE", "HREF");
        return out;
    }();
    return pairs;
}

inline bool isLinkAttribute(const std::string& tag, const std::string& attr) {
    return linkAttributes().count({tag, attr}) > 0;
}

// Calls visit(event) for every event of the document; events are deleted
// after the visit. Returns the number of events.
template <class Visit>
long forEachEvent(const std::string& document, Visit visit) {
    Parser parser(&HTMLTagTable::shared());
    parser.setInput(RString(document.data(), static_cast<int>(document.size())));
    long count = 0;
    while (ParserEvent* raw = parser.getNextEvent()) {
        std::unique_ptr<ParserEvent> event(raw);
        visit(*event);
        ++count;
    }
    return count;
}

// The link attributes of one event.
inline void collectLinks(const ParserEvent& event, std::vector<LinkTriple>& links) {
    if (event.type() != ParserEvent::TAG) return;
    const TagEvent& tag = static_cast<const TagEvent&>(event);
    if (tag.isEndTag() || tag.kind < 0 || tag.attributeCount() == 0) return;
    const std::string name(tag.name);
    for (int i = 0; i < tag.attributeCount(); ++i) {
        const TagEventAttribute& a = *tag.attributeAt(i);
        const std::string attr = upperCase(std::string(a.name));
        if (isLinkAttribute(name, attr))
            links.push_back({name, attr, std::string(a.value), tag.offset});
    }
}

inline std::vector<LinkTriple> ourLinks(const std::string& document) {
    std::vector<LinkTriple> links;
    forEachEvent(document, [&](const ParserEvent& event) { collectLinks(event, links); });
    return links;
}

struct Libxml2Reader {
    htmlParserCtxtPtr context = nullptr;
    const std::string* document = nullptr;
    std::vector<LinkTriple>* links = nullptr;
    long elements = 0;
};

inline void libxml2StartElement(void* data, const xmlChar* name, const xmlChar** attrs) {
    Libxml2Reader& reader = *static_cast<Libxml2Reader*>(data);
    ++reader.elements;
    if (reader.links == nullptr || attrs == nullptr) return;
    const std::string tag = upperCase(reinterpret_cast<const char*>(name));
    long position = -1;
    for (int i = 0; attrs[i] != nullptr; i += 2) {
        if (attrs[i + 1] == nullptr) continue;
        const std::string attr = upperCase(reinterpret_cast<const char*>(attrs[i]));
        if (!isLinkAttribute(tag, attr)) continue;
        if (position < 0) {
            // Called at the end of the start tag: its '<' is the last one
            // before where the parser stands.
            const long consumed = xmlByteConsumed(reader.context);
            const size_t at = reader.document->rfind(
                '<', consumed < 0 ? std::string::npos : static_cast<size_t>(consumed));
            position = at == std::string::npos ? -1 : static_cast<long>(at);
        }
        reader.links->push_back({tag, attr, reinterpret_cast<const char*>(attrs[i + 1]), position});
    }
}

// Parses the document with libxml2's HTML SAX parser in recovery mode; with
// links null only the elements are counted. Returns the element count.
inline long libxml2Parse(const std::string& document, std::vector<LinkTriple>* links) {
    Libxml2Reader reader;
    reader.document = &document;
    reader.links = links;
    htmlParserCtxtPtr context =
        htmlCreateMemoryParserCtxt(document.data(), static_cast<int>(document.size()));
    if (context == nullptr) return -1;
    reader.context = context;
    std::memset(context->sax, 0, sizeof(htmlSAXHandler));
    context->sax->startElement = libxml2StartElement;
    context->userData = &reader;
    htmlCtxtUseOptions(context, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                    HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED);
    htmlParseDocument(context);
    htmlFreeParserCtxt(context);
    return reader.elements;
}

inline std::vector<LinkTriple> libxml2Links(const std::string& document) {
    std::vector<LinkTriple> links;
    libxml2Parse(document, &links);
    return links;
}

#endif
