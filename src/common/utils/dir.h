#ifndef QD_COMMON_UTILS_DIR_H
#define QD_COMMON_UTILS_DIR_H

#include <dirent.h>

#include <cstdint>

#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// One entry of a directory listing: the file name without directory part.
// The type is always 3; nothing interprets it.
struct QDDirEntry {
    RString name;
    int32_t type = 3;
};

// Lists the entries of one directory, one at a time, in the system's order
// ("." and ".." included). Reading from a reader that was never opened, or
// whose open failed, is a programming error (fatal assertion).
class QDDirectory : public RefCountedMTSafe {
  public:
    enum State : int32_t { S_NOTINIT = 0, S_OPEN = 1, S_READ = 2, S_ERROR = 3 };

    QDDirectory() = default;
    // Opens the path; the caller tests isOpen().
    explicit QDDirectory(const char* path);
    ~QDDirectory() override;

    QDDirectory(const QDDirectory&) = delete;
    QDDirectory& operator=(const QDDirectory&) = delete;

    bool open(const char* path);
    // False only when closedir fails; the reader is closed in any case.
    bool close();
    // The first entry; starts the listing again when entries were read.
    bool first(QDDirEntry& entry);
    bool next(QDDirEntry& entry);

    int error() const { return error_; }
    State state() const { return state_; }
    bool isOpen() const { return state_ == S_OPEN || state_ == S_READ; }
    bool isClosed() const { return state_ == S_NOTINIT || state_ == S_ERROR; }

    // Removes a file, or a directory with everything below it. A symbolic
    // link is removed itself, never followed. False when anything could not
    // be removed; the entries after it are left.
    static bool removeTree(const char* path);

  protected:
    bool read_(QDDirEntry& entry);
    bool removeEntries_();

  private:
    State state_ = S_NOTINIT;
    int32_t error_ = 0;
    RString path_;
    DIR* handle_ = nullptr;
};

typedef SmartPtr<QDDirectory> QDDirectoryPtr;

#endif
