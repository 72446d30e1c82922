#include "tools/upload/uploadrecord.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/errorhandler/programerror.h"

namespace {

// The file: the magic text, the payload's length and checksum (both
// little-endian), then the payload: the fields, each as its length and its
// bytes. The last two fields came later: the locks the run holds (one a
// line), and whether a part of the object may stay on the server when the
// run ends in its middle ("1": a document or a page over the native
// protocol, which go in request by request, or a page its folder is to name
// as its head; "head": such a page stored but for that last step; empty: a
// collection, or an object that goes in one request). A record without them
// holds no lock, and its object is judged as one of a single request.
constexpr char kMagic[8] = {'Q', 'D', 'U', 'P', 'R', 'E', 'C', '1'};
constexpr size_t kHeadSize = sizeof kMagic + 2 * sizeof(uint32_t);
// No record of ours comes near this; a larger file is a damaged one.
constexpr size_t kLargestRecord = 1 << 20;
// What a run without a record costs, as its warning says.
const char kWithout[] =
    ": a run that ends in the middle of an object cannot be completed by -exist; the upload goes "
    "on without the record";

enum Field {
    kServer,
    kProtocol,
    kParent,
    kTree,
    kProcess,
    kObject,
    kLocalPath,
    kLocks,
    kInParts,
    kFields
};

uint32_t checksum(const std::string& bytes) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
}

void appendNumber(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xff);
}

