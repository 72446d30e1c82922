#include "api/qdtp/qdtpheader.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/ordale/objrecord.h"
#include "common/utils/qdassert.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

const RStringConstant QDTP_FIELD_VERSION("Version");
const RStringConstant QDTP_FIELD_ACTION("Action");
const RStringConstant QDTP_FIELD_CONTENTLENGTH("ContentLength");
const RStringConstant QDTP_FIELD_REASONCOUNT("ReasonCount");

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

// Where a field's value lies (see QDTPHeader::field): the rest of the first
// line that starts with the name and '=', where that is not empty, else of
// the first that starts with the name and ':'; an empty span when there is
// none. Read in place and in one pass: a reply header is looked at several
// times.
void findFieldValue(const RString& data, const RString& name, int& valueStart, int& valueEnd) {
    valueStart = valueEnd = 0;
    const char* const text = data.c_str();
    const int length = data.length();
    const int nameLength = name.length();
    bool equalsSeen = false;  // the first '=' line came, with an empty value
    bool colonSeen = false;
    for (int start = 0; start < length;) {
        const void* newline = std::memchr(text + start, '\n', size_t(length - start));
        const int end = newline ? int(static_cast<const char*>(newline) - text) : length;
        if (end - start > nameLength &&
            std::memcmp(text + start, name.c_str(), size_t(nameLength)) == 0) {
            const char separator = text[start + nameLength];
            const int value = start + nameLength + 1;
            if (separator == '=' && !equalsSeen) {
                if (end > value) {
                    valueStart = value;
                    valueEnd = end;
                    return;
                }
                equalsSeen = true;
                if (colonSeen) return;
            } else if (separator == ':' && !colonSeen) {
                colonSeen = true;
                valueStart = value;
                valueEnd = end;
                if (equalsSeen) return;
            }
        }
        start = end + 1;
    }
}

// A field's value read as strtol does. A short value is read from a copy on
// the stack, so that strtol stops at its end.
long fieldNumber(const RString& data, const RString& name) {
    int start = 0, end = 0;
    findFieldValue(data, name, start, end);
    const int count = end - start;
    const char* const value = data.c_str() + start;
    // An absent field (a reply without reasons has no ReasonCount) reads as
    // strtol reads an empty text.
    if (count == 0) return 0;
    // Plain digits, the usual value, are read here; anything else as strtol
    // reads it.
    if (count <= 18 &&
        std::all_of(value, value + count, [](char c) { return c >= '0' && c <= '9'; })) {
        long number = 0;
        for (int i = 0; i < count; ++i) number = number * 10 + (value[i] - '0');
        return number;
    }
    char digits[32];
    if (count >= int(sizeof digits))
        return std::strtol(RString(data.c_str() + start, count).c_str(), nullptr, 10);
    std::memcpy(digits, data.c_str() + start, size_t(count));
    digits[count] = '\0';
    return std::strtol(digits, nullptr, 10);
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
    int start = 0, end = 0;
    findFieldValue(data_, name, start, end);
    return RString(data_.c_str() + start, end - start);
}

long QDTPHeader::version() const {
    return fieldNumber(data_, QDTP_FIELD_VERSION);
}

RString QDTPHeader::versionString() const {
    return field(QDTP_FIELD_VERSION);
}

long QDTPHeader::reasonCount() const {
    return fieldNumber(data_, QDTP_FIELD_REASONCOUNT);
}

long QDTPHeader::contentLength() const {
    return fieldNumber(data_, QDTP_FIELD_CONTENTLENGTH);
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
    setVersion(decimal_text(version));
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
    addField_(QDTP_FIELD_CONTENTLENGTH, decimal_text(length),
              "QDTPHeader::setContentLength(): already set");
}

void QDTPHeader::setReasonCount(long count) {
    addField_(QDTP_FIELD_REASONCOUNT, decimal_text(count),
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
    std::string text;
    appendQDTPRequestHeader(text, version, QD_API_QDTP_Action::name(action), contentLength);
    return RString(text.data(), int(text.size()));
}

void appendQDTPRequestHeader(std::string& text, long version, const RString& actionName,
                             long contentLength) {
    // The block is written in place behind the text in one step, numbers
    // and all, then the text is cut to what was written.
    static constexpr char kVersion[] = "Version=";
    static constexpr char kAction[] = "\nAction=";
    static constexpr char kContentLength[] = "\nContentLength=";
    static constexpr char kEnd[] = "\n\n";
    const size_t kMostDigits = 20;  // a long with its sign
    const size_t name = size_t(actionName.length());
    const size_t start = text.size();
    text.resize(start + sizeof kVersion + sizeof kAction + sizeof kContentLength + sizeof kEnd +
                name + 2 * kMostDigits);
    char* out = &text[start];
    char* const end = &text[0] + text.size();
    const auto put = [&out](const char* bytes, size_t length) {
        std::memcpy(out, bytes, length);
        out += length;
    };
    put(kVersion, sizeof kVersion - 1);
    out = std::to_chars(out, end, version).ptr;
    put(kAction, sizeof kAction - 1);
    put(actionName.c_str(), name);
    put(kContentLength, sizeof kContentLength - 1);
    out = std::to_chars(out, end, contentLength).ptr;
    put(kEnd, sizeof kEnd - 1);
    text.resize(size_t(out - &text[0]));
}
