#ifndef QD_COMMON_COMMUNICATION_ODSTUB_H
#define QD_COMMON_COMMUNICATION_ODSTUB_H

#include <cstdint>
#include <string>

#include "common/Dispatch/tiorpcwriter.h"
#include "common/communication/oderror.h"
#include "common/communication/odrequest.h"
#include "common/communication/odtransfer.h"
#include "common/ordale/objectid.h"
#include "common/server/qdreadtrusted.h"
#include "common/utils/array.h"
#include "common/utils/idletimeout.h"
#include "common/utils/inetaddr.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class ODReader;
class OdOBuffer;
class FtDocList;

// One text per object or entry of a list reply, in the reply's order.
typedef Array<RString> RStringArray;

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

// The message types of the native protocol.
enum OdMessageType {
    OD_DOCBYANCHOR = 2,
    OD_CHILDLIST3 = 3,
    OD_PARENTS = 4,
    OD_CHILDLIST5 = 5,
    OD_OBJIDS6 = 6,
    OD_GETOBJECT = 7,
    OD_ANCHORS = 8,
    OD_IDSBYQUERY = 9,
    OD_IDSBYQUERYCOLL = 10,
    OD_OBJECTBYIDQUERY = 11,
    OD_GETTEXT = 12,
    OD_INSERTDOC = 14,
    OD_INSERTANCHOR = 15,
    OD_INSERTCOLL = 17,
    OD_IDPAIR = 18,
    OD_SRCSOFDST = 19,
    OD_MVCPDOCSCOLL = 22,
    OD_MVCPCOLLSCOLL = 23,
    OD_IDENTIFY = 24,
    OD_READY = 25,
    OD_COMMAND = 26,
    OD_CHANGEOBJECT = 27,
    OD_CHANGEDOC = 28,
    OD_GETANDLOCK = 29,
    OD_UNLOCK = 30,
    OD_REQUEST31 = 31,
    OD_INSERTOBJECT = 32,
    OD_REQUEST33 = 33,
    OD_FTQUERY = 34,
    OD_FTQUERYCOLL = 35,
    OD_PIPEDOCUMENT = 36,
    OD_DELETEOBJECT = 37,
    OD_PUTDOCUMENT = 38,
    OD_GETREMOTE = 39,
    OD_GETREMOTEOBJECTS = 40,
    OD_PUTREMOTE = 41,
    OD_REQUEST42 = 42,
    OD_MAPID = 43,
    OD_CHILDREN = 44,
    OD_GETCGI = 45,
    OD_PUTCGI = 46,
    OD_LOCKOBJECT = 47,
    OD_UNLOCKOBJECT = 48,
    OD_GETOBJECTSTATS = 49,
    OD_CHECKINVERSION = 50,
    OD_CHECKOUTVERSION = 51,
    OD_REVERTTOVERSION = 52,
    OD_GETVERSION = 53,
    OD_GETCOMMITTEDVERSION = 54,
    OD_GETEXPERIMENTALVERSION = 55,
    OD_GETVERSIONHISTORY = 56,
    OD_GETACTUALVERSION = 57,
    OD_DUPLICATE = 58,
    OD_CHANGEOBJECTVERSIONED = 59,
    OD_GETFINALVERSION = 60,
    OD_COMMITVERSION = 61,
    OD_USERINGROUPS = 62,
    OD_LINKDOCUMENTVERSION = 63,
    OD_INSERTVERSION = 65,
    OD_DELETEVERSION = 66,
    OD_PURGEVERSIONS = 67,
    OD_CHECKOUTFROMPARENT = 68,
    OD_CHECKACCESSRIGHTS = 69,
    OD_INSERTCONFIGURATION = 70,
    OD_DELETECONFIGURATION = 71,
    OD_GETCONFIGURATIONHISTORY = 72,
    OD_PUTVERSION = 73,
    OD_CHANGEOBJECTKEEPTIME = 74,
    OD_REQUEST75 = 75,
    OD_SAVECONFIGURATION = 76,
    OD_LOADCONFIGURATION = 77,
    OD_RESTORECONFIGURATION = 78,
    OD_RETRIEVE_OBJECT = 79,
    OD_RETRIEVE_OBJECTS = 80,
    OD_RETRIEVE_CHILDREN = 81,
    OD_FREE_VERSION = 82,
    OD_LOCK_VERSION = 83,
    OD_UNLOCK_VERSION = 84,
    OD_INSERT_VERSION_ANCHOR = 85,
    OD_START_PROGRESS = 86,
    OD_END_PROGRESS = 87,
    OD_UPDATE_PROGRESS = 88,
    OD_GET_PROGRESS = 89,
    OD_EXECUTE_QDDAP = 92,
    OD_GET_INITIAL_VERSION = 98,
    OD_GET_SERVER_LIST = 99,
    OD_CHECKOUT_VERSION2 = 100,
    OD_REQUEST101 = 101,
    OD_IDLE = 103,  // the wait state when no wait is in progress
};

