// HTTP parsing and writing against real peers on 127.0.0.1: requests sent by
// curl, and responses of Python's http.server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/http/httprequest.h"
#include "common/http/httpresponse.h"
#include "support/bytes.h"
#include "support/peerprocess.h"

namespace {

const RString kBlank(" ");
const RString kCRLF("\r\n");
const RString kSep(": ");

// Reads from fd into the parser until it is complete or fails; gives what
// followed the head in the last read. Bounded by the socket's time limit and
// a byte budget.
template <class Message>
std::string readHead(int fd, Message& message) {
    char buffer[256];  // small pieces so that heads span several reads
    int total = 0;
    // The loop ends on whichever comes first: a finished head, a parser error, the byte budget, or
    // a read that gives nothing. The caller tells these apart by asking the message for complete()
    // and ok(), since the empty result is the same for the last three.
    while (!message.complete() && message.ok() && total < 1000000) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        total += static_cast<int>(got);
        const int used = message.add(buffer, static_cast<int>(got));
        // Bytes past the blank line belong to the body. If the last read brought 100 bytes and the
        // parser took 60, the other 40 are returned and would be lost to the caller otherwise.
        if (message.complete()) return std::string(buffer + used, static_cast<size_t>(got - used));
    }
    return std::string();
}

std::string readAllFrom(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t got;
    // The size is tested before each read, so the result can pass the limit by at most one buffer.
    // End of stream, an error and a time-out all end the loop with what has been gathered so far.
    while (out.size() < 10000000 && (got = read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(got));
    return out;
}

// One curl call and what the parser must make of it. An empty user means that no credentials are
// sent and that authorization() has to return false.
struct CurlCase {
    const char* name;
    std::vector<std::string> options;
    const char* method;
    const char* uriPath;                                      // the URI after the host and port
    std::vector<std::pair<std::string, std::string>> fields;  // expected first values
    std::vector<std::string> cookies;
    std::string user;
    std::string password;
};

class CurlRequests : public ::testing::TestWithParam<CurlCase> {};

// curl runs as a child process against a listening socket of the test. The socket must be
// listening before curl starts, and curl gets its answer before its exit status is collected, so
// neither side waits for the other.
TEST_P(CurlRequests, AreParsedIntoTheirParts) {
    const CurlCase& c = GetParam();
    int port = 0;
    const int listenFd = listenLoopback(port);
    ASSERT_GE(listenFd, 0);

    // The -m option makes curl give up after ten seconds, which bounds curl.wait() below if the
    // exchange gets stuck.
    std::vector<std::string> argv = {"curl", "-s", "-o", "/dev/null", "-m", "10"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("http://127.0.0.1:" + std::to_string(port) + c.uriPath);
    PeerProcess curl;
    ASSERT_TRUE(curl.start(argv));

    const int fd = acceptWithin(listenFd);
    ASSERT_GE(fd, 0) << "curl did not connect";
    HTTPRequest request;
    const std::string rest = readHead(fd, request);
    // A 204 reply has no body, so curl can finish as soon as it has read this head.
    const std::string reply = "HTTP/1.0 204 No Content\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(write(fd, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    close(fd);
    close(listenFd);
    EXPECT_EQ(curl.wait(), 0);

    ASSERT_TRUE(request.complete());
    EXPECT_EQ(str(request.method()), c.method);
    EXPECT_EQ(str(request.uri()), c.uriPath);
    EXPECT_EQ(str(request.version()), "HTTP/1.1");
    const HttpCookieHeader& header = request.header();
    EXPECT_EQ(str(header.getHost()), "127.0.0.1:" + std::to_string(port));
    for (const auto& field : c.fields) {
        // The lookup ignores letter case: the case table asks for X-LOWER where curl sends
        // x-lower.
        EXPECT_EQ(str(header.fields().get(RString(field.first.c_str()))), field.second)
            << field.first;
    }
    const Array<RString>& cookies = header.getCookies();
    ASSERT_EQ(cookies.count(), static_cast<int>(c.cookies.size()));
    for (size_t i = 0; i < c.cookies.size(); ++i)
        EXPECT_EQ(str(cookies[static_cast<int>(i)]), c.cookies[i]);

    RString scheme, user, password;
    // This runs for the cases without credentials too, where the expected result is false and the
    // three strings are not looked at.
    EXPECT_EQ(request.authorization(scheme, user, password), !c.user.empty());
    if (!c.user.empty()) {
        EXPECT_EQ(str(scheme), "Basic");
        EXPECT_EQ(str(user), c.user);
        EXPECT_EQ(str(password), c.password);
    }
    if (str(request.method()) == "POST") {
        EXPECT_EQ(rest.size(), static_cast<size_t>(std::atoi(header.getContentLength().c_str())));
    }
}

// 90 + 12 = 102 characters, with colons inside. The credentials must be split at the first colon
// only, or the end of the password would be lost.
const std::string kLongPassword = std::string(90, 'p') + ":with:colons";

// The blank at the end of "one two " is expected back, because the parser drops blanks before a
// value but keeps those after it. "b=2;c=3" has no blank after the semicolon and must still give
// two cookies. The POST data is 16 bytes long, which is where the expected Content-Length comes
// from. The case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurlRequests,
    ::testing::Values(CurlCase{"GetWithHeadersCookiesAndCredentials",
                               {"-H", "X-Custom: one two ", "-H", "x-lower:value", "-b",
                                "a=1; b=2;c=3", "-u", "user:pass word", "-A", "agent/1.0"},
                               "GET",
                               "/path/doc.html?q=1&r=%20",
                               {{"X-Custom", "one two "},
                                {"X-LOWER", "value"},
                                {"User-Agent", "agent/1.0"},
                                {"Accept", "*/*"}},
                               {"a=1", "b=2", "c=3"},
                               "user",
                               "pass word"},
                      CurlCase{"PostWithLongCredentials",
                               {"-d", "name=value&x=%41", "-u", "someone:" + kLongPassword, "-H",
                                "Referer: http://r/"},
                               "POST",
                               "/cgi-bin/form",
                               {{"Content-type", "application/x-www-form-urlencoded"},
                                {"Content-Length", "16"},
                                {"Referer", "http://r/"}},
                               {},
                               "someone",
                               kLongPassword},
                      CurlCase{"PlainGet", {}, "GET", "/", {{"Accept", "*/*"}}, {}, "", ""}),
    [](const ::testing::TestParamInfo<CurlCase>& info) { return info.param.name; });

// Serves one known file from a temporary directory through a Python child process that is started
// anew for each test. SetUp learns the port from the server's first output line, and fetch then
// makes one connection per request.
class PythonHttpServer : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/qd_httpd_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        // Set only once the directory exists. TearDown also runs after a failed SetUp and uses the
        // empty string to see that there is nothing to remove.
        dir_ = dir;
        // The 20000 lines make 208890 bytes, far more than one read buffer, so the body has to be
        // put together from many reads.
        for (int i = 0; i < 20000; ++i) content_ += "line " + std::to_string(i) + "\n";
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete on disk before the server starts.
        std::ofstream(dir_ + "/file.txt", std::ios::binary) << content_;
        // Port 0 lets the system pick a free port, and -u stops Python from buffering the line
        // that reports it. Without -u the readLine below could wait for text that is still held
        // back.
        ASSERT_TRUE(server_.start({"/usr/bin/python3", "-u", "-m", "http.server", "--bind",
                                   "127.0.0.1", "--directory", dir_, "0"}));
        // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
        const std::string line = server_.readLine();
        const size_t at = line.find(" port ");
        ASSERT_NE(at, std::string::npos) << line;
        // " port " is 6 characters long, so the conversion starts at the first digit and stops at
        // the blank after the number.
        port_ = std::atoi(line.c_str() + at + 6);
        ASSERT_GT(port_, 0);
    }

    void TearDown() override {
        server_.stop();
        if (!dir_.empty()) {
            // rmdir removes empty directories only, so the file has to go first.
            unlink((dir_ + "/file.txt").c_str());
            rmdir(dir_.c_str());
        }
    }

    // Sends the request our writer makes and parses the response head; body
    // receives everything after it.
    void fetch(const char* path, HTTPResponse& response, std::string& body) {
        // The request asks for HTTP/1.0, where the server closes the connection after its reply.
        // readAllFrom depends on that close to find the end of the body.
        HTTPRequest request("GET", path, "HTTP/1.0");
        request.header().setHost("127.0.0.1");
        request.header().setUserAgent("qd-test");
        const RString text = request.get(kBlank, kBlank, kCRLF, kSep, kCRLF, kCRLF);
        const int fd = connectLoopback(port_);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.c_str(), static_cast<size_t>(text.length())), text.length());
        // The order matters: readHead may already have taken the first bytes of the body, and what
        // is read afterwards is appended to them. A failed ASSERT in here leaves only this
        // function, so the tests check complete() themselves.
        body = readHead(fd, response);
        body += readAllFrom(fd);
        close(fd);
    }

    PeerProcess server_;
    std::string dir_;
    std::string content_;
    int port_ = 0;
};

