#ifndef QD_COMMON_RESREP_RES_FETCHER_H
#define QD_COMMON_RESREP_RES_FETCHER_H

#include "api/cplusplus/private/error_private.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// The source of a resource file's text.
class Fetcher : public RefCountedMTSafe {
  public:
    // Appends the whole text to buff.
    virtual ErrorPrivate read(RString& buff) = 0;
};

typedef SmartPtr<Fetcher> FetcherPtr;

// Reads a resource file from disk. Nothing is held open between reads.
class FileFetcher : public Fetcher {
  public:
    explicit FileFetcher(const RString& path);
    ~FileFetcher() override;

    // Appends the file's bytes unchanged (NUL bytes included). An empty path
    // gives the warning 100001/3; a file that cannot be opened or read, or
    // that is no regular file, the error 100001/1 with buff unchanged.
    ErrorPrivate read(RString& buff) override;

    const RString& getPath() const { return path_; }
    void setPath(const RString& path) { path_ = path; }

  private:
    RString path_;
};

#endif
