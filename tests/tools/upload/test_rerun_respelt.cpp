// The rerun after SIGKILL in the middle of a page, typed another way than
// the run it follows: the server by another name of its address, the parent
// by another name of it (or the default a mistyped one falls back to), the
// tree by another path to it, the port from QDPORT. In every mode (qdupload
// native and QDTP, qdwebload from the disk and from a tar archive) the rerun
// completes the page and says so; a run over another server or another tree
// leaves the record alone.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/inetsocket.h"
#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using interrupttest::occurrences;
using uploadmode::Mode;

constexpr int kLinks = 40;

// The modes a spelling applies to, one bit each (in kModes' order).
constexpr unsigned kNative = 1, kQdtp = 2, kDisk = 4, kTar = 8;
constexpr unsigned kEveryMode = kNative | kQdtp | kDisk | kTar;

unsigned bitOf(const Mode& mode) {
    return mode.tar ? kTar : mode.webload ? kDisk : mode.qdtp ? kQdtp : kNative;
}

// One way of typing the same upload twice. The words stand for the server,
// parent and tree of the run: "{port}" is the server's port, "{tree}" the
// mode's tree given relative to the run's folder ("-basedir www" or
// "-tarfile www.tar"), "{abstree}" the same by its absolute path,
// "{machine}" this machine's name.
struct Spelling {
    const char* name;
    const char* first;
    const char* rerun;
    unsigned modes;
    bool rerunPortFromEnvironment;  // QDPORT holds the port of the rerun
};

// The machine's name when it stands for the loopback address alone (as
// /etc/hosts has it on most systems), else empty: another address would be
// another server.
std::string loopbackMachineName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    const std::vector<INETAddress> addresses = INETSocket::addressesOf(name, 1);
    if (addresses.size() != 1 || std::string(addresses[0].host()) != "127.0.0.1") return "";
    return name;
}

const std::vector<Spelling>& spellings() {
    static const std::vector<Spelling> table = {
        {"127.0.0.1 for localhost", "-qdport {port} {tree}",
         "-qdhost 127.0.0.1 -qdport {port} {tree}", kEveryMode, false},
        {"localhost for 127.0.0.1", "-qdhost 127.0.0.1 -qdport {port} {tree}",
         "-qdhost localhost -qdport {port} {tree}", kEveryMode, false},
        {"the machine's name for localhost", "-qdport {port} {tree}",
         "-qdhost {machine} -qdport {port} {tree}", kEveryMode, false},
        {"-parent / given, then not", "-qdport {port} -parent / {tree}", "-qdport {port} {tree}",
         kEveryMode, false},
        {"a mistyped -parent, then none", "-qdport {port} -parent no-such-parent {tree}",
         "-qdport {port} {tree}", kEveryMode, false},
        // The native protocol finds a name without letter case.
        {"-parent web, then -parent WEB", "-qdport {port} -parent web {tree}",
         "-qdport {port} -parent WEB {tree}", kNative | kDisk | kTar, false},
        {"a trailing /", "-qdport {port} -basedir www", "-qdport {port} -basedir www/",
         kNative | kQdtp | kDisk, false},
        {"a relative path for an absolute one", "-qdport {port} {abstree}", "-qdport {port} {tree}",
         kEveryMode, false},
        {"QDPORT for -qdport", "-qdport {port} {tree}", "{tree}", kEveryMode, true},
    };
    return table;
}

// A loopback test server that holds one run after another.
struct HeldServer {
    explicit HeldServer(const Mode& mode) : server(uploadmode::serverArguments(mode)) {}
    TestServer server;
    size_t holds = 0;
};

class RerunRespelt : public UploadProgramDir {
  protected:
    // A folder of its own for one case: a document and a page of many links
    // to it, by names of the case's own (so that the cases share a server),
    // which both uploaders take in that order: the third anchor inserted is
    // the page's. The tree is there on disk and as an archive, and again as
    // a copy (another tree of the same names).
    std::string caseFolder(const std::string& tag) {
        makeDir(tag);
        const std::string folder = path(tag);
        makeDir(tag + "/www");
        writeFile(tag + "/www/a" + tag + ".txt", "text\n");
        std::string page = "<html><title>Page</title><body>\n";
        for (int i = 0; i < kLinks; ++i)
            page += "<a href=\"a" + tag + ".txt#p" + std::to_string(i) + "\">" + std::to_string(i) +
                    "</a>\n";
        writeFile(tag + "/www/big" + tag + ".html", page + "</body></html>\n");
        mustRun("cd '" + folder + "' && cp -r www www-copy && (cd www && tar -cf ../www.tar .)" +
                " && (cd www-copy && tar -cf ../www-copy.tar .)");
        return folder;
    }

