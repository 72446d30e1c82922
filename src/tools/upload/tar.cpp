#include "tools/upload/tar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/utils/nstr.h"
#include "common/utils/qdassert.h"
#include "tools/upload/tfileio.h"

namespace {

const int kBlock = 512;
const int kNameField = 0, kNameWidth = 100;
const int kModeField = 100, kUidField = 108, kGidField = 116;
const int kSizeField = 124, kMtimeField = 136, kChksumField = 148;
const int kTypeField = 156, kLinkField = 157, kMagicField = 257;
const int kPrefixField = 345, kPrefixWidth = 155;

long roundUp(long n) {
    return (n + kBlock - 1) / kBlock * kBlock;
}

bool allNul(const char* block) {
    for (int i = 0; i < kBlock; ++i)
        if (block[i]) return false;
    return true;
}

// A text field: the bytes up to the first NUL, at most width.
RString textField(const char* block, int offset, int width) {
    const char* field = block + offset;
    int n = 0;
    while (n < width && field[n]) ++n;
    return RString(field, n);
}

// An octal field read like strtol: leading blanks skipped, reading stops at
// the first byte that is not an octal digit, no digits give 0.
long octalField(const char* block, int offset, int width) {
    const char* field = block + offset;
    int i = 0;
    while (i < width && (field[i] == ' ' || field[i] == '\t')) ++i;
    long value = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value > (1L << 58)) return -1;
        value = value * 8 + (field[i] - '0');
    }
    return value;
}

// A size field: octal text, or GNU's base-256 form for large sizes. -1 for a
// negative or absurd value.
long sizeField(const char* block) {
    const unsigned char* field = reinterpret_cast<const unsigned char*>(block + kSizeField);
    if (!(field[0] & 0x80)) return octalField(block, kSizeField, 12);
    if (field[0] & 0x40) return -1;
    unsigned long value = field[0] & 0x3f;
    for (int i = 1; i < 12; ++i) {
        if (value > (1UL << 54)) return -1;
        value = value << 8 | field[i];
    }
    return long(value);
}

bool checksumOk(const char* block) {
    const long stored = octalField(block, kChksumField, 8);
    long unsignedSum = 8 * ' ', signedSum = 8 * ' ';
    for (int i = 0; i < kBlock; ++i) {
        if (i >= kChksumField && i < kChksumField + 8) continue;
        unsignedSum += static_cast<unsigned char>(block[i]);
        signedSum += static_cast<signed char>(block[i]);
    }
    return stored == unsignedSum || stored == signedSum;
}

// Right-aligned text in `digits` characters, then the tail bytes.
void putField(char* block, int offset, const RString& text, int digits, const char* tail,
              int tailLength) {
    char* field = block + offset;
    int n = text.length();
    if (n > digits) {
        // A text too long keeps what fits (the mode form keeps seven).
        std::memcpy(field, text.c_str(), size_t(digits + (tailLength > 1 ? 1 : 0)));
        if (tailLength > 1) field[digits + 1] = ' ';
        return;
    }
    std::memset(field, ' ', size_t(digits - n));
    std::memcpy(field + digits - n, text.c_str(), size_t(n));
    std::memcpy(field + digits, tail, size_t(tailLength));
}

void putModeField(char* block, int offset, const RString& text) {
    putField(block, offset, text, 6, " \0", 2);
}

void putNumberField(char* block, int offset, long value) {
    RString text = NString(value, "%lo");
    if (text.length() > 11) text = text.substring(0, 10);
    putField(block, offset, text, 11, " ", 1);
}

void setChecksum(char* block) {
    std::memset(block + kChksumField, ' ', 8);
    long sum = 0;
    for (int i = 0; i < kBlock; ++i) sum += static_cast<unsigned char>(block[i]);
    putField(block, kChksumField, NString(sum, "%lo"), 6, "\0 ", 2);
}

RString quoted(const RString& name) {
    return RString("\"") + name + "\"";
}

// Names are kept as stored; one that climbs out of its directory is worth a
// note.
bool hasDotDot(const RString& name) {
    const RString padded = RString("/") + name + "/";
    return padded.findEnd("/../") >= 0 || padded.findEnd("/..//") >= 0;
}

std::string withoutFinalSlash(const RString& name) {
    const int n = name.length();
    return std::string(name.c_str(), size_t(n > 0 && name[n - 1] == '/' ? n - 1 : n));
}

