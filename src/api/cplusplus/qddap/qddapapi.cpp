#include "api/cplusplus/qddap/qddapapi.h"

#include <cerrno>

#include "api/cplusplus/private/content_multi.h"
#include "api/cplusplus/qddap/qddapaction.h"
#include "api/cplusplus/qddap/qddaperror.h"
#include "api/cplusplus/qddap/qddaprequest.h"
#include "api/cplusplus/qddap/qddapresponse.h"
#include "common/utils/nstr.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char* const kTrace = "QDDAP";

// A stream that keeps answering reads with nothing while not at its end is
// given up on after this many such reads in a row, rather than spun on.
const int kMaxEmptyReads = 1000;

// The request body: the wire texts of the input members in order, and the
// first attribute that cannot be written safely.
class RequestBody {
  public:
    template <class Value>
    RequestBody& operator<<(const Value& value) {
        const QDDAPObject object(value);
        if (unsafe_.isEmpty()) unsafe_ = object.unsafeField();
        text_ += object.text();
        return *this;
    }
    RequestBody& operator<<(int32_t value) { return *this << long(value); }
    // A password: its value never reaches a trace.
    struct Secret {
        const QD_API_String& value;
    };
    RequestBody& operator<<(const Secret& secret) {
        QDDAPObject object;
        object.markSecret();
        object.assign(secret.value);
        text_ += object.text();
        return *this;
    }

    const RString& text() const { return text_; }
    const RString& unsafe() const { return unsafe_; }

  private:
    RString text_;
    RString unsafe_;
};

RString leftOutOrText(int action, const RString& text) {
    if (action == QD_DAP_BIND) return "(left out: carries a password)";
    return QDDAPObject::traceText(text);
}

bool bytesLeft(const ContentPrivate& content) {
    // A content of unknown length (-1) has bytes left until it is at its end.
    if (content.length() < 0) return !content.eof();
    return content.length() - content.consumed() > 0;
}

}  // namespace

QD_DAP_API::QD_DAP_API(const QD_APIHolderPtr& api) : api_(api), buffer_(new char[kBufferSize]) {}

QD_DAP_API::~QD_DAP_API() {
    delete[] buffer_;
}

// ------------------------------------------------------------ the exchange

RString QD_DAP_API::make_header(const RString& actionName, int bodyLength) {
    const QDDAPRequest request(actionName, version(), bodyLength);
    const RString text = request.text();
    QD_TRACE(kTrace, "QD_DAP_API::make_header(" << actionName << ", " << bodyLength << "): @"
                                                << text << "@");
    return text;
}

