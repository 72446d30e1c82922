#include "api/qdtp/apiqdtp.h"

#include <utility>

#include "api/qdtp/qdtpmediumunix.h"
#include "api/qdtp/qdtpproterror.h"
#include "api/qdtp/qdtpversionfactory.h"
#include "common/utils/qdassert.h"

namespace {

RString textOf(const QD_API_String& text) {
    return text.impl_();
}

// A reason's text whose quote is empty ends in ": ", which a line that goes
// on after it must not keep.
std::string withoutEmptyQuote(const std::string& text) {
    static const char kEmptyQuote[] = ": ";
    const size_t length = sizeof kEmptyQuote - 1;
    if (text.size() >= length && text.compare(text.size() - length, length, kEmptyQuote) == 0)
        return text.substr(0, text.size() - length);
    return text;
}

// Takes the peer's name out of a line that names it: "PEER closed the
// connection ..." becomes "it closed the connection ...", and "..., from
// PEER" or "... to PEER" loses that end. False, the line unchanged, where
// it does not name the peer so.
bool withoutPeer(std::string& line, const std::string& peer) {
    if (peer.empty()) return false;
    const size_t at = line.find(peer + " ");
    if (at != std::string::npos) {
        line.replace(at, peer.size(), "it");
        return true;
    }
    for (const char* link : {" from ", " to "}) {
        const std::string end = link + peer;
        if (line.size() >= end.size() &&
            line.compare(line.size() - end.size(), end.size(), end) == 0) {
            line.erase(line.size() - end.size());
            return true;
        }
    }
    return false;
}

// A connection that broke or went silent inside a reply (10003:20, 21).
bool brokeInReply(const QD_API_Reason& reason) {
    return reason.source() == QDTP_SOURCE_CLIENT &&
           (reason.code() == QDTP_REPLY_BROKEN || reason.code() == QDTP_REPLY_TIMED_OUT);
}

// The reason that says why the opening failed: where the connection broke
// inside the reply, its reason, not the reader's after it, which found the
// reply's header short and would call the reply unreadable; else the last.
bool openingReason(const QD_API_Error& error, QD_API_Reason& reason) {
    for (int i = error.count() - 1; i >= 0; --i)
        if (error.reason(i, reason) && brokeInReply(reason)) return true;
    return error.lastReason(reason);
}

}  // namespace

QD_API_QDTP::QD_API_QDTP(const QD_API_String& host, int port) : medium_(new QDTPMediumUnix()) {
    medium_->open(textOf(host), port);
}

QD_API_QDTP::QD_API_QDTP(const QD_API_String& host, int port, const QD_API_String& proxyHost,
                         int proxyPort)
    : medium_(new QDTPMediumUnix()) {
    // The medium judges the proxy against the server's address, so the
    // proxy has to reach it first.
    setProxy(proxyHost, proxyPort);
    medium_->open(textOf(host), port);
}

QD_API_QDTP::QD_API_QDTP(const QDTPMediumPtr& medium) : medium_(medium) {}

QD_API_QDTP::~QD_API_QDTP() = default;

void QD_API_QDTP::assertMedium_(const char* name) const {
    if (medium_.ok()) return;
    const RString text = RString("QD_API_QDTP::") + name + "(): no medium";
    QD_FAIL(text.c_str());
}

void QD_API_QDTP::setProxy(const QD_API_String& host, int port) {
    assertMedium_("setProxy");
    medium_->setproxy(textOf(host), port);
}

void QD_API_QDTP::setKeepAlive(bool keepAlive) {
    assertMedium_("setKeepAlive");
    medium_->setKeepAlive(keepAlive);
}

QD_API_identify_Out QD_API_QDTP::identify(const QD_API_identify_In& in) {
    assertMedium_("identify");
    const QDTPIdentifyResponsePtr response =
        medium_->identify(textOf(in.userName), textOf(in.password));
    QD_API_identify_Out out;
    // Warnings alone are no answer worth passing on.
    if (response.ok() && response->error.error())
        out.error = QD_API_Error::fromPrivate_(response->error);
    return out;
}

std::string QD_API_QDTP::connectProblem() const {
    assertMedium_("connectProblem");
    const auto* socketMedium = dynamic_cast<const QDTPMediumUnix*>(medium_.get());
    return socketMedium ? socketMedium->connectProblem().c_str() : std::string();
}

std::string QD_API_QDTP::peerProblem(bool* nativePeer) const {
    assertMedium_("peerProblem");
    if (nativePeer) *nativePeer = false;
    const std::string refused = connectProblem();
    if (!refused.empty()) return refused;
    const auto* socketMedium = dynamic_cast<const QDTPMediumUnix*>(medium_.get());
    if (!socketMedium) return std::string();
    if (nativePeer) *nativePeer = socketMedium->serverSpeaksNative();
    return socketMedium->peerProblem().c_str();
}

