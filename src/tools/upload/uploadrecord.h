#ifndef QD_TOOLS_UPLOAD_UPLOADRECORD_H
#define QD_TOOLS_UPLOAD_UPLOADRECORD_H

#include <string>
#include <vector>

#include "tools/upload/recordfolder.h"
#include "tools/upload/runlock.h"

// The record of the object an upload has on its way, kept in a small state
// file so that a run that ends in the middle of an object (a second stop, a
// lost server, SIGKILL, a crash) tells the next run over the same tree and
// server which object it left incomplete; that run then stores it whole.
//
// Each run has one file of its own in the uploaders' state folder
// ($XDG_STATE_HOME/qd-uploads, by default ~/.local/state/qd-uploads), or,
// when that folder cannot be made or written, in a private folder of the
// user's under the temporary folder ($TMPDIR, else /tmp: qd-uploads-UID,
// mode 0700, refused when it is a link, no folder, another user's or open
// to others). A run looks for earlier records in both. The file is named by
// a hash of the run's key (server, protocol, parent, tree), its process id
// and a unique part. The run holds an exclusive flock on it for its whole
// life, taken right after the file is made under a name of its own
// (".new-PID-..."); a record whose lock nobody holds is an earlier run's, and
// a ".new-" file nobody holds (a run killed before it named its file) is
// removed. The record is rewritten in place with one pwrite before the first
// request of every object and after its last, and before a lock on the
// server is asked for and after it is given back: no mapping, no reserved
// blocks, no signal (SIGXFSZ is held off the write under a file-size limit,
// which then fails the write with EFBIG), so that nothing done to the file
// ends the upload: a file truncated under the run is written again whole,
// and a write that fails gives one warning and the run goes on without the
// record. A process that dies keeps what it wrote (the kernel's page cache
// outlives the process; only a power loss would need an fsync per object,
// which costs more than the upload can spare). A record torn by a crash in
// its write of an object stands for no object, since every object's record
// is written while no object is under way and cleared only once its object
// is whole; but one torn in the write of a lock, or damaged otherwise (cut,
// zeroed, a bit flipped), may have named one, so a run that finds one of its
// upload's records damaged says so, and removes it.
//
// A run of an upload holds the upload's run lock (runlock.h) in each of the
// folders it opened for its whole life, taken before it looks at the
// records there: a run that finds it held by another live run of the same
// upload takes nothing, keeps no record, and is told which process that
// is, so that it can end before it changes anything on the server. A
// folder that serves no lock file (something else at its name, a file
// system without record locks) still keeps the record, and one warning
// line says that the run cannot tell another run at work.
//
// Each folder is opened once, without following a link, and checked and
// used by what was opened (recordfolder.h): the state folder is refused
// when it is a link, no folder, another user's or open to others' writes,
// or when a folder on the way to it could be changed by someone else, and
// only the user's own files in either folder are taken.
class UploadRecord {
  public:
    // What makes two runs uploads of the same objects.
    struct Key {
        std::string server;    // the addresses and port it reaches (uploadkey.h)
        std::string protocol;  // "native" or "qdtp"
        std::string parent;    // the parent as the server resolved it
        std::string tree;      // the local tree: its real path, or the archive's
    };

    explicit UploadRecord(const Key& key);
    ~UploadRecord();
    UploadRecord(const UploadRecord&) = delete;
    UploadRecord& operator=(const UploadRecord&) = delete;

    // The state folder from the environment: $XDG_STATE_HOME when it is an
    // absolute path, else $HOME/.local/state; then the uploaders' subfolder.
    // Empty when neither is set.
    static std::string stateFolder();
    // The folder a record goes to when the state folder cannot be written:
    // qd-uploads-UID in $TMPDIR when it is an absolute path, else in /tmp.
    static std::string temporaryFolder();
    // Why a folder cannot hold the records of a run as the temporary one
    // (empty when it can): it must be a folder (not a link to one) of the
    // user's own that no one else may read or enter. With make, a missing
    // one is made, with mode 0700 (its parent is not).
    static std::string privateFolderProblem(const std::string& folder, bool make);
    // What names a tree whatever way it was given: its real path, or the
    // path as given when it has none.
    static std::string realPath(const std::string& path);

    // Takes the records that earlier runs over the same key left (in the
    // state folder and in the temporary one), and makes this run's own, in
    // the first of the two that takes it. False when neither does: one
    // warning line (warning() holds it) says why and what that costs, and
    // the run goes on without a record. False too, without a line, when
    // another live run of the upload holds its run lock (otherRunAtWork).
    bool open();
    // The first part of open(), which open() does itself where it was not
    // called: opens the folders and takes the upload's run lock in each,
    // before the run writes anything anywhere (its log too), so that a run
    // refused for another run at work leaves everything of that run's as
    // it is. False, everything closed, when another live run of the upload
    // holds the lock (otherRunAtWork).
    bool claim();
    bool otherRunAtWork() const { return otherRunAtWork_; }
    // That run's process id, 0 when it cannot be told.
    pid_t otherRun() const { return otherRun_; }
    const std::string& warning() const { return warning_; }
    // The lines that named damaged records of earlier runs, one a record.
    const std::vector<std::string>& damaged() const { return damaged_; }
    // The path of this run's own record file (empty before open(), or when
    // no record is kept).
    const std::string& path() const { return path_; }
    // Whether the run keeps its record: open() made it, and no write has
    // failed since.
    bool keeps() const { return fd_ >= 0; }

