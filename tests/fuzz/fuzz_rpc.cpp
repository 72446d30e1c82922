// The RPC stream reader over a socket pair, negotiation included. The first
// byte picks text or binary mode; the rest is what the peer sends (its
// negotiation answer, then requests), after which it closes its end. The
// reader runs in this process's event loop for a bounded number of passes.
// Handlers read arguments of the kind their type picks. Properties: the
// close is seen, no more requests are served than the input can hold, and
// the same bytes sent one at a time by a peer thread are served alike.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/tiorpcreader.h"
#include "common/Dispatch/tsockio.h"
#include "common/communication/objidstream.h"
#include "fuzz/fuzz_check.h"

namespace {

struct Served {
    uint32_t number;
    int type;
    int length;
    std::string arguments;  // what the handler read, as text
    bool operator==(const Served& o) const {
        return number == o.number && type == o.type && length == o.length &&
               arguments == o.arguments;
    }
};

class Recorder : public TIORpcReader {
  public:
    Recorder(const TransparentIOPtr& io, bool binary) : TIORpcReader(io, 4, binary) {
        for (int type = 0; type < count(); ++type) setHandler(type, &Recorder::serve);
    }
    void connectionClosed(TransparentIO*) override { closed = true; }

    std::vector<Served> served;
    bool closed = false;

  private:
    static void serve(TIORpcReader* reader, TIORpcIHeader* header, TIOrpcstream* stream) {
        Served s{header->number(), header->type(), header->length(), ""};
        switch (header->type()) {
            case 0: {
                int value = 0;
                *stream >> value;
                s.arguments = std::to_string(value);
                break;
            }
            case 1: {
                // A string argument is bounded by the request.
                std::vector<char> text(static_cast<size_t>(header->length()) + 1);
                stream->width(static_cast<std::streamsize>(text.size()));
                *stream >> text.data();
                s.arguments = text.data();
                break;
            }
            case 2: {
                ObjIdArray ids;
                *stream >> ids;
                s.arguments = std::to_string(ids.count());
                break;
            }
            default:
                break;
        }
        s.arguments += stream->fail() ? "!" : "";
        stream->clear();
        static_cast<Recorder*>(reader)->served.push_back(s);
    }
};

// Serves what the peer sends, whole or a byte per write from a thread.
std::vector<Served> serve(const std::string& bytes, bool binary, bool bytewise) {
    Dispatcher* loop = new Dispatcher;
    Dispatcher::instance(loop);
    int pair[2];
    FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
    SmartPtr<Socket> peer(new Socket(pair[1]));
    std::thread writer;
    if (bytewise) {
        // Each one-byte write is a buffer of its own, charged in full to
        // the socket's send limit: a few hundred unread ones fill it. The
        // writer gives up once the reading end is shut down, without the
        // signal a write to a closed reader raises.
        const int peerFd = pair[1];
        writer = std::thread([&bytes, peerFd] {
            for (char c : bytes)
                if (send(peerFd, &c, 1, MSG_NOSIGNAL) != 1) break;
            shutdown(peerFd, SHUT_WR);
        });
    } else {
        FUZZ_CHECK(peer->write(bytes.data(), static_cast<int>(bytes.size())) ==
                   static_cast<int>(bytes.size()));
        shutdown(pair[1], SHUT_WR);
    }
    TransparentIOPtr channel = new TransparentSocketIO(SmartPtr<Socket>(new Socket(pair[0])));
    std::vector<Served> served;
    {
        Recorder reader(channel, binary);
        const bool negotiated = !reader.stream()->fail();
        // Each pass takes at least one byte or sees the close.
        for (size_t pass = 0; negotiated && !reader.closed && pass < bytes.size() + 8; ++pass) {
            long sec = 5, usec = 0;
            loop->dispatch(sec, usec);
        }
        if (negotiated) FUZZ_CHECK(reader.closed);
        served = reader.served;
    }
    // The reader may stop before the peer is done (a failed negotiation, a
    // malformed request): with its end shut down, a writer blocked on the
    // full socket returns, and the join waits for nothing.
    shutdown(pair[0], SHUT_RDWR);
    if (writer.joinable()) writer.join();
    channel->registerInput(nullptr);
    channel->registerOutput(nullptr);
    channel = nullptr;
    peer = nullptr;
    Dispatcher::instance(nullptr);
    delete loop;
    return served;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 2048) return 0;
    const bool binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<Served> whole = serve(bytes, binary, false);
    // A request header is three integers: twelve bytes in binary mode, six
    // in text (a digit and a blank each).
    FUZZ_CHECK(whole.size() * (binary ? 12 : 6) <= bytes.size());
    FUZZ_CHECK(serve(bytes, binary, true) == whole);
    return 0;
}
