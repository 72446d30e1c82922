#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_ERROR_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_ERROR_H

#include "api/cplusplus/public/qd_api_string.h"

class ErrorPrivate;
class MessageHandler;
class UniversalErrorEntry;

// One reason of an error, copied out of it.
class QD_API_Reason {
  public:
    QD_API_Reason();
    // type 0 error, 1 warning, 2 message; anything else is a programming
    // error.
    QD_API_Reason(int type, int source, int code);
    QD_API_Reason(const QD_API_Reason& other);
    virtual ~QD_API_Reason();
    QD_API_Reason& operator=(const QD_API_Reason& other);

    int type() const;
    int source() const;
    int code() const;
    int xpos() const;
    QD_API_String quote() const;
    QD_API_String file() const;
    // The reason as text in the language (code passed as given); needs the
    // formatter that QD_API::init installs.
    QD_API_String description(const QD_API_String& language) const;

    // For the implementations.
    explicit QD_API_Reason(const UniversalErrorEntry& record);
    const UniversalErrorEntry& impl_() const { return *record_; }
    // Installs the process-wide formatter of descriptions (QD_API::init).
    static void setFormatter_(MessageHandler* formatter);
    // The installed formatter; null before QD_API::init.
    static MessageHandler* formatter_();

  private:
    QD_API_Handle<UniversalErrorEntry> record_;
};

// The outcome of a client API operation: an ordered list of reasons, a
// failure when its last reason is an error. Copies share the reasons until
// one of them adds more.
class QD_API_Error {
  public:
    QD_API_Error();
    // One reason of module 20021, code 1, quoting the text.
    explicit QD_API_Error(const QD_API_String& text);
    QD_API_Error(const QD_API_Error& other);
    // Takes the other's reasons over; the other is left without any.
    QD_API_Error(QD_API_Error&& other) noexcept;
    virtual ~QD_API_Error();
    QD_API_Error& operator=(const QD_API_Error& other);
    QD_API_Error& operator=(QD_API_Error&& other) noexcept;

    bool error() const;
    // error() and the last reason has this source and code.
    bool isSuchError(int source, int code) const;
    int count() const;
    bool reason(int index, QD_API_Reason& out) const;
    // False unless error() holds.
    bool lastReason(QD_API_Reason& out) const;
    void add(const QD_API_Error& other);

    // For the implementations: a handle without reason list, to be bound
    // with set_impl_. A list without reasons needs no storage and leaves the
    // handle unbound; binding a handle that holds reasons is a caller's
    // error.
    struct Unbound {};
    explicit QD_API_Error(Unbound);
    QD_API_Error& set_impl_(const ErrorPrivate& impl);
    // A handle sharing the implementations' reason list.
    static QD_API_Error fromPrivate_(const ErrorPrivate& impl);
    const ErrorPrivate& impl_() const;

  private:
    ErrorPrivate* impl__;
};

#endif