std::string QD_API_QDTP::openingProblem(bool* nativePeer) {
    assertMedium_("openingProblem");
    if (nativePeer) *nativePeer = false;
    ErrorPrivate negotiation;
    QDTPVersionFactory::instance().negotiate(negotiation, medium_);
    if (!negotiation.error()) return std::string();
    const std::string problem = peerProblem(nativePeer);
    if (!problem.empty()) return problem;
    QD_API_Reason reason;
    const QD_API_Error error = QD_API_Error::fromPrivate_(negotiation);
    const std::string why = openingReason(error, reason) ? reason.description("en").string() : "";
    const auto* socketMedium = dynamic_cast<const QDTPMediumUnix*>(medium_.get());
    if (!socketMedium) return why;
    const std::string at = socketMedium->serverDescription().c_str();
    // A head that began as HTTP and is malformed, an HTTP error for the
    // gateway's path, or a whole reply whose body is no QDTP reply (a page
    // that a web server without the gateway gives for any path) comes from
    // a peer that is not a QDTP server; what is no HTTP at all the medium
    // has judged above.
    const int code = reason.code();
    const bool foreign = reason.source() == QDTP_SOURCE_CLIENT &&
                         (code == QDTP_HTTP_HEAD_FAILED || code == QDTP_HTTP_STATUS ||
                          (code >= QDTP_REPLY_WITHOUT_HEADER && code <= QDTP_REASONS_UNUSABLE));
    std::string said = withoutEmptyQuote(why);
    const std::string peer = socketMedium->lostPeer().c_str();
    // A reply that broke off names the peer that broke it in its own
    // quote: the line names it once, first, and the quote says what it did.
    const std::string named = withoutPeer(said, peer) ? peer : at;
    const char* verdict = foreign                ? " does not answer QDTP: "
                          : brokeInReply(reason) ? " gave no whole answer to QDTP: "
                                                 : " gave no answer to QDTP: ";
    return named + verdict + said;
}

template <class Call>
auto QD_API_QDTP::negotiated_(Call call) -> decltype(call(std::declval<QDTPProtocolBase&>())) {
    using Out = decltype(call(std::declval<QDTPProtocolBase&>()));
    const int agreed = medium_->negotiatedVersion();
    if (agreed != 0 && protocol_.ok() && protocol_->version() == agreed &&
        protocol_->medium().get() == medium_.get())
        return call(*protocol_);
    protocol_ = QDTPProtocolBasePtr();
    ErrorPrivate negotiation;
    QDTPProtocolBasePtr protocol = QDTPVersionFactory::instance().negotiate(negotiation, medium_);
    if (negotiation.error()) {
        Out out;
        out.error = QD_API_Error::fromPrivate_(negotiation);
        return out;
    }
    if (medium_->negotiatedVersion() == protocol->version()) protocol_ = protocol;
    // Warnings of the negotiation (an older server) are not the caller's.
    return call(*protocol);
}

template <class In, class Call>
auto QD_API_QDTP::run_(const char* name, const In&, Call call)
    -> decltype(call(std::declval<QDTPProtocolBase&>())) {
    assertMedium_(name);
    return negotiated_(call);
}

template <class Call>
QD_API_info_Out QD_API_QDTP::run_(const char* name, const QD_API_info_In&, Call call) {
    assertMedium_(name);
    if (infoCached_) return info_;
    // A failed result is returned and kept only until the next call, which
    // asks the server again.
    info_ = negotiated_(call);
    if (!info_.error.error()) infoCached_ = true;
    return info_;
}

#define QD_API_QDTP_DEFINE_ONE_(name)                                                          \
    QD_API_DEFINITION(QD_API_QDTP, name) {                                                     \
        return run_(#name, in, [&](QDTPProtocolBase& protocol) { return protocol.name(in); }); \
    }
// The object lists take their type information from the server's info,
// fetched (or taken from the store) after the negotiation; a failed info
// does not stop the operation.
#define QD_API_QDTP_DEFINE_LIST_(name)                                 \
    QD_API_DEFINITION(QD_API_QDTP, name) {                             \
        return run_(#name, in, [&](QDTPProtocolBase& protocol) {       \
            const QD_API_info_Out serverInfo = info(QD_API_info_In()); \
            return protocol.name(in, serverInfo);                      \
        });                                                            \
    }
QDTP_PROTOCOL_OPERATIONS(QD_API_QDTP_DEFINE_ONE_, QD_API_QDTP_DEFINE_LIST_)
#undef QD_API_QDTP_DEFINE_ONE_
#undef QD_API_QDTP_DEFINE_LIST_