    // Before the first request of an object: its name on the server and its
    // local path. inParts says that the object goes to the server in more
    // than one request (a document's insertion and then its content, a
    // page's and then its anchors), so that a run ended between them leaves
    // a part of it there.
    void writing(const std::string& name, const std::string& localPath, bool inParts = false);
    // The object under way is stored but for the step that makes it its
    // folder's head, which comes next: a run ended now leaves the page
    // whole on the server but for that.
    void headDue();
    // After the object's last request, or when it was given up without
    // anything more of it to send. whole says the object is stored whole:
    // the records of earlier runs that named it are then removed.
    void cleared(const std::string& name, bool whole);
    // Whether an earlier run left the object of that name incomplete.
    bool leftIncomplete(const std::string& name) const;
    // Whether an earlier run left it incomplete in the middle of an object
    // that goes in parts: a part of it may be on the server, which no run
    // but one that stores it whole mends.
    bool leftInPart(const std::string& name) const;
    // Whether every earlier run that left it in part ended at the step that
    // makes it its folder's head (headDue), the page itself stored whole.
    bool leftBeforeItsHead(const std::string& name) const;
    // The records of earlier runs that named the object end (the run gave up
    // an object of which nothing can be on the server). The locks they name
    // stay named until they are given back.
    void ended(const std::string& name);
    // The run listed the local folder and found these entries in it: the
    // objects of earlier records whose local path lies in the folder, or
    // below an entry of it, that the folder no longer holds (each once).
    std::vector<std::string> goneObjects(const std::string& folder,
                                         const std::vector<std::string>& entries) const;
    // The records of the objects goneObjects() finds end, as for ended().
    void goneFrom(const std::string& folder, const std::vector<std::string>& entries);

    // The locks the run holds on the server, each named by a text of the
    // caller's (one line): kept in the record from before the request that
    // takes it goes out until it is given back, so that a run that dies
    // holding one tells the next which it was.
    void locking(const std::string& lock);
    void unlocked(const std::string& lock);
    // The locks that the records of earlier runs name, which those runs may
    // have died holding.
    std::vector<std::string> locksLeft() const;
    // They were given back or found given back, all but those in kept,
    // which stay: the records left with neither an object nor a lock are
    // removed, and the others are written again without the rest (one that
    // cannot be written, made read-only, names them until its object is
    // stored whole, and a later run looks at them again).
    void locksReleased(const std::vector<std::string>& kept = {});

    // Ends this run's record: removed unless it names an object, which stays
    // for the next run. The records of earlier runs that were not completed
    // are left for a later one. The destructor does this too.
    void close();

  private:
    // A record an earlier run left, held under its lock until its object is
    // stored whole.
    struct Taken {
        int fd;
        const RecordFolder* folder;
        std::string file;  // its name in the folder
        std::string name;  // the object's
        bool inParts;      // the object goes in more than one request
        bool headDue;      // stored but for its folder's naming it its head
        std::vector<std::string> locks;
        std::vector<std::string> fields;  // as read
    };

    std::string fileNamePrefix_() const;
    // Writes an earlier run's record again with its fields as they are now,
    // or removes it where it names neither an object nor a lock any more:
    // true when it was removed (taken_ then no longer holds it).
    bool rewriteTaken_(size_t index);
    // open() but for the lines on folders refused as not the user's alone.
    bool openRecords_();
    // Takes the upload's run lock in the folder: false when another run
    // holds it, everything then closed.
    bool lockRuns_(const RecordFolder& folder, RunLock& lock);
    void takeEarlierRecords_(const RecordFolder& folder);
    void removeStray_(const RecordFolder& folder, const std::string& name);
    // Makes the run's own record in the folder: empty when done, else why
    // not.
    std::string makeOwn_(const RecordFolder& folder);
    // Writes the record naming the object (empty: none): 0, or the error.
    int put_(const std::string& name, const std::string& localPath);
    // One record's bytes over the file's start: 0, or the error.
    int writeWhole_(int fd, const std::string& record) const;
    // put_, and the record given up with the warning when it failed.
    bool write_(const std::string& name, const std::string& localPath);
    void giveUp_(int error);
    // The line that says a record folder was refused as not the user's
    // alone, and what that costs.
    static void warnDistrusted_(const std::string& folder, const std::string& problem);
    // The line of a run that ends leaving a record the next run cannot find.
    void warnGone_() const;
    // The one warning line of a run whose record cannot be kept.
    void warn_(const std::string& text);

    Key key_;
    RecordFolder stateRecords_;
    RecordFolder temporaryRecords_;
    RunLock stateLock_;
    RunLock temporaryLock_;
    bool claimed_ = false;
    bool otherRunAtWork_ = false;
    // Why each folder cannot hold the records, as claim() found it (empty:
    // it can).
    std::string stateProblem_;
    std::string temporaryProblem_;
    // Whether open refused the folder as not the user's alone, and why.
    bool stateDistrusted_ = false;
    std::string stateDistrust_;
    bool temporaryDistrusted_ = false;
    std::string temporaryDistrust_;
    pid_t otherRun_ = 0;
    // The run's own record: its folder, its name there, its path.
    const RecordFolder* ownFolder_ = nullptr;
    std::string ownName_;
    std::string path_;
    // The key's fields and the process id, as every record holds them.
    std::string fixedFields_;
    int fd_ = -1;
    // Whether a file-size limit was set when the run began: the writes then
    // hold off SIGXFSZ.
    bool sizeLimited_ = false;
    bool holdsObject_ = false;
    // The object under way and the locks held, which every write of the
    // record names.
    std::string object_;
    std::string objectPath_;
    bool objectInParts_ = false;
    bool objectHeadDue_ = false;
    std::vector<std::string> locks_;
    std::string warning_;
    std::vector<std::string> damaged_;
    std::vector<Taken> taken_;
};

#endif
