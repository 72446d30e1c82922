#include "api/qdtp/qdtpmediumunix.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "api/cplusplus/private/content_tio.h"
#include "api/qdtp/qdtpobject.h"
#include "api/qdtp/qdtpproterror.h"
#include "api/qdtp/qdtpreplybody.h"
#include "common/Dispatch/iostreamb.h"
#include "common/Dispatch/tiobr.h"
#include "common/Dispatch/tsockio.h"
#include "common/http/base64.h"
#include "common/http/httprequest.h"
#include "common/utils/idletimeout.h"
#include "common/utils/inetsocket.h"
#include "common/utils/peertext.h"
#include "common/utils/stoprequest.h"
#include "common/utils/str.h"
#include "common/utils/timeval.h"
#include "common/utils/verbose.h"

namespace {

const char* const kCategory = "QDTPMEDIUM";

// Why a reply head is incomplete: a silent peer times out (reason 21);
// otherwise, in words for reason 13's quote, a head that is no HTTP, or a
// read that failed or a close first, which name the peer on the connection
// (through a proxy the proxy: the client talks to nobody else).
ErrorPrivate headFailure(bool readable, int lastRead, int socketError, int received,
                         const RString& peer) {
    const RString place = replyPlace("head", received, -1);
    if (readable && lastRead < 0 && socketError == ETIMEDOUT)
        return makeQDTPError(QDTP_REPLY_TIMED_OUT, timedOutQuote(place, peer));
    if (!readable) return makeQDTPError(QDTP_HTTP_HEAD_FAILED, "the head is no HTTP reply head");
    return makeQDTPError(QDTP_HTTP_HEAD_FAILED,
                         brokenQuote(lastRead < 0 ? socketError : 0, place, peer));
}

// "after 4096 of 16384 bytes of the request": how much of it had gone out.
RString requestPlace(long sent, long length) {
    return RString("after ") + decimal_text(sent) + " of " + decimal_text(length) +
           " bytes of the request";
}

// The quote of a write that failed, naming the peer that stopped taking the
// request or ended its connection.
RString sendFailureQuote(int socketError, const RString& place, const RString& peer) {
    if (socketError == ETIMEDOUT)
        return RString("nothing was taken for ") + decimal_text(idleTimeoutSeconds()) +
               " s (QD_IDLE_TIMEOUT) " + place + " by " + peer;
    return brokenQuote(socketError, place, peer, " to ");
}

const char* const kPath = "/cgi-bin/QD_API_QDTP";
const char* const kProxyCredentialsAsked =
    " asks for proxy credentials, which this client does not send";
const char* const kUserAgent = "QD_API_QDTP/0.2";
const int kDefaultHttpPort = 80;
// A body that keeps yielding nothing without reporting its end is given up
// after this many empty reads in a row.
const int kMaxEmptyBodyReads = 16;
// A request goes out in pieces of up to this many bytes; the first holds
// the head and the start of the body.
const size_t kSendPiece = 64 * 1024;
// Stands for the Content-length value in the template of the request head.
const char* const kLengthMarker = "\x01";

// The host goes into the request line through a proxy: a line break or a
// blank in it would change the request's text.
bool hostIsSafe(const RString& host) {
    for (int i = 0; i < host.length(); ++i) {
        const char c = host[i];
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') return false;
    }
    return true;
}

// The reply's Content-length: -1 (unknown) when absent, 0, negative or not
// representable.
int replyLength(const HTTPResponse& response) {
    const std::string_view text = response.header().firstValue(HTTP_CONTENT_LENGTH);
    long value = 0;
    // Up to nine digits and nothing else, the usual value, are read here;
    // anything else as strtol reads it.
    const bool plain =
        !text.empty() && text.size() <= 9 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (plain)
        for (const char c : text) value = value * 10 + (c - '0');
    else
        value = std::strtol(std::string(text).c_str(), nullptr, 10);
    if (value <= 0 || value > INT_MAX) return -1;
    return int(value);
}

// Whether the reply's Connection field is "keep-alive" in any letter case.
bool asksKeepAlive(const HTTPResponse& response) {
    const std::string_view connection = response.header().firstValue(HTTP_CONNECTION);
    const char kKeepAlive[] = "keep-alive";
    const size_t length = sizeof kKeepAlive - 1;
    return connection.size() == length && strncasecmp(connection.data(), kKeepAlive, length) == 0;
}

bool statusIsSuccess(const HTTPResponse& response) {
    return response.status().length() > 0 && response.status()[0] == '2';
}

// Whether an error status is the server's refusal of the credential. A
// 407 is none: only a proxy sends it, and it asks for credentials of its
// own, which this client never sends.
bool statusRefusesCredential(const HTTPResponse& response) {
    const RString& status = response.status();
    return status == "401" || status == "403";
}

bool statusAsksProxyCredentials(const HTTPResponse& response) {
    return response.status() == "407";
}

// A proxy answers 502 (Bad Gateway) or 504 (Gateway Timeout) when it could
// not reach the server or had no answer from it in time: the status is the
// proxy's own, not the server's.
bool statusIsUnreachedServer(const HTTPResponse& response) {
    const RString& status = response.status();
    return status == "502" || status == "504";
}

// squid answers 503 (Service Unavailable) when it cannot connect to the
// server or find its address; a server behind the proxy may send 503 of its
// own as well, so the line names both.
bool statusIsUnavailableServer(const HTTPResponse& response) {
    return response.status() == "503";
}

// A reason phrase longer than this is cut: the line quotes it, it need not
// carry a page of it.
const int kMaxPhraseBytes = 64;

// The status as the reply gave it, with the reply's own reason phrase
// ("502 Bad Gateway"), as a line quotes it; a byte of the phrase that is not
// printable ASCII stands as '?'.
RString statusWithPhrase(const HTTPResponse& response) {
    RString text = response.status();
    const RString& phrase = response.reason();
    if (phrase.isEmpty()) return text;
    text += " ";
    for (int i = 0; i < phrase.length() && i < kMaxPhraseBytes; ++i) {
        const char c = phrase[i];
        text += c >= ' ' && c <= '~' ? c : '?';
    }
    return text;
}

// Whether the first bytes of a reply can begin an HTTP reply head (the
// parser takes "HTTP/" in any letter case).
bool beginsLikeHttp(const std::string& bytes) {
    const char kStart[] = "http/";
    for (size_t i = 0; i < bytes.size() && i + 1 < sizeof kStart; ++i) {
        const char c = bytes[i] >= 'A' && bytes[i] <= 'Z' ? char(bytes[i] + ('a' - 'A')) : bytes[i];
        if (c != kStart[i]) return false;
    }
    return true;
}

// A peer that hung up on the request: its close, or its reset.
bool hungUp(int socketError) {
    return socketError == 0 || socketError == ECONNRESET || socketError == EPIPE;
}

}  // namespace

