// Pages read as a browser reads them, through both uploaders, from the disk
// and from an archive: a head never closed and no BODY tag, a LINK in the
// body, an SVG link, two BASE elements, addresses with controls, tabs,
// backslashes and a host in capitals, the short form of the page's
// encoding and the references of a Latin-1 title, and CDATA sections in SVG
// and in HTML content. The pages are the fixtures the
// differential test compares with html5lib (tests/common/server/htmlpages).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/nativelog.h"
#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using uploadmode::Mode;

std::string fixture(const std::string& name) {
    std::ifstream in(QD_SOURCE_DIR "/tests/common/server/htmlpages/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One anchor as the native server was asked to store it.
struct StoredAnchor {
    std::string linkType;
    std::string hint;  // "-" when it has none
};

// The anchors of each page (by its Name), in the order inserted.
std::map<std::string, std::vector<StoredAnchor>> anchorsByPage(const TestServer& server) {
    std::map<std::string, std::vector<StoredAnchor>> anchors;
    std::string page;
    auto lineOf = [](const std::string& text, const std::string& key) {
        const size_t at = text.find(key);
        if (at == std::string::npos) return std::string("-");
        const size_t from = at + key.size();
        const size_t end = text.find('\n', from);
        return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    };
    for (const auto& insert : loggedInserts(server)) {
        const std::string& record = insert.first;
        const std::string& parameters = insert.second;
        if (parameters.compare(0, 4, "Doc=") == 0) {
            anchors[page].push_back({lineOf(record, "\nLinkType="), lineOf(parameters, "\nHint=")});
        } else if (record.find("MimeType=text/html\n") != std::string::npos) {
            page = lineOf(record, "Name=");
            anchors[page];
        }
    }
    return anchors;
}

std::string listed(const std::vector<StoredAnchor>& anchors) {
    std::string out;
    for (const StoredAnchor& a : anchors) out += a.linkType + " " + a.hint + "|";
    return out;
}

struct PageCase {
    const char* fixture;
    // The anchors, "LINKTYPE HINT|" each ("-" for none, as an A link has),
    // the Hints below the tree's root but those of absolute links ("/...",
    // the tree is "www/" in the archive's names).
    const char* anchors;
    // What the stored content holds, and what it must not.
    const char* holds;
    const char* lacks;
};

const PageCase kPages[] = {
    {"head-never-closed.html", "- dir/b.html|", "<p>Text b</p>", "<title>"},
    {"head-never-closed-no-html.html", "- dir/b.html|", "<p>Text b</p>", "<title>"},
    {"head-then-text.html", "- dir/b.html|", "Hello b", "<title>"},
    {"link-in-body.html", "htmllink dir/late.css|", "<p>x</p>", "<link"},
    {"svg-xlink.html", "- dir/h.html|", "<text>h</text></svg>", "xlink:href"},
    {"base-twice.html", "- dir/sub/b.html|", "b</body>", "other"},
    {"addresses.html", "- dir/sub/tab.html|- dir/sub/c.html|- /dir/x.html|",
     "tab\nbackslash\ncapitals", "<a "},
    // In SVG a CDATA section is text, its markup unread; elsewhere a comment
    // up to the first ">". Either way stored as written.
    {"svg-cdata.html", "", "<svg><text><![CDATA[<a href=\"j.html\">j</a>]]></text></svg>", "<![ "},
    {"html-cdata.html", "- dir/k.html|", "<p><![CDATA[<a href=\"j.html\">j]]> k</p>", "<![ "},
};

class HtmlReading : public UploadProgramDir {};

TEST_F(HtmlReading, PagesAreReadAsABrowserReadsThem) {
    makeDir("www");
    makeDir("www/dir");
    for (const PageCase& page : kPages)
        writeFile(std::string("www/dir/") + page.fixture, fixture(page.fixture));
    for (const char* page :
         {"meta-charset.html", "meta-charset-references.html", "http-equiv-references.html"})
        writeFile(std::string("www/dir/") + page, fixture(page));
    makeDir("www/dir/sub");
    for (const char* target : {"b.html", "late.css", "h.html", "sub/b.html", "sub/tab.html",
                               "sub/c.html", "x.html", "k.html"})
        writeFile(std::string("www/dir/") + target, "t\n");
    mustRun("tar -cf www.tar www");

    for (const Mode& mode :
         {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk, uploadmode::kQdwebloadTar}) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(uploadmode::programArguments(mode, server.port()), dir_);
        ASSERT_EQ(run.wait(), 0) << run.err();
        const std::string output = run.out() + run.err();
        EXPECT_EQ(interrupttest::statistic(run.out(), "errors"), 0) << output;
        EXPECT_EQ(output.find("no body"), std::string::npos) << output;
        EXPECT_EQ(output.find("does not parse"), std::string::npos) << output;
        const std::string root = mode.tar ? "www/" : "";
        const auto anchors = anchorsByPage(server);
        const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        for (const PageCase& page : kPages) {
            const std::string name = root + "dir/" + page.fixture;
            SCOPED_TRACE(name);
            const auto found = anchors.find(name);
            ASSERT_NE(found, anchors.end()) << output;
            std::string expected;
            for (const char* at = page.anchors; *at != 0;) {
                // Each Hint is below the tree's root.
                const char* blank = std::strchr(at, ' ');
                const char* bar = std::strchr(at, '|');
                const bool absolute = blank[1] == '/';
                expected += std::string(at, blank + 1) + (absolute ? "" : root) +
                            std::string(blank + 1 + absolute, bar + 1);
                at = bar + 1;
            }
            EXPECT_EQ(listed(found->second), expected);
            const std::string content = storeclient::contentOf(*api, name);
            EXPECT_NE(content.find(page.holds), std::string::npos) << content;
            EXPECT_EQ(content.find(page.lacks), std::string::npos) << content;
            EXPECT_EQ(storeclient::valuesOf(*api, name, "Title"), "en:T\n");
        }
        // The page's encoding in its short form is kept as the long form.
        const std::string latin = root + "dir/meta-charset.html";
        EXPECT_EQ(storeclient::valuesOf(*api, latin, "HTTPEquiv"),
                  "Content-Type=text/html; charset=iso-8859-1\n");
        EXPECT_EQ(storeclient::valuesOf(*api, latin, "Title"), "en:Caf\xe9\n");
        // A Latin-1 page's title holds the references of what Windows-1252
        // holds as its bytes, beside its own; the rest in UTF-8.
        EXPECT_EQ(storeclient::valuesOf(*api, root + "dir/meta-charset-references.html", "Title"),
                  "en:Caf\xe9 \x80 \xe9\n");
        EXPECT_EQ(storeclient::valuesOf(*api, root + "dir/http-equiv-references.html", "Title"),
                  "en:Caf\xe9 \x97 \xe2\x99\xa5\n");
    }
}

}  // namespace
