// Real pages from a documentation package: properties of the tokenizer's
// events on every page, and its links compared with libxml2's HTML parser.
// Every difference must belong to one of the deviation classes below, which
// are deliberate: stored documents were read this way.

#include <dirent.h>
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/communication/messagesink.h"
#include "common/server/htmlanchorscanner.h"
#include "common/server/htmlbody.h"
#include "common/server/htmllinks.h"
#include "common/server/newhtmlparser.h"
#include "common/server/parser.h"
#include "support/htmlpages.h"

namespace {

// The expected-deviation table.
enum Deviation {
    DUPLICATE,    // an attribute written twice: we keep the smaller value, libxml2 the first
    COMMENT,      // our comment ends at the first "->", libxml2's at "-->"
    END_BLANK,    // "</SCRIPT >" makes no event for us, so the element goes on
    TITLE_TEXT,   // our TITLE text ends at the first "<", which starts a tag
    LITERAL,      // we read SCRIPT, STYLE, XMP and PLAINTEXT content as text
    LINE_BREAKS,  // we drop CR and LF from captured values
    DEVIATION_CLASSES
};

const char* const kDeviationNames[DEVIATION_CLASSES] = {
    "duplicate attribute keeps the smaller value",         "a comment ends at the first \"->\"",
    "an end tag with a blank before \">\" makes no event", "TITLE text stops at \"<\"",
    "literal content of SCRIPT/STYLE/XMP/PLAINTEXT",       "CR and LF stripped from values",
};

const char* const kCorpus = "/usr/share/doc/python3/html";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> corpusPages() {
    return qdtest::htmlPages(kCorpus);
}

// Under the sanitizers the whole package takes minutes: the test reads every
// tenth page in name order and every page of 1 MiB or more, or all pages
// when QD_HTML_CORPUS_ALL is set.
std::vector<std::string> pagesToRead(const std::vector<std::string>& pages) {
    const char* all = std::getenv("QD_HTML_CORPUS_ALL");
    if (all != nullptr && *all != '\0') return pages;
    std::vector<std::string> chosen;
    for (size_t i = 0; i < pages.size(); ++i) {
        struct stat st;
        const bool large = stat(pages[i].c_str(), &st) == 0 && st.st_size >= (1 << 20);
        if (i % 10 == 0 || large) chosen.push_back(pages[i]);
    }
    return chosen;
}

bool startsWithNoCase(const std::string& text, size_t at, const std::string& prefix) {
    if (at + prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[at + i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Event properties.

// Checks the events of one document; returns the problems found. The
// links of the events go to links.
std::vector<std::string> eventProblems(const std::string& doc, std::vector<LinkTriple>& links) {
    std::vector<std::string> problems;
    std::string joined;
    long start = 0;  // where the current event's source text begins
    long collectedStart = -1;
    long events = 0;
    bool sawEnd = false;
    forEachEvent(doc, [&](const ParserEvent& event) {
        ++events;
        collectLinks(event, links);
        if (event.type() != ParserEvent::TAG) {
            problems.push_back("error event at " + std::to_string(event.offset));
            return;
        }
        const TagEvent& tag = static_cast<const TagEvent&>(event);
        const std::string source(tag.sourceText);
        const long end = start + static_cast<long>(source.size());
        const long at = tag.offset;
        const std::string name(tag.name);
        std::string problem;
        if (sawEnd) problem = "event after the end mark";
        if (tag.kind == -1) {
            // A comment is dated from the character after it.
            if (at != end) problem = "comment not dated from the next character";
        } else if (name == "IGNORED" && tag.attributeCount() == 0 && tag.text == tag.sourceText &&
                   tag.blindText.empty() && source.find('<') == std::string::npos) {
            sawEnd = true;  // the end mark: text after the last tag
            if (at < start || at > static_cast<long>(doc.size())) problem = "end mark offset";
        } else if (name == "~TITLE") {
            if (at != collectedStart) problem = "collected end tag not dated from its start tag";
        } else if (at < start || at >= end) {
            problem = "offset outside the event's own text";
        } else if (doc[at] == '<') {
            const bool endTag = tag.isEndTag();
            std::string expected = endTag ? "</" + name.substr(1) : "<" + name;
            if (name == "IGNORED") expected = "<";
            if (name == "DOCTYPE") expected = "<!";
            if (!startsWithNoCase(doc, at, expected)) problem = "offset not at the tag's name";
        } else if (doc[at] == '/') {
            // A literal element's end tag after text is dated from its '/'.
            if (!tag.isEndTag() || at == 0 || doc[at - 1] != '<') problem = "offset at a '/'";
        } else if (doc[at] == '&') {
            // A reference right before the tag dates it from its '&'.
            long i = at + 1;
            while (i < end && (std::isalnum(static_cast<unsigned char>(doc[i])) || doc[i] == '#'))
                ++i;
            if (i >= end || doc[i] != '<') problem = "offset at an '&' not before the tag";
        } else {
            problem = "offset at neither '<', '/' nor '&'";
        }
        if (name == "TITLE") collectedStart = at;
        if (!problem.empty())
            problems.push_back(problem + ": " + name + " at " + std::to_string(at) + " in [" +
                               std::to_string(start) + "," + std::to_string(end) + ")");
        joined += source;
        start = end;
    });
    if (!sawEnd) problems.push_back("no end mark");
    // The source texts add up to the document, NUL bytes aside.
    std::string expected = doc;
    expected.erase(std::remove(expected.begin(), expected.end(), '\0'), expected.end());
    if (joined != expected) {
        size_t i = 0;
        while (i < joined.size() && i < expected.size() && joined[i] == expected[i]) ++i;
        problems.push_back("source texts differ from the document at " + std::to_string(i));
    }
    return problems;
}

// ---------------------------------------------------------------------------
// The link comparison.

std::string withoutLineBreaks(std::string value) {
    value.erase(
        std::remove_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }),
        value.end());
    return value;
}

// The regions of the document that some rule reads differently.
struct Regions {
    std::vector<std::pair<long, long>> comments;  // "<!--" to "-->", as libxml2 reads them
    std::vector<std::pair<long, long>> literal;   // our literal elements, start to end event
    std::vector<std::pair<long, long>> titles;
    static bool inside(const std::vector<std::pair<long, long>>& list, long at) {
        for (const auto& r : list)
            if (at >= r.first && at < r.second) return true;
        return false;
    }
};

Regions findRegions(const std::string& doc) {
    Regions regions;
    for (size_t at = doc.find("<!--"); at != std::string::npos; at = doc.find("<!--", at + 4)) {
        const size_t end = doc.find("-->", at + 4);
        regions.comments.emplace_back(at, end == std::string::npos ? doc.size() : end + 3);
        if (end == std::string::npos) break;
        at = end;
    }
    long literalStart = -1, titleStart = -1;
    std::string literalName;
    forEachEvent(doc, [&](const ParserEvent& event) {
        if (event.type() != ParserEvent::TAG) return;
        const TagEvent& tag = static_cast<const TagEvent&>(event);
        const std::string name(tag.name);
        const bool literal =
            name == "SCRIPT" || name == "STYLE" || name == "XMP" || name == "PLAINTEXT";
        if (literal && literalStart < 0) {
            literalStart = tag.offset;
            literalName = name;
        } else if (literalStart >= 0 && name == "~" + literalName) {
            regions.literal.emplace_back(literalStart, tag.offset);
            literalStart = -1;
        } else if (name == "TITLE") {
            titleStart = tag.offset;
        } else if (name == "~TITLE" && titleStart >= 0) {
            // The collected end tag is dated from its start; the region runs
            // to the start of the next event.
            titleStart = -titleStart - 2;
        } else if (titleStart < -1) {
            regions.titles.emplace_back(-titleStart - 2, tag.offset);
            titleStart = -1;
        }
    });
    if (literalStart >= 0) regions.literal.emplace_back(literalStart, doc.size());
    return regions;
}

// Whether the tag at position writes the attribute more than once.
bool attributeTwice(const std::string& doc, long position, const std::string& attr) {
    if (position < 0) return false;
    const size_t end = doc.find('>', static_cast<size_t>(position));
    const std::string tagText = upperCase(
        doc.substr(position, end == std::string::npos ? std::string::npos : end - position));
    int count = 0;
    for (size_t at = tagText.find(attr); at != std::string::npos; at = tagText.find(attr, at + 1)) {
        const bool before = at > 0 && std::isspace(static_cast<unsigned char>(tagText[at - 1]));
        size_t after = at + attr.size();
        while (after < tagText.size() && std::isspace(static_cast<unsigned char>(tagText[after])))
            ++after;
        if (before && after < tagText.size() && tagText[after] == '=') ++count;
    }
    return count > 1;
}

// Whether a literal element holds an end tag of its own name with a blank
// before its '>' ahead of position.
bool endTagWithBlankBefore(const std::string& doc, const Regions& regions, long position) {
    for (const auto& r : regions.literal) {
        if (position < r.first || position >= r.second) continue;
        const std::string region = upperCase(doc.substr(r.first, position - r.first));
        size_t nameEnd = 1;
        while (nameEnd < region.size() && std::isalpha(static_cast<unsigned char>(region[nameEnd])))
            ++nameEnd;
        const std::string close = "</" + region.substr(1, nameEnd - 1);
        for (size_t at = region.find(close); at != std::string::npos;
             at = region.find(close, at + 1)) {
            size_t i = at + close.size();
            if (i < region.size() && std::isspace(static_cast<unsigned char>(region[i])))
                return true;
        }
    }
    return false;
}

struct Comparison {
    long ours = 0, theirs = 0;
    long counts[DEVIATION_CLASSES] = {};
    std::vector<std::string> unclassified;
};

std::string describe(const LinkTriple& t) {
    return t.tag + " " + t.attr + "=\"" + t.value + "\" at " + std::to_string(t.position);
}

// Matches the two readers' links and sorts every difference into a class.
void compareLinks(const std::string& doc, std::vector<LinkTriple> ours, Comparison& result) {
    std::vector<LinkTriple> theirs = libxml2Links(doc);
    result.ours += static_cast<long>(ours.size());
    result.theirs += static_cast<long>(theirs.size());
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    std::vector<LinkTriple> onlyOurs, onlyTheirs;
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                        std::back_inserter(onlyOurs));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                        std::back_inserter(onlyTheirs));
    if (onlyOurs.empty() && onlyTheirs.empty()) return;

