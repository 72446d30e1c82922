// The part collector: parts in memory up to 10240 bytes and in private
// temporary files above, the files' removal, and the errors that end a
// collection.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api/cplusplus/private/content_tio.h"
#include "common/Dispatch/loopfixture.h"
#include "common/Dispatch/tsockio.h"
#include "common/utils/socket.h"
#include "mimetestutil.h"

namespace {

using namespace mimetest;

// Runs a QD_MultiMime reader over bodies built from known payloads, lets it feed a
// MultiPartContent in the event loop, and compares what was collected with the payloads. body()
// frames the bytes that pattern() generates; collectBody(), or a reader made in the test, drives
// the loop; pairs() or partsOf() then gives the result. Where a test makes both objects, the
// collector outlives the reader, so the results must stand without it. The fixture gives each test
// a folder of its own for spilled parts, which filesIn() lists, while descriptorsOnRemoved() finds
// the part files that no longer have a name.
const std::string D = "--b";

// The bytes follow (31 * i + seed) mod 251: with seed 1 they start 1, 32, 63, and the sequence
// repeats after 251 bytes. One period passes through all values from 0 to 250 before the
// replacement below, so zero bytes and lone line feeds occur in longer payloads and nothing may
// treat them as text. Another seed shifts the sequence, so that parts whose bytes were swapped are
// noticed.
std::string pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + size_t(seed)) % 251);
    // No delimiter can hide in these bytes: '\r' never precedes '\n'.
    for (char& c : s)
        if (c == '\r') c = 'r';
    return s;
}

// The Part field holds the payload's index, so that order can be checked from the headers. The
// payload "one" at index 0 becomes --b, Part: 0, an empty line and one, each ended by CRLF. The
// CRLF after a payload belongs to the delimiter that follows, which is why no expected part body
// includes it.
std::string body(const std::vector<std::string>& payloads) {
    std::string out;
    for (size_t i = 0; i < payloads.size(); ++i)
        out += D + "\r\nPart: " + std::to_string(i) + "\r\n\r\n" + payloads[i] + "\r\n";
    return out + D + "--\r\n";
}

// Names that start with a dot are left out, which drops the entries . and .. that readdir reports.
// A folder that cannot be opened gives an empty list, just like a folder without files.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The descriptors of this process open on a file that had the path and has
// been removed since.
std::vector<int> descriptorsOnRemoved(const std::string& path) {
    std::vector<int> fds;
    // Linux adds this suffix to the link target in /proc/self/fd once the name the file was opened
    // by is removed. Comparing the whole target therefore passes over a file that still exists
    // under the path.
    const std::string removed = path + " (deleted)";
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            // readlink does not end the target with a zero byte, so the string is built from the
            // returned count. A link that cannot be read gives -1 and is passed over.
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, size_t(n)) == removed) fds.push_back(atoi(e->d_name));
        }
        closedir(d);
    }
    return fds;
}

// Adds a fresh folder for part files to the event loop that LoopTest supplies. The base is set up
// first and torn down last, so the loop is there for as long as the folder is.
class MultiPartContentTest : public LoopTest {
  protected:
    void SetUp() override {
        LoopTest::SetUp();
        // mkdtemp replaces the six X in place and so needs a writable array, not a pointer to a
        // literal.
        char name[] = "/tmp/qd-parts-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        DocBuffer::tmpDir(".");
        EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
        LoopTest::TearDown();
    }
    // Collects a body of these payloads in the event loop; false when the
    // collection did not end or ended with an error.
    static bool collectBody(const std::vector<std::string>& payloads, MultiPartContent& collector) {
        // The reader lives only until this function returns, while the collector belongs to the
        // caller. The order in the return statement matters: the error says nothing final until
        // runUntilDone has seen the collection end.
        QD_MultiMime reader(rstr(D), ContentImplPtr(new ContentImpl_RString(rstr(body(payloads)))),
                            4096);
        reader.start(false, &collector);
        return runUntilDone(collector) && !collector.error().error();
    }
    std::string dir_;
};

