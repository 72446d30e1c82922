// Another local user swaps a file of the tree for a FIFO right after the
// uploader's first open of it (swapfolder_preload makes the swap at that
// moment, every time). A run that then opened the name again without care
// would wait in that open for a writer for ever, holding the server's
// connection and the run's lock. Every disk mode reads what it judged
// through the descriptor it judged, and never touches the FIFO; a file
// whose first open was only the content test of its type is judged again
// and given up as a file that is not regular.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using uploadmode::Mode;

// Watches a path for a reader of the FIFO put there while a run lasts: a
// writer's non-blocking open of a FIFO succeeds only while some process
// holds it open for reading, which a run that waits in a blocking open
// does. The writer closes at once, so that such a run goes on and ends
// instead of hanging the test. The file there before the FIFO is never
// opened.
class FifoReaderWatch {
  public:
    explicit FifoReaderWatch(const std::string& path)
        : thread_([this, path] {
              while (!done_) {
                  struct stat status;
                  if (::lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
                      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                      if (fd >= 0) {
                          ::close(fd);
                          seen_ = true;
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~FifoReaderWatch() { stop(); }
    FifoReaderWatch(const FifoReaderWatch&) = delete;
    FifoReaderWatch& operator=(const FifoReaderWatch&) = delete;

    // Whether a reader was ever seen; the watch ends.
    bool stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

  private:
    std::atomic<bool> done_{false}, seen_{false};
    std::thread thread_;
};

struct SwapCase {
    const char* file;
    const char* content;
    // What the store holds of it: the server writes a page's text anew.
    const char* stored;
    // The file's first open judges it for its upload (its type is its
    // extension's), not only for the content test of its type.
    bool judgedFirst;
};

// A document and a page, each first opened to be judged, and a page of
// no known extension, first opened by the content test.
constexpr SwapCase kCases[] = {
    {"notes.txt", "the bytes that were judged\n", "the bytes that were judged\n", true},
    {"page.html", "<html><head><title>Page</title></head><body>judged</body></html>\n",
     "judged</body></html>\n", true},
    {"guide", "<html><head><title>Guide</title></head><body>typed by content</body></html>\n", "",
     false},
};

class FifoSwap : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        signal(SIGPIPE, SIG_IGN);
        uploadmode::fixEnvironment(path("home"), "", path("tmp"));
    }
};

TEST_F(FifoSwap, AFileSwappedForAFifoAfterItsJudgingIsReadAsJudgedOrLeftOut) {
    for (const Mode& mode : uploadmode::kDiskModes) {
        for (const SwapCase& swap : kCases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + swap.file);
            const std::string runDir = path(std::string(mode.webload ? "w-" : "u-") +
                                            (mode.qdtp ? "qdtp-" : "native-") + swap.file);
            ASSERT_EQ(::mkdir(runDir.c_str(), 0755), 0);
            const std::string tree = runDir + "/www";
            ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
            const std::string swapped = tree + "/" + swap.file;
            const std::string aside = runDir + "/aside";
            writeFile(swapped.substr(dir_.size() + 1), swap.content);

            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            std::vector<std::string> args = {"/usr/bin/env",
                                             std::string("LD_PRELOAD=") + QD_SWAP_PRELOAD,
                                             "QD_SWAP_FOLDER=" + swapped,
                                             "QD_SWAP_ASIDE=" + aside,
                                             "QD_SWAP_FIFO=1",
                                             "QD_SWAP_WHEN=after-open"};
            const std::vector<std::string> program =
                uploadmode::programArguments(mode, server.port());
            args.insert(args.end(), program.begin(), program.end());
            // qdwebload's content test is on with -magic only.
            if (mode.webload) args.push_back("-magic");

            // A judged file's FIFO is never opened: a reader seen there is
            // a run that waits on it. The content test's file is judged
            // again by a non-blocking open, which the watch could see too.
            std::unique_ptr<FifoReaderWatch> watch;
            if (swap.judgedFirst) watch.reset(new FifoReaderWatch(swapped));
            GroupRun run(args, runDir);
            ASSERT_TRUE(run.started());
            const int status = run.wait();
            if (watch) {
                EXPECT_FALSE(watch->stop()) << "the run opened the FIFO and waited on it";
            }
            const std::string output = run.out() + run.err();
            ASSERT_EQ(status, 0) << output;

            struct stat fileStatus;
            ASSERT_EQ(::lstat(swapped.c_str(), &fileStatus), 0);
            EXPECT_TRUE(S_ISFIFO(fileStatus.st_mode)) << "the swap was not made";
            EXPECT_EQ(output.find("swapfolder_preload"), std::string::npos) << output;

            const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
            const std::string stored = storeclient::contentOf(*api, swap.file);
            if (swap.judgedFirst) {
                const std::string ending(swap.stored);
                EXPECT_TRUE(stored.size() >= ending.size() &&
                            stored.compare(stored.size() - ending.size(), ending.size(), ending) ==
                                0)
                    << stored << output;
                EXPECT_EQ(interrupttest::statistic(run.out(), "errors"), 0) << output;
                EXPECT_EQ(output.find("not a regular file"), std::string::npos) << output;
            } else {
                EXPECT_EQ(stored, storeclient::kNoContent) << output;
                EXPECT_EQ(interrupttest::statistic(run.out(), "errors"), 1) << output;
                const std::string line =
                    mode.webload ? "cannot read file " + swapped +
                                       " (not a regular file); nothing is stored for it\n"
                                 : "The file cannot be read; nothing is stored for it: " + swapped +
                                       " (not a regular file)\n";
                EXPECT_EQ(interrupttest::occurrences(
                              output, std::string("ErrorsDocuments=") + swap.file + " : " + line),
                          1)
                    << output;
            }
        }
    }
}

}  // namespace
