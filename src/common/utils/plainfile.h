#ifndef QD_COMMON_UTILS_PLAINFILE_H
#define QD_COMMON_UTILS_PLAINFILE_H

#include "common/utils/file.h"

// A regular file opened by path: adds opening, flushing to disk, truncating
// and positioning to the descriptor owner.
class PlainFile : public OdFile {
  public:
    PlainFile() = default;
    explicit PlainFile(int fd) : OdFile(fd) {}
    // Opens the path; the caller tests valid() and error().
    PlainFile(const char* path, int flags, int mode);
    ~PlainFile() override;

    // open(2) with the caller's flags and mode unchanged.
    bool open(const char* path, int flags, int mode);
    bool sync();
    bool trunc(long length);
    // The new offset, or -1.
    long seek(long offset, int whence);
};

typedef SmartPtr<PlainFile> PlainFilePtr;

#endif
