// The port qdupload -qdtp goes to, through the real program: a port left at
// the native protocol's 418 is QDTP's 80, however it came (the default,
// -qdport, QDPORT), and a line of a run that took a 418 the user typed for
// 80 says so, since it names a port the user never typed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"

namespace {

using qduploadtest::ProgramRun;
using qduploadtest::QdUploadProgram;

const char kPath[] = "/cgi-bin/QD_API_QDTP";

std::string noteOf(const std::string& typed) {
    return "; " + typed + ", the native port, is taken as QDTP's 80";
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The run's fatal error line, from "Fatal error: " to its end; empty
// without one.
std::string fatalLine(const ProgramRun& run) {
    const size_t at = run.err.find("Fatal error: ");
    if (at == std::string::npos) return "";
    return run.err.substr(at, run.err.find('\n', at) - at);
}

class QdtpPort : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        makeDir("www");
        writeFile("www/a.txt", "text\n");
    }
    void TearDown() override {
        unsetenv("QDPORT");
        QdUploadProgram::TearDown();
    }
};

// Through a proxy, the request line shows the port the server is asked on
// (none for 80); the proxy answers the version agreement 404, so each run
// ends at its opening with a line that names the server's port. The note
// quotes the 418 as it was typed, the command line's over QDPORT's; a port
// the user did not type, and every other port (419, 417, 80), gets none.
TEST_F(QdtpPort, TheNativePortIsQdtpsEightyAndATyped418IsNamed) {
    TestServer proxy({"qdtp", "--fault", "status=404"});
    ASSERT_TRUE(proxy.ok());
    const std::string viaProxy = " -proxy 127.0.0.1 -proxyport " + std::to_string(proxy.port());
    const struct {
        const char* environment;  // QDPORT, or null
        std::string options;
        int port;          // the port the server is asked on
        std::string note;  // empty for none
    } cases[] = {
        {nullptr, "", 80, ""},
        {nullptr, "-qdport 418", 80, noteOf("-qdport 418")},
        {nullptr, "-qdport 0418", 80, noteOf("-qdport 0418")},
        {nullptr, "-qdp 418", 80, noteOf("-qdp 418")},
        {"418", "", 80, noteOf("QDPORT=418")},
        {"0418", "", 80, noteOf("QDPORT=0418")},
        {"8080", "-qdport 418", 80, noteOf("-qdport 418")},
        {"418", "-qdport 419", 419, ""},
        {"", "", 80, ""},
        {nullptr, "-qdport 419", 419, ""},
        {nullptr, "-qdport 417", 417, ""},
        {nullptr, "-qdport 80", 80, ""},
    };
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("QDPORT ") + (c.environment ? c.environment : "unset") + ", " +
                     c.options);
        if (c.environment)
            setenv("QDPORT", c.environment, 1);
        else
            unsetenv("QDPORT");
        const ProgramRun run = qdupload("-qdtp " + c.options + viaProxy + " -basedir www");
        EXPECT_EQ(run.status, 241) << run.err;
        const std::string server = "localhost port " + std::to_string(c.port);
        const std::string line = fatalLine(run);
        EXPECT_NE(line.find(server), std::string::npos) << run.err;
        if (c.note.empty()) {
            EXPECT_EQ(line.find("the native port"), std::string::npos) << line;
        } else {
            EXPECT_TRUE(endsWith(line, c.note)) << line;
        }
        // The one request of the run, to the proxy, for the server's port.
        const std::vector<std::string> logged = proxy.events("request", ++requests);
        ASSERT_EQ(logged.size(), requests);
        const std::string port = c.port == 80 ? "" : ":" + std::to_string(c.port);
        EXPECT_EQ(TestServer::field(logged.back(), "uri"), "http://localhost" + port + kPath);
    }
}

// Directly, the line of a server that cannot be reached (here: a host
// without an address) carries the note as well, also when the run's first
// request is the identification; the line of a proxy that is not there
// names the proxy's port alone, and gets none.
TEST_F(QdtpPort, ALineOfTheOpeningHasTheNoteWhereItNamesPortEighty) {
    int freed = 0;
    ::close(listenLoopback(freed));
    ASSERT_GT(freed, 0);
    const std::string note = noteOf("-qdport 0418");
    const std::string unknown = "-qdhost no-such-host.invalid -qdport 0418";
    const struct {
        std::string options;
        int status;
        std::string names;  // a part of the line
        bool noted;
    } cases[] = {
        {unknown, 241, "no-such-host.invalid port 80", true},
        {unknown + " -identify 'user secret'", 255, "no-such-host.invalid port 80", true},
        {"-qdport 0418 -proxy 127.0.0.1 -proxyport " + std::to_string(freed), 241,
         "the proxy at 127.0.0.1 port " + std::to_string(freed), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const ProgramRun run = qdupload("-qdtp -basedir www " + c.options);
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::string line = fatalLine(run);
        EXPECT_NE(line.find(c.names), std::string::npos) << run.err;
        EXPECT_EQ(endsWith(line, note), c.noted) << line;
        EXPECT_EQ(line.find("the native port") != std::string::npos, c.noted) << line;
    }
}

}  // namespace