// The name without "." components ("./a/./b" is "a/b"; a directory keeps
// its final "/"; "./" alone is empty).
RString withoutDotComponents(const RString& name) {
    RString out, piece;
    int position = 0;
    while (name.nextToken(position, '/', piece)) {
        if (piece == ".") continue;
        if (!out.isEmpty()) out += "/";
        out += piece;
    }
    if (!out.isEmpty() && name.length() > 0 && name[name.length() - 1] == '/') out += "/";
    return out;
}

}  // namespace

void TarDirectory::add(const TarDirEntry& entry) {
    positions_[withoutFinalSlash(entry.name)] = entries.count();
    entries.append(entry);
}

TarDirEntry* TarDirectory::find(const RString& name) {
    const auto at = positions_.find(withoutFinalSlash(name));
    return at == positions_.end() ? nullptr : &entries[at->second];
}

Tar::Tar() {
    std::memset(block_, 0, sizeof block_);
    std::memset(header_, 0, sizeof header_);
}

Tar::Tar(int fd) : PlainFile(fd) {
    std::memset(block_, 0, sizeof block_);
    std::memset(header_, 0, sizeof header_);
    initWritable_();
}

Tar::Tar(const char* path, int flags, int mode) : PlainFile(path, flags, mode) {
    std::memset(block_, 0, sizeof block_);
    std::memset(header_, 0, sizeof header_);
    initWritable_();
}

Tar::~Tar() {
    closeDir();
    close();
    if (writable_ && bytesWritten_ > 0) endArchive_();
}

// Writable when the user may write the file and the descriptor was opened
// for writing: a read-only descriptor would accept a header and then fail.
void Tar::initWritable_() {
    if (invalid()) return;
    FFileStat status;
    status.load(fd());
    const int access = ::fcntl(fd(), F_GETFL) & O_ACCMODE;
    writable_ = status.isWritable() && (access == O_WRONLY || access == O_RDWR);
}

