// Multipart bodies from real peers, split by the multipart reader and by
// Python's email parser: every block size on the small bodies, and
// bodies read from a socket by the event loop.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "api/cplusplus/private/content_tio.h"
#include "common/Dispatch/tsockio.h"
#include "common/utils/socket.h"
#include "peerbodies.h"

namespace {

using namespace mimetest;
using namespace peerbodies;

bool isPrime(int n) {
    if (n < 2) return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

TEST_F(PeerBodies, PythonFindsTheExpectedParts) {
    EXPECT_EQ(bodies["edge"].expected.size(), 5u);
    EXPECT_EQ(bodies["sizes"].expected.size(), 5u);
    EXPECT_EQ(bodies["many"].expected.size(), 150u);
    ASSERT_EQ(bodies["curlsmall"].expected.size(), 4u);
    EXPECT_EQ(bodies["curlsmall"].expected[1].body, readFile(dir + "/small.bin"));
    EXPECT_EQ(bodies["curlsmall"].expected[2].body, "");
    ASSERT_EQ(bodies["curlbig"].expected.size(), 2u);
    EXPECT_EQ(bodies["curlbig"].expected[0].body, readFile(dir + "/big.bin"));
    EXPECT_EQ(bodies["curlbig"].expected[1].body.size(), 10241u);
}

// Every block size in blocking mode. Through the collector each source read
// costs a pass of the event loop, so there every size up to 512 and then
// the primes and the sizes around the delimiter's length are tried.
TEST_F(PeerBodies, EveryBlockSizeBlockingAndCollected) {
    for (const char* name : {"edge", "curlsmall"}) {
        const Body& body = bodies[name];
        const int delimiter = int(body.boundary.size()) + 2;
        for (int size = 1; size <= QD_MultiMime::kMaxBlockSize; ++size) {
            ErrorPrivate error;
            // Parts are read in pieces as small as the blocks while those
            // are small.
            const int readSize = size <= 64 ? size : 777;
            const std::vector<SplitPart> blocking =
                splitBlocking(body.bytes, body.boundary, size, error, readSize);
            ASSERT_FALSE(error.error()) << name << " blocking, block size " << size;
            ASSERT_EQ(blocking, body.expected) << name << " blocking, block size " << size;
            const bool nearDelimiter = size >= delimiter - 2 && size <= delimiter + 2;
            if (size > 512 && !isPrime(size) && !nearDelimiter && size != 4096) continue;
            const std::vector<SplitPart> collected =
                splitCollected(body.bytes, body.boundary, size, error);
            ASSERT_FALSE(error.error()) << name << " collected, block size " << size;
            ASSERT_EQ(collected, body.expected) << name << " collected, block size " << size;
        }
    }
}

// The body arrives on a socket in pieces of random sizes written by another
// thread; the reader waits for it in the event loop.
TEST_F(PeerBodies, FromASocketThroughTheEventLoop) {
    for (const char* name : {"edge", "curlsmall", "sizes", "curlbig"}) {
        const Body& body = bodies[name];
        for (int size : {1, 7, int(body.boundary.size()) + 2, 4096}) {
            if (size == 1 && body.bytes.size() > 20000) continue;  // keeps the run short
            int ends[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
            std::thread writer([&, fd = ends[1], seed = unsigned(size)] {
                std::mt19937 rng(seed);
                size_t at = 0;
                while (at < body.bytes.size()) {
                    const size_t n = std::min(body.bytes.size() - at, size_t(1 + rng() % 5000));
                    const ssize_t written = write(fd, body.bytes.data() + at, n);
                    if (written <= 0) break;
                    at += size_t(written);
                }
                close(fd);
            });
            ContentImplPtr source(new ContentImpl_TIO_NoCleanup(
                TransparentIOPtr(new TransparentSocketIO(SmartPtr<Socket>(new Socket(ends[0]))))));
            ErrorPrivate error;
            const std::vector<SplitPart> parts = splitCollected(source, body.boundary, size, error);
            writer.join();
            source->registerCallback(nullptr);
            EXPECT_FALSE(error.error()) << name << " socket, block size " << size;
            EXPECT_EQ(parts, body.expected) << name << " socket, block size " << size;
        }
    }
}

}  // namespace