// Blocks of 5 bytes are as long as the delimiter, CRLF and --b, so most delimiters are split
// between two blocks. The third payload has a CRLF that is not followed by --b and must stay in
// the part. The field is written as Part and comes back as part, in lower case.
TEST_F(MultiPartContentTest, SmallPartsInBodyOrder) {
    Notified notified;
    MultiPartContent collector(&notified, dir_.c_str());
    {
        QD_MultiMime reader(
            rstr(D),
            ContentImplPtr(new ContentImpl_RString(rstr(body({"one", "", "three\r\nlines"})))), 5);
        reader.start(false, &collector);
        ASSERT_TRUE(runUntilDone(collector));
    }
    EXPECT_EQ(notified.calls, 1);
    EXPECT_FALSE(collector.error().error());
    std::vector<SplitPart> parts = partsOf(collector);
    ASSERT_EQ(parts.size(), 3u);
    const char* bodies[] = {"one", "", "three\r\nlines"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(parts[i].body, bodies[i]);
        EXPECT_EQ(parts[i].fields, (Fields{{"part", std::to_string(i)}}));
    }
}

// The two payloads lie on either side of the limit: 10240 bytes must stay in a ContentImpl_RString
// and 10241 must go to a ContentImpl_TmpFile.
TEST_F(MultiPartContentTest, LargerThan10240BytesGoesToAPrivateFileRemovedWithItsContent) {
    const std::vector<std::string> payloads = {pattern(10240, 1), pattern(10241, 2)};
    MultiPartContent collector(nullptr, dir_.c_str());
    ASSERT_TRUE(collectBody(payloads, collector));
    Array<ContentPair> pairs = collector.pairs();
    ASSERT_EQ(pairs.count(), 2);
    EXPECT_NE(dynamic_cast<ContentImpl_RString*>(pairs[0].content->impl().get()), nullptr);
    auto* file = dynamic_cast<ContentImpl_TmpFile*>(pairs[1].content->impl().get());
    ASSERT_NE(file, nullptr);
    const std::string path = file->path().c_str();
    // rfind from position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(path.rfind(dir_ + "/qdpart", 0), 0u);
    // The part file is removed as soon as it is open: its one descriptor
    // keeps it, private to the user, and the folder holds nothing.
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);
    const std::vector<int> fds = descriptorsOnRemoved(path);
    ASSERT_EQ(fds.size(), 1u);
    // With the name gone, mode and link count can be read only through the descriptor. A link
    // count of 0 means that the file's space is given back when the last descriptor closes.
    ASSERT_EQ(fstat(fds[0], &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_TRUE(filesIn(dir_).empty());
    EXPECT_EQ(ContentImpl_TmpFile::live(), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pairs[i].content->length(), int(payloads[size_t(i)].size()));
        std::string got;
        ASSERT_TRUE(readAll(*pairs[i].content->impl(), 1000, got));
        EXPECT_EQ(got, payloads[size_t(i)]);
    }
    // There is no name left to remove, so closing the descriptor is what frees the file. The pairs
    // hold it open until here; then the live count has to fall from 1 to 0.
    deletePairs(pairs);
    EXPECT_TRUE(descriptorsOnRemoved(path).empty());
    EXPECT_EQ(ContentImpl_TmpFile::live(), 0);
    EXPECT_TRUE(filesIn(dir_).empty());
}

// A pass of the event loop takes up to 64 KiB of a part: parts at that size
// and one byte either side arrive whole, each in a file of its own.
TEST_F(MultiPartContentTest, PartsAroundOnePassArriveWhole) {
    // With a pass of 65536 bytes the payloads have 65535, 65536, 65537 and 196625 bytes: the last
    // takes three full passes and 17 bytes more. All are above the memory limit, so each has to be
    // a ContentImpl_TmpFile.
    const int pass = MultiPartContent::kPassBytes;
    const std::vector<std::string> payloads = {
        pattern(size_t(pass - 1), 3), pattern(size_t(pass), 4), pattern(size_t(pass + 1), 5),
        pattern(size_t(3 * pass + 17), 6)};
    MultiPartContent collector(nullptr, dir_.c_str());
    ASSERT_TRUE(collectBody(payloads, collector));
    Array<ContentPair> pairs = collector.pairs();
    ASSERT_EQ(pairs.count(), int(payloads.size()));
    EXPECT_TRUE(filesIn(dir_).empty());
    for (size_t i = 0; i < payloads.size(); ++i) {
        SCOPED_TRACE(i);
        auto* file = dynamic_cast<ContentImpl_TmpFile*>(pairs[int(i)].content->impl().get());
        ASSERT_NE(file, nullptr);
        const std::string name = file->path().c_str();
        EXPECT_EQ(name.rfind(dir_ + "/qdpart", 0), 0u);
        // The 13 characters are the 7 of /qdpart and 6 more that tell the files apart.
        EXPECT_EQ(name.size(), dir_.size() + 13);
        EXPECT_EQ(descriptorsOnRemoved(name).size(), 1u);
        std::string got;
        ASSERT_TRUE(readAll(*pairs[int(i)].content->impl(), 70000, got));
        // EXPECT_EQ would print both strings on a mismatch, here up to 196625 bytes each;
        // EXPECT_TRUE reports only that they differ.
        EXPECT_TRUE(got == payloads[i]);
    }
    deletePairs(pairs);
    EXPECT_TRUE(filesIn(dir_).empty());
}

