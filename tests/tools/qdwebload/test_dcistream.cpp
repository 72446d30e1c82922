// Byte-range input streams: fitting a requested range to the source's size,
// and delivering exactly the fitted bytes from a file, a data block or a
// string.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/spool/spooltestutil.h"
#include "tools/qdwebload/dcistream.h"

namespace {

// A stream over a source of a given size that holds nothing to read: only
// the fit is under test.
class SizedStream : public DcIStream {
  public:
    // The size has to be set before adjust_range_() runs, since the requested range is fitted
    // against it.
    SizedStream(int64_t size, const StreamRange& range) : DcIStream(range) {
        size_ = size;
        fitted = adjust_range_();
    }
    int read(char*, int) override { return 0; }
    bool fitted;
};

// Reads until read() returns 0 or less, so an error looks the same as the end; callers check ok()
// first. The small default chunk makes longer ranges take several reads.
std::string readAll(DcIStream& stream, int chunk = 7) {
    std::string out;
    std::vector<char> buffer(static_cast<size_t>(chunk));
    for (int n; (n = stream.read(buffer.data(), chunk)) > 0;) out.append(buffer.data(), size_t(n));
    return out;
}

// The file exists as long as this object does. Each open() opens the path anew, so the offset of
// one result is independent of another's.
class TempFile {
  public:
    explicit TempFile(const std::string& content) {
        char name[] = "/tmp/qdw-dcistream-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        EXPECT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
        close(fd);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    PlainFilePtr open() const { return new PlainFile(path_.c_str(), O_RDONLY, 0); }

  private:
    std::string path_;
};

// With kind 0 both ends are inclusive and an end of -1 means up to the last byte. With kind 1, end
// is a count of bytes from the back: 30 of 100 gives 70 to 99. Another kind, here 7, is treated as
// the whole source. A begin at or past the size, or after the end, is refused, while an end that
// is too large is cut to 99.
TEST(DcIStreamTest, RangesAreFittedToTheSize) {
    const StreamRange whole;
    struct Case {
        StreamRange requested;
        bool ok;
        StreamRange effective;  // when ok
        // What requested() reports after fitting. A range that turns out to cover everything goes
        // back to the default one, so {0, 0, 500} becomes whole, while {0, 10, 500} becomes {0,
        // 10, 99}.
        StreamRange requestedAfter;
    };
    const Case cases[] = {
        {whole, true, {0, 0, 99}, whole},
        {{1, 0, 30}, true, {0, 70, 99}, {0, 70, 99}},
        {{1, 0, 99}, true, {0, 1, 99}, {0, 1, 99}},
        {{1, 0, 100}, true, {0, 0, 99}, whole},
        {{1, 0, 101}, true, {0, 0, 99}, whole},
        {{0, 10, 20}, true, {0, 10, 20}, {0, 10, 20}},
        {{0, 10, 98}, true, {0, 10, 98}, {0, 10, 98}},
        {{0, 10, 99}, true, {0, 10, 99}, {0, 10, 99}},
        {{0, 10, 500}, true, {0, 10, 99}, {0, 10, 99}},
        {{0, 0, 500}, true, {0, 0, 99}, whole},
        {{0, 50, -1}, true, {0, 50, 99}, {0, 50, 99}},
        {{0, 99, -1}, true, {0, 99, 99}, {0, 99, 99}},
        {{0, 99, 99}, true, {0, 99, 99}, {0, 99, 99}},
        {{0, 20, 20}, true, {0, 20, 20}, {0, 20, 20}},
        {{0, 20, 10}, false, {}, {}},
        {{0, 100, -1}, false, {}, {}},
        {{0, 100, 200}, false, {}, {}},
        {{7, 10, 20}, true, {0, 0, 99}, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requested.kind) + " " + std::to_string(c.requested.begin) +
                     " " + std::to_string(c.requested.end));
        SizedStream stream(100, c.requested);
        EXPECT_EQ(stream.fitted, c.ok);
        EXPECT_EQ(stream.ok(), c.ok);
        // A refused request has no expected ranges, so nothing further is compared.
        if (!c.ok) continue;
        EXPECT_EQ(stream.effective(), c.effective);
        EXPECT_EQ(stream.requested(), c.requestedAfter);
    }
}

TEST(DcIStreamTest, AnEmptySourceHasNothingToRead) {
    SizedStream stream(0, StreamRange());
    EXPECT_TRUE(stream.fitted);
    // The end is inclusive, so zero bytes can only be written as 0 to -1.
    EXPECT_EQ(stream.effective(), StreamRange(0, 0, -1));
    // Any range with a begin is outside an empty source.
    EXPECT_FALSE(SizedStream(0, StreamRange(0, 0, 5)).fitted);
}

TEST(DcIStreamTest, FileStreamDeliversItsRangeWithoutMovingTheSharedOffset) {
    const std::string content = stampedBytes(0, 100);
    TempFile file(content);
    const PlainFilePtr opened = file.open();
    ASSERT_TRUE(opened->valid());
    // Another reader of the same descriptor stands at offset 3.
    ASSERT_EQ(lseek(opened->fd(), 3, SEEK_SET), 3);
    IFStream ranged(opened, StreamRange(0, 10, 20));
    ASSERT_TRUE(ranged.ok());
    // The position counts from the start of the source, not from the start of the range.
    EXPECT_EQ(ranged.position(), 10);
    // Bytes 10 to 20 inclusive are eleven, which chunks of 4 deliver as 4, 4 and 3.
    EXPECT_EQ(readAll(ranged, 4), content.substr(10, 11));
    char byte;
    // The file goes on after byte 20, but the range is used up, so the stream reports its end.
    EXPECT_EQ(ranged.read(&byte, 1), 0);
    // Still 3: the ranged reads neither used nor moved the descriptor's own offset.
    EXPECT_EQ(lseek(opened->fd(), 0, SEEK_CUR), 3);

    IFStream whole(file.open());
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.size(), 100);
    EXPECT_EQ(readAll(whole, 4096), content);

    // The last valid begin is 99; a begin equal to the size is already refused.
    EXPECT_FALSE(IFStream(file.open(), StreamRange(0, 100, -1)).ok());
}

// An empty source is not an error: the stream is ok and its first read reports the end.
TEST(DcIStreamTest, EmptyFileIsOkAndReadsNothing) {
    TempFile file("");
    IFStream stream(file.open());
    ASSERT_TRUE(stream.ok());
    char buffer[16];
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 0);
}

TEST(DcIStreamTest, MemoryStreamsDeliverTheirRange) {
    // The last two of five bytes, positions 3 and 4.
    IRStringStream suffix(RString("abcde"), StreamRange(1, 0, 2));
    ASSERT_TRUE(suffix.ok());
    EXPECT_EQ(readAll(suffix), "de");

    // The length is given explicitly because the zero byte would otherwise end the string after
    // "x". The range has to deliver that byte like any other.
    const std::string bytes("x\0yz", 4);
    IStrStream data(Data::copyOf(bytes.data(), 4), StreamRange(0, 1, 2));
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(readAll(data, 1), std::string("\0y", 2));

    // A refused range reads nothing, never outside the data.
    IRStringStream refused(RString("abc"), StreamRange(0, 5, -1));
    EXPECT_FALSE(refused.ok());
    char buffer[8];
    EXPECT_EQ(refused.read(buffer, sizeof buffer), 0);
}

}  // namespace