    const Regions regions = findRegions(doc);
    std::vector<bool> oursUsed(onlyOurs.size(), false);
    // A pair of one of ours and one of theirs with the same tag and
    // attribute that the rule explains.
    auto pairUp = [&](const LinkTriple& t, auto explains) {
        for (size_t i = 0; i < onlyOurs.size(); ++i) {
            const LinkTriple& o = onlyOurs[i];
            if (oursUsed[i] || o.tag != t.tag || o.attr != t.attr) continue;
            if (explains(o)) {
                oursUsed[i] = true;
                return true;
            }
        }
        return false;
    };
    for (const LinkTriple& t : onlyTheirs) {
        if (pairUp(t, [&](const LinkTriple& o) {
                return o.position == t.position && attributeTwice(doc, t.position, t.attr);
            })) {
            ++result.counts[DUPLICATE];
        } else if (pairUp(t, [&](const LinkTriple& o) {
                       return o.value == withoutLineBreaks(t.value) && o.value != t.value;
                   })) {
            ++result.counts[LINE_BREAKS];
        } else if (endTagWithBlankBefore(doc, regions, t.position)) {
            ++result.counts[END_BLANK];
        } else if (Regions::inside(regions.literal, t.position)) {
            ++result.counts[LITERAL];
        } else if (Regions::inside(regions.titles, t.position)) {
            ++result.counts[TITLE_TEXT];
        } else {
            result.unclassified.push_back("only libxml2: " + describe(t));
        }
    }
    for (size_t i = 0; i < onlyOurs.size(); ++i) {
        if (oursUsed[i]) continue;
        const LinkTriple& o = onlyOurs[i];
        if (Regions::inside(regions.comments, o.position))
            ++result.counts[COMMENT];
        else if (attributeTwice(doc, o.position, o.attr))
            ++result.counts[DUPLICATE];
        else if (Regions::inside(regions.titles, o.position))
            ++result.counts[TITLE_TEXT];
        else
            result.unclassified.push_back("only ours: " + describe(o));
    }
}

