/*
 * Turns local file names into server names and those into URL paths, finds names that would meet
 * on the server, and opens files for upload. The two name escapers share one helper and differ
 * only in the bytes they pick. The collision checks bring names to their server form first and
 * fold A to Z where letter case is not to count, so that equal results mean one object.
 */
#include "tools/upload/servernames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/utils/environ.h"
#include "tools/upload/tfileio.h"

namespace {

// The byte is unsigned so that 0x80 and above, negative where plain char is signed, do not pass
// for control bytes.
bool isControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

void appendEscape(std::string& out, unsigned char byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += '%';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
}

// The text with each byte for which escape is true written as its escape.
// A text without such a byte, as most names are, is handed back itself.
template <class Escape>
RString escapedWhere(const RString& text, Escape escape) {
    const char* bytes = text.c_str();
    int first = 0;
    while (first < text.length() && !escape(static_cast<unsigned char>(bytes[first]))) ++first;
    if (first == text.length()) return text;
    // The bytes before the first match are copied as they stand, so only the rest is tested.
    std::string out(bytes, size_t(first));
    for (int i = first; i < text.length(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (escape(byte))
            appendEscape(out, byte);
        else
            out += char(byte);
    }
    return RString(out.data(), int(out.size()));
}

}  // namespace

RString controlBytesEscaped(const RString& text) {
    return escapedWhere(text, isControlByte);
}

// A "%" is left alone, so a second pass changes nothing, but "a b" and "a%20b" both give "a%20b":
// telling such entries apart is left to ServerNameOwners::claim.
RString serverNameOf(const RString& localName) {
    return escapedWhere(localName,
                        [](unsigned char byte) { return byte == ' ' || isControlByte(byte); });
}

RString urlPathOfServerName(const RString& serverName) {
    std::string path;
    const char* text = serverName.c_str();
    for (int i = 0; i < serverName.length(); ++i) {
        const char c = text[i];
        // At a "%" that ends the text the first comparison meets the closing NUL and the second is
        // not made. "a%20b" stays as it is, while "a%41" becomes "a%2541".
        const bool blank = c == '%' && text[i + 1] == '2' && text[i + 2] == '0';
        if (c == '%' && !blank)
            path += "%25";
        else if (c == '#' || c == '?' || c == ';' || c == '<')
            appendEscape(path, static_cast<unsigned char>(c));
        else
            path += c;
    }
    // An escaped ";" that is the path's first escape would start the
    // params: a "." folder, written escaped and folded away again by the
    // load, comes first then.
    const size_t firstEscape = path.find('%');
    // "a;b" has become "a%3Bb" and now gets "%2E/a%3Bb"; in "a%20b;c" the blank's escape comes
    // first, so nothing is put before it.
    if (firstEscape != std::string::npos && path.compare(firstEscape, 3, "%3B") == 0)
        path.insert(0, "%2E/");
    return RString(path.data(), int(path.size()));
}

namespace {

// The text with A to Z written in lower case, as the server compares names.
RString lettersFolded(const RString& text) {
    // Hex digits of escapes are folded too ("%0A" to "%0a"), so the result serves only as a key or
    // for comparison, not as a name.
    std::string folded(text.c_str(), size_t(text.length()));
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return RString(folded.data(), int(folded.size()));
}

}  // namespace

RString ServerNameOwners::claim(const RString& entry) {
    const RString name = serverNameOf(entry);
    // emplace leaves an existing owner in place. With caseApart_ false, "x.h" and then "X.h" share
    // the key "x.h", and the second claim returns "x.h".
    const auto owner = owners_.emplace(caseApart_ ? name : lettersFolded(name), entry);
    return owner.second ? RString() : owner.first->second;
}

bool differInLetterCaseOnly(const RString& one, const RString& other) {
    const RString first = serverNameOf(one), second = serverNameOf(other);
    return !(first == second) && lettersFolded(first) == lettersFolded(second);
}

RString unreadableReason(const RString& path) {
    RString reason;
    openForUpload(path, reason);
    return reason;
}

// A descriptor of 0 or more passes to the PlainFile.
PlainFilePtr openForUpload(const RString& path, RString& reason) {
    const int fd = openRegularFile(path, reason);
    return fd >= 0 ? PlainFilePtr(new PlainFile(fd)) : PlainFilePtr();
}

bool namesFolderHead(const RString& fileName) {
    RString lower = fileName;
    lower.toLower();
    return lower == "index.html" || lower == "index.htm" || lower == "welcome.html" ||
           lower == "welcome.htm";
}

RString otherCaseSpelling(const SortedArray<RString>& storedNames, const RString& name) {
    RString twin;
    for (int i = 0; i < storedNames.count(); ++i) {
        const RString& stored = storedNames[i];
        // An exact match wins even after a twin was found, so the loop cannot stop at the twin.
        if (stored == name) return RString();
        if (twin.isEmpty() && differInLetterCaseOnly(stored, name)) twin = stored;
    }
    return twin;
}

RString keptInOtherCaseText(const RString& stored, const RString& name) {
    return "the server holds " + stored + " from an earlier upload; " + name +
           " differs from it only in letter case and is not stored: -replace stores it in " +
           stored + "'s place";
}
