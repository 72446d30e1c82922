/*
 * Masks password values in multi-line texts: maskSecrets cuts the text at line feeds and hands
 * each piece to maskLine, which decides by the same secretName rule that isSecretAttribute applies
 * to a lone name.
 */
#include "common/server/secretmask.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string lower(std::string text) {
    // tolower is undefined for negative values other than EOF, so bytes go in unsigned.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool secretName(const std::string& name) {
    const std::string folded = lower(name);
    return folded.find("pwd") != std::string::npos || folded.find("passw") != std::string::npos;
}

// One line, masked when its attribute is secret.
std::string maskLine(const std::string& line) {
    size_t nameStart = 0;
    if (line.compare(0, 4, "add ") == 0 || line.compare(0, 4, "rem ") == 0) nameStart = 4;
    // The first "=" ends the name, so "add Pwd=a=b" becomes "add Pwd=*****" with nothing of the
    // value left.
    const size_t equals = line.find('=', nameStart);
    if (equals == std::string::npos) return line;
    if (!secretName(line.substr(nameStart, equals - nameStart))) return line;
    return line.substr(0, equals + 1) + "*****";
}

}  // namespace

bool isSecretAttribute(const RString& name) {
    return secretName(std::string(name.c_str(), size_t(name.length())));
}

RString maskSecrets(const RString& text) {
    const std::string in(text.c_str(), size_t(text.length()));
    std::string out;
    size_t start = 0;
    while (start <= in.size()) {
        size_t end = in.find('\n', start);
        if (end == std::string::npos) end = in.size();
        out += maskLine(in.substr(start, end - start));
        // The last piece gets no line feed: "a\n" gives "a", its feed, then an empty piece that
        // adds nothing.
        if (end < in.size()) out += '\n';
        start = end + 1;
    }
    return RString(out.data(), int(out.size()));
}
