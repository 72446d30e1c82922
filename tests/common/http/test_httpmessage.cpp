/*
 * Feeds request and response heads to HTTPRequest and HTTPResponse, and also builds heads from
 * parts and writes them out. Parsing goes through the start line first and then hands the rest to
 * the header parser, so the byte counts in the case tables cover both. The tables run every input
 * in several piece sizes, and the response table is used a second time with one parser that is
 * restarted between replies. Further tests cover credentials, copies, the line length limit and
 * the calls that end the process.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/http/base64.h"
#include "common/http/httprequest.h"
#include "common/http/httpresponse.h"
#include "headerdump.h"
#include "support/bytes.h"

namespace {

const RString kBlank(" ");
const RString kCRLF("\r\n");
const RString kSep(": ");

struct RequestCase {
    const char* name;
    std::string input;
    bool complete;
    bool ok;
    // Bytes taken up to the end of the head or up to the byte that was refused, which is itself
    // not counted.
    int accepted;
    const char* method;
    const char* uri;
    // Empty for a request line without a version. Such a request has no header and is complete at
    // its first line end.
    const char* version;
    std::string fields;
};

class RequestParsing : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestParsing, GivesLineAndFields) {
    const RequestCase& c = GetParam();
    for (size_t piece : pieceSizes(c.input)) {
        SCOPED_TRACE(piece);
        HTTPRequest request;
        const int accepted = feed(request, c.input, piece);
        EXPECT_EQ(request.complete(), c.complete);
        EXPECT_EQ(request.ok(), c.ok);
        EXPECT_EQ(accepted, c.accepted);
        // The parts are checked for failed inputs too, because what was finished before the error
        // stays readable.
        EXPECT_EQ(str(request.method()), c.method);
        EXPECT_EQ(str(request.uri()), c.uri);
        EXPECT_EQ(str(request.version()), c.version);
        EXPECT_EQ(dump(request.header().fields()), c.fields);
    }
}

// Simple is complete after 6 + 2 = 8 bytes, with no blank line. A method is stored only when a
// blank follows it, so "GET\r\n" fails at the CR after 3 bytes and leaves the method empty.
// TextAfterVersion takes the 15 bytes of "GET / HTTP/1.0 " and refuses the x, since only blanks
// may follow the version. BadHeader takes a line of 16 bytes and the 4 of "Bad ", then fails in
// the header parser, which makes 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestParsing,
    ::testing::Values(
        RequestCase{"Simple", "GET /a\r\n", true, true, 8, "GET", "/a", "", ""},
        RequestCase{"SimpleLoneLF", "GET /a\nmore", true, true, 7, "GET", "/a", "", ""},
        RequestCase{"Full", "GET /a HTTP/1.0\r\nHost: x\r\n\r\n", true, true, 28, "GET", "/a",
                    "HTTP/1.0", "Host=x|"},
        RequestCase{"BlanksAfterUri", "GET /a  \r\n", true, true, 10, "GET", "/a", "", ""},
        RequestCase{"TabsAndBlanks", "PUT\t \t/b\t HTTP/1.1 \t\nA: 1\n\n", true, true, 27, "PUT",
                    "/b", "HTTP/1.1", "A=1|"},
        RequestCase{"CookiesSplit", "GET / HTTP/1.0\r\nCookie: a=1; b=2\r\n\r\n", true, true, 36,
                    "GET", "/", "HTTP/1.0", "Cookie=a=1|Cookie=b=2|"},
        RequestCase{"DigitFirst", "1GET / HTTP/1.0\r\n", false, false, 0, "", "", "", ""},
        RequestCase{"DashInMethod", "X-GET / HTTP/1.0\r\n", false, false, 1, "", "", "", ""},
        RequestCase{"LineEndAfterMethod", "GET\r\n", false, false, 3, "", "", "", ""},
        RequestCase{"CRWithoutLF", "GET /a\rX", false, false, 7, "GET", "/a", "", ""},
        RequestCase{"TextAfterVersion", "GET / HTTP/1.0 x\r\n", false, false, 15, "GET", "/",
                    "HTTP/1.0", ""},
        RequestCase{"BadHeader", "GET / HTTP/1.0\r\nBad Field\r\n", false, false, 20, "GET", "/",
                    "HTTP/1.0", ""},
        RequestCase{"Incomplete", "POST /x HTTP/1.0\r\nA: 1\r\n", false, true, 24, "POST", "/x",
                    "HTTP/1.0", "A=1|"}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

struct ResponseCase {
    const char* name;
    std::string input;
    bool complete;
    bool ok;
    int accepted;
    const char* version;
    // Empty unless exactly three digits were read and the byte after them was accepted.
    const char* status;
    const char* reason;
    std::string fields;
};

class ResponseParsing : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseParsing, GivesStatusLineAndFields) {
    const ResponseCase& c = GetParam();
    for (size_t piece : pieceSizes(c.input)) {
        SCOPED_TRACE(piece);
        HTTPResponse response;
        const int accepted = feed(response, c.input, piece);
        EXPECT_EQ(response.complete(), c.complete);
        EXPECT_EQ(response.ok(), c.ok);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(str(response.version()), c.version);
        EXPECT_EQ(str(response.status()), c.status);
        EXPECT_EQ(str(response.reason()), c.reason);
        EXPECT_EQ(dump(response.header().fields()), c.fields);
    }
}

// Named, because the restart test below goes through the same replies. Several blanks may stand
// before the status but only one after it: ReasonWithBlanks takes 8 + 2 + 3 + 1 = 14 bytes and
// fails at the second blank. FourDigits takes 9 + 3 = 12 and refuses the fourth digit, and
// TwoDigits takes 11 and refuses the blank. The protocol name is read in any letter case but
// reported in capitals, as LowerCaseProtocol shows.
const ResponseCase kResponseCases[] = {
    ResponseCase{"LowerCaseProtocol", "http/1.1 404 Not Found\r\n\r\n", true, true, 26, "HTTP/1.1",
                 "404", "Not Found", ""},
    ResponseCase{"NoReason", "HTTP/1.0 200\r\n\r\n", true, true, 16, "HTTP/1.0", "200", "", ""},
    ResponseCase{"BlankThenLineEnd", "HTTP/1.0 200 \nA: b\n\n", true, true, 20, "HTTP/1.0", "200",
                 "", "A=b|"},
    ResponseCase{"ReasonWithBlanks", "HTTP/1.0  302  Moved  \r\nLocation: /x\r\n\r\nbody", false,
                 false, 14, "HTTP/1.0", "302", "", ""},
    ResponseCase{"ReasonKeepsInnerBlanks", "HTTP/1.0 302 Moved  there \r\nLocation: /x\r\n\r\nbody",
                 true, true, 44, "HTTP/1.0", "302", "Moved  there ", "Location=/x|"},
    ResponseCase{"TwoBlanksBeforeReason", "HTTP/1.0 200  OK\r\n", false, false, 13, "HTTP/1.0",
                 "200", "", ""},
    ResponseCase{"TabsAsBlanks", "HTTP/1.1\t\t500\tInternal Error\r\nContent-Length: 0\r\n\r\n",
                 true, true, 51, "HTTP/1.1", "500", "Internal Error", "Content-Length=0|"},
    ResponseCase{"LoneCRAfterReason", "HTTP/1.0 200 OK\rX\r\n\r\n", false, false, 16, "HTTP/1.0",
                 "200", "OK", ""},
    ResponseCase{"CommonValuesAndOthers",
                 "HTTP/1.0 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream"
                 "\r\nServer: qdtp\r\nContent-Length: 93\r\n\r\nbody",
                 true, true, 112, "HTTP/1.0", "200", "OK",
                 "Connection=close|Content-Length=93|Content-Type=application/octet-stream|"
                 "Server=qdtp|"},
    ResponseCase{"FourDigits", "HTTP/1.0 2000 OK\r\n", false, false, 12, "HTTP/1.0", "", "", ""},
    ResponseCase{"TwoDigits", "HTTP/1.0 20 OK\r\n", false, false, 11, "HTTP/1.0", "", "", ""},
    ResponseCase{"NotHttp", "HTTX/1.0 200 OK\r\n", false, false, 3, "", "", "", ""},
    ResponseCase{"NoVersionNumber", "HTTP/ 200 OK\r\n", false, false, 5, "", "", "", ""},
    ResponseCase{"LineEndInVersion", "HTTP/1.0\r\n", false, false, 8, "", "", "", ""},
    ResponseCase{"CookiesSplit", "HTTP/1.0 200 OK\r\nCookie: a=1;b=2\r\n\r\n", true, true, 36,
                 "HTTP/1.0", "200", "OK", "Cookie=a=1|Cookie=b=2|"},
    ResponseCase{"BadHeader", "HTTP/1.0 200 OK\r\n(x: 1\r\n\r\n", false, false, 17, "HTTP/1.0",
                 "200", "OK", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResponseParsing, ::testing::ValuesIn(kResponseCases),
                         [](const ::testing::TestParamInfo<ResponseCase>& info) {
                             return info.param.name;
                         });

// One parser restarted for every reply, as a kept-alive connection uses it,
// reads each reply as a new parser does: after a complete, a failed or a
// half-read reply alike.
TEST(HTTPResponse, RestartedParserReadsEveryReplyAsANewOne) {
    HTTPResponse response;
    for (const ResponseCase& c : kResponseCases) {
        for (size_t piece : pieceSizes(c.input)) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            // Needed before each reply, because a parser that is complete or has failed ends the
            // process when it is fed again.
            response.restart();
            EXPECT_EQ(feed(response, c.input, piece), c.accepted);
            EXPECT_EQ(response.complete(), c.complete);
            EXPECT_EQ(response.ok(), c.ok);
            EXPECT_EQ(str(response.version()), c.version);
            EXPECT_EQ(str(response.status()), c.status);
            EXPECT_EQ(str(response.reason()), c.reason);
            EXPECT_EQ(dump(response.header().fields()), c.fields);
        }
        response.restart();
        // Leaves the parser in the middle of a reply on purpose, so that the next restart has to
        // clear a half-read state. For the 16 bytes of NoReason the half is "HTTP/1.0", which
        // stops before the blank that ends the version.
        feed(response, c.input.substr(0, c.input.size() / 2), 0);
    }
}

// The usual field names, version, status and reason are shared strings: a
// caller changing its copy changes no other reply.
TEST(HTTPResponse, ChangingACopyOfACommonTextLeavesOtherRepliesAlone) {
    const std::string reply =
        "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nConnection: Keep-Alive\r\n\r\n";
    HTTPResponse first;
    ASSERT_EQ(feed(first, reply, reply.size()), int(reply.size()));
    // The list is ordered by name, so entry 0 is Connection although Content-Length was sent
    // first.
    RString name = first.header().fields()[0].name();
    // These calls change the strings in place. If a copy still used the text of the shared string,
    // the change would show up in every reply that has the same name, version or reason.
    name.toUpper();
    RString version = first.version();
    version += "x";
    RString reason = first.reason();
    reason.toLower();
    EXPECT_EQ(str(name), "CONNECTION");

    HTTPResponse second;
    // A second parser reads the same reply after the changes, fed in another way, so both ways of
    // taking in the common texts are covered.
    ASSERT_EQ(feed(second, reply, 0), int(reply.size()));
    EXPECT_EQ(str(second.version()), "HTTP/1.0");
    EXPECT_EQ(str(second.status()), "200");
    EXPECT_EQ(str(second.reason()), "OK");
    EXPECT_EQ(dump(second.header().fields()), "Connection=Keep-Alive|Content-Length=5|");
    // The reply that the copies were taken from must be unchanged as well.
    EXPECT_EQ(dump(first.header().fields()), "Connection=Keep-Alive|Content-Length=5|");
}

TEST(HTTPRequest, WriterGivesTheExactRequestHead) {
    HTTPRequest request("POST", "/x", "HTTP/1.0");
    request.header().setUserAgent("agent");
    request.header().setContentLength("10");
    // The separators are given in the order of their use: after the method, after the URI, after
    // the version, between a name and its value, after each field, and at the end of the head. The
    // fields are written in the order of their names, so Content-length comes before User-Agent
    // although it was set later.
    EXPECT_EQ(str(request.get(kBlank, kBlank, kCRLF, kSep, kCRLF, kCRLF)),
              "POST /x HTTP/1.0\r\nContent-length: 10\r\nUser-Agent: agent\r\n\r\n");

    // With no version set the separator before it is still written, which explains the blank after
    // the slash, and the closing CR LF follows even without fields.
    HTTPRequest bare;
    bare.setMethod("GET");
    bare.setUri("/");
    EXPECT_EQ(str(bare.get(kBlank, kBlank, kCRLF, kSep, kCRLF, kCRLF)), "GET / \r\n\r\n");
}

TEST(HTTPRequest, WrittenRequestParsesBack) {
    HTTPRequest request("POST", "/cgi-bin/x?a=1", "HTTP/1.0");
    request.header().setHost("h:80");
    request.header().addCookie("a=1; b=2");
    // The two names differ only in case and end up as two values of one field. The dumps can match
    // only if the parser joins them again in the same way.
    request.header().fields().add("X-Multi", "1");
    request.header().fields().add("x-multi", "2");
    const RString text = request.get(kBlank, kBlank, kCRLF, kSep, kCRLF, kCRLF);

    HTTPRequest parsed;
    EXPECT_EQ(parsed.add(text.c_str(), text.length()), text.length());
    ASSERT_TRUE(parsed.complete());
    EXPECT_EQ(str(parsed.method()), "POST");
    EXPECT_EQ(str(parsed.uri()), "/cgi-bin/x?a=1");
    // addCookie stored two cookies, and these must come back as two and not as one joined text.
    EXPECT_EQ(dump(parsed.header().fields()), dump(request.header().fields()));
}

TEST(HTTPResponse, WriterGivesTheExactResponseHead) {
    HTTPResponse response("HTTP/1.0", "200", "OK");
    response.header().setServer("s");
    response.header().setContentType("text/html");
    EXPECT_EQ(str(response.get(kBlank, kBlank, kCRLF, kSep, kCRLF, kCRLF)),
              "HTTP/1.0 200 OK\r\nContent-type: text/html\r\nServer: s\r\n\r\n");

    HttpHeader header;
    header.setLocation("/y");
    // setHeader replaces the whole header, so the Server and Content-type set above are gone from
    // the next output, while the version set by the constructor stays.
    response.setHeader(header);
    response.setStatus("302");
    response.setReason("Found");
    EXPECT_EQ(str(response.get(kBlank, kBlank, kCRLF, kSep, kCRLF, kCRLF)),
              "HTTP/1.0 302 Found\r\nLocation: /y\r\n\r\n");
}

// A response that was built from its parts and never fed may be copied freely. The copy is
// compared by its written form, which covers the status line and the fields together.
TEST(HTTPResponse, CopyOfAnUnparsedResponse) {
    HTTPResponse response("HTTP/1.1", "404", "Not Found");
    response.header().setServer("s");
    HTTPResponse copy(response);
    EXPECT_EQ(str(copy.get(kBlank, kBlank, kCRLF, kSep, kCRLF, kCRLF)),
              str(response.get(kBlank, kBlank, kCRLF, kSep, kCRLF, kCRLF)));
}

TEST(HTTPRequest, Authorization) {
    // A missing field and an empty one both count as not found, but a scheme with nothing after it
    // is found with an empty user and password. The password keeps any further colon, as in "p:q".
    struct Case {
        const char* value;  // nullptr: no field
        bool found;
        const char* scheme;
        std::string user;
        std::string password;
    } cases[] = {
        {nullptr, false, "", "", ""},
        {"", false, "", "", ""},
        {"Basic dTpw", true, "Basic", "u", "p"},
        {"Basic dTo=", true, "Basic", "u", ""},
        {"Basic dQ==", true, "Basic", "u", ""},
        {"Basic dTpwOnE=", true, "Basic", "u", "p:q"},
        {"Basic", true, "Basic", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        HTTPRequest request("GET", "/", "HTTP/1.0");
        if (c.value != nullptr) request.header().setAuthorization(c.value);
        // Declared inside the loop so that each case starts with empty strings and cannot pass on
        // the values of the one before.
        RString scheme, user, password;
        EXPECT_EQ(request.authorization(scheme, user, password), c.found);
        if (!c.found) continue;
        EXPECT_EQ(str(scheme), c.scheme);
        EXPECT_EQ(str(user), c.user);
        EXPECT_EQ(str(password), c.password);
    }

    // Credentials of any length survive the round trip.
    const std::string longUser(100, 'u');
    const std::string longPassword(300, 'p');
    const std::string longCredentials = longUser + ":" + longPassword;
    HTTPRequest request("GET", "/", "HTTP/1.0");
    RString value("Basic ");
    value +=
        base64Encode(RString(longCredentials.data(), static_cast<int>(longCredentials.size())));
    request.header().setAuthorization(value);
    RString scheme, user, password;
    ASSERT_TRUE(request.authorization(scheme, user, password));
    EXPECT_EQ(str(user), longUser);
    EXPECT_EQ(str(password), longPassword);
}

TEST(HTTPMessages, OverlongStartLinesFail) {
    // Neither text has a line end. The parser has to fail as soon as the limit is passed, not when
    // the line is over.
    const std::string uri(HttpHeader::kMaxLineBytes + 10, 'u');
    const std::string requestText = "GET /" + uri;
    HTTPRequest request;
    request.add(requestText.data(), static_cast<int>(requestText.size()));
    EXPECT_FALSE(request.ok());

    const std::string responseText = "HTTP/1.0 200 " + uri;
    HTTPResponse response;
    response.add(responseText.data(), static_cast<int>(responseText.size()));
    EXPECT_FALSE(response.ok());
}

// Each of the three status positions takes '0' to '9' and nothing next to them.
TEST(HTTPMessages, StatusDigitsAtBothEndsOfTheRange) {
    for (int position = 0; position < 3; ++position) {
        // In ASCII the slash comes just before '0' and the colon just after '9', so a range check
        // that is off by one at either end is caught.
        for (char digit : {'/', '0', '9', ':'}) {
            std::string status = "255";
            // Replaces one digit of "255" at a time. Position 0 gives "/55", "055", "955" and
            // ":55", of which the middle two are accepted: the parser checks the digits, not
            // whether the status has a meaning.
            status[size_t(position)] = digit;
            const std::string text = "HTTP/1.0 " + status + " x\r\n\r\n";
            SCOPED_TRACE(text);
            HTTPResponse response;
            response.add(text.data(), static_cast<int>(text.size()));
            const bool isDigit = digit == '0' || digit == '9';
            EXPECT_EQ(response.complete(), isDigit);
            EXPECT_EQ(response.ok(), isDigit);
            if (isDigit) {
                EXPECT_EQ(str(response.status()), status);
            }
        }
    }
}

// The limit counts the whole start line with its CR LF: a line of exactly
// kMaxLineBytes is read, one byte more fails.
TEST(HTTPMessages, StartLinesAtTheLimitAndOneByteOver) {
    const int limit = HttpHeader::kMaxLineBytes;
    // For each length the filler is computed so that the start line has exactly that many bytes.
    // The second CR LF in the texts is the blank line of the header and is not part of the count.
    for (int length : {limit, limit + 1}) {
        SCOPED_TRACE(length);
        const bool fits = length == limit;
        // "GET /" uri " HTTP/1.0\r\n": 16 bytes besides the uri.
        const std::string uri(size_t(length - 16), 'u');
        const std::string requestText = "GET /" + uri + " HTTP/1.0\r\n\r\n";
        HTTPRequest request;
        request.add(requestText.data(), static_cast<int>(requestText.size()));
        EXPECT_EQ(request.ok(), fits);
        EXPECT_EQ(request.complete(), fits);
        if (fits) {
            // The slash belongs to the 16 fixed bytes and not to the filler, so it is put back for
            // the comparison.
            EXPECT_EQ(str(request.uri()), "/" + uri);
        }

        // "HTTP/1.0 200 " reason "\r\n": 15 bytes besides the reason.
        const std::string reason(size_t(length - 15), 'r');
        // Here the fixed part is 13 bytes in front of the reason and 2 for the line end.
        const std::string responseText = "HTTP/1.0 200 " + reason + "\r\n\r\n";
        HTTPResponse response;
        response.add(responseText.data(), static_cast<int>(responseText.size()));
        EXPECT_EQ(response.ok(), fits);
        EXPECT_EQ(response.complete(), fits);
        if (fits) {
            EXPECT_EQ(str(response.reason()), reason);
        }
    }
}

TEST(HTTPMessagesDeathTest, FeedingAFinishedParserEndsTheProcess) {
    // The request has no version, so it is complete at the line feed and the next byte is one too
    // many. The pattern is a regular expression, which is why the parentheses are escaped.
    EXPECT_DEATH(
        {
            HTTPRequest request;
            request.add("GET /\n", 6);
            request.add('x');
        },
        "HTTPRequest::add\\(\\): invalid state: 10");
    // The first x already fails, because a status line has to start with the protocol name. The
    // second add is the misuse, so callers must check ok() after each byte they feed.
    EXPECT_DEATH(
        {
            HTTPResponse response;
            response.add('x');
            response.add('x');
        },
        "HTTPResponse::add\\(char\\): invalid state: 16");
    // Assigning to a response that has read only part of its start line ends the process. A parser
    // in that state has to be restarted or finished before it is given a new value.
    EXPECT_DEATH(
        {
            HTTPResponse response;
            response.add('H');
            HTTPResponse other;
            response = other;
        },
        "caught me during parsing");
}

}  // namespace
