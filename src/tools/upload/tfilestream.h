#ifndef QD_TOOLS_UPLOAD_TFILESTREAM_H
#define QD_TOOLS_UPLOAD_TFILESTREAM_H

#include <iostream>
#include <sstream>

#include "common/utils/plainfile.h"
#include "tools/upload/tar.h"

// Collects what is written and stores it, when closed, as one archive entry
// (tar mode) or as the disk file (created with mode 0664 before the umask).
// The entry's header carries the exact length, so a stored entry never
// declares more or less than it holds.
class TFileOutStream : public std::ostream {
  public:
    TFileOutStream(const RString& path, const TarPtr& tar, bool tarMode);
    ~TFileOutStream() override;
    TFileOutStream(const TFileOutStream&) = delete;
    TFileOutStream& operator=(const TFileOutStream&) = delete;

    // Stores the content once; false when it could not be stored whole.
    bool close();
    bool isOpen() const { return open_; }

  private:
    std::stringbuf buffer_;
    bool open_ = true;
    RString path_;
    TarPtr tar_;
    bool tarMode_;
    PlainFilePtr file_;
};

// A file's content (or its first maxBytes bytes) loaded at construction from
// the disk or from an archive entry, then served as a readable stream. The
// stream is failed when the file cannot be opened or fewer bytes than
// expected could be read; the bytes obtained are readable all the same.
class TFileInStream : public std::istream {
  public:
    static const long kWhole = -1;
    TFileInStream(const RString& path, const TarPtr& tar, bool tarMode, long maxBytes = kWhole);
    // The content of a file of the disk already open, from its start
    // (however far it was read before): the file judged, not whatever its
    // name now stands for.
    explicit TFileInStream(const PlainFilePtr& file, long maxBytes = kWhole);
    TFileInStream(const TFileInStream&) = delete;
    TFileInStream& operator=(const TFileInStream&) = delete;

    // The bytes loaded.
    const std::string& content() const { return content_; }

  private:
    bool load_(const RString& path, const TarPtr& tar, bool tarMode, long maxBytes);
    bool loadOpen_(const PlainFilePtr& file, long maxBytes);
    void serve_(bool complete);
    std::string content_;
    std::stringbuf buffer_;
};

#endif
