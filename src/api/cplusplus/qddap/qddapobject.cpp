#include "api/cplusplus/qddap/qddapobject.h"

#include <cerrno>
#include <string>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/qddap/qddaperror.h"
#include "common/ordale/objrecord.h"
#include "common/utils/nstr.h"
#include "common/utils/qdassert.h"
#include "common/utils/sortedarray.h"
#include "common/utils/verbose.h"

const RStringConstant QDDAP_TYPE_KEY("QD_DAP_TYPE=");
const RStringConstant QDDAP_COUNT_KEY("Count=");

namespace {

const char* const kTrace = "QDDAP_OBJECT";
const char kLeftOut[] = "(left out: carries a password)";

RString number(long n) {
    return NString(n, "%ld");
}

using namespace typedtext::reasonkey;
using typedtext::assertType;

void numberLine(RString& out, const char* key, long value) {
    if (value == 0) return;
    out += key;
    out += number(value);
    out += '\n';
}

void textLine(RString& out, const char* key, RString value, bool escaped) {
    if (value.isEmpty()) return;
    if (escaped) QDDAPObject::escapeString(value);
    out += key;
    out += value;
    out += '\n';
}

long numberValue(const RString& data, const char* key) {
    RString value;
    if (!findValue(data, key, value)) return 0;
    return NString(value).toLong();
}

RString textValue(const RString& data, const char* key, bool escaped) {
    RString value;
    if (!findValue(data, key, value)) return RString();
    if (escaped) QDDAPObject::unescapeString(value);
    return value;
}

// Whether some line of the text begins with the key; at the index where
// that line starts.
bool findLine(const RString& text, const RString& key, int& at) {
    if (text.startsWith(key)) {
        at = 0;
        return true;
    }
    int position = 0;
    const RString pattern = RString("\n") + key;
    const int end = text.findEnd(position, pattern);
    if (end < 0) return false;
    at = end - key.length();
    return true;
}

}  // namespace

// ----------------------------------------------------------------- QDDAPObject

QDDAPObject::QDDAPObject(const QDDAPObject& other)
    : RefCountedMTSafe(other), WireObject(other), ok_(other.ok_), secret_(other.secret_) {}

QDDAPObject& QDDAPObject::operator=(const QDDAPObject& other) {
    WireObject::operator=(other);
    ok_ = other.ok_;
    secret_ = other.secret_;
    return *this;
}

QDDAPObject::QDDAPObject(ContentPrivate& content) {
    char buffer[256];
    int lastRead = 0;
    int lastTaken = 0;
    while (ok_ && !complete_ && !content.eof()) {
        lastRead = content.read(buffer, int(sizeof buffer));
        // A stream that gives nothing without being at its end would keep
        // this loop going for ever; what has arrived is judged instead.
        if (lastRead <= 0) break;
        lastTaken = add(buffer, lastRead);
        QD_TRACE("DEB_IDENTIFY", "QDDAPObject::QDDAPObject(): " << lastTaken << ":" << lastRead);
    }
    if (lastRead > 0 && lastTaken < lastRead) {
        content.putback(buffer + lastTaken, lastRead - lastTaken);
    }
}

QDDAPObject::~QDDAPObject() = default;

void QDDAPObject::assign(const QD_API_String& value) {
    QD_TRACE(kTrace, "QDDAPObject:assign(QD_API_String): @"
                         << (secret_ ? RString(kLeftOut) : traceText(value.impl_())) << "@");
    setStringData(value.impl_());
    complete_ = true;
    setTypeString();
}

void QDDAPObject::assign(const QD_API_StringArray& value) {
    data_ = RString();
    QD_API_String element;
    for (int i = 0; i < value.count(); ++i) {
        if (value.string(i, element)) appendStringLine(element.impl_());
    }
    complete_ = true;
    setTypeStringArray();
}

