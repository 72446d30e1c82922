// Pages, plain texts and image maps rebuilt through a native connection
// from the test server's stored-page fixture (records, stored texts, anchor
// objects) and its document cache.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/communication/editstub.h"
#include "common/communication/nativetestenv.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "support/bytes.h"
#include "support/peerprocess.h"

namespace {

// Fixture in which each test calls start() to launch a server process and connect stub_ to it,
// then fetches record texts by id with record() and passes them to the stub method being tested.
// Both members are empty until start() has run, so nothing may use stub_ before that call. The
// fixture content lives in the server, so a change made through the stub lasts until the next
// start().
class EditAssemblyTest : public ::testing::Test {
  protected:
    NativeTestEnv env_;
    std::unique_ptr<TestServer> server_;
    EditStubPtr stub_;

    // The fixture server, with its document cache unless dcache is false.
    void start(std::vector<std::string> options = {}, bool dcache = true) {
        // Drops the old connection before the old server is replaced below; this matters when a
        // test calls start() more than once.
        stub_ = EditStubPtr();
        std::vector<std::string> args = {"native", "--pages"};
        if (dcache) args.push_back("--dcache");
        // Caller options go last, behind the fixed arguments.
        args.insert(args.end(), options.begin(), options.end());
        server_ = std::make_unique<TestServer>(args);
        ASSERT_TRUE(server_->ok());
        stub_ = new EditStub("127.0.0.1", server_->port(), true, true, false);
        // State 0 means connected without error; a failed request leaves another value there, as
        // TextThatCannotBeFetched checks.
        ASSERT_EQ(stub_->state(), 0);
    }

