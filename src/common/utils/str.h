#ifndef QD_COMMON_UTILS_STR_H
#define QD_COMMON_UTILS_STR_H

#include <cstddef>
#include <iosfwd>
#include <utility>

#include "common/utils/buffer.h"
#include "common/utils/constantrows.h"
#include "common/utils/smartptr.h"

class CharSet;
class StringRepBase;
class StringRepConst;
struct RStringConstantRep;

// The system's string: a byte string of known length, always followed by one
// NUL so that c_str() can go to system calls as it is. The text may hold NUL
// bytes of its own.
//
// Copies share one reference-counted representation; the first change
// through a string whose representation is shared makes a private copy
// (copy-on-write). All empty strings made without a length share one
// process-wide constant representation. Comparisons work on unsigned bytes.
// Searches return the index just past the match.
class RString {
  public:
    // Which representation a constructor makes: Owned and OwnedAlt make a
    // counted one, Constant one that lives for the whole process and always
    // counts as shared.
    enum Kind { Owned = 0, OwnedAlt = 1, Constant = 2 };
    // The adopting constructors take over the caller's buffer.
    enum OPER { EAT = 17 };

    RString();
    RString(const char* text);
    RString(const char* bytes, int count);
    // Adopts a new[] buffer of size bytes whose last byte is the NUL.
    RString(OPER oper, char* buffer, int size);
    RString(Kind kind, const char* text);
    RString(Kind kind, const char* bytes, int count);
    RString(Kind kind, OPER oper, char* buffer, int size);
    // Over a constant representation in static storage: nothing is allocated
    // or counted, and a string made so at namespace scope is made by the
    // compiler, not by a static constructor.
    constexpr explicit RString(StringRepConst& constant);
    RString(const RString& other);
    RString(RString&& other) noexcept;
    ~RString();

    RString& operator=(const RString& other);
    RString& operator=(RString&& other) noexcept;
    RString& operator=(const char* text);

    int length() const;
    const char* c_str() const;
    char operator[](int index) const { return c_str()[index]; }
    bool isEmpty() const { return length() == 0; }

    // Concatenation; each returns the string itself.
    RString& operator+=(const RString& other);
    RString& operator+=(const char* text);
    RString& operator+=(char byte);
    RString& append(const char* bytes, int count);

    bool operator==(const RString& other) const;
    bool operator!=(const RString& other) const { return !(*this == other); }
    // Text comparisons read both sides up to their first NUL; a null pointer
    // equals only the empty string.
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator<(const RString& other) const;
    bool operator<(const char* text) const;
    bool operator>(const RString& other) const { return other < *this; }
    bool operator<=(const RString& other) const { return !(other < *this); }
    bool operator>=(const RString& other) const { return !(*this < other); }
    bool startsWith(const RString& prefix) const;

    // The index of byte at or after start (clamped to 0..length), or -1.
    int index(char byte) const { return index(0, byte); }
    int index(int start, char byte) const;
    // The index just past the first occurrence of pattern at or after start
    // (clamped to 0..length), or -1; an empty pattern is never found.
    int findEnd(const RString& pattern) const { return findEnd(0, pattern); }
    int findEnd(int start, const RString& pattern) const;
    int findEnd(const char* pattern) const { return findEnd(0, pattern); }
    int findEnd(int start, const char* pattern) const;

    // Bytes from index from through index to, clamped to the text.
    RString substring(int from, int to) const;
    RString substring(int from) const;
    // Bytes from start up to the next stop byte; without one, the text from
    // start up to the next NUL.
    RString substringUntil(int start, char stop) const;

    // In-place changes; each returns the string itself.
    RString& toLower();  // ASCII letters only, up to the first NUL
    RString& toUpper();
    RString& replace(char from, char to);
    RString& squeeze(char byte);  // collapses each run of byte into one
    RString& invertBytes();       // every byte b becomes (256 - b) mod 256
    RString& stripCR();           // removes every carriage return
    RString& addCR();             // puts a carriage return before every line feed

    // Tokenizers. Each skips delimiters from position, sets token to the run
    // of bytes up to the next delimiter or NUL and leaves position on the
    // byte that ended it. False, with position and token unchanged, when no
    // token is left.
    bool nextToken(int& position, const RString& delimiters, CharSet& scratch,
                   RString& token) const;
    bool nextToken(int& position, const char* delimiters, CharSet& scratch, RString& token) const;
    bool nextToken(int& position, const CharSet& delimiters, RString& token) const;
    bool nextToken(int& position, char delimiter, RString& token) const;

