// Document insertion speed and memory: one document (1 GiB by default)
// inserted by the document inserter from a file on disk and from a tar
// archive entry, side by side with a raw copy of the same bytes to the same
// cache (a plain socket, the cache header, 64 KiB reads of the file and
// blocking writes, then PUTDOCUMENT).  The peer is the loopback test server
// (tests/server) capturing uploads to files, so every mode pays for the
// same receiver; the modes alternate in each repetition, best and median
// are printed with the ratio to the raw copy.  Peak memory is measured in a
// forked child for a 10 MB and for the large document, from disk and from
// tar: it must not grow with the document.
//
//   bench_insdoc [--mb N] [--reps R]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/communication/odstub.h"
#include "support/peerprocess.h"
#include "tools/qdwebload/insdoc.h"
#include "tools/upload/tfileio.h"

namespace {

const size_t kPiece = 64 * 1024;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A file of `bytes` bytes of a pattern that changes every 4 KiB.
bool makeFile(const std::string& path, size_t bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> piece(kPiece);
    for (size_t at = 0; fd >= 0 && at < bytes; at += kPiece) {
        for (size_t i = 0; i < kPiece; ++i) piece[i] = char(((at + i) >> 12) * 31 + i);
        const size_t n = std::min(kPiece, bytes - at);
        if (write(fd, piece.data(), n) != ssize_t(n)) return false;
    }
    return fd >= 0 && close(fd) == 0;
}

bool readUntilNul(int fd) {
    char c;
    while (read(fd, &c, 1) == 1)
        if (c == '\0') return true;
    return false;
}

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// The raw copy: a new object's content written by a plain loop.
bool rawCopy(OdStub& stub, const std::string& path, size_t bytes, ObjectID id) {
    INETAddress cache;
    if (!stub.dcServerAddress(cache)) return false;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(cache.port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    static const char hello[] = "ODHDR\nver=1\ntype=7\nZ=0\n";
    const std::string header =
        "ODHDR\nver=1\ntype=7\nsz=" + std::to_string(bytes) + "\nref=2\nZ=0\n" + '\0';
    socklen_t length = sizeof address;
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              writeAll(fd, hello, sizeof hello) && readUntilNul(fd) &&
              getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
              writeAll(fd, header.data(), header.size());
    const int file = open(path.c_str(), O_RDONLY);
    static std::vector<char> buffer(kPiece);
    for (ssize_t n; ok && (n = read(file, buffer.data(), kPiece)) > 0;)
        ok = writeAll(fd, buffer.data(), size_t(n));
    close(file);
    ok = ok && stub.putDocument(RString("127.0.0.1"), ntohs(address.sin_port), id, RString());
    close(fd);
    return ok;
}

bool insert(OdStub& stub, TFileIO& files, const std::string& path) {
    InsDoc doc(&stub, &files);
    doc.setParentId(ObjectID(uint32_t(0x100)));
    doc.setDocumentType("Generic");
    doc.addName("bench");
    const bool ok = doc.flush(path.c_str());
    if (!ok) std::fprintf(stderr, "flush: %s\n", doc.errorMessage().c_str());
    return ok;
}

// Peak resident memory (KiB) of a child that inserts one document.
long peakOf(int port, const std::string& path, const std::string& archive) {
    const pid_t child = fork();
    if (child == 0) {
        OdStubPtr stub = new OdStub("alice", "wonder", "127.0.0.1", port, true, false, false,
                                    OdStub::CLIENT_VERSION, 0);
        TFileIO files;
        if (!archive.empty()) files.setArchive(TarPtr(new Tar(archive.c_str(), O_RDONLY, 0)));
        _exit(insert(*stub, files, path) ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || status != 0) return -1;
    return usage.ru_maxrss;
}

void clearCapture(const std::string& directory) {
    std::system(("rm -f '" + directory + "'/*").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    size_t mb = 1024;
    int reps = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--mb") mb = size_t(std::max(1, std::atoi(argv[i + 1])));
        if (std::string(argv[i]) == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
    }
    const size_t bytes = mb << 20;
    char name[] = "/tmp/qdw-bench-XXXXXX";
    if (!mkdtemp(name)) return 1;
    const std::string root = name, capture = root + "/capture";
    mkdir(capture.c_str(), 0700);
    const std::string big = root + "/big", small = root + "/small";
    if (!makeFile(big, bytes) || !makeFile(small, 10u << 20)) return 1;
    const std::string archive = root + "/docs.tar";
    if (std::system(("tar --format=gnu -cf '" + archive + "' -C '" + root + "' big small").c_str()))
        return 1;

    Dispatcher loop;
    Dispatcher::instance(&loop);
    int status = 0;
    {
        TestServer server({"native", "--user", "alice:wonder", "--dcache", "--idle-timeout", "600",
                           "--upload-capture", capture});
        if (!server.ok()) {
            std::fprintf(stderr, "no test server\n");
            return 1;
        }
        OdStubPtr stub = new OdStub("alice", "wonder", "127.0.0.1", server.port(), true, false,
                                    false, OdStub::CLIENT_VERSION, 0);
        TFileIO disk, tar;
        tar.setArchive(TarPtr(new Tar(archive.c_str(), O_RDONLY, 0)));
        const char* const modes[] = {"raw copy", "InsDoc disk", "InsDoc tar"};
        std::vector<double> seconds[3];
        for (int rep = 0; rep < reps && status == 0; ++rep) {
            for (int mode = 0; mode < 3; ++mode) {
                const double start = now();
                const bool ok = mode == 0   ? rawCopy(*stub, big, bytes, ObjectID(uint32_t(0x101)))
                                : mode == 1 ? insert(*stub, disk, big)
                                            : insert(*stub, tar, "big");
                if (!ok) status = 1;
                seconds[mode].push_back(now() - start);
                clearCapture(capture);
            }
        }
        std::printf("document of %zu MB, %d repetitions, MB/s best / median (ratio to raw)\n", mb,
                    reps);
        const double rawBest = *std::min_element(seconds[0].begin(), seconds[0].end());
        const double rawMedian = median(seconds[0]);
        for (int mode = 0; mode < 3; ++mode) {
            const double best = *std::min_element(seconds[mode].begin(), seconds[mode].end());
            const double mid = median(seconds[mode]);
            std::printf("  %-12s %8.1f / %8.1f   (%.2fx / %.2fx)\n", modes[mode], mb / best,
                        mb / mid, rawBest / best, rawMedian / mid);
        }
        std::printf("peak memory (KiB) of one insertion: 10 MB / %zu MB\n", mb);
        for (bool fromTar : {false, true}) {
            const long a = peakOf(server.port(), fromTar ? "small" : small, fromTar ? archive : "");
            clearCapture(capture);
            const long b = peakOf(server.port(), fromTar ? "big" : big, fromTar ? archive : "");
            clearCapture(capture);
            std::printf("  %-12s %8ld / %8ld\n", fromTar ? "tar" : "disk", a, b);
        }
        FILE* load = std::fopen("/proc/loadavg", "r");
        char text[128] = "";
        if (load && std::fgets(text, sizeof text, load)) std::printf("load average: %s", text);
        if (load) std::fclose(load);
    }
    Dispatcher::instance(nullptr);
    std::system(("rm -rf '" + root + "'").c_str());
    return status;
}
