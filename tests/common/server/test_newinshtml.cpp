// HTML document insertion: the document's attribute list, insertion of a
// real page with its anchors, and replacement that keeps, moves, deletes
// and inserts anchors.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/server/nativestage.h"
#include "common/server/newinshtml.h"

namespace {

constexpr int INS = NewInsHTML::SOURCE;

// The record that recordOnly reports.
std::string recordOf(NewInsHTML& document, const char* html) {
    NativeStage::clearReasons();
    document.setRecordOnly(true);
    document.setBase("http://docs.example.org/library/page.html");
    EXPECT_TRUE(document.parse(RString(html)));
    for (const Reason& r : NativeStage::reasons(INS))
        if (r.code == 1) return r.quote;
    return "(no record)";
}

// The insertion parameters of the anchors the stage's server was given, in
// order.
std::vector<std::string> anchorParameters(NativeStage& stage) {
    std::vector<std::string> parameters;
    for (const std::string& line : stage.logged("insert"))
        if (line.find("\"parameters\"") != std::string::npos)
            parameters.push_back(NativeStage::field(line, "parameters"));
    return parameters;
}

class Recorder {
  public:
    Recorder() {
        UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
        recorder.keepErrors = recorder.keepWarnings = recorder.keepMessages = true;
        recorder.clear();
    }
    ~Recorder() { UniversalErrorHandler::instance().clear(); }
};

TEST(NewInsHTMLRecordTest, TitlesAndLanguages) {
    Recorder recorder;
    const char* const page = "<html><head><title>Doc</title></head><body>x</body></html>";
    struct Case {
        const char* titleText;
        const char* language;
        const char* html;
        const char* extraTitle;
        const char* titles;  // the record's Title lines
    } cases[] = {
        {"ge:Titel", "en", page, "", "Title=ge:Titel\n"},
        // "de" is not a language code of the server: the text stays whole.
        {"de:Titel", "en", page, "", "Title=en:de:Titel\n"},
        {"", "fr", page, "", "Title=fr:Doc\n"},
        {"", "en", "<html><head><title></title></head><body>x</body></html>", "",
         "Title=en:Fallback\n"},
        // A META title without a language is English; beside a French
        // document title it stays, an English one gives way to the TITLE.
        {"", "fr",
         "<html><head><title>Doc</title><meta name=\"Title\" content=\"Meta\">"
         "</head><body>x</body></html>",
         "", "Title=en:Meta\nTitle=fr:Doc\n"},
        {"", "en",
         "<html><head><title>Doc</title><meta name=\"Title\" content=\"Meta\">"
         "</head><body>x</body></html>",
         "", "Title=en:Doc\n"},
        {"", "en", page, "en:Override", "Title=en:Override\n"},
    };
    for (const Case& c : cases) {
        NewInsHTML document(nullptr);
        document.setTitleText(c.titleText);
        document.setLanguage(c.language);
        document.setDefaultTitle("Fallback");
        if (*c.extraTitle) document.addExtraAttribute("Title", c.extraTitle);
        const std::string record = recordOf(document, c.html);
        std::string titles;
        std::istringstream lines(record);
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, 6, "Title=") == 0) titles += line + "\n";
        EXPECT_EQ(titles, c.titles) << c.titleText << " / " << c.html;
    }
}

TEST(NewInsHTMLRecordTest, HtmlDerivedAndCallerAttributes) {
    Recorder recorder;
    struct Case {
        const char* html;
        const char* record;
    } cases[] = {
        {"<html><head><title>T</title></head><frameset><frame src=\"a.html\"></frameset></html>",
         "BodyType=FrameSet\nFrameTarget=_self\nName=n\nTitle=en:T\n"},
        {"<html><head><title>T</title><base target=\"main\"></head><body>x</body></html>",
         "BodyType=Body\nFrameTarget=main\nName=n\nTitle=en:T\n"},
        {"<html><head><title>T</title></head><body>x</body></html>", "Name=n\nTitle=en:T\n"},
    };
    for (const Case& c : cases) {
        NewInsHTML document(nullptr);
        SortedArray<RString> names;
        names.insert("n");
        document.setNames(names);
        // What the insertion manages itself never comes from the caller.
        document.setAttributes(RString("Path=/p\nAuthor=mallory\nParent=0x1\nType=Other\n"));
        EXPECT_EQ(recordOf(document, c.html), c.record) << c.html;
    }
}

