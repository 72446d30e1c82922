#ifndef QD_COMMON_ERRORHANDLER_UNIVERSALERROR_H
#define QD_COMMON_ERRORHANDLER_UNIVERSALERROR_H

#include <cstdint>
#include <iosfwd>

#include "common/utils/array.h"
#include "common/utils/str.h"

// One reason: the module that produced it (number and name), a code within
// that module and the context of the failure. Records compare by source
// alone, as unsigned numbers.
class UniversalErrorEntry {
  public:
    enum Type { ERROR = 0, WARNING = 1, MESSAGE = 2 };

    UniversalErrorEntry() = default;
    explicit UniversalErrorEntry(int32_t code) : code_(code) {}
    UniversalErrorEntry(int32_t code, const RString& quote) : code_(code), quote_(quote) {}

    int32_t source() const { return source_; }
    const RString& sourceName() const { return sourceName_; }
    int32_t code() const { return code_; }
    int32_t xPos() const { return xPos_; }
    int32_t yPos() const { return yPos_; }
    int32_t zPos() const { return zPos_; }
    int32_t line() const { return line_; }
    const RString& quote() const { return quote_; }
    const RString& file() const { return file_; }
    bool unrolled() const { return unrolled_; }
    int32_t type() const { return type_; }

    UniversalErrorEntry& setSource(int32_t source) { return set_(source_, source); }
    UniversalErrorEntry& setSourceName(const RString& name) { return set_(sourceName_, name); }
    UniversalErrorEntry& setCode(int32_t code) { return set_(code_, code); }
    UniversalErrorEntry& setXPos(int32_t x) { return set_(xPos_, x); }
    UniversalErrorEntry& setYPos(int32_t y) { return set_(yPos_, y); }
    UniversalErrorEntry& setZPos(int32_t z) { return set_(zPos_, z); }
    UniversalErrorEntry& setLine(int32_t line) { return set_(line_, line); }
    UniversalErrorEntry& setQuote(const RString& quote) { return set_(quote_, quote); }
    UniversalErrorEntry& setFile(const RString& file) { return set_(file_, file); }
    UniversalErrorEntry& setUnrolled(bool unrolled) { return set_(unrolled_, unrolled); }
    UniversalErrorEntry& setType(int32_t type) { return set_(type_, type); }

    bool operator==(const UniversalErrorEntry& other) const { return source_ == other.source_; }
    bool operator!=(const UniversalErrorEntry& other) const { return !(*this == other); }
    bool operator<(const UniversalErrorEntry& other) const {
        return static_cast<uint32_t>(source_) < static_cast<uint32_t>(other.source_);
    }

  private:
    template <class T>
    UniversalErrorEntry& set_(T& field, const T& value) {
        field = value;
        return *this;
    }

    int32_t source_ = 0;
    RString sourceName_;
    int32_t code_ = 0;
    int32_t xPos_ = 0;
    int32_t yPos_ = 0;
    int32_t zPos_ = 0;
    int32_t line_ = 0;
    RString quote_;
    RString file_;
    bool unrolled_ = false;
    int32_t type_ = ERROR;
};

// "source:code" and a line break, the source unsigned.
std::ostream& operator<<(std::ostream& out, const UniversalErrorEntry& entry);

// The ordered list of reasons that every error carries; the last reason is
// the most recent one.
class UniversalError : public Array<UniversalErrorEntry> {
  public:
    UniversalError() = default;
    explicit UniversalError(const UniversalErrorEntry& entry) { append(entry); }
    UniversalError(const UniversalError& other, int index, int n)
        : Array<UniversalErrorEntry>(other, index, n) {}
    UniversalError(const UniversalError&) = default;
    UniversalError& operator=(const UniversalError&) = default;
};

// Each record's text form followed by a blank, then a line break.
std::ostream& operator<<(std::ostream& out, const UniversalError& list);

#endif
