/*
 * Keeps lists of reasons behind a copy-on-write pointer and builds the reasons and one-reason
 * errors of the API's modules. ErrorPrivate::add() copies its argument, makes the list its own and
 * only then appends, so other holders of the list do not see the change. The error makers fill one
 * entry and pass it through single().
 */
#include "api/cplusplus/private/error_private.h"

// An ERROR followed by a WARNING gives false, a WARNING followed by an ERROR gives true, and an
// empty list is no error.
bool ErrorImpl::error() const {
    const int n = reasons_.count();
    return n > 0 && reasons_[n - 1].type() == UniversalErrorEntry::ERROR;
}

void ErrorImpl::add(const UniversalError& list) {
    // A copy first: list may be this error's own.
    const UniversalError copy(list);
    for (int i = 0; i < copy.count(); ++i) reasons_.append(copy[i]);
}

namespace {

// The list of every error made without reasons, shared: adding to it copies
// it first, as for any shared list. Never freed, so that errors made or
// dropped while the program ends still find it.
const SmartPtr<ErrorImpl>& noReasons() {
    static const SmartPtr<ErrorImpl>* const shared = new SmartPtr<ErrorImpl>(new ErrorImpl());
    return *shared;
}

}  // namespace

ErrorPrivate::ErrorPrivate() : impl_(noReasons()) {}
ErrorPrivate::ErrorPrivate(const UniversalError& reasons) : impl_(new ErrorImpl(reasons)) {}

void ErrorPrivate::makePrivate_() {
    // A count of 1 means that this is the only holder, so the list may be changed in place. The
    // shared empty list is also held by noReasons(), so its count is at least 2 here and it is
    // copied.
    if (impl_->refcount() > 1) impl_ = SmartPtr<ErrorImpl>(new ErrorImpl(*impl_));
}

void ErrorPrivate::add(const UniversalErrorEntry& entry) {
    // entry may refer into this error's own list, so it is copied before that list is replaced or
    // grown.
    const UniversalErrorEntry copy(entry);
    makePrivate_();
    impl_->add(copy);
}

// Adding no reasons changes nothing: the list is neither copied nor made
// this error's own.
void ErrorPrivate::add(const ErrorPrivate& other) {
    if (other.reasons().count() == 0) return;
    // other may be this very error; thanks to the copy, a list of 2 reasons added to itself ends
    // with 4.
    const UniversalError copy(other.reasons());
    makePrivate_();
    impl_->add(copy);
}

void ErrorPrivate::add(const UniversalError& list) {
    if (list.count() == 0) return;
    const UniversalError copy(list);
    makePrivate_();
    impl_->add(copy);
}

namespace {

UniversalErrorEntry reason(int source, int type, int code, const RString& quote) {
    UniversalErrorEntry entry;
    entry.setSource(source).setType(type).setCode(code).setQuote(quote);
    return entry;
}

ErrorPrivate single(const UniversalErrorEntry& entry) {
    ErrorPrivate error;
    error.add(entry);
    return error;
}

}  // namespace

UniversalErrorEntry makeModuleReason(int source, int type, int code, const RString& quote) {
    return reason(source, type, code, quote);
}

ErrorPrivate makeSingleError(const UniversalErrorEntry& entry) {
    return single(entry);
}

// The Error maker calls the Reason maker before its definition, which works because
// error_private.h declares both. Messages carry an empty quote.
#define QD_REASON_MAKERS(Module, source)                                        \
    ErrorPrivate make##Module##Error(int code, const RString& quote) {          \
        return single(make##Module##Reason(code, quote));                       \
    }                                                                           \
    UniversalErrorEntry make##Module##Reason(int code, const RString& quote) {  \
        return reason(source, UniversalErrorEntry::ERROR, code, quote);         \
    }                                                                           \
    UniversalErrorEntry make##Module##Warning(int code, const RString& quote) { \
        return reason(source, UniversalErrorEntry::WARNING, code, quote);       \
    }                                                                           \
    UniversalErrorEntry make##Module##Message(int code) {                       \
        return reason(source, UniversalErrorEntry::MESSAGE, code, RString());   \
    }

// Expands to makeApiError(), makeApiReason(), makeApiWarning() and makeApiMessage(); the next two
// lines do the same for their modules.
QD_REASON_MAKERS(Api, QD_API_SOURCE_API)
QD_REASON_MAKERS(Content, QD_API_SOURCE_CONTENT)
QD_REASON_MAKERS(Reader, QD_API_SOURCE_READER)

#undef QD_REASON_MAKERS

ErrorPrivate makeNativeError(int code) {
    return makeNativeError(code, RString());
}

ErrorPrivate makeNativeError(int code, const RString& quote) {
    UniversalErrorEntry entry;
    entry.setSourceName("Quendle Interface").setSource(QD_API_SOURCE_NATIVE).setCode(code);
    // Without a text the entry keeps its default quote.
    if (!quote.isEmpty()) entry.setQuote(quote);
    return single(entry);
}
