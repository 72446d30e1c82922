#ifndef QD_TESTS_API_QDTP_QDTPSCRIPTED_H
#define QD_TESTS_API_QDTP_QDTPSCRIPTED_H

// A medium that answers from a script instead of a server, and the wire
// texts the protocol tests build their replies from. The medium keeps every
// body it was asked to send, so a test sees exactly what would have gone
// out; it can hand a reply out one byte per read, as a slow connection
// would.

#include <algorithm>
#include <string>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_stringarray.h"
#include "api/qdtp/qdtpmedium.h"
#include "api/qdtp/qdtpprot3.h"
#include "common/utils/sortedarray.h"
#include "support/bytes.h"

// A reply body that gives at most one byte per read.
class OneByteContent : public ContentImpl_RString {
  public:
    explicit OneByteContent(const RString& text) : ContentImpl_RString(text) {}
    int read(char* buffer, int n) override {
        return ContentImpl_RString::read(buffer, n > 0 ? 1 : n);
    }
};

class ScriptedMedium : public QDTPMedium {
  public:
    bool open(const RString&, int) override { return true; }
    bool setproxy(const RString&, int) override { return true; }
    QDTPIdentifyResponsePtr identify(const RString&, const RString&) override {
        return QDTPIdentifyResponsePtr(new QDTPIdentifyResponse(ErrorPrivate()));
    }
    QDTPResponsePtr qdtp(const ContentImplPtr& body) override {
        std::string bytes;
        for (int i = 0; i < 1000000 && !body->eof(); ++i) {
            char piece[512];
            const int n = body->read(piece, int(sizeof piece));
            if (n <= 0) break;
            bytes.append(piece, size_t(n));
        }
        sent.push_back(bytes);
        if (failure.reasons().count() > 0) return QDTPResponsePtr(new QDTPResponse(failure));
        const RString text = rs(reply);
        ContentImplPtr content(oneByteReads ? new OneByteContent(text)
                                            : new ContentImpl_RString(text));
        QDTPResponsePtr response(new QDTPResponse(ContentPrivate(content, nullptr)));
        response->error = warnings;
        return response;
    }

    std::string reply;          // the body of every reply
    ErrorPrivate failure;       // when it holds reasons, the reply is this failure
    ErrorPrivate warnings;      // reasons that come with a reply body
    bool oneByteReads = false;  // hand the reply out one byte per read
    std::vector<std::string> sent;
};

// The protocol of version 3 with the exchange and the readers open to tests.
class ProbeProtocol : public QDTPProtocol3 {
  public:
    using QDTPProtocolBase::read_n_objects_;
    using QDTPProtocolBase::read_n_reasons_;
    using QDTPProtocolBase::read_object_;
    using QDTPProtocolBase::request_;
    using QDTPProtocolBase::responseError;
    using QDTPProtocolBase::responseObject;
    using QDTPProtocolBase::responseObjectInternal;
    using QDTPProtocolBase::responseObjects;
    using QDTPProtocolBase::responseString;
};

// ------------------------------------------------------------- wire texts

inline std::string wire(const std::string& type, const std::string& lines = "") {
    return "QD_API_QDTP_TYPE=" + type + "\n" + lines + "\n";
}
inline std::string wireString(const std::string& value) {
    return wire("String", value.empty() ? "" : value + "\n");
}
inline std::string wireInteger(long value) {
    return wire("Integer", std::to_string(value) + "\n");
}

// A reply's header block; reasons < 0 leaves ReasonCount out.
inline std::string replyHeader(int version, int reasons = -1,
                               const std::string& action = "QD_API_QDTP_OBJECT") {
    std::string text =
        "Version=" + std::to_string(version) + "\nAction=" + action + "\nContentLength=0\n";
    if (reasons >= 0) text += "ReasonCount=" + std::to_string(reasons) + "\n";
    return text + "\n";
}

inline std::string errorHeader(long count) {
    return wire("Error", "Count=" + std::to_string(count) + "\n");
}

// A server reason (module 10002); type 0 error, 1 warning.
inline std::string serverReason(int code, int type, const std::string& quote = "") {
    return wire("Reason", "QD_Reason_source=10002\nQD_Reason_sourcename=gateway\nQD_Reason_code=" +
                              std::to_string(code) +
                              "\nQD_Reason_xpos=0\nQD_Reason_ypos=0\nQD_Reason_zpos=0\n"
                              "QD_Reason_line=0\nQD_Reason_quote=" +
                              quote + "\nQD_Reason_file=\nQD_Reason_isunrolled=0\nQD_Reason_type=" +
                              std::to_string(type) + "\n");
}

// The header block and objects of a request as the client must send it.
inline std::string requestBody(int version, const std::string& action, const std::string& objects) {
    return "Version=" + std::to_string(version) + "\nAction=" + action +
           "\nContentLength=" + std::to_string(objects.size()) + "\n\n" + objects;
}

// ------------------------------------------------------------- API values

// The strings in the order given (QD_API_StringArray's own insert sorts).
inline QD_API_StringArray stringArray(const std::vector<std::string>& values) {
    SortedArray<RString> strings;
    for (const std::string& value : values) strings.append(rs(value));
    return QD_API_StringArray(strings);
}

inline QD_API_Object objectOf(const std::string& record) {
    return QD_API_Object(QD_Private_Object(rs(record), true));
}

#endif
