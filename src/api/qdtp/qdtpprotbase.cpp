#include "api/qdtp/qdtpprotbase.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "api/cplusplus/private/content_multi.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/qdtp/qdtpprot8.h"
#include "api/qdtp/qdtpproterror.h"
#include "api/qdtp/qdtpreplybody.h"
#include "common/utils/qdassert.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

namespace {

const char* const kCategory = "QDTPPROTBASE";
// The bytes of a request's header block besides the action's name: the
// field names, two numbers and the line ends.
const size_t kHeaderBlockRoom = 80;
// The most storage the request text keeps for the next request.
const size_t kKeptTextRoom = 64 * 1024;

// A reason's positions are 32 bits wide: a larger number from a reply is
// clamped rather than wrapped into another value.
int clampToInt(long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int(value);
}

// A reply whose connection failed inside it says so after the reader's own
// reason: the exchange broke on the way, which is more than a malformed
// reply (an uploader takes it for a lost server).
void addReplyBreak(ErrorPrivate& error, ContentPrivate* stream) {
    QDTPReplyBody* body = dynamic_cast<QDTPReplyBody*>(stream->impl().get());
    if (body != nullptr) error.add(body->takeFailure());
}

void assertResponse(const QDTPResponsePtr& response, const char* reader) {
    if (response.ok()) return;
    const RString text = RString("QDTPProtocolBase::") + reader + "(): QDTPResponsePtr not ok";
    QD_FAIL(text.c_str());
}

// The start of a reader of a reply's results: its trace line, and the
// check that there is a reply.
void startReading(const QDTPResponsePtr& response, const char* reader) {
    QD_TRACE(kCategory, "QDTPProtocolBase::" << reader << "()");
    assertResponse(response, reader);
}

// The answer of an operation this version does not carry.
template <class Out>
Out notImplemented(const char* name) {
    Out out;
    out.error = QD_API_Error::fromPrivate_(makeQDTPError(QDTP_NOT_IMPLEMENTED, RString(name)));
    return out;
}

}  // namespace

// ------------------------------------------------------------ request data

namespace {

// Room for the objects of a usual request, so that the text is made in one
// piece of storage.
const size_t kRequestDataRoom = 256;
// The type lines of the objects a request writes itself, each one piece:
// QDTP_TYPE_KEY and the type's name.
const char kStringTypeLine[] = "QD_API_QDTP_TYPE=String\n";
const char kStringArrayTypeLine[] = "QD_API_QDTP_TYPE=StringArray\n";

// The storage of the last request's text, kept for the thread's next one.
std::string& spareRequestText() {
    thread_local std::string spare;
    return spare;
}

}  // namespace

// A request's text is made in the storage the thread's last request left,
// and gives its own back at its end (that of a usual request only, never
// that of the largest).
QDTPRequestData::QDTPRequestData() {
    text_.swap(spareRequestText());
    text_.clear();
    text_.reserve(kRequestDataRoom);
}

QDTPRequestData::QDTPRequestData(const QDTPRequestData& other)
    : text_(other.text_), unsafeField_(other.unsafeField_) {}

QDTPRequestData& QDTPRequestData::operator=(const QDTPRequestData& other) {
    text_ = other.text_;
    unsafeField_ = other.unsafeField_;
    return *this;
}

QDTPRequestData::~QDTPRequestData() {
    if (text_.capacity() <= kKeptTextRoom) spareRequestText().swap(text_);
}

void QDTPRequestData::append_(const RString& text) {
    text_.append(text.c_str(), size_t(text.length()));
}

QDTPRequestData& QDTPRequestData::append_(const QDTPObject& object) {
    return append_(object.serialize(), object.unsafeField());
}

QDTPRequestData& QDTPRequestData::append_(const RString& text, const RString& unsafeField) {
    if (unsafeField_.isEmpty()) unsafeField_ = unsafeField;
    append_(text);
    return *this;
}

// Strings and string arrays go straight into the request, without an
// object of their own: the type line, each escaped text and a line feed (an
// empty text gives no line), the empty line; the bytes QDTPObject(value)
// serializes to.
void QDTPRequestData::appendStringLine_(const RString& text) {
    if (text.isEmpty()) return;
    const size_t length = size_t(text.length());
    // A text without a line feed or a backslash, the usual one, goes in as
    // it is.
    if (std::memchr(text.c_str(), '\n', length) == nullptr &&
        std::memchr(text.c_str(), '\\', length) == nullptr) {
        text_.append(text.c_str(), length);
    } else {
        RString line(text);
        typedtext::escape(line);
        append_(line);
    }
    text_ += '\n';
}

