/*
 * Turns typed values into line-based wire text and received bytes back into a type and its data.
 * On the way out, string values are escaped into single lines, and wireText() puts the type line
 * before the data and an empty line after it. On the way in, takePiece() gives each piece to the
 * EndScanner, which looks for the empty line, collects bytes in data_ until it is found, and then
 * lets settle_() split off the type line. The scanner's held CR and data_ together form the
 * reading state, so both must be cleared between objects.
 */
#include "api/cplusplus/private/typedtext.h"

#include <cstring>
#include <string>

#include "common/ordale/objrecord.h"
#include "common/server/attributes.h"
#include "common/utils/qdassert.h"

namespace typedtext {

const RStringConstant kTypeString("String");
const RStringConstant kTypeStringArray("StringArray");
const RStringConstant kTypeObject("Object");
const RStringConstant kTypeReason("Reason");
const RStringConstant kTypeInteger("Integer");
const RStringConstant kTypeObjectArray("ObjectArray");
const RStringConstant kTypeError("Error");

bool escape(RString& text) {
    const char* bytes = text.c_str();
    const int n = text.length();
    std::string out;
    // Start of the bytes not yet copied to out. It is at least 1 after the first escaped byte, so
    // 0 at the end means that nothing needed escaping and text can stay as it is.
    int uncopied = 0;
    for (int i = 0; i < n; ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\\') continue;
        out.append(bytes + uncopied, size_t(i - uncopied));
        out += bytes[i] == '\n' ? "\\n" : "\\\\";
        uncopied = i + 1;
    }
    if (uncopied == 0) return false;
    out.append(bytes + uncopied, size_t(n - uncopied));
    text = RString(out.data(), int(out.size()));
    return true;
}

bool unescape(RString& text, bool* sawBackslash) {
    const bool any = text.index('\\') >= 0;
    if (sawBackslash) *sawBackslash = any;
    if (!any) return false;
    const char* bytes = text.c_str();
    const int n = text.length();
    std::string out;
    out.reserve(size_t(n));
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        // A backslash that is the last byte has no partner and is kept as it stands.
        if (bytes[i] != '\\' || i + 1 == n) {
            out += bytes[i];
            continue;
        }
        // Taking the partner byte here keeps the pairs apart: in backslash, backslash, n the first
        // two make one backslash and the n stays a letter, where a plain search for backslash n
        // would wrongly find a line feed.
        const char next = bytes[++i];
        if (next == 'n' || next == '\\') {
            out += next == 'n' ? '\n' : '\\';
            changed = true;
        } else {
            out += '\\';
            out += next;
        }
    }
    if (changed) text = RString(out.data(), int(out.size()));
    return changed;
}

// The usual piece: no CR among the object's bytes, whose end is then the
// first line feed that follows a line end. False where a CR is among them
// (or one is held from the last piece): the byte loop judges those. The
// object's bytes are the first keptLength of the piece.
bool EndScanner::plainSpan_(const char* bytes, int count, bool atLineStart, int& keptLength,
                            bool& ended, int& used) const {
    if (pendingCR_ || count <= 0) return false;
    keptLength = count;
    used = count;
    ended = false;
    // The line before has already ended, so a line feed in first place is the empty line itself:
    // it is used up but not kept.
    if (atLineStart && bytes[0] == '\n') {
        keptLength = 0;
        used = 1;
        ended = true;
    } else {
        // Looks for two line feeds in a row. For "A\nB\n\n" the first one, at 1, is followed by B;
        // the one at 3 is followed by another, so keptLength is 4 (its own line feed included) and
        // used is 5. A line feed in the last place decides nothing, as its successor is in the
        // next piece.
        const char* end = bytes + count;
        for (const char* p = static_cast<const char*>(std::memchr(bytes, '\n', size_t(count)));
             p != nullptr && p + 1 < end;
             p = static_cast<const char*>(std::memchr(p + 1, '\n', size_t(end - p - 1)))) {
            if (p[1] != '\n') continue;
            keptLength = int(p + 1 - bytes);
            used = keptLength + 1;
            ended = true;
            break;
        }
    }
    // Only the bytes used are searched, so a CR in a following object does not force this one
    // through the byte loop.
    return std::memchr(bytes, '\r', size_t(used)) == nullptr;
}

bool EndScanner::scanPlain_(const char* bytes, int count, bool atLineStart, std::string& kept,
                            bool& ended, int& used) const {
    int keptLength = 0;
    if (!plainSpan_(bytes, count, atLineStart, keptLength, ended, used)) return false;
    kept.append(bytes, size_t(keptLength));
    return true;
}

