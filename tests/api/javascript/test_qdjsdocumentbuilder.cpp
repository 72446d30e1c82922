// QD_API_DocumentBuilder against the loopback test server's stored pages:
// the order of the callbacks for a plain text, an HTML page and an image
// with region anchors, the connection kept after the server object is
// collected, and what a failing or missing callback does to build().

#include <cstdlib>
#include <string>

#include "api/javascript/qdjsblockingcall.h"
#include "api/javascript/qdjsserver.h"
#include "support/peerprocess.h"
#include "valueclass_fixture.h"

namespace {

// Each callback writes one entry: H(document "head" [anchors]) for the
// header, S<anchor><+|-> > <document>/<anchor> for a source anchor (! when
// unreachable), D<anchor><+|-> for a destination, C"text" for a stretch.
// Objects are named by the last digits of their GOid ("-" for none).
const char LOGGING_SCRIPT[] = R"(
var log = [];
function id(o) { var g = o.GOid; return g ? String(g).replace(/^.* 0x0*/, '') : '-'; }
function mark(a) { return id(a.anchor) + (a.start ? '+' : '-'); }
function header(a) {
    log.push('H(' + id(a.document) + ' ' + JSON.stringify(a.bodyoffset) + ' [' +
             a.anchors.map(mark).join(',') + '])');
}
function source(a) {
    log.push('S' + mark(a) + '>' + id(a.dstdocument) + '/' + id(a.dstanchor) +
             (a.reachable ? '' : '!'));
}
function destination(a) { log.push('D' + mark(a) + (id(a.document) == '-' ? '?' : '')); }
function text(a) { log.push('C' + JSON.stringify(a.content.read(100000))); }
function walk(builder, name, mode) {
    log = [];
    var argument = {objectidentifier: name};
    if (mode !== undefined) argument.mode = mode;
    var r = builder.build(argument);
    var e = r.error;
    return log.join(' ') + (e.error() ? ' E' + e[e.length - 1].source + ':' + e[e.length - 1].code : '');
}
var server = new QD_API_Server('127.0.0.1', port);
var all = new QD_API_DocumentBuilder({api: server, headerCB: header, srcAnchorCB: source,
                                      dstAnchorCB: destination, contentCB: text});
)";

class DocumentBuilderTest : public qdtest::ValueClassTest {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        qdtest::ValueClassTest::SetUp();
        QDJS_Server::standAlone = true;
        ASSERT_TRUE(server_.ok());
        ASSERT_TRUE(run("var port = " + std::to_string(server_.port()) + ";" + LOGGING_SCRIPT))
            << reportTexts();
    }
    void TearDown() override {
        qdtest::ValueClassTest::TearDown();
        QDJS_Server::standAlone = false;
    }

    TestServer server_{{"native", "--dcache", "--pages"}};
};

TEST_F(DocumentBuilderTest, CallbackOrderOfPlainHtmlAndOtherDocuments) {
    // Plain text: the header, then text and anchor ends in position order.
    // The stored links name no global destination: none is reachable.
    EXPECT_EQ(evalBytes("walk(all, '/pages/p.txt')"),
              "H(720 \"\" []) C\"a<b & \\\"c\\\"\\n\" S740+>-/-! C\"see\" S740->-/-! C\" \" "
              "S741+>-/-! C\"here\" S741->-/-! C\" \" D742+ C\"too\" D742- C\"\\n\" "
              "S743+>-/-! S743->-/-!");
    // HTML: the links of the head go to the header, the body is walked.
    const std::string html = evalBytes("walk(all, '/pages/a.html')");
    EXPECT_EQ(html.rfind("H(700 ", 0), 0u) << html;
    EXPECT_NE(html.find("[715+,715-,716+,716-]"), std::string::npos) << html;
    EXPECT_NE(html.find("D710+"), std::string::npos) << html;
    EXPECT_NE(html.find("S711+>-/-!"), std::string::npos) << html;
    EXPECT_LT(html.find("D710+"), html.find("S711+")) << html;
    EXPECT_LT(html.find("S711+"), html.find("S711-")) << html;
    EXPECT_EQ(html.find(" E"), std::string::npos) << html;
    // Any other document: the whole content, then every anchor once.
    const std::string image = evalBytes("walk(all, '/img/pic.gif')");
    EXPECT_EQ(image.rfind("C\"GIF89a", 0), 0u) << image;
    // Links to a URL count as reachable.
    EXPECT_EQ(image.substr(image.find(" S730")), " S730+>-/-! S731+>-/- S732+>-/- D733+") << image;
    EXPECT_EQ(image.find("H("), std::string::npos) << image;

    // Every build has bit 1 of the mode set: no mode, 0, 1.5 and '1' alike.
    for (const char* mode : {"0", "1.5", "'1'", "2"})
        EXPECT_EQ(evalBytes(std::string("walk(all, '/pages/a.html', ") + mode + ")"), html) << mode;
    // A document the server does not have: no callback, its error.
    EXPECT_EQ(evalBytes("walk(all, '/pages/none.txt')").rfind(" E", 0), 0u);
}

TEST_F(DocumentBuilderTest, OnlyTheGivenCallbacksAreCalled) {
    ASSERT_TRUE(run("var texts = new QD_API_DocumentBuilder({api: server, contentCB: text});"));
    EXPECT_EQ(evalBytes("walk(texts, '/pages/p.txt')"),
              "C\"a<b & \\\"c\\\"\\n\" C\"see\" C\" \" C\"here\" C\" \" C\"too\" C\"\\n\"");
    // A false answer does not stop the walk; the functions are looked up
    // by name at every call.
    ASSERT_TRUE(
        run("function answer(a) { log.push('x'); return false; }"
            "var no = new QD_API_DocumentBuilder({api: server, dstAnchorCB: answer});"));
    EXPECT_EQ(evalBytes("walk(no, '/pages/p.txt')"), "x x");
    ASSERT_TRUE(run("answer = function (a) { log.push('y'); };"));
    EXPECT_EQ(evalBytes("walk(no, '/pages/p.txt')"), "y y");
}

