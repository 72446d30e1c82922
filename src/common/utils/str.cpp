/*
 * Holds the text of RString in reference-counted reps and builds, compares, searches, splits and
 * rewrites it. Assignment shares a rep; a change in place first goes through makePrivate_(), which
 * copies a rep that another string also holds, while larger rewrites build a new text and swap it
 * in through setRep_(). A rep's buffer ends with a NUL that its size counts, and a method that
 * changes the length has to put that NUL back. The length is known apart from the NUL, so a text
 * may hold NUL bytes, but code that takes plain C text stops at the first one.
 */
#include "common/utils/str.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "common/utils/charset.h"
#include "common/utils/constinit.h"
#include "common/utils/qdassert.h"

// ---------------------------------------------------------------------------
// Representations

StringRepBase::StringRepBase(const char* text) {
    buffer.append(text);
    buffer.append('\0');
}

StringRepBase::StringRepBase(const char* bytes, int count) : buffer(count > 0 ? count + 1 : 1) {
    if (count > 0) buffer.append(bytes, count);
    buffer.append('\0');
}

// Here size counts the terminating NUL: "abc" comes with size 4 and storage[3] == 0. The bytes are
// not copied; the buffer takes over storage, with size as both its used size and its capacity.
StringRepBase::StringRepBase(RString::OPER oper, char* storage, int size) {
    QD_ASSERT(size > 0 && storage[size - 1] == '\0',
              "StringRepBase::StringRepBase(EAT) string is not 0 terminated!");
    QD_ASSERT(oper == RString::EAT, "StringRepBase::StringRepBase(EAT) enum is not set properly");
    buffer.adopt(size, storage, size);
}

// Only a rep that came from new may get here.
void StringRepBase::destroy_() {
    delete this;
}

// Puts the rep and its text in one allocation: the bytes start right behind the StringRep object.
// They cannot be freed on their own, which is why the buffer borrows them instead of adopting
// them. room is spare capacity after the NUL: count 5 and room 18 give 6 bytes used of 24. The rep
// is returned without a reference; the caller takes it.
StringRep* StringRep::make(const char* bytes, int count, int room) {
    const size_t size = static_cast<size_t>(count) + 1;
    StringRep* rep = new (Room{size + static_cast<size_t>(room)}) StringRep();
    char* storage = reinterpret_cast<char*>(rep) + sizeof(StringRep);
    if (count > 0) std::memcpy(storage, bytes, size - 1);
    storage[size - 1] = '\0';
    rep->buffer.borrow(storage, count + 1, count + 1 + room);
    return rep;
}

// ---------------------------------------------------------------------------
// Construction and assignment

QD_CONSTINIT RStringConstantRep RString::emptyConstant_("");

RStringConstantRep::~RStringConstantRep() {}
RStringConstant::~RStringConstant() = default;

RString::RString(const char* text) {
    init_(Owned, text);
}
RString::RString(const char* bytes, int count) {
    init_(Owned, bytes, count);
}
RString::RString(OPER oper, char* buffer, int size) {
    init_(Owned, oper, buffer, size);
}
RString::RString(Kind kind, const char* text) {
    init_(kind, text);
}
RString::RString(Kind kind, const char* bytes, int count) {
    init_(kind, bytes, count);
}
RString::RString(Kind kind, OPER oper, char* buffer, int size) {
    init_(kind, oper, buffer, size);
}

namespace {

// Forwards the arguments to the matching constructor of the class that kind selects. The text gets
// an allocation of its own here, unlike in StringRep::make(), and the caller still has to take()
// the result.
template <class... Args>
StringRepBase* newRep(RString::Kind kind, Args&&... args) {
    if (kind == RString::Constant) return new StringRepConst(std::forward<Args>(args)...);
    return new StringRep(std::forward<Args>(args)...);
}

}  // namespace

// Null and "" both become the empty rep, so no later code has to tell them apart.
void RString::init_(Kind kind, const char* text) {
    if (!text || !*text) {
        rep_ = emptyRep_();
        return;
    }
    if (kind != Constant)
        rep_ = StringRep::make(text, static_cast<int>(std::strlen(text)));
    else
        rep_ = newRep(kind, text);
    rep_->take();
}

void RString::init_(Kind kind, const char* bytes, int count) {
    if (!bytes || count == 0) {
        rep_ = emptyRep_();
        return;
    }
    if (kind != Constant && count > 0)
        rep_ = StringRep::make(bytes, count);
    else
        rep_ = newRep(kind, bytes, count);  // a negative count makes an empty text
    rep_->take();
}

