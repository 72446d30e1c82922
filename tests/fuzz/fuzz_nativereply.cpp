// The native stub's reply reader, whole: a stub connects to a peer thread on
// 127.0.0.1, which negotiates the stream and answers READY (version 752),
// and then, at the stub's next command, sends the input's reply bytes and
// closes. The first byte picks text or binary mode and compressed replies,
// the second the type of the one request the stub waits for (number 101).
// Properties: the wait ends with a record; the same bytes sent one per
// write give the same record; without compression nothing in the record
// holds more than the reply bytes can spell.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/communication/nativepeer.h"
#include "common/communication/odreader.h"
#include "common/communication/odrequest.h"
#include "common/communication/odstub.h"
#include "fuzz/fuzz_check.h"

namespace {

const int32_t kRequestNumber = 101;
const int kPeerWaitMs = 5000;

// A stub that connects and shakes hands but does not identify.
class ReplyStub : public OdStub {
  public:
    ReplyStub(int port, bool binary)
        : OdStub("127.0.0.1", port, binary, false, false, CLIENT_VERSION, 5, true) {}
};

class Listener {
  public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        FUZZ_CHECK(listen(fd_, 4) == 0);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    int fd() const { return fd_; }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// One connection of the peer: every wait is bounded, so a client that stops
// talking ends it.
class PeerConnection {
  public:
    PeerConnection(int fd, bool binary) : fd_(fd), binary_(binary) {
        // Replies sent a byte per write go out at once, not held for the
        // acknowledgement of the one before.
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        quickAck();
    }
    // The stub writes its handshake letter and its first request in two
    // small writes; acknowledging at once lets the second go without the
    // delayed acknowledgement's wait (the flag lasts until the next read).
    void quickAck() const {
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    ~PeerConnection() { close(fd_); }

    bool readable() const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, kPeerWaitMs) > 0;
    }
    bool readExactly(std::string& out, size_t n) const {
        while (out.size() < n) {
            if (!readable()) return false;
            char block[4096];
            const ssize_t got = recv(fd_, block, std::min(sizeof block, n - out.size()), 0);
            if (got <= 0) return false;
            quickAck();
            out.append(block, size_t(got));
        }
        return true;
    }
    void send(const std::string& bytes, bool bytewise) const {
        const size_t step = bytewise ? 1 : bytes.size();
        for (size_t at = 0; at < bytes.size(); at += step)
            if (::send(fd_, bytes.data() + at, std::min(step, bytes.size() - at), MSG_NOSIGNAL) <=
                0)
                return;
    }
    // Ends the output and waits for the client to close its end.
    void finish() const {
        shutdown(fd_, SHUT_WR);
        for (int reads = 0; reads < 1000 && readable(); ++reads) {
            char block[4096];
            if (recv(fd_, block, sizeof block, 0) <= 0) return;
        }
    }
    // The type of the next request frame, or -1 when there is none.
    long nextRequestType() const {
        std::string head;
        const size_t width = binary_ ? 4 : 11;
        if (!readExactly(head, width)) return -1;
        uint32_t length = 0;
        if (binary_) {
            for (int i = 0; i < 4; ++i) length |= uint32_t(uint8_t(head[size_t(i)])) << (8 * i);
        } else {
            length = uint32_t(std::strtoul(head.c_str(), nullptr, 10));
        }
        std::string rest;
        // A request holds at least its number and type.
        const size_t least = width + (binary_ ? 8 : 4);
        if (length < least || length > 65536 || !readExactly(rest, length - width)) return -1;
        if (binary_) {
            uint32_t type = 0;
            for (int i = 0; i < 4; ++i) type |= uint32_t(uint8_t(rest[size_t(4 + i)])) << (8 * i);
            return long(type);
        }
        char* end = nullptr;
        std::strtoul(rest.c_str(), &end, 10);
        return long(std::strtoul(end, nullptr, 10));
    }

