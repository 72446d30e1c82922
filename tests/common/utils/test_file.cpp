/*
 * Runs OdFile and PlainFile against real kernel objects: files in a temporary directory, pipes and
 * Unix socket pairs. The helpers put a descriptor into a chosen state, such as a full send buffer
 * or a peer that has gone, and the tests then compare the return value, the stored error and the
 * text on stderr. In the interruption tests a second party drains or feeds the other end while the
 * main thread blocks, so the writer must close before the join. The verbose flag and the SIGPIPE
 * action are process-wide, so whoever changes them puts them back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/utils/file.h"
#include "common/utils/interrupter.h"
#include "common/utils/plainfile.h"
#include "common/utils/verbose.h"

namespace {

// Declare it before the files opened inside it: locals die in reverse order, so those files are
// destroyed before the directory is removed.
class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qd_file_XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The end of the scope sets 0 rather than the earlier value, so an inner VerboseOn would also
// switch off an outer one.
struct VerboseOn {
    VerboseOn() { verboseFlag = 1; }
    ~VerboseOn() { verboseFlag = 0; }
};

// Closes the ends it still holds. An end handed out by take() becomes -1 here and is skipped, so
// it is not closed a second time after its number may have been reused.
struct SocketPair {
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds); }
    ~SocketPair() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    int take(int i) {
        int fd = fds[i];
        fds[i] = -1;
        return fd;
    }
    int fds[2];
};

// Reads everything from fd until end of file.
std::string drain(int fd) {
    std::string all;
    char buffer[65536];
    ssize_t n;
    // A result of 0 comes once the last descriptor of the other end is closed, so a caller that
    // keeps the writer open waits here forever. An error other than EINTR ends the loop too, and
    // the bytes read so far are returned.
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        all.append(buffer, size_t(n));
    }
    return all;
}

// Fills the send buffer of fd so that the next write blocks.
void fillSendBuffer(int fd) {
    // While the descriptor is non-blocking, a full buffer makes write return -1 and ends the loop;
    // on a blocking one the loop would hang. Blocking mode is restored afterwards because the
    // tests need the next write to wait.
    setBlocking(fd, false);
    char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    setBlocking(fd, true);
}

// Letters step by 7 modulo 26: a, h, o, v, c and so on. As 7 and 26 share no factor, the text
// repeats after 26 bytes, so a lost block shows unless its size is a multiple of 26. Losing 4096
// bytes, for instance, shifts the rest by 14 places.
std::string patternBytes(size_t n) {
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i) text[i] = char('a' + (i * 7) % 26);
    return text;
}

}  // namespace

TEST(OdFileTest, EmptyWriteMakesNoSystemCall) {
    // A write(2) on a read-only descriptor would fail with EBADF.
    TempDir dir;
    PlainFile file(dir.file("f").c_str(), O_RDONLY | O_CREAT, 0600);
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(file.write("x", 0), 0);
}

TEST(OdFileTest, WriteRestartsAfterInterruptionsAndPrintsOneLinePerRestart) {
    SocketPair pair;
    // With no room left, the write blocks before it has moved a byte, so an interruption gives
    // EINTR and not a short count. That is what makes one restart line per interruption
    // predictable.
    fillSendBuffer(pair.fds[0]);
    std::string received;
    OdFile writer(pair.take(0));
    testing::internal::CaptureStderr();
    {
        VerboseOn verbose;
        int reader = pair.fds[1];
        Interrupter interrupter(3, [&] { received = drain(reader); });
        std::string data = patternBytes(100);
        EXPECT_EQ(writer.write(data.data(), 100), 100);
        // Closing gives drain() its end of file. Joining first would wait for a reader that is
        // itself waiting for this close.
        writer.close();
        interrupter.join();
    }
    std::string errors = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // Stepping one past each match keeps find from returning the same line again; the loop ends at
    // npos.
    for (size_t at = 0; (at = errors.find("OdFile::write(): interrupted system call; restarting\n",
                                          at)) != std::string::npos;
         ++at)
        ++lines;
    EXPECT_EQ(int(lines), Interrupter::delivered().load());
    EXPECT_EQ(lines, 3u);
    // The zero bytes from fillSendBuffer arrive first, so just the last 100 bytes are the data of
    // this write.
    EXPECT_EQ(received.substr(received.size() - 100), patternBytes(100));
}

TEST(OdFileTest, LargeWriteSurvivesPartialWritesAndInterruptions) {
    // A blocking write interrupted after some bytes returns a short count;
    // the loop must go on with the rest, in order.
    SocketPair pair;
    const std::string data = patternBytes(4 << 20);
    std::string received;
    OdFile writer(pair.take(0));
    int reader = pair.fds[1];
    Interrupter interrupter(5, [&] { received = drain(reader); });
    EXPECT_EQ(writer.write(data.data(), int(data.size())), int(data.size()));
    writer.close();
    interrupter.join();
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 4 MiB strings.
    EXPECT_TRUE(received == data);
}

TEST(OdFileTest, BrokenPipeIsReportedAlwaysWithTheCountWritten) {
    // By default SIGPIPE would end the test process; when it is ignored, the write fails with
    // EPIPE instead.
    SignalHandler previous = setSignal(SIGPIPE, SIG_IGN);
    {
        // Peer gone before any byte: -1.
        SocketPair pair;
        ::close(pair.take(1));
        OdFile writer(pair.take(0));
        // No VerboseOn is in force here, so the message is expected even with the verbose flag at
        // 0.
        testing::internal::CaptureStderr();
        EXPECT_EQ(writer.write("0123456789", 10), -1);
        EXPECT_EQ(writer.error(), EPIPE);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "OdFile::write(): ::write(): Broken pipe\n");
    }
    {
        // Peer goes away while a large write is blocked: the bytes already
        // written are counted.
        SocketPair pair;
        OdFile writer(pair.take(0));
        int reader = pair.take(1);
        // The delay lets the 8 MiB write fill the socket buffer and block before the peer goes.
        // The thread closes the reader itself, which is why that end was taken out of the pair.
        std::thread closer([reader] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            char some[1000];
            (void)::read(reader, some, sizeof some);
            ::close(reader);
        });
        const std::string data = patternBytes(8 << 20);
        testing::internal::CaptureStderr();
        int written = writer.write(data.data(), int(data.size()));
        std::string errors = testing::internal::GetCapturedStderr();
        closer.join();
        // Unlike the first case, bytes did get through, so the result is a count between 0 and
        // 8388608 and not -1, while error() still tells of the EPIPE.
        EXPECT_GT(written, 0);
        EXPECT_LT(written, int(data.size()));
        EXPECT_EQ(writer.error(), EPIPE);
        EXPECT_NE(errors.find("OdFile::write(): ::write(): "), std::string::npos);
    }
    setSignal(SIGPIPE, previous);
}

TEST(OdFileTest, ReadAtEndOfFileStoresNoErrorAndRestartsAfterInterruption) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    OdFile reader(fds[0]);
    int writer = fds[1];
    Interrupter interrupter(2, [writer] {
        (void)!::write(writer, "hello", 5);
        ::close(writer);
    });
    char buffer[16];
    // The buffer has room for 16 bytes, yet 5 are returned: read hands over what has arrived and
    // does not wait to fill the buffer.
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    interrupter.join();
    // A marker that the read at end of file must leave alone; starting from 0 could not tell
    // "untouched" from "cleared".
    reader.setError(12345);
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 0);
    EXPECT_EQ(reader.error(), 12345);
}

TEST(OdFileTest, FailedReadStoresTheError) {
    TempDir dir;
    // The descriptor is valid but write-only, so the failure comes from the read itself and not
    // from the check for a missing number.
    PlainFile file(dir.file("w").c_str(), O_WRONLY | O_CREAT, 0600);
    char buffer[4];
    EXPECT_EQ(file.read(buffer, 4), -1);
    EXPECT_EQ(file.error(), EBADF);
}

TEST(OdFileTest, CloseWithoutDescriptorSucceedsAndFailedCloseKeepsTheNumber) {
    OdFile empty;
    EXPECT_TRUE(empty.close());
    EXPECT_TRUE(empty.invalid());

    int fd = ::dup(0);
    ::close(fd);  // a number that is surely not open
    OdFile stale(fd);
    EXPECT_FALSE(stale.close());
    EXPECT_EQ(stale.error(), EBADF);
    EXPECT_EQ(stale.fd(), fd);
    // Drops the number before the destructor runs, since this object does not own it. attach(-1)
    // could not do this, as it is fatal.
    stale.setFd(-1);
}

TEST(OdFileTest, LiveCountFollowsConstructionAndDestruction) {
    // Counts are compared with this starting value, so objects alive elsewhere do not matter.
    int before = OdFile::count();
    {
        PlainFile a, b;
        {
            PlainFile c;
            EXPECT_EQ(OdFile::count(), before + 3);
        }
        EXPECT_EQ(OdFile::count(), before + 2);
        // The object is held through a pointer to the base class, and its destruction must lower
        // the count as well.
        SmartPtr<OdFile> shared(new PlainFile);
        EXPECT_EQ(OdFile::count(), before + 3);
    }
    EXPECT_EQ(OdFile::count(), before);
}

TEST(PlainFileTest, MissingFileLeavesAnInvalidOwnerWithTheError) {
    PlainFile file("/nonexistent-dir-qd/none", O_RDONLY, 0);
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(file.error(), ENOENT);
}

TEST(PlainFileTest, WriteSeekTruncateSyncAndReadBack) {
    TempDir dir;
    std::string path = dir.file("data");
    PlainFile file(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(file.write("hello, world", 12), 12);
    EXPECT_EQ(file.seek(0, SEEK_END), 12);
    EXPECT_TRUE(file.trunc(5));
    EXPECT_TRUE(file.sync());
    // Truncating does not move the file offset, so the new end is asked for explicitly, and the
    // seek to 0 below is needed before reading back.
    EXPECT_EQ(file.seek(0, SEEK_END), 5);
    EXPECT_EQ(file.seek(0, SEEK_SET), 0);
    char buffer[32];
    EXPECT_EQ(file.read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(file.seek(-1, SEEK_SET), -1);
    EXPECT_EQ(file.error(), EINVAL);
    EXPECT_TRUE(file.close());
    EXPECT_TRUE(file.invalid());

    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 5);
}

TEST(PlainFileTest, FailuresOfTheFileOperationsStoreTheError) {
    // A pipe is a valid descriptor that the kernel refuses to truncate, seek or sync, so each call
    // gets past the check for a number and fails in the system call.
    PlainFile pipeEnd;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    pipeEnd.attach(fds[0]);
    EXPECT_FALSE(pipeEnd.trunc(0));
    EXPECT_EQ(pipeEnd.error(), EINVAL);
    EXPECT_EQ(pipeEnd.seek(0, SEEK_SET), -1);
    EXPECT_EQ(pipeEnd.error(), ESPIPE);
    EXPECT_FALSE(pipeEnd.sync());
    EXPECT_EQ(pipeEnd.error(), EINVAL);
}

TEST(PlainFileTest, VerboseFailureIsPrintedWithItsPrefix) {
    std::setlocale(LC_ALL, "C");  // the system text compared is the C locale's
    // Must come before the PlainFile, because the constructor already tries the open.
    VerboseOn verbose;
    testing::internal::CaptureStderr();
    PlainFile file("/nonexistent-dir-qd/none", O_RDONLY, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PlainFile::open(): ::open(): No such file or directory\n");
}

TEST(PlainFileDeathTest, MisuseIsFatal) {
    struct Case {
        const char* message;
        std::function<void()> misuse;
    };
    // The messages are regular expressions, hence the escaped parentheses.
    const Case cases[] = {
        {"OdFile::write: invalid file number", [] { OdFile().write("x", 1); }},
        {"OdFile::read\\(\\): invalid file number",
         [] {
             char c;
             OdFile().read(&c, 1);
         }},
        {"OdFile::attach\\(\\): invalid file number", [] { OdFile().attach(-1); }},
        {"OdFile::attach\\(\\): already using a file number", [] { OdFile(0).attach(1); }},
        {"PlainFile::open\\(\\): already using a file number",
         [] { PlainFile(0).open("/dev/null", O_RDONLY, 0); }},
        {"PlainFile::sync\\(\\): not using a file number yet", [] { PlainFile().sync(); }},
        {"PlainFile::trunc\\(\\): not using a file number yet", [] { PlainFile().trunc(0); }},
        {"PlainFile::seek\\(\\): not using a file number yet",
         [] { PlainFile().seek(0, SEEK_SET); }},
    };
    for (const Case& c : cases) {
        // The misuse runs in a child process, so the assertion ends that child, and the cases
        // using descriptors 0 and 1 leave this process's own alone.
        EXPECT_DEATH(c.misuse(), std::string("Quendle assertion failed: ") + c.message +
                                     "; file: src/common/utils/");
    }
}