QDTPMediumUnix::QDTPMediumUnix() = default;

QDTPMediumUnix::~QDTPMediumUnix() = default;

// ---------------------------------------------------------- address, proxy

bool QDTPMediumUnix::open(const RString& host, int port) {
    host_ = host;
    port_ = port;
    if (proxyhost_.isEmpty()) {
        proxyhost_ = host;
        proxyport_ = port;
    }
    return true;
}

bool QDTPMediumUnix::setproxy(const RString& host, int port) {
    if (host != host_ || port != port_) {
        proxyhost_ = host;
        proxyport_ = port;
        use_proxy_ = true;
    } else {
        QD_TRACE(kCategory, "QDTPMediumUnix::setproxy(): proxy is the server; proxy reset");
        proxyhost_ = host_;
        proxyport_ = port_;
        use_proxy_ = false;
    }
    return true;
}

// ----------------------------------------------------------- the exchanges

QDTPIdentifyResponsePtr QDTPMediumUnix::identify(const RString& user, const RString& password) {
    RString credential(user);
    credential += ":";
    credential += password;
    authorization_ = RString("Basic ") + base64Encode(credential);
    QD_TRACE(kCategory, "QDTPMediumUnix::identify(): checking the credential of a user");

    HTTPResponse& response = freshReply_();
    ErrorPrivate error;
    TransparentIOPtr reply =
        request_(ContentImplPtr(new ContentImpl_EOF()), std::string_view(), response, error);
    if (!reply.ok()) return QDTPIdentifyResponsePtr(new QDTPIdentifyResponse(error));

    const int length = replyLength(response);
    if (length > 0) {
        // Dropping the content reads and discards the reply's body, so the
        // connection is clean for the next request.
        ContentPrivate discarded(
            ContentImplPtr(new QDTPReplyBody(reply, length, socket_, peerNames_())), nullptr);
    }
    if (statusIsSuccess(response)) return QDTPIdentifyResponsePtr(new QDTPIdentifyResponse(error));

    QD_TRACE(kCategory, "QDTPMediumUnix::identify(): refused with status "
                            << response.status().c_str() << "; credential forgotten");
    authorization_ = RString();
    error.add(makeQDTPError(QDTP_IDENTIFY_REFUSED));
    // Only the server's refusal judges the credential: a proxy that asks for
    // its own is named as such, and another error status (a web server
    // without the gateway answers 404) comes from a peer that does not
    // answer QDTP. The reason stays the same for scripts; the line that
    // names the peer says what it met.
    peerProblem_ = statusProblem_(response);
    if (peerProblem_.isEmpty() && !statusRefusesCredential(response))
        peerProblem_ = serverDescription() +
                       " does not answer QDTP: The HTTP reply has an error status: " +
                       statusWithPhrase(response);
    return QDTPIdentifyResponsePtr(new QDTPIdentifyResponse(error));
}