// Records the brackets of blocking steps: "b" before, "a" after.
class BracketLog : public QDJS_BlockingHook {
  public:
    void before() override { log += "b"; }
    void after() override { log += "a"; }
    std::string log;
};

TEST_F(DocumentBuilderTest, CallbacksRunOutsideTheBlockingBuild) {
    ASSERT_TRUE(
        run("var marks = new QD_API_DocumentBuilder({api: server, dstAnchorCB: destination});"));
    BracketLog hook;
    qdjs_setBlockingHook(&hook);
    const std::string walked = evalBytes("walk(marks, '/pages/p.txt')");
    qdjs_setBlockingHook(nullptr);
    EXPECT_EQ(walked, "D742+ D742-");
    // The build is one blocking step, left for each of the two callbacks.
    EXPECT_EQ(hook.log, "bababa");
}

TEST_F(DocumentBuilderTest, ConnectionOutlivesTheServerObject) {
    ASSERT_TRUE(
        run("var own = (function () {"
            "  return new QD_API_DocumentBuilder({"
            "    api: new QD_API_Server('127.0.0.1', port), dstAnchorCB: destination});"
            "})();"));
    jse::collectGarbage(cx);
    jse::collectGarbage(cx);
    EXPECT_EQ(evalBytes("walk(own, '/pages/p.txt')"), "D742+ D742-");
    EXPECT_EQ(evalBytes("walk(own, '/pages/p.txt')"), "D742+ D742-");
}

TEST_F(DocumentBuilderTest, FailingCallbackEndsTheBuildWithItsError) {
    ASSERT_TRUE(
        run("function boom(a) { log.push('boom'); throw new Error('boom at ' + id(a.anchor)); }"
            "var failing = new QD_API_DocumentBuilder({api: server, srcAnchorCB: boom,"
            "                                         contentCB: text});"));
    EXPECT_EQ(evalBytes("log = []; var m = 'no error';"
                        "try { failing.build({objectidentifier: '/pages/p.txt'}); }"
                        "catch (e) { m = e.message; } m + ' | ' + log.join(' ')"),
              "boom at 740 | C\"a<b & \\\"c\\\"\\n\" boom");
    // Uncaught, it is the script's error.
    expectOneReport("failing.build({objectidentifier: '/pages/p.txt'})", "Error: boom at 740");

    // The next build starts afresh: one without callbacks succeeds.
    EXPECT_EQ(evalBytes("walk(failing, '/pages/none.txt')").rfind(" E", 0), 0u);

    // A function the global does not hold under its name.
    ASSERT_TRUE(
        run("var unnamed = new QD_API_DocumentBuilder({api: server,"
            "                                          contentCB: function () {}});"
            "var gone = new QD_API_DocumentBuilder({api: server, contentCB: text});"));
    expectOneReport("unnamed.build({objectidentifier: '/pages/p.txt'})",
                    "QD_API_DocumentBuilder.build: callback anonymous not found");
    ASSERT_TRUE(run("text = 5;"));
    expectOneReport("gone.build({objectidentifier: '/pages/p.txt'})",
                    "QD_API_DocumentBuilder.build: callback text not found");

    // A callback may not build with its own builder again.
    ASSERT_TRUE(
        run("function again(a) { nested.build({objectidentifier: '/pages/p.txt'}); }"
            "var nested = new QD_API_DocumentBuilder({api: server, dstAnchorCB: again});"));
    expectOneReport("nested.build({objectidentifier: '/pages/p.txt'})",
                    "QD_API_DocumentBuilder.build(): called from one of its own callbacks");
}

TEST_F(DocumentBuilderTest, ArgumentErrors) {
    const std::string needsApi =
        "QD_API_DocumentBuilder.constructor(): constructor needs a object with a propery api "
        "(QD_API_[DC_]Server))";
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"new QD_API_DocumentBuilder()",
         "QD_API_DocumentBuilder.constructor(): argument must be an Object"},
        {"new QD_API_DocumentBuilder('x')",
         "QD_API_DocumentBuilder.constructor(): argument must be an Object"},
        {"new QD_API_DocumentBuilder({})", needsApi},
        {"new QD_API_DocumentBuilder({api: 1})", needsApi},
        {"new QD_API_DocumentBuilder({api: {}})", needsApi},
        {"new QD_API_DocumentBuilder({api: QD_API_Server.prototype})", needsApi},
        {"all.build('x')", "QD_API_DocumentBuilder.build(): argument must be an Object"},
        {"all.build(null)", "QD_API_DocumentBuilder.build(): argument must be an Object"},
        {"all.build()", "QD_API_DocumentBuilder.build(): argument must be an Object"},
        {"all.build({})", "QD_API_DocumentBuilder.build(): no objectidentifier in argument"},
        {"all.build({objectidentifier: 5})",
         "QD_API_DocumentBuilder.build(): no objectidentifier in argument"},
        {"QD_API_DocumentBuilder.prototype.build({objectidentifier: 'x'})",
         "QD_API_DocumentBuilder.build: this is no QD_API_DocumentBuilder"},
    };
    for (const auto& c : cases) expectOneReport(c.text, c.message);
    // A callback that is no function: the engine's own report.
    reports.clear();
    EXPECT_FALSE(run("new QD_API_DocumentBuilder({api: server, headerCB: 5})"));
    EXPECT_EQ(reports.size(), 1u) << reportTexts();
}

}  // namespace
