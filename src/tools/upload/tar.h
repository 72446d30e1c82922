#ifndef QD_TOOLS_UPLOAD_TAR_H
#define QD_TOOLS_UPLOAD_TAR_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/utils/array.h"
#include "common/utils/plainfile.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

// One name of a directory in the archive: the last path component as stored
// (a directory keeps its final "/") and where the first header block of its
// last member lies, kImplied for a directory that only the paths of other
// entries name. A hard link reads as the member it names: contentOffset is
// where that member's header lies, kUnresolved while it is not known (or
// when the archive does not hold the target, or the links it leads through
// come round to one of themselves).
const long kImplied = -1;
const long kUnresolved = -1;
struct TarDirEntry {
    RString name;
    long headerOffset = 0;
    bool directory = false;
    bool hardLink = false;
    long contentOffset = kUnresolved;
};

// The entries of one directory of the archive, each name once, in the order
// the names first appear in the archive.
class TarDirectory : public RefCountedMTSafe {
  public:
    Array<TarDirEntry> entries;

    void add(const TarDirEntry& entry);
    // The entry of that name, a directory's final "/" aside; null if none.
    TarDirEntry* find(const RString& name);

  private:
    // Where each name, without a final "/", lies in entries: a directory
    // of many names is indexed without comparing each with all before it.
    std::unordered_map<std::string, int> positions_;
};
typedef SmartPtr<TarDirectory> TarDirectoryPtr;

// A tar archive used as a small file system: a current directory, listings,
// status queries, reading entries, and appending files, directories and
// symbolic links to an archive being written (GNU layout with 'L' and 'K'
// entries for long names). Reads GNU, old GNU, ustar (with its name prefix)
// and pax (path, linkpath and size records) archives.
//
// A hard link is written with the target's path from the archive's root,
// as the member's own name is. It reads as a file of its own with the
// target member's bytes, as it is on the disk after extraction: the member
// of that name before it (as tar links to what it extracted so far), else
// the last one after it (members appended later), through any number of
// links that name links in turn. One whose target the archive does not
// hold, or whose links come round to one of themselves, reads as a member
// that is not read (isSpecial), and missingHardLinkTarget names the
// target.
//
// Headers are checked before anything is believed: a bad checksum, a size
// or long name that runs past the end of the archive, or a chain of
// extension entries ends the scan, and the reason is kept in problems().
class Tar : public PlainFile {
  public:
    // Extension texts (long names, pax records) above this are refused.
    static const long kMaxExtensionText = 1L << 20;

    Tar();
    explicit Tar(int fd);
    Tar(const char* path, int flags, int mode);
    ~Tar() override;

    // Before the first look-up: names lose their "." components ("./a" is
    // "a") and names with a ".." component are left out of the index (each
    // listed in problems()). Off by default: names are taken as stored.
    void normaliseNames(bool on) { normaliseNames_ = on; }

    // Whether the file begins as a tar archive does, as GNU tar tells one:
    // with a header block whose checksum holds, or with a block of NULs (an
    // archive of nothing). A file shorter than a block, an empty one among
    // them, holds no header at all. Reads the first block wherever the
    // reader stands, and leaves it there.
    bool startsAsArchive() const;
    // The compressor whose fixed first bytes the file begins with ("gzip",
    // "bzip2", "xz", "zstd", "compress" or "lzip"), empty for none: such a
    // file is a compressed stream, which this reader does not unpack.
    std::string compression() const;

    int chdir(const RString& path);
    void getcwd(RString& out) const { out = cwd_; }
    int mkdir(const RString& path, int mode);
    int symlink(const RString& target, const RString& linkPath);
    bool readlink(const RString& path, RString& target);

    bool openDir(const RString& path);
    RString readDir();
    bool closeDir();
    void rewindDir() { listPosition_ = 0; }

    // The argument is taken as the full name unchanged.
    bool exists(const RString& name);
    bool isFile(const RString& path);
    bool isDir(const RString& path);
    bool isLink(const RString& path);
    // A FIFO, a device or a member of a type that is not read: nothing of
    // it can be read.
    bool isSpecial(const RString& path);
    // A hard link whose target the archive does not hold: true, with the
    // target's name from the archive's root.
    bool missingHardLinkTarget(const RString& path, RString& target);
    // Whether the archive holds a folder of that name from its root (a
    // hard link's target may name one, which no file can link to).
    bool holdsFolder(const RString& name) const;
    // Why a hard link to target reads nothing: "which is a folder", "which
    // lies in a cycle of hard links" or "which the archive does not hold".
    RString hardLinkTargetProblem(const RString& target) const;
    long size(const RString& path);

    bool open(const RString& path, bool forWriting, long size);
    int read(char* buffer, unsigned length);
    // A read through the file interface reads the open entry as well; the
    // archive's own bytes are read by OdFile::read.
    int read(char* buffer, int size) override {
        return size < 0 ? -1 : read(buffer, unsigned(size));
    }
    int write(const char* data, int length) override;
    int write(const RString& text) { return write(text.c_str(), text.length()); }
    Tar& operator<<(const RString& text) {
        write(text);
        return *this;
    }
    bool close() override;

