#include "api/cplusplus/public/qd_api_content.h"

#include "api/cplusplus/private/content_private.h"

QD_API_Content::QD_API_Content() : impl__(new ContentPrivate()) {}

QD_API_Content::QD_API_Content(const QD_API_String& text)
    : impl__(new ContentPrivate(ContentImplPtr(new ContentImpl_RString(text.impl_())), nullptr)) {}

QD_API_Content::QD_API_Content(File, const QD_API_String& path)
    : impl__(new ContentPrivate(ContentImplPtr(new ContentImpl_File(path.string())), nullptr)) {}

QD_API_Content::QD_API_Content(Descriptor, int fd)
    : impl__(new ContentPrivate(ContentImplPtr(new ContentImpl_File(fd)), nullptr)) {}

QD_API_Content::QD_API_Content(const QD_API_Content& other)
    : impl__(new ContentPrivate(*other.impl__)) {}
QD_API_Content::QD_API_Content(const ContentPrivate& impl) : impl__(new ContentPrivate(impl)) {}
QD_API_Content::~QD_API_Content() {
    delete impl__;
}

QD_API_Content& QD_API_Content::operator=(const QD_API_Content& other) {
    if (this == &other) return *this;
    ContentPrivate* shared = new ContentPrivate(*other.impl__);
    delete impl__;  // cleans the old stream up when this held its last reference
    impl__ = shared;
    return *this;
}

int QD_API_Content::length() const {
    return impl__->length();
}
int QD_API_Content::consumed() const {
    return impl__->consumed();
}
bool QD_API_Content::eof() const {
    return impl__->eof();
}
bool QD_API_Content::ok() const {
    return !impl__->error().error();
}

QD_API_Error QD_API_Content::error() const {
    const ErrorPrivate& reasons = impl__->error();
    if (reasons.reasons().count() == 0) return QD_API_Error();
    return QD_API_Error::fromPrivate_(reasons);
}

int QD_API_Content::read(char* buffer, int n) {
    return impl__->read(buffer, n);
}

bool QD_API_Content::hasStream_() const {
    return impl__->impl().get() != nullptr;
}