    // Uses EXPECT because the ASSERT macros compile only in functions returning void. After a
    // failed fetch the test goes on with whatever text holds.
    RString record(uint32_t id) {
        RString text;
        EXPECT_TRUE(stub_->GetObject(ObjectID(id), text)) << id;
        return text;
    }
};

// Expected page for record 0x700, compared byte for byte, and also the source of the expected body
// in the parts tests, which cut it at "Start: ". In the title "&" and "<" are escaped but ">" is
// not, and the "&" inside the external address stays raw.
const char* const kPageA =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n"
    "<HTML>\n<HEAD>\n"
    "<META HTTP-EQUIV=Content-Type CONTENT=\"text/html\">\n"
    "<META HTTP-EQUIV=Refresh CONTENT=\"5\">\n"
    "<BASE TARGET=\"main\">\n"
    "<TITLE>Page &amp; &lt;A></TITLE>\n"
    "<LINK REL=\"stylesheet\" HREF=\"/style.css\">\n"
    "<!<A Name=\"h;id=00000717\">--</A>h-->"
    "</HEAD>\n"
    "<BODY bgcolor=\"white\" background=\"/bg.gif\">\n"
    "Start: "
    "<A Name=\"top;id=00000710\"></A>"
    "<A TARGET=\"_blank\" HREF=\"/b.html;id=00000711\">"
    "<IMG ALT=\"say &quot;hi&quot;\" SRC=\"/img/pic.gif\">"
    "one</A> "
    // Two links at one position: the first is empty, the second stays open.
    "<A REL=\"next\" HREF=\"/b.html;id=00000714\"></A>"
    "<A HREF=\"http://example.org/?a=1&b=2\">two</A> three</A>.\n";

TEST_F(EditAssemblyTest, WholePageFromRecordTextAndAnchors) {
    start();
    RString html("unset");
    ASSERT_TRUE(stub_->getHTMLText(GetHTMLTextArgs(record(0x700)), html));
    EXPECT_EQ(str(html), kPageA);
    // The convenience form rebuilds the same page.
    RString again;
    // Takes the record text directly; true asks for the full page, while false gives just the
    // stored text, as the next test shows.
    ASSERT_TRUE(stub_->getHTMLText(record(0x700), true, again));
    EXPECT_EQ(str(again), kPageA);
}

TEST_F(EditAssemblyTest, StoredTextAndOtherTypes) {
    start();
    RString html("unset");
    ASSERT_TRUE(stub_->getHTMLText(record(0x700), false, html));
    // Without assembly there is no head, no body tag and no link, only the stored text with its
    // comment.
    EXPECT_EQ(str(html), "<!--h-->Start: one two three.\n");

    // The result replaces the page left in html by the call above. This record gives a FRAMESET
    // where 0x700 has a BODY, and an empty TITLE element is still written.
    ASSERT_TRUE(stub_->getHTMLText(record(0x721), true, html));
    EXPECT_EQ(str(html), "<HTML>\n<HEAD>\n<TITLE></TITLE>\n</HEAD>\n<FRAMESET></FRAMESET>\n");

    // Not exactly text/html: false, the output untouched, nothing fetched.
    const std::string page = str(record(0x700));
    // The first variant is the 0x700 record with only its type respelled in capitals, which shows
    // that the comparison is case-sensitive. "Path=" has to occur in the record, since substr
    // throws when find returns npos.
    for (const std::string& other :
         {std::string("MimeType=TEXT/HTML\n") + page.substr(page.find("Path=")),
          str(record(0x720))}) {
        html = "unset";
        EXPECT_FALSE(stub_->getHTMLText(rs(other), true, html));
        EXPECT_EQ(str(html), "unset");
    }
}

TEST_F(EditAssemblyTest, PartsSplitAtTheBody) {
    start();
    RString body, background, links, head;
    // The two empty strings mean no link suffix and no query, so links come out exactly as in the
    // full page.
    ASSERT_TRUE(stub_->getHTMLParts(record(0x700), RString(), RString(), body, background, links,
                                    head, false));
    // The head part carries only the stored comment with its anchor; META, BASE and TITLE are not
    // in it, and the stylesheet link comes out separately in links.
    EXPECT_EQ(str(head), "<!<A Name=\"h;id=00000717\">--</A>h-->");
    EXPECT_EQ(str(background), "/bg.gif");
    EXPECT_EQ(str(links), "<LINK REL=\"stylesheet\" HREF=\"/style.css\">\n");
    const std::string page(kPageA);
    // The body starts after the BODY tag, whose background value is returned on its own.
    EXPECT_EQ(str(body), page.substr(page.find("Start: ")));
}

TEST_F(EditAssemblyTest, PartsWithATargetQuery) {
    start();
    // The query's part up to its last "&" and a frame target go after every
    // link that is not external; the anchor's own TARGET wins, then the
    // page's FrameTarget, then the query's target, then "_top".
    RString body, background, links, head;
    // The prefix here is "?view=1&". Anchor 711 has its own TARGET and gets
    // "?view=1&Target=_blank"; anchor 714 has none and gets the page's "main", so the query's
    // "frm" is not used at all.
    ASSERT_TRUE(stub_->getHTMLParts(record(0x700), RString(), rs("?view=1&Target=frm"), body,
                                    background, links, head, false));
    EXPECT_EQ(str(body),
              "Start: <A Name=\"top;id=00000710\"></A>"
              "<A TARGET=\"_blank\" HREF=\"/b.html;id=00000711?view=1&Target=_blank\">"
              "<IMG ALT=\"say &quot;hi&quot;\" SRC=\"/img/pic.gif\">one</A> "
              "<A REL=\"next\" HREF=\"/b.html;id=00000714?view=1&Target=main\"></A>"
              "<A HREF=\"http://example.org/?a=1&b=2\">two</A> three</A>.\n");
    EXPECT_EQ(str(head), "<!<A Name=\"h;id=00000717\">--</A>h-->");
    EXPECT_EQ(str(background), "/bg.gif");
    EXPECT_EQ(str(links), "<LINK REL=\"stylesheet\" HREF=\"/style.css\">\n");

    // Each row gives the inputs and the two link addresses expected from them. With plain set, the
    // ";id=" part is left out and the suffix follows the path after a ";", before the query:
    // "/b.html" becomes "/b.html;s=1?view=1&Target=main".
    const struct {
        const char* query;
        bool plain;
        const char* suffix;
        bool frameTarget;  // the page keeps its FrameTarget
        const char* own;   // the link with TARGET=_blank
        const char* next;  // the link without
    } cases[] = {
        {"?view=1&Target=frm", true, "s=1", true, "/b.html;s=1?view=1&Target=_blank",
         "/b.html;s=1?view=1&Target=main"},
        {"?view=1&Target=frm", false, "", false, "/b.html;id=00000711?view=1&Target=_blank",
         "/b.html;id=00000714?view=1&Target=frm"},
        // Without "&" the prefix is the first character alone.
        {"?Target=frm", false, "", false, "/b.html;id=00000711?Target=_blank",
         "/b.html;id=00000714?Target=frm"},
        // Without "Target=" the whole query is the prefix and "_top" the target.
        {"?view=1", false, "", false, "/b.html;id=00000711?view=1Target=_blank",
         "/b.html;id=00000714?view=1Target=_top"},
    };
    // The rows share one server, and nothing puts FrameTarget back once it is removed, so the row
    // that needs it has to come first. Later rows send the removal again, and it must still
    // succeed.
    for (const auto& c : cases) {
        if (!c.frameTarget) {
            ASSERT_TRUE(stub_->changeObject(0x700, rs("\nrem FrameTarget=main")));
        }
        links = RString();  // the LINK elements are appended to it
        // The record is fetched anew in each round, so that it reflects the removal above.
        ASSERT_TRUE(stub_->getHTMLParts(record(0x700), rs(c.suffix), rs(c.query), body, background,
                                        links, head, c.plain));
        const std::string page = str(body);
        // The search text includes the closing quote and bracket, so anything extra after the
        // target would fail the check.
        EXPECT_NE(page.find(std::string("<A TARGET=\"_blank\" HREF=\"") + c.own + "\">"),
                  std::string::npos)
            << c.query << ": " << page;
        EXPECT_NE(page.find(std::string("<A REL=\"next\" HREF=\"") + c.next + "\">"),
                  std::string::npos)
            << c.query << ": " << page;
        // External addresses, images and LINK elements get no target (the
        // image only the link suffix).
        EXPECT_NE(page.find("<A HREF=\"http://example.org/?a=1&b=2\">"), std::string::npos);
        // A non-empty suffix makes *c.suffix non-zero: the first row expects "/img/pic.gif;s=1",
        // the others the bare path.
        EXPECT_NE(page.find(std::string("SRC=\"/img/pic.gif") + (*c.suffix ? ";s=1" : "") + "\">"),
                  std::string::npos)
            << page;
        EXPECT_EQ(str(links), "<LINK REL=\"stylesheet\" HREF=\"/style.css\">\n");
    }
}

TEST_F(EditAssemblyTest, PlainTextWithAnchors) {
    start();
    RString text;
    // Special characters of the text are escaped while the inserted anchor tags stay raw, so
    // escaping must not run over the finished result. The last link encloses no text and is still
    // written, with an object identity in place of a path.
    ASSERT_TRUE(stub_->getPlainText(record(0x720), text));
    EXPECT_EQ(str(text),
              "a&lt;b &amp; &quot;c&quot;\n"
              "<A HREF=\"#top\">see</A> <A HREF=\"/b.html\">here</A> <A Name=\"x\">too</A>\n"
              "<A HREF=\"/0x7f000002_0x00000704\"></A>");
}

TEST_F(EditAssemblyTest, TextThatCannotBeFetched) {
    start();
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    // The recorder is one instance for the whole process, so reasons left by earlier tests have to
    // go before counting.
    recorder.clear();
    recorder.keepErrors = true;
    RString text("unset");
    EXPECT_FALSE(stub_->getPlainText(rs("ObjectID=0x00000999\nPath=/x\n"), text));
    // Switched off before the assertions, because a failing ASSERT leaves the test at once and
    // would otherwise leave recording on for later tests.
    recorder.keepErrors = false;
    const auto& reasons = recorder.errors;
    // Fatal, since the lines below index both entries. The general reason comes first, then the
    // connection's own code, which equals the stub's state as long as no other request runs in
    // between.
    ASSERT_EQ(reasons.count(), 2);
    EXPECT_EQ(reasons[0].source(), 30005);
    EXPECT_EQ(reasons[0].code(), 8);
    EXPECT_EQ(reasons[1].source(), 1);
    EXPECT_EQ(str(reasons[1].sourceName()), "Quendle Interface");
    EXPECT_EQ(reasons[1].code(), stub_->state());
    EXPECT_NE(stub_->state(), 0);

    RString html("unset");
    // The type is text/html here, so the call passes the type check and fails at the fetch; the
    // output still stays untouched.
    EXPECT_FALSE(
        stub_->getHTMLText(rs("MimeType=text/html\nObjectID=0x00000999\nPath=/x\n"), true, html));
    EXPECT_EQ(str(html), "unset");
    recorder.clear();
}

TEST_F(EditAssemblyTest, ImageMapFromRegions) {
    start();
    RString map("unset");
    // The map is named after the object's identity. Area order matters: browsers take the first
    // area that matches, and the rectangle covers the whole 200 by 100 picture, so listed first it
    // would hide the circle.
    ASSERT_TRUE(stub_->buildImageMap(record(0x703), map, RString()));
    EXPECT_EQ(str(map),
              "<MAP NAME=\"0x7f000001_0x00000703\">\n"
              "<AREA SHAPE=\"circle\" COORDS=\"100,50,50\" HREF=\"/b.html\">\n"
              "<AREA SHAPE=\"rect\" COORDS=\"0,0,200,100\" HREF=\"http://example.org/map\">\n"
              "</MAP>");
    // Here the suffix goes on external addresses too, unlike in getHTMLParts, where the
    // example.org link stays as it is.
    ASSERT_TRUE(stub_->buildImageMap(record(0x703), map, rs("s=1")));
    EXPECT_NE(str(map).find("HREF=\"/b.html;s=1\""), std::string::npos) << str(map);
    EXPECT_NE(str(map).find("HREF=\"http://example.org/map;s=1\""), std::string::npos);
    // A document without region anchors gets no map, and the cache is not
    // asked for its size.
    map = "unset";
    EXPECT_FALSE(stub_->buildImageMap(record(0x702), map, RString()));
    EXPECT_EQ(str(map), "unset");
}

TEST_F(EditAssemblyTest, ImageSizeOfRealPictures) {
    const std::string data = QD_SOURCE_DIR "/tests/common/communication/data/";
    // Each --page-file value is an object id, a colon and the path of the file to serve under that
    // id.
    start({"--page-file", "0x800:" + data + "picture87a.gif", "--page-file",
           "0x801:" + data + "picture89a.gif", "--page-file", "0x802:" + data + "picture.jpg",
           "--page-file", "0x803:" + data + "README.md"});
    // Both GIF variants, a JPEG, a text file that is no picture, and the fixture's own image.
    // Width 300 needs both bytes of the GIF size field: it is stored as 2C 01, and the low byte
    // alone would read as 44.
    const struct {
        uint32_t id;
        bool ok;
        int32_t width;
        int32_t height;
    } cases[] = {{0x800, true, 37, 21},
                 {0x801, true, 300, 2},
                 {0x802, true, 57, 33},
                 {0x803, false, 0, 0},
                 {0x703, true, 200, 100}};
    for (const auto& c : cases) {
        int32_t width = -1;
        int32_t height = -1;
        EXPECT_EQ(stub_->imageSize(record(c.id), width, height), c.ok) << c.id;
        if (!c.ok) continue;
        EXPECT_EQ(width, c.width) << c.id;
        EXPECT_EQ(height, c.height) << c.id;
    }
}

// A listening socket on 127.0.0.1 that accepts and never answers.
class SilentCache {
  public:
    // The port is left at zero so that the system picks a free one, which getsockname then reads
    // back. accept() is never called: the kernel completes connections from the listen queue, so a
    // client connects and then waits. If any step fails, port_ stays 0.
    SilentCache() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentCache() { close(fd_); }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(EditAssemblyTest, ImageSizeWithoutAUsableCache) {
    // The socket closes at the end of the inner block, which leaves a port number where nothing
    // listens, for the refused connection.
    int closedPort = 0;
    {
        SilentCache gone;
        closedPort = gone.port();
    }
    SilentCache silent;
    ASSERT_GT(silent.port(), 0);
    // Set before start() creates the stub, so that the wait on the silent port stays short, and
    // removed after the loop for the tests that follow.
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    for (int port : {closedPort, silent.port()}) {
        // The server's own cache is left out and the given address is reported instead. The
        // doubled backslashes pass a backslash and an "n" in the argument, not a line break.
        start({"--dcstat", "PassivePort=" + std::to_string(port) + "\\nPassiveAddr=127.0.0.1\\n"},
              false);
        int32_t width = -1;
        int32_t height = -1;
        // The silent cache never sends the zero byte: the wait ends after
        // the inactivity limit.
        EXPECT_FALSE(stub_->imageSize(record(0x703), width, height)) << port;
        // A failed call leaves the caller's value alone.
        EXPECT_EQ(width, -1);
    }
    unsetenv("QD_IDLE_TIMEOUT");
}

}  // namespace