bool QD_DAP_API::request_(int action, const RString& body, ErrorPrivate& error,
                          ContentPrivate& response) {
    QD_ASSERT(api_.get() != nullptr && api_->api != nullptr, "QD_DAP_API::request_(): no api_");
    const RString& actionName = QDDAPAction::name(action);
    QD_TRACE(kTrace, "QD_DAP_API::request_(" << actionName << ")");
    QD_TRACE("DEB", "QD_DAP_API::request_(): requestdata=@" << leftOutOrText(action, body) << "@");

    ContentImpl_Multi* message = new ContentImpl_Multi();
    const ContentImplPtr messagePtr(message);
    message->add(ContentPrivate(
        ContentImplPtr(new ContentImpl_RString(make_header(actionName, body.length()))), nullptr));
    message->add(ContentPrivate(ContentImplPtr(new ContentImpl_RString(body)), nullptr));
    message->commit();
    QD_API_qddap_In in;
    in.content = QD_API_Content(ContentPrivate(messagePtr, nullptr));

    QD_API_qddap_Out out = api_->api->qddap(in);
    if (out.error.error()) {
        QD_TRACE(kTrace, "QD_DAP_API::request_(): API::qddap() failed");
        error.add(out.error.impl_());
        error.add(QDDAPError::error(QDDAP_API_FAILED));
        return false;
    }
    // A connection that reports success without an answer stream has given
    // no answer at all: that is the server's fault, not a reason to stop.
    if (!out.content.hasStream_()) {
        QD_TRACE(kTrace, "QD_DAP_API::request_(): no answer content");
        error.add(QDDAPError::error(QDDAP_CONTENT_UNUSABLE, RString(), "no answer content"));
        return false;
    }
    if (!out.content.ok()) {
        QD_TRACE(kTrace, "QD_DAP_API::request_(): content not ok");
        error.add(out.error.impl_());
        error.add(QDDAPError::error(QDDAP_CONTENT_UNUSABLE));
        return false;
    }
    ContentPrivate content(out.content.impl_());
    QD_TRACE(kTrace, "QD_DAP_API::request_(): qddapcontent->length()="
                         << content.length()
                         << ", qddapcontent->consumed()=" << content.consumed());

    QDDAPResponse head;
    int lastRead = 0;
    int lastTaken = 0;
    int emptyReads = 0;
    while (!head.complete() && head.ok() && !content.error().error() && !content.eof()) {
        const int nread = content.read(buffer_, kBufferSize);
        if (nread < 0) break;
        if (nread == 0) {
            if (++emptyReads > kMaxEmptyReads) break;
            continue;
        }
        emptyReads = 0;
        QD_TRACE(kTrace, "QD_DAP_API::request_(QDDAPResponse): buffer_=@"
                             << QDDAPObject::traceText(RString(buffer_, nread)) << "@");
        lastRead = nread;
        lastTaken = head.add(buffer_, nread);
        QD_TRACE(kTrace, "QD_DAP_API::request_(QDDAPResponse): nread=" << nread << ", consumed="
                                                                       << lastTaken);
    }
    if (lastTaken < lastRead) {
        QD_TRACE(kTrace, "QD_DAP_API::request_(): putback " << lastRead - lastTaken << " bytes");
        content.putback(buffer_ + lastTaken, lastRead - lastTaken);
    }
    if (!head.ok()) {
        QD_TRACE(kTrace, "QD_DAP_API::request_(): couldn't read QDDAPResponse!");
        error.add(QDDAPError::error(QDDAP_BAD_HEAD));
        return false;
    }
    QD_TRACE(kTrace, "QD_DAP_API::request_(): QDDAPResponse=@" << head.text() << "@");
    if (head.status().isEmpty() || head.status()[0] != '2') {
        QD_TRACE(kTrace,
                 "QD_DAP_API::request_(): bad HTTP response code (" << head.status() << ")");
        error.add(QDDAPError::error(QDDAP_BAD_STATUS, head.status(), head.reason()));
        return false;
    }
    if (head.version() != version()) {
        QD_TRACE(kTrace, "QD_DAP_API::request_(): version negotiation error: otherside="
                             << head.version() << ", we have " << version());
        error.add(QDDAPError::error(QDDAP_VERSION_MISMATCH, int(head.version()), version()));
        return false;
    }
    const long reasonCount = head.reasonCount();
    if (reasonCount > 0) {
        QDDAPObject header;
        if (!read_object_(error, header, content)) {
            QD_TRACE(kTrace, "QD_DAP_API::request_(): couldn't read ReasonHeader");
            error.add(QDDAPError::error(QDDAP_NO_ERROR_HEADER));
            return false;
        }
        if (!header.isError()) {
            QD_TRACE(kTrace, "QD_DAP_API::request_(): couldn't parse ReasonHeader");
            error.add(
                QDDAPError::error(QDDAP_BAD_ERROR_BLOCK, RString(), "couldn't parse ReasonHeader"));
            return false;
        }
        if (header.count() != reasonCount) {
            QD_TRACE(kTrace, "QD_DAP_API::request_(): ReasonCount ("
                                 << header.count() << ") doesn't match Header (" << reasonCount
                                 << ")");
            error.add(QDDAPError::error(QDDAP_BAD_ERROR_BLOCK, RString(),
                                        "ReasonCount doesn't match Header"));
            return false;
        }
        QD_TRACE(kTrace, "QD_DAP_API::request_(): going to read " << reasonCount << " reasons");
        if (!read_n_reasons_(error, int(reasonCount), content)) {
            QD_TRACE(kTrace, "QD_DAP_API::request_(): couldn't read reason objects");
            error.add(QDDAPError::error(QDDAP_BAD_ERROR_BLOCK, RString(),
                                        "couldn't read reason objects"));
            return false;
        }
        if (!bytesLeft(content) && error.error()) {
            QD_TRACE(kTrace,
                     "QD_DAP_API::request_(): got an error and no more content left -> return "
                     "false");
            return false;
        }
    }
    response = content;
    return true;
}