bool EndScanner::wholePlain(const char* bytes, int count, int& keptLength, int& used) const {
    bool ended = false;
    int length = 0, taken = 0;
    if (!plainSpan_(bytes, count, true, length, ended, taken) || !ended) return false;
    keptLength = length;
    used = taken;
    return true;
}

int EndScanner::scan(const char* bytes, int count, bool atLineStart, std::string& kept,
                     bool& ended) {
    int used = 0;
    if (scanPlain_(bytes, count, atLineStart, kept, ended, used)) return used;
    ended = false;
    // Consecutive line ends seen; the second one is the empty line.
    int lineEnds = atLineStart ? 1 : 0;
    // With "x\r" in one piece and "\n\r\n" in the next, the CR is dropped, the first line feed
    // ends the line of x, and the second ends the object after 3 bytes.
    if (pendingCR_) {
        // The CR that ended the last piece is part of the line end when a
        // line feed follows, else a data byte.
        pendingCR_ = false;
        if (bytes[0] != '\n') {
            kept += '\r';
            lineEnds = 0;
        }
    }
    for (int i = 0; i < count; ++i) {
        // A run of ordinary bytes is kept at once.
        const int run = i;
        while (i < count && bytes[i] != '\n' && bytes[i] != '\r') ++i;
        if (i > run) {
            kept.append(bytes + run, size_t(i - run));
            lineEnds = 0;
        }
        if (i == count) break;
        const char c = bytes[i];
        if (c == '\r') {
            if (i + 1 == count) {
                // Neither kept nor dropped yet: the next call decides. The CR still counts as
                // used, so the caller must not pass it in again.
                pendingCR_ = true;
            } else if (bytes[i + 1] != '\n') {
                kept += c;
                lineEnds = 0;
            }
            continue;
        }
        // The second line feed in a row is the empty line. It counts in the returned length but is
        // not kept, so the object's data ends with the line feed of its last line.
        if (++lineEnds == 2) {
            ended = true;
            return i + 1;
        }
        kept += c;
    }
    return count;
}

void assertType(bool holds, const char* text, const RString& type) {
    if (holds) return;
    QD_FAIL((RString(text) + type + ")").c_str());
}

bool marksPassword(const RString& name) {
    RString lower(name);
    lower.toLower();
    return lower.findEnd("passw") >= 0 || lower.findEnd("pwd") >= 0;
}

// ------------------------------------------------------------------ WireObject

namespace {

// Empty text counts as a line start, so a line feed as the very first byte of an object ends it.
bool endsLine(const RString& text) {
    return text.isEmpty() || text[text.length() - 1] == '\n';
}

}  // namespace

void WireObject::clearState() {
    data_ = RString();
    type_ = RString();
    complete_ = false;
    // A CR held from an abandoned object would otherwise be judged against the first byte of the
    // next one.
    scanner_.reset();
    tooLarge_ = false;
    unsafeField_ = RString();
}

// Written in one buffer: every object of every request goes through here.
RString WireObject::wireText(const RString& typeKey) const {
    std::string text;
    // The 2 stands for the line feeds added below. Since data_ ends its own last line, the second
    // one forms the empty line: key "T=", type String and data "hi\n" give "T=String\nhi\n\n".
    text.reserve(size_t(typeKey.length() + type_.length() + data_.length() + 2));
    text.append(typeKey.c_str(), size_t(typeKey.length()));
    text.append(type_.c_str(), size_t(type_.length()));
    text += '\n';
    text.append(data_.c_str(), size_t(data_.length()));
    text += '\n';
    return RString(text.data(), int(text.size()));
}

void WireObject::setStringData(const RString& text) {
    data_ = RString();
    appendStringLine(text);
}

void WireObject::appendStringLine(const RString& text) {
    if (text.isEmpty()) return;
    RString line(text);
    escape(line);
    data_ += line;
    data_ += '\n';
}

RString WireObject::stringText() const {
    // The end index of substring() is inclusive, so the 2 drops just the closing line feed:
    // "abc\n" has length 4, and bytes 0 to 2 are "abc".
    RString text = data_.isEmpty() ? data_ : data_.substring(0, data_.length() - 2);
    unescape(text);
    return text;
}

