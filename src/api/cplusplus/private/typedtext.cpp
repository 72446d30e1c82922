#include "api/cplusplus/private/typedtext.h"

namespace typedtext {

bool escape(RString& text) {
    const char* bytes = text.c_str();
    const int n = text.length();
    std::string out;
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
        if (bytes[i] != '\\' || i + 1 == n) {
            out += bytes[i];
            continue;
        }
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

int EndScanner::scan(const char* bytes, int count, bool atLineStart, std::string& kept,
                     bool& ended) {
    ended = false;
    // Consecutive line ends seen; the second one is the empty line.
    int lineEnds = atLineStart ? 1 : 0;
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
                pendingCR_ = true;
            } else if (bytes[i + 1] != '\n') {
                kept += c;
                lineEnds = 0;
            }
            continue;
        }
        if (++lineEnds == 2) {
            ended = true;
            return i + 1;
        }
        kept += c;
    }
    return count;
}

}  // namespace typedtext