bool QD_DAP_API::read_object_(ErrorPrivate& error, QDDAPObject& object, ContentPrivate& content) {
    QD_TRACE(kTrace, "QD_DAP_API::read_object_()");
    if (!object.ok()) {
        const RString why("QD_DAP_API::read_object_(): object not ok!");
        QD_TRACE(kTrace, why);
        error.add(QDDAPError::warning(QDDAP_OBJECT_REFUSED, why));
        return false;
    }
    if (object.complete()) {
        const RString why("QD_DAP_API::read_object_(): object already complete!");
        QD_TRACE(kTrace, why);
        error.add(QDDAPError::warning(QDDAP_OBJECT_REFUSED, why));
        return false;
    }
    int lastRead = 0;
    int lastErrno = 0;
    while (object.ok() && !object.complete() && !content.eof()) {
        errno = 0;
        const int nread = content.read(buffer_, kBufferSize);
        lastErrno = errno;
        lastRead = nread;
        QD_TRACE(kTrace, "QD_DAP_API::read_object_(): read returned " << nread << "!");
        if (nread <= 0) {
            QD_TRACE(kTrace, "QD_DAP_API::read_object_(): error or EOF while reading object");
            error.add(QDDAPError::warning(QDDAP_OBJECT_ENDED, nread, lastErrno));
            return false;
        }
        QD_TRACE("DEB", "QD_DAP_API::read_object_(): buffer=@"
                            << QDDAPObject::traceText(RString(buffer_, nread)) << "@");
        const int taken = object.add(buffer_, nread);
        if (taken < 0 || taken > nread) {
            QD_FAIL((RString("QD_DAP_API::read_object_(): bad nwrite: nread=") +
                     NString(nread, "%ld") + ", nwrite=" + NString(taken, "%ld"))
                        .c_str());
        }
        if (taken < nread) {
            if (!object.complete()) {
                QD_FAIL((RString("QD_DAP_API::read_object_(): oops, I want to putback ") +
                         NString(nread - taken, "%ld") + " bytes, but object is not complete!")
                            .c_str());
            }
            QD_TRACE(kTrace, "QD_DAP_API::read_object_(): putback " << nread - taken << " bytes");
            content.putback(buffer_ + taken, nread - taken);
        }
    }
    if (object.complete()) return true;
    QD_TRACE(kTrace, "QD_DAP_API::read_object_(2): error or EOF while reading object");
    error.add(QDDAPError::warning(QDDAP_OBJECT_ENDED, lastRead, lastErrno));
    return false;
}

bool QD_DAP_API::read_n_reasons_(ErrorPrivate& error, int count, ContentPrivate& content) {
    for (int i = 0; i < count; ++i) {
        QDDAPObject object;
        if (!read_object_(error, object, content)) return false;
        if (!object.isReason()) {
            QD_TRACE(kTrace, "QD_DAP_API::read_n_reasons_(): wrong type: " << object.type());
            error.add(QDDAPError::warning(QDDAP_WRONG_TYPE, typedtext::kTypeReason, object.type()));
            return false;
        }
        error.add(object.makeReason().impl_());
    }
    return true;
}