QDTPResponsePtr QDTPMediumUnix::qdtp(const ContentImplPtr& body) {
    HTTPResponse& response = freshReply_();
    ErrorPrivate error;
    return answer_(request_(body, std::string_view(), response, error), response, error);
}

QDTPResponsePtr QDTPMediumUnix::qdtp(std::string_view message) {
    HTTPResponse& response = freshReply_();
    ErrorPrivate error;
    return answer_(request_(ContentImplPtr(), message, response, error), response, error);
}

QDTPResponsePtr QDTPMediumUnix::answer_(const TransparentIOPtr& reply, const HTTPResponse& response,
                                        ErrorPrivate& error) {
    if (!reply.ok()) return QDTPResponsePtr(new QDTPResponse(error));
    if (!statusIsSuccess(response)) {
        QD_TRACE(kCategory, "QDTPMediumUnix::qdtp(): status " << response.status().c_str());
        peerProblem_ = statusProblem_(response);
        error.add(makeSingleError(statusReason_(response)));
        return QDTPResponsePtr(new QDTPResponse(error));
    }
    ContentImplPtr content(new QDTPReplyBody(reply, replyLength(response), socket_, peerNames_()));
    return QDTPResponsePtr(new QDTPResponse(ContentPrivate(content, nullptr)));
}

// ------------------------------------------------------------ one request

HTTPResponse& QDTPMediumUnix::freshReply_() {
    reply_.restart();
    return reply_;
}

RString QDTPMediumUnix::requestUri_() const {
    RString uri;
    if (use_proxy_) {
        uri = "http://";
        uri += host_;
        if (port_ != kDefaultHttpPort) {
            uri += ":";
            uri += decimal_text(port_);
        }
    }
    uri += kPath;
    return uri;
}

