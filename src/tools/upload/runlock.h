#ifndef QD_TOOLS_UPLOAD_RUNLOCK_H
#define QD_TOOLS_UPLOAD_RUNLOCK_H

#include <sys/types.h>

#include <string>

#include "tools/upload/recordfolder.h"

// The lock that one run of an upload holds for its whole life in a record
// folder, so that a second run of the same upload started meanwhile stores
// nothing twice: it finds the lock held, is told which process holds it,
// and ends before it changes anything on the server. A lock file per upload
// (named by the hash of its key), locked with a POSIX record lock: the
// kernel gives it back when the process ends however it ends, so a killed
// run leaves no lock that holds a later one, and a run that finds it held
// can ask the kernel which process holds it, which flock cannot tell. The
// run removes its file as it gives the lock back; a file a killed run left
// is taken and removed by the next run of its upload.
class RunLock {
  public:
    enum class Outcome {
        kTaken,       // this run holds it now
        kHeld,        // a live process holds it (holder())
        kUnavailable  // no lock file can be had in that folder (problem())
    };

    RunLock() = default;
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock file of that name in the folder, without waiting.
    Outcome take(const RecordFolder& folder, const std::string& name);
    bool held() const { return fd_ >= 0; }
    // The process that held the lock when take answered kHeld; 0 when the
    // kernel cannot tell (it lives in another PID namespace).
    pid_t holder() const { return holder_; }
    // Why take answered kUnavailable: the system's reason, or what stands
    // at the name instead of the user's own file.
    const std::string& problem() const { return problem_; }
    // Removes the file, while it still is the one locked, and gives the
    // lock back. The destructor does this too.
    void release();

  private:
    const RecordFolder* folder_ = nullptr;
    std::string name_;
    int fd_ = -1;
    pid_t holder_ = 0;
    std::string problem_;
};

// The exit status of a run that found another run of its upload at work
// (EX_TEMPFAIL: the same command succeeds once the other run has ended).
constexpr int kOtherRunStatus = 75;

// The one line of such a run: which process to wait for or stop.
std::string otherRunLine(pid_t holder);

// The warning of a run that cannot take the lock at that path, for that
// reason: it goes on, blind to another run of its upload.
std::string noRunLockLine(const std::string& path, const std::string& problem);

#endif
