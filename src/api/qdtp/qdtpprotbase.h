#ifndef QD_API_QDTP_QDTPPROTBASE_H
#define QD_API_QDTP_QDTPPROTBASE_H

// The root of the QDTP protocol classes. A protocol object speaks one
// protocol version over one medium; the classes of the versions derive from
// it and replace the operations their version carries. The base supplies
// what every version shares:
//
// - the exchange (request_): the header block, the request's wire objects
//   and an optional document go out as one message; the reply's header
//   block, its version and the server's reasons are read back, and the
//   reply's stream is left at the first result object;
// - the readers that take wire objects off a reply through a 1024-byte
//   buffer, and the response readers that turn them into client API values;
// - a default for every operation, which answers "not available in this
//   version" (reason 1 quoting the operation's name) and sends nothing.

#include <string>
#include <string_view>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_objectarray.h"
#include "api/cplusplus/public/qd_api_records.h"
#include "api/qdtp/qdtpheader.h"
#include "api/qdtp/qdtpmedium.h"
#include "api/qdtp/qdtpobject.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// The operations a protocol object carries, in slot order: the client API's
// operations without identify (the medium's own), clone and the three
// insertions that the client API builds on insert. ONE(name) is an operation
// that takes its input record; LIST(name) one that returns an object list
// and also takes the connection's server information (the info result),
// from which the list's type information comes.
#define QDTP_PROTOCOL_OPERATIONS(ONE, LIST) \
    ONE(user)                               \
    LIST(children)                          \
    LIST(parents)                           \
    ONE(object)                             \
    ONE(move)                               \
    ONE(link)                               \
    ONE(copy)                               \
    ONE(remove)                             \
    LIST(srcAnchors)                        \
    LIST(dstAnchors)                        \
    ONE(replace)                            \
    ONE(insert)                             \
    ONE(content)                            \
    ONE(lock)                               \
    ONE(unlock)                             \
    ONE(checkIn)                            \
    ONE(checkOut)                           \
    ONE(revert)                             \
    LIST(history)                           \
    ONE(linkVersion)                        \
    ONE(insertVersion)                      \
    ONE(replaceVersion)                     \
    ONE(removeVersion)                      \
    ONE(freeVersion)                        \
    ONE(setCommittedVersion)                \
    LIST(configurationHistory)              \
    ONE(saveConfiguration)                  \
    ONE(restoreConfiguration)               \
    ONE(mergeConfiguration)                 \
    ONE(removeConfiguration)                \
    LIST(find)                              \
    ONE(info)                               \
    ONE(qdStat)                             \
    ONE(dcStat)                             \
    ONE(dbStat)                             \
    ONE(ftStat)                             \
    LIST(userlist)                          \
    ONE(dstOfSrcAnchor)                     \
    LIST(srcsOfDst)                         \
    ONE(objectByAnchor)                     \
    ONE(startProgress)                      \
    ONE(endProgress)                        \
    ONE(setProgress)                        \
    ONE(getProgress)                        \
    ONE(qddap)                              \
    LIST(serverList)

// An operation's member function as the protocol classes declare it.
#define QDTP_ONE_SIGNATURE(name) QD_API_##name##_Out name(const QD_API_##name##_In& in)
#define QDTP_LIST_SIGNATURE(name) \
    QD_API_##name##_Out name(const QD_API_##name##_In& in, const QD_API_info_Out& info)

// The wire objects of one request, in the order they are added. A value
// that the format writes verbatim (an attribute, a sort order) and that
// holds a line feed would end its line early and forge lines of its own:
// the first such field is noted, and a request holding one is never sent.
class QDTPRequestData {
  public:
    QDTPRequestData();
    QDTPRequestData(const QDTPRequestData& other);
    QDTPRequestData& operator=(const QDTPRequestData& other);
    ~QDTPRequestData();

    QDTPRequestData& add(const QD_API_String& value);
    QDTPRequestData& add(const QD_API_StringArray& value);
    QDTPRequestData& add(const QD_API_Object& value);
    QDTPRequestData& add(long value);
    // An Error header object and one Reason object per reason.
    QDTPRequestData& add(const QD_API_Error& value);

