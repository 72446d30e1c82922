// The uploaders' tar reader: the input is an archive. Its index is read
// without harm; each file listed reads back the size the index gives, the
// same bytes in small and in large pieces, and never more than the archive
// holds.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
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

void walk(Tar& tar, const RString& directory, size_t archiveSize, int depth) {
    if (depth > 8 || !tar.openDir(directory)) return;
    std::vector<RString> names;
    for (int i = 0; i < 1000; ++i) {
        const RString name = tar.readDir();
        if (name.isEmpty()) break;
        names.push_back(name);
    }
    tar.closeDir();
    for (const RString& name : names) {
        const RString path = directory.isEmpty() || directory == RString("/")
                                 ? RString("/") + name
                                 : directory + RString("/") + name;
        if (tar.isDir(path)) {
            walk(tar, path, archiveSize, depth + 1);
        } else if (tar.isFile(path)) {
            const std::string large = readEntry(tar, path, 100000, archiveSize);
            FUZZ_CHECK(readEntry(tar, path, 7, archiveSize) == large);
            if (large != "<not opened>")
                FUZZ_CHECK(static_cast<long>(large.size()) == tar.size(path));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 200000) return 0;
    const int fd = memfd_create("fuzz.tar", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, bytes, size) == static_cast<ssize_t>(size));
    FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
    Tar tar(fd);
    walk(tar, RString("/"), size, 0);
    return 0;
}