uint32_t numberAt(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

void appendField(std::string& payload, const std::string& field) {
    appendNumber(payload, uint32_t(field.size()));
    payload += field;
}

std::string withHead(const std::string& payload) {
    std::string record(kMagic, sizeof kMagic);
    appendNumber(record, uint32_t(payload.size()));
    appendNumber(record, checksum(payload));
    return record + payload;
}

// The fields of a whole record; false for a torn, foreign or empty file.
bool decode(const std::string& bytes, std::vector<std::string>& fields) {
    if (bytes.size() < kHeadSize || bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0)
        return false;
    const size_t length = numberAt(bytes, sizeof kMagic);
    if (length > bytes.size() - kHeadSize) return false;
    const std::string payload = bytes.substr(kHeadSize, length);
    if (checksum(payload) != numberAt(bytes, sizeof kMagic + 4)) return false;
    fields.clear();
    size_t at = 0;
    while (at < payload.size()) {
        if (payload.size() - at < 4) return false;
        const size_t size = numberAt(payload, at);
        at += 4;
        if (size > payload.size() - at) return false;
        fields.push_back(payload.substr(at, size));
        at += size;
    }
    while (fields.size() >= kLocks && fields.size() < kFields) fields.emplace_back();
    return fields.size() == kFields;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool readWhole(int fd, std::string& bytes) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || size_t(status.st_size) > kLargestRecord) return false;
    bytes.assign(size_t(status.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, &bytes[got], bytes.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    bytes.resize(got);
    return true;
}

std::string hex(uint64_t value, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

// A file of ours by its name: the key's hash (16 hexadecimal digits), "-",
// the process id and the unique part, ".rec".
bool isRecordName(const std::string& name) {
    if (name.size() < 16 + 1 + 1 + 4 || name[16] != '-' ||
        name.compare(name.size() - 4, 4, ".rec") != 0)
        return false;
    for (size_t i = 0; i < 16; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Whether the process of a ".new-PID-..." name may still live: it does, or
// the name gives no process id.
bool processMayLive(const std::string& name) {
    const size_t start = sizeof ".new-" - 1;
    size_t end = start;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    if (end == start || end - start > 9 || end >= name.size() || name[end] != '-') return true;
    const pid_t pid = pid_t(std::atol(name.substr(start, end - start).c_str()));
    return pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH;
}

// SIGXFSZ held off the calling thread while it lasts, when asked: a write
// past the file-size limit then fails with EFBIG instead of ending the
// process, and the signal it made pending is taken here.
class FileSizeSignalHeld {
  public:
    explicit FileSizeSignalHeld(bool hold) : held_(hold) {
        if (!held_) return;
        sigemptyset(&signal_);
        sigaddset(&signal_, SIGXFSZ);
        held_ = ::pthread_sigmask(SIG_BLOCK, &signal_, &before_) == 0;
    }
    ~FileSizeSignalHeld() {
        if (!held_) return;
        // A thread that held it off before keeps it pending, as it would be.
        if (exceeded_ && !sigismember(&before_, SIGXFSZ)) {
            const timespec none = {0, 0};
            while (::sigtimedwait(&signal_, nullptr, &none) == SIGXFSZ) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

    void failed(int error) { exceeded_ = exceeded_ || error == EFBIG; }

  private:
    bool held_;
    bool exceeded_ = false;
    sigset_t signal_;
    sigset_t before_;
};

std::string errorText(int error) {
    return std::strerror(error);
}

}  // namespace

UploadRecord::UploadRecord(const Key& key) : key_(key) {}

UploadRecord::~UploadRecord() {
    close();
}

std::string UploadRecord::stateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) return "";
        base = std::string(home) + "/.local/state";
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/qd-uploads";
}

std::string UploadRecord::temporaryFolder() {
    const char* given = std::getenv("TMPDIR");
    std::string base = given && given[0] == '/' ? given : "/tmp";
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/qd-uploads-" + std::to_string(::geteuid());
}

// As tmux and ssh-agent keep their folders under /tmp: never through a
// link someone put in its place, the owner and the mode checked.
std::string UploadRecord::privateFolderProblem(const std::string& folder, bool make) {
    RecordFolder opened;
    return opened.open(folder, RecordFolder::Privacy::kPrivate, make);
}

std::string UploadRecord::realPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    const std::string resolved = real ? real : path;
    std::free(real);
    return resolved;
}

// The runs over one key share the beginning of their file names: a hash of
// the key (the key itself is in the record, and compared).
std::string UploadRecord::fileNamePrefix_() const {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const std::string* part : {&key_.server, &key_.protocol, &key_.parent, &key_.tree}) {
        for (unsigned char byte : *part) hash = (hash ^ byte) * 1099511628211ull;
        hash = hash * 1099511628211ull;  // the end of the part
    }
    return hex(hash, 16) + "-";
}

bool UploadRecord::open() {
    if (fd_ >= 0) return true;
    const bool kept = openRecords_();
    // Where neither folder keeps the record, its one warning says why for
    // both.
    if (kept) {
        if (stateDistrusted_) warnDistrusted_(stateFolder(), stateDistrust_);
        if (temporaryDistrusted_) warnDistrusted_(temporaryFolder(), temporaryDistrust_);
    }
    return kept;
}

bool UploadRecord::claim() {
    if (claimed_) return !otherRunAtWork_;
    claimed_ = true;
    const std::string state = stateFolder();
    stateProblem_ = "neither XDG_STATE_HOME nor HOME is set";
    if (!state.empty())
        stateProblem_ = stateRecords_.open(state, RecordFolder::Privacy::kNoOtherWriter, true);
    temporaryProblem_ =
        temporaryRecords_.open(temporaryFolder(), RecordFolder::Privacy::kPrivate, false);
    stateDistrusted_ = stateRecords_.distrusted();
    stateDistrust_ = stateProblem_;
    temporaryDistrusted_ = temporaryRecords_.distrusted();
    temporaryDistrust_ = temporaryProblem_;
    // Without the state folder the records go to the temporary one, which
    // is made now: a run that starts beside this one meets its lock there.
    if (!stateRecords_.isOpen() && !temporaryRecords_.isOpen())
        temporaryProblem_ =
            temporaryRecords_.open(temporaryFolder(), RecordFolder::Privacy::kPrivate, true);
    // Another run of the upload at work is met before any record is taken.
    if (stateRecords_.isOpen() && !lockRuns_(stateRecords_, stateLock_)) return false;
    if (temporaryRecords_.isOpen() && !lockRuns_(temporaryRecords_, temporaryLock_)) return false;
    return true;
}

bool UploadRecord::openRecords_() {
    struct rlimit limit;
    sizeLimited_ = ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
    if (!claim()) return false;
    const std::string state = stateFolder();
    const std::string temporary = temporaryFolder();
    std::string stateProblem = stateProblem_;
    std::string temporaryProblem = temporaryProblem_;
    // An earlier run kept its record in whichever of the two took it.
    if (stateRecords_.isOpen()) takeEarlierRecords_(stateRecords_);
    if (temporaryRecords_.isOpen()) takeEarlierRecords_(temporaryRecords_);
    // What every record of the run begins with, made once.
    fixedFields_.clear();
    for (const std::string& field :
         {key_.server, key_.protocol, key_.parent, key_.tree, std::to_string(::getpid())})
        appendField(fixedFields_, field);
    if (stateRecords_.isOpen()) {
        stateProblem = makeOwn_(stateRecords_);
        if (stateProblem.empty()) return true;
    }
    if (!temporaryRecords_.isOpen()) {
        temporaryProblem = temporaryRecords_.open(temporary, RecordFolder::Privacy::kPrivate, true);
        if (temporaryRecords_.isOpen() && !lockRuns_(temporaryRecords_, temporaryLock_))
            return false;
    }
    if (temporaryRecords_.isOpen()) temporaryProblem = makeOwn_(temporaryRecords_);
    if (temporaryProblem.empty()) return true;
    warn_("cannot keep the record of the object in progress in " +
          (state.empty() ? std::string("the state folder") : state) + " (" + stateProblem +
          ") nor in " + temporary + " (" + temporaryProblem + ")" + kWithout);
    return false;
}

bool UploadRecord::lockRuns_(const RecordFolder& folder, RunLock& lock) {
    // A folder that serves no lock file still keeps the record: the run
    // then goes on as one that cannot tell another run at work, and says
    // so.
    const std::string name = fileNamePrefix_().substr(0, 16) + ".lock";
    const RunLock::Outcome outcome = lock.take(folder, name);
    if (outcome == RunLock::Outcome::kUnavailable)
        printMessage(noRunLockLine(folder.pathOf(name), lock.problem()).c_str());
    if (outcome != RunLock::Outcome::kHeld) return true;
    otherRunAtWork_ = true;
    otherRun_ = lock.holder();
    close();
    stateRecords_.close();
    temporaryRecords_.close();
    return false;
}

std::string UploadRecord::makeOwn_(const RecordFolder& folder) {
    // Made under a name no other run takes for a record, locked before
    // anything else is done with it, written, and only then given its real
    // name: a run that looks for earlier records never meets this one
    // unlocked or empty, and removes a ".new-" file only when it can lock it
    // (a run killed before the rename).
    static int made = 0;
    const std::string unique =
        std::to_string(::getpid()) + "-" +
        hex(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()), 12) +
        std::to_string(made++);
    const std::string temporary = ".new-" + unique;
    const int fd = folder.create(temporary);
    if (fd < 0) return errorText(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        folder.remove(temporary, fd);
        ::close(fd);
        return errorText(error);
    }
    fd_ = fd;
    int error = put_("", "");
    const std::string named = fileNamePrefix_() + unique + ".rec";
    if (error == 0) error = folder.rename(temporary, named);
    if (error == 0) {
        ownFolder_ = &folder;
        ownName_ = named;
        path_ = folder.pathOf(named);
        return "";
    }
    folder.remove(temporary, fd_);
    ::close(fd_);
    fd_ = -1;
    return errorText(error);
}

void UploadRecord::takeEarlierRecords_(const RecordFolder& folder) {
    const std::string prefix = fileNamePrefix_();
    for (const std::string& name : folder.names()) {
        if (name.compare(0, 5, ".new-") == 0) {
            removeStray_(folder, name);
            continue;
        }
        // Another upload's record, whole or not, is left for its own runs:
        // only they can tell their user which upload it was.
        if (!isRecordName(name) || name.compare(0, prefix.size(), prefix) != 0) continue;
        // A run that still holds its lock is at work: its object is its own.
        const int fd = folder.takeUnheld(name);
        if (fd < 0) continue;
        std::string bytes;
        std::vector<std::string> fields;
        if (!readWhole(fd, bytes) || !decode(bytes, fields)) {
            // Cut, zeroed, emptied or changed: whatever it named is lost, so
            // the user is told what that may mean before it goes.
            const std::string line =
                folder.pathOf(name) +
                ", the record of an earlier run of this upload, is damaged: an object that run "
                "left may be incomplete, and which one cannot be told; the same command again "
                "with -replace stores every object whole; the record is removed";
            damaged_.push_back(line);
            printMessage(("warning: " + line).c_str());
            folder.remove(name, fd);
            ::close(fd);
            continue;
        }
        if (fields[kServer] != key_.server || fields[kProtocol] != key_.protocol ||
            fields[kParent] != key_.parent || fields[kTree] != key_.tree) {
            // Another key with the same hash: that upload's business.
            ::close(fd);
            continue;
        }
        if (!fields[kObject].empty() || !fields[kLocks].empty()) {
            const bool headDue = fields[kInParts] == "head";
            taken_.push_back({fd, &folder, name, fields[kObject],
                              fields[kInParts] == "1" || headDue, headDue, linesOf(fields[kLocks]),
                              fields});
            continue;
        }
        // An earlier run that had no object on its way and held no lock.
        folder.remove(name, fd);
        ::close(fd);
    }
}

// A ".new-" file holds no object (it is named before the first one), so
// one that no run holds is removed without a word. Its run's process is
// asked first, as the lock is taken only right after the file is made.
void UploadRecord::removeStray_(const RecordFolder& folder, const std::string& name) {
    if (processMayLive(name)) return;
    const int fd = folder.takeUnheld(name);
    if (fd < 0) return;
    folder.remove(name, fd);
    ::close(fd);
}

int UploadRecord::put_(const std::string& name, const std::string& localPath) {
    std::string payload = fixedFields_;
    appendField(payload, name);
    appendField(payload, localPath);
    std::string locks;
    for (const std::string& lock : locks_) locks += lock + "\n";
    appendField(payload, locks);
    appendField(payload, name.empty() || !objectInParts_ ? "" : objectHeadDue_ ? "head" : "1");
    return writeWhole_(fd_, withHead(payload));
}

int UploadRecord::writeWhole_(int fd, const std::string& record) const {
    // One write puts the whole record in place; the length in front of the
    // payload says where it ends when an earlier record was longer. A file
    // cut under the run is simply written again from its start.
    FileSizeSignalHeld held(sizeLimited_);
    size_t written = 0;
    while (written < record.size()) {
        const ssize_t n =
            ::pwrite(fd, record.data() + written, record.size() - written, off_t(written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            held.failed(error);
            return error;
        }
        written += size_t(n);
    }
    return 0;
}

bool UploadRecord::write_(const std::string& name, const std::string& localPath) {
    if (fd_ < 0) return false;
    const int error = put_(name, localPath);
    if (error == 0) {
        holdsObject_ = !name.empty();
        return true;
    }
    giveUp_(error);
    return false;
}

void UploadRecord::giveUp_(int error) {
    warn_("cannot keep the record of the object in progress in " + path_ + " (" + errorText(error) +
          ")" + kWithout);
    ownFolder_->remove(ownName_, fd_);
    ::close(fd_);
    fd_ = -1;
    path_.clear();
    holdsObject_ = false;
}

// A folder where records were kept may have been put out of reach by
// someone else since an earlier run (moved away, a link or a folder of
// theirs put in its place): the records there are no longer this user's to
// trust, and whatever they named stays as it is unless the user is told.
void UploadRecord::warnDistrusted_(const std::string& folder, const std::string& problem) {
    printMessage(("warning: " + folder + " is not used for the records of the uploads (" + problem +
                  "): a record an earlier run kept there is not read; if a run of this upload "
                  "ended in the middle of an object, the same command again with -replace makes "
                  "the tree whole")
                     .c_str());
}

// The record this run leaves for the next one is out of its reach (its
// folder moved or removed during the run, or the file): what it names
// would stay incomplete without a word.
void UploadRecord::warnGone_() const {
    const std::string lost =
        object_.empty() ? "which locks this run left on the server"
                        : "that " + object_ +
                              " is left incomplete; the same command again with -replace makes "
                              "the tree whole";
    printMessage(("warning: " + path_ +
                  ", the record of this run, was moved away or removed during the run: the next "
                  "run cannot tell " +
                  lost)
                     .c_str());
}

void UploadRecord::warn_(const std::string& text) {
    if (!warning_.empty()) return;
    warning_ = text;
    printMessage(("warning: " + text).c_str());
}

void UploadRecord::writing(const std::string& name, const std::string& localPath, bool inParts) {
    object_ = name;
    objectPath_ = localPath;
    objectInParts_ = inParts;
    objectHeadDue_ = false;
    write_(name, localPath);
}

void UploadRecord::headDue() {
    if (object_.empty() || !objectInParts_) return;
    objectHeadDue_ = true;
    write_(object_, objectPath_);
}

void UploadRecord::cleared(const std::string& name, bool whole) {
    object_.clear();
    objectPath_.clear();
    objectInParts_ = false;
    objectHeadDue_ = false;
    if (holdsObject_) write_("", "");
    if (!whole) return;
    for (size_t i = 0; i < taken_.size();) {
        // A record that names only locks is done with once they are given
        // back (locksReleased), never by a store.
        if (taken_[i].name.empty() || taken_[i].name != name) {
            ++i;
            continue;
        }
        taken_[i].folder->remove(taken_[i].file, taken_[i].fd);
        ::close(taken_[i].fd);
        taken_.erase(taken_.begin() + long(i));
    }
}

void UploadRecord::locking(const std::string& lock) {
    locks_.push_back(lock);
    write_(object_, objectPath_);
}

void UploadRecord::unlocked(const std::string& lock) {
    for (auto held = locks_.begin(); held != locks_.end(); ++held) {
        if (*held != lock) continue;
        locks_.erase(held);
        write_(object_, objectPath_);
        return;
    }
}

std::vector<std::string> UploadRecord::locksLeft() const {
    std::vector<std::string> locks;
    for (const Taken& taken : taken_)
        locks.insert(locks.end(), taken.locks.begin(), taken.locks.end());
    return locks;
}

void UploadRecord::locksReleased(const std::vector<std::string>& kept) {
    for (size_t i = 0; i < taken_.size();) {
        Taken& taken = taken_[i];
        std::vector<std::string> left;
        for (const std::string& lock : taken.locks)
            if (std::find(kept.begin(), kept.end(), lock) != kept.end()) left.push_back(lock);
        if (left.size() == taken.locks.size() && (!taken.name.empty() || !taken.locks.empty())) {
            ++i;
            continue;
        }
        taken.locks = left;
        if (!rewriteTaken_(i)) ++i;
    }
}

void UploadRecord::ended(const std::string& name) {
    for (size_t i = 0; i < taken_.size();) {
        Taken& taken = taken_[i];
        if (taken.name.empty() || taken.name != name) {
            ++i;
            continue;
        }
        taken.name.clear();
        if (!rewriteTaken_(i)) ++i;
    }
}

// The first name below the folder on the way to the path ("" when the path
// does not lie below the folder). A folder of an archive is "/", and its
// paths may be written with a doubled slash ("//a.txt").
static std::string entryOnTheWay(const std::string& folder, const std::string& path) {
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return "";
    size_t start = folder.size();
    if (folder.back() != '/' && (start >= path.size() || path[start] != '/')) return "";
    while (start < path.size() && path[start] == '/') ++start;
    return path.substr(start, path.find('/', start) - start);
}

std::vector<std::string> UploadRecord::goneObjects(const std::string& folder,
                                                   const std::vector<std::string>& entries) const {
    std::vector<std::string> gone;
    for (const Taken& taken : taken_) {
        const std::string entry = entryOnTheWay(folder, taken.fields[kLocalPath]);
        if (taken.name.empty() || entry.empty() ||
            std::find(entries.begin(), entries.end(), entry) != entries.end() ||
            std::find(gone.begin(), gone.end(), taken.name) != gone.end())
            continue;
        gone.push_back(taken.name);
    }
    return gone;
}

void UploadRecord::goneFrom(const std::string& folder, const std::vector<std::string>& entries) {
    for (const std::string& name : goneObjects(folder, entries)) ended(name);
}

bool UploadRecord::rewriteTaken_(size_t index) {
    Taken& taken = taken_[index];
    // A record that names neither an object nor a lock has nothing more to
    // tell; one that does names what is left from now on.
    if (taken.name.empty() && taken.locks.empty()) {
        taken.folder->remove(taken.file, taken.fd);
        ::close(taken.fd);
        taken_.erase(taken_.begin() + long(index));
        return true;
    }
    std::string locks;
    for (const std::string& lock : taken.locks) locks += lock + "\n";
    taken.fields[kLocks] = locks;
    if (taken.name.empty()) {
        taken.fields[kObject].clear();
        taken.fields[kLocalPath].clear();
        taken.fields[kInParts].clear();
    }
    std::string payload;
    for (const std::string& field : taken.fields) appendField(payload, field);
    writeWhole_(taken.fd, withHead(payload));
    return false;
}

bool UploadRecord::leftIncomplete(const std::string& name) const {
    for (const Taken& taken : taken_)
        if (!taken.name.empty() && taken.name == name) return true;
    return false;
}

bool UploadRecord::leftInPart(const std::string& name) const {
    for (const Taken& taken : taken_)
        if (!taken.name.empty() && taken.name == name && taken.inParts) return true;
    return false;
}

bool UploadRecord::leftBeforeItsHead(const std::string& name) const {
    bool due = false;
    for (const Taken& taken : taken_) {
        if (taken.name.empty() || taken.name != name || !taken.inParts) continue;
        // A run that ended earlier in the page leaves more than the head
        // step to do.
        if (!taken.headDue) return false;
        due = true;
    }
    return due;
}

void UploadRecord::close() {
    for (const Taken& taken : taken_) ::close(taken.fd);
    taken_.clear();
    if (fd_ >= 0) {
        if (!holdsObject_ && locks_.empty())
            ownFolder_->remove(ownName_, fd_);
        else if (!ownFolder_->stillNames(ownName_, fd_))
            warnGone_();
        ::close(fd_);
        fd_ = -1;
    }
    // The next run of the upload may begin once the record says what this
    // one leaves.
    stateLock_.release();
    temporaryLock_.release();
}
