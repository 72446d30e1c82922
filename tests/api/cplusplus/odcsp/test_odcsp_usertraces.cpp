// The trace lines of the user, list and progress operations.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "api/cplusplus/private/error_private.h"
#include "common/utils/verbose.h"
#include "odcsp_fixture.h"
#include "odcsp_userfixture.h"

namespace {

// Checks the exact text that user(), userlist(), setProgress() and getProgress() print through
// Verbose, and that serverList() prints none. SetUp creates a temporary file, trace() installs a
// Verbose that writes to it, and traced() returns its whole text. The Verbose instance is shared
// by the process, so TearDown has to replace it. Tests connect and prepare before calling trace(),
// since lines from those steps would otherwise join the compared text.
class UserTraceTest : public OdcspTest {
  protected:
    void SetUp() override {
        // mkstemp writes the final name over the X's, so this has to be a writable array.
        char name[] = "/tmp/qdodcsp-trace-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        // Only the name is needed from here on; Verbose opens the file by path.
        close(fd);
        path_ = name;
    }
    void TearDown() override {
        Verbose::setInstance(new Verbose);  // quiet again, the file closed
        std::remove(path_.c_str());
    }

    // From now on the categories print into the test's file.
    void trace(const char* categories) {
        Verbose* verbose = new Verbose;
        verbose->setLevel(categories);
        // On failure this leaves trace() with the former instance still installed, since the new
        // one is set only once its level and output are ready.
        ASSERT_TRUE(verbose->setOutput(path_.c_str()));
        Verbose::setInstance(verbose);
    }

    std::string traced() {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string path_;
};

TEST_F(UserTraceTest, UserSaysWhichWayItTakes) {
    connect({"--version", "740", "--user", "editor:pw"});
    api_->server()->stub_->identify_("editor", "pw", 0);
    trace("QD_API_ODCSP");
    api_->user(QD_API_user_In());
    EXPECT_EQ(traced(),
              "QD_API_ODCSP::user() enter\n"
              "QD_API_ODCSP::user() using old protocol\n"
              "QD_API_ODCSP::user() leave\n");
}

TEST_F(UserTraceTest, ServerListWritesNoEnterOrLeaveLine) {
    connect();
    trace("QD_API_ODCSP");
    // The count shows that serverList() really ran, and the userlist() lines that tracing was on,
    // so the absence of serverList() lines means something.
    EXPECT_EQ(api_->serverList(QD_API_serverList_In()).objects.count(), 2);
    api_->userlist(QD_API_userlist_In());
    EXPECT_EQ(traced(), "QD_API_ODCSP::userlist() enter\nQD_API_ODCSP::userlist() leave\n");
}

TEST_F(UserTraceTest, ProgressTracesItsEntries) {
    connect();
    const std::string id = str(api_->startProgress(QD_API_startProgress_In()).progressIdentifier);
    trace("DEB_API_PROGRESS");
    QD_API_setProgress_In set;
    set.progressIdentifier = id.c_str();
    ErrorPrivate message;
    UniversalErrorEntry reason(29);
    message.add(reason.setSource(50001));
    set.progressMessage = QD_API_Error::fromPrivate_(message);
    EXPECT_EQ(reasonList(api_->setProgress(set).error), "");
    QD_API_getProgress_In get;
    get.progressIdentifier = id.c_str();
    EXPECT_EQ(reasonList(api_->getProgress(get).progressMessage), "50001:29");
    // The doubled newline after each progress object is the record's own line end plus that of the
    // trace line. getProgress() asks for QD_Message0, then QD_Message1, and stops at the first key
    // it does not find.
    EXPECT_EQ(traced(),
              "QD_API_ODCSP::setProgress(): Progress message set\n"
              "QD_API_ODCSP::setProgress(): QD_Message0=50001;29;\n"
              "QD_API_ODCSP::setProgress(): Progress object: QD_Message0=50001;29;\n\n"
              "QD_API_ODCSP::getProgress(): Progress object: QD_Message0=50001;29;\n\n"
              "QD_API_ODCSP::getProgress(): Key: QD_Message0\n"
              "QD_API_ODCSP::getProgress(): Message found: 50001;29;\n"
              "QD_API_ODCSP::getProgress(): Source: 50001\n"
              "QD_API_ODCSP::getProgress(): Code: 29\n"
              "QD_API_ODCSP::getProgress(): Quote: \n"
              "QD_API_ODCSP::getProgress(): Key: QD_Message1\n");
}

}  // namespace