TEST(NewInsHTMLRecordTest, NoBodyAndNoTitleAreErrors) {
    Recorder recorder;
    NewInsHTML headOnly(nullptr);
    headOnly.setRecordOnly(true);
    headOnly.setBase("http://docs.example.org/");
    EXPECT_FALSE(headOnly.parse(RString("<html><head><title>T</title></head></html>")));
    EXPECT_EQ(NativeStage::reasons(INS), std::vector<Reason>{error(INS, 30)});
    NativeStage::clearReasons();
    NewInsHTML untitled(nullptr);
    untitled.setRecordOnly(true);
    untitled.setBase("http://docs.example.org/");
    EXPECT_FALSE(untitled.parse(RString("<html><body>x</body></html>")));
    EXPECT_EQ(NativeStage::reasons(INS), std::vector<Reason>{error(INS, 16)});
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const char* const CORPUS_PAGE = "/usr/share/doc/python3/html/library/functions.html";
const char* const CORPUS_BASE = "http://docs.example.org/library/functions.html";

class Progress : public ProgressIndicator {
  public:
    float get() const override { return value; }
    void set(float v, int flag) override {
        value = v;
        ++calls;
    }
    float value = -1;
    int calls = 0;
};

TEST(NewInsHTMLTest, ARealPageGoesInWithItsAnchorsAndReplacingItWithItselfKeepsThem) {
    const std::string page = readFile(CORPUS_PAGE);
    ASSERT_FALSE(page.empty()) << CORPUS_PAGE;
    NativeStage stage(752);
    ASSERT_TRUE(stage.ok());
    Progress progress;
    NewInsHTML document(&stage.stub());
    document.setParentId(0x100);
    document.setProgress(&progress);
    ASSERT_TRUE(document.setBase(CORPUS_BASE));
    ASSERT_TRUE(document.parse(RString(page.data(), int(page.size()))));
    const std::string id = hexId(document.documentId());
    ASSERT_NE(document.documentId(), ObjectID());
    EXPECT_FLOAT_EQ(progress.value, 1.0f);

    std::vector<std::string> parameters;
    std::string record;
    for (const std::string& line : stage.logged("insert")) {
        if (line.find("\"parent\": 256") != std::string::npos)
            record = NativeStage::field(line, "record");
        if (line.find("\"parameters\"") != std::string::npos)
            parameters.push_back(NativeStage::field(line, "parameters"));
    }
    for (const char* line : {"Author=alice\n", "DocumentType=text\n", "MimeType=text/html\n",
                             "Type=Document\n", "Title=en:Built-in Functions"})
        EXPECT_NE(record.find(line), std::string::npos) << line << " in " << record;
    auto has = [&](const std::string& wanted) {
        return std::find(parameters.begin(), parameters.end(), wanted) != parameters.end();
    };
    // Links to the same server go by path (links elsewhere and within the
    // page stay in the text as HTML).
    EXPECT_TRUE(has("Doc=" + id + "\nHint=library/intro.html"));
    EXPECT_TRUE(has("Doc=" + id + "\nHint=library/exceptions.html"));
    const std::vector<Reason> reasons = NativeStage::reasons(INS);
    const int inserted = int(
        std::count_if(reasons.begin(), reasons.end(), [](const Reason& r) { return r.code == 5; }));
    EXPECT_GT(inserted, 250);
    EXPECT_EQ(size_t(inserted), parameters.size());
    EXPECT_EQ(std::count(reasons.begin(), reasons.end(), notice(INS, 29, id)), 1);
    for (const Reason& r : reasons) EXPECT_NE(r.type, UniversalErrorEntry::ERROR) << r;

    // The same text again: every present anchor finds its link, nothing
    // moves, nothing is deleted or inserted.
    const size_t insertsBefore = stage.logged("insert").size();
    NativeStage::clearReasons();
    NewInsHTML again(&stage.stub());
    again.setReplaceId(document.documentId());
    ASSERT_TRUE(again.setBase(CORPUS_BASE));
    EXPECT_TRUE(again.parse(RString(page.data(), int(page.size()))));
    EXPECT_EQ(stage.logged("insert").size(), insertsBefore);
    const std::vector<int> types = stage.types();
    EXPECT_EQ(std::count(types.begin(), types.end(), 37), 0);
    for (const std::string& command : stage.commands())
        EXPECT_EQ(command.find("Position"), std::string::npos) << command;
    const std::vector<Reason> kept = NativeStage::reasons(INS);
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const Reason& r) { return r.code == 23; }),
              inserted);
}

