#ifndef QD_COMMON_UTILS_GUARDEDPATH_H
#define QD_COMMON_UTILS_GUARDEDPATH_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <deque>
#include <functional>
#include <string>

// Paths opened as the kernel's guards for folders that others may write in
// would open them (fs.protected_symlinks, fs.protected_fifos and
// fs.protected_regular), whatever the machine sets them to: many
// containers turn them off, and a run as root must not write into, or
// upload, what another local user points a name in /tmp at. A folder's
// group counts as others, since it may hold other users.

// A file's permission bits as the lines show them: "1777".
std::string modeText(mode_t mode);

// Why a symbolic link of that status, standing in a folder of that status,
// is not followed for user: in a sticky folder that others may write in,
// only a link of the user's, root's or the folder owner's is, since anyone
// else could point theirs anywhere at any time. Empty when it is followed;
// else the words after "the symbolic link PATH ".
std::string guardedLinkRefusal(const struct stat& link, const struct stat& folder, uid_t user);

// Why an existing FIFO or regular file of that status in a folder of that
// status is not opened for writing by user: in a sticky folder that others
// may write in, one that is neither the user's nor the folder owner's was
// put there by someone else, for the user's writes to go into. Empty when
// it may be opened; else the words after "PATH ".
std::string guardedWriteRefusal(const struct stat& file, const struct stat& folder, uid_t user);

// A walk along a path, one part at a time from the root (or the working
// folder for a relative path), each part opened without following a link
// (O_PATH, O_NOFOLLOW): a link on the way is judged in the folder it stands
// in by guardedLinkRefusal, then read and its target walked the same way,
// so no link of a chain goes unjudged. Every folder entered may be judged
// too (judgeFolder; the record folders trust only a way nobody else can
// change).
class GuardedWalk {
  public:
    // Why a folder entered on the way is not trusted, given its status and
    // path; empty when it is.
    using FolderJudge = std::function<std::string(const struct stat&, const std::string&)>;

    GuardedWalk() = default;
    explicit GuardedWalk(FolderJudge judgeFolder) : judgeFolder_(std::move(judgeFolder)) {}
    ~GuardedWalk() {
        close_();
        dropLeaf_();
    }
    GuardedWalk(const GuardedWalk&) = delete;
    GuardedWalk& operator=(const GuardedWalk&) = delete;

    // The folder a path names, as a descriptor good for the *at calls
    // alone, its missing parts made with mode 0700 when asked; -1 and why
    // not in problem.
    int openFolder(const std::string& path, bool makeMissing, std::string& problem);
    // The folder that holds the last part of the path once every link is
    // followed (a descriptor as above), that part's name in leaf (it may
    // be missing) and the folder's status in folder; -1 and why not in
    // problem.
    int openHolder(const std::string& path, std::string& leaf, struct stat& folder,
                   std::string& problem);

    // Whether the walk stopped at a link or folder it does not trust
    // (rather than at one missing or out of reach).
    bool refused() const { return refused_; }
    // Whether openHolder's leaf is a link of procfs that names no path (a
    // process's descriptor of a pipe, say), which the kernel alone follows:
    // the open that comes follows it.
    bool kernelLeaf() const { return kernelLeaf_; }
    // What openHolder found at its leaf, now the caller's: a descriptor of
    // it (O_PATH, no link followed) and its status, so that what is opened
    // is what was looked at; -1 where the leaf was missing (error says
    // why), a kernel leaf, or "." of a path that ends in a folder.
    int takeLeaf(struct stat& status, int& error);

  private:
    void close_();
    // The descriptor reached, now the caller's to close.
    int release_();
    // release_, with why not in problem.
    int holder_(std::string& problem);
    bool failed_(int error, std::string& problem);
    bool refuse_(const std::string& why, std::string& problem);
    bool start_(const std::string& path, std::string& problem);
    bool enter_(int next, const struct stat& status, const std::string& path, std::string& problem);
    bool toRoot_(std::string& problem);
    // The descriptor and name the *at calls take for part of the folder
    // reached: the root is looked at, not opened, until a caller needs it.
    int atFd_() const { return atRoot_ ? AT_FDCWD : fd_; }
    std::string atName_(const std::string& part) const { return atRoot_ ? "/" + part : part; }
    void dropLeaf_();
    void pushFront_(const std::string& path);
    bool up_(std::string& problem);
    bool step_(const std::string& part, std::string& problem);
    bool followLink_(int link, const struct stat& status, const std::string& path,
                     std::string& problem);
    std::string pathOf_(const std::string& part) const;

    FolderJudge judgeFolder_;
    int fd_ = -1;
    bool atRoot_ = false;  // at the root, which fd_ does not hold
    int leafFd_ = -1;      // openHolder's leaf, until takeLeaf
    struct stat leafStatus_ = {};
    int leafError_ = 0;
    std::string at_;                 // the path walked to fd_: "" the root, "." the working folder
    struct stat atStatus_ = {};      // fd_'s, as it was entered
    std::deque<std::string> parts_;  // what is still to walk
    int links_ = 0;
    bool makeMissing_ = false;
    bool refused_ = false;
    bool kernelLeaf_ = false;
};

// What a path of the command line or the environment is opened as.
enum class GuardedKind {
    kFile,    // a regular file, for reading
    kFolder,  // a folder, to be entered and looked in (O_PATH)
    kOutput,  // a file written from its start: a regular file, made where
              // missing (mode 0664 before the umask), or a FIFO that a
              // process reads, or a device
};

// Opens the path as kind says, never so that the open can block (a FIFO
// without its other end) and never through a link or onto a file the
// kernel's guards would refuse: the descriptor (close-on-exec, blocking
// again once open), or -1 with why not in problem (the path and the owner
// named), refused saying whether the guards refused it rather than the
// path being missing or out of reach.
int openGuarded(const std::string& path, GuardedKind kind, std::string& problem, bool& refused);

// openGuarded of path, an entry called name of the folder at holder (a
// descriptor, or AT_FDCWD for the working folder) that a guarded walk has
// judged already: at the cost of a look at the entry, which answers a
// missing entry or one that is no regular file at once, and opens what it
// looked at. An entry that is a link still takes the whole walk of path.
// For a file to read or a folder.
int openGuardedIn(int holder, const std::string& name, const std::string& path, GuardedKind kind,
                  std::string& problem, bool& refused);

// Why openGuarded would refuse the path, without opening or making
// anything; empty when it would not (a path missing or out of reach is
// not refused: the open says so when it comes).
std::string guardedRefusal(const std::string& path, GuardedKind kind);

#endif
