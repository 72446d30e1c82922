// What qdupload tells about the objects it could not store, over both
// protocols against the loopback test server: each message names its
// object and says why, the statistics keep the sentences apart, and a rerun
// with -exist is silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/messagetree.h"

namespace {

using qduploadtest::ProgramRun;
using qduploadtest::QdUploadProgram;

struct Protocol {
    const char* name;
    std::vector<std::string> server;
    const char* option;
    // How the run says that the server has no object of the name fifo.
    const char* noFifo;
};

void PrintTo(const Protocol& protocol, std::ostream* out) {
    *out << protocol.name;
}

class QdUploadMessages : public QdUploadProgram, public testing::WithParamInterface<Protocol> {
  protected:
    ProgramRun upload(const TestServer& server, const std::string& more = "") {
        return qdupload(std::string(GetParam().option) + " -qdport " +
                        std::to_string(server.port()) + " -basedir www -statistics" + more);
    }
};

TEST_P(QdUploadMessages, NameTheObjectAndTheReason) {
    const Protocol& protocol = GetParam();
    const bool native = std::string(protocol.name) == "native";
    TestServer server(protocol.server);
    ASSERT_TRUE(server.ok());
    writeMessageTree(dir_);
    const std::string www = dir_ + "/www/";
    const ProgramRun first = upload(server);
    EXPECT_EQ(first.status, 0) << first.err;

    // Over the native protocol an empty file is refused: the reason names
    // it, and its sentences stay apart in the statistics; an empty page is
    // not blamed on its collection. QDTP stores empty files.
    const std::string noContent =
        "The document needs a content, and none or an empty one was given: ";
    const std::string emptyText =
        "ErrorsDocuments=empty.txt : inserting of document empty.txt "
        "not successful; " +
        noContent + "empty.txt; The file could not be inserted or replaced: " + www + "empty.txt\n";
    const std::string emptyPage = "ErrorsDocuments=empty.html : " + noContent +
                                  "empty.html; The HTML document could not be inserted: " + www +
                                  "empty.html\n";
    EXPECT_EQ(countOf(first.out, emptyText), native ? 1u : 0u) << first.out;
    EXPECT_EQ(countOf(first.out, emptyPage), native ? 1u : 0u) << first.out;
    EXPECT_EQ(countOf(first.err, noContent + "\n"), 0u) << first.err;
    EXPECT_EQ(countOf(first.err, "into the collection"), 0u) << first.err;

    // A link to a link gets its name like a link to a file; the link to the
    // FIFO, which was never stored, says which name the server lacks, in
    // the names and in the copy pass.
    EXPECT_EQ(countOf(first.err, "name added\n"), 2u) << first.err;
    EXPECT_EQ(countOf(first.out, "ErrorsNames="), 1u) << first.out;
    EXPECT_EQ(countOf(first.out, std::string("ErrorsNames=sub/pipe : ") + protocol.noFifo + "\n"),
              1u)
        << first.out;
    EXPECT_EQ(countOf(first.err, std::string("- copy document fifo -> sub\ndocument not linked: ") +
                                     protocol.noFifo + "\n"),
              1u)
        << first.err;

    // The page goes in with the links around the refused ones, which the
    // warnings name.
    if (native) {
        for (const char* link : {"b.txt;", "d.txt;"})
            EXPECT_EQ(countOf(first.err, std::string("The link gets no anchor; the page's other "
                                                     "links are stored: ") +
                                             link + "\n"),
                      1u)
                << link << first.err;
        std::string anchors;
        for (const std::string& line : server.events("insert", 0))
            if (line.find("\"parameters\": \"Doc=") != std::string::npos) anchors += line + "\n";
        for (const char* hint : {"Hint=x.txt\"", "Hint=c.txt\""})
            EXPECT_EQ(countOf(anchors, hint), 1u) << hint << anchors;
    }
    EXPECT_EQ(countOf(first.out, "ErrorsDocuments=p.html"), 0u) << first.out;
    const int refused = native ? 2 : 0;                           // the empty files
    EXPECT_EQ(count(first, "errors"), refused + 2) << first.out;  // and the FIFO and its link

    // A rerun leaves what exists as it is: without -exist each existing
    // folder is an error that says so and how to rerun; with -exist no
    // name, folder or document is an error.
    const ProgramRun again = upload(server);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(countOf(again.out,
                      "ErrorsCollections=sub : The collection exists and is left as it "
                      "is (a run with -exist takes what exists without an error, "
                      "-replace replaces it): sub\n"),
              1u)
        << again.out;
    const ProgramRun exist = upload(server, " -exist");
    EXPECT_EQ(exist.status, 0) << exist.err;
    EXPECT_EQ(countOf(exist.out, "ErrorsCollections="), 0u) << exist.out;
    EXPECT_EQ(countOf(exist.err, "name added"), 0u) << exist.err;
    EXPECT_EQ(count(exist, "errors"), refused + 2) << exist.out;
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, QdUploadMessages,
    testing::Values(
        Protocol{"native", {"native", "--shared-store", "--dcache"}, "", "No object: fifo"},
        Protocol{"qdtp",
                 {"qdtp", "--shared-store"},
                 "-qdtp",
                 "The server gives no object by this name: fifo"}),
    [](const testing::TestParamInfo<Protocol>& info) { return std::string(info.param.name); });

}  // namespace
