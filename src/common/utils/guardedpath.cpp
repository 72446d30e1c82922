#include "common/utils/guardedpath.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

// A folder where the kernel's guards apply: sticky, so that others cannot
// remove or rename a name of the user's, and open to others' writes, so
// that anyone may make a name of theirs there first.
bool guardedFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & 022) != 0;
}

std::string ownerText(const struct stat& status, const struct stat& folder) {
    return "belongs to user " + std::to_string(status.st_uid) +
           ", in a folder others may write in (mode " + modeText(folder.st_mode) + ")";
}

// Links followed on one way, as the kernel follows them.
constexpr int kMostLinks = 40;

// procfs, whose links to pipes, sockets and deleted files name no path:
// the kernel alone can follow them.
constexpr long kProcFileSystem = 0x9fa0;

// What stands at a name and keeps changing between the look and the open
// is given up after that many looks.
constexpr int kOpenTries = 8;

}  // namespace

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

std::string guardedLinkRefusal(const struct stat& link, const struct stat& folder, uid_t user) {
    if (!guardedFolder(folder) || link.st_uid == user || link.st_uid == 0 ||
        link.st_uid == folder.st_uid)
        return "";
    return ownerText(link, folder);
}

std::string guardedWriteRefusal(const struct stat& file, const struct stat& folder, uid_t user) {
    if (!guardedFolder(folder) || !(S_ISFIFO(file.st_mode) || S_ISREG(file.st_mode)) ||
        file.st_uid == user || file.st_uid == folder.st_uid)
        return "";
    return ownerText(file, folder);
}

void GuardedWalk::close_() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    atRoot_ = false;
}

void GuardedWalk::dropLeaf_() {
    if (leafFd_ >= 0) ::close(leafFd_);
    leafFd_ = -1;
    leafError_ = 0;
}

