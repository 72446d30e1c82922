#include "common/multimime/qdmulticontent.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/utils/environ.h"
#include "common/utils/verbose.h"

namespace {

const int kReadPiece = 1024;

}  // namespace

void deletePairs(Array<ContentPair>& pairs) {
    for (ContentPair& pair : pairs) {
        delete pair.content;
        delete pair.header;
    }
    pairs.clear();
}

ContentImpl_TmpFile::ContentImpl_TmpFile(const RString& path)
    : ContentImpl_File(path.c_str()), path_(path) {}

ContentImpl_TmpFile::~ContentImpl_TmpFile() {
    ::unlink(path_.c_str());
}

MultiPartBuffer::MultiPartBuffer(const HttpHeaderPtr& partHeader, const RString& folder)
    : buffer(new DocBuffer(MultiPartContent::kMemoryMaximum, 0)), header(partHeader) {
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
    partContent_->registerCallback(nullptr);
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
    char bytes[kReadPiece];
    int n = content->read(bytes, kReadPiece);
    if (n <= 0) {
        content->registerCallback(nullptr);
        if (n < 0) finished(content->error);
        return;
    }
    if (!store_(bytes, n)) return;
    // A second read in the same turn halves the number of passes per part.
    content->registerCallback(nullptr);
    n = content->read(bytes, kReadPiece);
    if (n > 0) {
        if (!store_(bytes, n)) return;
        content->registerCallback(this);
    } else if (n < 0) {
        finished(content->error);
    }
}

bool MultiPartContent::finishPart_(ContentPair& pair) {
    DocBuffer& buffer = *buffer_->buffer;
    ContentImplPtr impl;
    if (buffer.exceeded(0)) {
        // A name nobody else can hold: made exclusively, then replaced by
        // the spill file.
        std::string pattern = std::string(folder_.c_str()) + "/qdpartXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0) {
            const int code = errno;
            ErrorPrivate failure;
            failure.add(UniversalErrorEntry(CANNOT_SAVE_PART, Environ::errorString(code))
                            .setSource(SOURCE)
                            .setSourceName("MultiPartContent"));
            finished(failure);
            return false;
        }
        close(fd);
        QD_VERBOSE_LINE("%s", name.data());
        if (!buffer.saveAs(name.data())) {
            ::unlink(name.data());
            ErrorPrivate failure;
            failure.add(UniversalErrorEntry(CANNOT_SAVE_PART, "Couldn't save temporary file")
                            .setSource(SOURCE)
                            .setSourceName("MultiPartContent"));
            finished(failure);
            return false;
        }
        impl = new ContentImpl_TmpFile(name.data());
    } else {
        DataPtr data;
        if (buffer.slaughter(data)) {
            impl = new ContentImpl_RString(RString(data->bytes(), data->length()));
        } else {
            impl = new ContentImpl_RString(RString());
        }
    }
    pair.content = new ContentPrivate(impl, nullptr);
    pair.header = new HttpHeader(*buffer_->header);
    return true;
}