// The head is made from the template of the current configuration, with
// room behind it for a message sent in the same piece.
void QDTPMediumUnix::requestHead_(int contentLength, std::string& head) {
    QD_TRACE(kCategory, "QDTPMediumUnix: POST " << requestUri_().c_str() << " to "
                                                << proxyhost_.c_str() << ":" << proxyport_ << " ("
                                                << (authorization_.isEmpty() ? "no " : "with ")
                                                << "credential, " << contentLength << " bytes)");
    if (!headTemplateFits_()) makeHeadTemplate_();
    const std::string length = std::to_string(contentLength);
    head.clear();
    if (!headTemplate_.valid) {
        const RString text = formatHead_(RString(length.data(), int(length.size())));
        head.assign(text.c_str(), size_t(text.length()));
        return;
    }
    head.reserve(headTemplate_.beforeLength.size() + length.size() +
                 headTemplate_.afterLength.size() + std::min(size_t(contentLength), kSendPiece));
    head += headTemplate_.beforeLength;
    head += length;
    head += headTemplate_.afterLength;
}

RString QDTPMediumUnix::formatHead_(const RString& contentLength) const {
    HTTPRequest request("POST", requestUri_(), "HTTP/1.0");
    HeaderFields& fields = request.header().fields();
    if (!authorization_.isEmpty()) fields.set(HTTP_AUTHORIZATION, authorization_);
    if (keep_alive_) fields.set(HTTP_CONNECTION, "Keep-Alive");
    fields.set(HTTP_CONTENT_LENGTH, contentLength);
    fields.set(HTTP_USER_AGENT, kUserAgent);
    return request.get(" ", " ", "\r\n", ": ", "\r\n", "\r\n");
}

bool QDTPMediumUnix::headTemplateFits_() const {
    const HeadTemplate& t = headTemplate_;
    return t.valid && t.useProxy == use_proxy_ && t.port == port_ && t.keepAlive == keep_alive_ &&
           t.host == host_ && t.authorization == authorization_;
}

// The head is formatted with a marker for the Content-length value and cut
// there. The marker's field line cannot occur elsewhere: the request line
// holds no line break and the other values are fixed or base64.
void QDTPMediumUnix::makeHeadTemplate_() {
    HeadTemplate& t = headTemplate_;
    t.useProxy = use_proxy_;
    t.host = host_;
    t.port = port_;
    t.authorization = authorization_;
    t.keepAlive = keep_alive_;
    const RString head = formatHead_(kLengthMarker);
    const std::string text(head.c_str(), size_t(head.length()));
    const std::string line =
        "\r\n" + std::string(HTTP_CONTENT_LENGTH.c_str()) + ": " + kLengthMarker + "\r\n";
    const size_t at = text.find(line);
    t.valid = at != std::string::npos && text.find(line, at + 1) == std::string::npos;
    if (!t.valid) return;
    const size_t marker = at + line.size() - 2 - std::strlen(kLengthMarker);
    t.beforeLength = text.substr(0, marker);
    t.afterLength = text.substr(marker + std::strlen(kLengthMarker));
}

TransparentIOPtr QDTPMediumUnix::request_(const ContentImplPtr& body, std::string_view message,
                                          HTTPResponse& response, ErrorPrivate& error) {
    peerFault_ = NO_PEER_FAULT;
    peerProblem_ = RString();
    if (!hostIsSafe(host_)) {
        error.add(makeQDTPError(QDTP_UNSAFE_VALUE, RString("server host")));
        fail_();
        return TransparentIOPtr();
    }
    const int length = body.ok()                          ? body->length()
                       : message.size() > size_t(INT_MAX) ? -1
                                                          : int(message.size());
    if (length < 0) {
        error.add(makeQDTPError(QDTP_CONTENT_LENGTH_UNKNOWN, length, 0));
        fail_();
        return TransparentIOPtr();
    }
    requestHead_(length, requestPiece_);
    if (body.ok() ? !sendRequest_(requestPiece_, body, length, error)
                  : !sendMessage_(message, error)) {
        fail_();
        return TransparentIOPtr();
    }
    return readHead_(response, error);
}

