#ifndef QD_API_QDTP_QDTPMEDIUM_H
#define QD_API_QDTP_QDTPMEDIUM_H

// The carrier of QDTP messages: every message is the body of one HTTP/1.0
// POST to the server's gateway, and the reply's body comes back as a
// readable stream. The medium also keeps what the protocol layers share per
// connection: the address (and proxy), the Basic credential, the connection
// and the protocol version agreed with the server.

#include <string_view>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/utils/blockcache.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// The answer to a QDTP exchange: the reply body, or the reasons why there is
// none (then the content has no stream). Every request makes and drops
// one: blocks are reused.
class QDTPResponse : public RefCountedMTSafe {
  public:
    static void* operator new(std::size_t size) { return takeBlock<QDTPResponse>(size); }
    static void operator delete(void* block, std::size_t size) {
        giveBlock<QDTPResponse>(block, size);
    }

    explicit QDTPResponse(const ContentPrivate& body) : content(body) {}
    explicit QDTPResponse(const ErrorPrivate& reasons) : error(reasons) {}

    ContentPrivate content;
    ErrorPrivate error;
};
typedef SmartPtr<QDTPResponse> QDTPResponsePtr;

// The answer to an identification: an empty error when the server accepted
// the credential.
class QDTPIdentifyResponse : public RefCountedMTSafe {
  public:
    explicit QDTPIdentifyResponse(const ErrorPrivate& reasons) : error(reasons) {}

    ErrorPrivate error;
};
typedef SmartPtr<QDTPIdentifyResponse> QDTPIdentifyResponsePtr;

// A redirection to another server. Part of the interface, but nothing makes
// one: the medium treats a redirecting reply as a failure and never follows
// it.
class QDTPRedirectResponse : public RefCountedMTSafe {
  public:
    enum Kind { NONE = 0, REDIRECT = 1, FAILED = 2 };

    QDTPRedirectResponse() = default;
    QDTPRedirectResponse(const RString& to, int toPort) : kind(REDIRECT), host(to), port(toPort) {}
    explicit QDTPRedirectResponse(const ErrorPrivate& reasons) : kind(FAILED), error(reasons) {}

    int kind = NONE;
    RString host;
    int port = 0;
    ErrorPrivate error;
};

class QDTPMedium : public RefCountedMTSafe {
  public:
    // Records the server's address; sends nothing.
    virtual bool open(const RString& host, int port) = 0;
    // Records an HTTP proxy, or drops it when it is the server itself.
    virtual bool setproxy(const RString& host, int port) = 0;

    virtual void setNegotiatedVersion(int version) { negotiated_version_ = version; }
    // 0 while no version has been agreed.
    virtual int negotiatedVersion() const { return negotiated_version_; }
    // Whether requests ask the server to keep the connection open.
    virtual void setKeepAlive(bool keepAlive) { keep_alive_ = keepAlive; }
    virtual bool keepAlive() const { return keep_alive_; }

    // Stores the credential for every later request and checks it with one
    // request; a refused credential is forgotten again.
    virtual QDTPIdentifyResponsePtr identify(const RString& user, const RString& password) = 0;
    // Sends one message (a body of known length) and returns the reply body
    // or the reasons of the failure; never an empty pointer.
    virtual QDTPResponsePtr qdtp(const ContentImplPtr& body) = 0;
    // The same for a message held in memory, which a medium may send without
    // making a stream of it.
    virtual QDTPResponsePtr qdtp(std::string_view message) {
        return qdtp(
            ContentImplPtr(new ContentImpl_RString(RString(message.data(), int(message.size())))));
    }

  protected:
    bool keep_alive_ = false;
    int negotiated_version_ = 0;
};
typedef SmartPtr<QDTPMedium> QDTPMediumPtr;

#endif
