#ifndef QD_TESTS_SUPPORT_SPLITTERLOG_H
#define QD_TESTS_SUPPORT_SPLITTERLOG_H

// What the HTML script splitter hands out, as a list of pieces, and the
// splitting of one text fed whole or in slices, normalised so that both
// give the same list: a page fed in slices hands its plain HTML out at every
// slice end and reports an open script, tag or include there, which feeding
// it whole does not. Used by the splitter's tests and its fuzz target (no
// GoogleTest here).

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "common/server/htmljsparser.h"

namespace qdtest {

struct SplitPiece {
    std::string kind;  // "html", "js", "attr", "value", "include" or "error"
    std::string text;  // for "error" the code
    int line = 0;
    bool operator==(const SplitPiece& other) const {
        return kind == other.kind && text == other.text && line == other.line;
    }
};

inline std::ostream& operator<<(std::ostream& out, const SplitPiece& piece) {
    return out << piece.kind << "@" << piece.line << "[" << piece.text << "]";
}

class SplitLog : public HTMLJavaScriptParserUser {
  public:
    std::vector<SplitPiece> pieces;

    void pureHTML(const RString& text, int line) override { take("html", text, line); }
    void javascript(const RString& text, int line) override { take("js", text, line); }
    void javaScriptToAttrib(const RString& text, int line) override { take("attr", text, line); }
    void javaScriptToValue(const RString& text, int line) override { take("value", text, line); }
    void include(const RString& text, int line) override { take("include", text, line); }
    void parseError(int code, int line) override {
        pieces.push_back({"error", std::to_string(code), line});
    }

  private:
    void take(const char* kind, const RString& text, int line) {
        pieces.push_back({kind, std::string(text.c_str(), size_t(text.length())), line});
    }
};

// The code an add() reports when it ends in the state, 0 for none.
inline int endOfAddCode(HTMLJavaScriptParser::State state) {
    switch (state) {
        case HTMLJavaScriptParser::SCRIPT:
        case HTMLJavaScriptParser::SCRIPT_TAG:
            return 4;
        case HTMLJavaScriptParser::SERVER_ATTRIBUTE:
        case HTMLJavaScriptParser::SKIPPED_VALUE:
            return 2;
        case HTMLJavaScriptParser::SRC_VALUE:
        case HTMLJavaScriptParser::AFTER_SRC:
            return 3;
        case HTMLJavaScriptParser::BACKQUOTED:
            return 5;
        default:
            return 0;
    }
}

// Plain HTML fed in slices is handed out at every slice end, so a report
// that comes while HTML is pending lands between two of its pieces instead
// of before the one piece: in each run of HTML pieces and reports the
// reports come first, then one HTML piece with the first one's line.
inline std::vector<SplitPiece> mergeHTML(const std::vector<SplitPiece>& pieces) {
    std::vector<SplitPiece> merged;
    std::vector<SplitPiece> html;  // at most one, the run's HTML so far
    auto endRun = [&]() {
        merged.insert(merged.end(), html.begin(), html.end());
        html.clear();
    };
    for (const SplitPiece& piece : pieces) {
        if (piece.kind == "html") {
            if (html.empty())
                html.push_back(piece);
            else
                html.back().text += piece.text;
        } else if (piece.kind == "error") {
            merged.push_back(piece);
        } else {
            endRun();
            merged.push_back(piece);
        }
    }
    endRun();
    return merged;
}

// Feeds the text in slices of the given lengths (the rest as the last slice)
// and returns the pieces with HTML merged and each slice end's own report
// left out. `consistent` turns false when a slice that ends in an open
// state did not end with that state's report.
inline std::vector<SplitPiece> splitInSlices(const std::string& text,
                                             const std::vector<size_t>& lengths, bool& consistent) {
    HTMLJavaScriptParser splitter;
    SplitLog log;
    consistent = true;
    size_t at = 0;
    for (size_t length : lengths) {
        if (at >= text.size()) break;
        length = std::min(length, text.size() - at);
        splitter.add(&log, RString(text.data() + at, int(length)), 0);
        at += length;
        if (at == text.size()) break;
        const int code = endOfAddCode(splitter.state());
        if (code == 0) continue;
        if (log.pieces.empty() || log.pieces.back().kind != "error" ||
            log.pieces.back().text != std::to_string(code))
            consistent = false;
        else
            log.pieces.pop_back();
    }
    if (at < text.size() || text.empty())
        splitter.add(&log, RString(text.data() + at, int(text.size() - at)), 0);
    return mergeHTML(log.pieces);
}

inline std::vector<SplitPiece> splitWhole(const std::string& text) {
    bool consistent;
    return splitInSlices(text, {}, consistent);
}

}  // namespace qdtest

#endif
