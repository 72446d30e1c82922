#include "tools/upload/tfileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "common/errorhandler/universalerrorhandler.h"
#include "common/utils/environ.h"
#include "common/utils/guardedpath.h"
#include "common/utils/verbose.h"

namespace {

bool mayAccess(const struct stat& status, mode_t owner, mode_t group, mode_t others) {
    if (status.st_uid == ::geteuid()) return status.st_mode & owner;
    if (status.st_gid == ::getegid()) return status.st_mode & group;
    return status.st_mode & others;
}

bool lstatPath(const RString& path, struct stat& status) {
    return ::lstat(path.c_str(), &status) == 0;
}

// The working folder, where TFileIO::chdir entered it through the
// descriptor a guarded walk judged: the path it was entered by when that
// was absolute (else empty). The process has one working folder, and
// nothing else changes it. And the folder last entered by an absolute
// path, held by that descriptor, which a return to the same path enters
// again: the walk comes back to the folder it judged and lists (beside
// it for a side file, and back), whatever its name leads to by then.
struct WorkingFolder {
    bool judged = false;
    std::string path;
    int heldFd = -1;
    std::string heldPath;
};

// The path without the slashes it ends in ("/" stays).
std::string withoutEndSlashes(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    return path.substr(0, end);
}

WorkingFolder& workingFolder() {
    static WorkingFolder folder;
    return folder;
}

void noteEntered(const std::string& path) {
    WorkingFolder& folder = workingFolder();
    folder.judged = true;
    folder.path.clear();
    if (path.empty() || path[0] != '/') return;
    folder.path = withoutEndSlashes(path);
}

// Whether path names the judged working folder itself.
bool namesWorkingFolder(const std::string& path) {
    const WorkingFolder& folder = workingFolder();
    if (!folder.judged) return false;
    if (path == "." || path == "./") return true;
    return !folder.path.empty() && withoutEndSlashes(path) == folder.path;
}

// The name path gives an entry of the judged working folder by (a bare
// name, or the folder's path and a name); empty when it gives none.
std::string nameInWorkingFolder(const std::string& path) {
    const WorkingFolder& folder = workingFolder();
    if (!folder.judged) return std::string();
    const size_t slash = path.rfind('/');
    std::string name;
    if (slash == std::string::npos) {
        name = path;
    } else if (!folder.path.empty()) {
        const std::string holder = folder.path == "/" ? std::string() : folder.path;
        if (slash == holder.size() && path.compare(0, slash, holder) == 0)
            name = path.substr(slash + 1);
    }
    return name == "." || name == ".." ? std::string() : name;
}

// openGuarded, relative to the judged working folder where path names an
// entry of it: one look there, rather than a walk of the whole path.
int openInWalk(const std::string& path, GuardedKind kind, std::string& problem, bool& refused) {
    const std::string name = nameInWorkingFolder(path);
    return name.empty() ? openGuarded(path, kind, problem, refused)
                        : openGuardedIn(AT_FDCWD, name, path, kind, problem, refused);
}

}  // namespace

bool looksRegular(const RString& path, RString& reason) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        reason = Environ::errorString(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    return true;
}

// Without blocking, and checked again once open: the name may have been
// given to a FIFO since the look. Opened as the kernel's guards would open
// it too: a file of the tree may be another user's link in a sticky folder
// of it, to a private file of the user's that they mean to have uploaded.
int openLookedRegular(const RString& path, RString& reason, bool& refused) {
    std::string problem;
    const int fd = openInWalk(path.c_str(), GuardedKind::kFile, problem, refused);
    reason = fd < 0 ? RString(problem.c_str()) : RString();
    return fd;
}

int openLookedRegular(const RString& path, RString& reason) {
    bool refused = false;
    return openLookedRegular(path, reason, refused);
}

// The guarded open looks at the file itself before it opens anything.
int openRegularFile(const RString& path, RString& reason) {
    return openLookedRegular(path, reason);
}

bool LFileStat::load(const RString& path) {
    int result;
    do {
        result = ::lstat(path.c_str(), &status_);
    } while (result != 0 && errno == EINTR);
    valid_ = result == 0;
    if (!valid_ && errno != ENOENT) std::perror("LFileStat::load:lstat");
    return valid_;
}

bool FFileStat::load(int fd) {
    int result;
    do {
        result = ::fstat(fd, &status_);
    } while (result != 0 && errno == EINTR);
    valid_ = result == 0;
    if (!valid_ && errno != ENOENT) std::perror("FFileStat::load:stat");
    return valid_;
}

bool FFileStat::isReadable() const {
    return valid_ && mayAccess(status_, 0400, 0040, 0004);
}

bool FFileStat::isWritable() const {
    return valid_ && mayAccess(status_, 0200, 0020, 0002);
}

TFileIO::~TFileIO() {
    closeDir();
}

int TFileIO::mkdir(const RString& path, int mode) {
    if (archiveMode_) return archive_->mkdir(path, mode);
    return ::mkdir(path.c_str(), mode_t(mode)) == 0 ? 0 : -1;
}

int TFileIO::symlink(const RString& target, const RString& linkPath) {
    if (archiveMode_) return archive_->symlink(target, linkPath);
    return ::symlink(target.c_str(), linkPath.c_str()) == 0 ? 0 : -1;
}