// The root is opened only now, for the caller.
int GuardedWalk::release_() {
    if (atRoot_) {
        atRoot_ = false;
        fd_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int GuardedWalk::takeLeaf(struct stat& status, int& error) {
    const int fd = leafFd_;
    status = leafStatus_;
    error = leafError_;
    leafFd_ = -1;
    leafError_ = 0;
    return fd;
}

bool GuardedWalk::failed_(int error, std::string& problem) {
    problem = errorText(error);
    close_();
    return false;
}

bool GuardedWalk::refuse_(const std::string& why, std::string& problem) {
    problem = why;
    refused_ = true;
    close_();
    return false;
}

std::string GuardedWalk::pathOf_(const std::string& part) const {
    if (at_.empty()) return "/" + part;
    if (at_ == ".") return part;
    return at_ + "/" + part;
}

// A relative path is walked from the working folder; where every folder on
// the way is judged, from the root down to it.
bool GuardedWalk::start_(const std::string& path, std::string& problem) {
    close_();
    dropLeaf_();
    refused_ = false;
    kernelLeaf_ = false;
    links_ = 0;
    parts_.clear();
    std::string walked = path;
    if (!walked.empty() && walked[0] != '/') {
        if (!judgeFolder_) {
            const int working = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
            struct stat status;
            if (working < 0 || ::fstat(working, &status) != 0) {
                const int error = errno;
                if (working >= 0) ::close(working);
                return failed_(error, problem);
            }
            if (!enter_(working, status, ".", problem)) return false;
            pushFront_(walked);
            return true;
        }
        char* working = ::getcwd(nullptr, 0);
        if (!working) return failed_(errno, problem);
        walked = std::string(working) + "/" + walked;
        std::free(working);
    }
    if (!toRoot_(problem)) return false;
    pushFront_(walked);
    return true;
}

// next (-1 for the root, looked at and not opened) becomes the folder
// reached, with its status as it was looked at.
bool GuardedWalk::enter_(int next, const struct stat& status, const std::string& path,
                         std::string& problem) {
    const std::string why =
        judgeFolder_ ? judgeFolder_(status, path.empty() ? "/" : path) : std::string();
    close_();
    if (!why.empty()) {
        if (next >= 0) ::close(next);
        return refuse_(why, problem);
    }
    fd_ = next;
    atRoot_ = next < 0;
    at_ = path;
    atStatus_ = status;
    return true;
}

bool GuardedWalk::toRoot_(std::string& problem) {
    struct stat status;
    if (::stat("/", &status) != 0) return failed_(errno, problem);
    return enter_(-1, status, "", problem);
}

void GuardedWalk::pushFront_(const std::string& path) {
    std::deque<std::string> parts;
    for (size_t from = 0; from <= path.size();) {
        size_t end = path.find('/', from);
        if (end == std::string::npos) end = path.size();
        if (end > from) parts.push_back(path.substr(from, end - from));
        from = end + 1;
    }
    parts_.insert(parts_.begin(), parts.begin(), parts.end());
}

bool GuardedWalk::up_(std::string& problem) {
    // The root's ".." is the root.
    if (atRoot_) return true;
    const int up = ::openat(fd_, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (up < 0 || ::fstat(up, &status) != 0) {
        const int error = errno;
        if (up >= 0) ::close(up);
        return failed_(error, problem);
    }
    std::string path;
    const size_t slash = at_.rfind('/');
    if (at_ == "." || at_ == ".." ||
        at_.compare(at_.size() - std::min<size_t>(3, at_.size()), std::string::npos, "/..") == 0)
        path = at_ == "." ? ".." : at_ + "/..";
    else if (slash == std::string::npos)
        path = at_.empty() ? "" : ".";
    else
        path = at_.substr(0, slash);
    return enter_(up, status, path, problem);
}

bool GuardedWalk::step_(const std::string& part, std::string& problem) {
    if (part == ".") return true;
    if (part == "..") return up_(problem);
    const std::string name = atName_(part);
    if (makeMissing_ && ::mkdirat(atFd_(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return failed_(errno, problem);
    const int next = ::openat(atFd_(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return failed_(errno, problem);
    struct stat status;
    const int error = ::fstat(next, &status) != 0                          ? errno
                      : S_ISLNK(status.st_mode) || S_ISDIR(status.st_mode) ? 0
                                                                           : ENOTDIR;
    if (error != 0) {
        ::close(next);
        return failed_(error, problem);
    }
    if (S_ISDIR(status.st_mode)) return enter_(next, status, pathOf_(part), problem);
    return followLink_(next, status, pathOf_(part), problem);
}

// A link is judged in the folder it stands in, then its target walked in
// its place: from the root when it is absolute, else from that folder.
bool GuardedWalk::followLink_(int link, const struct stat& status, const std::string& path,
                              std::string& problem) {
    const std::string why = guardedLinkRefusal(status, atStatus_, ::geteuid());
    if (!why.empty()) {
        ::close(link);
        return refuse_("the symbolic link " + path + (judgeFolder_ ? " on its way " : " ") + why,
                       problem);
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link, "", &target[0], target.size());
    const int readError = errno;
    ::close(link);
    if (length < 0) return failed_(readError, problem);
    if (++links_ > kMostLinks) return failed_(ELOOP, problem);
    target.resize(size_t(length));
    if (!target.empty() && target[0] == '/' && !toRoot_(problem)) return false;
    pushFront_(target);
    return true;
}

int GuardedWalk::openFolder(const std::string& path, bool makeMissing, std::string& problem) {
    makeMissing_ = makeMissing;
    if (!start_(path, problem)) return -1;
    while (!parts_.empty()) {
        const std::string part = parts_.front();
        parts_.pop_front();
        if (!step_(part, problem)) return -1;
    }
    return holder_(problem);
}

int GuardedWalk::openHolder(const std::string& path, std::string& leaf, struct stat& folder,
                            std::string& problem) {
    makeMissing_ = false;
    if (!start_(path, problem)) return -1;
    while (!parts_.empty()) {
        const std::string part = parts_.front();
        parts_.pop_front();
        if (!parts_.empty() || part == "." || part == "..") {
            if (!step_(part, problem)) return -1;
            continue;
        }
        const int last = ::openat(atFd_(), atName_(part).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat status;
        const int lastError = last < 0 || ::fstat(last, &status) != 0 ? errno : 0;
        if (lastError != 0 && last >= 0) {
            ::close(last);
            failed_(lastError, problem);
            return -1;
        }
        if (last >= 0 && S_ISLNK(status.st_mode)) {
            struct statfs system;
            char first = '\0';
            const bool kernelLink = !atRoot_ && ::fstatfs(fd_, &system) == 0 &&
                                    long(system.f_type) == kProcFileSystem &&
                                    (::readlinkat(last, "", &first, 1) != 1 || first != '/');
            if (!kernelLink) {
                if (!followLink_(last, status, pathOf_(part), problem)) return -1;
                continue;
            }
            kernelLeaf_ = true;
            ::close(last);
        } else if (last >= 0) {
            // Kept for the open that comes, which opens what was looked at.
            leafFd_ = last;
            leafStatus_ = status;
        } else {
            leafError_ = lastError;
        }
        // Missing, or no link: what the open that comes makes of it.
        leaf = part;
        folder = atStatus_;
        return holder_(problem);
    }
    // The path ends in a folder ("/", "a/.."): it is its own last part.
    leaf = ".";
    folder = atStatus_;
    return holder_(problem);
}

int GuardedWalk::holder_(std::string& problem) {
    const int fd = release_();
    if (fd < 0) {
        problem = errorText(errno);
        dropLeaf_();
    }
    return fd;
}

namespace {

// The name of what stands at a path, for the line that refuses it.
std::string kindText(const struct stat& status) {
    return S_ISFIFO(status.st_mode) ? "the FIFO " : "the file ";
}

// Opens the leaf for writing from its start: made where missing, else
// looked at first and opened only where the guards let it, without
// blocking, and checked to be what was looked at before a regular file is
// emptied, so that nothing put in its place between the look and the open
// is cut.
int openOutput(int holder, const std::string& leaf, const struct stat& folder, bool kernelLeaf,
               const std::string& path, std::string& problem, bool& refused) {
    const int follow = kernelLeaf ? 0 : O_NOFOLLOW;
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | follow;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        if (!kernelLeaf) {
            const int made = ::openat(holder, leaf.c_str(), flags | O_CREAT | O_EXCL, 0664);
            if (made >= 0 || errno != EEXIST) {
                if (made < 0) problem = errorText(errno);
                return made;
            }
        }
        struct stat found;
        if (::fstatat(holder, leaf.c_str(), &found, kernelLeaf ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && !kernelLeaf) continue;  // removed meanwhile: made anew
            problem = errorText(errno);
            return -1;
        }
        const std::string why = guardedWriteRefusal(found, folder, ::geteuid());
        if (!why.empty()) {
            problem = kindText(found) + path + " " + why;
            refused = true;
            return -1;
        }
        if (S_ISDIR(found.st_mode)) {
            problem = errorText(EISDIR);
            return -1;
        }
        const int fd = ::openat(holder, leaf.c_str(), flags);
        if (fd < 0) {
            if (errno == ENOENT && !kernelLeaf) continue;
            problem = errno == ENXIO && S_ISFIFO(found.st_mode)
                          ? "no process reads the FIFO " + path
                          : errorText(errno);
            return -1;
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || opened.st_dev != found.st_dev ||
            opened.st_ino != found.st_ino) {
            ::close(fd);
            continue;  // replaced between the look and the open: looked at again
        }
        if (S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) {
            problem = errorText(errno);
            ::close(fd);
            return -1;
        }
        return fd;
    }
    problem = path + " was replaced on each of " + std::to_string(kOpenTries) + " tries";
    return -1;
}

// Reads and writes wait again, as any others do.
void blockingAgain(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// A link of procfs that names no path (a process's descriptor of a pipe),
// which the kernel alone follows: looked at through it first, then opened
// through it without blocking, and checked once open.
int openKernelLeaf(int holder, const std::string& leaf, GuardedKind kind, std::string& problem) {
    struct stat looked;
    if (kind == GuardedKind::kFile && ::fstatat(holder, leaf.c_str(), &looked, 0) == 0 &&
        !S_ISREG(looked.st_mode)) {
        problem = "not a regular file";
        return -1;
    }
    const int flags =
        (kind == GuardedKind::kFolder ? O_PATH | O_DIRECTORY : O_RDONLY | O_NONBLOCK) | O_CLOEXEC |
        O_NOCTTY;
    const int fd = ::openat(holder, leaf.c_str(), flags);
    if (fd < 0) {
        problem = errorText(errno);
        return -1;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        problem = errorText(errno);
    } else if (kind == GuardedKind::kFile && !S_ISREG(opened.st_mode)) {
        problem = "not a regular file";
    } else {
        if (kind == GuardedKind::kFile) blockingAgain(fd);
        return fd;
    }
    ::close(fd);
    return -1;
}

// Without procfs, the file judged is opened by its name again, without
// blocking, and kept only when what was opened is what was judged.
int openByNameAgain(int holder, const std::string& leaf, const struct stat& judged,
                    std::string& problem) {
    const int fd =
        ::openat(holder, leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        problem = errorText(errno);
        return -1;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        problem = errorText(errno);
    } else if (!S_ISREG(opened.st_mode)) {
        // A FIFO, socket or device put there since the look: its reads may
        // wait for ever or act on the device.
        problem = "not a regular file";
    } else if (opened.st_dev != judged.st_dev || opened.st_ino != judged.st_ino) {
        problem = "replaced since it was looked at";
    } else {
        blockingAgain(fd);
        return fd;
    }
    ::close(fd);
    return -1;
}

// What a look found at leaf (looked, a descriptor that opens nothing, and
// its status judged) opened as kind says. A folder is that descriptor,
// good to be entered (fchdir) and looked in (the *at calls), which its
// search permission alone allows. A file is opened for reading only when
// it is regular, and then through looked itself: whatever is put at the
// name after the look (a FIFO, a device, whose open may wait for ever or
// act on it) is never opened.
int openJudged(int holder, const std::string& leaf, int looked, const struct stat& judged,
               GuardedKind kind, std::string& problem) {
    if (kind == GuardedKind::kFolder) {
        if (S_ISDIR(judged.st_mode)) return looked;
        ::close(looked);
        problem = errorText(ENOTDIR);
        errno = ENOTDIR;
        return -1;
    }
    if (!S_ISREG(judged.st_mode)) {
        ::close(looked);
        problem = "not a regular file";
        return -1;
    }
    char again[32];
    std::snprintf(again, sizeof again, "/proc/self/fd/%d", looked);
    const int fd = ::open(again, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    const int error = errno;
    ::close(looked);
    if (fd >= 0) return fd;
    if (error == ENOENT) return openByNameAgain(holder, leaf, judged, problem);
    problem = errorText(error);
    errno = error;
    return -1;
}

int openInput(int holder, const std::string& leaf, GuardedKind kind, GuardedWalk& walk,
              std::string& problem) {
    if (walk.kernelLeaf()) return openKernelLeaf(holder, leaf, kind, problem);
    if (leaf == ".") {
        // The path ends in a folder: the holder is what it names.
        if (kind == GuardedKind::kFile) {
            problem = "not a regular file";
            return -1;
        }
        const int fd = ::openat(holder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) problem = errorText(errno);
        return fd;
    }
    struct stat judged;
    int error = 0;
    const int looked = walk.takeLeaf(judged, error);
    if (looked < 0) {
        problem = errorText(error);
        errno = error;
        return -1;
    }
    return openJudged(holder, leaf, looked, judged, kind, problem);
}

}  // namespace

int openGuarded(const std::string& path, GuardedKind kind, std::string& problem, bool& refused) {
    refused = false;
    GuardedWalk walk;
    std::string leaf;
    struct stat folder;
    const int holder = walk.openHolder(path, leaf, folder, problem);
    refused = walk.refused();
    if (holder < 0) return -1;
    const int fd = kind == GuardedKind::kOutput
                       ? openOutput(holder, leaf, folder, walk.kernelLeaf(), path, problem, refused)
                       : openInput(holder, leaf, kind, walk, problem);
    ::close(holder);
    if (fd < 0) return -1;
    // Open now: its writes wait as any others do.
    if (kind == GuardedKind::kOutput) blockingAgain(fd);
    problem.clear();
    return fd;
}

int openGuardedIn(int holder, const std::string& name, const std::string& path, GuardedKind kind,
                  std::string& problem, bool& refused) {
    refused = false;
    if (kind == GuardedKind::kOutput) return openGuarded(path, kind, problem, refused);
    const int looked = ::openat(holder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat judged;
    if (looked < 0 || ::fstat(looked, &judged) != 0) {
        problem = errorText(errno);
        if (looked >= 0) ::close(looked);
        return -1;
    }
    if (S_ISLNK(judged.st_mode)) {
        // Judged in the folder it stands in, and its target walked.
        ::close(looked);
        return openGuarded(path, kind, problem, refused);
    }
    const int fd = openJudged(holder, name, looked, judged, kind, problem);
    if (fd >= 0) problem.clear();
    return fd;
}

std::string guardedRefusal(const std::string& path, GuardedKind kind) {
    GuardedWalk walk;
    std::string leaf, problem;
    struct stat folder;
    const int holder = walk.openHolder(path, leaf, folder, problem);
    if (holder < 0) return walk.refused() ? problem : "";
    struct stat found;
    if (kind == GuardedKind::kOutput &&
        ::fstatat(holder, leaf.c_str(), &found, walk.kernelLeaf() ? 0 : AT_SYMLINK_NOFOLLOW) == 0) {
        const std::string why = guardedWriteRefusal(found, folder, ::geteuid());
        if (!why.empty()) problem = kindText(found) + path + " " + why;
    } else {
        problem.clear();
    }
    ::close(holder);
    return problem;
}
