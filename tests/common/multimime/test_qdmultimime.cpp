// The multipart reader in both modes: the calls its user gets, reads in the
// part states, and the errors of the decoder, the header parser and the
// source.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "api/cplusplus/private/content_tio.h"
#include "common/Dispatch/loopfixture.h"
#include "common/Dispatch/tsockio.h"
#include "common/utils/socket.h"
#include "mimetestutil.h"

namespace {

using namespace mimetest;

// Drives QD_MultiMime with short bodies and with users that record the calls they get. With
// start(true, ...) the reader goes through the whole body before it returns the error, if there is
// one. With start(false, ...) the event loop makes the calls, and the last is a newPart without a
// header or, after an error, finished. Many tests repeat a body in several block sizes, because
// the outcome must not depend on where the source's blocks end. A reader keeps calling its user,
// so users are declared first and outlive their readers.
const std::string D = "--b";

// A content that hands out its bytes and then fails.
class FailingContent : public ChunkedContent {
  public:
    explicit FailingContent(const std::string& bytes)
        : ChunkedContent(bytes, {QD_MultiMime::kMaxBlockSize}) {}
    // The end is never reported here, so the failure can be met only by reading. For the same
    // reason read names ChunkedContent::eof() in full: a plain eof() would come here, and the
    // failure would never be reached.
    bool eof() override { return false; }
    int read(char* buffer, int n) override {
        if (!ChunkedContent::eof()) return ChunkedContent::read(buffer, n);
        // The return value tells only that the read failed. The reason is left in error, from
        // where the reader adds it behind its own.
        error.add(UniversalErrorEntry(77, "disk gone").setSource(50002));
        return -1;
    }
};

ContentImplPtr text(const std::string& body) {
    return ContentImplPtr(new ContentImpl_RString(rstr(body)));
}

// Records the calls; reads nothing, so the reader drops every part.
struct IgnoringUser : QD_MultiMimeUser {
    void newPart(const HttpHeaderPtr& header, const ContentImplPtr& content) override {
        // The end of the body arrives as a newPart whose header and content are both null, so the
        // header must be tested before it is used. The <end> entry lets a test compare the parts
        // and the end in one list.
        headers.push_back(header.ok() ? fieldsOf(*header) : Fields{{"<end>", ""}});
        EXPECT_EQ(header.ok(), content.ok());
    }
    void finished(const ErrorPrivate& e) override {
        ++finishedCalls;
        error = e;
    }
    std::vector<Fields> headers;
    int finishedCalls = 0;
    ErrorPrivate error;
};

// A result of 0 means that there was no reason at all, so a test that expects a code also fails
// when no error came. Only the first reason is looked at. A wrong source is recorded as a failure,
// but the code is still returned for the caller's own check.
int firstCode(const ErrorPrivate& e, int source) {
    if (e.reasons().count() == 0) return 0;
    EXPECT_EQ(e.reasons()[0].source(), source);
    return e.reasons()[0].code();
}

const std::string twoParts =
    D + "\r\nA: 1\r\n\r\nfirst\r\n" + D + "\r\nB: 2\r\n\r\nsecond\r\n" + D + "--\r\n";

class MultiMimeTest : public LoopTest {
  protected:
    // A call of finished ends the wait too, so that an error does not hold the test up until a
    // time limit. The result can thus be true with fewer calls than asked for, and the caller has
    // to check the headers itself.
    bool runUntilCalled(IgnoringUser& user, size_t calls) {
        return runUntil([&] { return user.headers.size() >= calls || user.finishedCalls > 0; });
    }
};

// Three calls are awaited for two parts, since the third tells the end. finished is for errors:
// its count stays 0 after a body that ends well.
TEST_F(MultiMimeTest, NonBlockingUserGetsEveryPartThenTheEnd) {
    for (int blockSize : {1, 2, 5, 17, 4096}) {
        IgnoringUser user;
        QD_MultiMime reader(rstr(D), text(twoParts), blockSize);
        EXPECT_FALSE(reader.start(false, &user).error());
        ASSERT_TRUE(runUntilCalled(user, 3)) << blockSize;
        const std::vector<Fields> expected = {{{"a", "1"}}, {{"b", "2"}}, {{"<end>", ""}}};
        EXPECT_EQ(user.headers, expected) << blockSize;
        EXPECT_EQ(user.finishedCalls, 0);
        EXPECT_FALSE(reader.error().error());
    }
}

// There is no <end> entry in blocking mode, where the return of start tells the end. The user
// takes no byte of either part, so the reader has to skip the first body itself to get to the
// header B: 2.
TEST_F(MultiMimeTest, BlockingIgnoredPartsAreDropped) {
    IgnoringUser user;
    QD_MultiMime reader(rstr(D), text(twoParts), 3);
    EXPECT_FALSE(reader.start(true, &user).error());
    const std::vector<Fields> expected = {{{"a", "1"}}, {{"b", "2"}}};
    EXPECT_EQ(user.headers, expected);
}

struct ErrorCase {
    const char* name;
    std::string body;
    int source;
    int code;
    size_t parts;  // parts handed out before the error
};

TEST_F(MultiMimeTest, ErrorsInBothModes) {
    // A part is handed out once its header is complete. The body cut short therefore gives two
    // parts although the second never ends, while the bad header leaves only the part before it.
    // In the first case a delimiter stands where the header's empty line is due, so nothing is
    // handed out.
    const std::vector<ErrorCase> cases = {
        {"header without its empty line", D + "\r\nX: 1\r\n" + D + "--\r\n", QD_MultiMime::SOURCE,
         QD_MultiMime::HEADER_INCOMPLETE, 0},
        {"no boundary at the start", "preamble\r\n" + twoParts, BoundaryDecoder::SOURCE,
         BoundaryDecoder::NO_FIRST_BOUNDARY, 0},
        {"bad header", D + "\r\nA: 1\r\n\r\nx\r\n" + D + "\r\nbad line\r\n\r\ny\r\n" + D + "--",
         QD_MultiMime::SOURCE, QD_MultiMime::BAD_HEADER, 1},
        {"body cut short", D + "\r\nA: 1\r\n\r\nfirst\r\n" + D + "\r\nB: 2\r\n\r\nsec",
         BoundaryDecoder::SOURCE, BoundaryDecoder::INCOMPLETE, 2},
    };
    for (const ErrorCase& c : cases) {
        for (int blockSize : {1, 4, 4096}) {
            IgnoringUser blocking;
            QD_MultiMime first(rstr(D), text(c.body), blockSize);
            const ErrorPrivate error = first.start(true, &blocking);
            // In blocking mode the error is returned by start and also kept in the reader, and
            // both have to name the same fault.
            EXPECT_EQ(firstCode(error, c.source), c.code) << c.name << " " << blockSize;
            EXPECT_EQ(firstCode(first.error(), c.source), c.code) << c.name;
            EXPECT_EQ(blocking.headers.size(), c.parts) << c.name;

            IgnoringUser nonBlocking;
            QD_MultiMime second(rstr(D), text(c.body), blockSize);
            second.start(false, &nonBlocking);
            ASSERT_TRUE(runUntil([&] { return nonBlocking.finishedCalls > 0; })) << c.name;
            EXPECT_EQ(firstCode(nonBlocking.error, c.source), c.code) << c.name;
            // The equal count also shows that no end was announced: an <end> entry would make it
            // one too many. After an error, finished takes the place of that call.
            EXPECT_EQ(nonBlocking.headers.size(), c.parts) << c.name;
            EXPECT_EQ(second.state(), QD_MultiMime::MM_ERROR);
        }
    }
}

// The bytes stop inside a part, as in the case of the body cut short, but here the source fails
// instead of ending. The code must be SOURCE_FAILED and not INCOMPLETE, so that a broken source is
// not taken for a short body.
TEST_F(MultiMimeTest, SourceReadErrorIsAnErrorNotAShortBody) {
    IgnoringUser user;
    QD_MultiMime reader(rstr(D), ContentImplPtr(new FailingContent(D + "\r\nA: 1\r\n\r\nsome")),
                        4096);
    const ErrorPrivate error = reader.start(true, &user);
    ASSERT_TRUE(error.error());
    EXPECT_EQ(firstCode(error, QD_MultiMime::SOURCE), QD_MultiMime::SOURCE_FAILED);
    ASSERT_EQ(error.reasons().count(), 2);
    EXPECT_EQ(error.reasons()[1].code(), 77);  // the source's own reason follows
}

// Reads a part through the reader itself, the way a part content does.
struct PieceReader : QD_MultiMimeUser {
    QD_MultiMime* reader = nullptr;
    std::vector<std::string> bodies;
    std::vector<int> afterEnd;
    void newPart(const HttpHeaderPtr&, const ContentImplPtr&) override {
        char c;
        EXPECT_EQ(reader->read(&c, 0), 0);  // consumes nothing
        std::string body;
        int n;
        // The count stops the loop should read never report the end; n is then still 1 and the
        // check below fails. A result of 0 is the end of this part, not of the body.
        int rounds = 0;
        while ((n = reader->read(&c, 1)) == 1 && ++rounds < 100000) body += c;
        EXPECT_EQ(n, 0);
        bodies.push_back(body);
        afterEnd.push_back(reader->read(&c, 1));
    }
};

TEST_F(MultiMimeTest, BlockingReadsOneByteAtATime) {
    PieceReader user;
    QD_MultiMime reader(rstr(D), text(twoParts), 7);
    // The user must know the reader before the start, because start(true, ...) calls newPart
    // before it returns.
    user.reader = &reader;
    EXPECT_FALSE(reader.start(true, &user).error());
    EXPECT_EQ(user.bodies, (std::vector<std::string>{"first", "second"}));
    // Once a part has ended, no part is current until the next one.
    EXPECT_EQ(user.afterEnd, (std::vector<int>{-2, -2}));
}

// The last part ends in one source read and its close tag comes in the next.
TEST_F(MultiMimeTest, BlockingCloseTagInALaterRead) {
    const std::string body = D + "\r\nA: 1\r\n\r\nx\r\n" + D + "--\r\n";
    // The last 4 bytes are the close tag and its CRLF. The body has 23 bytes, so the first read
    // takes 19 and stops right behind --b: the part is over, but whether another follows is known
    // only after the second read.
    const int endOfDelimiter = int(body.size()) - 4;
    ErrorPrivate error;
    std::vector<SplitPart> parts = splitBlocking(body, D, endOfDelimiter, error);
    EXPECT_FALSE(error.error());
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].body, "x");
}

