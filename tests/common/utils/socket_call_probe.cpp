// Reads replies the way one kind of socket read does, for a test that counts
// the system calls of each read under strace:
//
//   socket_call_probe blocking|waiting|idle ROUNDS [filled]
//   socket_call_probe standard ROUNDS
//
// Each round the main thread sends a one-byte request and reads the reply.
// The peer is a thread (strace without -f leaves it untraced) that answers
// only once the main thread sleeps in the kernel: the reply is never there
// when the read begins, as against a real server. With "filled" a reply is
// one byte more than a read asks, so the second read follows one that filled
// its buffer. getppid() marks the beginning and the end of the rounds in the
// trace. Exits 0 when every reply came whole. "standard" writes ROUNDS
// short lines to standard error through writeStandard instead, between the
// same marks.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "common/utils/idlesocket.h"
#include "common/utils/socket.h"
#include "common/utils/standardoutput.h"

namespace {

const int kAsked = 64;

// Waits until the thread sleeps in the kernel (state S in its stat line).
void waitUntilAsleep(long threadId) {
    const std::string path = "/proc/self/task/" + std::to_string(threadId) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        const std::string stat((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') return;
        std::this_thread::yield();
    }
}

// A listener on a free port of 127.0.0.1; -1 on failure.
int listenLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

void answer(int fd, long reader, int rounds, int replySize) {
    const std::string reply(size_t(replySize), 'r');
    for (int i = 0; i < rounds; ++i) {
        char request;
        if (::read(fd, &request, 1) != 1) return;
        waitUntilAsleep(reader);
        if (::write(fd, reply.data(), reply.size()) != ssize_t(reply.size())) return;
    }
}

// Reads one reply of size bytes through read(), kAsked at a time; false
// when it did not come.
template <class Read>
bool readReply(Read read, int size) {
    char buffer[kAsked];
    for (int got = 0; got < size;) {
        const int n = read(buffer, kAsked);
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(
            stderr,
            "usage: socket_call_probe blocking|waiting|idle ROUNDS [filled] | standard ROUNDS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int rounds = std::atoi(argv[2]);
    if (mode == "standard") {
        bool all = true;
        ::getppid();
        for (int i = 0; i < rounds; ++i) all = writeStandard(STDERR_FILENO, "line\n", 5) && all;
        ::getppid();
        return all ? 0 : 1;
    }
    const bool filled = argc == 4 && std::strcmp(argv[3], "filled") == 0;
    const int replySize = filled ? kAsked + 1 : kAsked / 2;
    const long reader = ::syscall(SYS_gettid);

    int ours = -1, theirs = -1;
    IdleLimitSocket idle;
    if (mode == "idle") {
        int port = 0;
        const int listener = listenLoopback(port);
        if (listener < 0 || !idle.connectWithin("127.0.0.1", port, 10)) return 1;
        theirs = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        ours = idle.fd();
    } else {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;
        ours = pair[0];
        theirs = pair[1];
    }
    if (theirs < 0) return 1;
    Socket socket;
    if (mode != "idle") socket.attach(ours);
    if (mode == "waiting" && !socket.keepDescriptorBlocking(true)) return 1;

    std::thread peer(answer, theirs, reader, rounds, replySize);
    const timeval limit{30, 0};
    bool whole = true;
    ::getppid();
    for (int i = 0; i < rounds && whole; ++i) {
        whole = ::send(ours, "q", 1, 0) == 1;
        if (mode == "waiting")
            whole =
                whole && readReply([&](char* b, int n) { return socket.readWaiting(b, n, &limit); },
                                   replySize);
        else if (mode == "idle")
            whole = whole && readReply([&](char* b, int n) { return idle.read(b, n); }, replySize);
        else
            whole =
                whole && readReply([&](char* b, int n) { return socket.read(b, n); }, replySize);
    }
    ::getppid();
    peer.join();
    ::close(theirs);
    return whole ? 0 : 1;
}
