#ifndef QD_TOOLS_UPLOAD_RECORDFOLDER_H
#define QD_TOOLS_UPLOAD_RECORDFOLDER_H

#include <sys/stat.h>

#include <string>
#include <vector>

// A folder that holds upload records (uploadrecord.h). It is reached from
// the root down through folders that are root's or the user's and that
// nobody else may write in, unless their sticky bit keeps others' names
// from them (as OpenSSH trusts a path): links on the way are followed, and
// the folders they lead through are checked too, so nobody else can move
// the folder away or lead the run into one of theirs; a link that stands
// in a folder others may write in is followed only when it is root's or
// the user's, as the kernel follows one in /tmp (another user could point
// theirs anywhere at any time). It is then opened
// once without following a link and checked by what was opened: every
// later step goes through that descriptor, never through the path again,
// so that a folder or link put under its name afterwards (by the user, or
// by root) takes nothing of the run's. A file in it is taken only when it
// is the user's own regular file: a record someone else put there is no
// run's of this user.
class RecordFolder {
  public:
    // How much others may do in it. The state folder is made 0700, but one
    // the user made with looser bits is theirs to keep, as long as nobody
    // else may write in it. The private folder under the temporary folder
    // is refused as tmux and ssh-agent refuse theirs: open to nobody else.
    enum class Privacy { kNoOtherWriter, kPrivate };

    RecordFolder() = default;
    ~RecordFolder();
    RecordFolder(const RecordFolder&) = delete;
    RecordFolder& operator=(const RecordFolder&) = delete;

    // Opens the folder (an absolute path), made with mode 0700 where it is
    // missing when make says so (for kNoOtherWriter its missing parents
    // too). Empty when it can hold the records, else why not; it is then
    // closed.
    std::string open(const std::string& path, Privacy privacy, bool make);
    bool isOpen() const { return fd_ >= 0; }
    // Whether open refused what stands at the path or on the way to it, as
    // not the user's alone (a link, no folder, another user's, open to
    // others' writes), rather than a folder missing or out of reach: an
    // earlier run's records there, if any, are beyond this run.
    bool distrusted() const { return distrusted_; }
    void close();
    // The path it was opened by, for the lines that name a file in it.
    const std::string& path() const { return path_; }
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    // Whether its path, walked again as open walks it, still leads to the
    // folder opened, and the name to the file held open as fd: false once
    // either was moved away or removed, and a later run cannot find it.
    bool stillNames(const std::string& name, int fd) const;
    // The names it holds now, "." and ".." left out.
    std::vector<std::string> names() const;
    // Opens the user's own regular file of that name, not through a link,
    // for reading and, where its mode lets the user, writing, and locks it
    // without waiting. -1 when it is no such file, another process holds
    // its lock, or it was removed before the lock was taken.
    int takeUnheld(const std::string& name) const;
    // Makes a file of that name that did not exist, for reading and
    // writing, mode 0600: its descriptor, or -1 with errno.
    int create(const std::string& name) const;
    // Opens the user's own regular file of that name for reading and
    // writing, made with mode 0600 where it is missing: its descriptor, or
    // -1 and why not in problem. Whatever else stands at the name (a link,
    // a FIFO, a folder, a device, another user's file) is looked at, never
    // opened, followed or changed.
    int openOwn(const std::string& name, std::string& problem) const;
    // The status of what the name holds, not through a link; false when
    // it holds nothing.
    bool statOf(const std::string& name, struct stat& status) const;
    // 0, or the error.
    int rename(const std::string& from, const std::string& to) const;
    // Removes the name when it still names the file held open as fd.
    void remove(const std::string& name, int fd) const;

  private:
    int fd_ = -1;
    bool distrusted_ = false;
    std::string path_;
};

#endif
