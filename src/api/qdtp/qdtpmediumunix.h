#ifndef QD_API_QDTP_QDTPMEDIUMUNIX_H
#define QD_API_QDTP_QDTPMEDIUMUNIX_H

// The medium over a TCP socket. Each exchange is one HTTP/1.0 POST of the
// message body to /cgi-bin/QD_API_QDTP (the absolute URI through a proxy),
// with the fields Authorization (after identification), Connection (when
// keep-alive is wished), Content-length and User-Agent. The reply head is
// read with the HTTP response parser; the body stays on the connection and
// is handed out as a stream that reads no further than the reply's
// Content-length (or to the close without one); a body that breaks off or
// stalls fails its stream and closes the connection (QDTPReplyBody).
//
// Until a whole reply head has come on the medium (the peer is known to
// speak HTTP), a request's reply is the opening's: the whole head is awaited
// as long as the native protocol's opening waits (20 s, or the inactivity
// limit when that is shorter: one deadline for all of its reads, so that a
// peer that stops after a byte or trickles the head is given up then too),
// and a reply that fails before it is whole is
// judged by what the peer sent first (nothing in time, the native
// protocol's letters, bytes of another protocol, a close or a reset), naming
// the peer to blame: the proxy where one is used, since only the proxy can
// have sent those bytes. Later replies wait for the inactivity limit only, so
// that a server slow on a large request is not cut off; one that times out
// names the peer that went silent (the proxy, on the way to the server).
//
// A connection is reused only when keep-alive is wished and the server
// agreed to it on the previous reply; before reuse a look at the connection
// (a peek that never waits) checks that the server has neither closed it nor
// left bytes on it (such bytes are dropped with the old connection), else a
// new one is opened.

#include <memory>
#include <string>

#include "api/qdtp/qdtpmedium.h"
#include "api/qdtp/qdtpreplybody.h"
#include "api/qdtp/qdtpsocket.h"
#include "common/Dispatch/tio.h"
#include "common/Dispatch/tiobr.h"
#include "common/http/httpresponse.h"

class QDTPMediumUnix : public QDTPMedium {
  public:
    static constexpr int kBufferSize = 1024;

    QDTPMediumUnix();
    ~QDTPMediumUnix() override;
    QDTPMediumUnix(const QDTPMediumUnix&) = delete;
    QDTPMediumUnix& operator=(const QDTPMediumUnix&) = delete;

    bool open(const RString& host, int port) override;
    bool setproxy(const RString& host, int port) override;
    QDTPIdentifyResponsePtr identify(const RString& user, const RString& password) override;
    QDTPResponsePtr qdtp(const ContentImplPtr& body) override;
    // The message leaves behind the head in the same piece, with no stream
    // of its own.
    QDTPResponsePtr qdtp(std::string_view message) override;

    const RString& serverHost() const { return host_; }
    int serverPort() const { return port_; }
    // What the medium connects to and whether requests go through a proxy.
    const RString& connectHost() const { return proxyhost_; }
    int connectPort() const { return proxyport_; }
    bool usesProxy() const { return use_proxy_; }
    bool hasCredential() const { return !authorization_.isEmpty(); }
    // How many connections this medium has opened so far.
    int connectionsOpened() const { return connections_opened_; }
    // Why the last connect failed, in one line that names the host and port
    // and whether they are the server's or the proxy's; empty while the
    // last connect worked or none was tried.
    RString connectProblem() const;
    // Why the last request's opening reply failed, in one line that names
    // the peer (the server, or the proxy on the way to it) and what it met;
    // empty while the last request had no such failure. The line is also
    // the quote of the request's reason.
    RString peerProblem() const { return peerProblem_; }
    // "the server at HOST port N", with "(through the proxy at HOST port N)"
    // where a proxy is used: the peer a QDTP reply speaks for.
    RString serverDescription() const;
    // "the server at HOST port N", or "the proxy at HOST port N on the way to
    // the server at HOST port N": the peer that went silent when a reply
    // times out.
    RString lostPeer() const;
    // Whether that peer is the server, not a proxy, and answered with the
    // native protocol's letters: the server is a native one.
    bool serverSpeaksNative() const { return peerFault_ == NATIVE_PEER && !use_proxy_; }

  protected:
    // One HTTP exchange: the stream at the reply's first body byte, or an
    // empty pointer after appending a reason to error.
    // The body is a stream, or (without one) the message.
    TransparentIOPtr request_(const ContentImplPtr& body, std::string_view message,
                              HTTPResponse& response, ErrorPrivate& error);
    // Writes the first piece of a request (its head and the start of its
    // body) on a usable connection.
    bool protectedWrite_(ErrorPrivate& error, const char* data, int length);
    // Opens a new connection.
    bool reopen_(ErrorPrivate& error);
    // The host and port to connect to, resolved once for all connections.
    const ConnectReport& connectAddresses_();
    // Writes bytes to the connection, counting them in requestSent_;
    // appends no reason.
    bool socketWrite_(const char* data, int length);

  private:
    // What the peer did with an opening request, as far as it tells what
    // the peer is.
    enum PeerFault {
        NO_PEER_FAULT,
        SILENT_PEER,   // no byte of an answer within the opening's limit
        NATIVE_PEER,   // the native protocol's letters
        FOREIGN_PEER,  // bytes that are no HTTP reply
        CLOSED_PEER,   // a close or a reset before any byte
        SLOW_PEER,     // part of a reply head, not all of it, within the opening's limit
    };