std::string countsText(const Comparison& c) {
    std::string out;
    for (int i = 0; i < DEVIATION_CLASSES; ++i)
        out += "  " + std::to_string(c.counts[i]) + "  " + kDeviationNames[i] + "\n";
    return out;
}

// ---------------------------------------------------------------------------

TEST(HTMLCorpusTest, EveryDeviationClassIsRecognised) {
    // One small page per class, each differing from libxml2 in that way only.
    const struct {
        Deviation deviation;
        const char* html;
    } kPages[] = {
        {DUPLICATE, "<p><a href=\"b.html\" href=\"a.html\">x</a>"},
        {DUPLICATE, "<p><a href=\"a.html\" HREF=\"b.html\">x</a>"},
        {COMMENT, "<p><!-- old -> <a href=\"gone.html\">x</a> --></p>"},
        {END_BLANK, "<script>s</script ><p><a href=\"a.html\">x</a></script>"},
        {LITERAL, "<xmp><a href=\"a.html\">x</a></xmp>"},
        {LINE_BREAKS, "<p><a href=\"a\nb.html\">x</a>"},
    };
    for (const auto& page : kPages) {
        SCOPED_TRACE(page.html);
        Comparison c;
        compareLinks(page.html, ourLinks(page.html), c);
        EXPECT_TRUE(c.unclassified.empty()) << c.unclassified.front();
        for (int i = 0; i < DEVIATION_CLASSES; ++i)
            EXPECT_EQ(c.counts[i] > 0, i == page.deviation) << kDeviationNames[i];
    }
    // Pages the two readers agree on. libxml2 also reads tags inside TITLE,
    // so the TITLE rule shows only against readers that take it as text.
    for (const char* html : {"<title>a<a href=\"t.html\">b</a></title>",
                             "<a href=\"a.html\" name=\"n\">x</a><img src=\"i.gif\">",
                             // Both decode references in values.
                             "<p><a href=\"x?a=1&amp;b=2&#46;&#x2e;\">x</a>",
                             "<script>if (a<b) x='<a href=y>'</script><a href=z>q</a>"}) {
        Comparison c;
        compareLinks(html, ourLinks(html), c);
        EXPECT_GT(c.ours, 0);
        EXPECT_EQ(c.ours, c.theirs) << html;
        EXPECT_TRUE(c.unclassified.empty());
        EXPECT_EQ(countsText(c), countsText(Comparison()));
    }
    // A difference outside the classes is reported.
    Comparison other;
    std::vector<LinkTriple> wrong = ourLinks("<a href=\"a.html\"></a>");
    wrong[0].value = "b.html";
    compareLinks("<a href=\"a.html\"></a>", wrong, other);
    EXPECT_EQ(other.unclassified.size(), 2u);
    std::vector<LinkTriple> links;
    EXPECT_TRUE(eventProblems("<p>x", links).empty());
}

