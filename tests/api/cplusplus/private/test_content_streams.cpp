// Contents over transparent IO channels and sequences of contents, driven
// synchronously and through real dispatcher passes over socket pairs.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "api/cplusplus/private/content_multi.h"
#include "api/cplusplus/private/content_tio.h"
#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/tiobr.h"
#include "common/Dispatch/tsockio.h"
#include "common/utils/socket.h"

namespace {

class SocketPair : public testing::Test {
  protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        mine_ = new Socket(pair[0]);
        peer_ = pair[1];
        channel_ = new TransparentSocketIO(mine_);
    }
    void TearDown() override {
        channel_->registerInput(nullptr);
        channel_ = nullptr;
        if (peer_ >= 0) close(peer_);
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void hangUp() {
        close(peer_);
        peer_ = -1;
    }
    // What the channel holds beyond the content (read straight off it).
    std::string rest(int n) {
        std::string out;
        char buffer[256];
        while (static_cast<int>(out.size()) < n) {
            const int r = channel_->read(buffer, std::min<int>(sizeof buffer, n - out.size()));
            if (r <= 0) break;
            out.append(buffer, r);
        }
        return out;
    }
    SmartPtr<Socket> mine_;
    int peer_ = -1;
    TransparentIOPtr channel_;
};

// Reads from the event loop and logs what each call brought.
class LoggingReader : public ContentImplUser {
  public:
    void contentReady(ContentImpl* content) override {
        char buffer[64];
        const int r = content->read(buffer, sizeof buffer);
        results.push_back(r);
        if (r > 0) text.append(buffer, r);
        if (r <= 0) {
            content->registerCallback(nullptr);
            done = true;
        }
        if (r > 0 && putBackOnce && content->eof()) {
            putBackOnce = false;
            content->putback(buffer + r - 2, 2);
        }
    }
    std::vector<int> results;
    std::string text;
    bool done = false;
    bool putBackOnce = false;
};

// Runs dispatcher passes until the reader is done (bounded in count and
// time; each pass waits at most one second for the peer).
void runUntilDone(const LoggingReader& reader) {
    for (int pass = 0; pass < 200 && !reader.done; ++pass) {
        long sec = 1, usec = 0;
        Dispatcher::instance()->dispatch(sec, usec);
    }
}

int readOnce(ContentImpl& content, std::string& out, int n) {
    std::vector<char> buffer(n > 0 ? n : 1);
    const int r = content.read(buffer.data(), n);
    if (r > 0) out.append(buffer.data(), r);
    return r;
}

using TIOContent = SocketPair;

}  // namespace

TEST_F(TIOContent, ZeroLengthIsAtItsEnd) {
    send("untouched");
    {
        ContentPrivate holder(ContentImplPtr(new ContentImpl_TIO_Cleanup(channel_, 0)), nullptr);
        EXPECT_TRUE(holder.eof());
        char buffer[4];
        EXPECT_EQ(holder.read(buffer, 4), 0);
    }  // nothing to drain
    EXPECT_EQ(rest(9), "untouched");
}

TEST_F(TIOContent, KnownLengthNeverReadsBeyondItself) {
    ContentImplPtr content(new ContentImpl_TIO_NoCleanup(channel_, 10));
    std::string got;
    send("abcdef");
    EXPECT_EQ(readOnce(*content, got, 100), 6);
    EXPECT_FALSE(content->eof());
    send("ghijNEXT");
    EXPECT_EQ(readOnce(*content, got, 100), 4);
    EXPECT_TRUE(content->eof());
    EXPECT_EQ(readOnce(*content, got, 100), 0);
    EXPECT_EQ(static_cast<ContentImpl_TIO&>(*content).state(), ContentImpl_TIO::CT_EOF);
    EXPECT_EQ(got, "abcdefghij");
    EXPECT_EQ(rest(4), "NEXT");
}

