/*
 * Names the kind of data in a buffer by checking it against rules read from a magic file. The
 * constructor loads the file once: parseLine_ turns a line into an entry with offset, type,
 * relation, value and description. test() then walks the entries in file order, asks matches_
 * about each main entry and has print_ word the result, so print_ relies on a match just made on
 * the same data. The first main entry that matches ends the search, and the continuation entries
 * right behind it add parts joined by ";". After a failed load, test() returns the load status
 * without looking at the data.
 */
#include "tools/upload/magictest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Stops at the terminator, which is no blank, so the parser may call it at the end of a line.
const char* skipBlanks(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}

// The -1 also covers the terminator, which lets the escape decoder look one character ahead
// without running past the line.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether a description may serve as the printf format of one value: at
// most one conversion (besides %%) that fits the value, with small widths.
bool fitsAsFormat(const std::string& format, bool stringValue) {
    // With a number, "version %d" passes and "%ld" fails, since a length letter is no accepted
    // conversion. "100%" fails too, because the text ends right after the sign.
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (++i >= format.size()) return false;
        if (format[i] == '%') continue;
        while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
        // Three digits at most: "%999d" passes, "%1000d" does not. A "*" is no digit and fails
        // below as a conversion, so no width is ever taken from an argument that print_ does not
        // pass.
        for (int digits = 0; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
            if (++digits > 3) return false;
        if (i < format.size() && format[i] == '.') {
            ++i;
            for (int digits = 0; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
                if (++digits > 3) return false;
        }
        if (i >= format.size()) return false;
        const char conversion = format[i];
        // The conversion must agree with the argument print_ passes: an int read by "%s" would be
        // taken for a pointer.
        const bool fits = stringValue ? conversion == 's'
                                      : conversion && std::strchr("diouxXc", conversion) != nullptr;
        if (!fits || ++conversions > 1) return false;
    }
    return true;
}

// Whether a text begins with a tag, after a byte-order mark and white
// space. Tags in the strings of a script, a style sheet or JSON data do not
// make them markup.
bool beginsWithMarkup(const char* data, long length) {
    // The mark is skipped only at the very start. In the loop, strchr also finds the terminator of
    // its set, so the extra test of data[i] keeps a zero byte from counting as white space.
    long i = 0;
    if (length >= 3 && std::memcmp(data, "\xef\xbb\xbf", 3) == 0) i = 3;
    while (i < length && std::strchr(" \t\r\n\f", data[i]) && data[i]) ++i;
    return i < length && data[i] == '<';
}

// Returns the pointer by reference, so that both instance() functions read and replace the same
// shared tester.
MagicNumberTest*& installed() {
    static MagicNumberTest* tester = nullptr;
    return tester;
}

}  // namespace

MagicNumberTest::MagicNumberTest(const RString& path) {
    load_(path);
}

MagicNumberTest::~MagicNumberTest() = default;

// Created on first use from the file "magic", relative to the working directory at that moment. A
// failed load still installs the tester, and the file is not tried again until another tester is
// set.
MagicNumberTest* MagicNumberTest::instance() {
    if (!installed()) installed() = new MagicNumberTest("magic");
    return installed();
}

// Takes ownership: the tester must come from new, and pointers to the former one become invalid.
// Setting the present tester again changes nothing. After nullptr the next instance() loads
// "magic" anew.
void MagicNumberTest::instance(MagicNumberTest* tester) {
    if (installed() != tester) delete installed();
    installed() = tester;
}

void MagicNumberTest::setMessage_(const std::string& text) {
    message_ = text.substr(0, kMaxMessage);
}

void MagicNumberTest::load_(const RString& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        setMessage_(std::string("Can't read magic file ") + path.c_str());
        loadStatus_ = kNoFile;
        return;
    }
    char line[500];
    int errors = 0;
    while (std::fgets(line, sizeof line, file)) {
        const size_t length = std::strlen(line);
        if (line[0] == '#' || length <= 1) continue;
        line[length - 1] = '\0';
        if (!parseLine_(line)) {
            ++errors;
            continue;
        }
        // The SgmlMagic gets the open stream just behind this line, so it has to be built before
        // the next fgets moves the position on.
        if (entries_.back().type == kSgml) entries_.back().sgml.reset(new SgmlMagic(file));
    }
    std::fclose(file);
    // One bad line is enough to put the whole table out of use: test() then returns kParseErrors,
    // although the good entries were stored. The count replaces the message of the line that
    // failed.
    if (errors > 0) {
        setMessage_("Parse error errs = " + std::to_string(errors));
        loadStatus_ = kParseErrors;
    }
}