void QDTPMediumUnix::fail_() {
    server_keep_alive_ = false;
}

// Streams the head and exactly the announced number of body bytes: never
// more (the server would take them for the next request), and a body that
// ends or fails early breaks the request, whose connection is then dropped
// after what was read of it has gone out. The head leaves together with the
// start of the body, so that a small request is one segment on the wire and
// never waits for the acknowledgement of its own head. The pieces are read
// into one buffer that serves every request of the medium.
bool QDTPMediumUnix::sendRequest_(const std::string& head, const ContentImplPtr& body, int length,
                                  ErrorPrivate& error) {
    requestLength_ = long(head.size()) + length;
    requestSent_ = 0;
    // A head longer than a piece is a piece of its own.
    const size_t room = std::max(kSendPiece, head.size());
    if (sendRoom_ < room) {
        sendBuffer_.reset(new char[room]);
        sendRoom_ = room;
    }
    char* const piece = sendBuffer_.get();
    std::memcpy(piece, head.data(), head.size());
    size_t used = head.size();
    bool connected = false;
    bool bodyFailed = false;
    int sent = 0;
    int emptyReads = 0;
    for (;;) {
        while (sent < length && used < kSendPiece) {
            const int wanted = int(std::min(size_t(length - sent), kSendPiece - used));
            const int got = body->read(piece + used, wanted);
            if (got > 0) {
                emptyReads = 0;
                sent += got;
                used += size_t(got);
            } else if (got < 0 || body->eof() || ++emptyReads >= kMaxEmptyBodyReads) {
                bodyFailed = true;
                break;
            }
        }
        if (used > 0) {
            if (!connected) {
                if (!protectedWrite_(error, piece, int(used))) return false;
                connected = true;
            } else if (!socketWrite_(piece, int(used))) {
                error.add(writeFailure_());
                return false;
            }
            used = 0;
        }
        if (bodyFailed) {
            QD_TRACE(kCategory, "QDTPMediumUnix: the body ended after " << sent << " of " << length
                                                                        << " bytes");
            // The request's own content failed, not the peer: its reasons
            // say why, and no write failure blames the server. The half
            // request goes with its connection, so the server never takes it
            // and no later request follows it there.
            error.add(body->error);
            if (!body->error.error())
                error.add(makeContentReason(4, RString("the request's content ended after ") +
                                                   decimal_text(sent) + " of " +
                                                   decimal_text(length) + " bytes"));
            socket_ = QDTPSocketPtr();
            return false;
        }
        if (sent >= length) return true;
    }
}

bool QDTPMediumUnix::sendMessage_(std::string_view message, ErrorPrivate& error) {
    requestPiece_.append(message.data(), message.size());
    requestLength_ = long(requestPiece_.size());
    requestSent_ = 0;
    const bool sent = protectedWrite_(error, requestPiece_.data(), int(requestPiece_.size()));
    // The storage kept for the next request is that of a usual one, not of
    // the largest message ever sent.
    if (requestPiece_.capacity() > 2 * kSendPiece) std::string().swap(requestPiece_);
    return sent;
}

