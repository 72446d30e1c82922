// A run that keeps an upload record (UploadRecord), in a process of its own,
// for the record's tests: their runs that die with a record must be other
// processes, and a child forked from a test process where another thread may
// hold the allocator's lock hangs under the sanitizers; this one is started
// by exec.
//
//   record_run SERVER PROTOCOL PARENT TREE STEP...
//
// The steps, done in order; a step that tells something prints one line:
//   limit SOFT HARD  a file-size limit in bytes, SIGXFSZ at its default, and
//                    standard error on /dev/null, which no limit holds
//   open             "open: yes" or "open: no"
//   writing NAME PATH
//   filled LENGTH    writing an object named by n's, as many as make LENGTH
//                    with the digits of the process id (a record of an exact
//                    size, past what an argument may hold)
//   stored NAME      the object stored whole
//   locking LOCK     a lock on the server taken (LOCK: the caller's text)
//   unlocked LOCK    that lock given back
//   cut SIZE         the run's own record file cut to SIZE bytes under it
//   kept             "kept: yes" or "kept: no"
//   warning          "warning: " and the run's one warning (empty: none)
//   path             "path: " and the path of the run's own record
//   pending          "SIGXFSZ pending: yes" or "SIGXFSZ pending: no"
// The run ends without closing its record, as SIGKILL leaves it: status 0,
// or 2 for steps it cannot read.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/upload/uploadrecord.h"

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

const char* yesNo(bool yes) {
    return yes ? "yes" : "no";
}

bool limitFileSize(const char* soft, const char* hard) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 2) < 0) return false;
    struct rlimit limit = {rlim_t(std::strtoull(soft, nullptr, 10)),
                           rlim_t(std::strtoull(hard, nullptr, 10))};
    ::signal(SIGXFSZ, SIG_DFL);
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool sizeFileSignalPending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGXFSZ) == 1;
}

// Does the steps from argv[at]; false when one cannot be read.
bool run(UploadRecord& record, int argc, char** argv, int at) {
    auto more = [&](int count) { return at + count < argc; };
    while (at < argc) {
        const std::string step = argv[at];
        if (step == "limit" && more(2)) {
            if (!limitFileSize(argv[at + 1], argv[at + 2])) return false;
            at += 3;
        } else if (step == "open") {
            say(std::string("open: ") + yesNo(record.open()));
            at += 1;
        } else if (step == "writing" && more(2)) {
            record.writing(argv[at + 1], argv[at + 2]);
            at += 3;
        } else if (step == "filled" && more(1)) {
            const size_t length = size_t(std::strtoull(argv[at + 1], nullptr, 10));
            const size_t digits = std::to_string(::getpid()).size();
            if (length < digits) return false;
            record.writing(std::string(length - digits, 'n'), "");
            at += 2;
        } else if (step == "stored" && more(1)) {
            record.cleared(argv[at + 1], true);
            at += 2;
        } else if (step == "locking" && more(1)) {
            record.locking(argv[at + 1]);
            at += 2;
        } else if (step == "unlocked" && more(1)) {
            record.unlocked(argv[at + 1]);
            at += 2;
        } else if (step == "cut" && more(1)) {
            if (::truncate(record.path().c_str(), off_t(std::atoll(argv[at + 1]))) != 0)
                return false;
            at += 2;
        } else if (step == "kept") {
            say(std::string("kept: ") + yesNo(record.keeps()));
            at += 1;
        } else if (step == "warning") {
            say("warning: " + record.warning());
            at += 1;
        } else if (step == "path") {
            say("path: " + record.path());
            at += 1;
        } else if (step == "pending") {
            say(std::string("SIGXFSZ pending: ") + yesNo(sizeFileSignalPending()));
            at += 1;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: record_run SERVER PROTOCOL PARENT TREE STEP...\n", stderr);
        return 2;
    }
    // Never destroyed: the run ends as a killed one does.
    UploadRecord* record = new UploadRecord({argv[1], argv[2], argv[3], argv[4]});
    const bool done = run(*record, argc, argv, 5);
    std::fflush(stdout);
    ::_exit(done ? 0 : 2);
}