// A folder entered from the disk (the base, the start, every folder of the
// walk, and one a link leads to) is opened as the kernel's guards would
// open it, and entered by what was opened: another user's link in a folder
// that others may write in never leads the walk into a folder of their
// choosing, whatever the machine's fs.protected_symlinks says.
int TFileIO::chdir(const RString& path) {
    chdirRefusal_.clear();
    if (archiveMode_) return archive_->chdir(path);
    WorkingFolder& working = workingFolder();
    const std::string whole = path.c_str();
    const bool absolute = !whole.empty() && whole[0] == '/';
    const bool held =
        absolute && working.heldFd >= 0 && withoutEndSlashes(whole) == working.heldPath;
    int folder = working.heldFd;
    if (!held) {
        std::string problem;
        bool refused = false;
        folder = openInWalk(whole, GuardedKind::kFolder, problem, refused);
        if (folder < 0) {
            const int error = errno;
            QD_VERBOSE_TEXT("TFileIO::chdir: " + path + ": " + RString(problem.c_str()));
            if (refused) chdirRefusal_ = problem;
            errno = refused ? EACCES : error;
            return -1;
        }
    }
    const int entered = ::fchdir(folder);
    const int error = errno;
    if (entered == 0 && absolute && !held) {
        if (working.heldFd >= 0) ::close(working.heldFd);
        working.heldFd = folder;
        working.heldPath = withoutEndSlashes(whole);
    } else if (!held) {
        ::close(folder);
    }
    if (entered == 0) noteEntered(whole);
    errno = error;
    return entered == 0 ? 0 : -1;
}

// However long the directory name is: it is either given whole or not at
// all.
void TFileIO::getcwd(RString& out) {
    if (archiveMode_) {
        archive_->getcwd(out);
        return;
    }
    char* name = ::getcwd(nullptr, 0);
    out = name ? RString(name) : RString();
    std::free(name);
}

// Listed through the descriptor that was judged, never by the name again:
// the working folder where path names it, else the folder a guarded walk
// opens.
bool TFileIO::openDir(const RString& path) {
    if (archiveMode_) return archive_->openDir(path);
    if (listingOpen_) return false;
    int folder = AT_FDCWD;
    if (!namesWorkingFolder(path.c_str())) {
        std::string problem;
        bool refused = false;
        folder = openInWalk(path.c_str(), GuardedKind::kFolder, problem, refused);
        if (folder < 0) {
            if (refused) errno = EACCES;
            return false;
        }
    }
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    listing_ = listed >= 0 ? ::fdopendir(listed) : nullptr;
    const int error = errno;
    if (folder != AT_FDCWD) ::close(folder);
    if (!listing_) {
        if (listed >= 0) ::close(listed);
        errno = error;
        return false;
    }
    listingOpen_ = true;
    return true;
}

RString TFileIO::readDir() {
    if (archiveMode_) return archive_->readDir();
    if (!listingOpen_) return RString();
    while (struct dirent* entry = ::readdir(listing_)) {
        if (entry->d_name[0]) return RString(entry->d_name);
        if (verboseFlag) {
            std::cerr << "TFileIO::readDir(): Reliant UNIX readdir() bug encountered" << std::endl;
        }
    }
    return RString();
}

bool TFileIO::closeDir() {
    if (archiveMode_) return archive_->closeDir();
    if (!listingOpen_) return false;
    ::closedir(listing_);
    listing_ = nullptr;
    listingOpen_ = false;
    return true;
}

// The whole target however long it is.
bool TFileIO::readlink(const RString& path, RString& target) {
    if (archiveMode_) return archive_->readlink(path, target);
    std::vector<char> buffer(1000);
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (size_t(n) < buffer.size()) {
            target = RString(buffer.data(), int(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool TFileIO::exists(const RString& path) {
    if (archiveMode_) return archive_->exists(path);
    struct stat status;
    return lstatPath(path, status);
}

bool TFileIO::isFile(const RString& path) {
    if (archiveMode_) return archive_->isFile(path);
    struct stat status;
    return lstatPath(path, status) && S_ISREG(status.st_mode);
}

bool TFileIO::isDir(const RString& path) {
    if (archiveMode_) return archive_->isDir(path);
    struct stat status;
    return lstatPath(path, status) && S_ISDIR(status.st_mode);
}

bool TFileIO::isLink(const RString& path) {
    if (archiveMode_) return archive_->isLink(path);
    struct stat status;
    return lstatPath(path, status) && S_ISLNK(status.st_mode);
}

bool TFileIO::isSpecialFile(const RString& path) {
    if (archiveMode_) return archive_->isSpecial(path);
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

long TFileIO::mtime(const RString& path) {
    if (archiveMode_) return -1;
    struct stat status;
    return lstatPath(path, status) ? long(status.st_mtime) : -1;
}

long TFileIO::size(const RString& path) {
    if (archiveMode_) return archive_->size(path);
    struct stat status;
    return lstatPath(path, status) ? long(status.st_size) : 0;
}

namespace {

bool report(const RString& path) {
    UniversalErrorHandler::error(UniversalErrorEntry(errno, path), 0, "TFileIO");
    return false;
}

}  // namespace

bool TFileIO::makeDirectory(const RString& path) {
    return mkdir(path, 0777) == 0 || report(path);
}

bool TFileIO::makeSymlink(const RString& target, const RString& linkPath) {
    return symlink(target, linkPath) == 0 || report(linkPath);
}

bool TFileIO::enterDirectory(const RString& name, RString& relativePath) {
    if (chdir(name) != 0) return report(name);
    relativePath += name;
    if (!name.isEmpty() && name[name.length() - 1] != '/') relativePath += "/";
    return true;
}

bool TFileIO::leaveDirectory(RString& relativePath) {
    if (chdir("..") != 0) return report("..");
    RString directory, component;
    Tar::splitName(relativePath, directory, component);
    relativePath = directory;
    return true;
}
