/*
 * Collects a document's bytes in memory and, once a write would pass the maximum, in a spill file
 * that takes over the earlier bytes first. No flag records the move: nwritten_ counts the stored
 * bytes and goes past maxmem_ with the write that spills, so exceeded(0) tells the hand-over
 * methods where the document is. A hand-over that succeeds sets done_ and clears fileName_, whose
 * value otherwise makes the destructor remove the file. A failed write leaves a code in error_ and
 * bars further writes. The spill folder and the name counter are shared by all buffers of the
 * process.
 */
#include "common/doccache/utils/docbuf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

// A folder path leaves room for "/dcs" and the counter within 512 bytes.
const int kMaxTmpDirLength = 461;
// Names already taken by someone else are skipped; this many in a row means
// the folder is not usable.
const int kCreateAttempts = 1000;
const int kReadPiece = 2048;

RString& tmpDirPath() {
    static RString path(".");
    return path;
}

// Goes up with each attempt, also a failed one, so the next buffer starts after the names already
// found taken.
long spillCounter = 0;

}  // namespace

DocBuffer::DocBuffer(int maxmem, int initmem) : maxmem_(maxmem) {
    QD_ASSERT(initmem >= 0, "DocBuffer::DocBuffer() negative initmem");
    // Reserving adds capacity but no elements, so mem_.size() still equals nwritten_, which
    // spill_(), saveAs() and slaughter() assert.
    if (initmem > 0) mem_.reserve(static_cast<size_t>(initmem));
}

DocBuffer::~DocBuffer() {
    if (!fileName_.isEmpty()) {
        QD_VERBOSE_LINE("DocBuffer::~DocBuffer(): unlinking");
        ::unlink(fileName_.c_str());
    }
    file_.close();
}

void DocBuffer::tmpDir(const RString& dir) {
    QD_ASSERT(dir.length() <= kMaxTmpDirLength, "DocBuffer::tmpDir(): path too long");
    tmpDirPath() = dir;
}

const RString& DocBuffer::tmpDir() {
    return tmpDirPath();
}

bool DocBuffer::exceeded(int more) const {
    // With maxmem_ 10 and 8 bytes stored, 2 more make 10 and stay in memory, while 3 more make 11
    // and spill. The sum is taken as long, since two ints could overflow where long is wider.
    return maxmem_ >= 0 && static_cast<long>(nwritten_) + more > maxmem_;
}

bool DocBuffer::write(const DataPtr& dp) {
    QD_ASSERT(dp.ok(), "DocBuffer :: write(const DataPtr&): dp not ok");
    return write(dp->bytes(), dp->length());
}

bool DocBuffer::write(const RString& s) {
    if (s.isEmpty()) return true;
    return write(s.c_str(), s.length());
}

bool DocBuffer::write(const char* data, int len) {
    QD_ASSERT(ok(), "DocBuffer::write() called though not ok");
    QD_ASSERT(len >= 1, "DocBuffer::write(): attempt to write zero or negative length");
    if (!exceeded(len)) {
        mem_.insert(mem_.end(), data, data + len);
        nwritten_ += len;
        return true;
    }
    // An invalid file_ marks the first write past the maximum. spill_() must run before these
    // bytes are written, or they would come ahead of the earlier ones.
    if (file_.invalid() && !spill_()) return false;
    // A short write (a full disk) fails the document: a part with a hole
    // must never pass for a whole one.
    if (file_.write(data, len) != len) {
        QD_VERBOSE_LINE("DocBuffer::write(): could not write to file (2)");
        error_ = CANNOT_WRITE;
        return false;
    }
    nwritten_ += len;
    return true;
}

bool DocBuffer::createSpillFile_() {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        char name[512];
        // The longest folder, 461 characters, plus 4 for "/dcs", at most 19 digits and the end
        // mark come to 485 of the 512 bytes.
        snprintf(name, sizeof name, "%s/dcs%ld", tmpDirPath().c_str(), spillCounter++);
        if (file_.open(name, O_WRONLY | O_CREAT | O_EXCL, 0600)) {
            // Set after the open has succeeded: a name that belongs to someone else must not get
            // here, since the destructor unlinks it.
            fileName_ = name;
            return true;
        }
        // Another number helps just when the name exists; a different error, such as a missing
        // folder, would come back at each attempt.
        if (file_.error() != EEXIST) {
            QD_VERBOSE_LINE("DocBuffer::write(): could not create file %s", name);
            return false;
        }
    }
    QD_VERBOSE_LINE("DocBuffer::write(): could not create file in %s", tmpDirPath().c_str());
    return false;
}

// Moves the memory part into a new spill file.
bool DocBuffer::spill_() {
    QD_VERBOSE_LINE("DocBuffer::write(): first time to file_");
    if (!createSpillFile_()) {
        error_ = CANNOT_CREATE;
        return false;
    }
    if (nwritten_ > 0) {
        QD_ASSERT(static_cast<int>(mem_.size()) == nwritten_,
                  "DocBuffer::write(): nwritten_ != mem_.count()");
        if (file_.write(mem_.data(), nwritten_) != nwritten_) {
            QD_VERBOSE_LINE("DocBuffer::write(): could not write to file (1)");
            error_ = CANNOT_WRITE;
            return false;
        }
        // The swap gives the memory back; clear() would keep the capacity.
        std::vector<char>().swap(mem_);
    }
    return true;
}