TEST_F(MultiPartContentTest, ReadErrorEndsTheCollectionKeepingEarlierParts) {
    // The second part's source fails in the middle.
    struct Failing : ContentImpl_Passive {
        std::string bytes = D + "\r\nPart: 0\r\n\r\nkept\r\n" + D + "\r\nPart: 1\r\n\r\nlost...";
        size_t at = 0;
        int length() override { return -1; }
        int consumed() override { return int(at); }
        // With no end and no length reported, only read can tell that the bytes are over.
        bool eof() override { return false; }
        int read(char* buffer, int n) override {
            // The failure comes on the call after the last byte. The 45 bytes go out in blocks of
            // 8 as five full reads and one of 5, and the seventh read returns -1 while the second
            // part is still open.
            if (at == bytes.size()) {
                error.add(UniversalErrorEntry(9, "gone").setSource(50002));
                return -1;
            }
            const size_t k = std::min(size_t(n), bytes.size() - at);
            memcpy(buffer, bytes.data() + at, k);
            at += k;
            return int(k);
        }
        void putback(const char*, int) override {}
        void cleanup() override {}
        void catchupLength() override {}
    };
    Notified notified;
    MultiPartContent collector(&notified, dir_.c_str());
    {
        QD_MultiMime reader(rstr(D), ContentImplPtr(new Failing), 8);
        reader.start(false, &collector);
        ASSERT_TRUE(runUntilDone(collector));
    }
    EXPECT_EQ(notified.calls, 1);
    ASSERT_TRUE(collector.error().error());
    EXPECT_EQ(collector.error().reasons()[0].source(), QD_MultiMime::SOURCE);
    EXPECT_EQ(collector.error().reasons()[0].code(), QD_MultiMime::SOURCE_FAILED);
    std::vector<SplitPart> parts = partsOf(collector);
    // The bytes "lost..." were read but no delimiter followed them, so the part is left out
    // instead of being passed off as whole.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].body, "kept");
}

// Only a part above the memory limit needs the folder, so "small" is kept although the folder does
// not exist. The part of 20000 bytes needs a file there and fails; the collection stops at it, and
// "after" is not collected either.
TEST_F(MultiPartContentTest, PartThatCannotBeStoredIsAnError) {
    const std::string missing = dir_ + "/missing";
    MultiPartContent collector(nullptr, missing.c_str());
    {
        QD_MultiMime reader(rstr(D),
                            ContentImplPtr(new ContentImpl_RString(
                                rstr(body({"small", pattern(20000, 3), "after"})))),
                            4096);
        reader.start(false, &collector);
        ASSERT_TRUE(runUntilDone(collector));
    }
    ASSERT_TRUE(collector.error().error());
    EXPECT_EQ(collector.error().reasons()[0].source(), MultiPartContent::SOURCE);
    EXPECT_EQ(collector.error().reasons()[0].code(), MultiPartContent::CANNOT_STORE_PART);
    std::vector<SplitPart> parts = partsOf(collector);
    ASSERT_EQ(parts.size(), 1u);  // never a short second part
    EXPECT_EQ(parts[0].body, "small");
}

