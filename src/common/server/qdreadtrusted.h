#ifndef QD_COMMON_SERVER_QDREADTRUSTED_H
#define QD_COMMON_SERVER_QDREADTRUSTED_H

#include <sys/stat.h>

#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// Finds and reads the trusted credential file ".trusted", whose whole
// content the native stub sends as the credential of a trusted
// identification. Candidates: "$DIRdbs/.trusted" (when DIRdbs is set and not
// empty), "$HOME/lumistore/.trusted" and "$HOME/lumioracle/.trusted"; the
// environment is read once, by the constructor. The newest candidate is
// chosen anew on every read.
//
// A file holds a secret: it is used only when it is a regular file owned by
// the effective user (or root) that neither group nor others may read or
// write. Any other candidate is passed over with a trace line. The content
// never appears in a trace.
class QDReadTrusted {
  public:
    enum Result {
        READ = 0,
        CANNOT_ACCESS = 1,  // open or seek failed, or the file is not safe to use
        NO_FILE = 2,
        EMPTY = 3,
        SHORT_READ = 4,
    };

    QDReadTrusted();
    QDReadTrusted(const QDReadTrusted&) = delete;
    QDReadTrusted& operator=(const QDReadTrusted&) = delete;

    // Reads the newest usable candidate whole. content changes only on READ.
    int read(RString& content);
    // Reads one file whole: READ, CANNOT_ACCESS, EMPTY or SHORT_READ.
    int read_file_(const RString& path, RString& content);

    const SortedArray<RString>& candidates() const { return candidates_; }
    // The system error number of the last failed open, seek or check.
    int error() const { return error_; }

    // Regular, owned by the effective user or root, no group or other
    // access.
    static bool isPrivate(const struct stat& status);

  private:
    SortedArray<RString> candidates_;
    int error_ = 0;
};

#endif