    // Replaces every occurrence of what by with; the inserted text is not
    // searched again. Ignoring case changes only where replacements happen.
    RString& replace(const RString& what, const RString& with, bool ignoreCase = false);
    // The same for the occurrences that are whole words: preceded by the
    // start or a delimiter byte and followed by the end or a delimiter byte.
    RString& replaceWords(const RString& what, const RString& with, const RString& delimiters,
                          bool ignoreCase = false);

    // HTML character references (htmlescape.cpp). decodeEntities replaces
    // the references it knows by their Latin-1 bytes; transliterate folds
    // the text into a lower-case ASCII key. Both work in place.
    RString& decodeEntities();
    RString& transliterate();
    // Makes sure the byte-to-ASCII table exists.
    static void initEntityTable_();
    // Binary search of the reference names: true and the row, or false and
    // the insertion point.
    static bool findEntity_(const RString& name, int& index);

    // Reads up to the delimiter (taken from the stream, not stored), or to
    // the end of the input, and makes that the text.
    RString& getline(std::istream& in, char delimiter = '\n');

  private:
    // The one empty representation, made by the compiler (so a string made
    // by any static constructor finds it) and never destroyed (so one that
    // any static destructor drops finds it too); inline, since every
    // default-made and moved-from string takes it.
    static StringRepBase* emptyRep_();
    static RStringConstantRep emptyConstant_;
    void init_(Kind kind, const char* text);
    void init_(Kind kind, const char* bytes, int count);
    void init_(Kind kind, OPER oper, char* buffer, int size);
    void setRep_(StringRepBase* rep);
    void makePrivate_(int extra = 0);
    OBuffer& buffer_();
    bool nextToken_(int& position, const unsigned char* members, RString& token) const;
    int findEnd_(int start, const char* pattern, int patternLength) const;

    StringRepBase* rep_;
};

RString operator+(const RString& a, const RString& b);
bool operator==(const char* text, const RString& s);
bool operator!=(const char* text, const RString& s);
bool operator<(const char* text, const RString& s);
// Writes all bytes of the text.
std::ostream& operator<<(std::ostream& out, const RString& s);

// Compares two NUL-terminated texts as unsigned bytes: the difference of the
// first differing bytes, or 0.
int strCompare(const char* a, const char* b);

// A number in decimal: the whole long (the 32-bit number formatter of
// NString would wrap a larger value into another number). For traces, wire
// fields and computed attribute values alike.
RString decimal_text(long value);

// The representations. A representation's buffer holds the text and one
// terminating NUL.
class StringRepBase : public RefCountedBase {
  public:
    explicit StringRepBase(const char* text);
    StringRepBase(const char* bytes, int count);
    StringRepBase(RString::OPER oper, char* buffer, int size);
    StringRepBase() = default;  // no storage yet
    // Over constant bytes (the text and its NUL) that the buffer borrows.
    constexpr StringRepBase(OBuffer::Borrowed borrowed, const char* bytes, int size)
        : buffer(borrowed, bytes, size) {}
    ~StringRepBase() override = default;

    // The counting of RString: inline and without a virtual call, since
    // strings are copied and dropped all the time. A constant representation
    // is never counted. ref() and unref() count the same way, for holders
    // of any counted object.
    void take() {
        if (!constant_) ++count_;
    }
    void drop() {
        if (constant_) return;
        if (count_ != 0) --count_;
        if (count_ == 0) destroy_();
    }
    void ref() override { take(); }
    void unref() override { drop(); }

    OBuffer buffer;

  protected:
    bool constant_ = false;

  private:
    // Out of line, so that every string's destructor stays a decrement and
    // a call rather than the whole representation's destructor inlined.
    void destroy_();
};

class StringRep : public StringRepBase {
  public:
    using StringRepBase::StringRepBase;

    // A copy of count bytes in one heap block with the representation, with
    // room for that many more bytes: most strings are made once and never
    // grow, and one allocation instead of two is what making one costs.
    static StringRep* make(const char* bytes, int count, int room = 0);

    static void* operator new(size_t size) { return ::operator new(size); }
    static void operator delete(void* block) { ::operator delete(block); }

  private:
    struct Room {
        size_t bytes;
    };
    StringRep() = default;
    static void* operator new(size_t size, Room room) { return ::operator new(size + room.bytes); }
    static void operator delete(void* block, Room) { ::operator delete(block); }
};

class StringRepConst : public StringRepBase {
  public:
    template <class... Args>
    explicit StringRepConst(Args&&... args) : StringRepBase(args...) {
        count_ = 2;  // always counts as shared: a change copies it first
        constant_ = true;
    }
    // Over a literal, which the representation neither copies nor frees: an
    // object made so in static storage needs no static constructor and no
    // heap.
    struct Literal {};
    template <int size>
    constexpr StringRepConst(Literal, const char (&text)[size])
        : StringRepBase(OBuffer::Borrowed{}, text, size) {
        count_ = 2;
        constant_ = true;
    }
    // The same over size constant bytes, the last of them the NUL.
    struct Borrowed {};
    constexpr StringRepConst(Borrowed, const char* bytes, int size)
        : StringRepBase(OBuffer::Borrowed{}, bytes, size) {
        count_ = 2;
        constant_ = true;
    }
};

