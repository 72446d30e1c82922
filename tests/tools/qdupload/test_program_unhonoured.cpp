// The options of the shared table that qdupload takes and cannot act on
// (-tarfile: it reads no archive; -user: it shifts no identification; the
// proxy options without -qdtp, and -proxy without its port): given on the
// command line, each ends the run before anything is connected, as a wrong
// option does (status 1), with one line that says what does the job.
// The working folder, which a run without -basedir uploads, holds the tree
// and its archive: nothing of either may reach the store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/storeclient.h"

namespace {

using qduploadtest::kProgram;
using qduploadtest::ProgramRun;
using qduploadtest::QdUploadProgram;

const std::string kNoArchive =
    ": -tarfile is not taken: qdupload reads no tar archive; qdwebload -tarfile uploads from one, "
    "or unpack the archive and give its folder with -basedir\n";
const std::string kNoShift =
    ": -user is not taken: qdupload shifts no identification; qdwebload -user does, and qdupload "
    "-identify 'user password' identifies as that user\n";

// The proxy options speak of QDTP only, and a proxy has no default port.
std::string noProxyWithoutQdtp(const std::string& option) {
    return ": " + option +
           " is not taken without -qdtp: the native protocol connects directly; -qdtp -proxy "
           "host -proxyport port goes to QDTP through an HTTP proxy\n";
}
const std::string kNoProxyPort =
    ": -proxy needs -proxyport: the port the proxy listens on (3128, 8080, ...) has no default\n";

class UnhonouredOptions : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        makeDir("site");
        writeFile("site/index.html", "<html><title>Index</title><body>here</body></html>\n");
        writeFile("site/notes.txt", "notes\n");
        mustRun("tar -cf site.tar site");
    }
};

TEST_F(UnhonouredOptions, EndTheRunBeforeItConnects) {
    const struct {
        const char* arguments;
        std::vector<std::string> lines;
    } cases[] = {
        {"-tarfile site.tar", {kNoArchive}},
        {"-tarfile site.tar -basedir site", {kNoArchive}},
        {"-tarf site.tar -qdtp", {kNoArchive}},
        {"-user bob -basedir site", {kNoShift}},
        {"-identify 'alice wonder' -user bob", {kNoShift}},
        {"-user bob -tarfile site.tar", {kNoArchive, kNoShift}},
        {"-proxy proxy.example", {noProxyWithoutQdtp("-proxy")}},
        {"-proxyport 3128 -basedir site", {noProxyWithoutQdtp("-proxyport")}},
        {"-proxy proxy.example -proxyport 3128",
         {noProxyWithoutQdtp("-proxy"), noProxyWithoutQdtp("-proxyport")}},
        {"-qdtp -proxy proxy.example", {kNoProxyPort}},
        {"-proxy proxy.example -qdtp -basedir site", {kNoProxyPort}},
        {"-tarfile site.tar -proxy proxy.example", {kNoArchive, noProxyWithoutQdtp("-proxy")}},
    };
    TestServer server({"native", "--shared-store"});
    ASSERT_TRUE(server.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run =
            qdupload("-qdport " + std::to_string(server.port()) + " -statistics " + c.arguments);
        EXPECT_EQ(run.status, 1) << run.err;
        std::string lines;
        for (const std::string& line : c.lines) lines += kProgram + line;
        EXPECT_EQ(run.err, lines);
        EXPECT_EQ(run.out, "");
    }
    // Nothing was connected: the read-back's own connection is the first,
    // and the store holds nothing of the folder.
    const std::unique_ptr<QD_API> api = storeclient::connect(false, server.port());
    for (const char* name : {"site", "site/index.html", "site.tar", "index.html"})
        EXPECT_EQ(storeclient::valuesOf(*api, name, "Name"), storeclient::kNoObject) << name;
    EXPECT_EQ(server.events("accepted", 1).size(), 1u);
    EXPECT_TRUE(server.events("insert", 0).empty());
}

// QDUSER is qdwebload's default for -user, not a request typed to qdupload:
// the upload goes on.
TEST_F(UnhonouredOptions, QdUserInTheEnvironmentIsNoRequest) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    const ProgramRun run = qdupload(
        "-qdport " + std::to_string(server.port()) + " -statistics -basedir site", "QDUSER=bob");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(run, "errors"), 0) << run.out;
    EXPECT_EQ(run.err.find("is not taken"), std::string::npos) << run.err;
    const std::unique_ptr<QD_API> api = storeclient::connect(false, server.port());
    EXPECT_EQ(storeclient::contentOf(*api, "notes.txt"), "notes\n");
}

}  // namespace