bool QD_DAP_API::read_n_objects_(ErrorPrivate& error, QD_Private_ObjectField& array, int count,
                                 ContentPrivate& content) {
    for (int i = 0; i < count; ++i) {
        QDDAPObject object;
        if (!read_object_(error, object, content)) return false;
        array.objects.append(QD_Private_Object(object.data(), true));
    }
    return true;
}

bool QD_DAP_API::responseObjectInternal_(ErrorPrivate& error, ContentPrivate& content,
                                         QDDAPObject& object) {
    QD_ASSERT(content.impl().get() != nullptr,
              "QD_DAP_API::responseObjectInternal_(): ContentPrivate not ok");
    QD_TRACE(kTrace, "QD_DAP_API::responseObjectInternal_()");
    if (read_object_(error, object, content)) {
        QD_TRACE(kTrace, "QD_DAP_API::responseObjectInternal_(): type=" << object.type());
        return true;
    }
    QD_TRACE(kTrace, "QD_DAP_API::responseObjectInternal_(): couldn't read object");
    error.add(QDDAPError::error(QDDAP_OBJECT_UNREADABLE));
    return false;
}

QD_Private_Object QD_DAP_API::responseObject_(ErrorPrivate& error, ContentPrivate& content) {
    QD_ASSERT(content.impl().get() != nullptr,
              "QD_DAP_API::responseObject_(): ContentPrivate not ok");
    QD_TRACE(kTrace, "QD_DAP_API::responseObject_()");
    QDDAPObject object;
    if (!read_object_(error, object, content)) {
        QD_TRACE(kTrace, "QD_DAP_API::responseObject_(): couldn't read object");
        error.add(QDDAPError::error(QDDAP_OBJECT_UNREADABLE));
        return QD_Private_Object();
    }
    if (object.isObject()) return QD_Private_Object(object.data(), true);
    QD_TRACE(kTrace, "QD_DAP_API::responseObject_(): object is not of type Object ("
                         << object.type() << ")");
    error.add(QDDAPError::error(QDDAP_WRONG_TYPE, typedtext::kTypeObject, object.type()));
    return QD_Private_Object();
}

bool QD_DAP_API::responseOfType_(ErrorPrivate& error, ContentPrivate& content, QDDAPObject& object,
                                 const RString& type, const char* caller) {
    QD_ASSERT(content.impl().get() != nullptr,
              (RString("QD_DAP_API::") + caller + "(): ContentPrivate not ok").c_str());
    QD_TRACE(kTrace, "QD_DAP_API::" << caller << "()");
    if (responseObjectInternal_(error, content, object) && object.type() == type) return true;
    QD_TRACE(kTrace, "QD_DAP_API::" << caller << "(): object is not of type " << type << " ("
                                    << object.type() << ")");
    error.add(QDDAPError::error(QDDAP_WRONG_TYPE, type, object.type()));
    return false;
}

QD_Private_ObjectField QD_DAP_API::responseObjects_(ErrorPrivate& error, ContentPrivate& content) {
    QD_Private_ObjectField array;
    QDDAPObject header;
    if (!responseOfType_(error, content, header, typedtext::kTypeObjectArray, "responseObjects_"))
        return array;
    const long count = header.count();
    QD_TRACE(kTrace, "QDDAPObject::responseObjects_(): going to read " << count << " objects");
    if (!read_n_objects_(error, array, int(count), content)) {
        QD_TRACE(kTrace, "QD_DAP_API::responseObjects_(): read_n_objects_ failed!");
        error.add(QDDAPError::error(QDDAP_OBJECT_UNREADABLE));
    }
    return array;
}

bool QD_DAP_API::responseString_(ErrorPrivate& error, ContentPrivate& content, QD_API_String& out) {
    QDDAPObject object;
    if (!responseOfType_(error, content, object, typedtext::kTypeString, "responseString_"))
        return false;
    out = object.makeString();
    return true;
}