constexpr RString::RString(StringRepConst& constant) : rep_(&constant) {}

// The representation of an RStringConstant, as a base made before the
// string over it, or of other strings that start over a literal. The
// representation owns nothing and is never destroyed, so a copy that a
// later static destructor drops still finds it.
struct RStringConstantRep {
    template <int size>
    constexpr explicit RStringConstantRep(const char (&text)[size])
        : rep(StringRepConst::Literal{}, text) {}
    constexpr RStringConstantRep(const char* bytes, int size)
        : rep(StringRepConst::Borrowed{}, bytes, size) {}
    ~RStringConstantRep();  // does nothing; out of line, see ~RStringConstant

    union {
        mutable StringRepConst rep;
    };
};

// A string constant over a literal, for namespace scope: the constant
// representation and the string over it in one object, both made by the
// compiler (no static constructor, no heap, the length counted at compile
// time, so the literal's bytes are not read before the first use). It is an
// RString wherever one is taken. The literal holds no NUL of its own. Copies
// share the representation inside the object: it belongs in static storage.
class RStringConstant : private RStringConstantRep, public RString {
  public:
    template <int size>
    constexpr explicit RStringConstant(const char (&text)[size])
        : RStringConstantRep(text), RString(rep) {}
    RStringConstant(const RStringConstant&) = delete;
    RStringConstant& operator=(const RStringConstant&) = delete;
    // Out of line: the exit registrations of all constants call this one
    // function, beside the strings' own code, and it only finds the
    // representation constant.
    ~RStringConstant();

  private:
    template <int count>
    friend class RStringConstants;
    // Over a text whose length the compiler counts.
    constexpr RStringConstant(const char* text, int sizeWithNul)
        : RStringConstantRep(text, sizeWithNul), RString(rep) {}
};

inline StringRepBase* RString::emptyRep_() {
    return &emptyConstant_.rep;
}

// A table of string constants over literals, for namespace scope, when a
// unit has many: made by the compiler (no static constructor but the one
// exit registration, nothing allocated, the lengths counted at compile
// time) and never destroyed, so that nothing runs at exit and a static
// destructor anywhere may still read it. Each constant is a row of its own
// base class (constantrows.h), reached by its index.
template <int count>
class RStringConstants {
  public:
    constexpr explicit RStringConstants(const char* const (&texts)[count]) : rows_(texts) {}
    // Leaves the constants alone: they own nothing.
    ~RStringConstants() {}
    RStringConstants(const RStringConstants&) = delete;
    RStringConstants& operator=(const RStringConstants&) = delete;

    template <int index>
    constexpr const RString& at() const {
        static_assert(index >= 0 && index < count, "no such row");
        return static_cast<const Row<index>&>(rows_).text;
    }

  private:
    static constexpr int sizeWithNul(const char* text) {
        int size = 1;
        while (text[size - 1] != '\0') ++size;
        return size;
    }
    template <int index>
    struct Row {
        constexpr explicit Row(const char* literal) : text(literal, sizeWithNul(literal)) {}
        RStringConstant text;
    };

    union {
        ConstantRowsOf<Row, count> rows_;
    };
};

// The default, moving and move-assigning members are inline: strings are
// made empty and moved all the time, and each is a pointer's copy.
inline RString::RString() : rep_(emptyRep_()) {}

inline RString::RString(RString&& other) noexcept : rep_(other.rep_) {
    other.rep_ = emptyRep_();  // the constant representation needs no count
}

inline RString& RString::operator=(RString&& other) noexcept {
    std::swap(rep_, other.rep_);
    return *this;
}

inline RString::RString(const RString& other) : rep_(other.rep_) {
    rep_->take();
}

inline RString::~RString() {
    rep_->drop();
}

inline int RString::length() const {
    return rep_->buffer.length() - 1;
}

// Appending one byte to a private string with room to spare is the common
// case of text builders; it stays inline.
inline RString& RString::operator+=(char byte) {
    OBuffer& buffer = rep_->buffer;
    if (rep_->refcount() < 2 && buffer.length() < buffer.capacity()) {
        buffer.data()[buffer.length() - 1] = byte;
        buffer.append('\0');
        return *this;
    }
    return append(&byte, 1);
}
inline const char* RString::c_str() const {
    return rep_->buffer.data();
}

#endif
