#ifndef QD_API_CPLUSPLUS_PRIVATE_CONTENT_TIO_H
#define QD_API_CPLUSPLUS_PRIVATE_CONTENT_TIO_H

#include "api/cplusplus/private/content_private.h"
#include "common/Dispatch/tio.h"

// Content codes of the transparent-IO stream's own failures.
enum {
    CONTENT_ENDED_EARLY = 4,     // the channel ended before the announced length
    CONTENT_CANNOT_PUTBACK = 5,  // the channel cannot take bytes back
    CONTENT_TIMED_OUT = 7,       // the peer stayed silent for the inactivity limit
};

// A content read straight from a transparent IO channel, of known length or
// up to the channel's end. It registers as the channel's reader only while
// it has a user of its own, and calls that user once more from a timer when
// a known-length body has been read completely.
class ContentImpl_TIO : public ContentImpl, public TransparentIOUser, public QDTimerHandler {
  public:
    enum State { CT_NORMAL = 0, CT_EOFTIMER = 1, CT_EOF = 2 };

    ~ContentImpl_TIO() override;

    int length() override { return length_; }
    int consumed() override { return consumed_; }
    bool eof() override;
    int read(char* buffer, int n) override;
    void putback(const char* data, int n) override;
    void registerCallback(ContentImplUser* user) override;
    void catchupLength() override;

    void inputReady(TransparentIO* io) override;
    void outputReady(TransparentIO* io) override;
    void timerExpired(QDTimer* timer, const TimeVal& now) override;

    State state() const { return state_; }

    // From now on a read without a user of its own first waits for input
    // in the event loop, at most the shared inactivity limit; a peer silent
    // that long ends the content with CONTENT_TIMED_OUT, and every later
    // read fails. For channels whose peer may go silent (a document cache);
    // callers that drive the channel themselves are not affected.
    void limitIdleWaits() { idleLimited_ = true; }

  protected:
    ContentImpl_TIO(const TransparentIOPtr& io, int length);

    int consumed_ = 0;
    int length_;
    TransparentIOPtr io_;
    ContentImplUser* user_ = nullptr;
    State state_;
    SmartPtr<QDTimer> timer_;  // made at its first use (endTimer_)

  private:
    void toEnd_();
    bool waitForInput_();
    QDTimer& endTimer_();

    bool idleLimited_ = false;
    bool timedOut_ = false;
    void stopTimer_();
};

// Reads the unread rest of a known-length body off the channel when the
// last holder goes, so the connection can carry the next message.
class ContentImpl_TIO_Cleanup : public ContentImpl_TIO {
  public:
    explicit ContentImpl_TIO_Cleanup(const TransparentIOPtr& io);
    ContentImpl_TIO_Cleanup(const TransparentIOPtr& io, int length);
    void cleanup() override;
};

// Leaves the channel as it is.
class ContentImpl_TIO_NoCleanup : public ContentImpl_TIO {
  public:
    explicit ContentImpl_TIO_NoCleanup(const TransparentIOPtr& io);
    ContentImpl_TIO_NoCleanup(const TransparentIOPtr& io, int length);
    void cleanup() override;
};

#endif
