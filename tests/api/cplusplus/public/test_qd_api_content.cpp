/*
 * Checks the streams behind a content handle: text, file, error and empty ones, read directly or
 * from the event loop. Copies of a handle share one stream and its read position, so a read
 * through one moves the others. Bytes can be put back up to the number consumed, until
 * catchupLength makes the current position the new start. For passive reading a single user
 * registers with the stream and is called by the dispatcher until it unregisters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/public/qd_api_content.h"
#include "common/Dispatch/dispatcher.h"

namespace {

// chunk must not exceed the 64 bytes of the buffer. The loop ends on 0 as well as on -1, so the
// caller has to ask the content itself whether it stopped on an error.
std::string readAll(QD_API_Content& content, int chunk) {
    std::string out;
    char buffer[64];
    for (int n; (n = content.read(buffer, chunk)) > 0;) out.append(buffer, n);
    return out;
}

std::string tempFile(const std::string& text) {
    // mkstemp writes the final name over the X characters, so this has to be a writable array. The
    // caller removes the file.
    char name[] = "/tmp/qd_content_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    return name;
}

}  // namespace

TEST(StringContent, EmptyText) {
    QD_API_Content content(QD_API_String(""));
    EXPECT_EQ(content.length(), 0);
    EXPECT_TRUE(content.eof());
    char buffer[4];
    EXPECT_EQ(content.read(buffer, 4), 0);
    EXPECT_TRUE(content.ok());
    EXPECT_EQ(content.error().count(), 0);
}

TEST(StringContent, ReadsInChunks) {
    QD_API_Content content(QD_API_String("0123456789"));
    char buffer[8];
    const int expected[] = {4, 4, 2, 0};
    // The end is known as soon as the last 2 bytes are out, on the third read, not on the fourth
    // that returns 0.
    const bool eofAfter[] = {false, false, true, true};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(content.read(buffer, 4), expected[i]);
        EXPECT_EQ(content.eof(), eofAfter[i]);
    }
    EXPECT_EQ(content.read(buffer, 0), 0);
    EXPECT_EQ(content.consumed(), 10);
}

TEST(StringContent, PutbackAndCatchup) {
    QD_API_Content content(QD_API_String("abcdefghij"));
    char buffer[8];
    ASSERT_EQ(content.read(buffer, 6), 6);
    content.impl_().putback(buffer + 4, 2);
    ASSERT_EQ(content.read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    content.impl_().putback(buffer, 2);
    // Eight bytes read in two steps and four put back leave 4 consumed. catchupLength drops those
    // 4, so the length goes from 10 to 6, the count restarts at 0, and "e" becomes the earliest
    // byte that putback can reach.
    content.impl_().impl()->catchupLength();
    EXPECT_EQ(content.length(), 6);
    EXPECT_EQ(content.consumed(), 0);
    EXPECT_EQ(readAll(content, 3), "efghij");
    EXPECT_DEATH(content.impl_().putback("x", 7),
                 "cannot putback more than were consumed \\(7>6\\)");
}

TEST(StringContent, CopiesShareTheStream) {
    QD_API_Content a(QD_API_String("shared"));
    QD_API_Content b(a);
    QD_API_Content c;
    c = b;
    char buffer[4];
    EXPECT_EQ(a.read(buffer, 3), 3);
    EXPECT_EQ(readAll(c, 10), "red");
}

TEST(FileContent, ReadsPutsBackAndCatchesUp) {
    const std::string path = tempFile("hello file");
    QD_API_Content content(QD_API_Content::File(), path.c_str());
    EXPECT_EQ(content.length(), 10);
    char buffer[8];
    ASSERT_EQ(content.read(buffer, 6), 6);
    content.impl_().putback(buffer, 2);
    content.impl_().impl()->catchupLength();
    EXPECT_EQ(content.length(), 6);
    ASSERT_EQ(content.read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "o ");
    content.impl_().putback(buffer, 2);  // relative to the new start
    EXPECT_EQ(readAll(content, 4), "o file");
    EXPECT_TRUE(content.eof());
    unlink(path.c_str());
}

TEST(FileContent, MissingFile) {
    QD_API_Content content(QD_API_Content::File(), "/nonexistent/dir/file");
    // length() and eof() answer as for an empty file; it takes read(), ok() or error() to see the
    // failure.
    EXPECT_EQ(content.length(), 0);
    EXPECT_TRUE(content.eof());
    char buffer[4];
    EXPECT_EQ(content.read(buffer, 4), -1);
    EXPECT_FALSE(content.ok());
    QD_API_Reason reason;
    ASSERT_EQ(content.error().count(), 1);
    ASSERT_TRUE(content.error().lastReason(reason));
    EXPECT_EQ(reason.source(), 50002);
    EXPECT_EQ(reason.code(), 1);
    EXPECT_STREQ(reason.quote().string(), strerror(ENOENT));
}

TEST(FileContent, FileBeyondThirtyTwoBitsIsRefused) {
    const std::string path = tempFile("");
    // 0x80000000 is 2147483648, one more than a signed 32-bit length can hold.
    ASSERT_EQ(truncate(path.c_str(), 0x80000000L), 0);  // sparse: 2 GiB without the disk space
    QD_API_Content content(QD_API_Content::File(), path.c_str());
    char buffer[4];
    EXPECT_EQ(content.read(buffer, 4), -1);
    EXPECT_FALSE(content.ok());
    EXPECT_TRUE(content.error().isSuchError(50002, 1));
    unlink(path.c_str());
}

TEST(ErrorContent, CarriesItsError) {
    QD_API_Content plain(ContentPrivate(ContentImplPtr(new ContentImpl_Error()), nullptr));
    EXPECT_EQ(plain.length(), -1);
    // Not at the end, so a reader goes on to read and gets the -1 instead of taking the stream for
    // an empty one.
    EXPECT_FALSE(plain.eof());
    char buffer[4];
    EXPECT_EQ(plain.read(buffer, 4), -1);
    EXPECT_FALSE(plain.ok());
    EXPECT_TRUE(plain.error().isSuchError(50002, 2));

    QD_API_Content given(
        ContentPrivate(ContentImplPtr(new ContentImpl_Error(makeApiError(9))), nullptr));
    EXPECT_TRUE(given.error().isSuchError(50001, 9));
    // The braces matter: with parentheses the statement would declare a function and construct
    // nothing, so nothing would die.
    EXPECT_DEATH({ ContentImpl_Error refused{ErrorPrivate()}; },
                 "only be used for \\*real\\* errors");
}

TEST(EOFContent, IsEmpty) {
    QD_API_Content content(ContentPrivate(ContentImplPtr(new ContentImpl_EOF()), nullptr));
    EXPECT_EQ(content.length(), 0);
    EXPECT_TRUE(content.eof());
    char buffer[4];
    EXPECT_EQ(content.read(buffer, 4), 0);
}

TEST(ContentHandle, WithoutStreamIsAProgrammingError) {
    QD_API_Content none;
    EXPECT_DEATH(none.length(), "ContentPrivate::length\\(\\): no impl");
    char buffer[1];
    EXPECT_DEATH(none.read(buffer, 1), "ContentPrivate::read\\(\\): no impl");
    EXPECT_DEATH(ContentPrivate(ContentImplPtr(), nullptr), "nil impl");
}

namespace {

// Reads a passive content from the event loop, a few bytes per call.
class ChunkReader : public ContentImplUser {
  public:
    explicit ChunkReader(ContentImpl* content) : content_(content) {
        content_->registerCallback(this);
    }
    void contentReady(ContentImpl* content) override {
        ++calls;
        char buffer[3];
        const int n = content->read(buffer, sizeof buffer);
        if (n > 0) text.append(buffer, n);
        if (n <= 0) {
            done = true;
            // An ended stream would otherwise go on calling on every pass.
            content->registerCallback(nullptr);
        }
    }
    std::string text;
    int calls = 0;
    bool done = false;

  private:
    ContentImpl* content_;
};

}  // namespace

TEST(PassiveContent, CallsItsUserOnEveryPassUntilUnregistered) {
    ContentImplPtr stream(new ContentImpl_RString("abcdefgh"));
    ChunkReader reader(stream.get());
    // The limit of 100 passes makes a stream that never ends fail the test instead of hanging it.
    for (int pass = 0; pass < 100 && !reader.done; ++pass) {
        long sec = 1, usec = 0;
        Dispatcher::instance()->dispatch(sec, usec);
    }
    EXPECT_TRUE(reader.done);
    EXPECT_EQ(reader.text, "abcdefgh");
    EXPECT_EQ(reader.calls, 4);  // 3 + 3 + 2 bytes, then the end
}

TEST(PassiveContent, SecondUserIsAProgrammingError) {
    ContentImplPtr stream(new ContentImpl_RString("x"));
    ChunkReader first(stream.get());
    // The death test runs its statement in a child process, so the assignment there never reaches
    // this variable.
    ChunkReader* second = nullptr;
    EXPECT_DEATH(second = new ChunkReader(stream.get()), "already have a user \\(namely, 0x");
    EXPECT_EQ(second, nullptr);
    // first is destroyed before stream, so it is unregistered while both still exist; otherwise
    // the stream would be left with a pointer to a dead user.
    stream->registerCallback(nullptr);
}