// The spill file fails on a part longer than one call of its reader takes:
// the collection ends with the error instead of the program.
TEST_F(MultiPartContentTest, PartLongerThanOneTurnThatCannotBeStoredIsAnError) {
    const std::string missing = dir_ + "/missing";
    // The sizes are 65537 and 196608 bytes, so a part of either size still has bytes to come when
    // its first pass is over. The collector must report itself done even then.
    for (size_t size :
         {size_t(MultiPartContent::kPassBytes) + 1, 3 * size_t(MultiPartContent::kPassBytes)}) {
        MultiPartContent collector(nullptr, missing.c_str());
        {
            QD_MultiMime reader(rstr(D),
                                ContentImplPtr(new ContentImpl_RString(
                                    rstr(body({"small", pattern(size, 3), "after"})))),
                                4096);
            reader.start(false, &collector);
            ASSERT_TRUE(runUntilDone(collector)) << size;
        }
        ASSERT_TRUE(collector.error().error()) << size;
        EXPECT_EQ(collector.error().reasons()[0].code(), MultiPartContent::CANNOT_STORE_PART);
        std::vector<SplitPart> parts = partsOf(collector);
        ASSERT_EQ(parts.size(), 1u) << size;
        EXPECT_EQ(parts[0].body, "small");
    }
}

// Whatever blocks the source gives and however the bytes fall into them,
// every part arrives whole and in the same store: in memory up to 10240
// bytes (a string of its own size below half of that), in a file above.
TEST_F(MultiPartContentTest, PartsAreTheSameInEveryBlockSize) {
    // With a maximum of 10240 the payloads have 0, 1, 5119, 5120, 10240, 10241, 75777 and 4 bytes.
    // Indexes 5 and 6 go to files, and "last" shows that the collector returns to memory after
    // them.
    const size_t half = size_t(MultiPartContent::kMemoryMaximum) / 2;
    const size_t most = size_t(MultiPartContent::kMemoryMaximum);
    const std::vector<std::string> payloads = {
        "",
        "x",
        pattern(half - 1, 1),
        pattern(half, 2),
        pattern(most, 3),
        pattern(most + 1, 4),
        pattern(size_t(MultiPartContent::kPassBytes) + most + 1, 5),
        "last"};
    // Blocks of 1 and 3 bytes are shorter than the delimiter, so each delimiter between parts
    // spans several of them. 4095 and 4096 put the block ends at different places in the long
    // parts.
    for (int blockSize : {1, 3, 4095, 4096}) {
        SCOPED_TRACE(blockSize);
        MultiPartContent collector(nullptr, dir_.c_str());
        {
            QD_MultiMime reader(
                rstr(D), ContentImplPtr(new ContentImpl_RString(rstr(body(payloads)))), blockSize);
            reader.start(false, &collector);
            ASSERT_TRUE(runUntilDone(collector));
        }
        ASSERT_FALSE(collector.error().error());
        Array<ContentPair> pairs = collector.pairs();
        ASSERT_EQ(pairs.count(), int(payloads.size()));
        for (size_t i = 0; i < payloads.size(); ++i) {
            SCOPED_TRACE(i);
            ContentImpl* impl = pairs[int(i)].content->impl().get();
            const bool inMemory = payloads[i].size() <= most;
            // Both casts are checked, so a part in the wrong store fails as well as one in some
            // third kind of content.
            EXPECT_EQ(dynamic_cast<ContentImpl_RString*>(impl) != nullptr, inMemory);
            EXPECT_EQ(dynamic_cast<ContentImpl_TmpFile*>(impl) != nullptr, !inMemory);
            EXPECT_EQ(fieldsOf(*pairs[int(i)].header), (Fields{{"part", std::to_string(i)}}));
            std::string got;
            ASSERT_TRUE(readAll(*impl, 8192, got));
            EXPECT_TRUE(got == payloads[i]) << got.size();
        }
        deletePairs(pairs);
        EXPECT_TRUE(filesIn(dir_).empty());
    }
}

// Parts whose bytes are already at hand follow each other without waiting
// for further passes of the event loop: fifty parts take a few passes,
// not two or more each.
TEST_F(MultiPartContentTest, PartsAtHandNeedNoPassEach) {
    // The payloads have 200 to 249 bytes, 11225 in all. With 940 bytes of headers and delimiters
    // and 7 for the closing line the body has 12172, which three blocks of 4096 can hold.
    std::vector<std::string> payloads;
    for (int i = 0; i < 50; ++i) payloads.push_back(pattern(size_t(200 + i), i));
    MultiPartContent collector(nullptr, dir_.c_str());
    int passes = 0;
    {
        QD_MultiMime reader(rstr(D), ContentImplPtr(new ContentImpl_RString(rstr(body(payloads)))),
                            4096);
        reader.start(false, &collector);
        // The limit of 1000 passes stops a collection that never ends; the check of done() after
        // the loop then fails.
        while (!collector.done() && passes < 1000) {
            long sec = 1, usec = 0;
            loop().dispatch(sec, usec);
            ++passes;
        }
    }
    ASSERT_TRUE(collector.done());
    EXPECT_FALSE(collector.error().error());
    // 25 is half the number of parts: a collector that needed even one pass for each part would
    // take 50.
    EXPECT_LT(passes, 25);
    std::vector<SplitPart> parts = partsOf(collector);
    ASSERT_EQ(parts.size(), payloads.size());
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_TRUE(parts[i].body == payloads[i]) << i;
}