    // The command line of a run: the program, the words of a spelling, -exist
    // for a rerun.
    static std::vector<std::string> command(const Mode& mode, const std::string& words, int port,
                                            const std::string& folder, bool exist,
                                            const std::string& tree = "www") {
        std::vector<std::string> args = {mode.program(), "-statistics"};
        if (mode.qdtp) args.push_back("-qdtp");
        std::istringstream in(words);
        for (std::string word; in >> word;) {
            if (word == "{port}") {
                args.push_back(std::to_string(port));
            } else if (word == "{tree}" || word == "{abstree}") {
                const std::string at = word == "{tree}" ? "" : folder + "/";
                args.push_back(mode.tar ? "-tarfile" : "-basedir");
                args.push_back(at + tree + (mode.tar ? ".tar" : ""));
            } else if (word == "{machine}") {
                args.push_back(loopbackMachineName());
            } else {
                args.push_back(word);
            }
        }
        if (exist) args.push_back("-exist");
        return args;
    }

    static std::unique_ptr<QD_API> client(const Mode& mode, const TestServer& server) {
        return storeclient::connect(mode.qdtp, server.port());
    }

    static bool stored(const Mode& mode, const TestServer& server, const std::string& name) {
        std::unique_ptr<QD_API> api = client(mode, server);
        QD_API_object_In find;
        find.objectIdentifier = name.c_str();
        return !api->object(find).error.error();
    }

    // The page's source anchors in the store: -1 when the page is not there.
    static int anchorsOf(const Mode& mode, const TestServer& server, const std::string& page) {
        if (!stored(mode, server, page)) return -1;
        std::unique_ptr<QD_API> api = client(mode, server);
        QD_API_srcAnchors_In anchors;
        anchors.objectIdentifier = page.c_str();
        const QD_API_srcAnchors_Out out = api->srcAnchors(anchors);
        return out.error.error() ? 0 : out.objects.count();
    }

    // The record files in the state folder.
    size_t records() const { return uploadmode::recordFilesIn(path("state/qd-uploads")).size(); }

    // The first run, killed while the page is on its way: native, at its
    // third anchor; QDTP, at its insertion. The server then serves the held
    // request to its end, and one record names the page.
    void killedInThePage(const Mode& mode, HeldServer& held, const std::vector<std::string>& argv,
                         const std::string& folder, const std::string& page) {
        ASSERT_TRUE(held.server.hold(mode.qdtp ? "request:1:" + TestServer::hex("Name=" + page)
                                               : "insert:3:\"parameters\": \"Doc="));
        ++held.holds;
        {
            GroupRun run(argv, folder);
            ASSERT_TRUE(run.started());
            ASSERT_EQ(held.server.events("held", held.holds).size(), held.holds) << run.err();
            ASSERT_TRUE(run.signal(SIGKILL));
            EXPECT_EQ(run.waitForItsSignal(), SIGKILL);
        }
        ASSERT_TRUE(held.server.release());
        const size_t accepted = held.server.events("accepted", 0).size();
        ASSERT_EQ(held.server.events("closed", accepted).size(), accepted);
        ASSERT_EQ(records(), 1u);
        // Over QDTP the server makes a page's anchors, which the test
        // server does not.
        const int anchors = anchorsOf(mode, held.server, page);
        ASSERT_GE(anchors, 0) << page;
        if (!mode.qdtp) {
            ASSERT_LT(anchors, kLinks);
        }
    }

    // A rerun with -exist that must leave the record to another: it
    // completes nothing, and the record stays.
    void leavesTheRecord(const std::vector<std::string>& argv, const std::string& folder) {
        GroupRun run(argv, folder);
        ASSERT_EQ(run.wait(), 0) << run.out() << run.err();
        const std::string output = run.out() + run.err();
        EXPECT_EQ(occurrences(output, "completing "), 0) << output;
        EXPECT_EQ(records(), 1u);
    }

