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
int openLookedRegular(const RString& path, RString& reason) {
    std::string problem;
    bool refused = false;
    const int fd = openGuarded(path.c_str(), GuardedKind::kFile, problem, refused);
    reason = fd < 0 ? RString(problem.c_str()) : RString();
    return fd;
}

int openRegularFile(const RString& path, RString& reason) {
    return looksRegular(path, reason) ? openLookedRegular(path, reason) : -1;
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
    std::string problem;
    bool refused = false;
    const int folder = openGuarded(path.c_str(), GuardedKind::kFolder, problem, refused);
    if (folder < 0) {
        const int error = errno;
        QD_VERBOSE_TEXT("TFileIO::chdir: " + path + ": " + RString(problem.c_str()));
        if (refused) chdirRefusal_ = problem;
        errno = refused ? EACCES : error;
        return -1;
    }
    const int entered = ::fchdir(folder);
    const int error = errno;
    ::close(folder);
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

bool TFileIO::openDir(const RString& path) {
    if (archiveMode_) return archive_->openDir(path);
    if (listingOpen_) return false;
    listing_ = ::opendir(path.c_str());
    if (!listing_) return false;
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
