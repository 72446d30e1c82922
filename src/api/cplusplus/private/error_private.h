#ifndef QD_API_CPLUSPLUS_PRIVATE_ERROR_PRIVATE_H
#define QD_API_CPLUSPLUS_PRIVATE_ERROR_PRIVATE_H

#include "common/errorhandler/universalerror.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// Module numbers of the client API's own reasons.
enum {
    QD_API_SOURCE_NATIVE = 1,
    QD_API_SOURCE_TEXT = 20021,
    QD_API_SOURCE_API = 50001,
    QD_API_SOURCE_CONTENT = 50002,
    QD_API_SOURCE_READER = 50003,
};

// A shared list of reasons. It is an error when its last reason has the
// type error; warnings and messages after an error hide it.
class ErrorImpl : public RefCountedMTSafe {
  public:
    ErrorImpl() = default;
    explicit ErrorImpl(const UniversalError& reasons) : reasons_(reasons) {}
    ErrorImpl(const ErrorImpl& other) : RefCountedMTSafe(other), reasons_(other.reasons_) {}
    ErrorImpl& operator=(const ErrorImpl& other) {
        reasons_ = other.reasons_;
        return *this;
    }

    bool error() const;
    const UniversalError& reasons() const { return reasons_; }

    void add(const UniversalErrorEntry& entry) { reasons_.append(entry); }
    void add(const UniversalError& list);
    void add(const ErrorImpl& other) { add(UniversalError(other.reasons_)); }

  private:
    UniversalError reasons_;
};

// The implementations' error: a copy-on-write pointer to a reason list,
// never nil. Copies share the list until one of them adds reasons.
class ErrorPrivate {
  public:
    ErrorPrivate();
    explicit ErrorPrivate(const UniversalError& reasons);

    void add(const UniversalErrorEntry& entry);
    void add(const ErrorPrivate& other);
    void add(const UniversalError& list);

    bool error() const { return impl_->error(); }
    const UniversalError& reasons() const { return impl_->reasons(); }
    const ErrorImpl& impl() const { return *impl_; }

  private:
    void makePrivate_();
    SmartPtr<ErrorImpl> impl_;
};

// Reason makers: every other field of the record keeps its default.
UniversalErrorEntry makeModuleReason(int source, int type, int code,
                                     const RString& quote = RString());
// A new error holding the one reason.
ErrorPrivate makeSingleError(const UniversalErrorEntry& entry);

ErrorPrivate makeApiError(int code, const RString& quote = RString());
UniversalErrorEntry makeApiReason(int code, const RString& quote = RString());
UniversalErrorEntry makeApiWarning(int code, const RString& quote = RString());
UniversalErrorEntry makeApiMessage(int code);

ErrorPrivate makeContentError(int code, const RString& quote = RString());
UniversalErrorEntry makeContentReason(int code, const RString& quote = RString());
UniversalErrorEntry makeContentWarning(int code, const RString& quote = RString());
UniversalErrorEntry makeContentMessage(int code);

ErrorPrivate makeReaderError(int code, const RString& quote = RString());
UniversalErrorEntry makeReaderReason(int code, const RString& quote = RString());
UniversalErrorEntry makeReaderWarning(int code, const RString& quote = RString());
UniversalErrorEntry makeReaderMessage(int code);

// A reason of the native server, named "Quendle Interface".
ErrorPrivate makeNativeError(int code);
// The same, quoting what the code alone does not say (where and why).
ErrorPrivate makeNativeError(int code, const RString& quote);

#endif