QDTPRequestData& QDTPRequestData::add(const QD_API_String& value) {
    text_.append(kStringTypeLine, sizeof kStringTypeLine - 1);
    appendStringLine_(value.impl_());
    text_ += '\n';
    return *this;
}

QDTPRequestData& QDTPRequestData::add(const QD_API_StringArray& value) {
    text_.append(kStringArrayTypeLine, sizeof kStringArrayTypeLine - 1);
    for (int i = 0; i < value.count(); ++i) {
        QD_API_String element;
        if (value.string(i, element)) appendStringLine_(element.impl_());
    }
    text_ += '\n';
    return *this;
}

QDTPRequestData& QDTPRequestData::add(const QD_API_Object& value) {
    return append_(QDTPObject(value));
}

QDTPRequestData& QDTPRequestData::add(long value) {
    return append_(QDTPObject(value));
}

QDTPRequestData& QDTPRequestData::add(const QD_API_Error& value) {
    const QDTPObjectField field(value);
    return append_(field.all(), field.unsafeField());
}

// ------------------------------------------------- versions and negotiation

QDTPProtocolBasePtr QDTPProtocolBase::protocol(int version) {
    QD_TRACE(kCategory,
             "QDTPProtocolBase::protocol(): highest " << highestVersion() << ", asked " << version);
    switch (version) {
        case 3:
            return QDTPProtocolBasePtr(new QDTPProtocol3());
        case 4:
            return QDTPProtocolBasePtr(new QDTPProtocol4());
        case 5:
            return QDTPProtocolBasePtr(new QDTPProtocol5());
        case 6:
            return QDTPProtocolBasePtr(new QDTPProtocol6());
        case 7:
            return QDTPProtocolBasePtr(new QDTPProtocol7());
        case 8:
            return QDTPProtocolBasePtr(new QDTPProtocol8());
        default:
            QD_TRACE(kCategory,
                     "QDTPProtocolBase::protocol(): unknown protocol version " << version);
            return QDTPProtocolBasePtr(new QDTPProtocolBase());
    }
}

int QDTPProtocolBase::negotiate(ErrorPrivate& error) {
    const int offered = version() != 0 ? version() : highestVersion();
    QDTPResponsePtr response;
    QDTPHeaderPtr header;
    if (!request_(QD_API_QDTP_Action::VERSIONNEGOTIATION, RString(), error, response, header,
                  nullptr))
        QD_TRACE(kCategory, "QDTPProtocolBase::negotiate(): exchange reported a failure");
    if (!header.ok()) return -1;
    const long answered = header->version();
    // A server from before negotiation answers the unknown action with its
    // error 5 under the version it was asked for: it speaks version 3.
    const UniversalError& reasons = error.reasons();
    if (error.error() && reasons.count() > 0 && reasons[0].source() == QDTP_SOURCE_SERVER &&
        reasons[0].code() == 5 && answered == offered)
        return 3;
    QD_TRACE(kCategory, "QDTPProtocolBase::negotiate(): server names "
                            << answered << (answered == offered ? " (as offered)" : ""));
    return clampToInt(answered);
}

// ------------------------------------------------------- default operations

#define QDTP_DEFINE_ONE_(name)                                              \
    QD_API_##name##_Out QDTPProtocolBase::name(const QD_API_##name##_In&) { \
        return notImplemented<QD_API_##name##_Out>(#name);                  \
    }
#define QDTP_DEFINE_LIST_(name)                                           \
    QD_API_##name##_Out QDTPProtocolBase::name(const QD_API_##name##_In&, \
                                               const QD_API_info_Out&) {  \
        return notImplemented<QD_API_##name##_Out>(#name);                \
    }
QDTP_PROTOCOL_OPERATIONS(QDTP_DEFINE_ONE_, QDTP_DEFINE_LIST_)
#undef QDTP_DEFINE_ONE_
#undef QDTP_DEFINE_LIST_

void QDTPProtocolBase::traceOperation_(const char* category, int protocol, const char* name) const {
    QD_TRACE(category, "QDTPProtocol" << protocol << "::" << name << "(): version " << version());
}

