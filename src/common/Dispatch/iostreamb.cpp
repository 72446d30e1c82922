/*
 * Moves numbers and strings over a stream in one of two forms: numbers as text with a blank after
 * each, or integers as fixed-width binary. Floating-point values stay text and strings end with a
 * NUL in both. negotiate() settles the form by an exchange of letters and sets binary() and
 * swapped(), which the operators consult, so it has to come before the data. The sending side
 * alone converts the byte order; extraction copies the bytes as they come. Failures show in the
 * stream state.
 */
#include "common/Dispatch/iostreamb.h"

#include <algorithm>
#include <cstring>

#include "common/utils/verbose.h"

namespace {

// Works on a byte array, so it suits any trivially copyable type: 0x0102 becomes 0x0201.
template <class Wire>
Wire reversed(Wire value) {
    char bytes[sizeof(Wire)];
    std::memcpy(bytes, &value, sizeof bytes);
    std::reverse(bytes, bytes + sizeof bytes);
    std::memcpy(&value, bytes, sizeof bytes);
    return value;
}

}  // namespace

char hostOrderLetter() {
    const uint16_t probe = 1;
    char first;
    // The byte at the lowest address is 1 on a little-endian host and 0 on a big-endian one.
    std::memcpy(&first, &probe, 1);
    return first ? 'l' : 'B';
}

// Accepts what a peer may have sent so far in negotiate(): "F", "T", "Tl" or "TB". No order letter
// follows an 'F', so "Fl" is refused.
bool isNegotiationStart(const char* bytes, size_t count) {
    if (count == 0 || count > 2) return false;
    if (bytes[0] == 'F') return count == 1;
    if (bytes[0] != 'T') return false;
    return count == 1 || bytes[1] == 'l' || bytes[1] == 'B';
}

// The stream buffer comes from the most derived class, whose member it
// usually is; the standard initialisation only stores the pointer.
istreamb::istreamb() : std::istream(nullptr) {}
istreamb::istreamb(std::streambuf* buffer) : std::istream(buffer) {}
ostreamb::ostreamb() : std::ostream(nullptr) {}
ostreamb::ostreamb(std::streambuf* buffer) : std::ostream(buffer) {}
iostreamb::iostreamb() : istreamb(), ostreamb() {}
iostreamb::iostreamb(std::streambuf* buffer) : istreamb(buffer), ostreamb(buffer) {}

// ---- extraction

template <class T>
istreamb& istreamb::extractText_(T& value) {
    // Parsed into a copy because a failed standard extraction may overwrite its target, for
    // instance with 0.
    T parsed = value;
    std::istream::operator>>(parsed);
    // A number that ended the input was parsed and stays; one that could not
    // be parsed leaves the destination as it was.
    if (!fail()) value = parsed;
    // The end of input right after the digits counts as failure too, since the separator is
    // missing: "42" and then the end stores 42 but sets failbit.
    if (!good()) {
        setstate(std::ios::failbit);
        return *this;
    }
    // The separator written after every number.
    if (rdbuf()->sbumpc() == std::char_traits<char>::eof()) setstate(std::ios::eofbit);
    return *this;
}

template <class Wire, class T>
istreamb& istreamb::extractBinary_(T& value) {
    char bytes[sizeof(Wire)];
    read(bytes, sizeof bytes);
    // A short read sets failbit and leaves value as it was.
    if (good()) {
        Wire wire;
        std::memcpy(&wire, bytes, sizeof wire);
        value = T(wire);
    }
    return *this;
}

istreamb& istreamb::operator>>(short& value) {
    return binary() ? extractBinary_<int16_t>(value) : extractText_(value);
}
istreamb& istreamb::operator>>(unsigned short& value) {
    return binary() ? extractBinary_<uint16_t>(value) : extractText_(value);
}
istreamb& istreamb::operator>>(int& value) {
    return binary() ? extractBinary_<int32_t>(value) : extractText_(value);
}
istreamb& istreamb::operator>>(unsigned int& value) {
    return binary() ? extractBinary_<uint32_t>(value) : extractText_(value);
}
istreamb& istreamb::operator>>(long& value) {
    if (binary()) return extractBinary_<int32_t>(value);
    // Parsed at 32 bits, so a text number outside that range sets failbit even where long is
    // wider.
    int32_t wide = int32_t(value);
    extractText_(wide);
    value = wide;
    return *this;
}
istreamb& istreamb::operator>>(unsigned long& value) {
    if (binary()) return extractBinary_<uint32_t>(value);
    uint32_t wide = uint32_t(value);
    extractText_(wide);
    value = wide;
    return *this;
}
istreamb& istreamb::operator>>(float& value) {
    return extractText_(value);
}
istreamb& istreamb::operator>>(double& value) {
    return extractText_(value);
}