// As in the EAT constructor of the rep, size includes the NUL, so a text of no bytes has size 1;
// size 0 means that there is no buffer content at all.
void RString::init_(Kind kind, OPER oper, char* buffer, int size) {
    QD_ASSERT(oper == EAT, "RString::init_(Kind,OPER,char*,int): enum OPER is not set properly");
    QD_ASSERT(size >= 0, "RString::init_(Kind,OPER,char*,int): negative size");
    if (!buffer || size == 0) {
        rep_ = emptyRep_();
        return;
    }
    rep_ = newRep(kind, oper, buffer, size);
    rep_->take();
}

// The new rep is taken before the old one is dropped: if both are the same, dropping first could
// end its last reference and destroy it. Callers may also build rep from bytes of the old one,
// since those are copied before this call lets go of it.
void RString::setRep_(StringRepBase* rep) {
    rep->take();
    rep_->drop();
    rep_ = rep;
}

// Shares the other string's rep; no bytes are copied until one of the two is changed.
RString& RString::operator=(const RString& other) {
    if (other.rep_ != rep_) setRep_(other.rep_);
    return *this;
}

RString& RString::operator=(const char* text) {
    if (!text || !*text) {
        setRep_(emptyRep_());
    } else if (rep_->refcount() < 2) {
        // The text may lie inside this very buffer; appending moves it safely.
        OBuffer& buffer = rep_->buffer;
        // Measured before reset() and the append, because text may point into this buffer and its
        // NUL may be overwritten.
        const int count = static_cast<int>(std::strlen(text));
        buffer.reset();
        buffer.append(text, count);
        buffer.append('\0');
    } else {
        setRep_(StringRep::make(text, static_cast<int>(std::strlen(text))));
    }
    return *this;
}

// A shared text is copied before a change, with room for the extra bytes
// about to be appended (doubling as the buffer would grow), so that the copy
// and the growth are one allocation.
void RString::makePrivate_(int extra) {
    if (rep_->refcount() < 2) return;
    const int count = length();
    // Example: 5 bytes and extra 10 need 16 with the NUL; capacity goes 6, 12, 24, and make() gets
    // 24 - 5 - 1 = 18 bytes of room. The 64-bit type lets the doubling pass the int range, so that
    // the assertion can notice it.
    int64_t capacity = count + 1;
    while (capacity < static_cast<int64_t>(count) + 1 + extra) capacity *= 2;
    QD_ASSERT(capacity <= INT32_MAX, "RString::makePrivate_(): size exceeds 2 Gb");
    setRep_(StringRep::make(c_str(), count, static_cast<int>(capacity) - count - 1));
}

// The way to the bytes for a change in place: afterwards no other string shares them. A pointer
// into the buffer holds only until the text grows or the rep is replaced.
OBuffer& RString::buffer_() {
    makePrivate_();
    return rep_->buffer;
}

// ---------------------------------------------------------------------------
// Concatenation

RString& RString::operator+=(const RString& other) {
    if (other.length() == 0) return *this;
    makePrivate_(other.length());
    OBuffer& buffer = rep_->buffer;
    // The text and its NUL go over this string's NUL. When other is this
    // string, its bytes lie in the buffer that may grow; fixup copes.
    buffer.fixup(length(), other.c_str(), other.length() + 1);
    return *this;
}

RString& RString::operator+=(const char* text) {
    if (!text || !*text) return *this;
    return append(text, static_cast<int>(std::strlen(text)));
}

RString& RString::append(const char* bytes, int count) {
    if (count <= 0) return *this;
    // bytes may point into this string's own shared text: the rep is copied only when it has a
    // second holder, and that holder keeps the old bytes alive after this string has dropped them.
    makePrivate_(count);
    OBuffer& buffer = rep_->buffer;
    buffer.fixup(length(), bytes, count);  // over the NUL; moves safely when inside
    buffer.append('\0');
    return *this;
}

RString operator+(const RString& a, const RString& b) {
    RString sum(a);
    sum += b;
    return sum;
}

// ---------------------------------------------------------------------------
// Comparison

