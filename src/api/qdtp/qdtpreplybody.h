#ifndef QD_API_QDTP_QDTPREPLYBODY_H
#define QD_API_QDTP_QDTPREPLYBODY_H

// The body of a QDTP reply, read off its connection up to the reply's
// Content-length (or to the close without one).
//
// A body that breaks off (the peer closes or resets the connection before
// the announced end) or stalls for the inactivity limit is a failed
// exchange, not a short reply: from then on every read gives -1, the
// content's error holds the reason (QDTP_REPLY_BROKEN or
// QDTP_REPLY_TIMED_OUT), and the connection is closed, so that nothing
// waits on it a second time and the next request opens a new one. The rest
// of a body nobody read is drained when the last holder goes, as for every
// known-length body; a failure there closes the connection too.

#include "api/cplusplus/private/content_tio.h"
#include "api/qdtp/qdtpsocket.h"
#include "common/utils/blockcache.h"

// The peer a reply comes from: the server, or the proxy on the way to it.
// Its name is made only when a line needs it, not for every reply.
struct QDTPPeerNames {
    RString host;  // the server's
    int port = 0;
    RString proxyHost;  // the connection's, the server's own without a proxy
    int proxyPort = 0;
    bool useProxy = false;

    // "the server at HOST port N", or "the proxy at HOST port N".
    RString connected() const;
    // "the server at HOST port N", or "the proxy at HOST port N on the way to
    // the server at HOST port N".
    RString lost() const;
};

class QDTPReplyBody : public ContentImpl_TIO_Cleanup {
  public:
    // Every reply makes and drops one: blocks are reused (a body is still
    // drained and destroyed when its last holder lets go).
    static void* operator new(std::size_t size) { return takeBlock<QDTPReplyBody>(size); }
    static void operator delete(void* block, std::size_t size) {
        giveBlock<QDTPReplyBody>(block, size);
    }

    // length: the reply's Content-length, or -1 when it has none; peer: the
    // peer the body comes from, named in the line of a break or a time-out.
    QDTPReplyBody(const TransparentIOPtr& io, int length, const QDTPSocketPtr& socket,
                  const QDTPPeerNames& peer);

    int read(char* buffer, int n) override;
    void putback(const char* data, int n) override;
    void cleanup() override;

    bool broken() const { return broken_; }
    // The reason of the break, handed out once, so that the operation that
    // finds the body broken reports it a single time; empty otherwise.
    ErrorPrivate takeFailure();

  private:
    // Notes the break (socketError 0: the peer closed the connection) and
    // closes the connection.
    void breakOff_(int socketError);

    QDTPSocketPtr socket_;
    const int announced_;
    const QDTPPeerNames peer_;
    int bodyRead_ = 0;
    bool broken_ = false;
    ErrorPrivate failure_;
};

// Where a reply stands when it fails, for the quotes of reasons 20 and 21:
// "after 40 of 120 bytes of the reply body" (without a known length: "after
// 40 bytes of the reply body").
RString replyPlace(const char* part, int read, int announced);
// The quote of a time-out: "nothing came for 2 s (QD_IDLE_TIMEOUT) ", the
// place, " from " and the peer that went silent, so that a loss in the
// middle of a run names it as the opening's lines do.
RString timedOutQuote(const RString& place, const RString& peer);
// The quote of a connection that failed at the place, naming the peer on it:
// socketError 0 is the peer's close ("the server at HOST port N closed the
// connection after 40 of 112 bytes of the reply body"), another error is
// quoted by its text, then the place, link (" from " for a reply, " to " for
// a request) and the peer ("Connection reset by peer, after 40 of 112 bytes
// of the reply body from the proxy at ... on the way to ..."). A stop is the
// user's, not the peer's: its text and the place name no peer.
RString brokenQuote(int socketError, const RString& place, const RString& peer,
                    const char* link = " from ");

#endif