ContentPrivate* QDTPProtocolBase::tracedStream_(const char* category, const char* className,
                                                const char* name, const QD_API_Content& content) {
    ContentPrivate* stream = streamOf(content);
    QD_TRACE(category, className << "::" << name << "(): content of "
                                 << (stream ? stream->length() : 0) << " bytes");
    return stream;
}

void QDTPProtocolBase::noteDropped(ErrorPrivate& notes, bool set, const char* field) {
    if (!set) return;
    QD_TRACE(kCategory, "QDTPProtocolBase: field " << field << " is not sent in this version");
    notes.add(makeQDTPWarning(QDTP_FIELD_DROPPED, RString(field)));
}

// ------------------------------------------------------------ the exchange

void QDTPProtocolBase::make_header(const RString& actionName, long contentLength,
                                   std::string& text) {
    const size_t start = text.size();
    appendQDTPRequestHeader(text, version(), actionName, contentLength);
    QD_TRACE(kCategory, "QDTPProtocolBase::make_header(): " << text.substr(start));
}

bool QDTPProtocolBase::exchange_(int action, const QDTPRequestData& request, ErrorPrivate& error,
                                 QDTPResponsePtr& response, ContentPrivate* content) {
    if (!request.unsafeField().isEmpty()) {
        QD_TRACE(kCategory, "QDTPProtocolBase: request refused, unsafe value in "
                                << request.unsafeField().c_str());
        error.add(makeQDTPError(QDTP_UNSAFE_VALUE, request.unsafeField()));
        return false;
    }
    QDTPHeaderPtr header;
    return request_(action, request.text(), error, response, header, content);
}

bool QDTPProtocolBase::request_(int action, std::string_view requestData, ErrorPrivate& error,
                                QDTPResponsePtr& response, QDTPHeaderPtr& header,
                                ContentPrivate* content) {
    const RString& name = QD_API_QDTP_Action::name(action);
    QD_TRACE(kCategory, "QDTPProtocolBase::request_(" << name.c_str() << ")");
    QD_TRACE(
        "DEB",
        "QDTPProtocolBase::request_(): data: "
            << QDTPObject::traceText(RString(requestData.data(), int(requestData.size()))).c_str());
    QD_ASSERT(medium_.ok(), "QDTPProtocolBase::request_(): no medium");

    // The header block and the request data leave as one text, handed to
    // the medium as it is; a document follows it as a part of its own.
    // Its storage serves every request of the thread: the medium has sent
    // or copied the text before it returns.
    thread_local std::string text;
    text.clear();
    text.reserve(kHeaderBlockRoom + size_t(name.length()) + requestData.size());
    make_header(name, long(requestData.size()), text);
    text.append(requestData.data(), requestData.size());
    if (content == nullptr || !content->impl().ok()) {
        response = medium_->qdtp(std::string_view(text));
    } else {
        // A content that could not be opened (a file that cannot be read)
        // is never sent as an empty document.
        if (content->error().error()) {
            error.add(content->error());
            return false;
        }
        const int length = content->length();
        if (length < 0) {
            error.add(makeQDTPError(QDTP_CONTENT_LENGTH_UNKNOWN, length, 0));
            return false;
        }
        ContentImplPtr body(new ContentImpl_RString(RString(text.data(), int(text.size()))));
        SmartPtr<ContentImpl_Multi> parts(new ContentImpl_Multi());
        parts->add(ContentPrivate(body, nullptr));
        parts->add(*content);
        parts->commit();
        response = medium_->qdtp(ContentImplPtr(parts.get()));
    }
    // The storage kept is that of a usual request, not of the largest.
    if (text.capacity() > kKeptTextRoom) std::string().swap(text);
    if (!response.ok()) {
        const RString text = RString("QDTPProtocolBase::request_(") + name + "): response not ok!";
        QD_FAIL(text.c_str());
    }
    if (response->error.error()) {
        error.add(response->error);
        return false;
    }
    ContentPrivate* stream = &response->content;
    if (!stream->impl().ok() || stream->eof()) {
        error.add(makeQDTPError(QDTP_REPLY_WITHOUT_HEADER));
        return false;
    }

    // Read straight into the header, which bounds its size; the caller sees
    // it only once it is read whole.
    const QDTPHeaderPtr block = freshReplyHeader_();
    if (!read_object_(error, block.get(), stream) || block->tooLarge()) {
        error.add(makeQDTPError(QDTP_HEADER_UNREADABLE));
        return false;
    }
    header = block;
    QD_TRACE(kCategory, "QDTPProtocolBase::request_(): reply header: " << block->data().c_str());

    const long replyVersion = header->version();
    if (replyVersion != version()) {
        error.add(makeQDTPError(QDTP_VERSION_MISMATCH, clampToInt(replyVersion), version()));
        return false;
    }

    const long count = header->reasonCount();
    if (count > kMaxReasons) {
        error.add(makeQDTPError(QDTP_REASONS_UNUSABLE, RString("ReasonCount exceeds 10000")));
        return false;
    }
    if (count > 0) {
        QDTPObject reasonHeader;
        if (!read_object_(error, &reasonHeader, stream)) {
            error.add(makeQDTPError(QDTP_NO_ERROR_HEADER));
            return false;
        }
        if (!reasonHeader.isError()) {
            error.add(makeQDTPError(QDTP_REASONS_UNUSABLE, RString("couldn't parse ReasonHeader")));
            return false;
        }
        if (reasonHeader.count() != count) {
            error.add(
                makeQDTPError(QDTP_REASONS_UNUSABLE, RString("ReasonCount doesn't match Header")));
            return false;
        }
    }
    if (!read_n_reasons_(error, count, stream)) {
        error.add(makeQDTPError(QDTP_REASONS_UNUSABLE, RString("couldn't read reason objects")));
        return false;
    }
    // Whatever the caller reads next, results or a document, counts from
    // the first byte after the last reason.
    stream->impl()->catchupLength();
    return true;
}