void WireObject::setAttributeData(const Attributes& attributes) {
    // Stops at the first unsafe attribute, and does not look at all when one was noted earlier, so
    // the first finding stays. The record is written regardless; callers have to consult
    // unsafeField().
    for (int i = 0; i < attributes.count() && unsafeField_.isEmpty(); ++i) {
        const AttributeEntry& entry = attributes.entry(i);
        bool unsafe = entry.name().index('\n') >= 0;
        for (int v = 0; v < entry.count() && !unsafe; ++v) unsafe = entry.value(v).index('\n') >= 0;
        if (unsafe) unsafeField_ = entry.name().isEmpty() ? RString("(empty name)") : entry.name();
    }
    data_ = attributes.toRecord();
}

bool WireObject::appendHeaderLine(const RString& key, const RString& value) {
    RString present;
    if (findValue(data_, key, present) || !endsLine(data_)) return false;
    data_ += key;
    data_ += value;
    data_ += '\n';
    return true;
}

WireObject::Piece WireObject::takePiece(const char* bytes, int count, long maxBytes,
                                        const RString& typeKey, int& used, bool& typeTaken) {
    typeTaken = false;
    // An object that lies whole at the start of a piece, with no CR, is
    // made from the piece itself.
    int wholeLength = 0;
    // Empty data_ means that the object starts here. A held CR makes wholePlain() refuse, so that
    // case reaches the scanner.
    if (data_.isEmpty() && scanner_.wholePlain(bytes, count, wholeLength, used)) {
        if (long(wholeLength) > maxBytes) return Piece::kTooLarge;
        typeTaken = settle_(bytes, wholeLength, typeKey);
        return Piece::kEnded;
    }
    // The scanner's output for one piece; its storage serves every piece.
    thread_local std::string kept;
    kept.clear();
    bool ended = false;
    used = scanner_.scan(bytes, count, endsLine(data_), kept, ended);
    // Checked before anything is appended, so data_ never grows past the limit. The count includes
    // the type line, but neither the empty line nor the CRs dropped from line ends.
    if (long(data_.length()) + long(kept.size()) > maxBytes) return Piece::kTooLarge;
    if (!ended) {
        data_.append(kept.data(), int(kept.size()));
        return Piece::kOpen;
    }
    // An object that came in one piece is made from it at once, without its
    // type line: one string, not a whole one and then its rest.
    if (data_.isEmpty()) {
        typeTaken = settle_(kept.data(), int(kept.size()), typeKey);
    } else {
        data_.append(kept.data(), int(kept.size()));
        // settle_() assigns data_ while it still reads from the text, so this second string keeps
        // the bytes alive.
        const RString whole = data_;
        typeTaken = settle_(whole.c_str(), whole.length(), typeKey);
    }
    return Piece::kEnded;
}

// A type of the format shares its one string; another is copied.
bool WireObject::settle_(const char* text, int length, const RString& typeKey) {
    // With key "T=" and text "T=String\nabc\n", start is 2 and lineEnd is 8; the type becomes
    // "String" and the data the 4 bytes from 9 on, "abc\n". Without the key in front, the whole
    // text becomes the data and type_ is left as it was.
    const int start = typeKey.length();
    if (length < start || std::memcmp(text, typeKey.c_str(), size_t(start)) != 0) {
        if (text != data_.c_str()) data_ = RString(text, length);
        return false;
    }
    const char* newline =
        static_cast<const char*>(std::memchr(text + start, '\n', size_t(length - start)));
    // A type line without a line feed runs to the end of the text and leaves the data empty.
    const int lineEnd = newline ? int(newline - text) : length;
    const RString* const kTypes[] = {&kTypeString,  &kTypeStringArray, &kTypeObject, &kTypeReason,
                                     &kTypeInteger, &kTypeObjectArray, &kTypeError};
    const RString* shared = nullptr;
    for (const RString* type : kTypes)
        if (type->length() == lineEnd - start &&
            std::memcmp(type->c_str(), text + start, size_t(lineEnd - start)) == 0)
            shared = type;
    type_ = shared ? *shared : RString(text + start, lineEnd - start);
    data_ = lineEnd + 1 < length ? RString(text + lineEnd + 1, length - lineEnd - 1) : RString();
    return true;
}

RString WireObject::restOfLine(int start, int& lineEnd) const {
    // A last line without a line feed ends at the data's length. For "k=v\n" and start 2, lineEnd
    // is 3 and the inclusive range 2 to 2 gives "v".
    lineEnd = data_.index(start, '\n');
    if (lineEnd < 0) lineEnd = data_.length();
    return data_.substring(start, lineEnd - 1);
}

}  // namespace typedtext
