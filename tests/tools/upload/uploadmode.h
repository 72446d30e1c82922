#ifndef QD_TESTS_TOOLS_UPLOAD_UPLOADMODE_H
#define QD_TESTS_TOOLS_UPLOAD_UPLOADMODE_H

// The four ways the end-of-run tests upload one tree: qdupload over the
// native protocol and over QDTP, qdwebload from the folder www and from its
// archive www.tar (both in the run's folder), each against a loopback test
// server that keeps what the read-back asks for.

#include <dirent.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace uploadmode {

constexpr char kQdupload[] = QD_BINARY_DIR "/src/tools/qdupload/qdupload";
constexpr char kQdwebload[] = QD_BINARY_DIR "/src/tools/qdwebload/qdwebload";

struct Mode {
    const char* name;
    bool webload;
    bool qdtp;
    bool tar;

    const char* program() const { return webload ? kQdwebload : kQdupload; }
};

constexpr Mode kQduploadNative{"qdupload native", false, false, false};
constexpr Mode kQduploadQdtp{"qdupload qdtp", false, true, false};
constexpr Mode kQdwebloadDisk{"qdwebload disk", true, false, false};
constexpr Mode kQdwebloadTar{"qdwebload tar", true, false, true};
constexpr Mode kModes[] = {kQduploadNative, kQduploadQdtp, kQdwebloadDisk, kQdwebloadTar};
// The modes that upload a tree from the disk.
constexpr Mode kDiskModes[] = {kQduploadNative, kQduploadQdtp, kQdwebloadDisk};

// The test server's arguments for the mode, then `more`.
inline std::vector<std::string> serverArguments(const Mode& mode,
                                                const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {mode.qdtp ? "qdtp" : "native", "--shared-store"};
    // The anchors get their kind as a server gives it, which the read-back
    // asks for.
    if (!mode.qdtp) arguments.insert(arguments.end(), {"--dcache", "--anchor-records"});
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The mode's program and its way to the server at `port`: -qdport, and
// -qdtp or qdwebload's -qdhost.
inline std::vector<std::string> connectionArguments(const Mode& mode, int port) {
    std::vector<std::string> args = {mode.program(), "-qdport", std::to_string(port)};
    if (mode.qdtp) args.push_back("-qdtp");
    if (mode.webload) args.insert(args.end(), {"-qdhost", "127.0.0.1"});
    return args;
}

// The command line of the mode's upload of the tree to the server at
// `port`, the program first, with the statistics.
inline std::vector<std::string> programArguments(const Mode& mode, int port) {
    std::vector<std::string> args = {mode.program(), "-qdport", std::to_string(port),
                                     "-statistics"};
    if (mode.qdtp) args.push_back("-qdtp");
    if (mode.webload) args.insert(args.end(), {"-qdhost", "127.0.0.1"});
    if (mode.tar)
        args.insert(args.end(), {"-tarfile", "www.tar"});
    else
        args.insert(args.end(), {"-basedir", "www"});
    return args;
}

// The names of the record files (".rec") in an uploader's record folder;
// none where the folder does not exist.
inline std::vector<std::string> recordFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rec") == 0) found.push_back(name);
    }
    ::closedir(dir);
    return found;
}

// The environment the uploaders read, fixed for a test: HOME, the state
// folder (empty: XDG_STATE_HOME unset, the one under HOME then), the
// temporary folder of the fallback record, the time zone, the locale, and
// none of the settings that would change a run.
inline void fixEnvironment(const std::string& home, const std::string& state,
                           const std::string& temporary) {
    for (const char* name : {"QDUSER", "QDHOST", "QDPORT", "QDLANGUAGE", "QDPARENT", "QDVERBOSE",
                             "QD_IDLE_TIMEOUT", "ODCOMPRESS", "ODDISTRIBUTED"})
        unsetenv(name);
    setenv("HOME", home.c_str(), 1);
    if (state.empty())
        unsetenv("XDG_STATE_HOME");
    else
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    setenv("TMPDIR", temporary.c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
}

}  // namespace uploadmode

#endif
