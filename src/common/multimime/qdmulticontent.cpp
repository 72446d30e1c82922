#include "common/multimime/qdmulticontent.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/utils/environ.h"
#include "common/utils/verbose.h"

void deletePairs(Array<ContentPair>& pairs) {
    for (ContentPair& pair : pairs) {
        delete pair.content;
        delete pair.header;
    }
    pairs.clear();
}

std::atomic<int> ContentImpl_TmpFile::live_{0};

// The descriptor opened on the part is all the content needs: its name goes
// at once, so that no end of the process (exit, a signal) leaves
// the file behind, and its bytes go with the last descriptor.
ContentImpl_TmpFile::ContentImpl_TmpFile(const RString& path)
    : ContentImpl_File(path.c_str()), path_(path) {
    ::unlink(path_.c_str());
    ++live_;
}

ContentImpl_TmpFile::~ContentImpl_TmpFile() {
    --live_;
}

MultiPartBuffer::MultiPartBuffer(const HttpHeaderPtr& partHeader, const RString& folder)
    : memory(new char[MultiPartContent::kMemoryMaximum + 2]),
      buffer(new DocBuffer(MultiPartContent::kMemoryMaximum, 0)),
      header(partHeader) {
    DocBuffer::tmpDir(folder);
}

MultiPartContent::MultiPartContent(MultiPartNotify* notify, const RString& folder)
    : notify_(notify), folder_(folder) {}

MultiPartContent::~MultiPartContent() {
    delete buffer_;
}

void MultiPartContent::finished(const ErrorPrivate& error) {
    if (done_) return;  // the end is told once
    error_ = error;
    done_ = true;
    if (notify_) notify_->notify(error_);
}

void MultiPartContent::newPart(const HttpHeaderPtr& header, const ContentImplPtr& content) {
    if (buffer_) {
        ContentPair pair;
        const bool stored = !done_ && finishPart_(pair);
        delete buffer_;
        buffer_ = nullptr;
        partContent_ = nullptr;
        if (stored) pairs_.append(pair);
    }
    // After an error the reader reads and drops what is left.
    if (done_) return;
    if (!header.ok()) {
        done_ = true;
        if (notify_) notify_->notify(error_);
        return;
    }
    buffer_ = new MultiPartBuffer(header, folder_);
    partContent_ = content.get();
    content->registerCallback(this);
}

bool MultiPartContent::store_(const char* bytes, int length) {
    if (buffer_->buffer->write(bytes, length)) return true;
    // Called only while the part's content is unregistered.
    const int code = errno;
    ErrorPrivate failure;
    failure.add(UniversalErrorEntry(CANNOT_STORE_PART, Environ::errorString(code))
                    .setSource(SOURCE)
                    .setSourceName("MultiPartContent"));
    finished(failure);
    return false;
}

void MultiPartContent::contentReady(ContentImpl* content) {
    if (content != partContent_) {
        fputs("abused by someone else?!?\n", stderr);
        return;
    }
    // What the part has ready is taken in this turn, up to kPassBytes, and
    // a spilled part's share is stored with one write: a turn per read
    // piece made large parts slow. Unregistered meanwhile, so that the
    // reads do not rearm the reader's callbacks each time.
    content->registerCallback(nullptr);
    int got = 0;
    int n = 0;
    while (got < kPassBytes && !done_ && (n = take_(content, kPassBytes - got)) > 0) got += n;
    if (done_ || !flush_()) return;
    if (n > 0) {
        content->registerCallback(this);
    } else if (n < 0) {
        finished(content->error);
    }
}

int MultiPartContent::take_(ContentImpl* content, int most) {
    MultiPartBuffer& part = *buffer_;
    if (part.memory) {
        // Never beyond the first byte that tells the part too large.
        const int n = content->read(part.memory.get() + part.held,
                                    std::min(most, kMemoryMaximum + 1 - part.held));
        if (n <= 0) return n;
        part.held += n;
        if (part.held > kMemoryMaximum) {
            // The part goes to its spill file, starting with what memory held.
            if (!store_(part.memory.get(), part.held)) return n;
            part.memory.reset();
        }
        return n;
    }
    if (readBuffer_.empty()) readBuffer_.resize(kPassBytes);
    const int n = content->read(readBuffer_.data() + readBufferFill_,
                                std::min(most, kPassBytes - readBufferFill_));
    if (n > 0) readBufferFill_ += n;
    return n;
}

bool MultiPartContent::flush_() {
    if (readBufferFill_ == 0) return true;
    const int length = readBufferFill_;
    readBufferFill_ = 0;
    return store_(readBuffer_.data(), length);
}

namespace {

// Tries for a free part file name before falling back to mkstemp.
const int kNameAttempts = 100;

// "qdpart" and six letters or digits, as mkstemp would make them.
std::string partFileName(const RString& folder) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::string name = std::string(folder.c_str()) + "/qdpart";
    std::uniform_int_distribution<int> pick(0, int(sizeof letters) - 2);
    for (int i = 0; i < 6; ++i) name += letters[pick(random)];
    return name;
}

ErrorPrivate cannotSave(const char* text) {
    ErrorPrivate failure;
    failure.add(UniversalErrorEntry(MultiPartContent::CANNOT_SAVE_PART, text)
                    .setSource(MultiPartContent::SOURCE)
                    .setSourceName("MultiPartContent"));
    return failure;
}

}  // namespace

bool MultiPartContent::savePartFile_(DocBuffer& buffer, std::string& path) {
    // The spill file takes a new name by a link, which never replaces a
    // file: a rename over a made file made some file systems write the
    // bytes out at once, which cost more than the split itself.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        path = partFileName(folder_);
        if (buffer.linkSpillFileAs(path.c_str())) return true;
        if (errno != EEXIST) break;
    }
    if (!buffer.ok()) {
        finished(cannotSave("Couldn't save temporary file"));
        return false;
    }
    // A folder without links: a name nobody else can hold, made
    // exclusively, then replaced by the spill file.
    std::string pattern = std::string(folder_.c_str()) + "/qdpartXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        finished(cannotSave(Environ::errorString(errno).c_str()));
        return false;
    }
    close(fd);
    QD_VERBOSE_LINE("%s", name.data());
    if (!buffer.saveAs(name.data())) {
        ::unlink(name.data());
        finished(cannotSave("Couldn't save temporary file"));
        return false;
    }
    path = name.data();
    return true;
}

// A part in memory becomes a string of its own: the bytes in place when
// they fill most of the memory, else a copy of their own size, so that many
// small parts do not each hold the memory maximum.
RString MultiPartContent::memoryText_(MultiPartBuffer& part) {
    if (part.held == 0) return RString();
    if (2 * part.held < kMemoryMaximum) return RString(part.memory.get(), part.held);
    part.memory[size_t(part.held)] = '\0';
    return RString(RString::EAT, part.memory.release(), part.held + 1);
}

bool MultiPartContent::finishPart_(ContentPair& pair) {
    ContentImplPtr impl;
    if (!buffer_->memory) {
        std::string path;
        if (!savePartFile_(*buffer_->buffer, path)) return false;
        impl = new ContentImpl_TmpFile(path.c_str());
    } else {
        impl = new ContentImpl_RString(memoryText_(*buffer_));
    }
    pair.content = new ContentPrivate(impl, nullptr);
    pair.header = new HttpHeader(*buffer_->header);
    return true;
}
