#include "tools/upload/runlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A file that is not the one its name gives any more was removed by the run
// that held it, as it ended; another look finds the file of now. A folder
// where that keeps happening serves no lock.
constexpr int kTries = 8;

bool namesHeldFile(const RecordFolder& folder, const std::string& name, int fd) {
    struct stat named, held;
    return folder.statOf(name, named) && ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

}  // namespace

RunLock::~RunLock() {
    release();
}

RunLock::Outcome RunLock::take(const RecordFolder& folder, const std::string& name) {
    release();
    holder_ = 0;
    problem_.clear();
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const int fd = folder.openOwn(name, problem_);
        if (fd < 0) return Outcome::kUnavailable;
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fcntl(fd, F_SETLK, &whole) != 0) {
            const int error = errno;
            struct flock found = whole;
            // ENOLCK, EOPNOTSUPP and the like: a file system that keeps
            // no record locks.
            const bool held = error == EAGAIN || error == EACCES;
            const bool asked = held && ::fcntl(fd, F_GETLK, &found) == 0;
            const int askError = errno;
            ::close(fd);
            if (!asked) {
                problem_ = std::strerror(held ? askError : error);
                return Outcome::kUnavailable;
            }
            // Given back between the two questions: try again.
            if (found.l_type == F_UNLCK) continue;
            holder_ = found.l_pid > 0 ? found.l_pid : 0;
            return Outcome::kHeld;
        }
        if (!namesHeldFile(folder, name, fd)) {
            ::close(fd);
            continue;
        }
        folder_ = &folder;
        name_ = name;
        fd_ = fd;
        return Outcome::kTaken;
    }
    problem_ = "it was replaced on each of " + std::to_string(kTries) + " tries";
    return Outcome::kUnavailable;
}

void RunLock::release() {
    if (fd_ < 0) return;
    // Removed before the lock goes: a run that opens the name from now on
    // makes a file of its own, and one that opened it before finds it no
    // longer named once it gets the lock.
    folder_->remove(name_, fd_);
    ::close(fd_);
    fd_ = -1;
    folder_ = nullptr;
    name_.clear();
}

std::string otherRunLine(pid_t holder) {
    const std::string who =
        holder > 0 ? "process " + std::to_string(holder) : "a process of another PID namespace";
    return "another run of this upload is under way (" + who +
           "): nothing is uploaded; wait for it to end, or stop it, and run the command again";
}

std::string noRunLockLine(const std::string& path, const std::string& problem) {
    return "warning: " + path + " cannot hold the lock of this upload's runs (" + problem +
           "): whether another run of this upload is under way cannot be told, and two runs at "
           "once may store objects twice; the upload goes on";
}
