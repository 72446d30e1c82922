// The event loop's transports against the plain system calls they wrap, side
// by side in one run:
//  - RPC round trips (request and equal-sized reply, binary mode) through the
//    RPC writer, the loop and the RPC reader, against a blocking-socket
//    ping-pong of the same sizes;
//  - bulk throughput read through a transparent socket channel served by the
//    loop, against a plain read() loop.
// The peer is a thread of this process speaking plain sockets.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/tiorpcreader.h"
#include "common/Dispatch/tiorpcwriter.h"
#include "common/Dispatch/tsockio.h"

namespace {

// Pairs each loop-side benchmark with a raw one doing the same work: rpcRoundTrip with
// rawPingPong, channelReadLoop with rawReadLoop. Each starts a Peer, whose thread accepts one
// connection and runs the serving function until the client's end goes away. Peer's destructor
// joins that thread, so a benchmark must close or shut down its connection before its Peer goes
// out of scope. The loop-side benchmarks share Dispatcher::instance() and drive it themselves,
// calling dispatch() until a callback has recorded the expected reply or byte count.
bool readExactly(int fd, char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, buffer + done, size - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool writeAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        // A stream socket may take only part of the data, so the rest is offered again from where
        // the last call stopped. SIGPIPE is ignored in main, so a closed peer shows up here as -1
        // and not as the end of the process.
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

void noDelay(int fd) {
    int one = 1;
    // With Nagle's algorithm on, a small write could wait for the acknowledgement of the one
    // before, and the round trips would measure that wait.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A listening socket on 127.0.0.1 whose every connection is served by its
// own thread running serve(fd).
class Peer {
  public:
    template <class Serve>
    explicit Peer(Serve serve) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, so the kernel picks a free one; getsockname below reads it
        // back for port().
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 8);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the socket already listens and port_ is set: a client can connect
        // before accept runs, because the connection waits in the backlog. The thread holds this,
        // so a Peer must stay where it was built.
        thread_ = std::thread([this, serve] {
            int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            noDelay(fd);
            serve(fd);
            close(fd);
        });
    }
    ~Peer() {
        // Returns only when serve has returned, which needs the client's end of the connection to
        // be gone.
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }

  private:
    int listener_;
    int port_;
    std::thread thread_;
};

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    noDelay(fd);
    return fd;
}

// ---- round trips