// Page 0x800 with three anchors: 0x801 and 0x802 are named by the new text,
// 0x803 is not.
const char* const STORED_PAGE = R"({"records": {
    "0x800": ["Type=Document", "DocumentType=text", "MimeType=text/html", "Title=en:Old",
              "Name=page", "Path=/web/page.html"],
    "0x801": ["Type=Anchor", "GOid=0x00000001 0x00000801", "Position=0x00000000 0x00000004"],
    "0x802": ["Type=Anchor", "GOid=0x00000001 0x00000802", "Position=0x00000005 0x00000009"],
    "0x803": ["Type=Anchor", "GOid=0x00000001 0x00000803", "Position=0x0000000a 0x0000000c"],
    "0x810": ["Type=Document", "DocumentType=text", "MimeType=text/plain"]},
  "documents": ["0x800", "0x810"], "collections": {"0x100": ["0x800", "0x810"]},
  "anchors": {"0x801": ["0x800", null], "0x802": ["0x800", null], "0x803": ["0x800", null]}})";

TEST(NewInsHTMLTest, AnEditedReplaceMovesDeletesAndInserts) {
    NativeStage stage(752, STORED_PAGE);
    ASSERT_TRUE(stage.ok());
    NewInsHTML document(&stage.stub());
    document.setReplaceId(0x800);
    ASSERT_TRUE(document.setBase("http://www.example.org/web/page.html"));
    EXPECT_TRUE(document.parse(
        RString("<html><head><title>New</title></head><body>"
                "<a href=\"a.html;id=00000801\">aaaa</a> <a href=\"b.html;id=00000802\">bb</a> "
                "<a href=\"c.html\">new</a></body></html>")));
    EXPECT_EQ(NativeStage::reasons(INS),
              (std::vector<Reason>{notice(INS, 23, "0x00000801"), notice(INS, 23, "0x00000802"),
                                   notice(INS, 25, "0x00000803"), notice(INS, 5, "0x00001000")}));
    const std::vector<std::string> commands = stage.commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], "\nrem Title=en:Old\nadd Title=en:New");
    EXPECT_EQ(commands[1],
              "\nrem Position=0x00000005 0x00000009\nadd Position=0x00000005 0x00000007");
    const std::vector<std::string> inserts = stage.logged("insert");
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(NativeStage::field(inserts[0], "parameters"), "Doc=0x00000800\nHint=web/c.html");
    // The text went with the stored path and the user as author; the page
    // is unlocked at the end.
    const std::vector<std::string> changes = stage.logged("change");
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_NE(changes[1].find("\"texts\": [\"/web/page.html\", \"alice\", \"aaaa bb new"),
              std::string::npos)
        << changes[1];
    const std::vector<int> types = stage.types();
    EXPECT_EQ(std::count(types.begin(), types.end(), 30), 1);
    EXPECT_GT(std::find(types.begin(), types.end(), 30), std::find(types.begin(), types.end(), 32));
}

TEST(NewInsHTMLTest, ReplacingANonHtmlDocumentIsRefusedAndUnlocks) {
    NativeStage stage(752, STORED_PAGE);
    ASSERT_TRUE(stage.ok());
    NewInsHTML document(&stage.stub());
    document.setReplaceId(0x810);
    ASSERT_TRUE(document.setBase("http://www.example.org/"));
    EXPECT_FALSE(document.parse(RString("<html><head><title>T</title></head><body>x</body>")));
    EXPECT_EQ(NativeStage::reasons(INS), std::vector<Reason>{error(INS, 18, "'text/plain'")});
    // Unlocked: locking it again works.
    EXPECT_TRUE(stage.stub().lockObject(0x810));
}

