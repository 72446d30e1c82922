#include "common/ordale/odwhat.h"

#include <cstring>

namespace {

// The what-string is read by hand: every program reads its own at start,
// and a regular expression's compilation and matching tables would cost
// each start more than all the rest of the parse. Every field is a run of
// the bytes its set allows, so each run is taken whole; only the version's
// suffix, whose set holds the blanks, leaves the last blank before the
// description's bracket to the separator.

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isModuleByte(char c) {
    return isLetter(c) || c == '-' || c == '_';
}

bool isNameByte(char c) {
    return isModuleByte(c) || c == '(' || c == ')' || c == '.' || c == '\\';
}

bool isSuffixByte(char c) {
    return isBlank(c) || isLetter(c) || isDigit(c) || c == '.' || c == '\\';
}

bool isDescriptionByte(char c) {
    return isLetter(c) || isDigit(c) || (c != '\0' && std::strchr("-&,;_ \t./\\", c) != nullptr);
}

bool isAuthorsByte(char c) {
    return isDescriptionByte(c) || c == '@';
}

// Reads the what-string's parts from one position of a text.
class Reader {
  public:
    Reader(const char* text, int length, int at) : text_(text), end_(length), at_(at) {}

    int at() const { return at_; }

    bool literal(const char* word) {
        const int length = static_cast<int>(std::strlen(word));
        if (end_ - at_ < length || std::memcmp(text_ + at_, word, length) != 0) return false;
        at_ += length;
        return true;
    }

    // One or more bytes of the set, all there are; their range in the text.
    bool run(bool (*allowed)(char), int& start, int& stop) {
        start = at_;
        while (at_ < end_ && allowed(text_[at_])) ++at_;
        stop = at_;
        return stop > start;
    }

    bool blanks() {
        int start, stop;
        return run(isBlank, start, stop);
    }

    // "[" a run of the set "]".
    bool bracketed(bool (*allowed)(char), int& start, int& stop) {
        return literal("[") && run(allowed, start, stop) && literal("]");
    }

    // The version's suffix and the blanks after it, up to the description's
    // bracket: the suffix is all of it but the last blank.
    bool suffixAndBlanks(int& start, int& stop) {
        int runEnd;
        run(isSuffixByte, start, runEnd);
        if (runEnd == start || !isBlank(text_[runEnd - 1])) return false;
        stop = runEnd - 1;
        return true;
    }

  private:
    const char* text_;
    int end_;
    int at_;
};

struct Ranges {
    int product[2], module[2], name[2], version[2], suffix[2], description[2], authors[2];
};

// Whether the what-string's form starts at `at`.
bool readAt(const char* text, int length, int at, Ranges& r) {
    Reader in(text, length, at);
    if (!in.literal("@(#)[")) return false;
    r.product[0] = in.at();
    if (!in.literal("Ordale") && !in.literal("Quendle")) return false;
    r.product[1] = in.at();
    int dotStart, dotStop;
    return in.literal("]") && in.blanks() && in.bracketed(isModuleByte, r.module[0], r.module[1]) &&
           in.blanks() && in.run(isNameByte, r.name[0], r.name[1]) && in.blanks() &&
           in.run(isDigit, r.version[0], dotStart) && in.literal(".") &&
           in.run(isDigit, dotStop, r.version[1]) && in.suffixAndBlanks(r.suffix[0], r.suffix[1]) &&
           in.bracketed(isDescriptionByte, r.description[0], r.description[1]) && in.blanks() &&
           in.bracketed(isAuthorsByte, r.authors[0], r.authors[1]);
}

}  // namespace

ODWhat::ODWhat(const RString& whatString) : text(whatString) {
    const char* bytes = text.c_str();
    const int length = text.length();
    Ranges r;
    for (int at = 0; at < length; ++at) {
        if (bytes[at] != '@' || !readAt(bytes, length, at, r)) continue;
        RString* fields[] = {&product,       &module,      &name,   &version,
                             &versionSuffix, &description, &authors};
        const int* ranges[] = {r.product, r.module,      r.name,   r.version,
                               r.suffix,  r.description, r.authors};
        for (int i = 0; i < 7; ++i)
            *fields[i] = RString(bytes + ranges[i][0], ranges[i][1] - ranges[i][0]);
        valid = true;
        return;
    }
}