TEST_F(PythonHttpServer, FileResponseParsesCompletely) {
    HTTPResponse response;
    std::string body;
    fetch("/file.txt", response, body);
    ASSERT_TRUE(response.complete());
    EXPECT_EQ(str(response.version()), "HTTP/1.0");
    EXPECT_EQ(str(response.status()), "200");
    EXPECT_EQ(str(response.reason()), "OK");
    const HttpCookieHeader& header = response.header();
    // rfind with position 0 can match only at the start, so this is a prefix test that accepts any
    // server version.
    EXPECT_EQ(str(header.getServer()).rfind("SimpleHTTP/", 0), 0u) << str(header.getServer());
    EXPECT_EQ(str(header.getContentType()), "text/plain");
    EXPECT_EQ(str(header.getContentLength()), std::to_string(content_.size()));
    EXPECT_GT(header.getDate().length(), 0);
    EXPECT_GT(header.getLastModified().length(), 0);
    EXPECT_EQ(body, content_);
}

TEST_F(PythonHttpServer, ErrorResponseParsesCompletely) {
    HTTPResponse response;
    std::string body;
    fetch("/missing", response, body);
    ASSERT_TRUE(response.complete());
    EXPECT_EQ(str(response.status()), "404");
    // The reason has blanks inside it, and they must come through unchanged.
    EXPECT_EQ(str(response.reason()), "File not found");
    EXPECT_EQ(str(response.header().getConnection()), "close");
    // The body is the server's own error page, so its size is compared with the header and not
    // with a fixed number.
    EXPECT_EQ(str(response.header().getContentLength()), std::to_string(body.size()));
    EXPECT_NE(body.find("404"), std::string::npos);
}

}  // namespace