TEST(NewInsHTMLTest, InsertProgressNoParentAndOldServers) {
    const char* const page =
        "<html><head><title>T</title></head><body><a href=\"a.html\">a</a> and "
        "<a href=\"b/\">b</a> and <a rel=\"Annotation\" href=\"http://elsewhere.example/x?q\">c"
        "</a></body></html>";
    {
        NativeStage stage(752);
        ASSERT_TRUE(stage.ok());
        Progress progress;
        NewInsHTML document(&stage.stub());
        document.setParentId(0x100);
        document.setProgress(&progress);
        ASSERT_TRUE(document.setBase("http://www.example.org/"));
        EXPECT_TRUE(document.parse(RString(page)));
        EXPECT_FLOAT_EQ(progress.value, 1.0f);
        EXPECT_EQ(progress.calls, 5);  // set to 0, the document, three anchors
        const std::vector<std::string> parameters = anchorParameters(stage);
        EXPECT_EQ(parameters, (std::vector<std::string>{
                                  "Doc=0x00001000\nHint=a.html", "Doc=0x00001000\nHint=b",
                                  "Doc=0x00001000\nHint=URL:http://elsewhere.example/x?q\n"}));
    }
    {
        NativeStage stage(752);
        ASSERT_TRUE(stage.ok());
        NewInsHTML document(&stage.stub());
        ASSERT_TRUE(document.setBase("http://www.example.org/"));
        EXPECT_FALSE(document.parse(RString(page)));
        EXPECT_EQ(NativeStage::reasons(INS), std::vector<Reason>{error(INS, 27)});
        EXPECT_TRUE(stage.types().empty());
    }
    {  // The named collection is looked up; blanks travel as %20.
        NativeStage stage(752);
        ASSERT_TRUE(stage.ok());
        NewInsHTML document(&stage.stub());
        document.setParentName("Sub");
        ASSERT_TRUE(document.setBase("http://www.example.org/"));
        EXPECT_TRUE(document.parse(RString(page)));
        const std::vector<std::string> inserts = stage.logged("insert");
        ASSERT_FALSE(inserts.empty());
        EXPECT_NE(inserts[0].find("\"parent\": 259"), std::string::npos);
    }
}

TEST(NewInsHTMLTest, ObjectIdLinksNeedAServerThatTakesGlobalDestinations) {
    const char* const page =
        "<html><head><title>T</title></head><body><a href=\"/0x00000123\">a</a> and "
        "<a href=\"/0x00000001_0x00000124\">b</a> and <a href=\"c.html\">c</a></body></html>";
    struct Case {
        int version;
        bool ok;
        std::vector<std::string> parameters;
    } cases[] = {
        {713, false, {"Doc=0x00001000\nHint=c.html"}},
        {714,
         true,
         {"Doc=0x00001000\nGDest=0x00000000 0x00000123",
          "Doc=0x00001000\nGDest=0x00000001 0x00000124", "Doc=0x00001000\nHint=c.html"}},
    };
    for (const Case& c : cases) {
        NativeStage stage(c.version);
        ASSERT_TRUE(stage.ok());
        NewInsHTML document(&stage.stub());
        document.setParentId(0x100);
        ASSERT_TRUE(document.setBase("http://www.example.org/"));
        EXPECT_EQ(document.parse(RString(page)), c.ok);
        const std::vector<std::string> parameters = anchorParameters(stage);
        EXPECT_EQ(parameters, c.parameters) << c.version;
        std::vector<Reason> skipped;
        for (const Reason& r : NativeStage::reasons(INS))
            if (r.code == 8) skipped.push_back(r);
        if (c.ok) {
            EXPECT_TRUE(skipped.empty());
        } else {
            EXPECT_EQ(skipped,
                      (std::vector<Reason>{
                          warning(INS, 8, "URI: http://www.example.org/0x00000123"),
                          warning(INS, 8, "URI: http://www.example.org/0x00000001_0x00000124")}));
        }
    }
}

