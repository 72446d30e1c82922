#include "common/utils/outputpath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/utils/guardedpath.h"

namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

// What stands at a name and keeps changing between the look and the open
// is given up after that many looks.
constexpr int kOpenTries = 8;

// The name of what stands at a path, for the line that refuses it.
std::string kindText(const struct stat& status) {
    return S_ISFIFO(status.st_mode) ? "the FIFO " : "the file ";
}

// A walk that judges every folder it enters (the root first, each `..`
// and each link's target too) by the output rule. Its line for another
// user's link names the link alone: the link is where the way was
// changed, whether it stood on the way or at the last part.
std::string walkRefusal(const std::string& problem) {
    static const std::string linkStart = "the symbolic link ", onItsWay = " on its way ";
    if (problem.compare(0, linkStart.size(), linkStart) != 0) return problem;
    const size_t at = problem.find(onItsWay, linkStart.size());
    if (at == std::string::npos) return problem;
    return problem.substr(0, at) + " " + problem.substr(at + onItsWay.size());
}

enum class Leaf {
    kOpened,     // fd is the file, ready to be written from its start
    kFailed,     // problem says why (refused says whether a rule refused it)
    kWalkAgain,  // what stands at the name changed since the walk
};

// The status of what stands at the leaf, without following a link there
// (the walk judges a link), or why not.
bool lookAt(int holder, const std::string& leaf, bool kernelLeaf, struct stat& found) {
    return ::fstatat(holder, leaf.c_str(), &found, kernelLeaf ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

// Why an existing file of that status in that folder is not written into;
// empty when it may be.
std::string refusalOf(const struct stat& found, const struct stat& folder,
                      const std::string& path) {
    const std::string why = guardedWriteRefusal(found, folder, ::geteuid());
    if (!why.empty()) return kindText(found) + path + " " + why;
    return linkedOutputFile(found, path);
}

// Opens the leaf of a judged holder: made anew where missing, else looked
// at, judged and opened without blocking, and checked to be what was
// judged before a regular file is emptied, so that nothing put in its
// place meanwhile is cut.
Leaf openLeaf(int holder, const std::string& leaf, const struct stat& folder, bool kernelLeaf,
              const std::string& path, int& fd, std::string& problem, bool& refused) {
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (kernelLeaf ? 0 : O_NOFOLLOW);
    fd = -1;
    if (!kernelLeaf) {
        fd = ::openat(holder, leaf.c_str(), flags | O_CREAT | O_EXCL, 0664);
        if (fd >= 0) return Leaf::kOpened;
        if (errno != EEXIST) {
            problem = errorText(errno);
            return Leaf::kFailed;
        }
    }
    struct stat found;
    if (!lookAt(holder, leaf, kernelLeaf, found)) {
        if (errno == ENOENT && !kernelLeaf) return Leaf::kWalkAgain;  // removed meanwhile
        problem = errorText(errno);
        return Leaf::kFailed;
    }
    // A link put there since the walk: the walk judges it in its folder.
    if (S_ISLNK(found.st_mode)) return Leaf::kWalkAgain;
    problem = refusalOf(found, folder, path);
    if (!problem.empty()) {
        refused = true;
        return Leaf::kFailed;
    }
    if (S_ISDIR(found.st_mode)) {
        problem = errorText(EISDIR);
        return Leaf::kFailed;
    }
    fd = ::openat(holder, leaf.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        if ((error == ENOENT || error == ELOOP) && !kernelLeaf) return Leaf::kWalkAgain;
        problem = error == ENXIO && S_ISFIFO(found.st_mode) ? "no process reads the FIFO " + path
                                                            : errorText(error);
        return Leaf::kFailed;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || opened.st_dev != found.st_dev ||
        opened.st_ino != found.st_ino) {
        ::close(fd);
        fd = -1;
        return Leaf::kWalkAgain;  // replaced between the look and the open
    }
    // A name given to it between the look and the open.
    if (S_ISREG(opened.st_mode)) problem = linkedOutputFile(opened, path);
    if (!problem.empty()) {
        refused = true;
    } else if (S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) {
        problem = errorText(errno);
    } else {
        return Leaf::kOpened;
    }
    ::close(fd);
    fd = -1;
    return Leaf::kFailed;
}

}  // namespace

std::string unsafeOutputFolder(const struct stat& folder, const std::string& path) {
    const uid_t user = ::geteuid();
    if (folder.st_uid != user && folder.st_uid != 0)
        return "the folder " + path + " belongs to user " + std::to_string(folder.st_uid) +
               ", who may change what its names lead to";
    if ((folder.st_mode & S_ISVTX) != 0) return "";
    if ((folder.st_mode & S_IWOTH) != 0)
        return "others may write in the folder " + path + " (mode " + modeText(folder.st_mode) +
               ", not sticky) and change what its names lead to";
    if ((folder.st_mode & S_IWGRP) != 0)
        return "the group " + std::to_string(folder.st_gid) + " may write in the folder " + path +
               " (mode " + modeText(folder.st_mode) +
               ", not sticky) and change what its names lead to";
    return "";
}

std::string linkedOutputFile(const struct stat& file, const std::string& path) {
    if (!S_ISREG(file.st_mode) || file.st_nlink <= 1) return "";
    return "the file " + path + " has " + std::to_string(file.st_nlink) +
           " hard links, and a write into it changes the file of every other name";
}

int openOutputPath(const std::string& path, std::string& problem, bool& refused) {
    refused = false;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        GuardedWalk walk(unsafeOutputFolder);
        std::string leaf;
        struct stat folder;
        const int holder = walk.openHolder(path, leaf, folder, problem);
        if (holder < 0) {
            refused = walk.refused();
            if (refused) problem = walkRefusal(problem);
            return -1;
        }
        int fd = -1;
        const Leaf result =
            openLeaf(holder, leaf, folder, walk.kernelLeaf(), path, fd, problem, refused);
        ::close(holder);
        if (result == Leaf::kWalkAgain) continue;
        if (result == Leaf::kFailed) return -1;
        // Open now: its writes wait as any others do.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        problem.clear();
        return fd;
    }
    problem = path + " was replaced on each of " + std::to_string(kOpenTries) + " tries";
    return -1;
}

std::string outputPathRefusal(const std::string& path) {
    GuardedWalk walk(unsafeOutputFolder);
    std::string leaf, problem;
    struct stat folder;
    const int holder = walk.openHolder(path, leaf, folder, problem);
    if (holder < 0) return walk.refused() ? walkRefusal(problem) : "";
    struct stat found;
    problem = lookAt(holder, leaf, walk.kernelLeaf(), found) ? refusalOf(found, folder, path) : "";
    ::close(holder);
    return problem;
}
