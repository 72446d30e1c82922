#ifndef QD_COMMON_UTILS_FILESTAT_H
#define QD_COMMON_UTILS_FILESTAT_H

#include <sys/stat.h>

#include "common/utils/str.h"

// The status of a path (stat(2), links followed): existence, type, owner and
// permission bits, size and times. Users read the record's fields directly;
// they are meaningful only while the status is valid.
class FileStat {
  public:
    // True when the path exists; a missing path is not reported.
    bool load(const RString& path);
    bool valid() const { return valid_; }
    const struct stat& status() const { return status_; }

    // Access by the permission bits only, for the effective user and group:
    // the owner bit for the owner, else the group bit for the group, else the
    // others bit, which also serves the owner or a group member whose own bit
    // is clear. User 0 gets no special treatment.
    bool isReadable() const { return access_(0400, 0040, 0004); }
    bool isWritable() const { return access_(0200, 0020, 0002); }
    bool isExecutable() const { return access_(0100, 0010, 0001); }

    // Looks up an executable regular file: the name itself (relative to the
    // current directory), then each directory of PATH in order (empty
    // components are skipped). False, with result unchanged, when none
    // matches or PATH is not set.
    static bool findInPath(const RString& name, RString& result);

  private:
    bool access_(mode_t owner, mode_t group, mode_t others) const;
    bool isExecutableFile_() const { return valid_ && S_ISREG(status_.st_mode) && isExecutable(); }

    bool valid_ = false;
    struct stat status_ = {};
};

// Copies the bytes of one file into another, created or truncated. False when
// either file cannot be opened or when reading or writing fails part-way, and
// (errno EINVAL, nothing changed) when both are the same file.
bool copyFile(const RString& from, const RString& to);

#endif