// One address gets one destination however the page spells its path: the
// dot segments fold before the object id is read. A pair of ids of 0 names
// no object: the link goes by its path as it is spelt, the name of the
// document so called, not of the one with "_" between the halves.
TEST(NewInsHTMLTest, EverySpellingOfALinkGetsTheSameDestination) {
    const struct {
        const char* href;
        const char* destination;
    } cases[] = {
        {"/0x00000001", "GDest=0x00000000 0x00000001"},
        {"../0x00000001", "GDest=0x00000000 0x00000001"},
        {"x/../../0x00000001", "GDest=0x00000000 0x00000001"},
        {"../0x000000010x00000002", "GDest=0x00000001 0x00000002"},
        {"./../0x00000001_0x00000002", "GDest=0x00000001 0x00000002"},
        {"../0x000000000x00000000", "Hint=0x000000000x00000000"},
        {"/0x000000000x00000000", "Hint=0x000000000x00000000"},
        {"/0x00000000_0x00000000", "Hint=0x00000000_0x00000000"},
        {"ordale:x/../0x00000003", "GDest=0x00000000 0x00000003"},
        {"ordale:0x000000000x00000000", "Hint=0x000000000x00000000"},
    };
    std::string page = "<html><head><title>T</title></head><body>";
    std::vector<std::string> wanted;
    for (const auto& c : cases) {
        // Links in the server's own scheme become anchors as annotations.
        page += std::string("<a rel=\"Annotation\" href=\"") + c.href + "\">x</a> ";
        wanted.push_back(std::string("Doc=0x00001000\n") + c.destination);
    }
    page += "</body></html>";
    NativeStage stage(752);
    ASSERT_TRUE(stage.ok());
    NewInsHTML document(&stage.stub());
    document.setParentId(0x100);
    ASSERT_TRUE(document.setBase("http://www.example.org/d/p.html"));
    EXPECT_TRUE(document.parse(RString(page.c_str())));
    EXPECT_EQ(anchorParameters(stage), wanted);
}

// Links in the server's own scheme and global ids on servers below 714:
// what goes out per case, and which links are skipped (warning 8). In
// distributed mode a global id is sent as the local id the server maps it to.
TEST(NewInsHTMLTest, OrdaleLinksAndGlobalIdsPerVersionAndMode) {
    const char* const links[] = {
        "ordale:/0x00000123",                           // an object of this server
        "ordale:/0x00000001_0x00000002",                // a global id
        "ordale://other.example/0x00000125",            // an object of another server
        "ordale://other.example/dir/x.html",            // a path on another server
        "ordale:/dir/y.html",                           // a path on this server
        "http://www.example.org/0x00000001_0x00000002"  // a global id over http
    };
    std::string page = "<html><head><title>T</title></head><body>";
    // Links to other servers become anchors only as annotations.
    for (const char* link : links)
        page += std::string("<a rel=\"Annotation\" href=\"") + link + "\">x</a> ";
    page += "</body></html>";
    struct Case {
        int version;
        bool distributed;
        std::vector<std::string> parameters;
        int skipped;
    } cases[] = {
        {714,
         false,
         {"Doc=0x00001000\nGDest=0x00000000 0x00000123",
          "Doc=0x00001000\nGDest=0x00000001 0x00000002",
          "Doc=0x00001000\nHost=other.example\nRDest=0x00000125",
          "Doc=0x00001000\nHost=other.example\nRHint=dir/x.html", "Doc=0x00001000\nHint=dir/y.html",
          "Doc=0x00001000\nGDest=0x00000001 0x00000002"},
         0},
        {713, false, {"Doc=0x00001000\nHint=dir/y.html"}, 5},
        {713,
         true,
         {"Doc=0x00001000\nDest=0x00000101", "Doc=0x00001000\nHint=dir/y.html",
          "Doc=0x00001000\nDest=0x00000101"},
         3},
    };
    unsetenv("ODDISTRIBUTED");
    for (const Case& c : cases) {
        NativeStage stage(c.version, "", {}, "alice", c.distributed);
        ASSERT_TRUE(stage.ok());
        NewInsHTML document(&stage.stub());
        document.setParentId(0x100);
        ASSERT_TRUE(document.setBase("http://www.example.org/"));
        EXPECT_EQ(document.parse(RString(page.c_str())), c.skipped == 0);
        const std::vector<std::string> parameters = anchorParameters(stage);
        EXPECT_EQ(parameters, c.parameters) << c.version << (c.distributed ? " distributed" : "");
        int skipped = 0;
        for (const Reason& r : NativeStage::reasons(INS)) skipped += r.code == 8;
        EXPECT_EQ(skipped, c.skipped) << c.version << (c.distributed ? " distributed" : "");
        EXPECT_EQ(stage.logged("mapid").size(), c.distributed ? 2u : 0u);
    }
}