bool MagicNumberTest::parseLine_(const char* line) {
    // The table takes kSlots - 1 entries. Each further line counts as a parse error in load_, but
    // the message is set only once.
    if (entries_.size() >= size_t(kSlots - 1)) {
        if (!overflowReported_)
            setMessage_("magic table overflow - increase MAXMAGIS beyond " +
                        std::to_string(kSlots));
        overflowReported_ = true;
        return false;
    }
    Entry entry;
    const char* p = line;
    if (*p == '>') {
        entry.continuation = true;
        ++p;
    }
    // The offset must begin at once: a sign or a blank fails as a type.
    entry.offset = std::strtoll(p, nullptr, 10);
    while (*p >= '0' && *p <= '9') ++p;
    p = skipBlanks(p);
    static const struct {
        const char* word;
        Type type;
    } types[] = {{"byte", kByte},     {"short", kShort}, {"long", kLong},
                 {"string", kString}, {"sgml", kSgml},   {"index", kIndex}};
    bool known = false;
    for (const auto& t : types) {
        // Only the beginning is compared, so the relation may follow the word directly, as in
        // "byte>5".
        if (std::strncmp(p, t.word, std::strlen(t.word)) == 0) {
            entry.type = t.type;
            p += std::strlen(t.word);
            known = true;
            break;
        }
    }
    if (!known) {
        setMessage_(std::string("Magic numbers: invalid type: ") + p);
        return false;
    }
    p = skipBlanks(p);
    // A text value that itself begins with one of these characters needs a backslash: "<a" is read
    // as the relation "<" with the value "a", "\<a" as the value "<a".
    if (*p == '>' || *p == '<' || *p == '&' || *p == '=') entry.relation = *p++;
    p = skipBlanks(p);
    if (entry.type == kByte || entry.type == kShort || entry.type == kLong) {
        char* end = nullptr;
        // Base 0 accepts decimal, "0x" for hexadecimal and a leading "0" for octal. The result is
        // cut to the type's width and its sign extended, as matches_ does with the data: a byte
        // given as 0xff is stored as -1 and so equals a data byte 0xff.
        const long value = std::strtol(p, &end, 0);
        const uint32_t bits = static_cast<uint32_t>(static_cast<unsigned long>(value));
        entry.number = entry.type == kByte    ? int32_t(int8_t(uint8_t(bits)))
                       : entry.type == kShort ? int32_t(int16_t(uint16_t(bits)))
                                              : int32_t(bits);
        // The enumerator of a numeric type is also its width in bytes; matches_ and print_ count
        // on this when they gather the bytes.
        entry.valueLength = entry.type;
        p = end;
    } else {
        p = parseString_(p, entry);
    }
    p = skipBlanks(p);
    entry.description = std::string(p).substr(0, kMaxDescription);
    entries_.push_back(std::move(entry));
    return true;
}

// Decodes a value up to the first unescaped blank and returns the position behind it, where the
// description follows. A backslash before a blank makes the blank part of the value.
const char* MagicNumberTest::parseString_(const char* p, Entry& entry) {
    const char* start = p;
    while (*p && !isBlank(*p)) {
        int byte;
        const char* next = p + 1;
        if (*p != '\\') {
            byte = static_cast<unsigned char>(*p);
        } else if (!p[1]) {
            ++p;
            break;
        } else {
            const char c = p[1];
            next = p + 2;
            switch (c) {
                case 'b':
                    byte = '\b';
                    break;
                case 'f':
                    byte = '\f';
                    break;
                case 'n':
                    byte = '\n';
                    break;
                case 'r':
                    byte = '\r';
                    break;
                case 't':
                    byte = '\t';
                    break;
                case 'v':
                    byte = '\v';
                    break;
                case 'x':
                    if (hexDigit(p[2]) < 0) {
                        byte = 'x';
                        break;
                    }
                    // Takes up to three hex digits and keeps the low eight bits, so "\x41" gives
                    // 65. Without any digit, "\x" is a plain "x".
                    byte = hexDigit(p[2]);
                    next = p + 3;
                    for (int more = 0; more < 2 && hexDigit(*next) >= 0; ++more, ++next)
                        byte = (byte * 16 + hexDigit(*next)) & 0xff;
                    break;
                default:
                    if (c >= '0' && c <= '7') {
                        // Up to three octal digits: "\101" goes 1, 8, 65. "\777" would be 511 and
                        // is cut to 255.
                        byte = c - '0';
                        for (int more = 0; more < 2 && *next >= '0' && *next <= '7'; ++more, ++next)
                            byte = byte * 8 + (*next - '0');
                        byte &= 0xff;
                    } else {
                        byte = static_cast<unsigned char>(c);
                    }
                    break;
            }
        }
        if (entry.string.size() >= size_t(kMaxValue)) {
            setMessage_(std::string("String too long: ") + start);
            p = next;
            break;
        }
        entry.string += char(byte);
        p = next;
    }
    entry.valueLength = int(entry.string.size());
    return p;
}