    // Copies the current directory and its NUL into buffer (taken from
    // malloc when null; the caller frees it); null when len is too small.
    char* getcwd(char* buffer, int length) const;
    // The target's first bytes, at most length, without a NUL.
    bool readlink(const RString& path, char* buffer, int length);

    // The raw fields of the current header at their full width; empty when
    // no entry is current.
    RString name() const { return field_(0, 100); }
    RString mode() const { return field_(100, 8); }
    RString uid() const { return field_(108, 8); }
    RString gid() const { return field_(116, 8); }
    RString mtime() const { return field_(136, 12); }
    RString chksum() const { return field_(148, 8); }
    RString linkname() const { return field_(157, 100); }
    RString uname() const { return field_(265, 32); }
    RString gname() const { return field_(297, 32); }
    bool currentIsFile() const { return currentValid_ && currentKind_ == kFile; }
    bool currentIsDirectory() const { return currentValid_ && currentKind_ == kDirectory; }
    bool currentIsLink() const { return currentValid_ && currentKind_ == kLink; }

    bool writable() const { return writable_; }
    const RString& currentName() const { return currentName_; }
    long currentSize() const { return currentValid_ ? currentSize_ : 0; }
    // Where the data of the entry open for reading starts in the archive;
    // -1 when none is open for reading.  Its bytes can be read from there
    // without holding them in memory.
    long entryDataOffset() const { return entryOpen_ && !entryForWriting_ ? dataStart_ : -1; }
    bool endReached() const { return endReached_; }
    // What the index scan could not read, one text per problem.
    const Array<RString>& problems() const { return problems_; }

    // The full name of a path: a leading "/" is dropped, a relative path gets
    // the current directory in front.
    RString fullName(const RString& path) const;
    // Splits a name into its directory path (up to the last "/" that is not
    // the final character) and the rest; true when the name ends in "/".
    static bool splitName(const RString& name, RString& directory, RString& component);

  private:
    enum EntryKind { kNone, kFile, kDirectory, kLink, kHardLink, kUnknown };
    struct PendingHardLink {
        RString directory, component, target;
        long headerOffset;
    };
    // The unresolved links as the chains are followed, by position: each
    // one's entry in the index, its pending record, whether it is
    // resolved, and where it lies on the chain being followed.
    struct LinkChains {
        static constexpr size_t kNotOnChain = size_t(-1);
        std::vector<TarDirEntry*> entries;
        std::vector<const PendingHardLink*> links;
        std::unordered_map<long, size_t> byHeader;  // position by header offset
        std::vector<bool> done;
        std::vector<size_t> chainPosition;
    };

    RString field_(int offset, int width) const {
        return currentValid_ ? RString(header_ + offset, width) : RString();
    }
    void initWritable_();
    bool readNextBlock_();
    bool readNextHeader_();
    bool readNextEntry_();
    bool readEntry_(long& headerOffset, long& nextOffset);
    bool readExtension_(char type, long size);
    bool applyPaxRecords_(const RString& records);
    void buildIndex_();
    TarDirectoryPtr listing_(const RString& directory);
    void indexCurrent_(long headerOffset);
    bool replace_(const RString& directory, TarDirEntry& old, const TarDirEntry& later);
    bool addImpliedDirectories_(const RString& directory);
    bool makeImpliedCurrent_(const RString& full);
    bool lookup_(const RString& full);
    bool loadEntry_(const TarDirEntry& entry, const RString& full);
    RString memberName_(const RString& stored) const;
    TarDirEntry* memberOf_(const RString& target);
    long contentOf_(const RString& target);
    void bindHardLink_(TarDirEntry& entry, const RString& directory);
    void resolveHardLinks_();
    LinkChains linksLeft_();
    void followChain_(LinkChains& chains, size_t first);
    bool find_(const RString& full);
    EntryKind kindOf_(const RString& path);
    void problem_(const RString& text);
    long archiveLength_();

    bool writeBlock_(const char* block);
    bool writeHeader_(const RString& name, char type, long size, const RString& modeText,
                      const RString& link);
    void writeLongText_(char type, const RString& text);
    void padEntry_();
    void endArchive_();

    char block_[512];
    char header_[512];
    RString longName_, longLink_;
    RString paxPath_, paxLink_;
    bool paxHasSize_ = false;
    long paxSize_ = 0;
    bool blockLoaded_ = false;
    bool endReached_ = false;
    long bytesWritten_ = 0;

    bool currentValid_ = false;
    RString currentName_;
    long currentSize_ = 0;
    EntryKind currentKind_ = kNone;
    RString currentLink_;

    RString cwd_;
    bool writable_ = false;

    bool listOpen_ = false;
    RString listPath_;
    int listPosition_ = 0;
    TarDirectoryPtr listDirectory_;

    SortedMap<RString, TarDirectoryPtr> index_;
    bool indexBuilt_ = false;
    bool scanning_ = false;
    bool normaliseNames_ = false;
    Array<RString> problems_;
    std::vector<PendingHardLink> pendingHardLinks_;
    // The full names of hard links whose chain comes back to them.
    std::unordered_set<std::string> cycleMembers_;

    bool entryOpen_ = false;
    bool entryForWriting_ = false;
    RString entryName_;
    long dataStart_ = 0;
    long readPosition_ = 0;
    long entrySize_ = 0;
};
typedef SmartPtr<Tar> TarPtr;

#endif