bool DocBuffer::saveAs(const RString& filename) {
    QD_ASSERT(!filename.isEmpty(), "DocBuffer::saveAs(): null filename");
    QD_ASSERT(!done_, "DocBuffer::saveAs(): already saved or slaughtered");
    QD_ASSERT(ok(), "DocBuffer::saveAs(): this not ok");
    if (nwritten_ == 0) {
        QD_VERBOSE_LINE("DocBuffer::saveAs(): got no data yet, returning false");
        return false;
    }
    PlainFile target;
    if (!target.open(filename.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)) {
        QD_VERBOSE_LINE("DocBuffer::saveAs(): could not open file %s for writing",
                        filename.c_str());
        // The verbose line may have changed errno, which perror() reads, so the code kept by the
        // file object is put back.
        errno = target.error();
        ::perror("DocBuffer::saveAs(): open file");
        return false;
    }
    if (exceeded(0)) {
        QD_ASSERT(!fileName_.isEmpty(), "DocBuffer::saveAs(): no file though exceeded maxmem_");
        // rename() works within one file system. When it fails, fileName_ and done_ are unchanged,
        // so the buffer still owns the spill file.
        if (::rename(fileName_.c_str(), filename.c_str()) != 0) {
            QD_VERBOSE_LINE("DocBuffer::saveAs(): ::rename() failed");
            ::perror("DocBuffer::saveAs(): rename()");
            return false;
        }
        file_.close();
    } else {
        QD_ASSERT(static_cast<int>(mem_.size()) == nwritten_,
                  "DocBuffer::saveAs(): nwritten_ != mem_.count()");
        if (target.write(mem_.data(), nwritten_) != nwritten_) {
            QD_VERBOSE_LINE("DocBuffer::saveAs(): out file not ok");
            return false;
        }
    }
    std::vector<char>().swap(mem_);
    fileName_ = RString();
    done_ = true;
    return target.close();
}

bool DocBuffer::linkSpillFileAs(const RString& filename) {
    QD_ASSERT(!filename.isEmpty(), "DocBuffer::linkSpillFileAs(): null filename");
    QD_ASSERT(!done_, "DocBuffer::linkSpillFileAs(): already saved or slaughtered");
    QD_ASSERT(ok(), "DocBuffer::linkSpillFileAs(): this not ok");
    if (!exceeded(0) || fileName_.isEmpty()) {
        errno = EINVAL;
        return false;
    }
    // link() refuses an existing name with EEXIST where rename() would replace it, and a failure
    // leaves before anything has changed.
    if (::link(fileName_.c_str(), filename.c_str()) != 0) return false;
    ::unlink(fileName_.c_str());
    fileName_ = RString();
    done_ = true;
    if (file_.close()) return true;
    // A failed close may have lost written bytes: the document is gone.
    const int code = errno;
    ::unlink(filename.c_str());
    error_ = CANNOT_WRITE;
    errno = code;
    return false;
}

bool DocBuffer::slaughter(DataPtr& out) {
    QD_ASSERT(!done_, "DocBuffer::slaughter(): already saved or slaughtered");
    out = DataPtr();
    if (nwritten_ == 0) {
        QD_VERBOSE_LINE("DocBuffer::slaughter(): got no data yet, returning false");
        return false;
    }
    char* block = new char[nwritten_];
    int copied = 0;
    if (exceeded(0)) {
        QD_VERBOSE_LINE("DocBuffer::slaughter(): read from file %s", fileName_.c_str());
        QD_ASSERT(!fileName_.isEmpty(),
                  "DocBuffer::slaughter(): no filename though exceeded maxmem_");
        QD_ASSERT(file_.valid(), "DocBuffer::slaughter(): no file_ though exceeded maxmem_");
        // file_ was opened for writing only, so the document is read back through a second
        // descriptor.
        file_.close();
        PlainFile in;
        QD_ASSERT(in.open(fileName_.c_str(), O_RDONLY, 0),
                  "DocBuffer::slaughter(): could not open my own file");
        while (copied < nwritten_) {
            // A document of 5000 bytes is read in pieces of at most 2048: 2048, 2048 and 904 when
            // no read comes back short.
            const int piece = nwritten_ - copied < kReadPiece ? nwritten_ - copied : kReadPiece;
            const int got = in.read(block + copied, piece);
            if (got <= 0) break;
            QD_VERBOSE_LINE("DocBuffer::slaughter(): read %d bytes", got);
            copied += got;
        }
        in.close();
        if (copied != nwritten_) {
            // The spill file lost bytes behind our back: the document cannot
            // be handed out whole. The file stays for the destructor.
            delete[] block;
            error_ = CANNOT_WRITE;
            return false;
        }
        ::unlink(fileName_.c_str());
    } else {
        QD_VERBOSE_LINE("DocBuffer::slaughter(): read from mem_");
        QD_ASSERT(static_cast<int>(mem_.size()) == nwritten_,
                  "DocBuffer::slaughter(): nwritten_ != mem_.count()");
        memcpy(block, mem_.data(), static_cast<size_t>(nwritten_));
        copied = nwritten_;
    }
    QD_ASSERT(copied == nwritten_, "DocBuffer::slaughter(): did not copy everything");
    fileName_ = RString();
    done_ = true;
    out = new Data(block, nwritten_);
    return true;
}