bool QD_DAP_API::responseStringArray_(ErrorPrivate& error, ContentPrivate& content,
                                      QD_API_StringArray& out) {
    QDDAPObject object;
    if (!responseOfType_(error, content, object, typedtext::kTypeStringArray,
                         "responseStringArray_"))
        return false;
    out = object.makeStringArray();
    return true;
}

// ----------------------------------------------------------- the operations

namespace {

QD_API_ObjectArray arrayOf(const QD_Private_ObjectField& field) {
    QD_API_ObjectArray array;
    array.impl_() = field;
    return array;
}

}  // namespace

// One operation: its request, then the parts of its answer read in order.
// The first part that fails is traced, and no later part is read.
class QD_DAP_API::Call {
  public:
    // Whether a failed listing lets the next part be read all the same.
    enum AfterFailure { kStop, kReadOn };

    Call(QD_DAP_API& api, const char* name) : api_(api), name_(name) {}

    // Sends the request; false (and the rest skipped) when it failed.
    bool start(int action, const RequestBody& body) {
        QD_TRACE(kTrace, "QD_DAP_API::" << name_ << "()");
        QD_ASSERT(api_.api_.get() != nullptr,
                  (RString("QD_DAP_API::") + name_ + "(): no api_").c_str());
        if (!body.unsafe().isEmpty()) {
            QD_TRACE(kTrace, "QD_DAP_API::" << name_ << "(): line feed in " << body.unsafe());
            error_.add(QDDAPError::error(QDDAP_UNSAFE_VALUE, RString(), body.unsafe()));
            return false;
        }
        if (api_.request_(action, body.text(), error_, response_)) return true;
        QD_TRACE(kTrace, "QD_DAP_API::" << name_ << "(): request_ failed");
        return false;
    }

    // An "ObjectArray" / "Object": it fails when the operation's error
    // holds an error afterwards (the server's reasons count too).
    Call& objects(QD_API_ObjectArray& out, const char* what, AfterFailure after = kStop) {
        if (stopped_) return *this;
        out = arrayOf(api_.responseObjects_(error_, response_));
        return checkError(what, after);
    }
    Call& object(QD_API_Object& out, const char* what) {
        if (stopped_) return *this;
        out = QD_API_Object(api_.responseObject_(error_, response_));
        return checkError(what, kStop);
    }
    // A "String" / "StringArray": it fails when it could not be read.
    Call& string(QD_API_String& out, const char* what) {
        if (!stopped_ && !api_.responseString_(error_, response_, out)) stop(what);
        return *this;
    }
    Call& strings(QD_API_StringArray& out, const char* what) {
        if (!stopped_ && !api_.responseStringArray_(error_, response_, out)) stop(what);
        return *this;
    }
    // The user_data the server hands back, the last part of every answer.
    void userData(QD_API_Object& out) {
        if (!stopped_) out = QD_API_Object(api_.responseObject_(error_, response_));
    }

    bool failed() const { return stopped_; }
    QD_API_Error result() const { return QD_API_Error::fromPrivate_(error_); }

  private:
    Call& checkError(const char* what, AfterFailure after) {
        if (error_.error()) {
            QD_TRACE(kTrace, "QD_DAP_API::" << name_ << "(): error after reading " << what);
            stopped_ = after == kStop;
        }
        return *this;
    }
    void stop(const char* what) {
        QD_TRACE(kTrace, "QD_DAP_API::" << name_ << "(): error after reading " << what);
        stopped_ = true;
    }

    QD_DAP_API& api_;
    const char* name_;
    ErrorPrivate error_;
    ContentPrivate response_;
    bool stopped_ = false;
};

// Every operation in one entry of this table: the request's members in wire
// order, then the answer's parts in order. user_data ends every request and
// every answer. After a failed request no part is read and the output keeps
// its defaults.
#define QD_DAP_API_OPERATION_(name, action, request, ...)                \
    QD_DAP_##name##_Out QD_DAP_API::name(const QD_DAP_##name##_In& in) { \
        QD_DAP_##name##_Out out;                                         \
        Call call(*this, #name);                                         \
        if (call.start(action, RequestBody() request << in.user_data)) { \
            __VA_ARGS__;                                                 \
            call.userData(out.user_data);                                \
        }                                                                \
        out.error = call.result();                                       \
        return out;                                                      \
    }

