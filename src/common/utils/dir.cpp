#include "common/utils/dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

QDDirectory::QDDirectory(const char* path) {
    open(path);
}

QDDirectory::~QDDirectory() {
    close();
}

bool QDDirectory::open(const char* path) {
    path_ = path;
    // A reader opened again lets go of its previous listing.
    if (handle_ != nullptr) ::closedir(handle_);
    handle_ = ::opendir(path);
    if (handle_ == nullptr) {
        error_ = errno;
        if (verboseFlag) {
            std::fprintf(stderr, "QDDirectory::open(%s): failed, errno is: %d\n", path,
                         int(error_));
            std::fflush(stderr);
        }
        state_ = S_ERROR;
        return false;
    }
    state_ = S_OPEN;
    return true;
}

bool QDDirectory::close() {
    bool closed = true;
    if (isOpen() && ::closedir(handle_) < 0) {
        error_ = errno;
        closed = false;
    }
    handle_ = nullptr;
    state_ = S_NOTINIT;
    return closed;
}

bool QDDirectory::first(QDDirEntry& entry) {
    QD_ASSERT(state_ != S_NOTINIT, "QDDirectory::first() (S_NOTINIT)");
    QD_ASSERT(state_ != S_ERROR, "QDDirectory::first() (S_ERROR)");
    if (state_ == S_READ) ::rewinddir(handle_);
    return read_(entry);
}

bool QDDirectory::next(QDDirEntry& entry) {
    QD_ASSERT(state_ != S_NOTINIT, "QDDirectory::next() (S_NOTINIT)");
    QD_ASSERT(state_ != S_ERROR, "QDDirectory::next() (S_ERROR)");
    return read_(entry);
}

bool QDDirectory::read_(QDDirEntry& entry) {
    for (;;) {
        // readdir() leaves errno alone at the end of the listing: only a read
        // error becomes the reader's error.
        errno = 0;
        struct dirent* found = ::readdir(handle_);
        if (found == nullptr) {
            if (errno == 0) return false;
            error_ = errno;
            if (verboseFlag) {
                std::fprintf(stderr, "QDDirectory::read_(): ::readdir() failed, errno was: %d\n",
                             int(error_));
                std::fflush(stderr);
            }
            return false;
        }
        if (found->d_name[0] == '\0') continue;
        entry = QDDirEntry();
        entry.name = found->d_name;
        state_ = S_READ;
        return true;
    }
}

bool QDDirectory::removeTree(const char* path) {
    // A link is unlinked, whatever it points to, so the removal never leaves
    // the tree.
    struct stat status;
    if (::lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) return ::unlink(path) == 0;
    QDDirectory directory(path);
    if (directory.isOpen()) return directory.removeEntries_();
    return ::unlink(path) == 0;
}

bool QDDirectory::removeEntries_() {
    QDDirEntry entry;
    // Every directory lists "." and "..": no first entry is a read error.
    if (!first(entry)) return false;
    do {
        if (entry.name == "." || entry.name == "..") continue;
        RString child = path_;
        child += "/";
        child += entry.name;
        if (!removeTree(child.c_str())) {
            error_ = errno;
            return false;
        }
    } while (next(entry));
    bool removed = ::rmdir(path_.c_str()) == 0;
    error_ = errno;
    return removed;
}