bool MagicNumberTest::matches_(Entry& entry, const char* data, long length) {
    // Compared without a sum: an offset near the largest number must not
    // overflow past the data's length.
    if (entry.offset < 0 || entry.offset > static_cast<long long>(length) - entry.valueLength)
        return false;
    // From here the value lies wholly within the data: with 10 bytes and a valueLength of 4,
    // offsets 0 to 6 get this far.
    const unsigned char* at = reinterpret_cast<const unsigned char*>(data) + entry.offset;
    switch (entry.type) {
        case kByte:
        case kShort:
        case kLong: {
            uint32_t bits = 0;
            // The lowest byte comes first whatever the host's byte order: the bytes 0x34 0x12 give
            // 0x1234.
            for (int i = entry.type - 1; i >= 0; --i) bits = bits << 8 | at[i];
            const int32_t value = entry.type == kByte    ? int8_t(uint8_t(bits))
                                  : entry.type == kShort ? int16_t(uint16_t(bits))
                                                         : int32_t(bits);
            switch (entry.relation) {
                case '<':
                    return value < entry.number;
                case '>':
                    return value > entry.number;
                case '&':
                    // One common bit is enough; the mask need not be fully set.
                    return (value & entry.number) != 0;
                default:
                    return value == entry.number;
            }
        }
        case kString: {
            if (entry.relation == '&') return false;
            int difference = 0;
            // The first differing byte decides, compared unsigned. An empty value leaves the
            // difference 0 and so matches under "=".
            for (int i = 0; i < entry.valueLength && difference == 0; ++i)
                difference = int(at[i]) - int(static_cast<unsigned char>(entry.string[size_t(i)]));
            return entry.relation == '<'   ? difference < 0
                   : entry.relation == '>' ? difference > 0
                                           : difference == 0;
        }
        case kSgml: {
            if (!entry.sgml || !beginsWithMarkup(data, length)) return false;
            RString kind = entry.sgml->classify(data, length, "UnknownType");
            if (kind == "UnknownType") return false;
            // The kind found is written into the entry itself, because print_ reads the
            // description from there. The next match overwrites it, so a tester must not run two
            // tests at the same time.
            entry.description = (entry.string + ";" + kind.c_str()).substr(0, kMaxDescription);
            return true;
        }
        case kIndex: {
            std::string first, second;
            long i = 0;
            auto word = [&](std::string& out) {
                while (i < length && std::strchr(" \t\r\n", data[i]) && data[i]) ++i;
                while (i < length && data[i] && !std::strchr(" \t\r\n", data[i])) out += data[i++];
            };
            word(first);
            word(second);
            // The empty check has to come before strchr, which would find the zero byte of an
            // empty word in its set.
            if (first != "{" || second.empty() || !std::strchr("cfps", second[0])) return false;
            entry.description = entry.string.substr(0, kMaxDescription);
            return true;
        }
    }
    return false;
}

std::string MagicNumberTest::print_(const Entry& entry, const char* data, long length) const {
    const bool stringValue = entry.type == kString || entry.type == kSgml || entry.type == kIndex;
    // A description that cannot serve as a format is handed out as it stands, percent signs
    // included.
    if (!fitsAsFormat(entry.description, stringValue)) return entry.description;
    char out[512];
    if (stringValue) {
        std::string text;
        // The text shown runs from the offset to the end of its line, a zero byte or the end of
        // the data, not just over the compared value.
        for (long i = entry.offset; i < length && data[i] != '\n' && data[i]; ++i) text += data[i];
        std::snprintf(out, sizeof out, entry.description.c_str(), text.c_str());
    } else {
        const unsigned char* at = reinterpret_cast<const unsigned char*>(data) + entry.offset;
        uint32_t bits = 0;
        for (int i = entry.type - 1; i >= 0; --i) bits = bits << 8 | at[i];
        const int value = entry.type == kByte    ? int8_t(uint8_t(bits))
                          : entry.type == kShort ? int16_t(uint16_t(bits))
                                                 : int32_t(bits);
        std::snprintf(out, sizeof out, entry.description.c_str(), value);
    }
    return out;
}

// Sets description only on a match; otherwise the caller's text stays as it was. Empty data never
// matches.
int MagicNumberTest::test(const char* data, long length, RString& description) {
    if (loadStatus_ != kLoaded) return lastResult_ = loadStatus_;
    std::string text;
    for (size_t i = 0; length > 0 && i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        // Continuations are passed over here, so those behind a main entry that failed are never
        // tried.
        if (entry.continuation || !matches_(entry, data, length)) continue;
        std::string printed = print_(entry, data, length);
        // A text longer than kMaxText is dropped whole rather than cut, here and for the
        // continuations below.
        if (printed.size() <= size_t(kMaxText)) text = printed;
        for (size_t j = i + 1; j < entries_.size() && entries_[j].continuation; ++j) {
            if (!matches_(entries_[j], data, length)) continue;
            if (text.size() < size_t(kMaxText)) text += ';';
            printed = print_(entries_[j], data, length);
            if (text.size() + printed.size() <= size_t(kMaxText)) text += printed;
        }
        description = RString(text.c_str());
        return lastResult_ = kMatched;
    }
    setMessage_("No match found in the magic file ");
    return lastResult_ = kNoMatch;
}

// Splits the joined text at ";", so an SGML match yields its label and its kind as separate parts.
// The array is emptied first and stays empty when nothing matches.
int MagicNumberTest::test(const char* data, long length, Array<RString>& descriptions) {
    descriptions.clear();
    RString text;
    const int result = test(data, length, text);
    if (result != kMatched) return result;
    int position = 0;
    RString part;
    while (text.nextToken(position, ';', part)) descriptions.append(part);
    return result;
}
