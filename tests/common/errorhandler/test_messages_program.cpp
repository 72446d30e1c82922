// The message texts as a user meets them: qdupload run against the loopback
// test server whose document cache cuts the upload short, with the message
// file beside the program or in a folder of the user's own whose database
// cannot be used.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "support/peerprocess.h"

namespace {

const std::string kQdupload = QD_BINARY_DIR "/src/tools/qdupload/qdupload";
const std::string kMessages = QD_SOURCE_DIR "/src/common/errorhandler/qdresource.en";

class MessagesProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/qd-messages-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
        ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
        setenv("HOME", root_.c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        for (const char* variable : {"QDUSER", "QDHOST", "QDPORT", "QDLANGUAGE", "QDPARENT",
                                     "QDVERBOSE", "QD_MESSAGE_DIR"})
            unsetenv(variable);
        // One plain file, larger than the cut.
        ASSERT_EQ(mkdir((root_ + "/www").c_str(), 0755), 0);
        std::ofstream(root_ + "/www/notes.txt") << std::string(20000, 'n');
        ASSERT_EQ(mkdir((root_ + "/messages").c_str(), 0755), 0);
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

    // Runs program (qdupload) in the test's folder over a server whose
    // document cache closes every upload after 100 bytes; prefix comes
    // before the program in the shell command (settings, umask, another
    // user); the output of both streams.
    std::string cutUpload(const std::string& prefix = "", const std::string& program = kQdupload) {
        TestServer server({"native", "--shared-store", "--user", "alice:wonder", "--dcache",
                           "--fault", "dc-close-upload=100"});
        EXPECT_TRUE(server.ok());
        const std::string command = "cd '" + root_ + "' && " + prefix + " '" + program +
                                    "' -qdhost 127.0.0.1 -qdport " + std::to_string(server.port()) +
                                    " -identify 'alice wonder' -basedir '" + root_ +
                                    "/www' < /dev/null 2>&1";
        PeerProcess process({"/bin/sh", "-c", command});
        const std::string output = process.readRest();
        EXPECT_EQ(process.wait(), 0) << output;
        return output;
    }
    // The shipped message file in the folder of the user's own.
    void copyMessages(mode_t mode) {
        const std::string text = root_ + "/messages/qdresource.en";
        ASSERT_EQ(std::system(("cp '" + kMessages + "' '" + text + "'").c_str()), 0);
        ASSERT_EQ(chmod(text.c_str(), mode), 0);
    }
    static void expectWords(const std::string& output) {
        EXPECT_NE(output.find("inserting of document notes.txt not successful\n"
                              "Document cache: received too few data (the transfer was cut "
                              "short)"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("No resource available"), std::string::npos) << output;
    }

    std::string root_;
};

// The server passes the cache's error on as its answer: it has a text.
TEST_F(MessagesProgramTest, ACutDocumentCacheUploadIsToldInWords) {
    expectWords(cutUpload());
}

// A database in the way that cannot be read (a folder of that name, damaged
// bytes) is no obstacle: the texts are read from the text file.
TEST_F(MessagesProgramTest, AnUnusableDatabaseIsNoObstacle) {
    for (const char* make : {"mkdir qdresource.en.db", "head -c 8192 /dev/zero > qdresource.en.db",
                             "head -c 300 /dev/urandom > qdresource.en.db"}) {
        SCOPED_TRACE(make);
        ASSERT_EQ(std::system(("rm -rf '" + root_ + "'/messages/*").c_str()), 0);
        copyMessages(0644);
        // The text is older than what lies in the database's place.
        ASSERT_EQ(std::system(("cd '" + root_ +
                               "/messages' && touch -d 2000-01-01 qdresource.en && " + make)
                                  .c_str()),
                  0);
        expectWords(cutUpload("QD_MESSAGE_DIR='" + root_ + "/messages'"));
    }
}

// The first run writes the database under its umask; every user who may
// read the text file may read the database too.
TEST_F(MessagesProgramTest, TheDatabaseIsReadableByEveryoneWhoReadsTheTexts) {
    for (mode_t mode : {0640, 0644}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(std::system(("rm -rf '" + root_ + "'/messages/*").c_str()), 0);
        copyMessages(mode);
        expectWords(cutUpload("umask 077; QD_MESSAGE_DIR='" + root_ + "/messages'"));
        struct stat db;
        ASSERT_EQ(stat((root_ + "/messages/qdresource.en.db").c_str(), &db), 0);
        EXPECT_EQ(db.st_mode & 07777, mode);
    }
    // Another user, who may read the text file but not write the folder,
    // reads the database the first run wrote.
    if (geteuid() != 0 || std::system("command -v setpriv > /dev/null") != 0) return;
    ASSERT_EQ(chmod((root_ + "/messages").c_str(), 0555), 0);
    // The build tree may lie where the other user cannot go (below a private
    // temporary folder, say): that user runs a copy of the program.
    const std::string copy = root_ + "/qdupload";
    ASSERT_EQ(std::system(("cp '" + kQdupload + "' '" + copy + "'").c_str()), 0);
    expectWords(cutUpload("QD_MESSAGE_DIR='" + root_ +
                              "/messages' setpriv --reuid=65534 --regid=65534 --clear-groups",
                          copy));
}

}  // namespace
