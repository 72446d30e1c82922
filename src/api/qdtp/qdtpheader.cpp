#include "api/qdtp/qdtpheader.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/ordale/objrecord.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

const RString QDTP_FIELD_VERSION("Version");
const RString QDTP_FIELD_ACTION("Action");
const RString QDTP_FIELD_CONTENTLENGTH("ContentLength");
const RString QDTP_FIELD_REASONCOUNT("ReasonCount");

namespace {

const char* const kActionNames[QD_API_QDTP_Action::kCount] = {
    "QD_API_QDTP_UNKNOWN",
    "QD_API_QDTP_USER",
    "QD_API_QDTP_CHILDREN",
    "QD_API_QDTP_PARENTS",
    "QD_API_QDTP_OBJECT",
    "QD_API_QDTP_MOVE",
    "QD_API_QDTP_LINK",
    "QD_API_QDTP_COPY",
    "QD_API_QDTP_REMOVE",
    "QD_API_QDTP_SRCANCHORS",
    "QD_API_QDTP_DSTANCHORS",
    "QD_API_QDTP_REPLACE",
    "QD_API_QDTP_INSERT",
    "QD_API_QDTP_CONTENT",
    "QD_API_QDTP_LOCK",
    "QD_API_QDTP_UNLOCK",
    "QD_API_QDTP_CHECKIN",
    "QD_API_QDTP_CHECKOUT",
    "QD_API_QDTP_REVERT",
    "QD_API_QDTP_HISTORY",
    "QD_API_QDTP_FIND",
    "QD_API_QDTP_INFO",
    "QD_API_QDTP_QDSTAT",
    "QD_API_QDTP_DCSTAT",
    "QD_API_QDTP_DBSTAT",
    "QD_API_QDTP_FTSTAT",
    "QD_API_QDTP_USERLIST",
    "QD_API_QDTP_DSTOFSRCANCHOR",
    "QD_API_QDTP_SRCSOFDST",
    "QD_API_QDTP_OBJECTBYANCHOR",
    "QD_API_QDTP_VERSIONNEGOTIATION",
    "QD_API_QDTP_LINKVERSION",
    "QD_API_QDTP_INSERTVERSION",
    "QD_API_QDTP_REMOVEVERSION",
    "QD_API_QDTP_CONFIGURATIONHISTORY",
    "QD_API_QDTP_SAVECONFIGURATION",
    "QD_API_QDTP_RESTORECONFIGURATION",
    "QD_API_QDTP_MERGECONFIGURATION",
    "QD_API_QDTP_REPLACEVERSION",
    "QD_API_QDTP_FREEVERSION",
    "QD_API_QDTP_REMOVECONFIGURATION",
    "QD_API_QDTP_STARTPROGRESS",
    "QD_API_QDTP_ENDPROGRESS",
    "QD_API_QDTP_SETPROGRESS",
    "QD_API_QDTP_GETPROGRESS",
    "QD_API_QDTP_QDDAP",
    "QD_API_QDTP_SETCOMMITTEDVERSION",
    "QD_API_QDTP_SERVER_LIST",
};

// The names as strings, built on first use.
const RString* actionNames() {
    static const RString* const names = [] {
        RString* table = new RString[QD_API_QDTP_Action::kCount];
        for (int i = 0; i < QD_API_QDTP_Action::kCount; ++i) table[i] = kActionNames[i];
        return table;
    }();
    return names;
}

// The rest of the first line that starts with name and separator; "" when
// no line does. Read in place: a reply header is looked at several times.
RString lineValue(const RString& data, const RString& name, char separator) {
    const char* const text = data.c_str();
    const int length = data.length();
    const int nameLength = name.length();
    for (int start = 0; start < length;) {
        const void* newline = std::memchr(text + start, '\n', size_t(length - start));
        const int end = newline ? int(static_cast<const char*>(newline) - text) : length;
        if (end - start > nameLength && text[start + nameLength] == separator &&
            std::memcmp(text + start, name.c_str(), size_t(nameLength)) == 0) {
            const int valueStart = start + nameLength + 1;
            return RString(text + valueStart, end - valueStart);
        }
        start = end + 1;
    }
    return RString();
}

}  // namespace