// Told of the locks a connection asks for and gives back, for a program
// that keeps a note of the locks it may hold: a process that dies holding
// one leaves it on the server, and only the note tells a later run which.
// type is the message type of the request that locks or unlocks.
class OdLockWatch {
  public:
    virtual ~OdLockWatch() = default;
    // Before the request that locks id goes out.
    virtual void locking(int32_t type, const ObjectID& id) = 0;
    // The server answered that request without locking id for this
    // connection; code says why ("object locked", say).
    virtual void notLocked(int32_t type, const ObjectID& id, int32_t code) = 0;
    // The request that gives back the lock on id went out (and, where the
    // server answers it, was answered).
    virtual void unlocked(int32_t type, const ObjectID& id) = 0;
};

// The client end of one native connection to the document server. It
// connects, agrees on the protocol version (READY), identifies the user and
// then numbers, sends and waits for requests; the event loop runs only
// inside the handshake and the waits. State 7 (server not responding) is
// final.
//
// A wait that has no time-out of its own (0) still ends after the shared
// inactivity limit (QD_IDLE_TIMEOUT) of silence, as a time-out.
class OdStub : public TIORpcWriter, public RefCountedMTSafe {
  public:
    static constexpr int CLIENT_VERSION = 752;
    static constexpr int READY_TIMEOUT_SECONDS = OPENING_LIMIT_SECONDS;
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

    // Why the opening failed, up to the identification's answer.
    enum OpeningFault {
        OPENED,             // no fault found so far
        NO_ADDRESS,         // the host name gives no address
        CONNECT_FAILED,     // no connection (connectError() says why)
        PEER_CLOSED,        // the peer ended the connection before its first letter
        FOREIGN_PEER,       // the peer answered with bytes of another protocol
        SILENT_PEER,        // no letter of the negotiation in time
        ORDER_LETTER_LOST,  // the server's mode letter came, its byte-order letter did not
        READY_UNANSWERED,   // the negotiation went, READY had no answer in time
        READY_CUT,          // the server hung up before its whole READY answer
        IDENTIFY_LOST,      // READY was answered, the identification was not
    };
    OpeningFault openingFault() const { return openingFault_; }
    // The errno of a failed connect; 0 when none is known.
    int connectError() const { return connectError_; }
    // One sentence that says what went wrong in the opening, naming the host
    // and port; empty without an opening fault.
    RString openingProblem() const;
    // How long the opening may wait for the peer, from the connect to the
    // READY answer: READY_TIMEOUT_SECONDS, or the inactivity limit when
    // that is shorter (openingLimitSeconds() of common/utils/idletimeout.h).
    static long openingLimitSeconds();
    // Where and how a server that answered the opening was lost later (it
    // ended the connection, or said nothing for the wait's limit), naming
    // the host and port as the opening's sentences do; empty while it is
    // not lost, after a stop, and where the opening failed.
    RString lossProblem() const;
    // The description of the state; for a lost server with where it was
    // lost beside it ("server not responding: the server at ...").
    RString stateText() const;

