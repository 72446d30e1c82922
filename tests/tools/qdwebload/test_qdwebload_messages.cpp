// What qdwebload tells about the objects it could not store, against the
// native test server: each message names its object and says why, and a
// rerun with -exist is silent.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "support/peerprocess.h"
#include "tools/qdwebload/webloadenv.h"
#include "tools/upload/messagetree.h"
#include "tools/upload/uploadtest.h"

namespace {

const std::string kProgram = webloadenv::kProgram;

class QdwebloadMessages : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        webloadenv::fixEnvironment("/nonexistent");
    }
    // Runs qdwebload over the tree with standard input empty; the exit
    // status, both output streams in output_.
    int upload(const TestServer& server, const std::string& more = "") {
        int status = -1;
        output_ =
            run("'" + kProgram + "' -qdhost 127.0.0.1 -qdport " + std::to_string(server.port()) +
                    " -statistics -basedir www" + more + " < /dev/null 2>&1",
                &status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output_;
};

TEST_F(QdwebloadMessages, NameTheObjectAndTheReason) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    writeMessageTree(dir_);
    EXPECT_EQ(upload(server), 0) << output_;

    // An empty page names itself.
    EXPECT_EQ(countOf(output_,
                      "ErrorsDocuments=empty.html : The HTML has no body and no "
                      "frameset: empty.html\n"),
              1u)
        << output_;

    // A link to a link gets its name like a link to a file; the copy of the
    // FIFO, which was never stored, says why it is left.
    EXPECT_EQ(countOf(output_, "name added\n"), 2u) << output_;
    EXPECT_EQ(countOf(output_, "ErrorsNames="), 1u) << output_;
    EXPECT_EQ(countOf(output_, "ErrorsNames=sub/pipe : no object is named fifo\n"), 1u) << output_;
    EXPECT_EQ(countOf(output_,
                      "- copy document fifo -> sub\ndocument not copied: no object is "
                      "named fifo\n"),
              1u)
        << output_;

    // The page goes in with the links around the refused ones, which the
    // warnings name.
    for (const char* link : {"b.txt;", "d.txt;"})
        EXPECT_EQ(countOf(output_, std::string("The link gets no anchor; the page's other links "
                                               "are stored: ") +
                                       link + "\n"),
                  1u)
            << link << output_;
    std::string anchors;
    for (const std::string& line : server.events("insert", 0))
        if (line.find("\"parameters\": \"Doc=") != std::string::npos) anchors += line + "\n";
    for (const char* hint : {"Hint=x.txt\"", "Hint=c.txt\""})
        EXPECT_EQ(countOf(anchors, hint), 1u) << hint << anchors;
    EXPECT_EQ(countOf(output_, "ErrorsDocuments=p.html"), 0u) << output_;
    // The empty page, the FIFO and the link to it.
    EXPECT_EQ(countOf(output_, "\nerrors=3\n"), 1u) << output_;

    // A rerun leaves what exists as it is: without -exist each existing
    // folder is an error that says so and how to rerun; with -exist no
    // name, folder or document is an error.
    EXPECT_EQ(upload(server), 0) << output_;
    EXPECT_EQ(countOf(output_,
                      "ErrorsCollections=sub : The collection exists and is left as it "
                      "is (a run with -exist takes what exists without an error, "
                      "-replace replaces it): sub\n"),
              1u)
        << output_;
    EXPECT_EQ(upload(server, " -exist"), 0) << output_;
    EXPECT_EQ(countOf(output_, "ErrorsCollections="), 0u) << output_;
    EXPECT_EQ(countOf(output_, "\nerrors=3\n"), 1u) << output_;
}

}  // namespace
