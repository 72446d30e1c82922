// A tree of many small files uploaded by the qdwebload program, from disk
// and from a tar archive of it, against the loopback test server: the time
// per file for 10^3 and 10^4 files (it must stay flat), the native requests
// per file and the document-cache connections per document, both counted
// at the server.
//
//   bench_qdwebload [--files N ...]   (default 1000 10000)

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"

namespace {

const char kProgram[] = QD_BINARY_DIR "/src/tools/qdwebload/qdwebload";

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// count files of a few hundred bytes, 100 to a directory.
bool makeTree(const std::string& tree, int count) {
    // The tree directory must not exist yet: mkdir fails on an existing one, and nothing is
    // written.
    if (mkdir(tree.c_str(), 0755) != 0) return false;
    for (int i = 0; i < count; ++i) {
        const std::string directory = tree + "/d" + std::to_string(i / 100);
        // A directory is made just before its first file. File 250 belongs in d2, which was made
        // when i was 200.
        if (i % 100 == 0 && mkdir(directory.c_str(), 0755) != 0) return false;
        std::ofstream out(directory + "/f" + std::to_string(i) + ".txt");
        for (int line = 0; line < 8; ++line) out << "file " << i << " line " << line << "\n";
    }
    return true;
}

struct Result {
    // Stays negative unless the program exits with status 0, which is how main tells a failed run
    // from a measured one.
    double seconds = -1;
    size_t requests = 0;
    size_t connections = 0;
    size_t uploads = 0;
};

Result upload(const std::string& root, const std::vector<std::string>& source) {
    Result result;
    const std::string capture = root + "/capture";
    // The disk run and the tar run of one count share the same root, so the capture directory is
    // emptied before each.
    std::system(("rm -rf '" + capture + "' && mkdir '" + capture + "'").c_str());
    // Each call starts its own server, so the event counts read below belong to this run alone.
    TestServer server({"native", "--shared-store", "--user", "alice:wonder", "--dcache",
                       "--idle-timeout", "600", "--upload-capture", capture});
    if (!server.ok()) return result;
    // With exec the program takes the shell's place, so the exit status collected below is its
    // own.
    std::string command = std::string("exec '") + kProgram + "' -qdhost 127.0.0.1 -qdport " +
                          std::to_string(server.port()) + " -identify 'alice wonder' -logfile '" +
                          root + "/run.log'";
    for (const std::string& arg : source) command += " '" + arg + "'";
    // The clock starts after the server is up but before the process is created, so the program's
    // own startup is part of the time per file.
    const double start = now();
    PeerProcess process({"/bin/sh", "-c", command});
    process.readRest(3600 * 1000);
    if (process.wait(3600 * 1000) != 0) return result;
    result.seconds = now() - start;
    result.requests = server.events("request", 0).size();
    result.connections = server.events("dcache_accepted", 0).size();
    result.uploads = server.events("upload", 0).size();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    // Arguments are read in pairs, so a last --files with no number after it is ignored, and a
    // pair with another name is skipped.
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--files") counts.push_back(std::atoi(argv[i + 1]));
    if (counts.empty()) counts = {1000, 10000};
    std::printf("%8s %6s %12s %14s %16s\n", "files", "from", "ms per file", "requests/file",
                "cache conn./doc");
    int status = 0;
    for (int count : counts) {
        // A writable array, because mkdtemp puts the final name in place of the X characters.
        char name[] = "/tmp/qdw-benchtree-XXXXXX";
        if (!mkdtemp(name)) return 1;
        const std::string root = name, tree = root + "/tree", archive = root + "/tree.tar";
        // Archiving from inside the tree gives entry names such as d0/f0.txt. The archive lies
        // beside the tree, not in it, so it never packs itself.
        if (!makeTree(tree, count) ||
            std::system(("cd '" + tree + "' && tar -cf '" + archive + "' *").c_str()) != 0)
            return 1;
        for (bool fromTar : {false, true}) {
            const Result r =
                fromTar ? upload(root, {"-tarfile", archive}) : upload(root, {"-basedir", tree});
            // Exit status 0 is not enough: the server must also have seen one upload for each
            // file, or the averages would describe a partial run.
            if (r.seconds < 0 || r.uploads != size_t(count)) {
                std::fprintf(stderr, "run failed (%zu uploads)\n", r.uploads);
                status = 1;
                continue;
            }
            // For 1000 files, 2.5 seconds print as 2.500 ms per file, and 3000 requests as 3.00
            // per file.
            std::printf("%8d %6s %12.3f %14.2f %16.2f\n", count, fromTar ? "tar" : "disk",
                        1000.0 * r.seconds / count, double(r.requests) / count,
                        double(r.connections) / r.uploads);
        }
        std::system(("rm -rf '" + root + "'").c_str());
    }
    // Where /proc/loadavg cannot be opened the line is left out, and the exit status does not
    // change.
    FILE* load = std::fopen("/proc/loadavg", "r");
    char text[128] = "";
    if (load && std::fgets(text, sizeof text, load)) std::printf("load average: %s", text);
    if (load) std::fclose(load);
    return status;
}
