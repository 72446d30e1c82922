#ifndef QD_COMMON_COMMUNICATION_ODSTUB_H
#define QD_COMMON_COMMUNICATION_ODSTUB_H

#include <cstdint>

#include "common/Dispatch/tiorpcwriter.h"
#include "common/communication/oderror.h"
#include "common/communication/odrequest.h"
#include "common/communication/odtransfer.h"
#include "common/ordale/objectid.h"
#include "common/server/qdreadtrusted.h"
#include "common/utils/array.h"
#include "common/utils/inetaddr.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class ODReader;
class OdOBuffer;

// The word of the READY exchange: bits 0 to 13 the protocol version, bit 30
// compression, bit 31 distributed operation.
class OdVersionWord {
  public:
    static constexpr uint32_t VERSION_MASK = 0x3fff;
    static constexpr uint32_t COMPRESS_BIT = 1u << 30;
    static constexpr uint32_t DISTRIBUTED_BIT = 1u << 31;

    explicit OdVersionWord(uint32_t word = 0) : word_(word) {}
    uint32_t word() const { return word_; }
    int version() const { return int(word_ & VERSION_MASK); }
    void version(int v) { word_ = (word_ & ~VERSION_MASK) | (uint32_t(v) & VERSION_MASK); }
    bool compress() const { return (word_ & COMPRESS_BIT) != 0; }
    bool distributed() const { return (word_ & DISTRIBUTED_BIT) != 0; }

  private:
    uint32_t word_;
};

// Message types of the native protocol that this layer sends itself.
enum OdMessageType {
    OD_DOCBYANCHOR = 2,
    OD_CHILDLIST3 = 3,
    OD_PARENTS = 4,
    OD_CHILDLIST5 = 5,
    OD_OBJIDS6 = 6,
    OD_ANCHORS = 8,
    OD_IDPAIR = 18,
    OD_SRCSOFDST = 19,
    OD_IDENTIFY = 24,
    OD_READY = 25,
    OD_COMMAND = 26,
    OD_UNLOCK = 30,
    OD_CHILDREN = 44,
    OD_UNLOCK_VERSION = 84,
    OD_GETTEXT = 12,
    OD_PIPEDOCUMENT = 36,
    OD_PUTDOCUMENT = 38,
    OD_GETREMOTE = 39,
    OD_GETREMOTEOBJECTS = 40,
    OD_PUTREMOTE = 41,
    OD_GETCGI = 45,
    OD_PUTCGI = 46,
    OD_IDLE = 103,  // the wait state when no wait is in progress
};

// The client end of one native connection to the document server. It
// connects, agrees on the protocol version (READY), identifies the user and
// then numbers, sends and waits for requests; the event loop runs only
// inside the handshake and the waits. State 7 (server not responding) is
// final.
//
// A wait that has no time-out of its own (0) still ends after the shared
// inactivity limit (QD_IDLE_TIMEOUT) of silence, as a time-out.
class OdStub : public TIORpcWriter, public virtual RefCountedMTSafe {
  public:
    static constexpr int CLIENT_VERSION = 752;
    static constexpr int READY_TIMEOUT_SECONDS = 20;
    // The setting that holds the placeholder password, and its default.
    static constexpr const char* PLACEHOLDER_SETTING = "QD_PLACEHOLDER_PASSWORD";
    static constexpr const char* PLACEHOLDER_DEFAULT = "ZKVB";

    // Identifies as the current system user.
    OdStub(const RString& host, int port, bool binaryMode, bool distributed, bool compress,
           int version, int timeout);
    OdStub(const RString& host, int port, const RString& clientString, bool binaryMode,
           bool distributed, bool compress, int version, int timeout);
    // Identifies as user.
    OdStub(const RString& user, const RString& passwd, const RString& host, int port,
           bool binaryMode, bool distributed, bool compress, int version, int timeout);
    ~OdStub() override;

    // Called when the READY reply carried a message for the user.
    virtual void serverMessage() {}
    // The server closed the connection: state 7 for good.
    virtual void connectionClosed();