    // The head of a request, all of it but the Content-length value the same
    // for every request of one configuration (server, proxy, credential,
    // keep-alive): that part is formatted once and reused.
    struct HeadTemplate {
        bool valid = false;
        bool useProxy = false;
        RString host;
        int port = 0;
        RString authorization;
        bool keepAlive = false;
        std::string beforeLength;  // the head up to the Content-length value
        std::string afterLength;   // the rest of the head after it
    };

    // The reply parser, emptied for the next reply.
    HTTPResponse& freshReply_();
    RString requestUri_() const;
    // Makes head the head of a request, with room behind it for a message
    // sent in the same piece.
    void requestHead_(int contentLength, std::string& head);
    RString formatHead_(const RString& contentLength) const;
    bool headTemplateFits_() const;
    void makeHeadTemplate_();
    // The answer to a request whose reply head has been read (or has failed).
    QDTPResponsePtr answer_(const TransparentIOPtr& reply, const HTTPResponse& response,
                            ErrorPrivate& error);
    // Sends the head in requestPiece_ and the message behind it, in one piece.
    bool sendMessage_(std::string_view message, ErrorPrivate& error);
    // Sends the head with the body behind it, through the medium's buffer of
    // the pieces that go out.
    bool sendRequest_(const std::string& head, const ContentImplPtr& body, int length,
                      ErrorPrivate& error);
    TransparentIOPtr readHead_(HTTPResponse& response, ErrorPrivate& error);
    // The buffered reader of the current connection, for the next reply.
    SmartPtr<TransparentBReadIO> replyReader_();
    // Waits for more bytes of an opening reply until deadlineMs (of
    // monotonicMs()): false when none came in time (a stop ends the wait
    // with true, for the read to report it).
    bool awaitOpeningBytes_(long long deadlineMs);
    // Notes what the peer did with an opening request and returns the
    // line that says so; empty for a failure that tells nothing of the peer.
    // received: the bytes of the reply head that came.
    RString judgePeer_(PeerFault fault, const std::string& firstBytes, int socketError,
                       int received = 0);
    // What names the peer of a reply, for the lines that need it.
    QDTPPeerNames peerNames_() const;
    // "the server at HOST port N", or "the proxy at HOST port N".
    RString peerName_() const;
    // The peer that answered 407: the proxy, or "the peer at HOST port N"
    // without one.
    RString credentialsAsker_() const;
    // The line of a 407: that peer asks for proxy credentials, which this
    // client does not send, and the status with its reason phrase.
    RString proxyCredentialsAsked_(const HTTPResponse& response) const;
    // "the proxy at HOST port N could not reach the server at HOST port N".
    RString serverUnreached_() const;
    // Through a proxy, its words on a 502, 503 or 504; empty otherwise.
    RString proxyOwnStatus_(const HTTPResponse& response) const;
    // The line of an error status sent by a peer other than the server (a
    // 407, a proxy's 502, 503 or 504), empty for any other status.
    RString statusProblem_(const HTTPResponse& response) const;
    // Reason 14 of an error status: the code as the quote, the status with
    // its phrase and a proxy's words as the file.
    UniversalErrorEntry statusReason_(const HTTPResponse& response) const;
    // " (on the way to the server at HOST port N)" through a proxy, else
    // empty.
    RString onTheWay_() const;
    // The reason of a failed write, whose quote names the peer and how much
    // of the request had gone out; for an opening request, a peer that hung
    // up is judged.
    ErrorPrivate writeFailure_();
    void fail_();

    RString host_;
    int port_ = 0;
    RString proxyhost_;
    int proxyport_ = 0;
    bool use_proxy_ = false;
    bool server_keep_alive_ = false;
    RString authorization_;
    char buffer_[kBufferSize];
    QDTPSocketPtr socket_;
    int connections_opened_ = 0;
    // The bytes of the request being sent (head and body) and how many of
    // them have gone out, for the line of a write that fails.
    long requestLength_ = 0;
    long requestSent_ = 0;
    // The buffer the pieces of a request are sent from, and its size.
    std::unique_ptr<char[]> sendBuffer_;
    size_t sendRoom_ = 0;
    // Whether the last connect failed.
    bool connect_failed_ = false;
    // The host's addresses and what the connect to each met.
    ConnectReport connect_report_;
    // What the lookup of the host to connect to gave, kept for the next
    // connection (a run of requests opens one after another).
    ConnectReport resolved_;
    // Whether a whole reply head has come on this medium: from then on the
    // peer speaks HTTP, and its replies are no longer the opening's.
    bool answered_ = false;
    PeerFault peerFault_ = NO_PEER_FAULT;
    RString peerProblem_;
    HeadTemplate headTemplate_;
    // The piece of the request going out; its storage serves every request.
    std::string requestPiece_;
    // Kept from one reply to the next, so that its storage serves them all.
    HTTPResponse reply_;
    // The reader of the connection readerSocket_ (compared, never used: the
    // reader holds that socket).
    SmartPtr<TransparentBReadIO> reader_;
    const QDTPSocket* readerSocket_ = nullptr;
};

#endif