    // The READY handshake; true when it ended with state 0. A stop now ends
    // its wait with state 7, as a server that does not answer does; so it
    // ends every request's wait.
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
    // The client program's what-string, sent with the first identification;
    // the client API's own until QD_API::init sets the program's. The text
    // must stay alive for the process.
    static const char* clientWhat();
    static void setClientWhat(const char* text);

  private:
    // One request from its registration to its reply (odstubcall.h).
    class Call;

    bool versionRefused_(bool refused);
    Call& remoteData_(Call& call, const RString& data);
    Call& scriptData_(Call& call, const RString& data);
    using DataWriter = Call& (OdStub::*)(Call&, const RString&);
    bool putElsewhere_(OdMessageType type, const char* operation, const RString& host, int32_t port,
                       const RString& request, const RString& data, DataWriter writeData,
                       int32_t number, const Array<RString>& items);
    bool textReply_(Call& call, const char* name, RString& text);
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

    // Objects and queries. The record outputs are written whatever the reply
    // says (empty after a failure).
    bool GetObject(const ObjectID& id, RString& record);
    virtual bool retrieveObject(const ObjectID& id, RString& record, uint32_t flags);
    bool GetAndLock(const ObjectID& id, RString& record);
    bool lockVersion(const ObjectID& id, RString& record);
    // Wait for the server's answer only from version 740; older servers send
    // none that the reader keeps.
    void unlock(const ObjectID& id);
    void unlockVersion(const ObjectID& id);
    bool idsByQuery(const RString& query, ObjIdArray& ids);
    int countByQuery(const RString& query, ObjIdArray& ids);
    bool idsByQueryColl(const RString& query, const ObjIdArray& scope, ObjIdArray& ids);
    int countByQueryColl(const RString& query, const ObjIdArray& scope, ObjIdArray& ids);
    bool ObjectByIdQuery(ObjIdArray& ids, const RString& query, RStringArray& records, bool flag);
    virtual bool retrieveObjectsByQuery(ObjIdArray& ids, const RString& query,
                                        RStringArray& records, uint32_t flags);
    bool getObjectStats(ObjIdArray& ids, RStringArray& texts);
    bool GetObjByFtQuery(const RString& query, FtDocList& list);
    bool GetObjByFtQueryColl(const RString& query, const ObjIdArray& scope, FtDocList& list);
    bool request31First(ObjIdArray& first, const ObjIdArray& second);
    bool request31Second(const ObjIdArray& first, ObjIdArray& second);
    bool request33(ObjIdArray& first, const ObjIdArray& second);
    // The first collection named name (compared transliterated), or the
    // empty id.
    ObjectID collectionByName(const RString& name);
    bool isCollection(const ObjectID& id);

    // Inserting, changing, moving, removing and locking.
    bool insertDocument(const RString& record, const ObjectID& parent, const RString& text,
                        ObjectID& newId);
    bool insertAnchor(const RString& record, const ObjectID& document, ObjectID& newId);
    bool insertCollection(const RString& record, const ObjectID& parent, ObjectID& newId);
    bool InsertObject(const RString& record, const RString& parameters, ObjectID& newId);
    bool changeDocument(const ObjectID& id, const RString& first, const RString& second,
                        const RString& third);
    bool changeObject(const ObjectID& id, const RString& modify);
    bool changeObjectVersioned(const ObjectID& id, const RString& modify);
    bool request101(const ObjectID& id, const RString& text);
    bool moveCopyDocs(bool move, const ObjectID& from, const ObjectID& to, const ObjIdArray& ids);
    bool moveCopyColls(bool move, const ObjectID& from, const ObjectID& to, const ObjIdArray& ids);
    bool deleteObject(const ObjectID& id);
    bool lockObject(const ObjectID& id);
    bool unlockObject(const ObjectID& id);