    // The rerun with -exist: it says that it completes the page, ends 0
    // without an error, the page is whole and no record is left.
    void completesThePage(const Mode& mode, const TestServer& server,
                          const std::vector<std::string>& argv, const std::string& folder,
                          const std::string& page) {
        GroupRun run(argv, folder);
        ASSERT_EQ(run.wait(), 0) << run.out() << run.err();
        const std::string output = run.out() + run.err();
        EXPECT_EQ(occurrences(output, "completing " + page + ", left incomplete by an earlier run"),
                  1)
            << output;
        EXPECT_EQ(occurrences(output, "completing "), 1) << output;
        EXPECT_NE(output.find("\nerrors=0\n"), std::string::npos) << output;
        if (mode.qdtp)
            EXPECT_TRUE(stored(mode, server, page));
        else
            EXPECT_EQ(anchorsOf(mode, server, page), kLinks);
        EXPECT_EQ(records(), 0u);
    }
};

TEST_F(RerunRespelt, TheRerunTypedAnotherWayCompletesThePage) {
    const Mode native = uploadmode::kQduploadNative;
    HeldServer nativeServer(native), qdtpServer(uploadmode::kQduploadQdtp);
    ASSERT_TRUE(nativeServer.server.ok());
    ASSERT_TRUE(qdtpServer.server.ok());
    // Another server of each protocol, for the run that must not take the
    // record.
    TestServer otherNative(uploadmode::serverArguments(native));
    TestServer otherQdtp(uploadmode::serverArguments(uploadmode::kQduploadQdtp));
    ASSERT_TRUE(otherNative.ok());
    ASSERT_TRUE(otherQdtp.ok());
    // The collection "web", for the parent given by its name.
    makeDir("webtree");
    makeDir("webtree/web");
    writeFile("webtree/web/x.txt", "x\n");
    {
        GroupRun web({uploadmode::kQdupload, "-qdport", std::to_string(nativeServer.server.port()),
                      "-basedir", "webtree"},
                     dir_);
        ASSERT_EQ(web.wait(), 0) << web.err();
    }
    ASSERT_TRUE(stored(native, nativeServer.server, "web"));
    const bool machineName = !loopbackMachineName().empty();

    int cases = 0;
    for (const Mode& mode : uploadmode::kModes) {
        HeldServer& held = mode.qdtp ? qdtpServer : nativeServer;
        const int port = held.server.port();
        bool otherRunsDone = false;
        for (const Spelling& spelling : spellings()) {
            if (!(spelling.modes & bitOf(mode))) continue;
            if (std::string(spelling.rerun).find("{machine}") != std::string::npos && !machineName)
                continue;
            SCOPED_TRACE(std::string(mode.name) + ", " + spelling.name);
            const std::string tag = std::to_string(10 + cases++);
            const std::string folder = caseFolder(tag);
            const std::string page = "big" + tag + ".html";
            // What a case before left is none of this one's.
            mustRun("rm -rf '" + path("state") + "'");
            const std::vector<std::string> first =
                command(mode, spelling.first, port, folder, false);
            killedInThePage(mode, held, first, folder, page);
            if (HasFatalFailure()) return;
            if (std::string(spelling.first).find("no-such-parent") != std::string::npos) {
                EXPECT_NE(readFile(tag + "/err.txt")
                              .find("specified parent does not exist - default parent is used"),
                          std::string::npos);
            }
            if (!otherRunsDone) {
                // The same tree to another server, and another tree of the
                // same names to the same server, typed as the first run was.
                const TestServer& other = mode.qdtp ? otherQdtp : otherNative;
                leavesTheRecord(command(mode, spelling.first, other.port(), folder, true), folder);
                leavesTheRecord(command(mode, spelling.first, port, folder, true, "www-copy"),
                                folder);
                if (HasFatalFailure()) return;
                otherRunsDone = true;
            }
            if (spelling.rerunPortFromEnvironment)
                setenv("QDPORT", std::to_string(port).c_str(), 1);
            completesThePage(mode, held.server, command(mode, spelling.rerun, port, folder, true),
                             folder, page);
            unsetenv("QDPORT");
            if (HasFatalFailure()) return;
        }
    }
    // Every spelling in every mode it applies to.
    EXPECT_EQ(cases, machineName ? 34 : 30);
}

}  // namespace