void rawPingPong(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    Peer peer([size](int fd) {
        std::vector<char> buffer(size);
        // The echo ends when the client closes its socket and readExactly returns false.
        while (readExactly(fd, buffer.data(), size) && writeAll(fd, buffer.data(), size)) {
        }
    });
    int fd = connectTo(peer.port());
    std::vector<char> buffer(size, 'p');
    for (auto _ : state) {
        writeAll(fd, buffer.data(), size);
        readExactly(fd, buffer.data(), size);
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}

// Answers the negotiation for binary mode in this host's order, then sends
// every request back as it came.  Like the raw peer it reads each frame
// with one call when the frame arrived whole.
void rpcEcho(int fd) {
    char letter;
    if (!readExactly(fd, &letter, 1)) return;
    writeAll(fd, "T", 1);
    if (!readExactly(fd, &letter, 1)) return;
    const char own = hostOrderLetter();
    writeAll(fd, &own, 1);
    std::vector<char> buffer(1 << 20);
    size_t held = 0;
    for (;;) {
        ssize_t n = read(fd, buffer.data() + held, buffer.size() - held);
        if (n <= 0) return;
        held += size_t(n);
        size_t start = 0;
        // Echoes every whole frame held. With 64-byte frames and 150 bytes held, two frames go
        // back, start becomes 128 and the last 22 bytes wait for the next read.
        while (held - start >= 4) {
            int32_t length;
            std::memcpy(&length, buffer.data() + start, 4);
            // The length counts the 12 header bytes too. A length of 0 would never advance start,
            // and a frame larger than the buffer could never become complete.
            if (length < 12 || size_t(length) > buffer.size()) return;
            if (held - start < size_t(length)) break;
            if (!writeAll(fd, buffer.data() + start, size_t(length))) return;
            start += size_t(length);
        }
        // Moves the unfinished frame to the front so the next read can append to it; memmove
        // because the two ranges may overlap.
        std::memmove(buffer.data(), buffer.data() + start, held - start);
        held -= start;
    }
}

class EchoReader : public TIORpcReader {
  public:
    explicit EchoReader(TIOrpcstream* stream, size_t size)
        : TIORpcReader(stream, 2), buffer_(size) {
        // The 1 matches the second argument of TIORpcOHeader in rpcRoundTrip, and the echo sends
        // it back unchanged.
        setHandler(1, &EchoReader::reply);
    }
    void connectionClosed(TransparentIO*) override { closed = true; }
    uint32_t lastNumber = 0;
    // Lets the waiting loop in rpcRoundTrip stop when the connection ends before a reply has come.
    bool closed = false;

  private:
    static void reply(TIORpcReader* reader, TIORpcIHeader* header, TIOrpcstream* stream) {
        auto* self = static_cast<EchoReader*>(reader);
        stream->read(self->buffer_.data(), header->length());
        // Set after the body has been read, so the waiting loop goes on only once the reply is
        // consumed.
        self->lastNumber = header->number();
    }
    std::vector<char> buffer_;
};

void rpcRoundTrip(benchmark::State& state) {
    const size_t size = size_t(state.range(0));  // whole request, header included
    Peer peer(rpcEcho);
    Dispatcher* loop = Dispatcher::instance();
    {
        TIORpcWriter writer(RString("127.0.0.1"), peer.port(), false, true);
        TransparentIOPtr channel = writer.stream()->rdbuf()->io();
        auto* socket = static_cast<TransparentSocketIO*>(channel.get())->socket().get();
        noDelay(socket->fd());
        EchoReader reader(writer.stream(), size);
        // The header takes 12 bytes of the size: an argument of 64 leaves a payload of 52, and the
        // frame matches the 64 bytes of the raw run.
        const std::vector<char> payload(size - 12, 'p');
        // Incremented before use, so the first request is 1 and the reader's initial lastNumber of
        // 0 cannot pass for its reply.
        uint32_t number = 0;
        for (auto _ : state) {
            *writer.stream() << TIORpcOHeader(++number, 1);
            writer.stream()->write(payload.data(), std::streamsize(payload.size()));
            writer.stream()->flush();
            while (reader.lastNumber != number && !reader.closed) loop->dispatch();
        }
        // The channel must not keep the reader as its input user once the reader is destroyed at
        // the end of this block.
        channel->registerInput(nullptr);
        // Makes the peer's read return 0, which ends rpcEcho and lets Peer's destructor join.
        shutdown(socket->fd(), SHUT_RDWR);
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- bulk input

constexpr size_t BULK = 64 << 20;
// BULK is an exact multiple, 1024 chunks, so sendBulk sends neither more nor less than BULK for
// each go byte.
constexpr size_t CHUNK = 64 << 10;

void sendBulk(int fd) {
    std::vector<char> chunk(CHUNK, 'b');
    char go;
    // One byte from the client releases one transfer, so no data of the next iteration can arrive
    // early and be counted in this one.
    while (readExactly(fd, &go, 1)) {
        for (size_t sent = 0; sent < BULK; sent += CHUNK) writeAll(fd, chunk.data(), CHUNK);
    }
}

void rawReadLoop(benchmark::State& state) {
    Peer peer(sendBulk);
    int fd = connectTo(peer.port());
    std::vector<char> buffer(CHUNK);
    for (auto _ : state) {
        writeAll(fd, "g", 1);
        size_t got = 0;
        while (got < BULK) {
            ssize_t n = read(fd, buffer.data(), buffer.size());
            if (n <= 0) break;
            got += size_t(n);
        }
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BULK));
}

struct BulkReader : TransparentIOUser {
    // Written with parentheses on the right because braces around CHUNK would mean a list of one
    // element, not a size.
    std::vector<char> buffer = std::vector<char>(CHUNK);
    size_t got = 0;
    void inputReady(TransparentIO* io) override {
        // Takes at most one chunk per call; what is left is for a later dispatch.
        int n = io->read(buffer.data(), int(buffer.size()));
        if (n > 0) got += size_t(n);
    }
    void outputReady(TransparentIO*) override {}
};

void channelReadLoop(benchmark::State& state) {
    Peer peer(sendBulk);
    int fd = connectTo(peer.port());
    SmartPtr<TransparentSocketIO> channel(
        new TransparentSocketIO(SmartPtr<Socket>(new Socket(fd))));
    Dispatcher* loop = Dispatcher::instance();
    BulkReader reader;
    for (auto _ : state) {
        channel->write("g", 1);
        reader.got = 0;
        // Registered after got is reset, and withdrawn after each transfer, so the reader is never
        // left registered when it goes out of scope.
        channel->registerInput(&reader);
        while (reader.got < BULK) loop->dispatch();
        channel->registerInput(nullptr);
    }
    shutdown(fd, SHUT_RDWR);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BULK));
}

}  // namespace

// Wall-clock time is used because much of each iteration is spent waiting for the peer thread,
// which this thread's processor time would not show.
BENCHMARK(rawPingPong)->Arg(64)->Arg(1024)->Arg(16384)->UseRealTime();
BENCHMARK(rpcRoundTrip)->Arg(64)->Arg(1024)->Arg(16384)->UseRealTime();
BENCHMARK(rawReadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(channelReadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