TEST_F(TIOContent, UnknownLengthEndsWithTheChannel) {
    ContentImplPtr content(new ContentImpl_TIO_NoCleanup(channel_));
    EXPECT_EQ(content->length(), -1);
    send("abc");
    hangUp();
    std::string got;
    EXPECT_EQ(readOnce(*content, got, 100), 3);
    EXPECT_FALSE(content->eof());
    EXPECT_EQ(readOnce(*content, got, 100), 0);
    EXPECT_TRUE(content->eof());
    EXPECT_FALSE(content->error.error());
}

TEST_F(TIOContent, KnownLengthEndingEarlyIsAnError) {
    ContentImplPtr content(new ContentImpl_TIO_NoCleanup(channel_, 10));
    send("abcd");
    hangUp();
    std::string got;
    EXPECT_EQ(readOnce(*content, got, 100), 4);
    EXPECT_EQ(readOnce(*content, got, 100), -1);
    EXPECT_TRUE(content->error.error());
    EXPECT_EQ(content->error.reasons()[0].code(), CONTENT_ENDED_EARLY);
}

TEST_F(TIOContent, CatchupLength) {
    ContentImplPtr known(new ContentImpl_TIO_NoCleanup(channel_, 10));
    send("abc");
    std::string got;
    ASSERT_EQ(readOnce(*known, got, 3), 3);
    known->catchupLength();
    EXPECT_EQ(known->length(), 7);
    EXPECT_EQ(known->consumed(), 0);
    ContentImplPtr unknown(new ContentImpl_TIO_NoCleanup(channel_));
    unknown->catchupLength();
    EXPECT_EQ(unknown->length(), -1);
}

TEST_F(TIOContent, DrainingReadsTheRestOffTheChannel) {
    const std::string body(10000, 'x');
    std::thread writer([&] { send(body + "NEXT"); });
    {
        ContentPrivate holder(ContentImplPtr(new ContentImpl_TIO_Cleanup(channel_, 10000)),
                              nullptr);
        std::string got;
        while (static_cast<int>(got.size()) < 1000)
            readOnce(*holder.impl(), got, 1000 - got.size());
    }  // the last holder drains 9000 bytes
    writer.join();
    EXPECT_EQ(rest(4), "NEXT");
}

TEST_F(TIOContent, DrainingStopsAtTheChannelEnd) {
    std::thread writer([&] {
        send(std::string(6000, 'x'));
        hangUp();
    });
    {
        ContentPrivate holder(ContentImplPtr(new ContentImpl_TIO_Cleanup(channel_, 10000)),
                              nullptr);
        std::string got;
        while (static_cast<int>(got.size()) < 1000)
            readOnce(*holder.impl(), got, 1000 - got.size());
    }
    writer.join();
    EXPECT_EQ(rest(1), "");
}

TEST_F(TIOContent, NonDrainingLeavesTheRest) {
    send("abcdefghij");
    {
        ContentPrivate holder(ContentImplPtr(new ContentImpl_TIO_NoCleanup(channel_, 10)), nullptr);
        std::string got;
        readOnce(*holder.impl(), got, 3);
    }
    EXPECT_EQ(rest(7), "defghij");
}

TEST_F(TIOContent, UserSeesBytesThenTheEndFromTheTimer) {
    ContentImplPtr content(new ContentImpl_TIO_NoCleanup(channel_, 10));
    LoggingReader reader;
    content->registerCallback(&reader);
    send("abcdef");
    std::thread late([&] { send("ghij"); });
    runUntilDone(reader);
    late.join();
    EXPECT_EQ(reader.text, "abcdefghij");
    ASSERT_GE(reader.results.size(), 2u);
    EXPECT_EQ(reader.results.back(), 0);
    EXPECT_TRUE(content->eof());
}

