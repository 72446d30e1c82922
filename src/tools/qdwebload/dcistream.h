#ifndef QD_TOOLS_QDWEBLOAD_DCISTREAM_H
#define QD_TOOLS_QDWEBLOAD_DCISTREAM_H

#include <cstdint>

#include "common/communication/odtransfer.h"
#include "common/utils/data.h"
#include "common/utils/plainfile.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// A byte range of a document.  SPAN: from begin to end, both included (a
// negative end: to the last byte).  SUFFIX: the last `end` bytes.  The
// default {SPAN, 0, -1} is the whole document.  Offsets are 64 bits wide so
// that documents past 2 GiB fit.
struct StreamRange {
    enum Kind { SPAN = 0, SUFFIX = 1 };

    StreamRange() = default;
    StreamRange(int k, int64_t b, int64_t e) : kind(k), begin(b), end(e) {}
    explicit StreamRange(const QDRangeSpec& spec)
        : kind(int(spec.word)), begin(spec.begin), end(spec.end) {}

    bool isDefault() const { return kind == SPAN && begin == 0 && end == -1; }
    bool operator==(const StreamRange& o) const {
        return kind == o.kind && begin == o.begin && end == o.end;
    }

    int kind = SPAN;
    int64_t begin = 0;
    int64_t end = -1;
};

// An input stream over a byte range of a source whose size is known.  The
// requested range is fitted to the size once (adjust_range_); reads then
// deliver the fitted range from its first byte to its last.  A stream
// whose range cannot be fitted, or whose size cannot be had, is not ok and
// must not be read.
class DcIStream : public RefCountedMTSafe {
  public:
    explicit DcIStream(const StreamRange& range = StreamRange());
    ~DcIStream() override;

    // At most len bytes of the fitted range from the position on; 0 at its
    // end, negative on a read error of the source.
    virtual int read(char* buffer, int len) = 0;

    bool ok() const { return ok_; }
    const StreamRange& requested() const { return requested_; }
    const StreamRange& effective() const { return effective_; }
    int64_t position() const { return position_; }
    int64_t size() const { return size_; }
    // Bytes still to come.
    int64_t remaining() const;

    // Fits the requested range to the size and sets the effective range;
    // false (and not ok) when the range lies outside the source.
    bool adjust_range_();

  protected:
    // The fit for a source of `size` bytes; false when it failed.  `who`
    // names the stream in the assertion that the fit gave an absolute range.
    bool fitTo_(int64_t size, const char* who);
    // Bytes a read of len may deliver now.
    int readable_(int len) const;

    StreamRange requested_;
    StreamRange effective_;
    int64_t position_ = -1;
    int64_t size_ = -1;
    bool ok_ = true;
};

typedef SmartPtr<DcIStream> IStreamPtr;

// The range of an open file.  Reads are positioned (pread), so the file's
// own offset is never moved: a descriptor shared with an archive reader
// stays where that reader left it.
class IFStream : public DcIStream {
  public:
    explicit IFStream(const PlainFilePtr& file, const StreamRange& range = StreamRange());
    int read(char* buffer, int len) override;
    // Why the last read failed, in words for the file's line ("shrank from
    // 300000 to 100000 bytes while it was sent", a read's error); empty
    // while none did.
    const RString& problem() const { return problem_; }

  private:
    void init_();
    // Whether the file's size is no longer the one fitted (noted in
    // problem_): a read of its range would then not give what was announced.
    bool sizeChanged_();
    PlainFilePtr file_;
    RString problem_;
};

// The range of a data block.
class IStrStream : public DcIStream {
  public:
    explicit IStrStream(const DataPtr& data, const StreamRange& range = StreamRange());
    int read(char* buffer, int len) override;

  private:
    DataPtr data_;
};

// The range of a string.
class IRStringStream : public DcIStream {
  public:
    explicit IRStringStream(const RString& text, const StreamRange& range = StreamRange());
    int read(char* buffer, int len) override;

  private:
    RString text_;
};

#endif