    // Anchor builders: they build the anchor's record and insert it. Those
    // given a position fail without sending when it is empty; those given
    // offsets fail when the end lies before the start.
    bool insertDocAnchor(const RString& record, const ObjectID& document, ObjectID& newId,
                         const RString& hint);
    bool insertDestAnchor(const RString& record, const ObjectID& document, ObjectID& newId,
                          const ObjectID& destination);
    bool insertDocAnchor(const ObjectID& document, const RString& author, const RString& rights,
                         const RString& expire, const RString& open, const RString& created,
                         const RString& position, const RString& hint, const RString& linkType,
                         ObjectID& newId);
    bool insertDocAnchor(const ObjectID& document, const RString& author, const RString& rights,
                         const RString& expire, const RString& open, const RString& created,
                         const RString& position, const RString& hint, ObjectID& newId);
    bool insertDocAnchor(const ObjectID& document, const RString& author, const RString& rights,
                         const RString& expire, const RString& open, const RString& created,
                         const ObjectID& start, const ObjectID& end, const RString& hint,
                         const RString& linkType, ObjectID& newId);
    bool insertDocAnchor(const ObjectID& document, const RString& author, const RString& rights,
                         const RString& expire, const RString& open, const RString& created,
                         const ObjectID& start, const ObjectID& end, const RString& hint,
                         ObjectID& newId);
    bool insertDestAnchor(const ObjectID& document, const RString& author, const RString& rights,
                          const RString& expire, const RString& open, const RString& created,
                          const RString& position, const ObjectID& destination,
                          const RString& linkType, ObjectID& newId);
    bool insertDestAnchor(const ObjectID& document, const RString& author, const RString& rights,
                          const RString& expire, const RString& open, const RString& created,
                          const RString& position, const ObjectID& destination, ObjectID& newId);
    bool insertDestAnchor(const ObjectID& document, const RString& author, const RString& rights,
                          const RString& expire, const RString& open, const RString& created,
                          const ObjectID& start, const ObjectID& end, const ObjectID& destination,
                          const RString& linkType, ObjectID& newId);
    bool insertDestAnchor(const ObjectID& document, const RString& author, const RString& rights,
                          const RString& expire, const RString& open, const RString& created,
                          const ObjectID& start, const ObjectID& end, const ObjectID& destination,
                          ObjectID& newId);
    bool insertSrcAnchor(const ObjectID& document, const RString& author, const RString& rights,
                         const RString& expire, const RString& open, const RString& created,
                         const RString& title, const RString& keyword, const RString& position,
                         ObjectID& newId);
    bool insertSrcAnchor(const ObjectID& document, const RString& author, const RString& rights,
                         const RString& expire, const RString& open, const RString& created,
                         const RString& title, const RString& keyword, const ObjectID& start,
                         const ObjectID& end, ObjectID& newId);
    // The record text of an anchor (source anchors carry title and keyword,
    // link anchors the link type); empty when the position is empty.
    static RString anchorRecord(const RString& author, const RString& rights, const RString& expire,
                                const RString& open, const RString& created, const RString* title,
                                const RString* keyword, const RString& position,
                                const RString* linkType);
    // "start end\n" in the ten-character id form; empty when end < start.
    static RString offsetPosition(const ObjectID& start, const ObjectID& end);