bool Tar::startsAsArchive() const {
    if (invalid()) return false;
    char first[kBlock];
    long got = 0;
    while (got < kBlock) {
        const ssize_t n = ::pread(fd(), first + got, size_t(kBlock - got), off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += long(n);
    }
    return got == kBlock && (allNul(first) || checksumOk(first));
}

std::string Tar::compression() const {
    static const struct {
        const char* magic;
        size_t length;
        const char* name;
    } kCompressors[] = {{"\x1f\x8b", 2, "gzip"},
                        {"BZh", 3, "bzip2"},
                        {"\xfd"
                         "7zXZ\0",
                         6, "xz"},
                        {"\x28\xb5\x2f\xfd", 4, "zstd"},
                        {"\x1f\x9d", 2, "compress"},
                        {"LZIP", 4, "lzip"}};
    if (invalid()) return std::string();
    char first[8] = {};
    ssize_t got = -1;
    do got = ::pread(fd(), first, sizeof first, 0);
    while (got < 0 && errno == EINTR);
    for (const auto& compressor : kCompressors)
        if (got >= ssize_t(compressor.length) &&
            std::memcmp(first, compressor.magic, compressor.length) == 0)
            return compressor.name;
    return std::string();
}

void Tar::problem_(const RString& text) {
    if (scanning_) problems_.append(text);
}

long Tar::archiveLength_() {
    struct stat status;
    if (::fstat(fd(), &status) != 0) return 0;
    return long(status.st_size);
}

// ---------------------------------------------------------------- reading

bool Tar::readNextBlock_() {
    QD_ASSERT(valid(), "Tar:readNextBlock_(): No open file!");
    const long offset = seek(0, SEEK_CUR);
    int got = 0;
    while (got < kBlock) {
        int n = OdFile::read(block_ + got, kBlock - got);
        if (n <= 0) break;
        got += n;
    }
    blockLoaded_ = false;
    if (got < kBlock) {
        if (got > 0)
            problem_(RString("truncated header block at offset ") + NString(offset, "%ld"));
        return false;
    }
    blockLoaded_ = true;
    return true;
}

bool Tar::readNextHeader_() {
    QD_ASSERT(valid(), "Tar:readNextHeader_(): No open file!");
    if (!readNextBlock_()) return false;
    endReached_ = allNul(block_);
    if (endReached_) return false;
    longName_ = longLink_ = paxPath_ = paxLink_ = RString();
    paxHasSize_ = false;
    bool seenL = false, seenK = false, seenX = false;
    int extensions = 0;
    for (;;) {
        const long offset = seek(0, SEEK_CUR) - kBlock;
        if (!checksumOk(block_)) {
            problem_(RString("bad header checksum at offset ") + NString(offset, "%ld"));
            return false;
        }
        const char type = block_[kTypeField];
        if (type != 'L' && type != 'K' && type != 'x' && type != 'g') break;
        bool& seen = type == 'L' ? seenL : type == 'K' ? seenK : seenX;
        if ((type != 'g' && seen) || ++extensions > 8) {
            problem_(RString("extension header '") + RString(&type, 1) + "' repeated at offset " +
                     NString(offset, "%ld"));
            return false;
        }
        seen = true;
        if (!readExtension_(type, sizeField(block_))) return false;
        if (!readNextBlock_()) {
            problem_(RString("archive ends after the extension header at offset ") +
                     NString(offset, "%ld"));
            return false;
        }
    }
    std::memcpy(header_, block_, sizeof header_);
    return true;
}

// Reads the text of an 'L', 'K', 'x' or 'g' entry, after checking its size
// against what the archive really holds.
bool Tar::readExtension_(char type, long size) {
    const long start = seek(0, SEEK_CUR);
    if (size < 0 || size > kMaxExtensionText || start + roundUp(size) > archiveLength_()) {
        problem_(RString("extension header '") + RString(&type, 1) + "' at offset " +
                 NString(start - kBlock, "%ld") + " has a size of " + NString(size, "%ld") +
                 " past the end of the archive or over the limit");
        return false;
    }
    OBuffer text(int(roundUp(size)) + 1);
    char piece[kBlock];
    for (long left = roundUp(size); left > 0; left -= kBlock) {
        int got = 0;
        while (got < kBlock) {
            int n = OdFile::read(piece + got, kBlock - got);
            if (n <= 0) break;
            got += n;
        }
        if (got < kBlock) {
            problem_("archive ends inside an extension entry");
            return false;
        }
        text.append(piece, kBlock);
    }
    RString value(text.data(), int(size > 0 ? size : 0));
    if (type == 'L' || type == 'K') {
        // The stored text ends with its NUL.
        RString name(value.c_str(), size > 0 ? int(size - 1) : 0);
        (type == 'L' ? longName_ : longLink_) = name;
        return true;
    }
    if (type == 'g') return true;  // global records change nothing we read
    return applyPaxRecords_(value);
}

// pax records: "<length> <key>=<value>\n", the length counting the whole
// record. path, linkpath and size are used; other keys are ignored.
bool Tar::applyPaxRecords_(const RString& records) {
    int position = 0;
    while (position < records.length()) {
        if (records[position] == '\0') break;
        long length = 0;
        int i = position;
        while (i < records.length() && records[i] >= '0' && records[i] <= '9' && length < 1000000)
            length = length * 10 + (records[i++] - '0');
        if (i == position || i >= records.length() || records[i] != ' ' || length <= i - position ||
            position + length > records.length() || records[int(position + length - 1)] != '\n') {
            problem_(RString("malformed pax record at ") +
                     quoted(records.substring(position, position + 20)));
            return false;
        }
        RString record = records.substring(i + 1, int(position + length - 2));
        int equals = record.index('=');
        if (equals < 0) {
            problem_(RString("pax record without '=': ") + quoted(record));
            return false;
        }
        RString key = record.substring(0, equals - 1), value = record.substring(equals + 1);
        if (key == "path") {
            paxPath_ = value;
        } else if (key == "linkpath") {
            paxLink_ = value;
        } else if (key == "size") {
            char* end = nullptr;
            long long size = std::strtoll(value.c_str(), &end, 10);
            if (value.isEmpty() || *end || size < 0) {
                problem_(RString("bad pax size ") + quoted(value));
                return false;
            }
            paxHasSize_ = true;
            paxSize_ = long(size);
        }
        position += int(length);
    }
    return true;
}

bool Tar::readNextEntry_() {
    QD_ASSERT(valid(), "Tar:readNextEntry_(): No open file!");
    return readNextHeader_() && !endReached_;
}

bool Tar::readEntry_(long& headerOffset, long& nextOffset) {
    headerOffset = seek(0, SEEK_CUR);
    if (!readNextEntry_()) {
        currentValid_ = false;
        return false;
    }
    RString name = paxPath_;
    if (name.isEmpty()) name = longName_;
    if (name.isEmpty()) {
        name = textField(header_, kNameField, kNameWidth);
        // POSIX ustar keeps the leading part of a long name in the prefix.
        if (std::memcmp(header_ + kMagicField, "ustar\0", 6) == 0) {
            RString prefix = textField(header_, kPrefixField, kPrefixWidth);
            if (!prefix.isEmpty()) name = prefix + "/" + name;
        }
    }
    RString link = paxLink_;
    if (link.isEmpty()) link = longLink_;
    if (link.isEmpty()) link = textField(header_, kLinkField, kNameWidth);
    const long size = paxHasSize_ ? paxSize_ : sizeField(header_);
    const long dataStart = seek(0, SEEK_CUR);
    if (size < 0) {
        problem_(RString("entry ") + quoted(name) + " has an unreadable size field");
        currentValid_ = false;
        return false;
    }
    const char type = header_[kTypeField];
    EntryKind kind = kUnknown;
    bool hasData = true;
    switch (type) {
        case '0':
        case '\0':
        case '7':
            kind = kFile;
            break;
        case '5':
            kind = kDirectory;
            hasData = false;
            break;
        case '1':
            kind = kHardLink;
            hasData = false;
            break;
        case '2':
            kind = kLink;
            hasData = false;
            break;
        case '3':
        case '4':
        case '6':
            hasData = false;
            break;
        default:
            problem_(RString("entry ") + quoted(name) + " has the type '" + RString(&type, 1) +
                     "', which is not read");
            break;
    }
    if (hasData && dataStart + size > archiveLength_()) {
        problem_(RString("entry ") + quoted(name) + " has a size of " + NString(size, "%ld") +
                 " past the end of the archive");
        currentValid_ = false;
        return false;
    }
    currentValid_ = true;
    currentName_ = normaliseNames_ ? withoutDotComponents(name) : name;
    currentSize_ = size;
    currentKind_ = kind;
    currentLink_ = link;
    nextOffset = dataStart + (hasData ? roundUp(size) : 0);
    return true;
}

// ---------------------------------------------------------------- index

bool Tar::splitName(const RString& name, RString& directory, RString& component) {
    // Searched from the end: the walk up a deep path splits each of its
    // directories in turn, and a scan from the front would read the whole
    // path every time.
    const char* text = name.c_str();
    int cut = name.length() - 2;
    while (cut >= 0 && text[cut] != '/') --cut;
    if (cut < 0) cut = -1;
    directory = cut < 0 ? RString() : name.substring(0, cut);
    component = name.substring(cut + 1);
    return name.length() > 0 && name[name.length() - 1] == '/';
}

void Tar::buildIndex_() {
    indexBuilt_ = true;
    if (invalid()) return;
    scanning_ = true;
    seek(0, SEEK_SET);
    blockLoaded_ = endReached_ = false;
    // The root is there even when no member is, as the folder tar
    // extracts into.
    listing_(RString());
    long headerOffset = 0, nextOffset = 0;
    while (readEntry_(headerOffset, nextOffset)) {
        indexCurrent_(headerOffset);
        if (seek(nextOffset, SEEK_SET) != nextOffset) break;
    }
    resolveHardLinks_();
    // What the scan left current may be a member that does not count.
    currentValid_ = false;
    scanning_ = false;
}

// Files the current entry under its directory. A name met again (tar -r and
// -u append a changed file anew) is listed once, at its first place, and
// its last member is the one that counts, as tar extracts it; a member tar
// could not extract over what is there is left out.
void Tar::indexCurrent_(long headerOffset) {
    if (hasDotDot(currentName_)) {
        problem_(RString("entry ") + quoted(currentName_) + " has a \"..\" component" +
                 (normaliseNames_ ? ": skipped" : ""));
        if (normaliseNames_) return;
    }
    // "./" itself names the root, which has no entry of its own.
    if (normaliseNames_ && currentName_.isEmpty()) return;
    RString directory, component;
    const bool isDirectoryName = splitName(currentName_, directory, component);
    const bool isDirectory = isDirectoryName || currentKind_ == kDirectory;
    if (!addImpliedDirectories_(directory)) {
        problem_(RString("entry ") + quoted(currentName_) +
                 " lies under a name that is not a directory: skipped");
        return;
    }
    const TarDirectoryPtr listing = listing_(directory);
    TarDirEntry entry{component, headerOffset, isDirectory};
    // Bound before the entry is filed: a link that names its own path
    // reaches the member that was there before it.
    if (currentKind_ == kHardLink) bindHardLink_(entry, directory);
    TarDirEntry* same = listing->find(component);
    if (!same) {
        listing->add(entry);
    } else if (!replace_(directory, *same, entry)) {
        problem_(RString("entry ") + quoted(currentName_) +
                 " would replace a directory that holds members: skipped");
        return;
    }
    // A directory member stored without its final "/" ("b", "./b") has
    // its listing under the same key as one stored with it.
    const RString key = isDirectoryName ? currentName_ : currentName_ + "/";
    if (isDirectory && !index_.contains(key)) index_.insert(key, TarDirectoryPtr(new TarDirectory));
}

RString Tar::memberName_(const RString& stored) const {
    return normaliseNames_ ? withoutDotComponents(stored) : stored;
}

// The member of that name from the archive's root as the index holds it
// now; null when the index holds none, or only a folder.
TarDirEntry* Tar::memberOf_(const RString& target) {
    RString directory, component;
    splitName(target, directory, component);
    int at;
    if (target.isEmpty() || !index_.find(directory, at)) return nullptr;
    TarDirEntry* found = index_[at].value->find(component);
    if (!found || found->directory || found->name != component) return nullptr;
    return found;
}

// Where the member that a hard link to target reads lies: the header of
// the target's member as the index holds it now, or what that member
// itself reads when it is a hard link; kUnresolved when the index holds no
// member of that name that has bytes.
long Tar::contentOf_(const RString& target) {
    const TarDirEntry* found = memberOf_(target);
    if (!found) return kUnresolved;
    return found->hardLink ? found->contentOffset : found->headerOffset;
}

void Tar::bindHardLink_(TarDirEntry& entry, const RString& directory) {
    entry.hardLink = true;
    const RString target = memberName_(currentLink_);
    entry.contentOffset = contentOf_(target);
    if (entry.contentOffset == kUnresolved)
        pendingHardLinks_.push_back(
            PendingHardLink{directory, entry.name, target, entry.headerOffset});
}

// Hard links met before their targets (members appended later) read the
// target's last member. A link may name another such link, and that one a
// third, as far as the archive goes: each link's chain is followed once,
// every link on it taking the end's member, so a chain of any length costs
// one step a link.
void Tar::resolveHardLinks_() {
    LinkChains chains = linksLeft_();
    for (size_t first = 0; first < chains.entries.size(); ++first)
        if (!chains.done[first]) followChain_(chains, first);
    for (size_t at = 0; at < chains.entries.size(); ++at) {
        if (chains.entries[at]->contentOffset != kUnresolved) continue;
        const PendingHardLink& link = *chains.links[at];
        problem_(RString("entry ") + quoted(link.directory + link.component) +
                 " is a hard link to " + quoted(link.target) + ", " +
                 hardLinkTargetProblem(link.target));
    }
    pendingHardLinks_.clear();
}

// The links the scan left unresolved that the index still holds: a later
// member of a link's name may have taken its place.
Tar::LinkChains Tar::linksLeft_() {
    LinkChains chains;
    for (const PendingHardLink& link : pendingHardLinks_) {
        int at;
        if (!index_.find(link.directory, at)) continue;
        TarDirEntry* entry = index_[at].value->find(link.component);
        if (!entry || !entry->hardLink || entry->headerOffset != link.headerOffset) continue;
        chains.byHeader[link.headerOffset] = chains.entries.size();
        chains.entries.push_back(entry);
        chains.links.push_back(&link);
    }
    chains.done.assign(chains.entries.size(), false);
    chains.chainPosition.assign(chains.entries.size(), LinkChains::kNotOnChain);
    return chains;
}

// Follows the links from the first on until one names a member with bytes
// (or a link resolved before), names nothing, or names a link met on the
// way, wherever on the way it lies (the first link may only lead into a
// cycle): that cycle never reaches a file, and its links are kept to say
// so. Every link on the way reads what the end found. No chain holds more
// links than the archive has, so the walk ends there whatever it finds.
void Tar::followChain_(LinkChains& chains, size_t first) {
    std::vector<size_t> chain;
    long content = kUnresolved;
    for (size_t at = first; chain.size() < chains.entries.size();) {
        chains.chainPosition[at] = chain.size();
        chain.push_back(at);
        const TarDirEntry* target = memberOf_(chains.links[at]->target);
        if (!target) break;
        if (!target->hardLink || target->contentOffset != kUnresolved) {
            content = target->hardLink ? target->contentOffset : target->headerOffset;
            break;
        }
        const auto next = chains.byHeader.find(target->headerOffset);
        if (next == chains.byHeader.end()) break;
        at = next->second;
        if (chains.done[at]) {
            content = chains.entries[at]->contentOffset;
            break;
        }
        if (chains.chainPosition[at] != LinkChains::kNotOnChain) {
            for (size_t i = chains.chainPosition[at]; i < chain.size(); ++i) {
                const PendingHardLink& member = *chains.links[chain[i]];
                const RString name = member.directory + member.component;
                cycleMembers_.insert(std::string(name.c_str(), size_t(name.length())));
            }
            break;
        }
    }
    for (const size_t at : chain) {
        chains.entries[at]->contentOffset = content;
        chains.done[at] = true;
        chains.chainPosition[at] = LinkChains::kNotOnChain;
    }
}

// Makes a listed entry the current one: a hard link reads its target's
// member under its own name.
bool Tar::loadEntry_(const TarDirEntry& entry, const RString& full) {
    const bool redirected = entry.hardLink && entry.contentOffset != kUnresolved;
    seek(redirected ? entry.contentOffset : entry.headerOffset, SEEK_SET);
    blockLoaded_ = endReached_ = false;
    long headerOffset, nextOffset;
    if (!readEntry_(headerOffset, nextOffset)) return false;
    if (redirected) currentName_ = full;
    return true;
}

// A later member takes the place of an earlier one of its name, except that
// a directory holding members cannot give way to what is not a directory
// (tar fails on it); one without members goes with its listing.
bool Tar::replace_(const RString& directory, TarDirEntry& old, const TarDirEntry& later) {
    if (old.directory && !later.directory) {
        const RString path = directory + withoutFinalSlash(old.name).c_str() + "/";
        int at;
        if (index_.find(path, at) && index_[at].value->entries.count() > 0) return false;
        index_.remove(path);
    }
    old = later;
    return true;
}

TarDirectoryPtr Tar::listing_(const RString& directory) {
    int at;
    if (!index_.find(directory, at)) {
        index_.insert(directory, TarDirectoryPtr(new TarDirectory));
        index_.find(directory, at);
    }
    return index_[at].value;
}

// An archive may hold a name without entries for the directories it lies
// in (tar -T list makes such archives); those directories are there as tar
// makes them on extraction: every directory of the path that has no
// listing yet gets one and an entry in its parent's listing. False, and
// nothing added, when the path runs through a name that is not a directory
// (tar cannot extract beneath it).
bool Tar::addImpliedDirectories_(const RString& directory) {
    // Walking up, each directory is split once: its parent is the next one
    // up, and the listing made for a directory is the one its child goes
    // in, so a deep path costs no more look-ups than it has directories.
    struct Missing {
        RString path, component;
    };
    std::vector<Missing> missing;
    RString path = directory;
    while (!path.isEmpty() && !(path == "/") && !index_.contains(path)) {
        RString parent, component;
        splitName(path, parent, component);
        missing.push_back(Missing{path, component});
        path = parent;
    }
    if (missing.empty()) return true;
    TarDirectoryPtr listing = listing_(path);
    for (auto step = missing.rbegin(); step != missing.rend(); ++step) {
        const TarDirEntry* same = listing->find(step->component);
        if (same && !same->directory) return false;
        // A directory stored without its final "/" is listed as stored.
        if (!same) listing->add(TarDirEntry{step->component, kImplied, true});
        listing = TarDirectoryPtr(new TarDirectory);
        index_.insert(step->path, listing);
    }
    return true;
}

// An implied directory becomes the current entry as if it had a header of
// its own, with nothing in it but its name and type.
bool Tar::makeImpliedCurrent_(const RString& full) {
    std::memset(header_, 0, sizeof header_);
    std::memcpy(header_ + kNameField, full.c_str(),
                size_t(full.length() < kNameWidth ? full.length() : kNameWidth));
    header_[kTypeField] = '5';
    currentValid_ = true;
    currentName_ = full;
    currentSize_ = 0;
    currentKind_ = kDirectory;
    currentLink_ = RString();
    return true;
}

RString Tar::fullName(const RString& path) const {
    if (path.isEmpty()) return path;
    if (path[0] == '/') return path.substring(1);
    return cwd_ + path;
}

bool Tar::lookup_(const RString& full) {
    if (!indexBuilt_) buildIndex_();
    RString directory, component;
    splitName(full, directory, component);
    int at;
    if (!index_.find(directory, at)) return false;
    const TarDirEntry* entry = index_[at].value->find(component);
    // "a" is not "a/", but a directory stored as "a" is "a/".
    if (!entry ||
        !(entry->name == component || (entry->directory && entry->name + "/" == component)))
        return false;
    if (entry->headerOffset == kImplied) return makeImpliedCurrent_(directory + component);
    return loadEntry_(*entry, directory + component);
}

// Makes the entry of that full name the current one.
bool Tar::find_(const RString& full) {
    if (invalid() || full.isEmpty()) return false;
    if (currentValid_ && currentName_ == full) return true;
    return lookup_(full);
}

Tar::EntryKind Tar::kindOf_(const RString& path) {
    return find_(fullName(path)) ? currentKind_ : kNone;
}

bool Tar::exists(const RString& name) {
    return find_(name);
}

bool Tar::isFile(const RString& path) {
    return kindOf_(path) == kFile;
}

bool Tar::isDir(const RString& path) {
    return kindOf_(path) == kDirectory;
}

bool Tar::isLink(const RString& path) {
    return kindOf_(path) == kLink;
}

bool Tar::isSpecial(const RString& path) {
    const EntryKind kind = kindOf_(path);
    return kind == kUnknown || kind == kHardLink;
}

bool Tar::missingHardLinkTarget(const RString& path, RString& target) {
    if (kindOf_(path) != kHardLink) return false;
    target = memberName_(currentLink_);
    return true;
}

bool Tar::holdsFolder(const RString& name) const {
    if (name.isEmpty()) return false;
    return index_.contains(name[name.length() - 1] == '/' ? name : name + "/");
}

RString Tar::hardLinkTargetProblem(const RString& target) const {
    if (holdsFolder(target)) return "which is a folder";
    if (cycleMembers_.count(std::string(target.c_str(), size_t(target.length()))))
        return "which lies in a cycle of hard links";
    return "which the archive does not hold";
}

long Tar::size(const RString& path) {
    return kindOf_(path) == kNone ? 0 : currentSize_;
}

bool Tar::readlink(const RString& path, RString& target) {
    if (kindOf_(path) != kLink) return false;
    target = currentLink_;
    return true;
}

char* Tar::getcwd(char* buffer, int length) const {
    if (length < cwd_.length() + 1) return nullptr;
    if (!buffer) buffer = static_cast<char*>(std::malloc(size_t(length)));
    if (buffer) std::memcpy(buffer, cwd_.c_str(), size_t(cwd_.length() + 1));
    return buffer;
}

bool Tar::readlink(const RString& path, char* buffer, int length) {
    RString target;
    if (!readlink(path, target)) return false;
    const int n = length < target.length() ? length : target.length();
    if (n > 0) std::memcpy(buffer, target.c_str(), size_t(n));
    return true;
}

// ---------------------------------------------------------------- listings

bool Tar::openDir(const RString& path) {
    if (listOpen_ || invalid()) return false;
    RString full = fullName(path);
    if (!full.isEmpty() && full[full.length() - 1] != '/') full += "/";
    if (!indexBuilt_) buildIndex_();
    int at;
    if (!index_.find(full, at)) return false;
    listDirectory_ = index_[at].value;
    listPath_ = full;
    listPosition_ = 0;
    listOpen_ = true;
    return true;
}

RString Tar::readDir() {
    if (!listOpen_ || listPosition_ >= listDirectory_->entries.count()) return RString();
    const TarDirEntry& entry = listDirectory_->entries[listPosition_++];
    if (entry.headerOffset == kImplied) {
        makeImpliedCurrent_(listPath_ + entry.name);
        return entry.name;
    }
    loadEntry_(entry, listPath_ + entry.name);
    return entry.name;
}

bool Tar::closeDir() {
    listOpen_ = false;
    listDirectory_ = TarDirectoryPtr();
    return true;
}

int Tar::chdir(const RString& path) {
    if (!path.isEmpty() && path[0] == '/') {
        cwd_ = path.substring(1);
        if (!cwd_.isEmpty() && cwd_[cwd_.length() - 1] != '/') cwd_ += "/";
        return 0;
    }
    int position = 0;
    while (position < path.length()) {
        int slash = path.index(position, '/');
        RString piece = slash < 0 ? path.substring(position) : path.substring(position, slash);
        position = slash < 0 ? path.length() : slash + 1;
        if (piece.isEmpty()) break;
        if (piece == "./" || piece == ".") continue;
        if (piece == "../" || piece == "..") {
            RString directory, component;
            splitName(cwd_, directory, component);
            cwd_ = directory;
            continue;
        }
        cwd_ += piece;
        if (cwd_[cwd_.length() - 1] != '/') cwd_ += "/";
    }
    return 0;
}

// ---------------------------------------------------------------- entries

bool Tar::open(const RString& path, bool forWriting, long size) {
    if ((forWriting && !writable_) || entryOpen_ || invalid()) return false;
    const RString full = fullName(path);
    if (forWriting) {
        if (size < 0) return false;
        entryOpen_ = entryForWriting_ = true;
        entryName_ = full;
        writeHeader_(full, '0', size, "100644", RString());
        return true;
    }
    // A fresh lookup leaves the descriptor just after the entry's headers,
    // where its data starts.
    currentValid_ = false;
    if (!lookup_(full) || currentKind_ != kFile) return false;
    entryOpen_ = true;
    entryForWriting_ = false;
    entryName_ = full;
    entrySize_ = currentSize_;
    readPosition_ = 0;
    dataStart_ = seek(0, SEEK_CUR);
    return true;
}

int Tar::read(char* buffer, unsigned length) {
    if (!entryOpen_ || entryForWriting_) return -1;
    const unsigned long left = static_cast<unsigned long>(entrySize_ - readPosition_);
    // The count must fit the int result.
    const unsigned long limit = length < (1u << 30) ? length : (1u << 30);
    const unsigned long wanted = limit < left ? limit : left;
    if (wanted == 0) return 0;
    if (seek(dataStart_ + readPosition_, SEEK_SET) != dataStart_ + readPosition_) return 0;
    blockLoaded_ = false;
    unsigned long got = 0;
    while (got < wanted) {
        int n = OdFile::read(buffer + got, int(wanted - got));
        if (n <= 0) break;
        got += static_cast<unsigned long>(n);
    }
    readPosition_ += long(got);
    return int(got);
}

int Tar::write(const char* data, int length) {
    if (!entryOpen_ || !entryForWriting_) return -1;
    int n = PlainFile::write(data, length);
    if (n > 0) bytesWritten_ += n;
    return n;
}

bool Tar::close() {
    if (!entryOpen_) return false;
    if (entryForWriting_ && writable_) padEntry_();
    entryOpen_ = entryForWriting_ = false;
    return true;
}

// ---------------------------------------------------------------- writing

int Tar::mkdir(const RString& path, int mode) {
    if (!writable_ || invalid()) return -1;
    RString full = fullName(path);
    if (full.isEmpty() || full[full.length() - 1] != '/') full += "/";
    return writeHeader_(full, '5', 0, NString(long(mode), "%lo"), RString()) ? 0 : -1;
}

int Tar::symlink(const RString& target, const RString& linkPath) {
    if (!writable_ || invalid()) return -1;
    return writeHeader_(fullName(linkPath), '2', 0, "120755", target) ? 0 : -1;
}

bool Tar::writeBlock_(const char* block) {
    if (PlainFile::write(block, kBlock) != kBlock) return false;
    bytesWritten_ += kBlock;
    return true;
}

void Tar::writeLongText_(char type, const RString& text) {
    const long length = text.length() + 1;
    // All NUL but the type, the size and the checksum: GNU tar reads it so.
    std::memset(block_, 0, sizeof block_);
    block_[kTypeField] = type;
    putNumberField(block_, kSizeField, length);
    setChecksum(block_);
    writeBlock_(block_);
    for (long done = 0; done < length; done += kBlock) {
        std::memset(block_, 0, sizeof block_);
        const long piece = length - done < kBlock ? length - done : kBlock;
        std::memcpy(block_, text.c_str() + done, size_t(piece));
        writeBlock_(block_);
    }
}

bool Tar::writeHeader_(const RString& name, char type, long size, const RString& modeText,
                       const RString& link) {
    std::memset(header_, 0, sizeof header_);
    putModeField(header_, kModeField, modeText);
    putModeField(header_, kUidField, "0");
    putModeField(header_, kGidField, "0");
    putNumberField(header_, kSizeField, size);
    putNumberField(header_, kMtimeField, 0);
    std::memcpy(header_ + kMagicField, "ustar  ", 8);
    header_[kTypeField] = type;
    if (name.length() > kNameWidth) {
        writeLongText_('L', name);
    } else {
        std::memcpy(header_ + kNameField, name.c_str(), size_t(name.length()));
    }
    if (link.length() > kNameWidth) {
        writeLongText_('K', link);
    } else {
        std::memcpy(header_ + kLinkField, link.c_str(), size_t(link.length()));
    }
    std::memcpy(block_, header_, sizeof block_);
    setChecksum(block_);
    return writeBlock_(block_);
}

void Tar::padEntry_() {
    const long rest = bytesWritten_ % kBlock;
    if (rest == 0) return;
    char zeros[kBlock] = {};
    if (PlainFile::write(zeros, int(kBlock - rest)) > 0) bytesWritten_ += kBlock - rest;
}

void Tar::endArchive_() {
    char zeros[kBlock] = {};
    writeBlock_(zeros);
    const long blocks = bytesWritten_ / kBlock;
    if (blocks % 20 == 0) return;
    for (long i = blocks % 20; i < 20; ++i) writeBlock_(zeros);
}