// A page's link can hold escaped or raw line ends and other control bytes:
// the Hint keeps them escaped (with capital hex digits, as names write
// them), so no link writes a line of its own into the anchor's parameters
// or record. The limits of the decoding: 0x1f, a blank and 0x7f stay
// escaped, "!" (0x21), "~" (0x7e) and 0x80 and above are decoded. A link
// that escapes a "/" or a NUL names no file: no Hint.
TEST(NewInsHTMLTest, ControlBytesInALinkStayEscapedInItsHint) {
    struct Case {
        const char* href;
        const char* hint;        // the parameters' second line
        const char* attributes;  // the record's lines after the position
    } cases[] = {
        {"a%0AGDest=0x00000102", "Hint=a%0AGDest=0x00000102", ""},
        {"a%0DGDest=0x00000102", "Hint=a%0DGDest=0x00000102", ""},
        {"a%0D%0AGDest=0x00000102", "Hint=a%0D%0AGDest=0x00000102", ""},
        {"a%0aType=Document", "Hint=a%0AType=Document", ""},
        {"a%0d%1f%7f", "Hint=a%0D%1F%7F", ""},
        {"a\nGDest=0x00000102", "Hint=aGDest=0x00000102", ""},
        {"a\r\nGDest=0x00000102", "Hint=aGDest=0x00000102", ""},
        {"a\rPosition=0x00000000 0x00000001", "Hint=aPosition=0x00000000%200x00000001", ""},
        {"a%2F%0AGDest=0x00000102", "", ""},
        {"%00%09%1F%20%7F.html", "", ""},
        {"%09%1F%20%7F.html", "Hint=%09%1F%20%7F.html", ""},
        {"%21%7E%C3%A9.html", "Hint=!~\xc3\xa9.html", ""},
        {"d%250A.html", "Hint=d%0A.html", ""},
        {"dir/%0A/", "Hint=dir/%0A", ""},
        {"b.html#x%0AGDest=0x00000102", "Hint=b.html", "Fragment=x%0AGDest=0x00000102\n"},
        {"b.html?q%0AGDest=0x00000102", "Hint=b.html", "Search=q%0AGDest=0x00000102\n"},
        {"ordale:/c%0D%0AGDest=0x00000102", "Hint=c%0D%0AGDest=0x00000102", ""},
    };
    std::string page = "<html><head><title>T</title></head><body>";
    std::vector<std::string> wantedParameters, wantedAttributes;
    for (const Case& c : cases) {
        page += std::string("<a rel=\"Annotation\" href=\"") + c.href + "\">x</a> ";
        wantedParameters.push_back("Doc=0x00001000" +
                                   (*c.hint ? "\n" + std::string(c.hint) : std::string()));
        wantedAttributes.push_back(std::string("LinkType=Annotation\n") + c.attributes);
    }
    page += "</body></html>";
    NativeStage stage(752);
    ASSERT_TRUE(stage.ok());
    NewInsHTML document(&stage.stub());
    document.setParentId(0x100);
    ASSERT_TRUE(document.setBase("http://www.example.org/"));
    EXPECT_TRUE(document.parse(RString(page.c_str())));
    std::vector<std::string> parameters, attributes;
    for (const std::string& line : stage.logged("insert")) {
        if (line.find("\"parameters\"") == std::string::npos) continue;
        parameters.push_back(NativeStage::field(line, "parameters"));
        const std::string record = NativeStage::field(line, "record");
        const size_t lines = record.find("\n\n");
        attributes.push_back(lines == std::string::npos ? record : record.substr(lines + 2));
    }
    EXPECT_EQ(parameters, wantedParameters);
    EXPECT_EQ(attributes, wantedAttributes);
}

