// The qdupload program run whole against the loopback test server over both
// protocols, on a small manual of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/uploadtest.h"

namespace {

using qduploadtest::kProgram;
using qduploadtest::ProgramRun;
using qduploadtest::QdUploadProgram;

// The server's log: the write events of a run.
struct Writes {
    int collections = 0, documents = 0, names = 0, heads = 0, links = 0;
};

Writes nativeWrites(const TestServer& server) {
    Writes writes;
    for (const std::string& line : server.events("insert", 0)) {
        if (line.find("\"parameters\": \"Doc=") != std::string::npos) continue;  // an anchor
        if (line.find("DocumentType=collection") != std::string::npos)
            ++writes.collections;
        else
            ++writes.documents;
    }
    for (const std::string& line : server.events("change", 0)) {
        if (line.find("add Name=") != std::string::npos) ++writes.names;
        if (line.find("PresentationHints=FullCollectionHead") != std::string::npos) ++writes.heads;
    }
    writes.links = int(server.events("move", 0).size());
    return writes;
}

Writes qdtpWrites(const TestServer& server) {
    Writes writes;
    const std::string collection = TestServer::hex("DocumentType=collection");
    const std::string head = TestServer::hex("FullCollectionHead");
    for (const std::string& line : server.events("request", 0)) {
        const std::string prefix = "QD_API_QDTP_";
        std::string action = TestServer::field(line, "action");
        if (action.compare(0, prefix.size(), prefix) == 0) action = action.substr(prefix.size());
        const std::string objects = TestServer::field(line, "objects");
        if (action == "INSERT")
            ++(objects.find(collection) != std::string::npos ? writes.collections
                                                             : writes.documents);
        if (action == "REPLACE" && objects.find(head) != std::string::npos) ++writes.heads;
        if (action == "REPLACE" && objects.find(TestServer::hex("Name=guide")) != std::string::npos)
            ++writes.names;
        if (action == "LINK") ++writes.links;
    }
    return writes;
}

struct Protocol {
    const char* name;
    std::vector<std::string> server;
    const char* option;
    Writes (*writes)(const TestServer&);
};

void PrintTo(const Protocol& protocol, std::ostream* out) {
    *out << protocol.name;
}

class BothProtocols : public QdUploadProgram, public testing::WithParamInterface<Protocol> {};

TEST_P(BothProtocols, UploadsTheTreeThenFindsEverythingExistingAndChangesNothing) {
    const Protocol& protocol = GetParam();
    TestServer server(protocol.server);
    ASSERT_TRUE(server.ok());
    const std::string tree = documentationTree();
    const std::string common = std::string(protocol.option) + " -qdport " +
                               std::to_string(server.port()) + " -basedir '" + tree +
                               "' -statistics";

    const ProgramRun first = qdupload(common);
    ASSERT_EQ(first.status, 0) << first.err;
    const int directories = filesIn(tree, "-mindepth 1 -type d");
    const int files = filesIn(tree, "-type f");
    const int indexes = filesIn(tree, "-type f -name index.html");
    EXPECT_EQ(count(first, "Collections"), directories);
    EXPECT_EQ(count(first, "Documents"), files);
    EXPECT_EQ(count(first, "errors"), 0) << first.out;
    EXPECT_EQ(count(first, "AddNames"), 2);  // the two links
    const Writes written = protocol.writes(server);
    EXPECT_EQ(written.collections, directories);
    EXPECT_EQ(written.documents, files);
    EXPECT_EQ(count(first, "inserted"), written.collections + written.documents + 2);
    EXPECT_EQ(written.heads, indexes);
    EXPECT_GE(written.names, 1);
    EXPECT_GE(written.links, 1);
    EXPECT_NE(first.err.find("- copy collection howto -> /"), std::string::npos);
    EXPECT_NE(first.err.find("- copy document faq/general.html -> tutorial"), std::string::npos);

    const ProgramRun again = qdupload(common + " -exist");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(count(again, "inserted"), 0);
    EXPECT_EQ(count(again, "existing"), count(first, "inserted"));
    EXPECT_EQ(count(again, "errors"), 0);
    const Writes afterExist = protocol.writes(server);
    EXPECT_EQ(afterExist.collections + afterExist.documents,
              written.collections + written.documents);

    const ProgramRun dry = qdupload(common + " -nochanges");
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(count(dry, "Documents"), files);
    EXPECT_EQ(count(dry, "inserted") + count(dry, "existing") + count(dry, "errors"), 0);
    const Writes afterDry = protocol.writes(server);
    EXPECT_EQ(afterDry.collections + afterDry.documents + afterDry.names + afterDry.heads +
                  afterDry.links,
              afterExist.collections + afterExist.documents + afterExist.names + afterExist.heads +
                  afterExist.links);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, BothProtocols,
    testing::Values(Protocol{"native", {"native", "--shared-store", "--dcache"}, "", nativeWrites},
                    Protocol{"qdtp", {"qdtp", "--shared-store"}, "-qdtp", qdtpWrites}),
    [](const testing::TestParamInfo<Protocol>& info) { return std::string(info.param.name); });

// ------------------------------------------------------- exit statuses

TEST_F(QdUploadProgram, HelpAndVersionTexts) {
    const ProgramRun help = qdupload("-help");
    EXPECT_EQ(help.status, 0);
    std::ifstream in(QD_SOURCE_DIR "/tests/tools/qdupload/usage.txt");
    std::stringstream usage;
    usage << in.rdbuf();
    std::string expected = usage.str();
    expected.replace(expected.find("%s"), 2, kProgram);
    expected +=
        "Defaults:\n\tqdhost:\t\tlocalhost\n\tqdport:\t\t418\n\tlanguage:\ten\n"
        "\tparent:\t\t/\n\tbasedir:\t.\n\n";
    EXPECT_EQ(help.err, expected);
    EXPECT_EQ(help.out, "");

    // The defaults show the settings, the port before any QDTP switch.
    const ProgramRun settings = qdupload("-qdtp -qdhost example -language fr -help");
    EXPECT_NE(settings.err.find("\tqdhost:\t\texample\n\tqdport:\t\t418\n\tlanguage:\tfr\n"),
              std::string::npos);

    const ProgramRun version = qdupload("-version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err,
              "@(#)[Quendle] [API] qdupload\t3.04 [bulk uploader] [Development Team]\n");
}

TEST_F(QdUploadProgram, ExitStatuses) {
    TestServer server({"native", "--shared-store", "--dcache", "--user", "alice:secret"});
    ASSERT_TRUE(server.ok());
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    makeDir("elsewhere");
    const std::string port = " -qdport " + std::to_string(server.port());

    const ProgramRun none = qdupload("");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Parser: no arguments specified!\nTry -help\n");

    const ProgramRun unknown = qdupload("-commitversion");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Parser: unknown option: -commitversion\nTry -help\n");

    const ProgramRun refused = qdupload("-identify 'alice wrong' -basedir www" + port);
    EXPECT_EQ(refused.status, 256 - 1) << refused.err;
    EXPECT_NE(refused.err.find("QD_API_Error: "), std::string::npos) << refused.err;
    EXPECT_EQ(server.events("insert", 0).size(), 0u);

    const ProgramRun accepted = qdupload("-identify 'alice secret' -basedir www" + port);
    EXPECT_EQ(accepted.status, 0) << accepted.err;

    // Refused before the connection, in the words of the options typed.
    const size_t accepts = server.events("accepted", 0).size();
    const ProgramRun outside = qdupload("-basedir www -startdir elsewhere" + port);
    EXPECT_EQ(outside.status, 256 - 15);
    EXPECT_NE(outside.err.find(". Fatal error: -startdir elsewhere is not below -basedir www\n"),
              std::string::npos)
        << outside.err;
    EXPECT_EQ(server.events("accepted", 0).size(), accepts);

    // The program's own start directory is relative to where it runs.
    const ProgramRun relative = qdupload("-basedir " + dir_ + " -startdir www" + port);
    EXPECT_EQ(relative.status, 0) << relative.err;

    const ProgramRun log = qdupload("-logfile elsewhere -basedir www" + port);
    EXPECT_EQ(log.status, 256 - 16);
    EXPECT_NE(log.err.find(". Fatal error: no description for this error available\n"),
              std::string::npos)
        << log.err;
}

TEST_F(QdUploadProgram, LogFileTakesEverythingAfterTheConnection) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    writeFile("www/index.html", "<html><title>T</title><body>x</body></html>\n");
    const ProgramRun run = qdupload("-logfile upload.log -statistics -basedir www -qdport " +
                                    std::to_string(server.port()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Using ODCSP Protocol...\n");
    const std::string log = readFile("upload.log");
    EXPECT_NE(log.find("\n-----> scanning:  ----------\n- document: a.txt\ninserting document\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("HTML document is FullCollectionHead\n"), std::string::npos);
    EXPECT_NE(log.find("\nStatistics:\nAddNames=0\nCollections=0\nDocuments=2\nerrors=0\n"
                       "existing=0\ninserted=2\nreplaced=0\n\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Using ODCSP"), std::string::npos);
    struct stat status;
    ASSERT_EQ(stat(path("upload.log").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0664 & ~0022u & 0777);
}

// -older compares the files' times with the server's: a server copy stamped
// in the future keeps every document, one from the past is replaced.
TEST_F(QdUploadProgram, OlderComparesWithTheServersDates) {
    makeDir("www");
    makeDir("www/sub");
    writeFile("www/a.txt", "text\n");
    writeFile("www/sub/b.gif", "GIF89a");
    writeFile("www/index.html", "<html><head><title>T</title></head><body>x</body></html>\n");
    const struct {
        const char* stamp;
        int replaced;
        const char* olderFiles;
        const char* newerFiles;
    } cases[] = {{"2030/01/01 00:00:00", 1, "a.txt,b.gif,index.html", ""},
                 {"1990/01/01 00:00:00", 4, "", "a.txt,b.gif,index.html"}};
    for (const auto& c : cases) {
        TestServer server({"native", "--shared-store", "--dcache", "--stamp-time", c.stamp});
        ASSERT_TRUE(server.ok());
        const std::string common =
            "-statistics -basedir www -qdport " + std::to_string(server.port());
        ASSERT_EQ(qdupload(common).status, 0);
        const ProgramRun second = qdupload(common + " -older -replacedocs");
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(count(second, "replaced"), c.replaced) << c.stamp << second.out;
        EXPECT_EQ(count(second, "existing"), 4) << c.stamp;
        auto value = [&](const char* key) {
            auto it = second.statistics.find(key);
            return it == second.statistics.end() ? std::string() : it->second;
        };
        EXPECT_EQ(value("OlderFiles"), c.olderFiles) << c.stamp << second.out;
        EXPECT_EQ(value("NewerFiles"), c.newerFiles) << c.stamp << second.out;
    }
}

}  // namespace
