/*
 * Tests how APIContentBuilder::build turns one document and its anchors into a walk over the text.
 * DocumentAPI plays the server from plain member variables and notes its requests in calls, while
 * Recorder takes the builder's callbacks and writes them into one log line that the tests compare
 * whole. The walk, reach and stop tests are table driven: a row sets up a DocumentAPI, build runs
 * once, and the log or the assembled content is checked. The later tests cover failures, HTML
 * bodies, empty output and a missing user.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/tools/api_contentbuilder.h"
#include "api/cplusplus/unimplemented_api.h"
#include "common/server/htmlbody.h"

namespace {

QD_API_Object makeObject(const std::string& text) {
    return QD_API_Object(QD_Private_Object(RString(text.c_str())));
}

// A missing field comes back as an empty string, so an expectation on a real name also proves that
// the field is there.
std::string valueOf(const QD_API_Object& object, const char* key) {
    QD_API_String value;
    return object.value(QD_API_String(key), value) ? value.string() : "";
}

// Drains the content in pieces of at most seven bytes, so longer text needs several reads: the 30
// characters of kText30 take at least five. A negative result from read() leaves a visible mark in
// the text, so that a broken read is not mistaken for a normal end.
std::string readAll(QD_API_Content content) {
    std::string text;
    char buffer[7];
    int n;
    while ((n = content.read(buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return n < 0 ? text + "<read failed>" : text;
}

// One document with its anchors and content; a source anchor leads where
// the destination table says, and nowhere when it is not listed there.
class DocumentAPI : public UnimplementedAPI {
  public:
    std::string document = "GOid=0x1 0x2\nName=doc\nMimeType=text/plain\n";
    std::vector<std::string> anchors;
    std::string text;
    // Keyed by the GOid of the source anchor, such as ga; the value is the text of the object the
    // link leads to.
    std::map<std::string, std::string> destinations;
    // Keyed by the GOid of a destination anchor; the value is the document that holds it. It comes
    // into play when an entry in destinations is itself an anchor.
    std::map<std::string, std::string> documentsByAnchor;
    // Names the operation to refuse: object, srcAnchors, dstAnchors or content. The two lookups do
    // not consult it; they fail through a missing table entry.
    std::string failing;

    QD_API_object_Out object(const QD_API_object_In& in) override {
        QD_API_object_Out out;
        if (!answer("object", in.objectIdentifier, out.error)) return out;
        out.object = makeObject(document);
        return out;
    }
    QD_API_srcAnchors_Out srcAnchors(const QD_API_srcAnchors_In& in) override {
        QD_API_srcAnchors_Out out;
        if (answer("srcAnchors", in.objectIdentifier, out.error)) addAnchors(out.objects, false);
        return out;
    }
    QD_API_dstAnchors_Out dstAnchors(const QD_API_dstAnchors_In& in) override {
        QD_API_dstAnchors_Out out;
        if (answer("dstAnchors", in.objectIdentifier, out.error)) addAnchors(out.objects, true);
        return out;
    }
    QD_API_content_Out content(const QD_API_content_In& in) override {
        QD_API_content_Out out;
        if (answer("content", in.objectIdentifier, out.error))
            out.content = QD_API_Content(QD_API_String(text.data(), static_cast<int>(text.size())));
        return out;
    }
    QD_API_dstOfSrcAnchor_Out dstOfSrcAnchor(const QD_API_dstOfSrcAnchor_In& in) override {
        return lookUp<QD_API_dstOfSrcAnchor_Out>("dstOfSrcAnchor", in.objectIdentifier,
                                                 destinations);
    }
    QD_API_objectByAnchor_Out objectByAnchor(const QD_API_objectByAnchor_In& in) override {
        return lookUp<QD_API_objectByAnchor_Out>("objectByAnchor", in.objectIdentifier,
                                                 documentsByAnchor);
    }

  private:
    bool answer(const char* operation, const QD_API_String& id, QD_API_Error& error) {
        // The request is noted before it is refused, so a failing operation still shows up as the
        // last entry of calls.
        calls.push_back(std::string(operation) + " " + id.string());
        if (failing == operation) error = QD_API_Error(QD_API_String("refused"));
        return failing != operation;
    }
    // The parameter hides the map of the same name in here. An anchor with TAnchor=Dest belongs to
    // the destination list and any other to the source list, so the two requests split the anchors
    // without overlap.
    void addAnchors(QD_API_ObjectArray& list, bool destinations) {
        for (const std::string& anchor : anchors) {
            if ((anchor.find("TAnchor=Dest") != std::string::npos) == destinations)
                list.insert(makeObject(anchor));
        }
    }
    // An identifier that is not in the table gives an error and no object, which is how a test
    // makes a link lead nowhere.
    template <class Out>
    Out lookUp(const char* operation, const QD_API_String& id,
               const std::map<std::string, std::string>& table) {
        Out out;
        calls.push_back(std::string(operation) + " " + id.string());
        auto found = table.find(id.string());
        if (found == table.end()) {
            out.error = QD_API_Error(QD_API_String("no such anchor"));
        } else {
            out.object = makeObject(found->second);
        }
        return out;
    }
};

// The GOid is the name with a g in front, so anchor a is found as ga in the lookup tables.
// position holds start and end; more takes further complete lines, each with its own newline.
std::string anchor(const std::string& name, const std::string& type, const std::string& position,
                   const std::string& more = "") {
    return "GOid=g" + name + "\nName=" + name + "\nTAnchor=" + type + "\nPosition=" + position +
           "\n" + more;
}

// Writes every call into one line. In the assembling form it answers with
// marker texts instead: "[name" and "name]" for the ends of anchors.
class Recorder : public APIContentBuilderUser {
  public:
    std::string log;
    // Selects the callback that answers false: h for the header, the exact piece of text for
    // content, or an anchor name with + for its start or - for its end, such as a+.
    std::string stopAt;
    std::vector<APIContentBuilderSrcArg> sources;

    // With ASSEMBLE the builder calls the overloads that take a text to fill in and copies the
    // document text itself, so the log then has no c: entries.
    explicit Recorder(bool assemble) { flags = assemble ? ASSEMBLE : 0; }

    bool headerCallback(const APIContentBuilderHeaderArg& arg) override { return header(arg); }
    bool headerCallback(const APIContentBuilderHeaderArg& arg, QD_API_String& text) override {
        // The answer must arrive empty. What is set here goes into the output as the header, such
        // as H2 for one that carries two anchor ends.
        EXPECT_EQ(text.length(), 0);
        text = QD_API_String(("H" + std::to_string(arg.count)).c_str());
        return header(arg);
    }
    bool srcAnchorCallback(const APIContentBuilderSrcArg& arg) override {
        sources.push_back(arg);
        return mark("S", arg.anchor, arg.start, arg.reachable ? "" : "?");
    }
    bool srcAnchorCallback(const APIContentBuilderSrcArg& arg, QD_API_String& text) override {
        text = QD_API_String(marker(arg.anchor, arg.start).c_str());
        // The log entry is the same as in the plain form, so stopAt works alike in both.
        return srcAnchorCallback(arg);
    }
    bool dstAnchorCallback(const APIContentBuilderDstArg& arg) override {
        return mark("D", arg.anchor, arg.start, "");
    }
    bool dstAnchorCallback(const APIContentBuilderDstArg& arg, QD_API_String& text) override {
        text = QD_API_String(marker(arg.anchor, arg.start).c_str());
        return dstAnchorCallback(arg);
    }
    bool contentCallback(const APIContentBuilderContentArg& arg) override {
        const std::string text = readAll(arg.content);
        log += "c:" + text + " ";
        return text != stopAt;
    }

  private:
    static std::string marker(const QD_API_Object& anchor, bool start) {
        return start ? "[" + valueOf(anchor, "Name") : valueOf(anchor, "Name") + "]";
    }
    bool header(const APIContentBuilderHeaderArg& arg) {
        log += "h:" + std::string(arg.head.string(), arg.head.length());
        // The header lists ends, not anchors: one background anchor bg adds both ,[bg and ,bg] and
        // counts twice in arg.count.
        for (int i = 0; i < arg.count; ++i)
            log += "," + marker(arg.anchors[i].anchor, arg.anchors[i].start);
        log += " ";
        return stopAt != "h";
    }
    // Writes an entry such as Sa+ for the start of source anchor a or Dd- for the end of
    // destination anchor d, with ? added if the link leads nowhere. The blank after it is part of
    // the expected logs too.
    bool mark(const char* what, const QD_API_Object& anchor, bool start, const char* flag) {
        const std::string name = valueOf(anchor, "Name");
        log += what + name + (start ? "+" : "-") + flag + " ";
        return stopAt != name + (start ? "+" : "-");
    }
};

// A row is run in both forms, so plainLog and assembled have to be kept in step when it changes.
struct WalkCase {
    const char* title;
    // In the rows below, text/plain and text/html, the latter also in capitals, get a header and
    // text cut at the anchors. For image/gif the whole content comes first in one piece, without a
    // header, followed by the starts of the anchors and no ends.
    std::string mimeType;
    // Kept as text because the notation matters: one row writes 0x2. Anchor positions count from
    // the start of the text, not of the body: with offset 4 and an anchor at 6 8, "HEADbody text"
    // is walked as bo, dy and the rest.
    std::string bodyOffset;
    std::string text;
    // A background anchor, or an intag anchor positioned inside the head, goes to the header and
    // is not met again in the walk. An intag anchor in the body is walked as usual, and one
    // without a Position is dropped.
    std::vector<std::string> anchors;
    int mode;
    // At a shared position an end comes before the next start, as with a ending and b starting at
    // 5, and a destination starts before a source. An end equal to the text length is still
    // reported; an end at 40 in a text of five characters is not.
    std::string plainLog;
    // Answers stand where their callbacks fall in the text: H201234[d[s567d]8s]9 is made of H2,
    // 01234, [d, [s, 567, d], 8, s] and 9.
    std::string assembled;
};

class ContentBuilderWalk : public ::testing::TestWithParam<WalkCase> {};

void setUp(DocumentAPI& api, const WalkCase& c) {
    api.document = "GOid=0x1 0x2\nName=doc\nMimeType=" + c.mimeType + "\n";
    if (!c.bodyOffset.empty()) api.document += "BodyOffset=" + c.bodyOffset + "\n";
    api.text = c.text;
    api.anchors = c.anchors;
    for (const std::string& a : c.anchors) {
        // Skips the five characters of GOid= and takes the rest of the first line, so GOid=ga
        // gives ga. The GOid must therefore be the first line of an anchor's text.
        const std::string goid = a.substr(5, a.find('\n') - 5);
        // Source anchors need a target here, because in mode 0 a link that leads nowhere is left
        // out of the walk and would be missing from the log.
        if (a.find("TAnchor=Src") != std::string::npos)
            api.destinations[goid] = "GOid=d\nName=target\n";
    }
}

TEST_P(ContentBuilderWalk, PlainFormLogsEveryPieceInTextOrder) {
    DocumentAPI api;
    setUp(api, GetParam());
    Recorder user(false);
    APIContentBuilder builder(&api);
    APIContentBuilderOut out = builder.build({QD_API_String("doc"), &user, GetParam().mode});
    EXPECT_FALSE(out.error.error());
    EXPECT_EQ(user.log, GetParam().plainLog);
    // The plain form hands everything over through callbacks and delivers no content of its own.
    EXPECT_FALSE(out.content.hasStream_());
}

TEST_P(ContentBuilderWalk, AssemblingFormJoinsTextAndAnswers) {
    DocumentAPI api;
    setUp(api, GetParam());
    Recorder user(true);
    APIContentBuilder builder(&api);
    APIContentBuilderOut out = builder.build({QD_API_String("doc"), &user, GetParam().mode});
    EXPECT_FALSE(out.error.error());
    EXPECT_EQ(readAll(out.content), GetParam().assembled);
}

const char* const kText30 = "0123456789abcdefghijABCDEFGHIJ";

// The title becomes part of the test name through the lambda at the end, so it must be unique in
// its list and free of blanks. In OctalAndHexadecimalNumbers the offset 0x2 ends the head after
// HH, and "  03 0x5" cuts ex out of the text, leading blanks skipped. In
// PositionInsideHeadCountsAsCurrent a start at 1 under a head of 3 is reported straight after the
// header, while its end at 5 still parts bo from dy.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentBuilderWalk,
    ::testing::Values(
        WalkCase{"OneSourceAnchor",
                 "text/plain",
                 "",
                 kText30,
                 {anchor("a", "Src", "10 20")},
                 0,
                 "h: c:0123456789 Sa+ c:abcdefghij Sa- c:ABCDEFGHIJ ",
                 "H00123456789[aabcdefghija]ABCDEFGHIJ"},
        WalkCase{"NoAnchors", "text/plain", "", "plain", {}, 0, "h: c:plain ", "H0plain"},
        WalkCase{"AnchorAtZeroAndSharedPosition",
                 "text/plain",
                 "",
                 "abcdefghij",
                 {anchor("a", "Src", "0 5"), anchor("b", "Src", "5 10")},
                 0,
                 "h: Sa+ c:abcde Sa- Sb+ c:fghij Sb- ",
                 "H0[aabcdea][bfghijb]"},
        WalkCase{"HeaderBeforeDestinationBeforeSource",
                 "text/plain",
                 "",
                 "0123456789",
                 {anchor("s", "Src", "5 9"), anchor("bg", "Src", "5 5", "LinkType=background\n"),
                  anchor("d", "Dest", "5 8")},
                 0,
                 "h:,[bg,bg] c:01234 Dd+ Ss+ c:567 Dd- c:8 Ss- c:9 ",
                 "H201234[d[s567d]8s]9"},
        WalkCase{"IntagInHeadBelongsToHeader",
                 "text/html",
                 "4",
                 "HEADbody text",
                 {anchor("in", "Src", "1 2", "LinkType=intag\n"),
                  anchor("late", "Src", "6 8", "LinkType=intag\n")},
                 0,
                 "h:HEAD,[in,in] c:bo Slate+ c:dy Slate- c: text ",
                 "H2bo[latedylate] text"},
        WalkCase{"OctalAndHexadecimalNumbers",
                 "text/plain",
                 "0x2",
                 "HHtext",
                 {anchor("a", "Src", "  03 0x5")},
                 0,
                 "h:HH c:t Sa+ c:ex Sa- c:t ",
                 "H0t[aexa]t"},
        WalkCase{"CapitalHtmlSelectsTextWalk",
                 "TEXT/HTML",
                 "",
                 "<p>x</p>",
                 {anchor("a", "Src", "3 4")},
                 0,
                 "h: c:<p> Sa+ c:x Sa- c:</p> ",
                 "H0<p>[axa]</p>"},
        WalkCase{"OtherTypeWalksWholeContent",
                 "image/gif",
                 "",
                 "GIF89a",
                 {anchor("a", "Src", "1 2"), anchor("d", "Dest", "3 4")},
                 0,
                 "c:GIF89a Sa+ Dd+ ",
                 "GIF89a[a[d"},
        WalkCase{"PositionsBeyondLength",
                 "text/plain",
                 "",
                 "short",
                 {anchor("a", "Src", "2 40")},
                 0,
                 "h: c:sh Sa+ c:ort ",
                 "H0sh[aort"},
        WalkCase{"AnchorWithoutPositionIsLeftOut",
                 "text/plain",
                 "",
                 "abc",
                 {"GOid=gp\nName=p\nTAnchor=Src\n"},
                 0,
                 "h: c:abc ",
                 "H0abc"},
        WalkCase{"PositionInsideHeadCountsAsCurrent",
                 "text/plain",
                 "3",
                 "HHHbody",
                 {anchor("a", "Dest", "1 5")},
                 0,
                 "h:HHH Da+ c:bo Da- c:dy ",
                 "H0[aboa]dy"}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.title); });

// A row describes one source anchor at 1 2 of the text 0123 with no destination listed. If the
// anchor is left out, it does not cut the text either, and the log holds 0123 in one piece.
struct ReachCase {
    const char* title;
    std::string extra;
    // Mode 0 leaves out links that lead nowhere. Mode 1 still calls back for one whose lookup
    // failed, and mode 2 for one with a hint such as mailto:x, both marked as not reachable.
    int mode;
    std::string log;
    // The expected link lookups, which show that an anchor with a Hint is judged without asking
    // the server. That holds for Hint=URL too, which lacks the colon and counts as unreachable.
    std::vector<std::string> calls;
};

class ContentBuilderReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ContentBuilderReach, SourceAnchorsLeadingNowhere) {
    DocumentAPI api;
    api.text = "0123";
    api.anchors = {anchor("a", "Src", "1 2", GetParam().extra)};
    Recorder user(false);
    APIContentBuilder builder(&api);
    APIContentBuilderOut out = builder.build({QD_API_String("doc"), &user, GetParam().mode});
    EXPECT_FALSE(out.error.error());
    EXPECT_EQ(user.log, GetParam().log);
    std::vector<std::string> lookups;
    for (const std::string& call : api.calls) {
        // rfind from position 0 tests for a prefix, so the other requests of the build are
        // filtered out.
        if (call.rfind("dstOfSrcAnchor", 0) == 0 || call.rfind("objectByAnchor", 0) == 0)
            lookups.push_back(call);
    }
    EXPECT_EQ(lookups, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentBuilderReach,
    ::testing::Values(
        ReachCase{"UrlHintIsReachable", "Hint=URL:http://x/\n", 0, "h: c:0 Sa+ c:1 Sa- c:23 ", {}},
        ReachCase{"ShortUrlHintIsNot", "Hint=URL\n", 0, "h: c:0123 ", {}},
        ReachCase{"OtherHintLeftOutInModeZero", "Hint=mailto:x\n", 0, "h: c:0123 ", {}},
        ReachCase{
            "OtherHintCalledInModeTwo", "Hint=mailto:x\n", 2, "h: c:0 Sa+? c:1 Sa-? c:23 ", {}},
        ReachCase{"FailedLookupLeftOut", "", 0, "h: c:0123 ", {"dstOfSrcAnchor ga"}},
        ReachCase{"FailedLookupCalledInModeOne",
                  "",
                  1,
                  "h: c:0 Sa+? c:1 Sa-? c:23 ",
                  {"dstOfSrcAnchor ga"}}),
    [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.title); });

TEST(ContentBuilder, LinkToWholeDocumentAndToAnchor) {
    DocumentAPI api;
    api.text = "0123";
    api.anchors = {anchor("w", "Src", "0 1"), anchor("t", "Src", "2 3")};
    api.destinations["gw"] = "GOid=doc2\nName=whole\n";
    // This target is an anchor, so a second lookup, objectByAnchor with gx, has to find the
    // document around it.
    api.destinations["gt"] = "GOid=gx\nName=target\nTAnchor=Dest\n";
    api.documentsByAnchor["gx"] = "GOid=doc3\nName=holder\n";
    Recorder user(false);
    APIContentBuilder builder(&api);
    APIContentBuilderOut out = builder.build({QD_API_String("doc"), &user, 0});
    EXPECT_FALSE(out.error.error());
    // Two anchors with two ends each: entries 0 and 2 are the starts of w and t.
    ASSERT_EQ(user.sources.size(), 4u);
    EXPECT_EQ(valueOf(user.sources[0].dstDocument, "Name"), "whole");
    EXPECT_EQ(user.sources[0].dstAnchor.count(), 0);
    EXPECT_EQ(valueOf(user.sources[2].dstAnchor, "Name"), "target");
    EXPECT_EQ(valueOf(user.sources[2].dstDocument, "Name"), "holder");
    EXPECT_EQ(valueOf(user.sources[2].document, "Name"), "doc");
}

TEST(ContentBuilder, FailedAnchorHolderLookupMakesAnchorUnreachable) {
    DocumentAPI api;
    api.text = "0123";
    api.anchors = {anchor("t", "Src", "2 3")};
    // The first lookup succeeds, but gx has no entry in documentsByAnchor. The anchor is then
    // dropped like one whose first lookup failed, and build reports no error.
    api.destinations["gt"] = "GOid=gx\nName=target\nTAnchor=Dest\n";
    Recorder user(false);
    APIContentBuilder builder(&api);
    APIContentBuilderOut out = builder.build({QD_API_String("doc"), &user, 0});
    EXPECT_FALSE(out.error.error());
    EXPECT_EQ(user.log, "h: c:0123 ");
}

struct StopCase {
    const char* title;
    bool assemble;
    std::string stopAt;
    std::string log;
    // Whether out.content holds a stream after the stop. The error cannot tell, since build
    // reports none for a stop.
    bool delivered;
    std::string output;
};

class ContentBuilderStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(ContentBuilderStop, FalseEndsTheWalkWithoutError) {
    DocumentAPI api;
    api.text = kText30;
    api.anchors = {anchor("a", "Src", "10 20")};
    api.destinations["ga"] = "GOid=d\nName=target\n";
    Recorder user(GetParam().assemble);
    user.stopAt = GetParam().stopAt;
    APIContentBuilder builder(&api);
    APIContentBuilderOut out = builder.build({QD_API_String("doc"), &user, 0});
    EXPECT_FALSE(out.error.error());
    EXPECT_EQ(user.log, GetParam().log);
    EXPECT_EQ(out.content.hasStream_(), GetParam().delivered);
    if (GetParam().delivered) {
        EXPECT_EQ(readAll(out.content), GetParam().output);
    }
}

// An assembling build stopped at the header delivers nothing. Stopped at a+, it keeps H0 and
// 0123456789 but not [a, the answer of the callback that stopped it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentBuilderStop,
    ::testing::Values(StopCase{"PlainHeader", false, "h", "h: ", false, ""},
                      StopCase{"AssemblingHeader", true, "h", "h: ", false, ""},
                      StopCase{"PlainContent", false, "0123456789", "h: c:0123456789 ", false, ""},
                      StopCase{"PlainAnchor", false, "a+", "h: c:0123456789 Sa+ ", false, ""},
                      StopCase{"AssemblingAnchorKeepsOutputSoFar", true, "a+", "h: Sa+ ", true,
                               "H00123456789"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.title); });

TEST(ContentBuilder, ContentEndingBeforeBodyOffsetNamesTheDocument) {
    struct {
        std::string document;
        // What the reason must quote: the name if there is one, but the GOid if the name is
        // missing or the object has a Serv field.
        std::string quote;
    } cases[] = {
        {"GOid=0x1 0x2\nName=doc\nMimeType=text/plain\nBodyOffset=20\n", "doc"},
        {"GOid=0x1 0x2\nName=doc\nServ=x\nMimeType=text/plain\nBodyOffset=20\n", "0x1 0x2"},
        {"GOid=0x1 0x2\nMimeType=text/plain\nBodyOffset=20\n", "0x1 0x2"},
    };
    for (const auto& c : cases) {
        DocumentAPI api;
        api.document = c.document;
        // Nine characters against an offset of 20, so the head cannot be read in full.
        api.text = "too short";
        for (bool assemble : {false, true}) {
            Recorder user(assemble);
            APIContentBuilder builder(&api);
            APIContentBuilderOut out = builder.build({QD_API_String("doc"), &user, 0});
            EXPECT_TRUE(
                out.error.isSuchError(API_CONTENTBUILDER_SOURCE, API_CONTENTBUILDER_READ_FAILED));
            QD_API_Reason reason;
            ASSERT_TRUE(out.error.lastReason(reason));
            EXPECT_STREQ(reason.quote().string(), c.quote.c_str());
            // The failure comes before the header callback, so the user has seen nothing yet.
            EXPECT_EQ(user.log, "");
            EXPECT_FALSE(out.content.hasStream_());
        }
    }
}

TEST(ContentBuilder, FailingOperationEndsTheBuildBeforeTheWalk) {
    for (const char* operation : {"object", "srcAnchors", "dstAnchors", "content"}) {
        DocumentAPI api;
        api.text = "abc";
        api.failing = operation;
        Recorder user(true);
        APIContentBuilder builder(&api);
        APIContentBuilderOut out = builder.build({QD_API_String("doc"), &user, 0});
        EXPECT_TRUE(out.error.error()) << operation;
        // Nothing is requested after the refused operation, and the identifier sent is the one
        // given to build.
        EXPECT_EQ(api.calls.back(), std::string(operation) + " doc");
        EXPECT_EQ(user.log, "") << operation;
        EXPECT_FALSE(out.content.hasStream_()) << operation;
    }
}

TEST(ContentBuilder, BodyOfHtmlIsWalkedWhenAsked) {
    const std::string page =
        "<html><head><title>t</title></head><body bgcolor=red><p>Hi</p></body></html>";
    HTMLBody extractor;
    RString body;
    extractor.getBody(RString(page.c_str()), body);
    const std::string expected(body.c_str(), body.length());
    // Guards the test itself: if the extractor gave the page back unchanged, modes 0 and 2 could
    // not be told apart.
    ASSERT_NE(expected, page);
    for (int mode : {0, 2}) {
        DocumentAPI api;
        api.document = "GOid=1\nName=doc\nMimeType=text/html\n";
        api.text = page;
        Recorder user(false);
        APIContentBuilder builder(&api);
        builder.build({QD_API_String("doc"), &user, mode});
        EXPECT_EQ(user.log, "h: c:" + (mode ? expected : page) + " ");
    }
}

TEST(ContentBuilder, EmptyAssembledOutputIsAnErrorContent) {
    DocumentAPI api;
    api.text = "";
    Recorder user(true);
    user.flags = APIContentBuilderUser::ASSEMBLE;
    // Leaves the callbacks as inherited, so neither a header text nor content gets into the
    // output.
    struct Silent : APIContentBuilderUser {
        Silent() { flags = ASSEMBLE; }
    } silent;
    APIContentBuilder builder(&api);
    APIContentBuilderOut out = builder.build({QD_API_String("doc"), &silent, 0});
    EXPECT_FALSE(out.error.error());
    // Unlike a build that failed or stopped at the header, this one does deliver a stream, but its
    // first read gives -1 and the error sits in the content. Checking the error of build alone
    // does not reveal it.
    ASSERT_TRUE(out.content.hasStream_());
    char byte;
    EXPECT_EQ(out.content.read(&byte, 1), -1);
    EXPECT_TRUE(out.content.error().error());
}

// A null user ends the process instead of giving an error result. The message is matched as a
// regular expression, hence the escaped parentheses.
TEST(ContentBuilderDeathTest, NoUserIsAProgrammingError) {
    DocumentAPI api;
    APIContentBuilder builder(&api);
    EXPECT_DEATH(builder.build({QD_API_String("doc"), nullptr, 0}),
                 "APIContentBuilder::build\\(\\): no callbacks");
}

}  // namespace