istreamb& istreamb::operator>>(char* text) {
    // The width is the size of the destination, terminator included, and 0 means no limit. With a
    // width of 4, "abc" fits; "abcd" stores "abc", sets failbit and leaves the 'd' in the stream.
    // It holds for one extraction only.
    const std::streamsize capacity = width();
    width(0);
    if (!good()) {
        setstate(std::ios::failbit);
        return *this;
    }
    std::streambuf* buffer = rdbuf();
    std::streamsize stored = 0;
    for (;;) {
        if (capacity > 0 && stored == capacity - 1) {
            text[stored] = '\0';
            // Does not fit, unless the NUL comes right now.
            if (buffer->sgetc() == 0)
                buffer->sbumpc();
            else
                setstate(std::ios::failbit);
            return *this;
        }
        // Taken straight from the buffer, so blanks and newlines remain part of the string.
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            text[stored] = '\0';
            setstate(std::ios::eofbit | std::ios::failbit);
            return *this;
        }
        if (c == 0) break;
        text[stored++] = char(c);
    }
    text[stored] = '\0';
    return *this;
}

// ---- insertion

template <class T>
ostreamb& ostreamb::insertText_(T value) {
    const std::streamsize w = width();
    // The trailing blank counts as part of the field: a width of 6 pads 42 to five characters and
    // the blank makes six.
    if (w > 0) width(w - 1);
    std::ostream::operator<<(value);
    put(' ');
    return *this;
}

template <class Wire>
ostreamb& ostreamb::insertBinary_(Wire value) {
    // write() ignores the width and would leave it set for the next formatted insertion.
    width(0);
    // Puts the value into the peer's byte order, which is why the reader need not convert.
    if (swapped()) value = reversed(value);
    write(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

ostreamb& ostreamb::operator<<(short value) {
    return binary() ? insertBinary_(int16_t(value)) : insertText_(value);
}
ostreamb& ostreamb::operator<<(unsigned short value) {
    return binary() ? insertBinary_(uint16_t(value)) : insertText_(value);
}
// A long travels as 32 bits in both modes, whatever the platform's width.
ostreamb& ostreamb::operator<<(long value) {
    // With a 64-bit long, 4294967297 goes out as 1 in either mode.
    return binary() ? insertBinary_(int32_t(value)) : insertText_(long(int32_t(value)));
}
ostreamb& ostreamb::operator<<(unsigned long value) {
    return binary() ? insertBinary_(uint32_t(value))
                    : insertText_(static_cast<unsigned long>(uint32_t(value)));
}
ostreamb& ostreamb::operator<<(float value) {
    return insertText_(double(value));
}
ostreamb& ostreamb::operator<<(double value) {
    return insertText_(value);
}

ostreamb& ostreamb::operator<<(const char* text) {
    const std::streamsize w = width();
    if (w > 0) width(w - 1);
    static_cast<std::ostream&>(*this) << text;
    // The NUL is sent as data: it is where the reader stops, so a string may contain blanks or be
    // empty.
    put('\0');
    return *this;
}

// ---- negotiation

iostreamb::Negotiation iostreamb::negotiate(bool wantBinary,
                                            const std::function<bool()>& awaitLetter) {
    QD_VERBOSE_LINE("iostreamb::negotiate()");
    if (!good()) {
        QD_VERBOSE_LINE("iostreamb::negotiate(): !good()");
        return NO_LETTER;
    }
    // The peer's next letter, or false when none came.
    const auto letterOf = [&](char& letter) {
        // awaitLetter runs only when no byte is buffered; a letter that has already arrived is
        // taken without waiting.
        if (awaitLetter && rdbuf()->in_avail() <= 0 && !awaitLetter()) {
            setstate(std::ios::failbit);
            return false;
        }
        if (!get(letter)) return false;
        // Recorded before it is checked, so a foreign letter is kept as well.
        peerLetters_ += letter;
        return true;
    };
    peerLetters_.clear();
    binary(wantBinary);
    put(wantBinary ? 'T' : 'F');
    // Flushed before the wait: a letter left in the buffer could have both ends waiting for each
    // other.
    flush();
    char letter;
    if (!letterOf(letter)) return NO_LETTER;
    // One 'F' from either end settles on text. A 'T' changes nothing, so an end that wanted text
    // keeps it.
    if (letter == 'F') {
        binary(false);
    } else if (letter != 'T') {
        setstate(std::ios::badbit);
        return FOREIGN_LETTER;
    }
    // Text has no byte order, so the second letter is exchanged for binary only.
    if (!binary()) return AGREED;
    const char own = hostOrderLetter();
    put(own);
    flush();
    if (!letterOf(letter)) return NO_ORDER_LETTER;
    if (letter != 'l' && letter != 'B') {
        setstate(std::ios::badbit);
        return FOREIGN_LETTER;
    }
    // Both ends reach the same answer: with 'l' here and 'B' there, each reverses the integers it
    // sends.
    swapped(letter != own);
    return AGREED;
}