TEST_F(TIOContent, PutbackAfterTheLastBytesReadsThemAgain) {
    TransparentIOPtr buffered(new TransparentBReadIO(channel_));
    ContentImplPtr content(new ContentImpl_TIO_NoCleanup(buffered, 6));
    LoggingReader reader;
    reader.putBackOnce = true;
    content->registerCallback(&reader);
    send("abcdef");
    runUntilDone(reader);
    EXPECT_EQ(reader.text, "abcdefef");
    EXPECT_EQ(reader.results.back(), 0);
    buffered->registerInput(nullptr);
}

TEST_F(TIOContent, UnknownLengthThroughTheLoop) {
    ContentImplPtr content(new ContentImpl_TIO_NoCleanup(channel_));
    LoggingReader reader;
    content->registerCallback(&reader);
    std::thread writer([&] {
        send("first ");
        send("second");
        hangUp();
    });
    runUntilDone(reader);
    writer.join();
    EXPECT_EQ(reader.text, "first second");
    EXPECT_EQ(reader.results.back(), 0);
}

// ------------------------------------------------------------- sequences

namespace {

ContentPrivate text(const char* s) {
    return ContentPrivate(ContentImplPtr(new ContentImpl_RString(s)), nullptr);
}

// A part that fails on its first read.
class FailingPart : public ContentImpl_RString {
  public:
    FailingPart() : ContentImpl_RString("never") {}
    int read(char*, int) override { return -1; }
};

// A part that records its clean-up.
class CleanedPart : public ContentImpl_RString {
  public:
    CleanedPart(std::vector<std::string>& log, const char* name)
        : ContentImpl_RString(name), log_(log), name_(name) {}
    void cleanup() override { log_.push_back(name_); }

  private:
    std::vector<std::string>& log_;
    std::string name_;
};

}  // namespace

TEST(Sequence, LengthsAndReads) {
    ContentImplPtr multiPtr(new ContentImpl_Multi());
    auto& multi = static_cast<ContentImpl_Multi&>(*multiPtr);
    char buffer[100];
    EXPECT_EQ(multi.read(buffer, 0), 0);  // also before commit
    multi.add(text("12345"));
    multi.add(text(""));
    multi.add(text("678"));
    EXPECT_EQ(multi.parts(), 2);
    EXPECT_EQ(multi.length(), 8);
    multi.commit();
    EXPECT_EQ(multi.read(buffer, 100), 5);
    EXPECT_FALSE(multi.eof());
    EXPECT_EQ(multi.read(buffer, 100), 3);
    EXPECT_TRUE(multi.eof());
    EXPECT_EQ(multi.read(buffer, 100), 0);
    EXPECT_EQ(multi.state(), ContentImpl_Multi::CM_EOF);
}

TEST(Sequence, UnknownLengthPartMakesTheWholeUnknown) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    TransparentIOPtr channel(new TransparentSocketIO(SmartPtr<Socket>(new Socket(pair[0]))));
    ContentImpl_Multi multi;
    multi.add(text("ab"));
    multi.add(ContentPrivate(ContentImplPtr(new ContentImpl_TIO_NoCleanup(channel)), nullptr));
    multi.add(text("cd"));
    EXPECT_EQ(multi.length(), -1);
    multi.commit();
    ASSERT_EQ(write(pair[1], "XY", 2), 2);
    close(pair[1]);
    std::string got;
    for (int r; (r = readOnce(multi, got, 100)) > 0;) {
    }
    EXPECT_EQ(got, "abXYcd");
    EXPECT_TRUE(multi.eof());
}

TEST(Sequence, PutbackAtTheEndIsReadAgain) {
    ContentImpl_Multi multi;
    multi.add(text("abc"));
    multi.commit();
    std::string got;
    ASSERT_EQ(readOnce(multi, got, 10), 3);
    ASSERT_TRUE(multi.eof());
    multi.putback("bc", 2);
    EXPECT_EQ(multi.state(), ContentImpl_Multi::CM_PUTBACK);
    EXPECT_EQ(readOnce(multi, got, 10), 2);
    EXPECT_EQ(multi.state(), ContentImpl_Multi::CM_EOFTIMER);
    EXPECT_EQ(multi.consumed(), 5);
    EXPECT_EQ(got, "abcbc");
    EXPECT_EQ(readOnce(multi, got, 10), 0);
    multi.putback("c", 1);  // also from CM_EOF
    EXPECT_EQ(readOnce(multi, got, 10), 1);
}

