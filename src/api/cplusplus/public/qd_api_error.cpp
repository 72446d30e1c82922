#include "api/cplusplus/public/qd_api_error.h"

#include "api/cplusplus/private/error_private.h"
#include "common/errorhandler/messagehandler.h"
#include "common/utils/nstr.h"
#include "common/utils/qdassert.h"

namespace {
MessageHandler* descriptionFormatter = nullptr;
}

QD_API_Reason::QD_API_Reason() : record_(new UniversalErrorEntry()) {}

QD_API_Reason::QD_API_Reason(int type, int source, int code) : QD_API_Reason() {
    QD_ASSERT(
        type >= 0 && type <= 2,
        (RString("QD_API_Reason::QD_API_Reason(): unknown reason type: ") + NString(type, "%ld"))
            .c_str());
    record_->setType(type).setSource(source).setCode(code);
}

QD_API_Reason::QD_API_Reason(const QD_API_Reason& other) = default;
QD_API_Reason::QD_API_Reason(const UniversalErrorEntry& record)
    : record_(new UniversalErrorEntry(record)) {}
QD_API_Reason::~QD_API_Reason() = default;
QD_API_Reason& QD_API_Reason::operator=(const QD_API_Reason& other) = default;

int QD_API_Reason::type() const {
    return record_->type();
}
int QD_API_Reason::source() const {
    return record_->source();
}
int QD_API_Reason::code() const {
    return record_->code();
}
int QD_API_Reason::xpos() const {
    return record_->xPos();
}
QD_API_String QD_API_Reason::quote() const {
    return QD_API_String(record_->quote());
}
QD_API_String QD_API_Reason::file() const {
    return QD_API_String(record_->file());
}

QD_API_String QD_API_Reason::description(const QD_API_String& language) const {
    QD_ASSERT(descriptionFormatter != nullptr,
              "QD_API_Reason::description() Reason not initialized, use Reason::initialize(argv0)");
    // The code is passed exactly as given: no legacy code is mapped here.
    QDLanguage asked;
    asked = QDLanguage(language.string());
    return QD_API_String(descriptionFormatter->message(*record_, asked));
}

void QD_API_Reason::setFormatter_(MessageHandler* formatter) {
    descriptionFormatter = formatter;
}

MessageHandler* QD_API_Reason::formatter_() {
    return descriptionFormatter;
}

// No storage until a reason comes: an operation's output record makes one
// for every call, and most of them succeed without a reason.
QD_API_Error::QD_API_Error() : impl__(nullptr) {}

QD_API_Error::QD_API_Error(const QD_API_String& text) : impl__(new ErrorPrivate()) {
    UniversalErrorEntry entry;
    entry.setSource(QD_API_SOURCE_TEXT).setCode(1).setQuote(text.impl_());
    impl__->add(entry);
}

QD_API_Error::QD_API_Error(const QD_API_Error& other)
    : impl__(other.impl__ ? new ErrorPrivate(*other.impl__) : nullptr) {}

QD_API_Error::QD_API_Error(QD_API_Error&& other) noexcept : impl__(other.impl__) {
    other.impl__ = nullptr;
}

QD_API_Error::QD_API_Error(Unbound) : impl__(nullptr) {}

QD_API_Error::~QD_API_Error() {
    delete impl__;
}

QD_API_Error& QD_API_Error::operator=(const QD_API_Error& other) {
    if (this == &other) return *this;
    if (!other.impl__) {
        delete impl__;
        impl__ = nullptr;
    } else if (impl__) {
        *impl__ = *other.impl__;
    } else {
        impl__ = new ErrorPrivate(*other.impl__);
    }
    return *this;
}

QD_API_Error& QD_API_Error::operator=(QD_API_Error&& other) noexcept {
    if (this == &other) return *this;
    delete impl__;
    impl__ = other.impl__;
    other.impl__ = nullptr;
    return *this;
}

namespace {
const ErrorPrivate& emptyError() {
    static const ErrorPrivate* empty = new ErrorPrivate();
    return *empty;
}
}  // namespace

const ErrorPrivate& QD_API_Error::impl_() const {
    return impl__ ? *impl__ : emptyError();
}

bool QD_API_Error::error() const {
    return impl_().error();
}

bool QD_API_Error::isSuchError(int source, int code) const {
    if (!error()) return false;
    const UniversalError& reasons = impl_().reasons();
    const UniversalErrorEntry& last = reasons[reasons.count() - 1];
    return last.source() == source && last.code() == code;
}

int QD_API_Error::count() const {
    return impl_().reasons().count();
}

bool QD_API_Error::reason(int index, QD_API_Reason& out) const {
    if (index < 0 || index >= count()) return false;
    out = QD_API_Reason(impl_().reasons()[index]);
    return true;
}

bool QD_API_Error::lastReason(QD_API_Reason& out) const {
    if (!error()) return false;
    return reason(count() - 1, out);
}

void QD_API_Error::add(const QD_API_Error& other) {
    if (!impl__) impl__ = new ErrorPrivate();
    impl__->add(other.impl_());
}

// A list without reasons is the empty one, which needs no storage.
QD_API_Error& QD_API_Error::set_impl_(const ErrorPrivate& impl) {
    QD_ASSERT(impl__ == nullptr, "QD_API_Error::set_impl_(): already have one");
    if (impl.reasons().count() > 0) impl__ = new ErrorPrivate(impl);
    return *this;
}

QD_API_Error QD_API_Error::fromPrivate_(const ErrorPrivate& impl) {
    QD_API_Error error{Unbound()};
    error.set_impl_(impl);
    return error;
}