  private:
    int fd_;
    bool binary_;
};

// The peer's side of one exchange.
void servePeer(int listener, bool binary, bool compress, const std::string& reply, bool bytewise) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, kPeerWaitMs) <= 0) return;
    const PeerConnection peer(accept(listener, nullptr, nullptr), binary);
    peer.send(binary ? "T" : "F", false);
    std::string letter;
    if (!peer.readExactly(letter, 1)) return;
    if (binary) {
        peer.send("l", false);
        if (!peer.readExactly(letter, 2)) return;
    }
    const WireMode mode{binary, false};
    for (int frames = 0; frames < 8; ++frames) {
        const long type = peer.nextRequestType();
        if (type < 0) return;
        if (type == 25) {
            WireFrame ready(mode);
            ready.i32(0);
            peer.send(ready.frame(OdStub::CLIENT_VERSION | (compress ? 1u << 30 : 0), 25), false);
        } else if (type == 26) {
            peer.send(reply, bytewise);
            peer.finish();
            return;
        }
    }
}

struct Outcome {
    bool ok;
    int32_t error;
    int32_t count;
    uint32_t id, id2;
    std::string text, objectText;
    std::vector<uint32_t> ids;
    std::vector<int32_t> lengths;
    bool hasLengths;
    int ftCount;
    int state;
    bool operator==(const Outcome& o) const {
        return ok == o.ok && error == o.error && count == o.count && id == o.id && id2 == o.id2 &&
               text == o.text && objectText == o.objectText && ids == o.ids &&
               lengths == o.lengths && hasLengths == o.hasLengths && ftCount == o.ftCount &&
               state == o.state;
    }
};

// False when the stub could not connect and shake hands. The reply bytes
// play no part before the stub's command, so such a run (on a loaded machine
// a connect can fail) says nothing about the reader and is left out.
bool exchange(const Listener& listener, bool binary, bool compress, int32_t type,
              const std::string& reply, bool bytewise, Outcome& outcome) {
    std::thread peer(servePeer, listener.fd(), binary, compress, std::cref(reply), bytewise);
    bool connected = false;
    {
        ReplyStub stub(listener.port(), binary);
        connected = stub.state() == 0;
        if (connected) {
            FUZZ_CHECK(stub.compress() == compress);
            FUZZ_CHECK(stub.newRequest_(kRequestNumber, type) != nullptr);
            stub.commandNoReply("next");
            std::unique_ptr<Request> record(stub.waitRequ(kRequestNumber, type));
            FUZZ_CHECK(record != nullptr);
            outcome = Outcome{
                record->ok,
                record->error,
                record->count,
                record->id.id(),
                record->id2.id(),
                std::string(record->text.c_str(), size_t(record->text.length())),
                std::string(record->objectText.c_str(), size_t(record->objectText.length())),
                {},
                record->lengths,
                record->hasLengths,
                record->ftList.count(),
                stub.state()};
            for (const ObjectID& id : record->ids) outcome.ids.push_back(id.id());
        } else {
            std::fprintf(stderr, "nativereply: no connection (state %d), run left out\n",
                         stub.state());
        }
    }
    peer.join();
    return connected;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::signal(SIGPIPE, SIG_IGN);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    setenv("HOME", "/nonexistent", 1);
    unsetenv("ODCOMPRESS");
    unsetenv("ODDISTRIBUTED");
    unsetenv("QD_IDLE_TIMEOUT");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 2048) return 0;
    static const Listener listener;
    const bool binary = data[0] & 1;
    const bool compress = data[0] & 2;
    const int32_t type = int32_t(data[1] % ODReader::TABLE_SIZE);
    const std::string reply(reinterpret_cast<const char*>(data) + 2, size - 2);

    Outcome whole{}, bytewise{};
    if (!exchange(listener, binary, compress, type, reply, false, whole)) return 0;
    if (!exchange(listener, binary, compress, type, reply, true, bytewise)) return 0;
    FUZZ_CHECK(bytewise == whole);
    if (!compress) {
        // An id takes four bytes in binary mode, a digit and a blank in text.
        FUZZ_CHECK(whole.ids.size() * (binary ? 4 : 2) <= reply.size());
        FUZZ_CHECK(whole.text.size() + whole.objectText.size() <= reply.size());
        FUZZ_CHECK(whole.lengths.size() * (binary ? 4 : 2) <= reply.size());
    }
    return 0;
}
