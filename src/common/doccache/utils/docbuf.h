#ifndef QD_COMMON_DOCCACHE_UTILS_DOCBUF_H
#define QD_COMMON_DOCCACHE_UTILS_DOCBUF_H

#include <vector>

#include "common/utils/data.h"
#include "common/utils/plainfile.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// Collects one document of unknown length: in memory while it fits under a
// maximum, from then on in a spill file of its own. The owner finally moves
// the document to a file (saveAs) or takes it as one block (slaughter).
//
// Spill files are named "<tmpDir>/dcs<n>" with a process-wide counter and
// are created exclusively with mode 0600, so that another user can neither
// read the document nor slip a file or link in under the name; a name that
// is taken is skipped. A spill file the buffer still names when it is
// destroyed is removed.
class DocBuffer : public RefCountedMTSafe {
  public:
    enum Error { OK = 0, CANNOT_CREATE = 1, CANNOT_WRITE = 2 };

    // maxmem: memory maximum in bytes (negative: never spill); initmem:
    // bytes to reserve at once.
    DocBuffer(int maxmem, int initmem);
    ~DocBuffer() override;
    DocBuffer(const DocBuffer&) = delete;
    DocBuffer& operator=(const DocBuffer&) = delete;

    // Appends bytes; false when the spill file could not be created or
    // written (error() says which), after which the buffer takes nothing
    // more.
    bool write(const char* data, int len);
    bool write(const DataPtr& dp);
    bool write(const RString& s);

    // Whether more bytes would pass the memory maximum; exceeded(0) tells
    // whether the document lives in the spill file.
    bool exceeded(int more) const;

    // Makes the document the content of the named file (the spill file is
    // renamed there); false when nothing was written or the file cannot be
    // made.
    bool saveAs(const RString& filename);
    // Gives a spilled document the new name filename by a hard link, never
    // replacing a file, and lets the spill file's own name go. Nothing is
    // copied or replaced, so nothing forces the bytes to disk as a rename
    // over a file may. False, with errno set and the buffer unchanged, when
    // the document is not spilled (EINVAL), the name exists (EEXIST) or the
    // link fails otherwise.
    bool linkSpillFileAs(const RString& filename);
    // The whole document as one new block; false when nothing was written
    // or the spill file cannot be read back.
    bool slaughter(DataPtr& out);

    // The process-wide folder of spill files ("." at start).
    static void tmpDir(const RString& dir);
    static const RString& tmpDir();

    int nwritten() const { return nwritten_; }
    int error() const { return error_; }
    bool ok() const { return error_ == OK; }
    bool operator!() const { return !ok(); }
    bool done() const { return done_; }
    // The spill file's path, empty while the buffer has not spilled and
    // after saveAs or slaughter.
    const RString& spillFileName() const { return fileName_; }

  private:
    bool spill_();
    bool createSpillFile_();

    int error_ = OK;
    PlainFile file_;
    RString fileName_;
    std::vector<char> mem_;
    int nwritten_ = 0;
    int maxmem_;
    bool done_ = false;
};

typedef SmartPtr<DocBuffer> DocBufferPtr;

#endif
