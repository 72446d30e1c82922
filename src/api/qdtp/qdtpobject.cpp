#include "api/qdtp/qdtpobject.h"

#include <strings.h>

#include <climits>
#include <cstdlib>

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
#include "common/utils/str.h"
#include "common/utils/verbose.h"

const RStringConstant QDTP_TYPE_KEY("QD_API_QDTP_TYPE=");
const RStringConstant QDTP_COUNT_KEY("Count=");
const RStringConstant QDTP_SORTORDER_KEY("SortOrder=");
const RStringConstant QDTP_SORTORDERSTRONG_KEY("SortOrderStrong=");

namespace {

const char* const kCategory = "QDTPOBJECT";

using namespace typedtext::reasonkey;
using typedtext::assertType;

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

}  // namespace

// ----------------------------------------------------------------- QDTPObject

QDTPObject::QDTPObject() = default;

QDTPObject::QDTPObject(const QDTPObject& other)
    : RefCountedMTSafe(other), WireObject(other), maxBytes_(other.maxBytes_) {}

QDTPObject& QDTPObject::operator=(const QDTPObject& other) {
    WireObject::operator=(other);
    maxBytes_ = other.maxBytes_;
    return *this;
}

QDTPObject::~QDTPObject() = default;

void QDTPObject::noteUnsafe_(const RString& field, const RString& value) {
    if (unsafeField_.isEmpty() && holdsLineFeed(value)) unsafeField_ = field;
}

// ------------------------------------------------------------------- assign

// The type is one of the shared type names: a request's objects make no
// string of their own for it.

void QDTPObject::assign(const QD_API_String& value) {
    clear();
    setStringData(value.impl_());
    complete_ = true;
    type_ = typedtext::kTypeString;
}

void QDTPObject::assign(const QD_API_StringArray& value) {
    clear();
    for (int i = 0; i < value.count(); ++i) {
        QD_API_String element;
        if (value.string(i, element)) appendStringLine(element.impl_());
    }
    complete_ = true;
    type_ = typedtext::kTypeStringArray;
}

void QDTPObject::assign(const QD_API_Object& value) {
    clear();
    setAttributeData(value.impl_().attributes());
    complete_ = true;
    type_ = typedtext::kTypeObject;
}

void QDTPObject::assign(const QD_API_Reason& value) {
    clear();
    const UniversalErrorEntry& reason = value.impl_();
    noteUnsafe_(RString(kSourceName), reason.sourceName());
    data_ += line(kSource, decimal_text(reason.source()));
    data_ += line(kSourceName, reason.sourceName());
    data_ += line(kCode, decimal_text(reason.code()));
    data_ += line(kXPos, decimal_text(reason.xPos()));
    data_ += line(kYPos, decimal_text(reason.yPos()));
    data_ += line(kZPos, decimal_text(reason.zPos()));
    data_ += line(kLine, decimal_text(reason.line()));
    data_ += line(kQuote, escaped(reason.quote()));
    data_ += line(kFile, escaped(reason.file()));
    data_ += line(kUnrolled, reason.unrolled() ? "1" : "0");
    data_ += line(kType, decimal_text(reason.type()));
    complete_ = true;
    type_ = typedtext::kTypeReason;
}

void QDTPObject::assign(long value) {
    clear();
    data_ = line("", decimal_text(value));
    complete_ = true;
    type_ = typedtext::kTypeInteger;
}

// --------------------------------------------------------------------- make

QD_API_String QDTPObject::makeString() const {
    assertType(isString(), "QDTPObject::makeString(): this is not a String (type=", type_);
    if (!complete_) return QD_API_String();
    return QD_API_String(stringText());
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
    const bool whole = findValue(data_, kSource, source) &&
                       findValue(data_, kSourceName, sourceName) && findValue(data_, kCode, code) &&
                       findValue(data_, kXPos, xPos) && findValue(data_, kYPos, yPos) &&
                       findValue(data_, kZPos, zPos) && findValue(data_, kLine, lineNumber) &&
                       findValue(data_, kQuote, quote) && findValue(data_, kFile, file) &&
                       findValue(data_, kUnrolled, unrolled) && findValue(data_, kType, type);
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

bool QDTPObject::setCount(long count) {
    return appendHeaderLine(QDTP_COUNT_KEY, decimal_text(count));
}

bool QDTPObject::setSortOrder(const RString& sortOrder) {
    noteUnsafe_(QDTP_SORTORDER_KEY, sortOrder);
    return appendHeaderLine(QDTP_SORTORDER_KEY, sortOrder);
}

bool QDTPObject::setSortOrderStrong(bool strong) {
    if (!strong) return true;
    return appendHeaderLine(QDTP_SORTORDERSTRONG_KEY, "1");
}

// ---------------------------------------------------------------- wire text

RString QDTPObject::serialize() const {
    return wireText(QDTP_TYPE_KEY);
}

int QDTPObject::add(const RString& text) {
    return add(text.c_str(), text.length());
}

int QDTPObject::add(const char* bytes, int n) {
    if (complete_ || n <= 0) return 0;
    int used = 0;
    bool typeTaken = false;
    const Piece piece = takePiece(bytes, n, maxBytes_, QDTP_TYPE_KEY, used, typeTaken);
    if (piece == Piece::kTooLarge) {
        QD_TRACE(kCategory, "QDTPObject::add(): object exceeds " << maxBytes_ << " bytes");
        clear();
        tooLarge_ = true;
        complete_ = true;
    } else if (piece == Piece::kEnded) {
        complete_ = true;
        // The type line must be the object's first line. An object without
        // one (or with one further down, which is malformed) completes with
        // an empty type, so that every is test fails and its reader reports
        // it.
        if (!typeTaken)
            QD_TRACE("DEB|QDTPOBJECT", "QDTPObject::add(complete): couldn't determine type!");
    }
    return used;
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
        if (equals > 0 && typedtext::marksPassword(current.substring(0, equals - 1))) {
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
    typedtext::appendElements<QDTPObject>(*this, objects, &QD_API_ObjectArray::object);
    header_.clear();
    header_.setTypeObjectArray();
    header_.setCount(count());
    const QD_Private_SortParams& params = objects.impl_().params;
    header_.setSortOrder(params.sortOrder());
    header_.setSortOrderStrong(params.sortOrderStrong());
}

void QDTPObjectField::assign(const QD_API_Error& error) {
    typedtext::appendElements<QDTPObject>(*this, error, &QD_API_Error::reason);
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