TEST(Sequence, PutbacksStackInFront) {
    ContentImpl_Multi multi;
    multi.add(text("abcdXYZ"));
    multi.commit();
    std::string got;
    ASSERT_EQ(readOnce(multi, got, 4), 4);
    multi.putback("cd", 2);
    multi.putback("ab", 2);
    std::string again;
    while (readOnce(multi, again, 3) > 0) {
    }
    EXPECT_EQ(again, "abcdXYZ");
}

TEST(Sequence, FailingPartIsFinal) {
    ContentImpl_Multi multi;
    multi.add(text("ok"));
    multi.add(ContentPrivate(ContentImplPtr(new FailingPart()), nullptr));
    multi.commit();
    std::string got;
    EXPECT_EQ(readOnce(multi, got, 10), 2);
    EXPECT_EQ(readOnce(multi, got, 10), -1);
    EXPECT_EQ(readOnce(multi, got, 10), -1);
    EXPECT_FALSE(multi.eof());
    EXPECT_EQ(multi.state(), ContentImpl_Multi::CM_ERROR);
}

TEST(Sequence, KnownLengthPartEndingEarlyIsAnError) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    TransparentIOPtr channel(new TransparentSocketIO(SmartPtr<Socket>(new Socket(pair[0]))));
    ContentImplPtr part(new ContentImpl_TIO_NoCleanup(channel, 10));
    ContentImpl_Multi multi;
    multi.add(ContentPrivate(part, nullptr));
    multi.add(text("tail"));
    multi.commit();
    ASSERT_EQ(write(pair[1], "abc", 3), 3);
    close(pair[1]);
    std::string got;
    EXPECT_EQ(readOnce(multi, got, 10), 3);
    EXPECT_EQ(readOnce(multi, got, 10), -1);
    EXPECT_EQ(multi.state(), ContentImpl_Multi::CM_ERROR);
    EXPECT_TRUE(part->error.error());
}

TEST(Sequence, CleanupCleansThePartsInOrder) {
    std::vector<std::string> log;
    {
        ContentPrivate holder(ContentImplPtr(new ContentImpl_Multi()), nullptr);
        auto& multi = static_cast<ContentImpl_Multi&>(*holder.impl());
        for (const char* name : {"one", "two", "three"}) {
            multi.add(ContentPrivate(ContentImplPtr(new CleanedPart(log, name)), nullptr));
        }
        multi.commit();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(Sequence, ThroughTheLoopWithPutback) {
    ContentImplPtr multiPtr(new ContentImpl_Multi());
    auto& multi = static_cast<ContentImpl_Multi&>(*multiPtr);
    multi.add(text("head "));
    multi.add(text("body"));
    multi.commit();
    LoggingReader reader;
    reader.putBackOnce = true;
    multi.registerCallback(&reader);
    runUntilDone(reader);
    EXPECT_EQ(reader.text, "head bodydy");
    EXPECT_EQ(reader.results.back(), 0);
    EXPECT_EQ(multi.state(), ContentImpl_Multi::CM_EOF);
}

TEST(Sequence, ContractViolations) {
    ContentImpl_Multi empty;
    EXPECT_DEATH(empty.commit(), "nothing to read from");
    char buffer[4];
    EXPECT_DEATH(empty.read(buffer, 4), "ContentImpl_Multi::read\\(\\) \\(ADDING\\)");
    empty.add(text("x"));
    empty.commit();
    EXPECT_DEATH(empty.add(text("y")), "already complete");
    EXPECT_DEATH(empty.putback("x", 1), "cannot putback more than were consumed \\(1>0\\)");
}
