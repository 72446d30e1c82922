#include "api/qdtp/qdtpobject.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_objectarray.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"
#include "common/ordale/objrecord.h"
#include "common/utils/charset.h"
#include "common/utils/qdassert.h"
#include "common/utils/sortedarray.h"
#include "common/utils/verbose.h"

const RString QDTP_TYPE_STRING("String");
const RString QDTP_TYPE_STRINGARRAY("StringArray");
const RString QDTP_TYPE_OBJECT("Object");
const RString QDTP_TYPE_REASON("Reason");
const RString QDTP_TYPE_INTEGER("Integer");
const RString QDTP_TYPE_OBJECTARRAY("ObjectArray");
const RString QDTP_TYPE_ERROR("Error");
const RString QDTP_TYPE_KEY("QD_API_QDTP_TYPE=");
const RString QDTP_COUNT_KEY("Count=");
const RString QDTP_SORTORDER_KEY("SortOrder=");
const RString QDTP_SORTORDERSTRONG_KEY("SortOrderStrong=");

namespace {

const char* const kCategory = "QDTPOBJECT";

// The eleven lines of a Reason object, in the order they are written.
const char* const kReasonSource = "QD_Reason_source=";
const char* const kReasonSourceName = "QD_Reason_sourcename=";
const char* const kReasonCode = "QD_Reason_code=";
const char* const kReasonXPos = "QD_Reason_xpos=";
const char* const kReasonYPos = "QD_Reason_ypos=";
const char* const kReasonZPos = "QD_Reason_zpos=";
const char* const kReasonLine = "QD_Reason_line=";
const char* const kReasonQuote = "QD_Reason_quote=";
const char* const kReasonFile = "QD_Reason_file=";
const char* const kReasonUnrolled = "QD_Reason_isunrolled=";
const char* const kReasonType = "QD_Reason_type=";

// The whole long: the 32-bit number formatter would wrap a larger value
// into another number.
RString decimal(long value) {
    const std::string text = std::to_string(value);
    return RString(text.data(), int(text.size()));
}

// strtol in base 10: leading blanks skipped, reading stops at the first
// character that is not a digit, no digits give 0.
long number(const RString& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

// Reason record fields are 32 bits wide; a larger number is clamped rather
// than wrapped into another value.
int32_t number32(const RString& text) {
    const long value = number(text);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

RString escaped(const RString& text) {
    RString copy(text);
    QDTPObject::escapeString(copy);
    return copy;
}

RString unescaped(const RString& text) {
    RString copy(text);
    QDTPObject::unescapeString(copy);
    return copy;
}

RString line(const char* key, const RString& value) {
    RString text(key);
    text += value;
    text += '\n';
    return text;
}

bool holdsLineFeed(const RString& text) {
    return text.index('\n') >= 0;
}

void assertType(bool ok, const char* what, const RString& type) {
    if (ok) return;
    const RString text = RString(what) + type + ")";
    QD_FAIL(text.c_str());
}

// A name that marks a password: it holds "passw" or "pwd" in any letter case.
bool marksPassword(const RString& name) {
    RString lower(name);
    lower.toLower();
    return lower.findEnd("passw") >= 0 || lower.findEnd("pwd") >= 0;
}

}  // namespace

// ----------------------------------------------------------------- QDTPObject

QDTPObject::QDTPObject() = default;

QDTPObject::QDTPObject(const QDTPObject& other)
    : RefCountedBase(other),
      RefCountedMTSafe(other),
      data_(other.data_),
      type_(other.type()),
      complete_(other.complete_),
      scanner_(other.scanner_),
      tooLarge_(other.tooLarge_),
      maxBytes_(other.maxBytes_),
      unsafeField_(other.unsafeField_) {}

QDTPObject& QDTPObject::operator=(const QDTPObject& other) {
    data_ = other.data_;
    type_ = other.type();
    complete_ = other.complete_;
    scanner_ = other.scanner_;
    tooLarge_ = other.tooLarge_;
    maxBytes_ = other.maxBytes_;
    unsafeField_ = other.unsafeField_;
    return *this;
}

QDTPObject::QDTPObject(const QD_API_String& value) {
    assign(value);
}
QDTPObject::QDTPObject(const QD_API_StringArray& value) {
    assign(value);
}
QDTPObject::QDTPObject(const QD_API_Object& value) {
    assign(value);
}
QDTPObject::QDTPObject(const QD_API_Reason& value) {
    assign(value);
}
QDTPObject::QDTPObject(long value) {
    assign(value);
}

QDTPObject::~QDTPObject() = default;

void QDTPObject::clear() {
    data_ = RString();
    type_ = RString();
    complete_ = false;
    scanner_.reset();
    tooLarge_ = false;
    unsafeField_ = RString();
}

void QDTPObject::noteUnsafe_(const RString& field, const RString& value) {
    if (unsafeField_.isEmpty() && holdsLineFeed(value)) unsafeField_ = field;
}

// ------------------------------------------------------------------- assign

void QDTPObject::assign(const QD_API_String& value) {
    clear();
    const RString text = escaped(value.impl_());
    if (!text.isEmpty()) {
        data_ = text;
        data_ += '\n';
    }
    complete_ = true;
    setTypeString();
}

void QDTPObject::assign(const QD_API_StringArray& value) {
    clear();
    for (int i = 0; i < value.count(); ++i) {
        QD_API_String element;
        if (!value.string(i, element)) continue;
        const RString text = escaped(element.impl_());
        if (text.isEmpty()) continue;
        data_ += text;
        data_ += '\n';
    }
    complete_ = true;
    setTypeStringArray();
}

void QDTPObject::assign(const QD_API_Object& value) {
    clear();
    const Attributes& attributes = value.impl_().attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const AttributeEntry& entry = attributes.entry(i);
        noteUnsafe_(entry.name(), entry.name());
        for (int v = 0; v < entry.count(); ++v) noteUnsafe_(entry.name(), entry.value(v));
    }
    data_ = attributes.toRecord();
    complete_ = true;
    setTypeObject();
}

void QDTPObject::assign(const QD_API_Reason& value) {
    clear();
    const UniversalErrorEntry& reason = value.impl_();
    noteUnsafe_(RString(kReasonSourceName), reason.sourceName());
    data_ += line(kReasonSource, decimal(reason.source()));
    data_ += line(kReasonSourceName, reason.sourceName());
    data_ += line(kReasonCode, decimal(reason.code()));
    data_ += line(kReasonXPos, decimal(reason.xPos()));
    data_ += line(kReasonYPos, decimal(reason.yPos()));
    data_ += line(kReasonZPos, decimal(reason.zPos()));
    data_ += line(kReasonLine, decimal(reason.line()));
    data_ += line(kReasonQuote, escaped(reason.quote()));
    data_ += line(kReasonFile, escaped(reason.file()));
    data_ += line(kReasonUnrolled, reason.unrolled() ? "1" : "0");
    data_ += line(kReasonType, decimal(reason.type()));
    complete_ = true;
    setTypeReason();
}

void QDTPObject::assign(long value) {
    clear();
    data_ = line("", decimal(value));
    complete_ = true;
    setTypeInteger();
}

// --------------------------------------------------------------------- make

QD_API_String QDTPObject::makeString() const {
    assertType(isString(), "QDTPObject::makeString(): this is not a String (type=", type_);
    if (!complete_) return QD_API_String();
    RString text = data_.isEmpty() ? data_ : data_.substring(0, data_.length() - 2);
    unescapeString(text);
    return QD_API_String(text);
}

QD_API_StringArray QDTPObject::makeStringArray() const {
    assertType(isStringArray(),
               "QDTPObject::makeStringArray(): this is not a StringArray (type=", type_);
    if (!complete_) return QD_API_StringArray();
    CharSet lineEnds;
    lineEnds.set("\r\n", 2);
    SortedArray<RString> strings;
    int position = 0;
    RString token;
    while (data_.nextToken(position, lineEnds, token)) {
        unescapeString(token);
        strings.append(token);
    }
    return QD_API_StringArray(strings);
}

QD_API_Object QDTPObject::makeObject() const {
    assertType(isObject(), "QDTPObject::makeObject(): this is not an Object (type=", type_);
    if (!complete_) return QD_API_Object();
    return QD_API_Object(QD_Private_Object(data_, true));
}

UniversalErrorEntry QDTPObject::makeReason() const {
    assertType(isReason(), "QDTPObject::makeReason(): this is not a Reason (type=", type_);
    if (!complete_) return UniversalErrorEntry();
    RString source, sourceName, code, xPos, yPos, zPos, lineNumber, quote, file, unrolled, type;
    const bool whole =
        findValue(data_, kReasonSource, source) &&
        findValue(data_, kReasonSourceName, sourceName) && findValue(data_, kReasonCode, code) &&
        findValue(data_, kReasonXPos, xPos) && findValue(data_, kReasonYPos, yPos) &&
        findValue(data_, kReasonZPos, zPos) && findValue(data_, kReasonLine, lineNumber) &&
        findValue(data_, kReasonQuote, quote) && findValue(data_, kReasonFile, file) &&
        findValue(data_, kReasonUnrolled, unrolled) && findValue(data_, kReasonType, type);
    if (!whole) return UniversalErrorEntry();
    UniversalErrorEntry reason;
    reason.setSource(number32(source))
        .setSourceName(sourceName)
        .setCode(number32(code))
        .setXPos(number32(xPos))
        .setYPos(number32(yPos))
        .setZPos(number32(zPos))
        .setLine(number32(lineNumber))
        .setQuote(unescaped(quote))
        .setFile(unescaped(file))
        .setUnrolled(number(unrolled) != 0)
        .setType(number32(type));
    return reason;
}

long QDTPObject::makeInteger() const {
    assertType(isInteger(), "QDTPObject::makeInteger(): this is not an Integer (type=", type_);
    if (!complete_) return -1;
    return number(data_);
}

// ------------------------------------------------------------- header lines

long QDTPObject::count() const {
    RString value;
    if (!findValue(data_, QDTP_COUNT_KEY, value)) return -1;
    return number(value);
}

RString QDTPObject::sortOrder() const {
    RString value;
    findValue(data_, QDTP_SORTORDER_KEY, value);
    return value;
}

bool QDTPObject::sortOrderStrong() const {
    RString value;
    return findValue(data_, QDTP_SORTORDERSTRONG_KEY, value);
}

bool QDTPObject::appendHeaderLine_(const RString& key, const RString& value) {
    RString present;
    if (findValue(data_, key, present)) {
        QD_TRACE(kCategory, "QDTPObject: " << key.c_str() << " already set");
        return false;
    }
    if (!data_.isEmpty() && data_[data_.length() - 1] != '\n') {
        QD_TRACE(kCategory, "QDTPObject: incomplete last line!");
        return false;
    }
    data_ += key;
    data_ += value;
    data_ += '\n';
    return true;
}

bool QDTPObject::setCount(long count) {
    return appendHeaderLine_(QDTP_COUNT_KEY, decimal(count));
}

bool QDTPObject::setSortOrder(const RString& sortOrder) {
    noteUnsafe_(QDTP_SORTORDER_KEY, sortOrder);
    return appendHeaderLine_(QDTP_SORTORDER_KEY, sortOrder);
}

bool QDTPObject::setSortOrderStrong(bool strong) {
    if (!strong) return true;
    return appendHeaderLine_(QDTP_SORTORDERSTRONG_KEY, "1");
}

// ---------------------------------------------------------------- wire text

RString QDTPObject::serialize() const {
    RString text(QDTP_TYPE_KEY);
    text += type_;
    text += '\n';
    text += data_;
    text += '\n';
    return text;
}

int QDTPObject::add(const RString& text) {
    return add(text.c_str(), text.length());
}

int QDTPObject::add(const char* bytes, int n) {
    if (complete_ || n <= 0) return 0;
    std::string taken;
    bool ended = false;
    const int consumed =
        scanner_.scan(bytes, n, data_.isEmpty() || data_[data_.length() - 1] == '\n', taken, ended);
    if (long(data_.length()) + long(taken.size()) > long(maxBytes_)) {
        QD_TRACE(kCategory, "QDTPObject::add(): object exceeds " << maxBytes_ << " bytes");
        clear();
        tooLarge_ = true;
        complete_ = true;
        return consumed;
    }
    data_.append(taken.data(), int(taken.size()));
    if (ended) {
        complete_ = true;
        takeTypeLine_();
    }
    return consumed;
}

// The type line must be the object's first line. An object without one (or
// with one further down, which is malformed) completes with an empty type,
// so that every is test fails and its reader reports it.
void QDTPObject::takeTypeLine_() {
    if (!data_.startsWith(QDTP_TYPE_KEY)) {
        QD_TRACE("DEB|QDTPOBJECT", "QDTPObject::add(complete): couldn't determine type!");
        return;
    }
    int end = data_.index('\n');
    if (end < 0) end = data_.length();
    type_ = data_.substring(QDTP_TYPE_KEY.length(), end - 1);
    data_ = data_.substring(end + 1);
}

// ----------------------------------------------------------------- escaping

bool QDTPObject::escapeString(RString& text) {
    return typedtext::escape(text);
}

// True whenever the text held a backslash: the text was rebuilt, even when
// it reads the same.
bool QDTPObject::unescapeString(RString& text) {
    bool sawBackslash = false;
    typedtext::unescape(text, &sawBackslash);
    return sawBackslash;
}

RString QDTPObject::traceText(const RString& record) {
    RString out;
    int start = 0;
    while (start < record.length()) {
        int end = record.index(start, '\n');
        if (end < 0) end = record.length();
        const RString current = record.substring(start, end - 1);
        const int equals = current.index('=');
        if (equals > 0 && marksPassword(current.substring(0, equals - 1))) {
            out += current.substring(0, equals);
            out += "*****";
        } else {
            out += current;
        }
        if (end < record.length()) out += '\n';
        start = end + 1;
    }
    return out;
}

// ------------------------------------------------------------ QDTPObjectField

QDTPObjectField::QDTPObjectField(const QD_API_ObjectArray& objects) {
    assign(objects);
}

QDTPObjectField::QDTPObjectField(const QD_API_Error& error) {
    assign(error);
}

QDTPObjectField::~QDTPObjectField() = default;

void QDTPObjectField::assign(const QD_API_ObjectArray& objects) {
    for (int i = 0; i < objects.count(); ++i) {
        QD_API_Object object;
        if (objects.object(i, object)) append(QDTPObject(object));
    }
    header_.clear();
    header_.setTypeObjectArray();
    header_.setCount(count());
    const QD_Private_SortParams& params = objects.impl_().params;
    header_.setSortOrder(params.sortOrder());
    header_.setSortOrderStrong(params.sortOrderStrong());
}

void QDTPObjectField::assign(const QD_API_Error& error) {
    for (int i = 0; i < error.count(); ++i) {
        QD_API_Reason reason;
        if (error.reason(i, reason)) append(QDTPObject(reason));
    }
    header_.clear();
    header_.setTypeError();
    header_.setCount(count());
}

RString QDTPObjectField::all() const {
    RString text = header_.serialize();
    for (const QDTPObject& element : *this) text += element.serialize();
    return text;
}

RString QDTPObjectField::unsafeField() const {
    if (!header_.unsafeField().isEmpty()) return header_.unsafeField();
    for (const QDTPObject& element : *this)
        if (!element.unsafeField().isEmpty()) return element.unsafeField();
    return RString();
}
