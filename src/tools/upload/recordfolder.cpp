#include "tools/upload/recordfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

// The folder of a path, as a descriptor good for the *at calls alone, its
// missing parts made with mode 0700 when asked. The path is the user's own
// choice (HOME, XDG_STATE_HOME, TMPDIR), so links on it are followed; only
// the records' folder itself is opened without following one. A relative
// path (HOME may be one) is read from the working folder; an empty one is
// the root's part of "/name". -1 with errno when it cannot be opened.
int openPath(const std::string& path, bool makeMissing) {
    const char* start = path.empty() || path[0] == '/' ? "/" : ".";
    int fd = ::open(start, O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t from = 0;
    while (fd >= 0 && from < path.size()) {
        size_t end = path.find('/', from);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(from, end - from);
        from = end + 1;
        if (part.empty()) continue;
        if (makeMissing && ::mkdirat(fd, part.c_str(), 0700) != 0 && errno != EEXIST) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        errno = error;
        fd = next;
    }
    return fd;
}

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// Why a folder of that status cannot hold the records of a run; empty when
// it can.
std::string problemOf(const struct stat& status, RecordFolder::Privacy privacy) {
    if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
    if (!S_ISDIR(status.st_mode)) return "it is not a folder";
    if (status.st_uid != ::geteuid())
        return "it belongs to user " + std::to_string(status.st_uid) + ", not to you";
    if (privacy == RecordFolder::Privacy::kPrivate && (status.st_mode & 077) != 0)
        return "its mode is " + modeText(status.st_mode) + ", not 0700";
    if (privacy == RecordFolder::Privacy::kNoOtherWriter && (status.st_mode & 022) != 0)
        return "its mode is " + modeText(status.st_mode) + ": others may write in it";
    return "";
}

// Opens the folder named leaf in parent, not through a link, and checks
// what was opened: its descriptor in fd and an empty text, or why it cannot
// hold the records (fd -1).
std::string openChecked(int parent, const std::string& leaf, RecordFolder::Privacy privacy,
                        int& fd) {
    fd = ::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (fd < 0) {
        const int error = errno;
        // What stands in the folder's place, for the line that says why.
        const std::string found = ::fstatat(parent, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
                                      ? problemOf(status, privacy)
                                      : "";
        return found.empty() ? errorText(error) : found;
    }
    // The folder opened is the one checked, whatever its name leads to by
    // now.
    const std::string problem =
        ::fstat(fd, &status) == 0 ? problemOf(status, privacy) : errorText(errno);
    if (!problem.empty()) {
        ::close(fd);
        fd = -1;
    }
    return problem;
}

}  // namespace

RecordFolder::~RecordFolder() {
    close();
}

void RecordFolder::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
}

std::string RecordFolder::open(const std::string& path, Privacy privacy, bool make) {
    close();
    const size_t slash = path.rfind('/');
    const std::string leaf = path.substr(slash + 1);
    const int parent = openPath(path.substr(0, slash), make && privacy == Privacy::kNoOtherWriter);
    if (parent < 0) return errorText(errno);
    std::string problem;
    int fd = -1;
    if (make && ::mkdirat(parent, leaf.c_str(), 0700) != 0 && errno != EEXIST)
        problem = errorText(errno);
    else
        problem = openChecked(parent, leaf, privacy, fd);
    ::close(parent);
    if (problem.empty()) {
        fd_ = fd;
        path_ = path;
    }
    return problem;
}

std::vector<std::string> RecordFolder::names() const {
    std::vector<std::string> found;
    // A description of its own, read from its start.
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return found;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return found;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") found.push_back(name);
    }
    ::closedir(folder);
    return found;
}

int RecordFolder::takeUnheld(const std::string& name) const {
    // O_NONBLOCK: a FIFO put in a record's place never holds the run.
    // Writable, so that a taken record can be written again (the locks it
    // named given back); one the user made read-only is still read.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::openat(fd_, name.c_str(), O_RDWR | flags);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::openat(fd_, name.c_str(), O_RDONLY | flags);
    if (fd < 0) return -1;
    // Another user's file is no record of this user's runs: it is never
    // locked, read or removed. A file already removed was taken and
    // completed by another run.
    struct stat status;
    const bool taken = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                       status.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       ::fstat(fd, &status) == 0 && status.st_nlink > 0;
    if (taken) return fd;
    ::close(fd);
    return -1;
}

int RecordFolder::create(const std::string& name) const {
    return ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int RecordFolder::openOwn(const std::string& name) const {
    // O_NONBLOCK: a FIFO put in its place never holds the run.
    const int fd =
        ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
        return fd;
    ::close(fd);
    return -1;
}

bool RecordFolder::statOf(const std::string& name, struct stat& status) const {
    return ::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

int RecordFolder::rename(const std::string& from, const std::string& to) const {
    return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? 0 : errno;
}

void RecordFolder::remove(const std::string& name, int fd) const {
    struct stat named, held;
    if (statOf(name, named) && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        ::unlinkat(fd_, name.c_str(), 0);
}