// The owner may let the reader go as soon as the user is told the end, the
// reader being in the middle of its callback then.
TEST_F(MultiMimeTest, ReaderMayGoWhenItsUserIsToldTheEnd) {
    struct Owner : QD_MultiMimeUser {
        QD_MultiMime* reader = nullptr;
        int parts = 0;
        bool ended = false;
        void newPart(const HttpHeaderPtr& header, const ContentImplPtr&) override {
            if (header.ok()) {
                ++parts;
                return;
            }
            end();
        }
        void finished(const ErrorPrivate&) override { end(); }
        void end() {
            ended = true;
            // This runs inside a call made by the reader, which must not touch its own members
            // once the call has returned. With the pointer cleared, the delete after the loop does
            // nothing; it frees the reader only when the end was never told.
            delete reader;
            reader = nullptr;
        }
    };
    // The first body ends with a newPart without a header, the second with finished after one good
    // part, so the reader is deleted from both callbacks.
    const std::vector<std::pair<std::string, int>> bodies = {
        {twoParts, 2},
        {D + "\r\nA: 1\r\n\r\nx\r\n" + D + "\r\nbad line\r\n\r\ny\r\n" + D + "--", 1}};
    for (const auto& body : bodies) {
        for (int blockSize : {1, 4096}) {
            Owner owner;
            owner.reader = new QD_MultiMime(rstr(D), text(body.first), blockSize);
            owner.reader->start(false, &owner);
            EXPECT_TRUE(runUntil([&] { return owner.ended; })) << blockSize;
            EXPECT_EQ(owner.parts, body.second) << blockSize;
            delete owner.reader;
        }
    }
}