    const std::string& text() const { return text_; }
    const RString& unsafeField() const { return unsafeField_; }

  private:
    QDTPRequestData& append_(const QDTPObject& object);
    QDTPRequestData& append_(const RString& text, const RString& unsafeField);
    void append_(const RString& text);
    void appendStringLine_(const RString& text);

    std::string text_;
    RString unsafeField_;
};

class QDTPProtocolBase : public RefCountedMTSafe {
  public:
    // One read of a reply takes at most this many bytes.
    static constexpr int kReadBufferSize = 1024;
    // The most reasons a reply may announce: each is read and kept, so a
    // larger count is refused before anything is read.
    static constexpr long kMaxReasons = 10000;

    QDTPProtocolBase() = default;
    ~QDTPProtocolBase() override = default;
    QDTPProtocolBase(const QDTPProtocolBase&) = delete;
    QDTPProtocolBase& operator=(const QDTPProtocolBase&) = delete;

    void setMedium(const QDTPMediumPtr& medium) { medium_ = medium; }
    const QDTPMediumPtr& medium() const { return medium_; }

    // The version every request announces and every reply must carry; 0 in
    // the base.
    virtual int version() const { return 0; }
    // The highest version this client speaks.
    static int highestVersion() { return 8; }
    // A new protocol object of the version (3 to 8), without a medium; a
    // plain base object, whose every operation is unavailable, for any other
    // number.
    static SmartPtr<QDTPProtocolBase> protocol(int version);

    // One version negotiation through the medium: offers this object's
    // version (the highest when it has none) and gives the version the
    // server named, 3 for a server that predates negotiation, or -1 when no
    // reply header came back. Its reasons are appended to error.
    virtual int negotiate(ErrorPrivate& error);

#define QDTP_DECLARE_ONE_(name) virtual QDTP_ONE_SIGNATURE(name);
#define QDTP_DECLARE_LIST_(name) virtual QDTP_LIST_SIGNATURE(name);
    QDTP_PROTOCOL_OPERATIONS(QDTP_DECLARE_ONE_, QDTP_DECLARE_LIST_)
#undef QDTP_DECLARE_ONE_
#undef QDTP_DECLARE_LIST_

  protected:
    using Action = QD_API_QDTP_Action;

    // The trace line an operation of the class QDTPProtocol<protocol> writes
    // as it starts, under category: its name and the version spoken.
    void traceOperation_(const char* category, int protocol, const char* name) const;
    // The stream of the document an operation sends (streamOf), traced with
    // its length (className names the class in the line).
    static ContentPrivate* tracedStream_(const char* category, const char* className,
                                         const char* name, const QD_API_Content& content);

    // One exchange. Appends the reasons of a failure to error and gives
    // false; on true, error holds the server's reasons (to be judged by the
    // caller) and response's stream begins at the first result object.
    // header is set as soon as the reply's header block is read. content
    // (optional) goes after the request data and must have a known length.
    bool request_(int action, std::string_view requestData, ErrorPrivate& error,
                  QDTPResponsePtr& response, QDTPHeaderPtr& header, ContentPrivate* content);
    bool request_(int action, const RString& requestData, ErrorPrivate& error,
                  QDTPResponsePtr& response, QDTPHeaderPtr& header, ContentPrivate* content) {
        return request_(action, std::string_view(requestData.c_str(), size_t(requestData.length())),
                        error, response, header, content);
    }
    // Appends the request's header block to text: Version, Action,
    // ContentLength, empty line.
    virtual void make_header(const RString& actionName, long contentLength, std::string& text);
    // Reads one wire object into an incomplete object; the bytes after it
    // go back into the stream. True when the object is complete.
    virtual bool read_object_(ErrorPrivate& error, QDTPObject* object, ContentPrivate* stream);
    // Reads count Reason objects and appends their reasons to error.
    virtual bool read_n_reasons_(ErrorPrivate& error, long count, ContentPrivate* stream);
    // Reads count objects and appends them to objects (their type is not
    // looked at).
    virtual bool read_n_objects_(ErrorPrivate& error, QD_Private_ObjectField* objects, long count,
                                 ContentPrivate* stream);

