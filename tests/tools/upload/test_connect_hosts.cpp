// Hosts the programs cannot reach by their IPv4 connect, through both real
// programs over both protocols and through a proxy: an IPv6 address, a name
// of IPv6 addresses only, a name with a stray blank or none, and a host
// written with its port. Each ends before its walk with one line that says
// what the host is, and the status the README gives: a host without an
// address as a failed connect, a host written with its port as a wrong
// option. A name with several IPv4 addresses reaches the one that listens.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/isolatednames.h"
#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;

// One way to name the host, H in the options.
struct Route {
    const char* name;
    bool webload;
    std::vector<std::string> options;
    const char* peer;  // what the line puts before the host
    int status;        // of a host without an address
};

const Route kRoutes[] = {
    {"qdupload native", false, {"-qdhost", "H", "-qdport", "4180"}, "", 241},
    {"qdupload qdtp", false, {"-qdtp", "-qdhost", "H", "-qdport", "4180"}, "the server at ", 241},
    {"qdupload qdtp through a proxy",
     false,
     {"-qdtp", "-qdhost", "docs.example.org", "-proxy", "H", "-proxyport", "4180"},
     "the proxy at ",
     241},
    {"qdwebload", true, {"-qdhost", "H", "-qdport", "4180"}, "", 7},
};

class ConnectHosts : public UploadProgramDir {
  protected:
    // A run of the route with H standing for host: its status, and its
    // standard error in err.
    int run(const Route& route, const std::string& host, std::string& err) {
        const std::string folder = "run" + std::to_string(runs_++);
        makeDir(folder);
        makeDir(folder + "/www");
        writeFile(folder + "/www/a.txt", "text\n");
        std::vector<std::string> argv = {route.webload ? uploadmode::kQdwebload
                                                       : uploadmode::kQdupload};
        for (const std::string& option : route.options)
            argv.push_back(option == "H" ? host : option);
        argv.insert(argv.end(), {"-statistics", "-basedir", "www"});
        GroupRun program(argv, path(folder));
        EXPECT_TRUE(program.started());
        const int status = program.wait();
        err = program.err();
        return status;
    }

    // Every route ends with the one fatal line for the host, after the
    // host's text in the line.
    void expectEveryRouteSays(const std::string& host, const std::string& reason) {
        for (const Route& route : kRoutes) {
            SCOPED_TRACE(std::string(route.name) + " \"" + host + "\"");
            std::string err;
            EXPECT_EQ(run(route, host, err), route.status) << err;
            const std::string program = route.webload ? "qdwebload" : "qdupload";
            const std::string line =
                program + ". Fatal error: no connection to " + route.peer + reason + "\n";
            EXPECT_NE(err.find(line), std::string::npos) << err;
            EXPECT_EQ(countOf(err, "Fatal error: "), 1) << err;
        }
    }

