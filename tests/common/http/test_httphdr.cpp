/*
 * Feeds header text to HttpHeader and HttpCookieHeader and checks their state, the number of bytes
 * they take and the fields they list. Parsed values can be read in two ways, directly by
 * firstValue or through the list that fields() makes, and several tests read before and after that
 * list exists because both must agree. The remaining tests cover the accessors, copying,
 * restarting and the size limits. The last ones check the misuse that ends the process and the
 * error lines that depend on the global verboseFlag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/http/httphdr.h"
#include "common/utils/verbose.h"
#include "headerdump.h"
#include "support/bytes.h"

namespace {

// name=value|... over all fields in order.
struct ParseCase {
    const char* name;
    std::string input;
    bool complete;
    bool ok;
    // The number of bytes taken. The byte that causes an error is not counted: "A: 1\rX" gives 5,
    // because the X is refused.
    int accepted;
    std::string fields;
};

class HeaderParsing : public ::testing::TestWithParam<ParseCase> {};

// The same result whether the bytes come at once, in small pieces that cut
// names and values, or one at a time.
TEST_P(HeaderParsing, GivesStateAcceptedCountAndFields) {
    const ParseCase& c = GetParam();
    for (size_t piece : pieceSizes(c.input)) {
        SCOPED_TRACE(piece);
        HttpHeader header;
        const int accepted = feed(header, c.input, piece);
        EXPECT_EQ(header.complete(), c.complete);
        EXPECT_EQ(header.ok(), c.ok);
        EXPECT_EQ(accepted, c.accepted);
        // A value read in place, before the field list is made, is the one
        // the list gives, in any letter case of the name.
        const char* const names[] = {"A", "b", "HOST", "Content-Type", "name", "N", "Missing"};
        // The values are copied into strings before fields() is called for the first time. Once
        // the list has been made, the direct reading could no longer be tested on this header.
        std::vector<std::string> inPlace;
        for (const char* name : names) inPlace.emplace_back(header.firstValue(RString(name)));
        // Failed and unfinished inputs are compared as well: the fields completed before the error
        // or the end of input stay listed.
        EXPECT_EQ(dump(header.fields()), c.fields);
        for (size_t i = 0; i < inPlace.size(); ++i) {
            SCOPED_TRACE(names[i]);
            // "Missing" is in none of the inputs, so an absent field has to read as an empty
            // string both ways.
            EXPECT_EQ(inPlace[i], str(header.fields().get(RString(names[i]))));
            // Asked again now that the list exists, firstValue must not change its answer.
            EXPECT_EQ(std::string(header.firstValue(RString(names[i]))), inPlace[i]);
        }
    }
}

// Counts can be traced from the inputs. RepeatedName is two lines of 9 bytes and a line end of 2,
// which makes 20. NoFolding takes the 6 bytes of its first line and the 11 of " continued ", then
// fails at the t: a name followed by a blank must have its colon next, so a continuation line is
// an error and gives 17. BlankLineEndsHeader stops after 6 + 4 = 10 bytes, since a line of blanks
// ends the header too. In FirstCaseWinsLoneLF both values are listed under the spelling that came
// first.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderParsing,
    ::testing::Values(
        ParseCase{"EmptyCRLF", "\r\n", true, true, 2, ""},
        ParseCase{"EmptyLF", "\n", true, true, 1, ""},
        ParseCase{"RepeatedName", "Host: a\r\nHost: b\r\n\r\n", true, true, 20, "Host=a|Host=b|"},
        ParseCase{"FirstCaseWinsLoneLF", "content-type: x\r\nContent-Type: y\n\n", true, true, 34,
                  "content-type=x|content-type=y|"},
        ParseCase{"BlanksAroundValue", "Name : \t v  \r\n\r\n", true, true, 16, "Name=v  |"},
        ParseCase{"EmptyValue", "Name:\r\n\r\n", true, true, 9, "Name=|"},
        ParseCase{"ColonInValue", "Name::v:\r\n\r\n", true, true, 12, "Name=:v:|"},
        ParseCase{"LeadingBlankStartsNewField", "A: 1\r\n B: 2\r\n\r\n", true, true, 15,
                  "A=1|B=2|"},
        ParseCase{"NoFolding", "A: 1\r\n continued text\r\n", false, false, 17, "A=1|"},
        ParseCase{"BlankLineEndsHeader", "A: 1\r\n  \r\nB: 2\r\n", true, true, 10, "A=1|"},
        ParseCase{"CRWithoutLF", "A: 1\rX", false, false, 5, "A=1|"},
        ParseCase{"CRTermWithoutLF", "A: 1\r\n\rX", false, false, 7, "A=1|"},
        ParseCase{"SeparatorInName", "Na(me: v\r\n\r\n", false, false, 2, ""},
        ParseCase{"HighByteInName", "Na\xe4me: v\r\n\r\n", false, false, 2, ""},
        ParseCase{"HighAndControlBytesInValue", "N: \xe4\x01\x7f\r\n\r\n", true, true, 10,
                  "N=\xe4\x01\x7f|"},
        ParseCase{"BlankThenNoColon", "Name x: v\r\n", false, false, 5, ""},
        ParseCase{"ColonAtStart", ": v\r\n", false, false, 0, ""},
        ParseCase{"BytesAfterEndNotConsumed", "A: 1\r\n\r\nbody", true, true, 8, "A=1|"},
        ParseCase{"Incomplete", "A: 1\r\nB", false, true, 7, "A=1|"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// The list groups equal names: the second A came after B in the input but is listed right behind
// the first A.
TEST(HttpHeader, ByteAtATimeFeedingMatchesWholeBuffer) {
    const std::string input = "A: 1\r\nB:2\r\nA: 3\n\r\n";
    HttpHeader header;
    for (char c : input) ASSERT_TRUE(header.add(c));
    EXPECT_TRUE(header.complete());
    EXPECT_EQ(dump(header.fields()), "A=1|A=3|B=2|");
}

// A header read again after restart holds the new fields only, whether the
// old ones were listed or not, and reads its values in place again.
TEST(HttpHeader, RestartForgetsListedAndUnlistedFields) {
    // Both ways are needed because restart has to drop two kinds of state, the list made by
    // fields() and the parsed text that no list has been made from yet.
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "listed" : "read in place");
        HttpHeader header;
        ASSERT_EQ(feed(header, "A: 1\r\nB: 2\r\n\r\n", 100), 14);
        if (listed) {
            EXPECT_EQ(dump(header.fields()), "A=1|B=2|");
        }
        header.restart();
        ASSERT_EQ(feed(header, "B: 3\r\nC: 4\r\n\r\n", 100), 14);
        // A was in the first header only. A value here would mean that old text is still being
        // searched.
        EXPECT_EQ(std::string(header.firstValue(RString("A"))), "");
        EXPECT_EQ(std::string(header.firstValue(RString("b"))), "3");
        EXPECT_EQ(dump(header.fields()), "B=3|C=4|");
    }
}

// A field set after the parse joins the parsed ones, which are listed
// first; the value read in place then comes from the list.
TEST(HttpHeader, FieldsSetAfterTheParseJoinTheParsedOnes) {
    HttpHeader header;
    ASSERT_EQ(feed(header, "B: 2\r\n\r\n", 100), 8);
    // The setter works on a header that was filled by parsing and not yet listed, so the parsed B
    // must not get lost when Host is added.
    header.setHost("h");
    EXPECT_EQ(dump(header.fields()), "B=2|Host=h|");
    EXPECT_EQ(std::string(header.firstValue(RString("host"))), "h");
    EXPECT_EQ(std::string(header.firstValue(RString("B"))), "2");
}

// The two lines differ only in the case of their name. The first is split at its semicolons, while
// the second stays one value, "x=1; y=2", though it is listed under Cookie like the others.
TEST(HttpHeader, CookieHeaderSplitsOnlyTheExactName) {
    const std::string input = "Cookie: a=1; b=2;;c = 3 \r\ncookie: x=1; y=2\r\n\r\n";
    HttpCookieHeader cookieHeader;
    cookieHeader.add(input.data(), static_cast<int>(input.size()));
    ASSERT_TRUE(cookieHeader.complete());
    // The split takes one semicolon as the separator. In "b=2;;c = 3 " the second one therefore
    // stays at the front of the next cookie, and the blank at the end is kept.
    EXPECT_EQ(dump(cookieHeader.fields()), "Cookie=a=1|Cookie=b=2|Cookie=;c = 3 |Cookie=x=1; y=2|");
    // getCookieLine joins the values with a bare semicolon. The blank in "x=1; y=2" is part of a
    // value and so survives.
    EXPECT_EQ(str(cookieHeader.getCookieLine()), "a=1;b=2;;c = 3 ;x=1; y=2");

    HttpHeader plain;
    plain.add(input.data(), static_cast<int>(input.size()));
    // HttpHeader does not split while parsing, so each of the two lines counts as one cookie and
    // getCookie gives the whole first line.
    EXPECT_EQ(plain.getCookies().count(), 2);
    EXPECT_EQ(str(plain.getCookie()), "a=1; b=2;;c = 3 ");
}

TEST(HttpHeader, CookieAccessors) {
    HttpHeader header;
    // addCookie splits its text as well: the blank after the semicolon is gone when the line is
    // put together again.
    header.addCookie("a=1; b=2");
    header.addCookie("c=3");
    EXPECT_EQ(str(header.getCookieLine()), "a=1;b=2;c=3");
    // setCookie replaces all three earlier cookies. It drops the leading blanks and splits the
    // rest, so getCookie returns only "x=9".
    header.setCookie("  x=9;y=8");
    EXPECT_EQ(str(header.getCookieLine()), "x=9;y=8");
    EXPECT_EQ(str(header.getCookie()), "x=9");

    Array<RString> list;
    list.append("p=1");
    list.append("q=2");
    header.setCookies(list);
    EXPECT_EQ(str(header.getCookieLine()), "p=1;q=2");
    // Setting an empty list removes the field altogether, where an empty Cookie value would still
    // be written out.
    header.setCookies(Array<RString>());
    EXPECT_FALSE(header.fields().contains(HTTP_COOKIE));
    EXPECT_EQ(str(header.getCookieLine()), "");
}

TEST(HttpHeader, NamedAccessorsUseTheConstantTexts) {
    HttpHeader header;
    header.setContentLength("10")
        .setContentType("text/plain")
        .addWWWAuthenticate("Basic")
        .setXForwardedFor("1.2.3.4");
    // Adding keeps the value that is already there, and the getter returns the first one: still
    // 10, though two values are now stored.
    header.addContentLength("11");
    EXPECT_EQ(str(header.getContentLength()), "10");
    EXPECT_EQ(header.fields().values(HTTP_CONTENT_LENGTH).count(), 2);
    // The names are written with the spelling of the constants, and the fields come out in the
    // order of their names, not in the order of the calls above.
    EXPECT_EQ(str(header.fields().all(": ", "\r\n", "")),
              "Content-length: 10\r\nContent-length: 11\r\nContent-type: text/plain\r\n"
              "WWW-Authenticate: Basic\r\nX-Forwarded-For: 1.2.3.4\r\n");

    // Reading matches any letter case.
    const std::string input = "CONTENT-LENGTH: 5\r\nx-forwarded-for: h\r\n\r\n";
    HttpHeader parsed;
    parsed.add(input.data(), static_cast<int>(input.size()));
    EXPECT_EQ(str(parsed.getContentLength()), "5");
    EXPECT_EQ(str(parsed.getXForwardedFor()), "h");
    // A field that was never sent reads as an empty string.
    EXPECT_EQ(str(parsed.getHost()), "");
}

TEST(HttpHeader, ConstantTextsAndOrder) {
    // This array and texts are matched by position, so a new constant needs an entry at the same
    // place in both.
    const RString* constants[] = {&HTTP_AUTHORIZATION,
                                  &HTTP_CACHE_CONTROL,
                                  &HTTP_CONNECTION,
                                  &HTTP_CONTENT_ENCODING,
                                  &HTTP_CONTENT_LENGTH,
                                  &HTTP_CONTENT_TYPE,
                                  &HTTP_COOKIE,
                                  &HTTP_DATE,
                                  &HTTP_EXPIRES,
                                  &HTTP_HOST,
                                  &HTTP_IF_MODIFIED_SINCE,
                                  &HTTP_LAST_MODIFIED,
                                  &HTTP_LOCATION,
                                  &HTTP_MIME_VERSION,
                                  &HTTP_PRAGMA,
                                  &HTTP_REFERER,
                                  &HTTP_SERVER,
                                  &HTTP_STATUS,
                                  &HTTP_SET_COOKIE,
                                  &HTTP_USER_AGENT,
                                  &HTTP_WARNING,
                                  &HTTP_WWW_AUTHENTICATE,
                                  &HTTP_RANGE,
                                  &HTTP_CONTENT_RANGE,
                                  &HTTP_X_FORWARDED_FOR,
                                  &HTTP_FORWARDED};
    // The comparison is exact, including the small letters in "Content-length" and "Content-type",
    // because the writer sends these spellings.
    const char* texts[] = {"Authorization",
                           "Cache-Control",
                           "Connection",
                           "Content-Encoding",
                           "Content-length",
                           "Content-type",
                           "Cookie",
                           "Date",
                           "Expires",
                           "Host",
                           "If-Modified-Since",
                           "Last-Modified",
                           "Location",
                           "MIME-Version",
                           "Pragma",
                           "Referer",
                           "Server",
                           "Status",
                           "Set-Cookie",
                           "User-Agent",
                           "Warning",
                           "WWW-Authenticate",
                           "Range",
                           "Content-Range",
                           "X-Forwarded-For",
                           "Forwarded"};
    // The bound is the size of texts, so constants must have at least as many entries.
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i)
        EXPECT_EQ(str(*constants[i]), texts[i]);
}

// The parser state is copied along with the fields, so the copy of a finished header is finished
// too.
TEST(HttpHeader, CopyTakesFieldsAndState) {
    const std::string input = "A: 1\r\n\r\n";
    HttpHeader parsed;
    parsed.add(input.data(), static_cast<int>(input.size()));
    HttpHeader copy(parsed);
    EXPECT_TRUE(copy.complete());
    EXPECT_EQ(dump(copy.fields()), "A=1|");
}

TEST(HttpHeader, LongLinesAndManyFieldsFailInsteadOfGrowing) {
    // A value right at the limit is still read.
    const std::string prefix = "N: ";
    // The limit counts the whole line with its CR LF, hence the 2 that is subtracted: 3 +
    // (kMaxLineBytes - 5) + 2 gives exactly kMaxLineBytes.
    std::string atLimit =
        prefix + std::string(HttpHeader::kMaxLineBytes - prefix.size() - 2, 'v') + "\r\n\r\n";
    HttpHeader fits;
    fits.add(atLimit.data(), static_cast<int>(atLimit.size()));
    EXPECT_TRUE(fits.complete());

    // One byte more than the limit and no colon. The parser takes kMaxLineBytes of them and
    // refuses the last, so the name stops growing there.
    const std::string longName(HttpHeader::kMaxLineBytes + 1, 'n');
    HttpHeader tooLongName;
    EXPECT_EQ(tooLongName.add(longName.data(), static_cast<int>(longName.size())),
              HttpHeader::kMaxLineBytes);
    EXPECT_FALSE(tooLongName.ok());

    // A value line one byte over fails at that byte, however the bytes come.
    const std::string overByOne =
        prefix + std::string(HttpHeader::kMaxLineBytes - prefix.size(), 'v') + "\r\n\r\n";
    // The prefix and the value fill the limit by themselves, so the CR is the byte that gets
    // refused. Since that byte is not counted, the result equals the limit for every way of
    // feeding.
    for (size_t piece : {overByOne.size(), size_t(1000), size_t(0)}) {
        SCOPED_TRACE(piece);
        HttpHeader over;
        EXPECT_EQ(feed(over, overByOne, piece), HttpHeader::kMaxLineBytes);
        EXPECT_FALSE(over.ok());
    }

    // No line end ever comes here. The error must not wait for one, or a peer could make the value
    // grow without bound.
    const std::string longValue = "N: " + std::string(200000, 'v');
    HttpHeader tooLongValue;
    tooLongValue.add(longValue.data(), static_cast<int>(longValue.size()));
    EXPECT_FALSE(tooLongValue.ok());

    std::string many;
    // The <= is intended: it writes one line more than kMaxFieldLines, and that last line makes
    // the parser fail.
    for (int i = 0; i <= HttpHeader::kMaxFieldLines; ++i)
        many += "F: " + std::to_string(i) + "\r\n";
    many += "\r\n";
    HttpHeader tooMany;
    tooMany.add(many.data(), static_cast<int>(many.size()));
    EXPECT_FALSE(tooMany.ok());
    // The lines read before the failure are kept, and the one over the limit is not among them.
    EXPECT_EQ(tooMany.fields().values("F").count(), HttpHeader::kMaxFieldLines);
}

TEST(HttpHeaderDeathTest, MisuseEndsTheProcess) {
    // A single line feed is a complete, empty header, so the next byte comes after the end.
    EXPECT_DEATH(
        {
            HttpHeader header;
            header.add('\n');
            header.add('x');
        },
        "already seen end of header");
    // The parenthesis is not allowed in a name and puts the parser in its error state. Callers
    // have to check ok() before they feed another byte.
    EXPECT_DEATH(
        {
            HttpHeader header;
            header.add('(');
            header.add('x');
        },
        "already encountered an error");
    // Assigning to a header in the middle of a name is refused, even though the source is a fresh
    // one.
    EXPECT_DEATH(
        {
            HttpHeader header;
            header.add('A');
            HttpHeader other;
            header = other;
        },
        "caught me during parsing");
}

}  // namespace

namespace {

TEST(HttpHeader, VerboseErrorLinesNameTheStateAndTheByte) {
    // Each input drives the parser into one state and ends with a byte that this state does not
    // accept. The byte is printed as a signed number: 0xe4 is 228, and 228 - 256 = -28.
    struct Case {
        std::string input;
        const char* line;
    } cases[] = {
        {"(", "HttpHeader::add(char) (INIT): unexpected char (int)40\n"},
        {"Na\xe4", "HttpHeader::add(char) (NAME): unexpected char (int)-28\n"},
        {"N x", "HttpHeader::add(char) (WS1): unexpected char (int)120\n"},
        {"N: v\rx", "HttpHeader::add(char) (CR): unexpected char (int)120 (\\n expected)\n"},
        {"N: v\n(", "HttpHeader::add(char) (LF): unexpected char (int)40\n"},
        {"\rx", "HttpHeader::add(char) (CRTERM): unexpected char (int)120(\\n expected)\n"},
    };
    // verboseFlag is global to the process. It is set only around the call under test and put back
    // at once, so that other tests do not start printing.
    const int saved = verboseFlag;
    for (const Case& c : cases) {
        HttpHeader header;
        verboseFlag = 1;
        ::testing::internal::CaptureStderr();
        header.add(c.input.data(), static_cast<int>(c.input.size()));
        const std::string printed = ::testing::internal::GetCapturedStderr();
        verboseFlag = saved;
        EXPECT_FALSE(header.ok());
        EXPECT_EQ(printed, c.line);
    }

    // Without the verbose flag nothing is printed.
    HttpHeader quiet;
    ::testing::internal::CaptureStderr();
    // This relies on the flag being 0 outside the loop above.
    quiet.add('(');
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