// clang-format off
QD_DAP_API_OPERATION_(bind, QD_DAP_BIND, << in.uid << RequestBody::Secret{in.password})
// The groups are read even when the users failed.
QD_DAP_API_OPERATION_(search, QD_DAP_SEARCH, << in.searchstring << in.attributeselector,
                      call.objects(out.users, "users", Call::kReadOn).objects(out.groups, "groups"))
QD_DAP_API_OPERATION_(getUsers, QD_DAP_GETUSERS, << in.attributeselector << in.searchstring,
                      call.objects(out.users, "ObjectField"))
QD_DAP_API_OPERATION_(getGroups, QD_DAP_GETGROUPS, << in.attributeselector << in.searchstring,
                      call.objects(out.groups, "ObjectField"))
QD_DAP_API_OPERATION_(navigate, QD_DAP_NAVIGATE, << in.gid,
                      call.string(out.gid, "gid").strings(out.uids, "uids")
                          .strings(out.gids, "gids"))
QD_DAP_API_OPERATION_(getUser, QD_DAP_GETUSER, << in.uid << in.attributeselector,
                      call.object(out.user, "user"))
QD_DAP_API_OPERATION_(getGroup, QD_DAP_GETGROUP, << in.gid << in.attributeselector,
                      call.object(out.group, "group"))
QD_DAP_API_OPERATION_(userInGroups, QD_DAP_USERINGROUPS, << in.uid << in.gids)
QD_DAP_API_OPERATION_(getParentGroups, QD_DAP_GETPARENTGROUPS, << in.uid << in.gid << in.mode,
                      call.strings(out.gids, "gids"))
QD_DAP_API_OPERATION_(addUser, QD_DAP_ADDUSER, << in.uid << in.parentgid << in.userattributes)
QD_DAP_API_OPERATION_(addGroup, QD_DAP_ADDGROUP, << in.gid << in.parentgid << in.groupattributes)
QD_DAP_API_OPERATION_(changeUser, QD_DAP_CHANGEUSER, << in.uid << in.changecommands)
QD_DAP_API_OPERATION_(changeGroup, QD_DAP_CHANGEGROUP, << in.gid << in.changecommands)
QD_DAP_API_OPERATION_(deleteUser, QD_DAP_DELETEUSER, << in.uid)
QD_DAP_API_OPERATION_(deleteGroup, QD_DAP_DELETEGROUP, << in.gid)
QD_DAP_API_OPERATION_(addUserToGroup, QD_DAP_ADDUSERTOGROUP, << in.uid << in.parentgid)
QD_DAP_API_OPERATION_(addGroupToGroup, QD_DAP_ADDGROUPTOGROUP, << in.gid << in.parentgid)
QD_DAP_API_OPERATION_(removeUserFromGroup, QD_DAP_REMOVEUSERFROMGROUP, << in.uid << in.parentgid)
QD_DAP_API_OPERATION_(removeGroupFromGroup, QD_DAP_REMOVEGROUPFROMGROUP, << in.gid << in.parentgid)
// All five or nothing: a failure drops what was read before it (and the
// user_data after it is not read).
QD_DAP_API_OPERATION_(stat, QD_DAP_STAT, ,
                      call.string(out.dbtype, "dbType")
                          .strings(out.usersearchablefields, "userSearchables")
                          .strings(out.groupsearchablefields, "groupSearchables")
                          .string(out.uservisualization, "userVisualization")
                          .string(out.groupvisualization, "groupVisualization");
                      if (call.failed()) out = QD_DAP_stat_Out())
// clang-format on
#undef QD_DAP_API_OPERATION_