// The parts' bytes in order: "]" after a part read to its end, "..." after
// one cut by an error.
std::string bodiesOf(const std::vector<SplitPart>& parts) {
    // A part "A" read to its end and a part cut after "sec" give "[A][sec...", so one string shows
    // the count, the bytes and how each part ended.
    std::string out;
    for (const SplitPart& part : parts) out += "[" + part.body + (part.ended ? "]" : "...");
    return out;
}

// The ways one body may arrive: whole, a byte a read, and in pieces of
// random sizes.
std::vector<std::pair<std::string, std::function<ContentImplPtr()>>> arrivals(
    const std::string& body, int& blockSize) {
    // Calling a way makes the source and also sets blockSize, so blockSize must be read only after
    // the call. The body and blockSize are captured by reference and have to outlive the list.
    std::vector<std::pair<std::string, std::function<ContentImplPtr()>>> ways;
    ways.emplace_back("whole", [&body, &blockSize] {
        blockSize = QD_MultiMime::kMaxBlockSize;
        return text(body);
    });
    ways.emplace_back("byte by byte", [&body, &blockSize] {
        blockSize = 1;
        return text(body);
    });
    for (unsigned seed = 1; seed <= 12; ++seed) {
        ways.emplace_back("random pieces, seed " + std::to_string(seed), [&body, &blockSize, seed] {
            // The generator is seeded within the call, so calling the same way twice gives the
            // same pieces and block size, and both modes see the same arrival. Pieces have 1 to 9
            // bytes and blocks 1 to 16, shorter and longer than the delimiter's 5.
            std::mt19937 random(seed);
            std::vector<int> pieces;
            for (int i = 0; i < 64; ++i) pieces.push_back(1 + int(random() % 9));
            blockSize = 1 + int(random() % 16);
            return ContentImplPtr(new ChunkedContent(body, pieces));
        });
    }
    return ways;
}

