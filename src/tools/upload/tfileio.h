#ifndef QD_TOOLS_UPLOAD_TFILEIO_H
#define QD_TOOLS_UPLOAD_TFILEIO_H

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "common/utils/str.h"
#include "tools/upload/tar.h"

// Opens the file at path (a final symbolic link followed) for reading only
// when it is a regular file: a FIFO, socket or device is never opened,
// since an open may wait for ever (a FIFO without a writer) or act on the
// device; nor is a link that the kernel's guards for folders others may
// write in would not follow (common/utils/guardedpath.h). The descriptor,
// or -1 with reason saying why ("not a regular file", the guards' words,
// or the system's text).
int openRegularFile(const RString& path, RString& reason);

// A look at the path's type (false, with reason, when it is no regular
// file or cannot be looked at), for a caller that looks before it opens;
// and the open itself, which looks again and opens what it looked at, so
// that a name given to a FIFO or a device since the first look is never
// opened. A file of the folder the walk has entered (TFileIO::chdir) is
// looked at there alone, with no walk of its whole path.
bool looksRegular(const RString& path, RString& reason);
int openLookedRegular(const RString& path, RString& reason);
// The same, refused saying whether the guards refused it (rather than the
// file being missing, no regular file or out of reach).
int openLookedRegular(const RString& path, RString& reason, bool& refused);

// The status of a path without following a final symbolic link (lstat).
// A missing path is not reported; any other failure is printed with perror.
class LFileStat {
  public:
    bool load(const RString& path);
    bool valid() const { return valid_; }
    const struct stat& status() const { return status_; }

  private:
    bool valid_ = false;
    struct stat status_ = {};
};

// The status of an open descriptor (fstat).
class FFileStat {
  public:
    bool load(int fd);
    bool valid() const { return valid_; }
    const struct stat& status() const { return status_; }
    // By the permission bits for the effective user and group.
    bool isReadable() const;
    bool isWritable() const;

  private:
    bool valid_ = false;
    struct stat status_ = {};
};

// One directory-and-status interface over the local file system or, in
// archive mode, over a tar archive, so that the upload walk is the same for
// both. Status questions never follow a final symbolic link.
class TFileIO {
  public:
    TFileIO() = default;
    virtual ~TFileIO();
    TFileIO(const TFileIO&) = delete;
    TFileIO& operator=(const TFileIO&) = delete;

    void setArchive(const TarPtr& archive) {
        archive_ = archive;
        archiveMode_ = archive.ok();
    }
    bool archiveMode() const { return archiveMode_; }
    TarPtr& archive() { return archive_; }

    int mkdir(const RString& path, int mode);
    int symlink(const RString& target, const RString& linkPath);
    int chdir(const RString& path);
    // Why the last chdir was refused as the kernel's guards for folders
    // others may write in would refuse it (common/utils/guardedpath.h):
    // "the symbolic link PATH belongs to user UID, in a folder ...". Empty
    // when it was not (it worked, or failed for a reason of the system's).
    const std::string& chdirRefusal() const { return chdirRefusal_; }
    // The empty string when the directory cannot be read.
    void getcwd(RString& out);
    bool openDir(const RString& path);
    RString readDir();
    bool closeDir();
    bool readlink(const RString& path, RString& target);
    bool exists(const RString& path);
    bool isFile(const RString& path);
    bool isDir(const RString& path);
    bool isLink(const RString& path);
    // Whether path names what has no content to read: on disk a FIFO,
    // socket or device (a final link followed), in an archive a member of
    // such a type or of one that is not read. Nothing is opened to tell.
    bool isSpecialFile(const RString& path);
    // Seconds; -1 when unknown (always in archive mode).
    long mtime(const RString& path);
    long size(const RString& path);

    // The forms that report a failure as a reason of the error handler
    // (source name "TFileIO", the system error number as the code).
    bool makeDirectory(const RString& path);
    bool makeSymlink(const RString& target, const RString& linkPath);
    bool enterDirectory(const RString& name, RString& relativePath);
    bool leaveDirectory(RString& relativePath);

  private:
    bool archiveMode_ = false;
    TarPtr archive_;
    DIR* listing_ = nullptr;
    bool listingOpen_ = false;
    std::string chdirRefusal_;
};

#endif
