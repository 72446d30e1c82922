// Multipart bodies. The first byte picks the block size (1 to 16) and
// whether the delimiter repeats its own start; the rest is the body. Fed
// whole and fed in blocks, the decoder gives the same parts, the same final
// state and the same reason; the parts never hold more bytes than the body.
// The part collector, driven by the event loop, keeps the same parts and
// ends with the same reason whether the body arrives whole, a byte a read
// or in pieces of the sizes its own bytes pick.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/multimime/boundarydecoder.h"
#include "common/multimime/mimetestutil.h"
#include "fuzz/fuzz_check.h"

namespace {

struct Outcome {
    std::vector<std::string> parts;
    int state = 0;
    int code = 0;
    bool operator==(const Outcome& o) const {
        return parts == o.parts && state == o.state && code == o.code;
    }
};

Outcome decode(const std::string& boundary, const std::string& body, size_t block) {
    BoundaryDecoder decoder(RString(boundary.c_str()), "\r\n", "\r\n", "--");
    Outcome outcome;
    std::string part;
    auto drain = [&] {
        BDBlock piece;
        while (decoder.get(piece)) {
            if (piece.data.ok()) part.append(piece.data->bytes(), size_t(piece.data->length()));
            if (piece.last) {
                outcome.parts.push_back(part);
                part.clear();
            }
        }
    };
    for (size_t from = 0; from < body.size(); from += block) {
        const size_t n = std::min(block, body.size() - from);
        decoder.add(DataPtr(Data::copyOf(body.data() + from, int(n))));
        drain();
    }
    const ErrorPrivate error = decoder.add(DataPtr());
    drain();
    if (!part.empty()) outcome.parts.push_back(part + "<unended>");
    outcome.state = decoder.state();
    if (error.reasons().count() > 0) outcome.code = error.reasons()[0].code();
    return outcome;
}

// What the collector kept, and its first reason.
struct Collected {
    std::vector<mimetest::SplitPart> parts;
    int source = 0;
    int code = 0;
    bool operator==(const Collected& o) const {
        return parts == o.parts && source == o.source && code == o.code;
    }
};

// The body's length bounds the passes of the event loop: each pass takes
// at least one byte of the body or ends a part.
Collected collect(const std::string& boundary, const std::string& body,
                  const ContentImplPtr& source, int blockSize) {
    Dispatcher loop;
    Dispatcher::instance(&loop);
    Collected out;
    MultiPartContent collector(nullptr);
    {
        QD_MultiMime reader(mimetest::rstr(boundary), source, blockSize);
        reader.start(false, &collector);
        const size_t most = 4 * body.size() + 16;
        size_t passes = 0;
        for (; !collector.done() && passes < most; ++passes) {
            long sec = 0, usec = 100000;
            loop.dispatch(sec, usec);
        }
        FUZZ_CHECK(collector.done());
    }
    Dispatcher::instance(nullptr);
    const ErrorPrivate error = collector.error();
    if (error.reasons().count() > 0) {
        out.source = error.reasons()[0].source();
        out.code = error.reasons()[0].code();
    }
    out.parts = mimetest::partsOf(collector);
    return out;
}

ContentImplPtr text(const std::string& body) {
    return ContentImplPtr(new ContentImpl_RString(mimetest::rstr(body)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 20000) return 0;
    const size_t block = 1 + bytes[0] % 16;
    const std::string boundary = bytes[0] & 16 ? "--b-b" : "--b";
    const std::string body(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    const Outcome whole = decode(boundary, body, body.size() + 1);
    size_t total = 0;
    for (const std::string& part : whole.parts) total += part.size();
    FUZZ_CHECK(total <= body.size() + 10 * whole.parts.size());
    FUZZ_CHECK(decode(boundary, body, block) == whole);

    // Small bodies only: a part above 10240 bytes would go to a file.
    if (body.size() > 4096) return 0;
    const Collected collected = collect(boundary, body, text(body), QD_MultiMime::kMaxBlockSize);
    FUZZ_CHECK(collected.parts.size() <= whole.parts.size());
    FUZZ_CHECK(collect(boundary, body, text(body), 1) == collected);
    std::vector<int> pieces;
    for (size_t i = 1; i < size && pieces.size() < 32; i += 7) pieces.push_back(1 + bytes[i] % 13);
    if (pieces.empty()) pieces.push_back(1);
    FUZZ_CHECK(collect(boundary, body, ContentImplPtr(new mimetest::ChunkedContent(body, pieces)),
                       int(block)) == collected);
    return 0;
}