// The header object of the last reply is read into again, unless a caller
// still holds it.
QDTPHeaderPtr QDTPProtocolBase::freshReplyHeader_() {
    if (replyHeader_.ok() && replyHeader_->refcount() == 1)
        replyHeader_->clear();
    else
        replyHeader_ = QDTPHeaderPtr(new QDTPHeader());
    return replyHeader_;
}

// -------------------------------------------------------------- the readers

bool QDTPProtocolBase::read_object_(ErrorPrivate& error, QDTPObject* object,
                                    ContentPrivate* stream) {
    if (object->complete()) {
        error.add(makeQDTPWarning(QDTP_OBJECT_COMPLETE,
                                  RString("QDTPProtocolBase::read_object_(): object already "
                                          "complete!")));
        return true;
    }
    // A protocol object is made for every operation: the buffer lives only
    // while an object is read.
    char buffer[kReadBufferSize];
    int n = 0;
    while (!object->complete() && !stream->eof()) {
        n = stream->read(buffer, kReadBufferSize);
        QD_TRACE(kCategory, "QDTPProtocolBase::read_object_(): read " << n << " bytes");
        if (n <= 0) {
            error.add(makeQDTPWarning(QDTP_OBJECT_DATA_ENDED, n, errno));
            addReplyBreak(error, stream);
            return false;
        }
        QD_TRACE("DEB", "QDTPProtocolBase::read_object_(): "
                            << QDTPObject::traceText(RString(buffer, n)).c_str());
        const int taken = object->add(buffer, n);
        if (taken > n) {
            const RString text = RString("QDTPProtocolBase::read_object_(): bad nwrite: nread=") +
                                 decimal_text(n) + ", nwrite=" + decimal_text(taken);
            QD_FAIL(text.c_str());
        }
        if (taken < n) {
            if (!object->complete()) {
                const RString text =
                    RString("QDTPProtocolBase::read_object_(): oops, I want to putback ") +
                    decimal_text(n - taken) + " bytes, but object is not complete!";
                QD_FAIL(text.c_str());
            }
            stream->putback(buffer + taken, n - taken);
        }
    }
    if (object->complete()) return true;
    error.add(makeQDTPWarning(QDTP_OBJECT_DATA_ENDED, n, errno));
    addReplyBreak(error, stream);
    return false;
}

bool QDTPProtocolBase::read_n_reasons_(ErrorPrivate& error, long count, ContentPrivate* stream) {
    for (long i = 0; i < count; ++i) {
        QDTPObject object;
        if (!read_object_(error, &object, stream)) return false;
        if (!object.isReason()) {
            QD_TRACE(kCategory, "QDTPProtocolBase::read_n_reasons_(): object "
                                    << i << " has type " << object.type().c_str());
            return false;
        }
        error.add(object.makeReason());
    }
    return true;
}