    // Version control. A server too old for a request gets nothing and the
    // state becomes 37.
    bool checkInVersion(const ObjectID& id, int32_t major, int32_t minor, const RString& parameters,
                        bool keep);
    bool checkOutVersion(const ObjectID& id, ObjectID& newId);
    bool checkOutVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& newId);
    bool revertToVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& newId);
    bool getVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& versionId);
    bool getCommittedVersion(const ObjectID& id, ObjectID& versionId);
    bool getExperimentalVersion(const ObjectID& id, ObjectID& versionId);
    bool getVersionHistory(const ObjectID& id, ObjIdArray& ids);
    bool getActualVersion(const ObjectID& id, ObjectID& versionId);
    bool duplicate(const ObjectID& id, const ObjectID& parent, ObjectID& newId);
    bool getFinalVersion(const ObjectID& id, ObjectID& versionId);
    bool commitVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& versionId);
    bool linkDocumentVersion(const ObjectID& id, int32_t major, int32_t minor,
                             const ObjectID& other);
    bool insertVersion(const ObjectID& id, int32_t major, int32_t minor, const RString& record,
                       const RString& parameters, ObjectID& newId);
    bool deleteVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& resultId);
    bool purgeVersions(const ObjectID& id, int32_t major, int32_t minor);
    bool checkOutFromParent(const ObjectID& id, const ObjectID& parent, ObjectID& newId);
    bool putVersion(const RString& host, int port, const Array<RString>& items, const ObjectID& id,
                    const RString& parameters);
    bool putVersion(const RString& host, int port, const ObjectID& id, const RString& parameters);
    bool changeObjectKeepTime(const ObjectID& id, const RString& modify);
    bool freeVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& resultId);
    bool InsertVersionAnchor(const RString& record, const RString& parameters, ObjectID& newId);
    bool getInitialVersion(const ObjectID& id, ObjectID& versionId);

    // Configurations, progress and server services.
    ObjectID mapId(uint32_t first, uint32_t second);
    // "0x<hex> 0x<hex>"; a part that does not parse is sent as 0.
    ObjectID mapId(const RString& text);
    void request42();
    bool userInGroups(const RString& user, const RString& groups);
    bool checkAccessRights(const RString& request, RString& answer);
    bool insertConfiguration(const ObjectID& id, int32_t major, int32_t minor,
                             const RString& parameters, ObjectID& newId);
    bool deleteConfiguration(const ObjectID& id, int32_t major, int32_t minor, ObjectID& resultId);
    bool getConfigurationHistory(const ObjectID& id, RStringArray& texts);
    bool request75(const ObjectID& id, const RString& first, const RString& second,
                   const RString& third);
    bool saveConfiguration(const ObjectID& id, bool flag, int32_t major, int32_t minor,
                           const RString& parameters, ObjectID& idWhenFlag, ObjectID& idOtherwise);
    bool loadConfiguration(const ObjectID& id, bool flag, int32_t major, int32_t minor,
                           ObjectID& resultId);
    bool restoreConfiguration(const ObjectID& id, bool flag, int32_t major, int32_t minor,
                              ObjectID& resultId);
    bool retrieveChildren(const ObjectID& id, RStringArray& texts);
    bool startProgress(uint32_t& progress);
    bool endProgress(uint32_t progress);
    bool updateProgressStatus(uint32_t progress, const RString& status);
    bool getProgressStatus(uint32_t progress, RString& status);
    bool executeQDDAP(const RString& request, RString& answer);
    bool getServerList(RStringArray& texts);
    // The document-cache server's passive endpoint; asked once per stub.
    bool dcServerAddress(INETAddress& address);

    // Cuts a list reply's text block into count pieces by their lengths; a
    // piece never reaches past the block.
    static void splitByLengths(const Request& reply, int count, RStringArray& out);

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
    // Tells watch of every lock request from now on (nil: none); the
    // caller's, and it must outlive its use.
    void watchLocks(OdLockWatch* watch) { lockWatch_ = watch; }

  protected:
    // For derived stubs and tests: connects and runs the handshake, but
    // leaves identification to the caller.
    OdStub(const RString& host, int port, bool binaryMode, bool distributed, bool compress,
           int version, int timeout, bool /*noIdentify*/);
    // For operations of derived stubs that refuse a call before sending
    // anything: the state a caller then reads (never leaves state 7).
    void refuse(int code) { setState_(code); }

  private:
    friend class ODReader;

    // Connects and negotiates the stream, bounded by the opening's limit.
    void open_(const RString& host, int port, bool binary);
    // Waits until the peer has sent a byte (or ended the connection) on fd;
    // false when the opening's time ran out or a stop came first.
    bool awaitPeer_(int fd) const;
    // The peer's first bytes, from the first one on: the letters the
    // negotiation took, then what has come with them (never waiting for more).
    std::string peerFirstBytes_(int fd);
    // After an agreed negotiation: false where the peer has sent more than
    // a native server sends before READY; firstBytes then gets its bytes.
    bool onlyLettersCame_(int fd, std::string& firstBytes);
    // After a READY that found no whole answer: true, with the opening's
    // fault, where the bytes that came cannot begin one.
    bool answeredInAnotherProtocol_();
    // The READY handshake and the identification, the connection's opening.
    void openSession_(const RString& user, const RString& passwd, bool distributed, bool compress);
    void setUp_(const RString& host, int port, int version, int timeout);
    void setState_(int code) {
        if (state_ != OD_SERVER_NOT_RESPONDING) state_ = code;
    }
    void becomeIdle_();
    // One dispatch pass of a wait; false when its time ran out or a stop now
    // ended it (state 7 then).
    bool dispatchOnce_();
    int32_t matchNumber_(int32_t requestId) const { return version() <= 704 ? 0 : requestId; }
    static Request* find_(IntrusiveList& queue, int32_t requestId, int32_t type);
    bool idListRequest_(int32_t type, const ObjectID& id, ObjIdArray& ids);
    typedef bool (OdStub::*IdListRequest)(const ObjectID& id, ObjIdArray& ids);
    int countOf_(IdListRequest request, const ObjectID& id, ObjIdArray& ids);
    bool readTrusted_(RString& content);
    // A version test: below minimum, state 37 (even over 7) and false.
    bool needs_(int minimum, const char* name);
    bool versionIdRequest_(int minimum, const char* name, int32_t type, const ObjectID& id,
                           ObjectID& answer);
    bool versionIdRequest_(int minimum, const char* name, int32_t type, const ObjectID& id,
                           int32_t major, int32_t minor, ObjectID& answer);
    bool objectRecord_(int32_t type, const ObjectID& id, RString& record, const uint32_t* flags);
    bool countedObjects_(int32_t type, ObjIdArray& ids, const RString* query, RStringArray& records,
                         uint32_t leading, bool cut);
    bool entriesRequest_(int32_t type, const ObjectID& id, RStringArray& texts);
    void lateUnlock_(int32_t type, const ObjectID& id);
    void lockGoesOut_(int32_t type, const ObjectID& id);
    // The answer to a lock request: a refusal is told to the watch; a
    // server lost on the way may have taken the lock, which is then kept.
    bool lockAnswered_(int32_t type, const ObjectID& id, bool locked);
    void unlockWentOut_(int32_t type, const ObjectID& id);
    bool ftQuery_(const RString& query, const ObjIdArray* scope, FtDocList& list);
    bool twoListRequest_(int32_t type, const uint32_t* leading, const ObjIdArray& first,
                         const ObjIdArray& second, ObjIdArray& result);
    bool moveCopy_(int32_t type, bool move, const ObjectID& from, const ObjectID& to,
                   const ObjIdArray& ids);
    static void trace_(const char* text);

    int32_t state_ = 0;
    ODReader* reader_ = nullptr;
    int32_t awaitedRequest_ = 0;
    int32_t waitState_ = OD_IDLE;
    RString user_;
    ObjectID userId_;
    RString serverString_;
    RString clientString_;
    bool readyReceived_ = false;
    // The stream's negotiation ended in the opening's time limit.
    bool negotiationTimedOut_ = false;
    OpeningFault openingFault_ = OPENED;
    int connectError_ = 0;
    // The host's addresses and what the connect to each met.
    ConnectReport connectReport_;
    RString foreignAnswer_;
    // When the opening's time runs out (steady clock, microseconds); 0 once
    // the first handshake has begun its own wait.
    long long openingDeadlineUs_ = 0;
    // The last wait that gave up did so at the end of its time.
    bool waitTimedOut_ = false;
    // How the server was lost after the opening, and the limit of a wait
    // that gave it up.
    enum Loss { NOT_LOST, CONNECTION_ENDED, WAIT_RAN_OUT };
    Loss loss_ = NOT_LOST;
    long lossSeconds_ = 0;
    // The opening ended with the server lost: nothing more is sent.
    bool openingFailed_ = false;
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
    OdLockWatch* lockWatch_ = nullptr;
};

typedef SmartPtr<OdStub> OdStubPtr;

#endif