// No reader was started with this collector, so any content is foreign to it. The call has to
// leave both sides as they were: no byte taken from the stranger, no pair added and the collection
// not ended.
TEST_F(MultiPartContentTest, ForeignContentIsRefusedWithAWarning) {
    MultiPartContent collector(nullptr, dir_.c_str());
    ContentImplPtr stranger(new ContentImpl_RString("x"));
    testing::internal::CaptureStderr();
    collector.contentReady(stranger.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "abused by someone else?!?\n");
    EXPECT_FALSE(collector.done());
    EXPECT_EQ(stranger->consumed(), 0);
    EXPECT_EQ(collector.pairs().count(), 0);
}

// A socket whose peer has sent everything and closed: the end of the input
// is seen through a read, after which the socket never calls again.
TEST_F(MultiPartContentTest, SocketThatEndsEarlyOrWithoutTheLastLineEnd) {
    // Here parts is how many parts the collector must keep, and a code of 0 stands for a
    // collection without an error.
    struct Case {
        const char* name;
        std::string body;
        size_t parts;
        int source;
        int code;
    };
    const std::string two = D + "\r\nPart: 0\r\n\r\nfirst\r\n" + D + "\r\nPart: 1\r\n\r\nsecond";
    // The close tag completes the body even if the input stops right behind it. In the two cut
    // cases no whole delimiter follows the second part, so only "first" is kept.
    const std::vector<Case> cases = {
        {"complete", two + "\r\n" + D + "--\r\n", 2, 0, 0},
        {"no line end after the close tag", two + "\r\n" + D + "--", 2, 0, 0},
        {"cut inside the last part", two, 1, BoundaryDecoder::SOURCE, BoundaryDecoder::INCOMPLETE},
        {"cut inside a delimiter", two + "\r\n--", 1, BoundaryDecoder::SOURCE,
         BoundaryDecoder::INCOMPLETE},
    };
    for (const Case& c : cases) {
        for (int blockSize : {1, 3, 4096}) {
            int ends[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
            // A body of a few dozen bytes fits into the socket's buffer, so this write needs no
            // reader on the other end and the test needs no second thread.
            ASSERT_EQ(write(ends[1], c.body.data(), c.body.size()), ssize_t(c.body.size()));
            close(ends[1]);
            ContentImplPtr source(new ContentImpl_TIO_NoCleanup(
                TransparentIOPtr(new TransparentSocketIO(SmartPtr<Socket>(new Socket(ends[0]))))));
            ErrorPrivate error;
            int notifyCalls = 0;
            const std::vector<SplitPart> parts =
                splitCollected(source, D, blockSize, error, dir_.c_str(), &notifyCalls);
            // The owner is told exactly once, whether the collection ended well or with an error.
            EXPECT_EQ(notifyCalls, 1) << c.name << " " << blockSize;
            EXPECT_EQ(parts.size(), c.parts) << c.name << " " << blockSize;
            if (!parts.empty()) {
                EXPECT_EQ(parts[0].body, "first") << c.name;
            }
            if (c.code == 0) {
                EXPECT_FALSE(error.error()) << c.name << " " << blockSize;
                // The check of the count above goes on after a failure, so the index has to be
                // guarded here.
                if (parts.size() == 2) {
                    EXPECT_EQ(parts[1].body, "second") << c.name;
                }
            } else {
                ASSERT_TRUE(error.error()) << c.name << " " << blockSize;
                EXPECT_EQ(error.reasons()[0].source(), c.source) << c.name;
                EXPECT_EQ(error.reasons()[0].code(), c.code) << c.name;
            }
        }
    }
}

}  // namespace