// The older scanner over one page, its reports counted instead of printed.
// Its text and anchors must stay consistent wherever the parse stopped.
struct ScannerRun : HTMLAnchorScanner {
    struct Counter : MessageReceiver {
        bool receive(const RString&) override {
            ++count;
            return true;
        }
        long count = 0;
    };
    bool end() override { return ended() ? flush() : true; }

    // True when the scanner read the page to its end.
    bool run(const std::string& doc) {
        Counter counter;
        MessageSink& sink = parserMessageSink();
        MessageReceiver* oldError = sink.setErrorReceiver(&counter);
        MessageReceiver* oldWarning = sink.setWarningReceiver(&counter);
        MessageReceiver* oldInfo = sink.setInfoReceiver(&counter);
        init();
        EXPECT_TRUE(setBase("http://docs.example.org/python/page.html"));
        const bool complete = parse(RString(doc.data(), static_cast<int>(doc.size())));
        sink.setErrorReceiver(oldError);
        sink.setWarningReceiver(oldWarning);
        sink.setInfoReceiver(oldInfo);
        const int collected = textLength;
        char* text = takeText();
        EXPECT_EQ(static_cast<int>(strlen(text)), collected);
        EXPECT_LE(collected, static_cast<int>(doc.size()));
        delete[] text;
        for (IntrusiveListItem* item = anchors.first(); item; item = item->next()) {
            const HtmlAnchor& a = static_cast<const HtmlAnchor&>(*item);
            EXPECT_LE(a.start(), a.end());
            EXPECT_LE(a.end(), collected);
        }
        return complete;
    }
};