// A link whose decoded path would not name the document a web server
// answers it with gets no Hint, and a warning naming the page and the link:
// params other than an anchor id (a web server reads ";" as a byte of the
// name), an escaped NUL or "/" in either case. An escaped ";" after another
// escape (the folder's, say) is no params; a page in a folder whose name holds ";" resolves its
// links in that folder; escapes in a Hint are written with capitals.
TEST(NewInsHTMLTest, LinksWhosePathNamesNoDocumentGetNoHint) {
    struct Case {
        const char* href;
        const char* hint;  // "" for none
    } cases[] = {
        {"t.html", "s;t/t.html"},
        {"a;b.html", ""},
        {"a%3Bb.html", "s;t/a;b.html"},  // the folder's escape comes first
        {"../a%3bb.html", "a;b.html"},
        {"%3Bx.html", ""},    // params of the page's own path
        {"/a%3Bb.html", ""},  // the first escape starts params
        {"/a%20b%3Bc.html", "a%20b;c.html"},
        {"../doc.html;id=00000012", "doc.html"},
        {"../doc.html;x=1", ""},
        {"a%2Fb.html", ""},
        {"a%2fb.html", ""},
        {"a%00.html", ""},
        {"a%3cb.html", "s;t/a<b.html"},
        {"a%0ab.html", "s;t/a%0Ab.html"},
        {"../x%3Cy/t.html?q=1#f", "x<y/t.html"},
    };
    std::string page = "<html><head><title>T</title></head><body>";
    std::vector<std::string> wantedParameters;
    std::vector<Reason> wantedWarnings;
    for (const Case& c : cases) {
        page += std::string("<a href=\"") + c.href + "\">x</a> ";
        wantedParameters.push_back("Doc=0x00001000" +
                                   (*c.hint ? "\nHint=" + std::string(c.hint) : std::string()));
        if (!*c.hint)
            wantedWarnings.push_back(
                warning(INS, 31, "page s;t/p.html, link " + std::string(c.href)));
    }
    page += "</body></html>";
    NativeStage stage(752);
    ASSERT_TRUE(stage.ok());
    NewInsHTML document(&stage.stub());
    document.setParentId(0x100);
    // The uploaders' base of "s;t/p.html".
    ASSERT_TRUE(document.setBase("http://www.example.org/%2E/s%3Bt/p.html"));
    EXPECT_TRUE(document.parse(RString(page.c_str())));
    EXPECT_EQ(anchorParameters(stage), wantedParameters);
    std::vector<Reason> warnings;
    for (const Reason& r : NativeStage::reasons(INS))
        if (r.code == 31) warnings.push_back(r);
    EXPECT_EQ(warnings, wantedWarnings);
}

TEST(NewInsHTMLTest, AnchorRecords) {
    RString record;
    EXPECT_TRUE(makeAnchorRecord("", "", "", "", "", "2026/01/02 03:04:05", "", 1, 0x20, record));
    EXPECT_EQ(str(record),
              "Type=Anchor\nTimeCreated=2026/01/02 03:04:05\n"
              "Position=0x00000001 0x00000020\n\n");
    EXPECT_TRUE(makeAnchorRecord("next", "ann", "R:a", "e", "o", "t", "Search=q\n", 7, 7, record));
    EXPECT_EQ(str(record),
              "Type=Anchor\nAuthor=ann\nRights=R:a\nTimeExpire=e\nTimeOpen=o\nTimeCreated=t\n"
              "Position=0x00000007 0x00000007\n\nLinkType=next\nSearch=q\n");
    // Start after end: the record stops after the creation time.
    EXPECT_FALSE(makeAnchorRecord("", "", "", "", "", "t", "", 8, 7, record));
    EXPECT_EQ(str(record), "Type=Anchor\nTimeCreated=t\n");
    // Positions compare unsigned.
    EXPECT_FALSE(makeAnchorRecord("", "", "", "", "", "t", "", 0x80000000u, 1, record));
}

}  // namespace