bool QDTPProtocolBase::read_n_objects_(ErrorPrivate& error, QD_Private_ObjectField* objects,
                                       long count, ContentPrivate* stream) {
    for (long i = 0; i < count; ++i) {
        QDTPObject object;
        if (!read_object_(error, &object, stream)) return false;
        objects->objects.append(QD_Private_Object(object.data(), true));
    }
    return true;
}

// ---------------------------------------------------- the response readers

bool QDTPProtocolBase::readResult_(ErrorPrivate& error, const QDTPResponsePtr& response,
                                   bool (typedtext::WireObject::*isExpected)() const,
                                   const char* expected, QDTPObject& object) {
    if (!read_object_(error, &object, &response->content)) {
        error.add(makeQDTPError(QDTP_RESULT_UNREADABLE));
        return false;
    }
    if ((object.*isExpected)()) return true;
    error.add(makeQDTPError(
        QDTP_WRONG_TYPE, RString("expected type is ") + expected + ", type was " + object.type()));
    return false;
}

QD_Private_Object QDTPProtocolBase::responseObject(ErrorPrivate& error,
                                                   const QDTPResponsePtr& response) {
    startReading(response, "responseObject");
    QDTPObject object;
    if (!readResult_(error, response, &QDTPObject::isObject, "Object", object))
        return QD_Private_Object();
    return QD_Private_Object(object.data(), true);
}

QD_Private_ObjectField QDTPProtocolBase::responseObjects(ErrorPrivate& error,
                                                         const QDTPResponsePtr& response,
                                                         const QD_API_info_Out& info) {
    assertResponse(response, "responseObjects");
    QD_Private_ObjectField field;
    const QDTPObject header = responseObjectInternal(error, response);
    if (!header.isObjectArray()) {
        error.add(makeQDTPError(
            QDTP_WRONG_TYPE, RString("expected type is ObjectArray, type was ") + header.type()));
        return field;
    }
    const long count = header.count();
    QD_TRACE(kCategory, "QDTPProtocolBase::responseObjects(): count "
                            << count << ", sort order " << header.sortOrder().c_str());
    field.params.setSortOrder(header.sortOrder(), header.sortOrderStrong());
    field.params.setTypeInfo(info.typeinfo.impl_().attributes(), false);
    if (!read_n_objects_(error, &field, count, &response->content))
        error.add(makeQDTPError(QDTP_RESULT_UNREADABLE));
    return field;
}

bool QDTPProtocolBase::responseString(ErrorPrivate& error, const QDTPResponsePtr& response,
                                      QD_API_String& result) {
    startReading(response, "responseString");
    QDTPObject object;
    if (!readResult_(error, response, &QDTPObject::isString, "String", object)) return false;
    result = object.makeString();
    return true;
}

bool QDTPProtocolBase::responseError(ErrorPrivate& error, const QDTPResponsePtr& response,
                                     ErrorPrivate& reasons) {
    startReading(response, "responseError");
    QDTPObject header;
    if (!read_object_(error, &header, &response->content)) {
        error.add(makeQDTPError(QDTP_NO_ERROR_HEADER));
        return false;
    }
    if (!header.isError()) {
        error.add(makeQDTPError(QDTP_REASONS_UNUSABLE, RString("couldn't parse ReasonHeader")));
        return false;
    }
    const long count = header.count();
    QD_TRACE(kCategory, "QDTPProtocolBase::responseError(): count " << count);
    // Each reason is read and kept, so the count is held to the limit of a
    // reply's own reasons.
    if (count <= kMaxReasons && read_n_reasons_(reasons, count, &response->content)) return true;
    error.add(reasons);
    error.add(makeQDTPError(QDTP_REASONS_UNUSABLE, RString("couldn't read reason objects")));
    return false;
}

QDTPObject QDTPProtocolBase::responseObjectInternal(ErrorPrivate& error,
                                                    const QDTPResponsePtr& response) {
    startReading(response, "responseObjectInternal");
    QDTPObject object;
    if (!read_object_(error, &object, &response->content))
        error.add(makeQDTPError(QDTP_RESULT_UNREADABLE));
    QD_TRACE(kCategory,
             "QDTPProtocolBase::responseObjectInternal(): type " << object.type().c_str());
    return object;
}