TransparentIOPtr QDTPMediumUnix::readHead_(HTTPResponse& response, ErrorPrivate& error) {
    const bool opening = !answered_;
    // The opening's bound is one deadline for the whole head, not a limit
    // for each read: a peer that sends a byte and stops, or trickles the
    // head, is given up when it is out, as a silent one is.
    const long long deadlineMs = opening ? monotonicMs() + openingLimitSeconds() * 1000LL : 0;
    SmartPtr<TransparentBReadIO> reader = replyReader_();
    int got = 0;
    int received = 0;
    // The start of an opening reply, which tells what the peer is when it
    // is no HTTP.
    std::string firstBytes;
    while (!response.complete() && response.ok()) {
        if (opening && !awaitOpeningBytes_(deadlineMs)) {
            QD_TRACE(kCategory, "QDTPMediumUnix: no whole reply head within the opening's limit");
            error.add(makeQDTPError(QDTP_REPLY_TIMED_OUT,
                                    judgePeer_(received == 0 ? SILENT_PEER : SLOW_PEER, firstBytes,
                                               ETIMEDOUT, received)));
            socket_->close();
            fail_();
            return TransparentIOPtr();
        }
        got = reader->read(buffer_, kBufferSize);
        if (got <= 0) break;
        received += got;
        if (opening && firstBytes.size() < kPeerTextBytes)
            firstBytes.append(buffer_, std::min(size_t(got), kPeerTextBytes - firstBytes.size()));
        const int used = response.add(buffer_, got);
        if (response.complete() && used < got) reader->putBack(buffer_ + used, got - used);
    }
    if (!response.complete()) {
        QD_TRACE(kCategory, "QDTPMediumUnix: no complete reply head");
        const int socketError = got < 0 ? socket_->error() : 0;
        RString problem;
        if (opening && received == 0 && hungUp(socketError))
            problem = judgePeer_(CLOSED_PEER, firstBytes, socketError);
        else if (opening && !response.ok() && !beginsLikeHttp(firstBytes))
            problem =
                judgePeer_(isNegotiationStart(firstBytes.data(), firstBytes.size()) ? NATIVE_PEER
                                                                                    : FOREIGN_PEER,
                           firstBytes, socketError);
        error.add(problem.isEmpty()
                      ? headFailure(response.ok(), got, socket_->error(), received, lostPeer())
                      : makeQDTPError(QDTP_HTTP_HEAD_FAILED, problem));
        fail_();
        return TransparentIOPtr();
    }
    answered_ = true;
    server_keep_alive_ = keep_alive_ && asksKeepAlive(response);
    QD_TRACE(kCategory, "QDTPMediumUnix: reply " << response.status().c_str()
                                                 << (server_keep_alive_ ? ", kept alive" : ""));
    return TransparentIOPtr(reader.get());
}

// The reader of a connection serves each of its replies in turn. It is made
// anew for a new connection, and where an earlier reply's body still holds
// it or it holds bytes given back (which belong to no later reply).
SmartPtr<TransparentBReadIO> QDTPMediumUnix::replyReader_() {
    if (!reader_.ok() || readerSocket_ != socket_.get() || reader_->refcount() != 1 ||
        reader_->heldBytes() != 0) {
        TransparentIOPtr channel(new TransparentSocketIO(SocketPtr(socket_.get())));
        reader_ = SmartPtr<TransparentBReadIO>(new TransparentBReadIO(channel));
        readerSocket_ = socket_.get();
    }
    return reader_;
}

// ------------------------------------------------------- the opening reply

// A stop, or a poll that failed, leaves the wait to the read, which says
// why. The reader holds no bytes of its own before the head is whole (it
// gets put-back bytes only after), so the socket alone tells whether more
// of the head has come.
bool QDTPMediumUnix::awaitOpeningBytes_(long long deadlineMs) {
    pollfd input{socket_->fd(), POLLIN, 0};
    const long long leftMs = std::max(0LL, deadlineMs - monotonicMs());
    return pollUnlessStopped(&input, 1, int(std::min<long long>(leftMs, INT_MAX))) != 0;
}

RString QDTPMediumUnix::serverDescription() const {
    RString at = RString("the server at ") + hostAndPortText(host_.c_str(), port_).c_str();
    if (use_proxy_)
        at += RString(" (through the proxy at ") + proxyhost_ + " port " +
              decimal_text(proxyport_) + ")";
    return at;
}

QDTPPeerNames QDTPMediumUnix::peerNames_() const {
    QDTPPeerNames names;
    names.host = host_;
    names.port = port_;
    names.proxyHost = proxyhost_;
    names.proxyPort = proxyport_;
    names.useProxy = use_proxy_;
    return names;
}

RString QDTPMediumUnix::peerName_() const {
    return peerNames_().connected();
}