void QDDAPObject::assign(const QD_API_Object& value) {
    unsafeField_ = RString();
    setAttributeData(value.impl_().attributes());
    complete_ = true;
    setTypeObject();
}

void QDDAPObject::assign(const QD_API_Reason& value) {
    const UniversalErrorEntry& reason = value.impl_();
    RString text;
    numberLine(text, kSource, reason.source());
    textLine(text, kSourceName, reason.sourceName(), false);
    numberLine(text, kCode, reason.code());
    numberLine(text, kXPos, reason.xPos());
    numberLine(text, kYPos, reason.yPos());
    numberLine(text, kZPos, reason.zPos());
    numberLine(text, kLine, reason.line());
    textLine(text, kQuote, reason.quote(), true);
    textLine(text, kFile, reason.file(), true);
    text += kUnrolled;
    text += reason.unrolled() ? "1\n" : "0\n";
    text += kType;
    text += number(reason.type());
    text += '\n';
    if (reason.sourceName().index('\n') >= 0) unsafeField_ = kSourceName;
    QD_TRACE(kTrace, "QDDAPObject::assign(Reason): Reason=@" << text << "@");
    data_ = text;
    complete_ = true;
    setTypeReason();
}

void QDDAPObject::assign(long value) {
    data_ = number(value) + "\n";
    complete_ = true;
    setTypeInteger();
}

QD_API_String QDDAPObject::makeString() const {
    assertType(isString(), "QDDAPObject::makeString(): this is not a String (type=", type_);
    if (!complete_) return QD_API_String();
    return QD_API_String(stringText());
}

QD_API_StringArray QDDAPObject::makeStringArray() const {
    assertType(isStringArray(),
               "QDDAPObject::makeStringArray(): this is not a StringArray (type=", type_);
    SortedArray<RString> strings;
    if (!complete_) return QD_API_StringArray(strings);
    // Tokens are the runs between CR and LF bytes; empty lines give none.
    int start = 0;
    for (int i = 0; i <= data_.length(); ++i) {
        if (i < data_.length() && data_[i] != '\r' && data_[i] != '\n') continue;
        if (i > start) {
            RString token = data_.substring(start, i - 1);
            unescapeString(token);
            strings.insert(token);
        }
        start = i + 1;
    }
    return QD_API_StringArray(strings);
}

QD_API_Object QDDAPObject::makeObject() const {
    assertType(isObject(), "QDDAPObject::makeObject(): this is not an Object (type=", type_);
    if (!complete_) return QD_API_Object();
    return QD_API_Object(QD_Private_Object(data_, true));
}

QD_API_Reason QDDAPObject::makeReason() const {
    assertType(isReason(), "QDDAPObject::makeReason(): this is not a Reason (type=", type_);
    RString typeValue;
    if (!complete_ || !findValue(data_, kType, typeValue))
        return QD_API_Reason(QDDAPError::reason(QDDAP_NO_REASON));
    UniversalErrorEntry reason;
    reason.setSource(numberValue(data_, kSource))
        .setSourceName(textValue(data_, kSourceName, false))
        .setCode(numberValue(data_, kCode))
        .setXPos(numberValue(data_, kXPos))
        .setYPos(numberValue(data_, kYPos))
        .setZPos(numberValue(data_, kZPos))
        .setLine(numberValue(data_, kLine))
        .setQuote(textValue(data_, kQuote, true))
        .setFile(textValue(data_, kFile, true))
        .setUnrolled(numberValue(data_, kUnrolled) != 0)
        .setType(NString(typeValue).toLong());
    return QD_API_Reason(reason);
}

long QDDAPObject::makeInteger() const {
    assertType(isInteger(), "QDDAPObject::makeInteger(): this is not an Integer (type=", type_);
    if (!complete_) return -1;
    return NString(data_).toLong();
}

long QDDAPObject::count() const {
    RString value;
    if (!findValue(data_, QDDAP_COUNT_KEY, value)) return -1;
    return NString(value).toLong();
}

