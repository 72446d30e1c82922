// Pages that a browser reads otherwise than a plain tag scanner would (an
// XML declaration, character references, a raw "<", raw-text elements, a
// page ending in a blank, "<!-->", a tag or a comment cut off by the end
// of the page, an attribute written twice past one text block, a tag of
// many attributes), uploaded by both programs from the disk and from an
// archive: the title, the stored text and the anchors are the browser's.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/nativelog.h"
#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/linktree.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using uploadmode::Mode;

class HtmlReadings : public UploadProgramDir {};

struct Fixture {
    const char* file;  // below www
    std::string html;
    const char* title;                 // the stored Title
    std::string text;                  // the stored text after the BODY tag
    std::vector<std::string> anchors;  // the files the anchors' Hints name
};

std::vector<Fixture> fixtures() {
    const std::string head = "<html><head><title>T</title></head><body>";
    const std::string longName = "t" + std::string(65536, 'a') + ".html";
    return {
        {"xmldecl.html",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html><head><title>Decl "
         "page</title><link rel=\"stylesheet\" href=\"s.css\"></head><body>x <a "
         "href=\"t.html\">t</a></body></html>\n",
         "en:Decl page\n",
         "x t</body></html>\n",
         {"s.css", "t.html"}},
        {"refs.html",
         head + "<a href=\"t&#46;html\">1</a> <a href=\"&#116;.html?x=1&amp;y=2\">2</a> <a "
                "href=\"s&#x2e;css\">3</a></body></html>\n",
         "en:T\n",
         "1 2 3</body></html>\n",
         {"t.html", "t.html", "s.css"}},
        {"title.html",
         "<html><head><title> A &amp; B  &#233;\t&eacute; </title></head><body>x</body></html>\n",
         "en:A & B \xc3\xa9 \xc3\xa9\n",
         "x</body></html>\n",
         {}},
        {"rawlt.html",
         head +
             "<a href=\"#x\"><</a> <a href=\"#y\"><=</a> <a href=\"t.html\">t</a></body></html>\n",
         "en:T\n",
         "<a href=\"#x\"><</A> <a href=\"#y\"><=</A> t</body></html>\n",
         {"t.html"}},
        {"rawtext.html",
         head + "<textarea><a href=\"t.html\">t</a></textarea><template><a "
                "href=\"s.css\">s</a></template></body></html>\n",
         "en:T\n",
         "<textarea><a href=\"t.html\">t</a></textarea><template><a "
         "href=\"s.css\">s</a></template></body></html>\n",
         {}},
        {"blank.html", head + "<a href=\"t.html\">b</a> ", "en:T\n", "b \n", {"t.html"}},
        {"lt.html", head + "<a href=\"t.html\">b</a><", "en:T\n", "b<\n", {"t.html"}},
        {"comment.html",
         head + "<!-->x<a href=\"t.html\">t</a></body></html>\n",
         "en:T\n",
         "<!-->xt</body></html>\n",
         {"t.html"}},
        {"openquote.html",
         head + "<a href=\"t.html\">t</a> kept <a href=\"s.css>s",
         "en:T\n",
         "t kept \n",
         {"t.html"}},
        {"opencomment.html",
         head + "<a href=\"t.html\">t</a> kept <!-- <a href=\"s.css\">s</a>",
         "en:T\n",
         "t kept \n",
         {"t.html"}},
        {"twice.html",
         head + "<a href=\"u.html\" href=\"" + longName + "\">t</a><a title=\"" +
             std::string(70000, 'z') + "\" title=\"a\" href=\"t.html\">t</a></body></html>\n",
         "en:T\n",
         "tt</body></html>\n",
         {longName, "t.html"}},
    };
}

// The stored text after the BODY tag of the page rebuilt from the store
// (which ends it in a line feed where it has none).
std::string storedText(const std::string& content) {
    const std::string body = "<BODY>\n";
    const size_t at = content.find(body);
    return at == std::string::npos ? "(no body: " + content.substr(0, 200) + ")"
                                   : content.substr(at + body.size());
}

TEST_F(HtmlReadings, TitlesTextsAndAnchorsAreTheBrowsers) {
    makeDir("www");
    for (const Fixture& f : fixtures()) writeFile(std::string("www/") + f.file, f.html);
    writeFile("www/t.html", "<html><head><title>Target</title></head><body>t</body></html>\n");
    writeFile("www/s.css", "body{}\n");
    mustRun("tar -cf www.tar www");
    // Over QDTP the server reads the page: these are the modes the programs
    // read it themselves.
    for (const Mode& mode :
         {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk, uploadmode::kQdwebloadTar}) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(uploadmode::programArguments(mode, server.port()), dir_);
        ASSERT_EQ(run.wait(), 0) << run.err();
        EXPECT_EQ(interrupttest::statistic(run.out(), "errors"), 0) << run.out().substr(0, 2000);
        const std::string prefix = mode.tar ? "www/" : "";
        const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        // The native test server logs each anchor with its Hint.
        std::map<std::string, std::vector<linktree::Anchor>> anchors =
            linktree::nativeAnchors(server);
        for (const Fixture& f : fixtures()) {
            const std::string name = prefix + f.file;
            SCOPED_TRACE(name);
            EXPECT_EQ(storeclient::valuesOf(*api, name, "Title"), f.title);
            const std::string text = storedText(storeclient::contentOf(*api, name));
            EXPECT_TRUE(text == f.text) << testing::PrintToString(text.substr(0, 300));
            std::vector<std::string> hints;
            for (const linktree::Anchor& anchor : anchors[name])
                hints.push_back(anchor.hinted ? anchor.hint : "(no hint)");
            std::vector<std::string> expected;
            for (const std::string& file : f.anchors) expected.push_back(prefix + file);
            EXPECT_TRUE(hints == expected) << hints.size() << " anchors, the first "
                                           << (hints.empty() ? "" : hints[0].substr(0, 80));
        }
    }
}

// Over QDTP qdupload reads the page's links for one warning of its own (a
// folder the server may cut at its ";"): the links it names are read as
// the browser reads them, their references decoded.
TEST_F(HtmlReadings, QdtpWarningsNameTheDecodedLink) {
    makeDir("www");
    makeDir("www/s;t");
    writeFile("www/s;t/p.html",
              "<html><head><title>P</title></head><body><a "
              "href=\"t&#46;html\">t</a> <a href=\"u&amp;v.html\">u</a></body></html>\n");
    writeFile("www/s;t/t.html", "<html><head><title>T</title></head><body>t</body></html>\n");
    TestServer server(uploadmode::serverArguments(uploadmode::kQduploadQdtp));
    ASSERT_TRUE(server.ok());
    GroupRun run(uploadmode::programArguments(uploadmode::kQduploadQdtp, server.port()), dir_);
    ASSERT_EQ(run.wait(), 0) << run.err();
    const std::string page = linktree::serverName("s;t/p.html");
    for (const char* link : {"t.html", "u&v.html"}) {
        EXPECT_EQ(interrupttest::occurrences(run.err(),
                                             "(its address grammar reads the \";\" of "
                                             "the page's folder as params): page " +
                                                 page + ", link " + link + "\n"),
                  1)
            << link << "\n"
            << run.err();
    }
}

}  // namespace