    // The READY handshake; true when it ended with state 0.
    bool init(bool distributed, bool compress);
    void sendReady();
    // Identifies as user (an empty password sends the placeholder) or, with
    // an empty user, as the current system user: first by the setuid
    // credential, then as "login@address" with the placeholder password.
    // False when nothing could be sent.
    bool identify(const RString& user, const RString& passwd);
    // One IDENTIFY request; false when nothing was sent.
    bool identify_(const RString& user, const RString& passwd, uint32_t flag);
    bool trustedIdentify(const RString& user, const Array<RString>& groups);
    bool setuidIdentify(const RString& user, const RString& trusted);
    bool setuidIdentify(const RString& user);

    // Registers a pending request; nil (and state 15) while a wait is in
    // progress or, up to version 704, while one of the type is outstanding.
    Request* newRequest_(int32_t requestId, int32_t type);
    // Waits for the reply; never nil. The caller owns the record.
    Request* waitRequ(int32_t requestId, int32_t type);
    // The pending record a reply answers, unlinked; nil when none.
    Request* remWaiting(int32_t requestId, int32_t type);
    // Files a reply's record for its wait (the reader's side).
    void fileReply(Request* record);
    void flush_();

    // The server command; reply gets the server's answer text.
    void command(const RString& text, RString& reply);
    // The server command without waiting for an answer.
    void commandNoReply(const RString& text);

    // Document transfer (odtransfer.cpp).  The content itself travels over
    // a document-cache connection; host and port name its endpoint.
    bool getText(const RString& record, const QDRangeSpec& range, QDDcHeader& header,
                 RString& text);
    bool getText(const RString& record, RString& text);
    bool pipeDocument(const RString& host, int32_t port, const Array<RString>& items,
                      const ObjectID& id, const QDRangeSpec& range, const RString& reference);
    bool pipeDocument(const RString& host, int32_t port, const ObjectID& id,
                      const QDRangeSpec& range, const RString& reference);
    bool pipeDocument(const RString& host, int32_t port, const ObjectID& id,
                      const RString& reference);
    bool pipeDocument(const RString& host, int32_t port, const Array<RString>& items,
                      const ObjectID& id, const QDRangeSpec& range, long refno);
    bool pipeDocument(const RString& host, int32_t port, const ObjectID& id,
                      const QDRangeSpec& range, long refno);
    bool pipeDocument(const RString& host, int32_t port, const ObjectID& id, long refno);
    bool putDocument(const RString& host, int32_t port, const Array<RString>& items,
                     const ObjectID& id, const RString& parameters);
    bool putDocument(const RString& host, int32_t port, const ObjectID& id,
                     const RString& parameters);
    bool getRemote(const RString& request, const RString& data, RString& text);
    bool getRemoteObjects(const RString& request, const RString& data, RStringArray& texts);
    bool putRemote(const RString& request, const RString& data, const RString& host, int32_t port,
                   const Array<RString>& items, int32_t number);
    bool putRemote(const RString& request, const RString& data, const RString& host, int32_t port,
                   int32_t number);
    bool getCGI(const RString& request, const RString& data, RString& text);
    bool putCGI(const RString& host, int32_t port, const Array<RString>& items,
                const RString& request, const RString& data, int32_t number);
    bool putCGI(const RString& host, int32_t port, const RString& request, const RString& data,
                int32_t number);
    // "Refno=" and the number in the ten-character form; empty when negative.
    static RString referenceText(long refno);

  private:
    // Transfer requests: register and start the body / send and wait.
    bool beginTransfer_(int32_t type, int32_t& number);
    Request* endTransfer_(int32_t number, int32_t type);
    bool versionRefused_(bool refused);
    void counted_(const RString& bytes);
    void items_(const Array<RString>& items);
    void traceEndpoint_(const char* operation, const RString& host, int32_t port,
                        const Array<RString>* items);