bool QDDAPObject::setCount(long n) {
    QD_TRACE(kTrace, "QDDAPObject::setCount(" << n << ")");
    return appendHeaderLine(QDDAP_COUNT_KEY, number(n));
}

int QDDAPObject::add(const char* bytes, int length) {
    if (complete_ || !ok_ || length <= 0) return 0;
    int used = 0;
    bool typeTaken = false;
    const Piece piece = takePiece(bytes, length, kMaxBytes, QDDAP_TYPE_KEY, used, typeTaken);
    if (piece == Piece::kTooLarge) {
        QD_TRACE(kTrace, "QDDAPObject::add(): object exceeds " << kMaxBytes << " bytes");
        clearState();
        tooLarge_ = true;
        ok_ = false;
        return length;
    }
    if (piece == Piece::kEnded) {
        complete_ = true;
        QD_TRACE("DEB", "QDDAPObject::add(complete): @" << traceText(data_) << "@");
        settleType_(typeTaken);
    }
    return used;
}

void QDDAPObject::settleType_(bool typeTaken) {
    if (typeTaken) {
        QD_TRACE(kTrace, "QDDAPObject::add(complete): type_=" << type_);
        return;
    }
    int at = 0;
    if (!findLine(data_, QDDAP_TYPE_KEY, at)) {
        QD_TRACE("DEB|QDDAP_OBJECT", "QDDAPObject::add(complete): couldn't determine type!");
        return;
    }
    // A type line further down: the type is noted, but the object is
    // malformed.
    int lineEnd = 0;
    type_ = restOfLine(at + QDDAP_TYPE_KEY.length(), lineEnd);
    QD_TRACE(kTrace, "QDDAPObject::add(complete): type info not at the beginning");
    ok_ = false;
}

namespace {

// Runs codec on text between the enter and leave traces of the method
// name. The values may be secrets: the traces give lengths only.
template <class Codec>
bool tracedCodec(const char* name, RString& text, Codec codec) {
    QD_TRACE(kTrace, "QDDAPObject::" << name << "(" << text.length() << " bytes)");
    const bool changed = codec(text);
    QD_TRACE(kTrace, "QDDAPObject::" << name << "(): return " << (changed ? "true, " : "false, ")
                                     << text.length() << " bytes");
    return changed;
}

}  // namespace

bool QDDAPObject::escapeString(RString& text) {
    return tracedCodec("escapeString", text, [](RString& t) { return typedtext::escape(t); });
}

bool QDDAPObject::unescapeString(RString& text) {
    return tracedCodec("unescapeString", text, [](RString& t) { return typedtext::unescape(t); });
}

RString QDDAPObject::traceText(const RString& text) {
    int start = 0;
    while (start < text.length()) {
        int end = text.index(start, '\n');
        if (end < 0) end = text.length();
        const int equals = text.index(start, '=');
        if (equals > start && equals < end &&
            typedtext::marksPassword(text.substring(start, equals - 1)))
            return kLeftOut;
        start = end + 1;
    }
    return text;
}

// ------------------------------------------------------------ QDDAPObjectField

QDDAPObjectField::~QDDAPObjectField() = default;

void QDDAPObjectField::assign(const QD_API_ObjectArray& objects) {
    typedtext::appendElements<QDDAPObject>(*this, objects, &QD_API_ObjectArray::object);
    finishHeader_();
    header.setTypeObjectArray();
}

void QDDAPObjectField::assign(const QD_API_Error& error) {
    typedtext::appendElements<QDDAPObject>(*this, error, &QD_API_Error::reason);
    finishHeader_();
    header.setTypeError();
}

void QDDAPObjectField::finishHeader_() {
    header.reset();
    header.setCount(count());
}

RString QDDAPObjectField::all() const {
    QD_TRACE(kTrace, "QDDAPObjectField::all(): count=" << count());
    RString text = header.text();
    for (int i = 0; i < count(); ++i) text += (*this)[i].text();
    return text;
}
