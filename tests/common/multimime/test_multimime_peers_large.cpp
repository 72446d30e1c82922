// Multipart bodies from real peers, split by the multipart reader and by
// Python's email parser: the larger bodies in chosen block sizes.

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

TEST_F(PeerBodies, LargeBodiesInChosenBlockSizes) {
    for (const char* name : {"sizes", "many", "curlbig"}) {
        const Body& body = bodies[name];
        for (int size : someSizes(body)) {
            ErrorPrivate error;
            const std::vector<SplitPart> blocking =
                splitBlocking(body.bytes, body.boundary, size, error);
            ASSERT_FALSE(error.error()) << name << " blocking, block size " << size;
            ASSERT_EQ(blocking, body.expected) << name << " blocking, block size " << size;
            // Each source read is one pass of the event loop: the tiniest
            // sizes are left to the small bodies above.
            if (size < 13) continue;
            const std::vector<SplitPart> collected =
                splitCollected(body.bytes, body.boundary, size, error);
            ASSERT_FALSE(error.error()) << name << " collected, block size " << size;
            ASSERT_EQ(collected, body.expected) << name << " collected, block size " << size;
        }
    }
}

}  // namespace