    static int countOf(const std::string& text, const std::string& part) {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

  private:
    int runs_ = 0;
};

const char* const kIPv4Only = "these programs connect over IPv4 only";

// "::1" was looked up as a name that gives no address.
TEST_F(ConnectHosts, AnIPv6AddressSaysTheProgramsConnectOverIPv4Only) {
    for (const char* host : {"::1", "[::1]"})
        expectEveryRouteSays(host, std::string(host) + " port 4180: " + host +
                                       " is an IPv6 address, and " + kIPv4Only +
                                       " (for this machine give 127.0.0.1)");
}

// A stray blank, or an empty name, could not be seen in the line. (QDTP
// refuses a server name with a blank before it connects; an empty -proxy
// is no proxy.)
TEST_F(ConnectHosts, ANameWithABlankOrNoneIsQuoted) {
    for (const char* host : {"localhost ", ""}) {
        for (const Route& route : kRoutes) {
            const std::string peer = route.peer;
            if (peer == "the proxy at " && *host == '\0') continue;
            SCOPED_TRACE(std::string(route.name) + " \"" + host + "\"");
            std::string err;
            EXPECT_EQ(run(route, host, err), route.status) << err;
            const std::string quoted = std::string("\"") + host + "\" port 4180";
            const std::string line =
                peer == "the server at " && *host != '\0'
                    ? "Fatal error: the server at " + quoted +
                          " gave no answer to QDTP: Unsafe value: server host\n"
                    : "Fatal error: no connection to " + peer + quoted +
                          ": the host name gives no address\n";
            EXPECT_NE(err.find(line), std::string::npos) << err;
            EXPECT_EQ(countOf(err, "Fatal error: "), 1) << err;
        }
    }
}

// A host written as HOST:PORT was looked up as a name; the port goes with
// -qdport (-proxyport for the proxy), and the run ends as on a wrong option.
TEST_F(ConnectHosts, AHostWrittenWithItsPortPointsToThePortOption) {
    for (const Route& route : kRoutes) {
        for (const char* host : {"127.0.0.1:4180", "[::1]:4180"}) {
            SCOPED_TRACE(std::string(route.name) + " " + host);
            std::string err;
            EXPECT_EQ(run(route, host, err), 1) << err;
            const bool proxy = std::string(route.peer) == "the proxy at ";
            const std::string option = proxy ? "-proxy" : "-qdhost";
            const std::string port = proxy ? "-proxyport" : "-qdport";
            const std::string name = std::string(host).substr(0, std::string(host).rfind(':'));
            EXPECT_NE(err.find("Parser: " + option + " " + host +
                               " names a port: give the host alone and the port with " + port +
                               " (" + option + " " + name + " " + port + " 4180)\n"),
                      std::string::npos)
                << err;
            EXPECT_EQ(countOf(err, "Fatal error"), 0) << err;
        }
    }
}

// A host written as a web address was looked up as a name and said to give
// no address: the line says to give the host alone, with the port option
// where the address holds a port, and the run ends as on a wrong option. So
// does -hopo, which takes HOST:PORT, and QDHOST.
TEST_F(ConnectHosts, AHostWrittenAsAWebAddressPointsToTheHostAlone) {
    const struct {
        const char* host;
        const char* alone;  // the host alone, then the port's words, for -qdhost
    } cases[] = {
        {"http://localhost/", "localhost"},
        {"http://localhost", "localhost"},
        {"https://docs.example.org/cgi-bin/QD_API_QDTP", "docs.example.org"},
        {"localhost/", "localhost"},
        {"http://localhost:4180/", "localhost PORT 4180"},
    };
    for (const Route& route : kRoutes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(route.name) + " " + c.host);
            std::string err;
            EXPECT_EQ(run(route, c.host, err), 1) << err;
            const bool proxy = std::string(route.peer) == "the proxy at ";
            const std::string option = proxy ? "-proxy" : "-qdhost";
            const std::string port = proxy ? "-proxyport" : "-qdport";
            std::string alone = c.alone;
            const size_t at = alone.find(" PORT ");
            const std::string said = at == std::string::npos
                                         ? "give the host alone (" + option + " " + alone + ")"
                                         : "give the host alone and the port with " + port + " (" +
                                               option + " " +
                                               alone.replace(at, 6, " " + port + " ") + ")";
            EXPECT_EQ(err, "Parser: " + option + " " + c.host + " is a web address: " + said +
                               "\nTry -help\n");
        }
    }
    // -hopo keeps its port after a colon; QDHOST is named as the variable.
    const struct {
        std::vector<std::string> options;
        const char* qdhost;  // nullptr: unset
        std::string line;
    } others[] = {
        {{"-hopo", "http://www.example.org/"},
         nullptr,
         "Parser: -hopo http://www.example.org/ is a web address: give the host alone (-hopo "
         "www.example.org)"},
        {{"-hopo", "http://www.example.org:8080/index.html"},
         nullptr,
         "Parser: -hopo http://www.example.org:8080/index.html is a web address: give the host "
         "alone (-hopo www.example.org:8080)"},
        {{},
         "http://localhost/",
         "Parser: QDHOST=http://localhost/ is a web address: give the host alone (-qdhost "
         "localhost)"},
    };
    int runs = 0;
    for (const char* program : {uploadmode::kQdupload, uploadmode::kQdwebload}) {
        for (const auto& c : others) {
            SCOPED_TRACE(std::string(program) + " " + c.line);
            std::vector<std::string> argv = {program, "-basedir", "www"};
            argv.insert(argv.end(), c.options.begin(), c.options.end());
            if (c.qdhost) setenv("QDHOST", c.qdhost, 1);
            const std::string folder = "other" + std::to_string(++runs);
            makeDir(folder);
            makeDir(folder + "/www");
            GroupRun run(argv, path(folder));
            unsetenv("QDHOST");
            EXPECT_EQ(run.wait(), 1) << run.err();
            EXPECT_EQ(run.err(), c.line + "\nTry -help\n");
        }
    }
}

// The machine's own name of the IPv6 loopback, where its hosts file has one.
TEST_F(ConnectHosts, TheMachinesIPv6LoopbackName) {
    std::ifstream hosts("/etc/hosts");
    std::string line;
    bool listed = false;
    while (std::getline(hosts, line))
        if (line.rfind("::1", 0) == 0 && line.find("ip6-localhost") != std::string::npos)
            listed = true;
    if (!listed) GTEST_SKIP() << "/etc/hosts names no ip6-localhost (ConnectHostsNames has one)";
    expectEveryRouteSays("ip6-localhost",
                         "ip6-localhost port 4180: the host name gives only "
                         "IPv6 addresses (::1), and " +
                             std::string(kIPv4Only) + " (for this machine give 127.0.0.1)");
}

TEST(ConnectHostsTest, Names) {
    EXPECT_EQ(runWithIsolatedNames("ConnectHostsNames.*"), 0);
}

class ConnectHostsNames : public ConnectHosts {};

// The hosts file's "::1" was mapped to 127.0.0.1 by the C library, and the
// line said that nothing listens there.
TEST_F(ConnectHostsNames, ANameOfIPv6AddressesOnly) {
    if (!inIsolatedNamesChild()) GTEST_SKIP() << "run by ConnectHostsTest.Names";
    expectEveryRouteSays("ip6-localhost",
                         "ip6-localhost port 4180: the host name gives only "
                         "IPv6 addresses (::1), and " +
                             std::string(kIPv4Only) + " (for this machine give 127.0.0.1)");
}

// A name of two loopback addresses, of which the test server listens on one
// (127.0.0.1): the upload reaches it whichever comes first. Only the first
// was tried.
TEST_F(ConnectHostsNames, ANameOfSeveralIPv4AddressesReachesTheOneThatListens) {
    if (!inIsolatedNamesChild()) GTEST_SKIP() << "run by ConnectHostsTest.Names";
    TestServer native({"native", "--shared-store", "--dcache"});
    TestServer qdtp({"qdtp", "--shared-store"});
    ASSERT_TRUE(native.ok() && qdtp.ok());
    for (const Route& route : kRoutes) {
        if (std::string(route.peer) == "the proxy at ") continue;
        SCOPED_TRACE(route.name);
        Route reaching = route;
        const bool overQdtp = std::string(route.peer) == "the server at ";
        for (std::string& option : reaching.options)
            if (option == "4180") option = std::to_string(overQdtp ? qdtp.port() : native.port());
        std::string err;
        EXPECT_EQ(run(reaching, "qd-test-loop-pair", err), 0) << err;
    }
}

}  // namespace
