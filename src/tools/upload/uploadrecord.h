#ifndef QD_TOOLS_UPLOAD_UPLOADRECORD_H
#define QD_TOOLS_UPLOAD_UPLOADRECORD_H

#include <string>
#include <vector>

// The record of the object an upload has on its way, kept in a small state
// file so that a run that ends in the middle of an object (a second stop, a
// lost server, SIGKILL, a crash) tells the next run over the same tree and
// server which object it left incomplete; that run then stores it whole.
//
// Each run has one file of its own in the uploaders' state folder
// ($XDG_STATE_HOME/qd-uploads, by default ~/.local/state/qd-uploads), named
// by a hash of the run's key (server, protocol, parent, tree), its process
// id and a unique part. The run holds an exclusive flock on it for its whole
// life; a record whose lock nobody holds is an earlier run's. The record is
// rewritten in place before the first request of every object and after
// its last, into the file's first page mapped shared (one pwrite where the
// mapping cannot be made, or for a record larger than the page): no system
// call per object, and a process that dies keeps what it wrote (the kernel's
// page cache outlives the process; only a power loss would need an fsync per
// object, which costs more than the upload can spare). A record torn by a
// crash in the middle of its write fails its checksum. A torn record stands
// for no object, which holds: every object's record is written while no
// object is under way, and cleared only once its object is whole.
class UploadRecord {
  public:
    // What makes two runs uploads of the same objects.
    struct Key {
        std::string server;    // host:port
        std::string protocol;  // "native" or "qdtp"
        std::string parent;    // the -parent collection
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
    // What names a tree whatever way it was given: its real path, or the
    // path as given when it has none.
    static std::string realPath(const std::string& path);

    // Takes the records that earlier runs over the same key left, and makes
    // this run's own. False when the state folder or the file cannot be
    // written: one warning line (warning() holds it) says why, and the run
    // goes on without a record.
    bool open();
    const std::string& warning() const { return warning_; }
    // The path of this run's own record file (empty before open()).
    const std::string& path() const { return path_; }

    // Before the first request of an object: its name on the server and its
    // local path.
    void writing(const std::string& name, const std::string& localPath);
    // After the object's last request, or when it was given up without
    // anything more of it to send. whole says the object is stored whole:
    // the records of earlier runs that named it are then removed.
    void cleared(const std::string& name, bool whole);
    // Whether an earlier run left the object of that name incomplete.
    bool leftIncomplete(const std::string& name) const;

    // Ends this run's record: removed unless it names an object, which stays
    // for the next run. The records of earlier runs that were not completed
    // are left for a later one. The destructor does this too.
    void close();

  private:
    // A record an earlier run left, held under its lock until its object is
    // stored whole.
    struct Taken {
        int fd;
        std::string path;
        std::string name;
    };

    std::string fileNamePrefix_() const;
    void takeEarlierRecords_();
    // Writes the record naming the object (empty: none); false, with the
    // warning set and the record given up, when the write failed.
    bool write_(const std::string& name, const std::string& localPath);
    void giveUp_(const std::string& what, int error);
    void mapFile_();
    void unmapFile_();
    // The one warning line of a run whose record cannot be kept.
    void warn_(const std::string& text);

    Key key_;
    std::string folder_;
    std::string path_;
    // The key's fields and the process id, as every record holds them.
    std::string fixedFields_;
    int fd_ = -1;
    char* map_ = nullptr;  // the file's first page, when mapped
    bool holdsObject_ = false;
    std::string warning_;
    std::vector<Taken> taken_;
};

#endif