TEST_F(MultiMimeTest, MalformedBodyYieldsTheSameHoweverItArrives) {
    struct Case {
        const char* name;
        std::string body;
        std::string blockingParts;   // each part's bytes, "]" read to its end, "..." cut
        std::string collectedParts;  // the collector keeps a part once the next one began
        int source;
        int code;
    };
    const int bd = BoundaryDecoder::SOURCE, mm = QD_MultiMime::SOURCE;
    // The first fault in the body counts, even if one block holds a later one too: the bad header
    // is reported and not the broken delimiter behind it. In the body that stops at CRLF and a
    // dash, those three bytes might begin a delimiter, so they are not given out as bytes of part
    // B. After the close tag and x, blocking mode has read A to its end, while the collector has
    // seen no next part and keeps nothing.
    const std::vector<Case> cases = {
        {"two parts, then a broken delimiter", D + "\r\n\r\nA\r\n" + D + "\r\n\r\nB\r\n" + D + "x",
         "[A][B]", "[A]", bd, BoundaryDecoder::NO_LINE_END_OR_CLOSE},
        {"a bad header before a broken delimiter", D + "\r\nbad\r\n\r\nx\r\n" + D + "x", "", "", mm,
         QD_MultiMime::BAD_HEADER},
        {"a header cut by the delimiter, then a broken one",
         D + "\r\n\r\nA\r\n" + D + "\r\nX: 1\r\n" + D + "x", "[A]", "", mm,
         QD_MultiMime::HEADER_INCOMPLETE},
        {"a broken line end after the close tag", D + "\r\n\r\nA\r\n" + D + "--x", "[A]", "", bd,
         BoundaryDecoder::NO_LINE_END},
        {"a body cut inside a part", D + "\r\n\r\nA\r\n" + D + "\r\nB: 2\r\n\r\nsecond",
         "[A][second...", "[A]", bd, BoundaryDecoder::INCOMPLETE},
        {"a body cut inside a delimiter", D + "\r\n\r\nA\r\n" + D + "\r\n\r\nB\r\n-", "[A][B...",
         "[A]", bd, BoundaryDecoder::INCOMPLETE},
        {"no boundary at the start", "x" + D + "\r\n\r\nA\r\n" + D + "--\r\n", "", "", bd,
         BoundaryDecoder::NO_FIRST_BOUNDARY},
    };
    for (const Case& c : cases) {
        int blockSize = 0;
        for (const auto& way : arrivals(c.body, blockSize)) {
            SCOPED_TRACE(std::string(c.name) + ", " + way.first);
            ErrorPrivate error;
            // The source is made in a statement of its own, because this call sets the blockSize
            // passed below and the order in which arguments are evaluated is not fixed.
            ContentImplPtr source = way.second();
            const std::vector<SplitPart> blocking = splitBlocking(source, D, blockSize, error, 3);
            EXPECT_EQ(bodiesOf(blocking), c.blockingParts);
            EXPECT_EQ(firstCode(error, c.source), c.code);

            // The first source has been read, so the collector gets a new one that arrives in the
            // same way.
            source = way.second();
            ErrorPrivate collectedError;
            const std::vector<SplitPart> collected =
                splitCollected(source, D, blockSize, collectedError);
            EXPECT_EQ(bodiesOf(collected), c.collectedParts);
            EXPECT_EQ(firstCode(collectedError, c.source), c.code);
        }
    }
}

