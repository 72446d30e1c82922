#ifndef QD_API_QDTP_APIQDTP_H
#define QD_API_QDTP_APIQDTP_H

// The client API over QDTP. Every operation asks the version factory for the
// protocol object of the medium's agreed version (agreeing on one first, once
// per medium) and hands the call to it. The object-list operations need the
// server's type information, so the first successful info result is kept
// per object and answers every later info.

#include <string>

#include "api/cplusplus/public/qd_api.h"
#include "api/qdtp/qdtpmedium.h"
#include "api/qdtp/qdtpprotbase.h"

class QD_API_QDTP : public QD_API {
  public:
    // Records the server's address; sends nothing and cannot fail.
    QD_API_QDTP(const QD_API_String& host, int port);
    // As above, through an HTTP proxy (given to the medium before the
    // server's address).
    QD_API_QDTP(const QD_API_String& host, int port, const QD_API_String& proxyHost, int proxyPort);
    // Shares a medium, and with it the connection, the credential and the
    // agreed version; the info store stays this object's own.
    explicit QD_API_QDTP(const QDTPMediumPtr& medium);
    ~QD_API_QDTP() override;
    QD_API_QDTP(const QD_API_QDTP&) = delete;
    QD_API_QDTP& operator=(const QD_API_QDTP&) = delete;

    void setProxy(const QD_API_String& host, int port);
    void setKeepAlive(bool keepAlive);

    // Agrees on the protocol version now, with the request the first
    // operation sends anyway, so that a caller learns before its work
    // whether the server is there and speaks QDTP: empty when it does, else
    // one line that says what went wrong and where (the server, or the
    // proxy on the way to it). nativePeer, when given, tells whether the
    // server itself (no proxy) answered in the native protocol.
    std::string openingProblem(bool* nativePeer = nullptr);
    // The line for a connect that failed in the last exchange (the server's
    // or the proxy's), without sending anything; empty when it did not.
    std::string connectProblem() const;
    // The line for the last exchange where the connect failed or the peer
    // gave no answer fit for an opening (see QDTPMediumUnix::peerProblem);
    // empty otherwise. nativePeer as above.
    std::string peerProblem(bool* nativePeer = nullptr) const;

    QD_API_SIGNATURE(identify) override;
#define QD_API_QDTP_DECLARE_(name) QD_API_SIGNATURE(name) override;
    QDTP_PROTOCOL_OPERATIONS(QD_API_QDTP_DECLARE_, QD_API_QDTP_DECLARE_)
#undef QD_API_QDTP_DECLARE_

  private:
    // One operation through a protocol object of the version negotiated
    // for it; a failed negotiation's reasons are the whole answer.
    template <class Call>
    auto negotiated_(Call call) -> decltype(call(std::declval<QDTPProtocolBase&>()));
    template <class In, class Call>
    auto run_(const char* name, const In& in, Call call)
        -> decltype(call(std::declval<QDTPProtocolBase&>()));
    // info goes through the store.
    template <class Call>
    QD_API_info_Out run_(const char* name, const QD_API_info_In& in, Call call);
    void assertMedium_(const char* name) const;

    QDTPMediumPtr medium_;
    // The protocol object of the version agreed on medium_, made by the
    // first operation after the agreement and used by every later one (it
    // holds nothing but the medium); empty until then.
    QDTPProtocolBasePtr protocol_;
    bool infoCached_ = false;
    QD_API_info_Out info_;
};

#endif
