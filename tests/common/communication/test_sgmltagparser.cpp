// The SGML tag parser: chunking of strings and streams, tag names, line
// numbers, the verbatim flag, and its errors.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/communication/sgmltagparser.h"

namespace {

// Passes the length explicitly, so a NUL character inside the RString doesn't cut the copy short.
std::string str(const RString& s) {
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// At file scope because setErrorReceiver is given a plain function, which has no fixture to write
// to. It outlives each test, hence the clearing in SetUp.
std::vector<std::string> errors;
void collectError(const RString& message) {
    errors.push_back(str(message));
}

// Records every call as "kind:name:chunk@line". Text and verbatim chunks are
// taken whole; a tag callback takes the tag up to its ">" (or the whole
// chunk when it has none).
class Recorder : public SGMLTagParser {
  public:
    std::vector<std::string> calls;
    std::string verbatimAfterTag;  // a tag of this name switches verbatim on
    std::string failOn;            // a call of this kind answers false
    bool stall = false;            // text answers true without consuming

  protected:
    bool text(RString& chunk) override {
        record("text", "", chunk);
        // Returns before the chunk is emptied, so the parser sees success without progress.
        if (stall) return true;
        chunk = RString();
        return failOn != "text";
    }
    bool verbatim(RString& chunk) override {
        record("verbatim", "", chunk);
        chunk = RString();
        // Switches the flag off again from inside the callback, so a single chunk is taken as
        // verbatim and a "<" after it starts a tag again.
        setVerbatim(false);
        return failOn != "verbatim";
    }
    bool tag(const RString& name, RString& chunk) override {
        record("tag", str(name), chunk);
        const int close = chunk.index('>');
        // What stays in chunk goes back to the parser. For "<b>def" close is 2, so "def" remains
        // and arrives as the next text call; without a ">" nothing remains.
        chunk = close < 0 ? RString() : chunk.substring(close + 1);
        // Set before returning, so the rest of this same chunk already goes to verbatim().
        if (str(name) == verbatimAfterTag) setVerbatim(true);
        return failOn != "tag";
    }
    bool end() override {
        // A trailing "!" marks an end() call made while ended() is still false. Comparing with a
        // plain "end@1" therefore checks ended() too.
        calls.push_back("end@" + std::to_string(line()) + (ended() ? "" : "!"));
        return failOn != "end";
    }

  private:
    void record(const char* kind, const std::string& name, const RString& chunk) {
        // Callbacks record before they shorten the chunk, so the entry shows the chunk as it was
        // handed over, and line() as it stood at the chunk's start.
        calls.push_back(std::string(kind) + ":" + name + ":" + str(chunk) + "@" +
                        std::to_string(line()));
    }
};

std::vector<std::string> parseString(Recorder& parser, const std::string& input, bool* result) {
    *result = parser.parse(RString(input.data(), int(input.size())));
    // Returns a copy of everything recorded so far; a Recorder used for a second parse has to have
    // its calls cleared first.
    return parser.calls;
}

std::vector<std::string> parseStream(Recorder& parser, const std::string& input, bool* result) {
    std::istringstream in(input);
    *result = parser.parse(in);
    return parser.calls;
}

class SGMLTagParserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        errors.clear();
        SGMLTagParser::setErrorReceiver(collectError);
    }
    // The receiver is static and shared by all parsers, so it is taken out again to keep later
    // tests from writing to this vector.
    void TearDown() override { SGMLTagParser::setErrorReceiver(nullptr); }
};

TEST_F(SGMLTagParserTest, TextTagAndTheTextBehindIt) {
    for (bool stream : {false, true}) {
        Recorder parser;
        bool ok = false;
        const auto calls =
            stream ? parseStream(parser, "abc<b>def", &ok) : parseString(parser, "abc<b>def", &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(calls, (std::vector<std::string>{"text::abc@1", "tag:b:<b>def@1", "text::def@1",
                                                   "end@1"}));
    }
}

TEST_F(SGMLTagParserTest, TagNames) {
    // The expected names are lower-cased, keep a leading "/" or "!", and skip blanks and line ends
    // after "<". A comment's name stops after "!--" even when text follows directly.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<A HREF=x>", "a"},
        {"</Title>", "/title"},
        {"<!--comment-->", "!--"},
        {"<!-- x -->", "!--"},
        {"<!DOCTYPE html>", "!doctype"},
        {"< p>", "p"},
        {"<\n\t b>", "b"},
        {"<!->", "!-"},
        {"<!-->", "!--"},
        {"<>x", "x"},
    };
    for (const auto& c : cases) {
        Recorder parser;
        bool ok = false;
        const auto calls = parseString(parser, c.first, &ok);
        EXPECT_TRUE(ok) << c.first;
        ASSERT_FALSE(calls.empty());
        // "tag:" is 4 characters, so the search from 4 finds the colon that closes the name. For
        // "</Title>" that is index 10 and the prefix is "tag:/title:". Keeping the colon means a
        // longer name can't pass as a shorter one.
        EXPECT_EQ(calls[0].substr(0, calls[0].find(':', 4) + 1), "tag:" + c.second + ":")
            << c.first;
    }
}

TEST_F(SGMLTagParserTest, LineNumbersCountConsumedNewlines) {
    Recorder parser;
    bool ok = false;
    const auto calls = parseString(parser, "x\n\n<p>\nline<b>\n", &ok);
    EXPECT_TRUE(ok);
    // The tag chunk "<p>\nline" holds a newline that the tag leaves for the
    // text: the text still starts on line 3.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"text::x\n\n@1", "tag:p:<p>\nline@3", "text::\nline@3",
                                        "tag:b:<b>\n@4", "text::\n@4", "end@5"}));
    EXPECT_EQ(parser.line(), 5);
    EXPECT_TRUE(parser.ended());
}