  public:
    bool docByAnchor(const ObjectID& anchor, ObjectID& document);
    bool childList3(const ObjectID& id, ObjIdArray& ids);
    int childList3Count(const ObjectID& id, ObjIdArray& ids);
    bool parents(const ObjectID& id, ObjIdArray& ids);
    int parentsCount(const ObjectID& id, ObjIdArray& ids);
    bool childList5(const ObjectID& id, ObjIdArray& ids);
    int childList5Count(const ObjectID& id, ObjIdArray& ids);
    int request6(const ObjectID& id, ObjIdArray& ids);
    bool anchors(const ObjectID& document, ObjIdArray& ids);
    int anchorsCount(const ObjectID& document, ObjIdArray& ids);
    bool idPair(const ObjectID& id, ObjectID& first, ObjectID& second);
    bool idPair(const ObjectID& id, ObjectID& second);
    bool srcsOfDst(const ObjectID& destination, ObjIdArray& ids, uint32_t flags);
    bool children(const ObjectID& id, ObjIdArray& ids);
    int childrenCount(const ObjectID& id, ObjIdArray& ids);

    int state() const { return state_; }
    int version() const { return versionWord_.version(); }
    const RString& serverString() const { return serverString_; }
    const RString& user() const { return user_; }
    const ObjectID& userId() const { return userId_; }
    const RString& host() const { return host_; }
    int port() const { return port_; }
    bool distributed() const { return distributed_; }
    bool compress() const { return compress_; }
    void setTimeout(int seconds) { timeout_ = seconds; }
    bool good() const { return stream_ && stream_->good(); }
    int pendingCount() const { return waitQueue_.count() + recQueue_.count(); }
    bool isBusy();
    bool takeServerMessage(RString& message);
    int32_t requestCounter() const { return requestCounter_; }
    // The placeholder password (QD_PLACEHOLDER_PASSWORD, else "ZKVB").
    static RString placeholderPassword();

  protected:
    // For derived stubs and tests: connects and runs the handshake, but
    // leaves identification to the caller.
    OdStub(const RString& host, int port, bool binaryMode, bool distributed, bool compress,
           int version, int timeout, bool /*noIdentify*/);

  private:
    friend class ODReader;

    // Connects and negotiates the stream, bounded by the inactivity limit.
    void open_(const RString& host, int port, bool binary);
    void setUp_(const RString& host, int port, int version, int timeout);
    void setState_(int code) {
        if (state_ != OD_SERVER_NOT_RESPONDING) state_ = code;
    }
    void becomeIdle_();
    // One dispatch pass of a wait; false when its time ran out.
    bool dispatchOnce_();
    int32_t matchNumber_(int32_t requestId) const { return version() <= 704 ? 0 : requestId; }
    static Request* find_(IntrusiveList& queue, int32_t requestId, int32_t type);
    // Registers, encodes and sends a request whose body is one id; nil when
    // registration was refused.
    bool sendIdRequest_(int32_t type, const ObjectID& id, int32_t& number);
    bool idListRequest_(int32_t type, const ObjectID& id, ObjIdArray& ids);
    bool readTrusted_(RString& content);

    int32_t state_ = 0;
    ODReader* reader_ = nullptr;
    int32_t awaitedRequest_ = 0;
    int32_t waitState_ = OD_IDLE;
    RString user_;
    ObjectID userId_;
    RString serverString_;
    RString clientString_;
    bool readyReceived_ = false;
    RString serverMessage_;
    bool serverMessagePending_ = false;
    OdVersionWord versionWord_;
    bool distributed_ = false;
    bool compress_ = false;
    bool firstIdentification_ = true;
    int32_t requestCounter_ = 0;
    RString host_;
    int port_ = 0;
    bool dcAddressKnown_ = false;
    INETAddress dcAddress_;
    QDReadTrusted trusted_;
    OdOBuffer* encoder_ = nullptr;
    IntrusiveList waitQueue_;
    IntrusiveList recQueue_;
    int32_t timeout_ = 0;
};

typedef SmartPtr<OdStub> OdStubPtr;

#endif
