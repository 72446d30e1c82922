/*
 * Answers questions about a path from a stored stat record, and adds a program search and a file
 * copy. The access tests refuse until load() has succeeded. The search reloads one FileStat for
 * each candidate, while the copy takes its status from open descriptors, so its checks concern the
 * very files it reads and writes.
 */
#include "common/utils/filestat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "common/utils/environ.h"
#include "common/utils/plainfile.h"
#include "common/utils/verbose.h"

bool FileStat::load(const RString& path) {
    int result;
    do {
        result = ::stat(path.c_str(), &status_);
    } while (result < 0 && errno == EINTR);
    // Set anew on each load, so a failed one also shuts off the record of an earlier success.
    valid_ = result == 0;
    if (!valid_ && errno != ENOENT && verboseFlag) {
        RString prefix("FileStat::load: stat: ");
        prefix += path;
        std::perror(prefix.c_str());
    }
    return valid_;
}

bool FileStat::access_(mode_t owner, mode_t group, mode_t others) const {
    if (!valid_) return false;
    if (status_.st_uid == ::geteuid() && (status_.st_mode & owner)) return true;
    if (status_.st_gid == ::getegid() && (status_.st_mode & group)) return true;
    return (status_.st_mode & others) != 0;
}

bool FileStat::findInPath(const RString& name, RString& result) {
    RString path;
    if (!Environ::getenv("PATH", path)) {
        std::cerr << "Environment variable PATH doesn't exist" << std::endl;
        return false;
    }
    FileStat status;
    status.load(name);
    if (status.isExecutableFile_()) {
        result = name;
        return true;
    }
    int position = 0;
    while (position < path.length()) {
        int end = path.index(position, ':');
        if (end < 0) end = path.length();
        if (end > position) {
            // substring includes its last index, hence end - 1: for "/bin::/usr/bin" the first
            // round takes 0 to 3, the second finds end equal to position 5 and skips it, the third
            // starts at 6.
            RString candidate = path.substring(position, end - 1);
            candidate += "/";
            candidate += name;
            status.load(candidate);
            if (status.isExecutableFile_()) {
                result = candidate;
                return true;
            }
        }
        position = end + 1;
    }
    return false;
}

bool copyFile(const RString& from, const RString& to) {
    PlainFile source(from.c_str(), O_RDONLY, 0);
    if (source.invalid()) return false;
    // The target is emptied only once it is known not to be the source
    // itself (under this or another name), whose bytes would be lost.
    PlainFile target(to.c_str(), O_WRONLY | O_CREAT, 0666);
    if (target.invalid()) return false;
    struct stat sourceStatus, targetStatus;
    if (::fstat(source.fd(), &sourceStatus) < 0 || ::fstat(target.fd(), &targetStatus) < 0)
        return false;
    if (sourceStatus.st_dev == targetStatus.st_dev && sourceStatus.st_ino == targetStatus.st_ino) {
        errno = EINVAL;
        return false;
    }
    // Devices and FIFOs are left out, as ftruncate would fail on them and stop a copy to
    // /dev/null.
    if (S_ISREG(targetStatus.st_mode) && ::ftruncate(target.fd(), 0) < 0) return false;
    char buffer[2048];
    for (;;) {
        int got = source.read(buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) return false;
        if (target.write(buffer, got) != got) return false;
    }
    // A close can be the first to report a delayed write error, so its result counts.
    return source.close() && target.close();
}