// ------------------------------------------------------- QD_API_QDTP_Action

int QD_API_QDTP_Action::action(const RString& name) {
    QD_TRACE("QDTPOBJECT", "QD_API_QDTP_Action::action(" << name.c_str() << ")");
    RString upper(name);
    upper.toUpper();
    const RString* names = actionNames();
    for (int code = 1; code < kCount; ++code)
        if (upper == names[code]) return code;
    return UNKNOWN;
}

const RString& QD_API_QDTP_Action::name(int code) {
    const RString* names = actionNames();
    if (code < 1 || code >= kCount) return names[UNKNOWN];
    return names[code];
}

// --------------------------------------------------------------- QDTPHeader

QDTPHeader::QDTPHeader() {
    setMaxBytes(kMaxBytes);
}

QDTPHeader::QDTPHeader(const QDTPObject& object) : QDTPObject(object) {}

RString QDTPHeader::field(const RString& name) const {
    RString value = lineValue(data_, name, '=');
    if (value.isEmpty()) value = lineValue(data_, name, ':');
    return value;
}

long QDTPHeader::version() const {
    return std::strtol(field(QDTP_FIELD_VERSION).c_str(), nullptr, 10);
}

RString QDTPHeader::versionString() const {
    return field(QDTP_FIELD_VERSION);
}

long QDTPHeader::reasonCount() const {
    return std::strtol(field(QDTP_FIELD_REASONCOUNT).c_str(), nullptr, 10);
}

long QDTPHeader::contentLength() const {
    return std::strtol(field(QDTP_FIELD_CONTENTLENGTH).c_str(), nullptr, 10);
}

RString QDTPHeader::actionName() const {
    return field(QDTP_FIELD_ACTION);
}

int QDTPHeader::action() const {
    if (action_ == 0) action_ = QD_API_QDTP_Action::action(actionName());
    return action_;
}

void QDTPHeader::addField_(const RString& name, const RString& value, const char* assertion) {
    RString present;
    QD_ASSERT(!findValue(data_, name, present), assertion);
    RString line(name);
    line += "=";
    line += value;
    line += '\n';
    add(line);
}

void QDTPHeader::setVersion(long version) {
    setVersion(qdtpDecimal(version));
}

void QDTPHeader::setVersion(const RString& version) {
    addField_(QDTP_FIELD_VERSION, version, "QDTPHeader::setVersion(): already set");
}

void QDTPHeader::setAction(int code) {
    setAction(QD_API_QDTP_Action::name(code));
}

void QDTPHeader::setAction(const RString& name) {
    addField_(QDTP_FIELD_ACTION, name, "QDTPHeader::setAction(): already set");
}

void QDTPHeader::setContentLength(long length) {
    addField_(QDTP_FIELD_CONTENTLENGTH, qdtpDecimal(length),
              "QDTPHeader::setContentLength(): already set");
}

void QDTPHeader::setReasonCount(long count) {
    addField_(QDTP_FIELD_REASONCOUNT, qdtpDecimal(count),
              "QDTPHeader::setReasonCount(): already set");
}

RString QDTPHeader::serialize() const {
    RString text(data_);
    text += '\n';
    return text;
}

void QDTPHeader::clear() {
    QDTPObject::clear();
    action_ = 0;
}

RString makeQDTPRequestHeader(long version, int action, long contentLength) {
    RString text("Version=");
    text += qdtpDecimal(version);
    text += "\nAction=";
    text += QD_API_QDTP_Action::name(action);
    text += "\nContentLength=";
    text += qdtpDecimal(contentLength);
    text += "\n\n";
    return text;
}
