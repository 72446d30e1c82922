#include "api/qdtp/qdtpreplybody.h"

#include <cerrno>
#include <cstring>

#include "api/qdtp/qdtpproterror.h"
#include "common/utils/idletimeout.h"
#include "common/utils/verbose.h"

namespace {

const char* const kCategory = "QDTPMEDIUM";

}  // namespace

RString replyPlace(const char* part, int read, int announced) {
    RString place = RString("after ") + decimal_text(read);
    if (announced >= 0) place += RString(" of ") + decimal_text(announced);
    return place + " bytes of the reply " + part;
}

RString timedOutQuote(const RString& place, const RString& peer) {
    return RString("nothing came for ") + decimal_text(idleTimeoutSeconds()) +
           " s (QD_IDLE_TIMEOUT) " + place + " from " + peer;
}

RString brokenQuote(int socketError, const RString& place, const RString& peer, const char* link) {
    if (socketError == 0) return peer + " closed the connection " + place;
    const RString said = RString(std::strerror(socketError)) + ", " + place;
    if (socketError == ECANCELED) return said;
    return said + link + peer;
}

RString QDTPPeerNames::connected() const {
    return RString(useProxy ? "the proxy at " : "the server at ") + proxyHost + " port " +
           decimal_text(proxyPort);
}

// Through a proxy the proxy is the only peer the client talks to: it is the
// one that went silent, whatever holds it up behind it.
RString QDTPPeerNames::lost() const {
    RString peer = connected();
    if (useProxy)
        peer += RString(" on the way to the server at ") + host + " port " + decimal_text(port);
    return peer;
}

QDTPReplyBody::QDTPReplyBody(const TransparentIOPtr& io, int length, const QDTPSocketPtr& socket,
                             const QDTPPeerNames& peer)
    : ContentImpl_TIO_Cleanup(io, length), socket_(socket), announced_(length), peer_(peer) {}

int QDTPReplyBody::read(char* buffer, int n) {
    if (broken_) return -1;
    // The channel's own failures: a close before the announced length adds
    // a reason to error, a failed read does not.
    const bool failedBefore = error.error();
    const int got = ContentImpl_TIO_Cleanup::read(buffer, n);
    if (got > 0) {
        bodyRead_ += got;
        return got;
    }
    if (got == 0 || failedBefore) return got;
    breakOff_(error.error() ? 0 : socket_->error());
    return -1;
}

void QDTPReplyBody::putback(const char* data, int n) {
    ContentImpl_TIO_Cleanup::putback(data, n);
    bodyRead_ -= n;
}

void QDTPReplyBody::cleanup() {
    // A body without a length runs to the close, which ends its connection
    // anyway; a broken one has nothing more to give.
    if (broken_ || length() < 0) return;
    char buffer[4096];
    while (!eof())
        if (read(buffer, sizeof buffer) <= 0) break;
}

ErrorPrivate QDTPReplyBody::takeFailure() {
    ErrorPrivate failure = failure_;
    failure_ = ErrorPrivate();
    return failure;
}

void QDTPReplyBody::breakOff_(int socketError) {
    const RString place = replyPlace("body", bodyRead_, announced_);
    UniversalErrorEntry reason;
    if (socketError == ETIMEDOUT)
        reason = makeQDTPReason(QDTP_REPLY_TIMED_OUT, timedOutQuote(place, peer_.lost()));
    else
        reason = makeQDTPReason(QDTP_REPLY_BROKEN, brokenQuote(socketError, place, peer_.lost()));
    QD_TRACE(kCategory, "QDTPReplyBody: broken " << place.c_str());
    broken_ = true;
    error.add(reason);
    failure_.add(reason);
    socket_->close();
}