RString QDTPMediumUnix::lostPeer() const {
    return peerNames_().lost();
}

// Without -proxy the peer that sends a 407 is a proxy all the same, one
// the client took for the server.
RString QDTPMediumUnix::credentialsAsker_() const {
    if (use_proxy_) return peerName_();
    return RString("the peer at ") + proxyhost_ + " port " + decimal_text(proxyport_);
}

RString QDTPMediumUnix::proxyCredentialsAsked_(const HTTPResponse& response) const {
    return credentialsAsker_() + kProxyCredentialsAsked + ": " + statusWithPhrase(response);
}

RString QDTPMediumUnix::serverUnreached_() const {
    return peerName_() + " could not reach the server at " +
           hostAndPortText(host_.c_str(), port_).c_str();
}

// Through a proxy, what the proxy's status tells of the server behind it,
// empty where the status is the server's own answer.
RString QDTPMediumUnix::proxyOwnStatus_(const HTTPResponse& response) const {
    if (!use_proxy_) return RString();
    if (statusIsUnreachedServer(response)) return serverUnreached_();
    if (statusIsUnavailableServer(response))
        return serverUnreached_() + ", or the server is unavailable";
    return RString();
}

// The line of an error status that tells of a peer other than the server:
// a 407 (a proxy's own credentials), and through a proxy its 502, 503 and 504.
RString QDTPMediumUnix::statusProblem_(const HTTPResponse& response) const {
    if (statusAsksProxyCredentials(response)) return proxyCredentialsAsked_(response);
    const RString proxyWords = proxyOwnStatus_(response);
    if (!proxyWords.isEmpty()) return proxyWords + ": " + statusWithPhrase(response);
    return RString();
}

// The quote is the status code as the reply gave it, which scripts compare
// with "500"; the file field holds the status with the reply's reason
// phrase ("500 Internal Error"), and after it the words of a peer other
// than the server, which the reason's text shows.
UniversalErrorEntry QDTPMediumUnix::statusReason_(const HTTPResponse& response) const {
    RString words = statusWithPhrase(response);
    const RString proxyWords = statusAsksProxyCredentials(response)
                                   ? credentialsAsker_() + kProxyCredentialsAsked
                                   : proxyOwnStatus_(response);
    if (!proxyWords.isEmpty()) words += RString(": ") + proxyWords;
    return makeQDTPReason(QDTP_HTTP_STATUS, response.status()).setFile(words);
}

RString QDTPMediumUnix::onTheWay_() const {
    if (!use_proxy_) return RString();
    return RString(" (on the way to the server at ") + host_ + " port " + decimal_text(port_) + ")";
}

// Through a proxy only the proxy can have sent what came: it is the peer
// to blame, whatever the server behind it would have said.
RString QDTPMediumUnix::judgePeer_(PeerFault fault, const std::string& firstBytes, int socketError,
                                   int received) {
    const RString at = proxyhost_ + " port " + decimal_text(proxyport_);
    const RString peer = RString(use_proxy_ ? "the proxy at " : "the peer at ") + at;
    const RString protocol = use_proxy_ ? "HTTP" : "QDTP";
    RString line;
    switch (fault) {
        case NO_PEER_FAULT:
            return RString();
        case SILENT_PEER:
            line = peerName_() + onTheWay_() + " gave no answer to QDTP within " +
                   decimal_text(openingLimitSeconds()) + " s: " +
                   (use_proxy_ ? "it is silent, or no HTTP proxy, or it waits for a silent server"
                               : "it is silent, or it is no HTTP server");
            break;
        case SLOW_PEER:
            line = peerName_() + onTheWay_() + " gave no whole answer to QDTP within " +
                   decimal_text(openingLimitSeconds()) + " s: only " + decimal_text(received) +
                   (received == 1 ? " byte" : " bytes") + " of its reply head came";
            break;
        case NATIVE_PEER:
            line = peerName_() + " speaks the native protocol, not " + protocol;
            break;
        case FOREIGN_PEER: {
            const std::string text = peerText(firstBytes.data(), firstBytes.size());
            line = peer + " does not speak HTTP: it answered \"" +
                   RString(text.data(), int(text.size())) + "\"";
            break;
        }
        case CLOSED_PEER:
            line = peer + (socketError == ECONNRESET ? " reset" : " ended") +
                   " the connection without a word of HTTP: it does not speak it, or it turned "
                   "this client away";
            break;
    }
    peerFault_ = fault;
    peerProblem_ = line;
    return line;
}