    // The response readers: each reads on from where the last read stopped
    // and appends its reasons to error when the reply does not hold what is
    // expected.
    // The next object, which must be an Object; the empty object otherwise.
    virtual QD_Private_Object responseObject(ErrorPrivate& error, const QDTPResponsePtr& response);
    // An ObjectArray header and its objects, with the header's sort order
    // and the type information of info.
    virtual QD_Private_ObjectField responseObjects(ErrorPrivate& error,
                                                   const QDTPResponsePtr& response,
                                                   const QD_API_info_Out& info);
    // The next object, which must be a String; result unchanged otherwise.
    virtual bool responseString(ErrorPrivate& error, const QDTPResponsePtr& response,
                                QD_API_String& result);
    // An error travelling as a result: its reasons go to reasons, not to
    // error (unless reading them fails).
    virtual bool responseError(ErrorPrivate& error, const QDTPResponsePtr& response,
                               ErrorPrivate& reasons);
    // The next object as read, of whatever type.
    virtual QDTPObject responseObjectInternal(ErrorPrivate& error, const QDTPResponsePtr& response);
    // Reads the next object into object: true when it has the expected type
    // (isExpected tells, expected names it in the error), else the reason
    // of the unreadable or mistyped object goes to error.
    bool readResult_(ErrorPrivate& error, const QDTPResponsePtr& response,
                     bool (typedtext::WireObject::*isExpected)() const, const char* expected,
                     QDTPObject& object);

    // request_ for an operation: refuses a request holding an unsafe value
    // (reason 18 quoting the field) before anything is sent.
    bool exchange_(int action, const QDTPRequestData& request, ErrorPrivate& error,
                   QDTPResponsePtr& response, ContentPrivate* content = nullptr);

    // The common shapes of an operation: one exchange, then the results the
    // reply carries; the output's error holds every reason of both. A failed
    // exchange leaves the results empty. notes are reasons the operation
    // found before sending (a dropped field): they come first, so that they
    // never hide a failure that follows them.
    // No result: the reasons are the whole answer.
    template <class Out>
    Out noResult_(int action, const QDTPRequestData& request,
                  const ErrorPrivate& notes = ErrorPrivate()) {
        ErrorPrivate error(notes);
        QDTPResponsePtr response;
        exchange_(action, request, error, response);
        Out out;
        out.error = QD_API_Error::fromPrivate_(error);
        return out;
    }
    // One object (content: an optional document sent after the objects).
    template <class Out>
    Out objectResult_(int action, const QDTPRequestData& request, ContentPrivate* content = nullptr,
                      const ErrorPrivate& notes = ErrorPrivate()) {
        ErrorPrivate error(notes);
        QDTPResponsePtr response;
        Out out;
        // The result goes into the output's own object, which makes none.
        if (exchange_(action, request, error, response, content))
            out.object.impl_() = responseObject(error, response);
        out.error = QD_API_Error::fromPrivate_(error);
        return out;
    }
    // An object array.
    template <class Out>
    Out objectsResult_(int action, const QDTPRequestData& request, const QD_API_info_Out& info,
                       const ErrorPrivate& notes = ErrorPrivate()) {
        ErrorPrivate error(notes);
        QDTPResponsePtr response;
        Out out;
        if (exchange_(action, request, error, response))
            out.objects.impl_() = responseObjects(error, response, info);
        out.error = QD_API_Error::fromPrivate_(error);
        return out;
    }
    // A field the caller set that this version's request has no place for:
    // the operation still runs without it, and a warning quoting the
    // field's name tells the caller that the server never saw it.
    static void noteDropped(ErrorPrivate& notes, bool set, const char* field);
    // The stream of a content that is to be sent, or none for a content
    // without one.
    static ContentPrivate* streamOf(const QD_API_Content& content) {
        return content.hasStream_() ? &content.impl_() : nullptr;
    }

  private:
    // An emptied header object for the next reply's header block.
    QDTPHeaderPtr freshReplyHeader_();

    QDTPMediumPtr medium_;
    QDTPHeaderPtr replyHeader_;
};

typedef SmartPtr<QDTPProtocolBase> QDTPProtocolBasePtr;

#endif