TEST(HTMLCorpusTest, PagesOfTheDocumentationPackage) {
    const std::vector<std::string> all = corpusPages();
    ASSERT_GE(all.size(), 300u) << "the documentation package (scripts/setup.sh) is missing: "
                                << kCorpus;
    const std::vector<std::string> pages = pagesToRead(all);
    const auto started = std::chrono::steady_clock::now();
    Comparison comparison;
    long bytes = 0, largest = 0;
    long scannedToTheEnd = 0, scannerAnchors = 0;
    for (const std::string& path : pages) {
        SCOPED_TRACE(path);
        const std::string doc = readFile(path);
        bytes += static_cast<long>(doc.size());
        largest = std::max(largest, static_cast<long>(doc.size()));

        std::vector<LinkTriple> links;
        const std::vector<std::string> problems = eventProblems(doc, links);
        EXPECT_TRUE(problems.empty())
            << problems.size() << " problems, first: " << problems.front();

        compareLinks(doc, std::move(links), comparison);

        // The consumers read every page too, and their results are sound.
        struct Collector : NewHTMLParser {
            bool complete() override { return flushPending(); }
        } collector;
        EXPECT_TRUE(collector.setBase("http://docs.example.org/python/page.html"));
        EXPECT_TRUE(collector.parse(RString(doc.data(), static_cast<int>(doc.size()))));
        EXPECT_EQ(collector.total_, collector.body().length());
        for (IntrusiveListItem* item = collector.anchors().first(); item; item = item->next()) {
            const HtmlAnchor& a = static_cast<const HtmlAnchor&>(*item);
            EXPECT_LE(a.start(), a.end());
            EXPECT_LE(a.end(), collector.body().length());
        }
        HTMLBody body;
        RString all;
        EXPECT_TRUE(body.getBody(RString(doc.data(), static_cast<int>(doc.size())), all));
        EXPECT_LE(all.length(), static_cast<int>(doc.size()));

        // The older scanner refuses the head of these pages (the short
        // DOCTYPE, META CHARSET), so it also reads each page from its BODY on.
        ScannerRun scanner;
        scanner.run(doc);
        size_t bodyAt = doc.find("<body");
        if (bodyAt == std::string::npos) bodyAt = 0;
        if (scanner.run(doc.substr(bodyAt))) ++scannedToTheEnd;
        scannerAnchors += scanner.anchors.count();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << pages.size() << " pages, " << bytes << " bytes (largest " << largest << ") in "
              << seconds << " s; links: ours " << comparison.ours << ", libxml2 "
              << comparison.theirs << "; deviations by class:\n"
              << countsText(comparison) << "older scanner: " << scannedToTheEnd
              << " pages to the end, " << scannerAnchors << " anchors\n";
    EXPECT_GT(comparison.ours, 5000);
    EXPECT_GT(scannerAnchors, 0);
    EXPECT_GT(scannedToTheEnd, static_cast<long>(pages.size() / 2));
    EXPECT_GT(largest, 1 << 20);
    for (size_t i = 0; i < comparison.unclassified.size() && i < 20; ++i)
        ADD_FAILURE() << comparison.unclassified[i];
    EXPECT_EQ(comparison.unclassified.size(), 0u);
}

}  // namespace
