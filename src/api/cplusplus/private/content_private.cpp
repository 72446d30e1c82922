#include "api/cplusplus/private/content_private.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/utils/environ.h"
#include "common/utils/qdassert.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

RString contentPointerText(const void* pointer) {
    if (!pointer) return RString("nil");
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%p", pointer);
    return RString(buffer);
}

RString contentStillHasUserText(const char* where, const void* user) {
    return RString(where) + "(): still have a user (was: " + contentPointerText(user) + ")";
}

void contentCatchupLength(const char* where, int& length, int& consumed) {
    QD_VERBOSE_TEXT(RString(where) + "()");
    if (length >= 0) {
        length -= consumed;
    } else {
        QD_VERBOSE_TEXT(RString(where) + "(): length unknown, only setting consumed to 0");
    }
    consumed = 0;
}

RString contentPutbackTooMuchText(const char* where, int n, int consumed) {
    return RString(where) + "(): cannot putback more than were consumed (" + decimal_text(n) + ">" +
           decimal_text(consumed) + ")";
}

// ------------------------------------------------------------ ContentPrivate

ContentPrivate::ContentPrivate(const ContentImplPtr& impl, ContentReadObserver* observer)
    : impl_(impl), observer_(observer) {
    QD_ASSERT(impl_.get() != nullptr, "ContentPrivate::ContentPrivate(): nil impl");
}

ContentPrivate::~ContentPrivate() {
    release_();
}

void ContentPrivate::release_() {
    if (impl_.get() && impl_->refcount() == 1) {
        QD_VERBOSE_TEXT("ContentPrivate::~ContentPrivate(): cleaning up");
        impl_->cleanup();
    }
    impl_ = ContentImplPtr();
}

ContentPrivate& ContentPrivate::operator=(const ContentPrivate& other) {
    if (this == &other) return *this;
    const ContentImplPtr kept(other.impl_);  // other may be released below
    ContentReadObserver* observer = other.observer_;
    release_();
    impl_ = kept;
    observer_ = observer;
    return *this;
}

int ContentPrivate::length() const {
    QD_ASSERT(impl_.get(), "ContentPrivate::length(): no impl");
    return impl_->length();
}

int ContentPrivate::consumed() const {
    QD_ASSERT(impl_.get(), "ContentPrivate::consumed(): no impl");
    return impl_->consumed();
}

bool ContentPrivate::eof() const {
    QD_ASSERT(impl_.get(), "ContentPrivate::eof(): no impl");
    return impl_->eof();
}

int ContentPrivate::read(char* buffer, int n) {
    QD_ASSERT(impl_.get(), "ContentPrivate::read(): no impl");
    const int result = impl_->read(buffer, n);
    if (observer_) observer_->readResult(result);
    return result;
}

void ContentPrivate::putback(const char* data, int n) {
    QD_ASSERT(impl_.get(), "ContentPrivate::putback(): no impl");
    impl_->putback(data, n);
}

const ErrorPrivate& ContentPrivate::error() const {
    QD_ASSERT(impl_.get(), "ContentPrivate::error(): no impl");
    return impl_->error;
}

// ------------------------------------------------------- ContentImpl_Passive

ContentImpl_Passive::ContentImpl_Passive() : timer_(new QDTimer(TimeVal(0, 0), this)) {}

ContentImpl_Passive::~ContentImpl_Passive() {
    QD_VERBOSE_TEXT("ContentImpl_Passive::~ContentImpl_Passive()");
    QD_ASSERT(user_ == nullptr,
              contentStillHasUserText("ContentImpl_Passive::~ContentImpl_Passive", user_).c_str());
    if (timer_->isRunning()) timer_->stop();
}

void ContentImpl_Passive::registerCallback(ContentImplUser* user) {
    QD_VERBOSE_TEXT(RString("ContentImpl_Passive::registerCallback(") + contentPointerText(user) +
                    ")");
    if (user) {
        QD_ASSERT(user_ == nullptr,
                  (RString("ContentImpl_Passive::registerCallback(") + contentPointerText(user) +
                   "): already have a user (namely, " + contentPointerText(user_) + ")")
                      .c_str());
        user_ = user;
        timer_->start();
    } else if (user_) {
        QD_VERBOSE_TEXT("ContentImpl_Passive::registerCallback(): stopping timer");
        if (timer_->isRunning()) timer_->stop();
        user_ = nullptr;
    }
}

void ContentImpl_Passive::timerExpired(QDTimer* timer, const TimeVal&) {
    QD_VERBOSE_TEXT(RString("ContentImpl_Passive::timerExpired(") + contentPointerText(timer) +
                    ")");
    QD_ASSERT(user_ != nullptr, (RString("ContentImpl_Passive::timerExpired(") +
                                 contentPointerText(timer) + "): no user")
                                    .c_str());
    timer_->start();
    user_->contentReady(this);
}

// --------------------------------------------------------- ContentImpl_Error

ContentImpl_Error::ContentImpl_Error() {
    QD_VERBOSE_TEXT("ContentImpl_Error::ContentImpl_Error()");
    error.add(makeContentReason(2));
}

ContentImpl_Error::ContentImpl_Error(const ErrorPrivate& reasons) {
    QD_VERBOSE_TEXT("ContentImpl_Error::ContentImpl_Error(const ErrorPrivate&)");
    QD_ASSERT(reasons.error(),
              "ContentImpl_Error::ContentImpl_Error(): this must only be used for *real* errors");
    error.add(reasons);
}

// ------------------------------------------------------- ContentImpl_Counted

