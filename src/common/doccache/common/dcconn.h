#ifndef QD_COMMON_DOCCACHE_COMMON_DCCONN_H
#define QD_COMMON_DOCCACHE_COMMON_DCCONN_H

#include "common/Dispatch/qdtimer.h"
#include "common/Dispatch/tio.h"
#include "common/Dispatch/tiobr.h"
#include "common/ordale/dcheader.h"
#include "common/utils/data.h"
#include "common/utils/inetaddr.h"

class DcConnection;

// Told how a non-blocking negotiation ended; called last, so the user may
// hand the connection on or drop it.
class DcConnectionUser {
  public:
    virtual int negotiatedDcConnection(DcConnection* connection) = 0;
    virtual int errorDcConnection(DcConnection* connection) = 0;

  protected:
    ~DcConnectionUser() = default;
};

// The two ends of a document-cache connection.
struct DcConnectionAttributes {
    INETAddress thisAddress;
    INETAddress thatAddress;
};

// One connection to the document cache.  Both ends first send each other one
// document-cache header; after that the connection is a plain byte channel.
// The peer's "yourtcp" and "mytcp" lines override the endpoints of the
// connect, because the cache may see this side under another address.
class DcConnection : public TransparentIO, public TransparentIOUser, public QDTimerHandler {
  public:
    enum State { INIT, HDROUT, HDRIN, NEGOTIATED, CLOSED, MYOWNERROR };
    enum Error {
        ERR_OK,
        ERR_CONNECT,
        ERR_NEGOTIATE,
        ERR_CLOSED,
        ERR_ENDPOINTS,
        // The peer stayed silent for the shared inactivity limit.
        ERR_TIMEOUT,
        // A stop now ended the wait for the peer's header.
        ERR_STOPPED
    };
    enum { READ_CHUNK = 128 };

    DcConnection(const TransparentIOPtr& io, const DcConnectionAttributes& attributes);
    // A connection that failed before it had a channel.
    explicit DcConnection(Error error);
    ~DcConnection() override;

    // Nil user: exchange the headers before returning.  Otherwise start the
    // exchange and report its end to the user from the event loop.  Either
    // way a peer silent for idleTimeoutSeconds() ends it with ERR_TIMEOUT; a
    // stop now ends the exchange before returning with ERR_STOPPED.
    void negotiate(DcConnectionUser* user);
    // Stops a non-blocking negotiation without calling the user.
    void cancel(DcConnectionUser* user);

    void registerOutput(TransparentIOUser* writer) override;
    void registerInput(TransparentIOUser* reader) override;
    int read(void* buffer, int size) override;
    int readv(const iovec* buffers, int count) override;
    int write(const void* data, int length) override;
    int tryWritev(const iovec* buffers, int count) override;
    // A document-cache connection never takes the loop for itself.
    void egoist(bool) override {}
    bool doTheHack(Hack action) override;

    void inputReady(TransparentIO* io) override;
    void outputReady(TransparentIO* io) override;
    void timerExpired(QDTimer* timer, const TimeVal& now) override;

    const DcConnectionAttributes& attributes() const { return attributes_; }
    Error error() const { return error_; }
    State state() const { return state_; }
    bool busy() const { return state_ == HDROUT || state_ == HDRIN; }
    const QDDcHeader& peerHeader() const { return peerHeader_; }

    // Every value has a text; codes outside the table read "Unknown error".
    static const char* errorText(int code);
    static const char* stateName(int state);

  private:
    void writeHeaderBlocking_();
    void readHeaderBlocking_();
    void takeHeaderBytes_(const char* bytes, int count);
    void adjustAttributes_();
    // Ends the exchange: unregisters from io_, stops the timer and, for a
    // failure, records the code (releasing io_ when asked).
    void finish_(State state, Error error, bool releaseIo);
    int report_();
    void restartTimer_();

    SmartPtr<TransparentBReadIO> io_;
    DcConnectionAttributes attributes_;
    QDDcHeader peerHeader_;
    DataPtr headerData_;
    int headerOffset_ = 0;
    DcConnectionUser* user_ = nullptr;
    bool blocking_ = false;
    bool registeredOut_ = false;
    bool registeredIn_ = false;
    State state_ = INIT;
    Error error_ = ERR_OK;
    QDTimer timer_;
};

typedef SmartPtr<DcConnection> DcConnectionPtr;

#endif