TEST_F(SGMLTagParserTest, CarriageReturnsNeverReachTheCallbacks) {
    for (bool stream : {false, true}) {
        Recorder parser;
        bool ok = false;
        const auto calls = stream ? parseStream(parser, "a\r\nb<i>\r\r\n", &ok)
                                  : parseString(parser, "a\r\nb<i>\r\r\n", &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(calls, (std::vector<std::string>{"text::a\nb@1", "tag:i:<i>\n@2", "text::\n@2",
                                                   "end@3"}));
    }
}

TEST_F(SGMLTagParserTest, VerbatimFlagRoutesTheNextChunk) {
    Recorder parser;
    parser.verbatimAfterTag = "script";
    bool ok = false;
    // The script tag leaves "x", which goes to verbatim(). That callback clears the flag, so "<y>"
    // is a tag and "z" is plain text.
    const auto calls = parseString(parser, "<script>x<y>z", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(calls, (std::vector<std::string>{"tag:script:<script>x@1", "verbatim::x@1",
                                               "tag:y:<y>z@1", "text::z@1", "end@1"}));
}

TEST_F(SGMLTagParserTest, SmallestInputs) {
    struct Case {
        std::string input;
        bool stream;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"a", false, {"text::a@1", "end@1"}},
        {"a", true, {"text::a@1", "end@1"}},
        {"", false, {"end@1"}},
        {"", true, {"text::@1", "end@1"}},  // a stream is read before it is known empty
    };
    for (const Case& c : cases) {
        Recorder parser;
        bool ok = false;
        const auto calls =
            c.stream ? parseStream(parser, c.input, &ok) : parseString(parser, c.input, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(calls, c.calls) << "'" << c.input << "' stream " << c.stream;
    }
}

TEST_F(SGMLTagParserTest, NoTagNameIsAnError) {
    for (const std::string& input : {std::string("ab\n<>"), std::string("ab\n<")}) {
        for (bool stream : {false, true}) {
            // Four parses share this test, and each must find exactly one message.
            errors.clear();
            Recorder parser;
            // Starts as the opposite of the expected result, so the check fails if the parse never
            // sets it.
            bool ok = true;
            const auto calls =
                stream ? parseStream(parser, input, &ok) : parseString(parser, input, &ok);
            EXPECT_FALSE(ok);
            EXPECT_EQ(calls, (std::vector<std::string>{"text::ab\n@1"}));  // no end
            // The message carries the line of the failing chunk, 2, and the chunk itself:
            // substr(3) drops "ab\n" and leaves "<>" or "<".
            EXPECT_EQ(errors, (std::vector<std::string>{
                                  "Error:2:SGMLTagParser: no tag: " + input.substr(3) + "\n"}));
        }
    }
}

TEST_F(SGMLTagParserTest, FalseStopsTheParse) {
    for (const char* kind : {"text", "tag", "end"}) {
        Recorder parser;
        parser.failOn = kind;
        bool ok = true;
        const auto calls = parseString(parser, "a<b>c", &ok);
        EXPECT_FALSE(ok) << kind;
        const std::string last = calls.back();
        // The failing call must be the last one recorded. "end@1" has no colon, so find gives npos
        // and substr keeps the whole entry; the other kinds are cut at their first colon.
        EXPECT_EQ(last.substr(0, last.find(':')), std::string(kind) == "end" ? "end@1" : kind);
    }
}

TEST_F(SGMLTagParserTest, CallbackThatConsumesNothingIsAnErrorNotALoop) {
    Recorder parser;
    parser.stall = true;
    bool ok = true;
    const auto calls = parseString(parser, "abc<b>", &ok);
    EXPECT_FALSE(ok);
    // Just the stalled text call: neither the tag behind it nor end() follows.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Error:1:SGMLTagParser: chunk not consumed: abc\n"}));
}

// A stream is read 4046 bytes at a time behind the first character; a chunk
// still arrives whole at and around that size.
TEST_F(SGMLTagParserTest, LongStreamChunksArriveWhole) {
    // With one character read first, 4047 is exactly filled by one read, 4046 is one short of it
    // and 4048 one over. 9000 is more than two reads give (1 + 2 * 4046 = 8093).
    for (size_t length : {4046u, 4047u, 4048u, 9000u}) {
        // "<x" and length - 2 further characters make a tag of exactly length bytes. It has no
        // ">", so the chunk runs up to the next "<".
        const std::string tag = "<x" + std::string(length - 2, 'y');
        Recorder parser;
        bool ok = false;
        const auto calls = parseStream(parser, tag + "<z>", &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(calls.size(), 3u) << length;
        EXPECT_EQ(calls[0], "tag:x" + std::string(length - 2, 'y') + ":" + tag + "@1");
        EXPECT_EQ(calls[1], "tag:z:<z>@1");
    }
}

TEST_F(SGMLTagParserTest, AParserRunsSeveralParses) {
    Recorder parser;
    bool ok = false;
    parseString(parser, "a\n\nb", &ok);
    EXPECT_EQ(parser.line(), 3);
    parser.calls.clear();
    const auto calls = parseString(parser, "<p>", &ok);
    EXPECT_EQ(calls, (std::vector<std::string>{"tag:p:<p>@1", "end@1"}));
}

}  // namespace