void ContentImpl_Counted::putback(const char*, int n) {
    QD_VERBOSE_TEXT(RString(name_) + "::putback(" + decimal_text(n) + " bytes)");
    QD_ASSERT(
        n <= consumed_,
        contentPutbackTooMuchText((RString(name_) + "::putback").c_str(), n, consumed_).c_str());
    consumed_ -= n;
}

void ContentImpl_Counted::cleanup() {
    QD_VERBOSE_TEXT(RString(name_) + "::cleanup()");
    QD_ASSERT(user() == nullptr,
              contentStillHasUserText((RString(name_) + "::cleanup").c_str(), user()).c_str());
}

// ------------------------------------------------------- ContentImpl_RString

ContentImpl_RString::ContentImpl_RString(const RString& text)
    : ContentImpl_Counted("ContentImpl_RString"), text_(text) {
    QD_VERBOSE_TEXT("ContentImpl_RString::ContentImpl_RString()");
}

int ContentImpl_RString::read(char* buffer, int n) {
    QD_VERBOSE_TEXT(RString("ContentImpl_RString::read(") + decimal_text(n) + " bytes)");
    QD_ASSERT(n >= 0,
              (RString("ContentImpl_RString::read(): cannot read ") + decimal_text(n) + " bytes")
                  .c_str());
    const int available = text_.length() - consumed_;
    QD_ASSERT(
        available >= 0,
        (RString("ContentImpl_RString::read(): available: ") + decimal_text(available)).c_str());
    const int k = n < available ? n : available;
    if (k > 0) {
        memcpy(buffer, text_.c_str() + consumed_, k);
        consumed_ += k;
    }
    QD_VERBOSE_TEXT(RString("ContentImpl_RString::read(): had ") + decimal_text(k) + " bytes");
    return k;
}

void ContentImpl_RString::catchupLength() {
    QD_VERBOSE_TEXT("ContentImpl_RString::catchupLength()");
    text_ = text_.substring(consumed_);
    consumed_ = 0;
}

// --------------------------------------------------------- ContentImpl_File

ContentImpl_File::ContentImpl_File(const char* path) : ContentImpl_Counted("ContentImpl_File") {
    QD_VERBOSE_TEXT("ContentImpl_File::ContentImpl_File()");
    if (!file_.open(path, O_RDONLY, 0666)) {
        QD_VERBOSE_TEXT(RString("ContentImpl_File::ContentImpl_File(): could not open file ") +
                        path);
        error.add(makeContentReason(1, Environ::errorString(file_.error())));
        length_ = 0;
        return;
    }
    measure_();
}

ContentImpl_File::ContentImpl_File(int fd) : ContentImpl_Counted("ContentImpl_File") {
    QD_VERBOSE_TEXT("ContentImpl_File::ContentImpl_File(descriptor)");
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        error.add(makeContentReason(1, Environ::errorString(errno)));
        length_ = 0;
        return;
    }
    file_.attach(own);
    measure_();
}

void ContentImpl_File::measure_() {
    const long size = file_.seek(0, SEEK_END);
    if (size < 0 || size > INT_MAX) {
        // Lengths are 32-bit: a larger file is refused rather than misread.
        error.add(makeContentReason(1, Environ::errorString(size < 0 ? file_.error() : EFBIG)));
        length_ = 0;
        return;
    }
    length_ = static_cast<int>(size);
    file_.seek(0, SEEK_SET);
}

int ContentImpl_File::read(char* buffer, int n) {
    QD_VERBOSE_TEXT(RString("ContentImpl_File::read(") + decimal_text(n) + " bytes)");
    QD_ASSERT(
        n >= 0,
        (RString("ContentImpl_File::read(): cannot read ") + decimal_text(n) + " bytes").c_str());
    if (error.error()) {
        QD_VERBOSE_TEXT("ContentImpl_File::read(): already have an error");
        return -1;
    }
    // Never past the length measured: the reader announced that many bytes
    // to its peer, and the file must give exactly those.
    const int left = length_ - consumed_;
    if (n > left) n = left;
    const int result = n > 0 ? file_.read(buffer, n) : 0;
    if (result > 0) {
        consumed_ += result;
        if (consumed_ == length_ && changedSize_()) return -1;
    } else if (result == 0 && n > 0) {
        changedSize_();
        return -1;
    } else if (result < 0) {
        QD_VERBOSE_TEXT(RString("ContentImpl_File::read(): error reading from file (errno was: ") +
                        decimal_text(file_.error()) + ")");
        error.add(makeContentReason(1, Environ::errorString(file_.error())));
    } else {
        QD_VERBOSE_TEXT("ContentImpl_File::read(): eof");
    }
    QD_VERBOSE_TEXT(RString("ContentImpl_File::read(): had ") + decimal_text(result) + " bytes");
    return result;
}

// A file whose size changed since it was measured cannot be read whole as
// it was announced: one that shrank ends early, one that grew holds more
// than its length. Either is an error of the content, which says how.
bool ContentImpl_File::changedSize_() {
    struct stat status;
    if (::fstat(file_.fd(), &status) != 0) return false;
    const long measured = long(start_) + length_;
    const long now = long(status.st_size);
    if (now == measured && consumed_ == length_) return false;
    const char* how = now < measured ? "shrank from " : "grew from ";
    error.add(makeContentReason(now < measured ? 4 : 1, RString(how) + decimal_text(measured) +
                                                            " to " + decimal_text(now) +
                                                            " bytes while it was sent"));
    return true;
}

void ContentImpl_File::putback(const char* data, int n) {
    ContentImpl_Counted::putback(data, n);
    file_.seek(start_ + consumed_, SEEK_SET);
}

void ContentImpl_File::catchupLength() {
    QD_VERBOSE_TEXT("ContentImpl_File::catchupLength()");
    length_ -= consumed_;
    start_ += consumed_;
    consumed_ = 0;
}