int strCompare(const char* a, const char* b) {
    // Compared as unsigned, so that bytes from 128 up sort after ASCII, as they do with memcmp in
    // the RString comparisons: 0xE9 against 'z' gives 233 - 122 = 111, where a signed char would
    // give a negative result. Neither pointer may be null; the operators test for that first.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x == *y && *x != 0) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

RString decimal_text(long value) {
    // The longest 64-bit value, with its sign, takes 20 characters. to_chars writes no NUL, hence
    // the explicit length below.
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    return RString(digits, int(end.ptr - digits));
}

// Compares the whole length, bytes after an inner NUL included; strings that share a rep are equal
// without a look at the bytes.
bool RString::operator==(const RString& other) const {
    if (rep_ == other.rep_) return true;
    return length() == other.length() && std::memcmp(c_str(), other.c_str(), length()) == 0;
}

// Null counts as the empty text. The comparison ends at the first NUL, so a string holding "a\0b"
// equals the C text "a", though it differs from an RString "a".
bool RString::operator==(const char* text) const {
    if (!text) return length() == 0;
    return strCompare(c_str(), text) == 0;
}

bool RString::operator<(const RString& other) const {
    const int shorter = length() < other.length() ? length() : other.length();
    const int order = std::memcmp(c_str(), other.c_str(), shorter);
    // A proper prefix is less, also when the longer text holds a NUL right
    // after it: comparing the shorter one's terminating NUL instead made
    // "a" and "a\0b" neither less nor equal, which sorted containers cannot
    // hold apart.
    return order < 0 || (order == 0 && length() < other.length());
}

// Null stands for the empty text here too, and nothing is less than that.
bool RString::operator<(const char* text) const {
    return text && strCompare(c_str(), text) < 0;
}

bool operator==(const char* text, const RString& s) {
    return s == text;
}
bool operator!=(const char* text, const RString& s) {
    return s != text;
}

// The mirror case: null, as the empty text, is less than every string that has a length.
bool operator<(const char* text, const RString& s) {
    if (!text) return s.length() != 0;
    return strCompare(text, s.c_str()) < 0;
}

// The length test comes first, so that memcmp does not read past this text. An empty prefix
// matches every string.
bool RString::startsWith(const RString& prefix) const {
    return prefix.length() <= length() &&
           std::memcmp(c_str(), prefix.c_str(), prefix.length()) == 0;
}

// write() is unformatted: inner NUL bytes go out as well, and a field width set on the stream has
// no effect.
std::ostream& operator<<(std::ostream& out, const RString& s) {
    return out.write(s.c_str(), s.length());
}

// ---------------------------------------------------------------------------
// Search

namespace {

// Brings start into 0..length. The value length itself is allowed and leaves nothing to search.
int clampStart(int start, int length) {
    if (start < 0) return 0;
    return start > length ? length : start;
}

}  // namespace

// The result counts from the beginning of the text, not from start. The terminating NUL is outside
// the searched range, so a search for '\0' finds only one inside the text.
int RString::index(int start, char byte) const {
    start = clampStart(start, length());
    const void* found = std::memchr(c_str() + start, byte, length() - start);
    return found ? static_cast<int>(static_cast<const char*>(found) - c_str()) : -1;
}

int RString::findEnd(int start, const RString& pattern) const {
    return findEnd_(start, pattern.c_str(), pattern.length());
}

int RString::findEnd(int start, const char* pattern) const {
    if (!pattern) return -1;
    return findEnd_(start, pattern, static_cast<int>(std::strlen(pattern)));
}

// Returns the offset just past the match, or -1: "bc" in "abcabc" gives 3 from start 0 and 6 from
// start 3. A result is thus always greater than the clamped start, and an empty pattern gives -1,
// so a loop that continues from the result ends.
int RString::findEnd_(int start, const char* pattern, int patternLength) const {
    const int textLength = length();
    start = clampStart(start, textLength);
    if (textLength == start || patternLength == 0) return -1;
    const char* text = c_str();
    const char* const end = text + textLength;
    const char* from = text + start;
    while (from < end) {
        const char* hit = static_cast<const char*>(std::memchr(from, pattern[0], end - from));
        if (!hit) return -1;
        // When the text ends inside a partial match, no later start can fit.
        if (end - hit < patternLength) return -1;
        if (std::memcmp(hit + 1, pattern + 1, patternLength - 1) == 0) {
            return static_cast<int>(hit - text) + patternLength;
        }
        // One byte on, not past the compared bytes, since a match may begin inside a failed one:
        // "aab" in "aaab" fails at 0 and fits at 1.
        from = hit + 1;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Substrings

RString RString::substring(int from, int to) const {
    const int textLength = length();
    // Both ends are inclusive: (1, 3) of "hello" is "ell". Ranges that miss the text are turned
    // away here, before the clamping, so at least one byte remains below; (-2, 99) gives the whole
    // text.
    if (textLength == 0 || from > to || from >= textLength || to < 0) return RString();
    if (from < 0) from = 0;
    if (to > textLength - 1) to = textLength - 1;
    return RString(c_str() + from, to - from + 1);
}

RString RString::substring(int from) const {
    const int textLength = length();
    if (textLength == 0 || from >= textLength) return RString();
    if (from < 0) from = 0;
    return RString(c_str() + from, textLength - from);
}

// The stop byte is left out: "key=value" from 0 until '=' gives "key". Without a stop byte, the
// result runs on to the next NUL.
RString RString::substringUntil(int start, char stop) const {
    if (start > length()) return RString();
    if (start < 0) start = 0;
    const int end = index(start, stop);
    if (end < 0) return RString(c_str() + start);
    return RString(c_str() + start, end - start);
}

// ---------------------------------------------------------------------------
// In-place changes

RString& RString::toLower() {
    if (length() == 0) return *this;
    // Changes ASCII letters only, whatever the locale, and ends at the first NUL. The length stays
    // the same, so an offset found in the lowered text fits the original; replace() and
    // replaceWords() depend on that.
    for (char* p = buffer_().data(); *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
    return *this;
}

RString& RString::toUpper() {
    if (length() == 0) return *this;
    for (char* p = buffer_().data(); *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return *this;
}

RString& RString::replace(char from, char to) {
    if (length() == 0) return *this;
    char* bytes = buffer_().data();
    for (int i = 0, n = length(); i < n; ++i) {
        if (bytes[i] == from) bytes[i] = to;
    }
    return *this;
}

// Reduces each run of byte to a single one by moving the kept bytes forward: "a--b" with '-'
// becomes "a-b". kept never passes i, so no byte is overwritten before it has been read.
RString& RString::squeeze(char byte) {
    if (length() == 0) return *this;
    OBuffer& buffer = buffer_();
    char* bytes = buffer.data();
    const int n = length();
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (bytes[i] == byte && kept > 0 && bytes[kept - 1] == byte) continue;
        bytes[kept++] = bytes[i];
    }
    bytes[kept] = '\0';
    // Handing the storage back through adopt() sets the smaller used size, kept + 1 with the NUL.
    // The capacity is read before release() gives the storage away.
    const int capacity = buffer.capacity();
    char* storage = buffer.release();
    buffer.adopt(kept + 1, storage, capacity);
    return *this;
}

RString& RString::invertBytes() {
    if (length() == 0) return *this;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer_().data());
    // Negates each byte modulo 256, which is not a bitwise complement: 1 becomes 255, 255 becomes
    // 1, 128 and 0 stay. Applying it twice restores the text, and no new NUL can appear.
    for (int i = 0, n = length(); i < n; ++i) bytes[i] = static_cast<unsigned char>(256 - bytes[i]);
    return *this;
}

namespace {

// The n bytes of text with every byte c replaced by the bytes of with (none
// or more), in out; false, with nothing built, when the text holds no c.
bool replaceEveryByte(const char* text, int n, char c, std::string_view with, std::string& out) {
    const int found = static_cast<int>(std::count(text, text + n, c));
    if (found == 0) return false;
    // The exact final size: "a\nb\n" with two bytes for each '\n' needs 4 + 2 * 1 = 6. The cast to
    // int matters when with is empty: the factor is then -1 and the size shrinks.
    out.reserve(static_cast<size_t>(n + found * (static_cast<int>(with.size()) - 1)));
    for (int i = 0; i < n; ++i) {
        if (text[i] == c) {
            out.append(with.data(), with.size());
        } else {
            out += text[i];
        }
    }
    return true;
}

}  // namespace

// A text without a CR keeps its rep, shared or not.
RString& RString::stripCR() {
    std::string stripped;
    if (replaceEveryByte(c_str(), length(), '\r', "", stripped))
        setRep_(new StringRep(stripped.data(), static_cast<int>(stripped.size())));
    return *this;
}

// Looks only at the LF, not at the byte before it: a line that already ends in CR LF comes out
// with two CRs.
RString& RString::addCR() {
    std::string widened;
    if (replaceEveryByte(c_str(), length(), '\n', "\r\n", widened))
        setRep_(new StringRep(widened.data(), static_cast<int>(widened.size())));
    return *this;
}

// ---------------------------------------------------------------------------
// Line input

RString& RString::getline(std::istream& in, char delimiter) {
    // An empty line yields an empty text and consumes its delimiter, so
    // that reading goes on with the next line.
    std::string line;
    // At the end of the input line stays empty, just as for an empty line; only the state of the
    // stream tells the two apart.
    std::getline(in, line, delimiter);
    *this = RString(line.data(), static_cast<int>(line.size()));
    return *this;
}

// ---------------------------------------------------------------------------
// Tokenizing

bool RString::nextToken(int& position, const RString& delimiters, CharSet& scratch,
                        RString& token) const {
    // Refills the caller's scratch set on every call. The overload that takes a ready CharSet
    // spares a loop over many tokens that work.
    scratch.set(delimiters);
    return nextToken_(position, scratch.table(), token);
}

bool RString::nextToken(int& position, const char* delimiters, CharSet& scratch,
                        RString& token) const {
    scratch.set(delimiters, delimiters ? static_cast<int>(std::strlen(delimiters)) : 0);
    return nextToken_(position, scratch.table(), token);
}

bool RString::nextToken(int& position, const CharSet& delimiters, RString& token) const {
    return nextToken_(position, delimiters.table(), token);
}

bool RString::nextToken(int& position, char delimiter, RString& token) const {
    // One entry for each byte value. The cast below is needed because a plain char may be negative
    // and would index before the table.
    unsigned char members[256] = {};
    members[static_cast<unsigned char>(delimiter)] = 1;
    return nextToken_(position, members, token);
}

// Skips delimiters, then takes bytes up to the next one, so empty tokens are never returned. For
// ",a,,b" split at ',', position goes 0, 2, 5 with the tokens "a" and "b", and the third call
// returns false. On false, position and token are left as they were.
bool RString::nextToken_(int& position, const unsigned char* members, RString& token) const {
    if (position < 0 || position >= length()) return false;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(c_str());
    int start = position;
    while (text[start] != 0 && members[text[start]]) ++start;
    if (text[start] == 0) return false;  // the end, or a NUL inside the text
    int end = start;
    while (text[end] != 0 && !members[text[end]]) ++end;
    token = RString(c_str() + start, end - start);
    position = end;
    return true;
}

// ---------------------------------------------------------------------------
// Replacement

RString& RString::replace(const RString& what, const RString& with, bool ignoreCase) {
    if (length() == 0 || what.length() == 0) return *this;
    // The search runs on these copies, which may be lowered, while the bytes kept come from the
    // original and retain their case.
    RString text(*this), pattern(what);
    if (ignoreCase) {
        text.toLower();
        pattern.toLower();
    }
    RString result;
    int k = 0;
    // Here e is the end of a match and k the end of the previous one. "Hello hello" with "HELLO"
    // replaced by "x", ignoring case: e = 5 copies nothing, e = 11 copies the one space, giving "x
    // x". Inserted text is not searched again.
    for (int e; (e = text.findEnd(k, pattern)) != -1; k = e) {
        result.append(c_str() + k, e - what.length() - k);
        result += with;
    }
    result.append(c_str() + k, length() - k);
    // Assigned only at the end, so what and with may be this very string.
    return *this = result;
}

RString& RString::replaceWords(const RString& what, const RString& with, const RString& delimiters,
                               bool ignoreCase) {
    if (length() == 0 || what.length() == 0) return *this;
    RString text(*this), pattern(what), separators(delimiters);
    if (ignoreCase) {
        text.toLower();
        pattern.toLower();
        // The neighbours of a match are read from the lowered text, so the delimiters must be
        // lowered as well to be recognized.
        separators.toLower();
    }
    auto isSeparator = [&separators](char byte) { return separators.index(byte) != -1; };
    RString result;
    int k = 0;
    for (int e; (e = text.findEnd(k, pattern)) != -1; k = e) {
        const int s = e - what.length();
        // A match counts when each side is a delimiter or an end of the text. With "cat" and
        // delimiter ' ' in "cat concat cat", the matches at 0 and 11 count; the one at 7 follows
        // an 'n' and does not.
        const bool word =
            (s == 0 || isSeparator(text[s - 1])) && (e == text.length() || isSeparator(text[e]));
        if (word) {
            result.append(c_str() + k, s - k);
            result += with;
        } else {
            // No whole word: the original bytes are copied through the end of the match, and the
            // search goes on after it.
            result.append(c_str() + k, e - k);
        }
    }
    result.append(c_str() + k, length() - k);
    return *this = result;
}