// A peer that hangs up on an opening request before it is sent says the
// same as one that hangs up before its answer.
ErrorPrivate QDTPMediumUnix::writeFailure_() {
    const int socketError = socket_->error();
    UniversalErrorEntry reason = makeQDTPReason(QDTP_WRITE_FAILED).setXPos(socketError);
    if (!answered_ && socketError != 0 && hungUp(socketError))
        reason.setQuote(judgePeer_(CLOSED_PEER, "", socketError));
    else
        reason.setQuote(
            sendFailureQuote(socketError, requestPlace(requestSent_, requestLength_), lostPeer()));
    return makeSingleError(reason);
}

// ------------------------------------------------------------ connections

bool QDTPMediumUnix::protectedWrite_(ErrorPrivate& error, const char* data, int length) {
    if (!server_keep_alive_ || !socket_.ok() || socket_->fd() < 0) {
        if (!reopen_(error)) return false;
    } else {
        // Reuse only a connection that is idle: nothing to read and not
        // closed by the server. A byte found here is stale and is dropped
        // with the connection.
        const bool idle = socket_->idleAndOpen();
        if (idle) {
            QD_TRACE(kCategory, "QDTPMediumUnix: reusing the kept-alive connection");
        } else {
            QD_TRACE(kCategory, "QDTPMediumUnix: kept-alive connection unusable; reconnecting");
            if (!reopen_(error)) return false;
        }
    }
    if (socketWrite_(data, length)) return true;
    error.add(writeFailure_());
    return false;
}

// A name is looked up for the first connection only: the lookup (the hosts
// file read, a question to the name server) would cost more than the
// connect. One that gave no address is tried again the next time, and a new
// host or port is looked up anew.
const ConnectReport& QDTPMediumUnix::connectAddresses_() {
    if (resolved_.noAddress() || resolved_.port != proxyport_ ||
        resolved_.host != proxyhost_.c_str())
        resolved_ = resolveHost(proxyhost_.c_str(), proxyport_);
    return resolved_;
}

bool QDTPMediumUnix::reopen_(ErrorPrivate& error) {
    socket_ = QDTPSocketPtr(new QDTPSocket(connectAddresses_()));
    connect_failed_ = !socket_->valid();
    if (socket_->valid()) {
        ++connections_opened_;
        // Blocking: every read and write is then the wait itself, bounded by
        // the inactivity limit.
        socket_->blocking(true);
        return true;
    }
    QD_TRACE(kCategory,
             "QDTPMediumUnix: cannot connect to " << proxyhost_.c_str() << ":" << proxyport_);
    connect_report_ = socket_->connectReport();
    error.add(makeQDTPError(QDTP_CONNECT_FAILED, proxyhost_, proxyport_));
    return false;
}

RString QDTPMediumUnix::connectProblem() const {
    if (!connect_failed_) return RString();
    return connectFailureText(use_proxy_ ? "the proxy at " : "the server at ", connect_report_)
        .c_str();
}

bool QDTPMediumUnix::socketWrite_(const char* data, int length) {
    if (length <= 0) return false;
    int written = 0;
    while (written < length) {
        const int n = socket_->write(data + written, length - written);
        if (n <= 0) {
            requestSent_ += written + (n < 0 ? socket_->written() : 0);
            return false;
        }
        written += n;
    }
    requestSent_ += written;
    return true;
}
