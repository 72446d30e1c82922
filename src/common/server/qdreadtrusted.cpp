#include "common/server/qdreadtrusted.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <vector>

#include "common/utils/environ.h"
#include "common/utils/filestat.h"
#include "common/utils/guardedpath.h"
#include "common/utils/plainfile.h"
#include "common/utils/verbose.h"

namespace {

void trace(const char* text, const RString& detail = RString(), const char* after = "") {
    if (verboseFlag) std::cerr << text << detail << after << std::endl;
}

}  // namespace

QDReadTrusted::QDReadTrusted() {
    RString directory;
    if (Environ::getenv("DIRdbs", directory)) {
        trace("QDReadTrusted::QDReadTrusted(): $DIRdbs set (was: ", directory, ")");
        // An empty value would make "/.trusted" a candidate.
        if (!directory.isEmpty()) candidates_.insert(directory + "/.trusted");
    }
    RString home;
    if (Environ::getenv("HOME", home)) {
        candidates_.insert(home + "/lumistore/.trusted");
        candidates_.insert(home + "/lumioracle/.trusted");
    } else {
        trace("QDReadTrusted::QDReadTrusted(): $HOME not set");
    }
}

bool QDReadTrusted::isPrivate(const struct stat& status) {
    const uid_t owner = status.st_uid;
    return S_ISREG(status.st_mode) && (owner == geteuid() || owner == 0) &&
           (status.st_mode & 077) == 0;
}

int QDReadTrusted::read(RString& content) {
    trace("QDReadTrusted::read()");
    RString best;
    time_t bestTime = 0;
    for (const RString& candidate : candidates_) {
        FileStat status;
        if (!status.load(candidate)) {
            trace("QDReadTrusted::read(): could not stat file ", candidate);
            continue;
        }
        if (!isPrivate(status.status())) {
            trace("QDReadTrusted::read(): ignoring file that is not private to the user: ",
                  candidate);
            continue;
        }
        if (status.status().st_mtime > bestTime) {
            best = candidate;
            bestTime = status.status().st_mtime;
        }
    }
    if (best.isEmpty()) {
        trace("QDReadTrusted::read(): no file");
        return NO_FILE;
    }
    return read_file_(best, content);
}

// HOME and DIRdbs may name a folder others may write in: the file is
// opened as the kernel's guards for such folders would open it, whatever
// the machine sets, so that another user's link there never makes a private
// file of the user's the trusted one, and a FIFO put in its place between
// the look and the open never holds the program in the open.
int QDReadTrusted::read_file_(const RString& path, RString& content) {
    std::string problem;
    bool refused = false;
    const int fd = openGuarded(path.c_str(), GuardedKind::kFile, problem, refused);
    if (fd < 0) {
        error_ = refused ? EACCES : errno;
        trace("QDReadTrusted::read_file_(): could not open file ", path,
              (" (" + problem + ")").c_str());
        return CANNOT_ACCESS;
    }
    PlainFile file(fd);
    // The file may have changed since it was chosen: check what was opened.
    struct stat status;
    if (fstat(file.fd(), &status) != 0 || !isPrivate(status)) {
        error_ = EACCES;
        trace("QDReadTrusted::read_file_(): ignoring file that is not private to the user: ", path);
        return CANNOT_ACCESS;
    }
    const long size = file.seek(0, SEEK_END);
    if (size < 0) {
        error_ = file.error();
        trace("QDReadTrusted::read_file_(): could not seek to end of file ", path);
        return CANNOT_ACCESS;
    }
    if (size == 0) {
        trace("QDReadTrusted::read_file_(): null length file ", path);
        return EMPTY;
    }
    if (file.seek(0, SEEK_SET) < 0) {
        error_ = file.error();
        trace("QDReadTrusted::read_file_(): could not seek to beginning of file ", path);
        return CANNOT_ACCESS;
    }
    std::vector<char> buffer(static_cast<size_t>(size));
    long got = 0;
    while (got < size) {
        const int n =
            file.read(buffer.data() + got, static_cast<int>(std::min<long>(size - got, 1 << 30)));
        if (n <= 0) break;
        got += n;
    }
    if (got != size) {
        trace("QDReadTrusted::read_file_(): could not read content of file ", path);
        return SHORT_READ;
    }
    content = RString(buffer.data(), static_cast<int>(size));
    return READ;
}
