#include "tools/upload/recordfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/utils/guardedpath.h"

namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

// Why a folder on the way to the records lets someone else change where the
// way leads, as OpenSSH judges a path it trusts: it must be root's or the
// user's, and nobody else may write in it unless its sticky bit keeps the
// names of others from them. Empty when it is safe. The links on the way
// are judged as the kernel judges a link in a folder others may write in
// (GuardedWalk): this walk reads them itself, so the kernel never does.
std::string unsafeFolder(const struct stat& status, const std::string& path) {
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return "the folder " + path + " on its way belongs to user " +
               std::to_string(status.st_uid);
    if ((status.st_mode & 022) != 0 && (status.st_mode & S_ISVTX) == 0)
        return "others may write in the folder " + path + " on its way (mode " +
               modeText(status.st_mode) + ")";
    return "";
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
// hold the records (fd -1); refused says that something stands in its
// place that is not the user's folder alone.
std::string openChecked(int parent, const std::string& leaf, RecordFolder::Privacy privacy, int& fd,
                        bool& refused) {
    fd = ::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (fd < 0) {
        const int error = errno;
        // What stands in the folder's place, for the line that says why.
        const std::string found = ::fstatat(parent, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
                                      ? problemOf(status, privacy)
                                      : "";
        refused = !found.empty();
        return refused ? found : errorText(error);
    }
    // The folder opened is the one checked, whatever its name leads to by
    // now.
    std::string problem;
    if (::fstat(fd, &status) != 0) {
        problem = errorText(errno);
    } else {
        problem = problemOf(status, privacy);
        refused = !problem.empty();
    }
    if (!problem.empty()) {
        ::close(fd);
        fd = -1;
    }
    return problem;
}

// Why what stands at a name is not the user's own regular file; empty when
// it is.
std::string notOwnFile(const struct stat& status) {
    if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if (S_ISFIFO(status.st_mode)) return "it is a FIFO";
    if (S_ISSOCK(status.st_mode)) return "it is a socket";
    if (!S_ISREG(status.st_mode)) return "it is a device";
    if (status.st_uid != ::geteuid())
        return "it belongs to user " + std::to_string(status.st_uid) + ", not to you";
    return "";
}

// What stands at a name and keeps changing between the look and the open
// is given up after that many looks.
constexpr int kOpenTries = 8;

}  // namespace

RecordFolder::~RecordFolder() {
    close();
}

void RecordFolder::close() {
    distrusted_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
}

std::string RecordFolder::open(const std::string& path, Privacy privacy, bool make) {
    close();
    const size_t slash = path.rfind('/');
    const std::string leaf = path.substr(slash + 1);
    std::string problem;
    GuardedWalk walk(unsafeFolder);
    const int parent =
        walk.openFolder(path.substr(0, slash), make && privacy == Privacy::kNoOtherWriter, problem);
    distrusted_ = walk.refused();
    if (parent < 0) return problem;
    int fd = -1;
    if (make && ::mkdirat(parent, leaf.c_str(), 0700) != 0 && errno != EEXIST)
        problem = errorText(errno);
    else
        problem = openChecked(parent, leaf, privacy, fd, distrusted_);
    ::close(parent);
    if (problem.empty()) {
        fd_ = fd;
        path_ = path;
    }
    return problem;
}

bool RecordFolder::stillNames(const std::string& name, int fd) const {
    if (fd_ < 0) return false;
    const size_t slash = path_.rfind('/');
    std::string problem;
    const int parent = GuardedWalk(unsafeFolder).openFolder(path_.substr(0, slash), false, problem);
    if (parent < 0) return false;
    struct stat named, opened, file, held;
    const bool same =
        ::fstatat(parent, path_.substr(slash + 1).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstat(fd_, &opened) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino && statOf(name, file) && ::fstat(fd, &held) == 0 &&
        file.st_dev == held.st_dev && file.st_ino == held.st_ino;
    ::close(parent);
    return same;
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
    // Only the user's own regular file is opened. O_NONBLOCK: a FIFO put
    // in a record's place after the look never holds the run. Writable, so
    // that a taken record can be written again (the locks it named given
    // back); one the user made read-only is still read.
    struct stat found;
    if (!statOf(name, found) || !notOwnFile(found).empty()) return -1;
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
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

int RecordFolder::openOwn(const std::string& name, std::string& problem) const {
    // A missing file is made, and only a file that did not exist: an
    // existing one is looked at first and opened only when it is the
    // user's own regular file. O_NONBLOCK and the check of what was opened
    // cover a FIFO or a device put there between the look and the open:
    // it neither holds the run nor is used.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        int fd = ::openat(fd_, name.c_str(), flags | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST) {
            struct stat found;
            if (!statOf(name, found)) {
                if (errno == ENOENT) continue;  // removed meanwhile: made anew
                problem = errorText(errno);
                return -1;
            }
            problem = notOwnFile(found);
            if (!problem.empty()) return -1;
            fd = ::openat(fd_, name.c_str(), flags);
            if (fd < 0 && errno == ENOENT) continue;
        }
        if (fd < 0) {
            problem = errorText(errno);
            return -1;
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0) {
            problem = errorText(errno);
        } else {
            problem = notOwnFile(opened);
            if (problem.empty()) return fd;
        }
        ::close(fd);
        return -1;
    }
    problem = "it was replaced on each of " + std::to_string(kOpenTries) + " tries";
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