// A peer that sends two parts and a broken delimiter and keeps its end of
// the connection open: every byte is at hand, so the collector gets the
// finished part and the fault in passes of the event loop that wait for
// nothing. A reader that went back to waiting on the source after the fault
// would sit there until the inactivity limit.
TEST_F(MultiMimeTest, AFaultEndsTheBodyAtOnceWhileThePeerStaysOpen) {
    const std::string body = D + "\r\n\r\nA\r\n" + D + "\r\n\r\nB\r\n" + D + "x";
    for (int size : {1, 3, 4096}) {
        SCOPED_TRACE("block size " + std::to_string(size));
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        ASSERT_EQ(write(ends[1], body.data(), body.size()), ssize_t(body.size()));
        ContentImplPtr source(new ContentImpl_TIO_NoCleanup(
            TransparentIOPtr(new TransparentSocketIO(SmartPtr<Socket>(new Socket(ends[0]))))));
        Notified notified;
        MultiPartContent collector(&notified, "/tmp");
        {
            QD_MultiMime reader(rstr(D), source, size);
            reader.start(false, &collector);
            int idlePasses = 0;
            while (!collector.done() && idlePasses < 1000) {
                long sec = 0, usec = 0;
                // Only idle passes in a row are counted, and a pass that dispatched something
                // starts the count again. As the passes do not wait, a reader that hangs on the
                // open connection uses up the 1000 quickly and fails the check of done().
                idlePasses = loop().dispatch(sec, usec) ? 0 : idlePasses + 1;
            }
            EXPECT_TRUE(collector.done());
        }
        source->registerCallback(nullptr);
        // The peer's end stays open until the loop is over, so the collection cannot have been
        // ended by the end of the input.
        close(ends[1]);
        EXPECT_EQ(firstCode(collector.error(), BoundaryDecoder::SOURCE),
                  BoundaryDecoder::NO_LINE_END_OR_CLOSE);
        EXPECT_EQ(notified.calls, 1);
        EXPECT_EQ(bodiesOf(partsOf(collector)), "[A]");
    }
}

TEST_F(MultiMimeTest, MisuseEndsTheProgram) {
    // In blocking mode a part is read directly, so a user that registers a callback on its content
    // is stopped. EXPECT_DEATH runs each block in a child process and matches the message against
    // what that process writes to stderr.
    struct Registering : QD_MultiMimeUser {
        void newPart(const HttpHeaderPtr&, const ContentImplPtr& content) override {
            content->registerCallback(&user);
        }
        struct : ContentImplUser {
            void contentReady(ContentImpl*) override {}
        } user;
    };
    EXPECT_DEATH(
        {
            Registering user;
            QD_MultiMime reader(rstr(D), text(twoParts), 64);
            reader.start(true, &user);
        },
        "must not register because of blocking_header_");
    EXPECT_DEATH(
        {
            QD_MultiMime reader(rstr(D), text(twoParts), 64);
            reader.doTheHack(TransparentIO::HACK_CLOSE);
        },
        "QD_MultiMime::doTheHack\\(action=0\\): not supposed to be called here");
    // A block size of 4096 is used throughout these tests; one byte more is refused by the
    // constructor, before any start.
    EXPECT_DEATH(QD_MultiMime(rstr(D), text(twoParts), 4097), "block size out of range");
}

}  // namespace
