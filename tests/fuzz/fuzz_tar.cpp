// The uploaders' tar reader: the input is an archive, read with names as
// stored and with names normalised (as qdwebload reads them). Its index is
// read without harm; every listing names each member once, implied
// directories included; with normalised names each directory listed opens
// and no listed path leaves the archive's root; each file listed reads
// back the size the index gives, the same bytes in small and in large
// pieces, and never more than the archive holds.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/upload/tar.h"

namespace {

std::string readEntry(Tar& tar, const RString& name, unsigned piece, size_t limit) {
    std::string out;
    if (!tar.open(name, false, 0)) return "<not opened>";
    std::vector<char> buffer(piece);
    int n;
    while ((n = tar.read(buffer.data(), piece)) > 0) {
        out.append(buffer.data(), static_cast<size_t>(n));
        FUZZ_CHECK(out.size() <= limit);
    }
    tar.close();
    return out;
}

std::string withoutFinalSlash(const std::string& name) {
    return !name.empty() && name.back() == '/' ? name.substr(0, name.size() - 1) : name;
}

// No component is empty, "." or "..": the path stays inside the root.
bool staysInside(const std::string& path) {
    const std::string inner = withoutFinalSlash(path);
    size_t start = 0;
    for (;;) {
        const size_t end = inner.find('/', start);
        const std::string component = inner.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

struct Walk {
    Tar& tar;
    size_t archiveSize;
    bool normalised;
    int budget = 2000;  // names looked at, over the whole walk

    // directory: "" for the root, else a full path ending in "/".
    void listing(const std::string& directory, int depth) {
        if (depth > 64 || budget <= 0) return;
        // Names as stored may spell a directory that no listing answers
        // to ("/a/" lists "a/" in the root).
        const bool opened = tar.openDir(RString("/") + directory.c_str());
        FUZZ_CHECK(opened || !normalised);
        if (!opened) return;
        std::vector<std::string> names;
        std::set<std::string> seen;
        for (RString name = tar.readDir(); !name.isEmpty() && budget > 0; name = tar.readDir()) {
            --budget;
            const std::string text(name.c_str(), size_t(name.length()));
            FUZZ_CHECK(seen.insert(withoutFinalSlash(text)).second);
            names.push_back(text);
        }
        tar.closeDir();
        for (const std::string& name : names) member(directory + name, depth);
    }

    void member(const std::string& full, int depth) {
        if (normalised) FUZZ_CHECK(staysInside(full));
        const RString path = RString("/") + full.c_str();
        if (full.back() == '/') {
            listing(full, depth + 1);
        } else if (tar.isFile(path)) {
            const std::string large = readEntry(tar, path, 100000, archiveSize);
            FUZZ_CHECK(readEntry(tar, path, 7, archiveSize) == large);
            FUZZ_CHECK(static_cast<long>(large.size()) == tar.size(path));
        }
    }
};

void walkArchive(int fd, size_t size, bool normalised) {
    FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
    Tar tar(dup(fd));
    tar.normaliseNames(normalised);
    Walk walk{tar, size, normalised};
    walk.listing("", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 200000) return 0;
    const int fd = memfd_create("fuzz.tar", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, bytes, size) == static_cast<ssize_t>(size));
    walkArchive(fd, size, false);
    walkArchive(fd, size, true);
    close(fd);
    return 0;
}
