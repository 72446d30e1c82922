#ifndef QD_COMMON_DISPATCH_TIORPCWRITER_H
#define QD_COMMON_DISPATCH_TIORPCWRITER_H

#include "common/Dispatch/tio.h"
#include "common/Dispatch/tiorpcbuf.h"
#include "common/utils/connectreport.h"
#include "common/utils/str.h"

// The sending end of an RPC connection: owns (or borrows) the stream, which
// it connects and negotiates.  A connection that could not be made leaves
// the stream with badbit, which is how the owner learns of it.
class TIORpcWriter {
  public:
    // Connects to host (a name or a dotted address) and port through the
    // factory chain, within the opening's limit (openingLimitSeconds()), and
    // negotiates.
    TIORpcWriter(const RString& host, int port, bool failHard, bool binary);
    // Negotiates over an open channel.  failHard ends the process when the
    // negotiation fails.
    TIORpcWriter(const TransparentIOPtr& io, bool failHard, bool binary);
    // Uses a stream that someone else owns.
    explicit TIORpcWriter(TIOrpcstream* stream);
    virtual ~TIORpcWriter();
    TIORpcWriter(const TIORpcWriter&) = delete;
    TIORpcWriter& operator=(const TIORpcWriter&) = delete;

    TIOrpcstream* stream() const { return stream_; }
    bool connected() const { return stream_ && !stream_->fail(); }

  protected:
    TIORpcWriter();
    // Resolves host (resolveHost()) and connects to its port through the
    // factory chain, each IPv4 address in turn, waiting at most the
    // opening's limit (openingLimitSeconds()) in all for the peer to answer
    // the connect; a nil channel (traced under caller's name) when that
    // failed. failure, when given, gets why: UNKNOWN_HOST for a host that
    // gives no IPv4 address, else the last connect's errno (ETIMEDOUT after
    // the limit, 0 when none is known); report, when given, the host's
    // addresses and what each try met, for the line of a failure.
    static constexpr int UNKNOWN_HOST = -1;
    static TransparentIOPtr openChannel_(const RString& host, int port, const char* caller,
                                         int* failure = nullptr, ConnectReport* report = nullptr);
    // Attaches the channel and negotiates; false when that failed.
    bool connect_(const TransparentIOPtr& io, bool binary);
    void fail_(bool failHard);

    TIOrpcstream* stream_;
    bool ownsStream_;
};

#endif
