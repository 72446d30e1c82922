/*
 * Turns a tree of search nodes into the query text for the server and converts what users type
 * into the forms it needs. Evaluation runs from the root down: binary nodes join the texts of
 * their two sides, and a SearchAttributes leaf writes its key, operator and value, once per word
 * and, if multilingual, per language. An empty result with a true return means no restriction,
 * while false comes with an error text and ends the evaluation at once. The leaf calls
 * convertQuery and wildcardToRegexp itself; convertTime stands apart and turns spans such as
 * "minus 2 hours" into a time.
 */
#include "common/server/searchtools.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/environ.h"
#include "common/utils/japanconvertwizard.h"
#include "common/utils/posixregexp.h"

namespace {

// 0001/01/01 00:00:00 UTC in seconds since 1970.
const time_t kEarliestTime = -62135596800;

std::string toStd(const RString& s) {
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}
RString toR(const std::string& s) {
    return RString(s.data(), static_cast<int>(s.size()));
}

// Runs of blanks become one; one leading and one trailing blank go.
void squeezeBlanks(RString& text) {
    text.squeeze(' ');
    int from = 0;
    // The index of the last character to keep, so it is -1 for an empty text and both tests below
    // are skipped. For a single blank, from is 1 and to is 0, which keeps that blank from being
    // dropped twice.
    int to = text.length() - 1;
    if (to >= 0 && text[0] == ' ') from = 1;
    if (to >= from && text[to] == ' ') --to;
    if (from != 0 || to != text.length() - 1) text = text.substring(from, to);
}

bool isKnownOperator(const RString& op) {
    return op == "=" || op == "<" || op == ">" || op == "~";
}

bool isToken(const RString& word) {
    return word == "&&" || word == "||" || word == "&!" || word == "(" || word == ")";
}

bool isBinaryOperator(const std::string& word) {
    return word == "&&" || word == "||" || word == "&!";
}

// A "!", "&" or "|" in free text ("Hello!", "a & ") becomes an operator with
// nothing on one side, which the server refuses. Such an operator is taken
// for punctuation and dropped; the words and parentheses stay.
RString dropOperatorsWithoutOperands(const RString& text) {
    // Splitting at blanks finds the operators only if blanks stand around them, which convertQuery
    // sees to before it calls.
    std::vector<std::string> tokens;
    std::istringstream in(toStd(text));
    for (std::string word; in >> word;) tokens.push_back(word);
    std::vector<std::string> kept;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (isBinaryOperator(tokens[i])) {
            // The left side is judged by what was kept, the right side by what comes next in the
            // input. In "a && || b" the "&&" goes because an operator follows it; "||" then has
            // "a" on its left and "b" on its right and stays, giving "a || b".
            const bool hasLeft =
                !kept.empty() && kept.back() != "(" && !isBinaryOperator(kept.back());
            const bool hasRight =
                i + 1 < tokens.size() && tokens[i + 1] != ")" && !isBinaryOperator(tokens[i + 1]);
            if (!hasLeft || !hasRight) continue;
        }
        kept.push_back(tokens[i]);
    }
    std::string out;
    for (const std::string& word : kept) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return toR(out);
}

RString decoded(const RString& value) {
    RString copy = value;
    copy.decodeEntities();
    return copy;
}

}  // namespace

// ------------------------------------------------------------------- nodes

bool SearchNode::evaluate(const SortedArray<RString>&, RString& result, RString&) const {
    // A plain node sets no restriction, and that counts as success.
    result = RString();
    return true;
}

// The error text is dropped, so a failure looks the same to the caller as an empty search.
RString SearchNode::evaluate(const SortedArray<RString>& languages) const {
    RString result, error;
    return evaluate(languages, result, error) ? result : RString();
}

bool SearchText::evaluate(const SortedArray<RString>&, RString& result, RString&) const {
    result = text_;
    return true;
}

bool SearchBinary::evaluate(const SortedArray<RString>& languages, RString& result,
                            RString& error) const {
    RString left, right;
    if (left_.get() && !left_->evaluate(languages, left, error)) return false;
    if (right_.get() && !right_->evaluate(languages, right, error)) return false;
    // Two texts are joined in parentheses, which keeps the grouping of the tree: "(A=1)" and
    // "(B=2)" with "&&" give "((A=1)&&(B=2))". A missing child counts as an empty text. A right
    // side alone is kept only if keepRightAlone_ is set; after "&!" it would ask for the very
    // thing that was to be left out.
    if (!left.isEmpty() && !right.isEmpty()) {
        result = "(" + left + symbol_ + right + ")";
    } else if (!left.isEmpty()) {
        result = left;
    } else if (keepRightAlone_) {
        result = right;
    } else {
        result = RString();
    }
    return true;
}

// ------------------------------------------------------------------- leaf

SearchAttributes::SearchAttributes(const RString& key, const RString& value, bool multilingual)
    : key_(key), value_(decoded(value)), multilingual_(multilingual) {}

SearchAttributes::SearchAttributes(const RString& key, const RString& op, const RString& value,
                                   const RString& rangeOp, const RString& rangeValue,
                                   bool multilingual)
    : key_(key),
      value_(decoded(value)),
      rangeValue_(decoded(rangeValue)),
      op_(op),
      rangeOp_(rangeOp),
      multilingual_(multilingual) {}

SearchAttributes& SearchAttributes::setKey(const RString& key) {
    key_ = key;
    return *this;
}
// Takes the value with its entities, as the constructors do: "&amp;" is stored as "&".
SearchAttributes& SearchAttributes::setValue(const RString& value) {
    value_ = decoded(value);
    return *this;
}
SearchAttributes& SearchAttributes::setRangeValue(const RString& value) {
    rangeValue_ = decoded(value);
    return *this;
}
SearchAttributes& SearchAttributes::setOperator(const RString& op) {
    op_ = op;
    return *this;
}
SearchAttributes& SearchAttributes::setRangeOperator(const RString& op) {
    rangeOp_ = op;
    return *this;
}
SearchAttributes& SearchAttributes::setMultilingual(bool on) {
    multilingual_ = on;
    return *this;
}

bool SearchAttributes::evaluate(const SortedArray<RString>& languages, RString& result,
                                RString& error) const {
    // The operators are checked before the values, so a leaf without an operator fails even when
    // its value is empty. The constructors and setters accept any operator text.
    if (op_.isEmpty()) {
        error = "SearchAttributes::evaluate(): no operator set for " + key_;
        return false;
    }
    if (!isKnownOperator(op_) || (!rangeOp_.isEmpty() && !isKnownOperator(rangeOp_))) {
        error =
            "SearchAttributes::evaluate(): unknown operator for " + key_ + ": " + op_ + rangeOp_;
        return false;
    }
    result = RString();
    // A range with one open end still restricts by the other.
    if (value_.isEmpty() && (rangeOp_.isEmpty() || rangeValue_.isEmpty())) return true;

    std::string out = "(";
    if (rangeOp_.isEmpty()) {
        // Example: key "Title", operator "=", text "red car", no phrase. convertQuery returns "red
        // && car", and the loop below writes "(Title=red&&Title=car)". If multilingual with de and
        // en, each word becomes a group such as "(Title=de:red||Title=en:red)".
        const RString text = convertQuery(value_, languages.contains("jp"), !phrase);
        std::vector<RString> words;
        if (phrase) {
            // A phrase stays one term with its blanks, and the loop below does not look for
            // operators in it.
            words.push_back(text);
        } else {
            int position = 0;
            RString word;
            while (text.nextToken(position, ' ', word)) words.push_back(word);
        }
        for (RString word : words) {
            if (!phrase && isToken(word)) {
                out += toStd(word);
                continue;
            }
            if (op_ == "~") {
                if (regexp) word = wildcardToRegexp(word);
                // Compiled here just to find a bad pattern and name it in the error; the query
                // carries the pattern as text.
                POSIXRegexp pattern(word);
                if (!pattern.ok()) {
                    RString reason;
                    pattern.compileError(reason);
                    error = "SearchAttributes::evaluate(): pattern does not compile: " + word +
                            ": " + reason;
                    return false;
                }
            }
            if (!multilingual_) {
                out += toStd(key_ + op_ + word);
                continue;
            }
            out += "(";
            for (int i = 0; i < languages.count(); ++i) {
                if (i) out += "||";
                out += toStd(key_ + op_ + languages[i] + ":" + word);
            }
            out += ")";
        }
    } else if (!multilingual_) {
        // Both ends follow one key: "T", ">" 1 and "<" 5 give "(T>1<5)".
        out += toStd(key_ + op_ + value_ + rangeOp_ + rangeValue_);
    } else {
        for (int i = 0; i < languages.count(); ++i) {
            if (i) out += "||";
            const RString& c = languages[i];
            out += toStd(key_ + op_ + c + ":" + value_ + rangeOp_ + c + ":" + rangeValue_);
        }
    }
    out += ")";
    result = toR(out);
    return true;
}

// ------------------------------------------------------------- converters

RString SearchAttributes::convertQuery(const RString& input, bool japanese, bool implicitAnd) {
    if (input.isEmpty()) return RString();
    RString text = input;

    if (japanese) {
        // Detection reads from a stream of its own, so the conversion below starts on a fresh one
        // at the first byte. Text in any encoding but the four tested ones is left as it is.
        std::istringstream detectIn(toStd(text));
        JapanConvertWizard detector(&detectIn, 0);
        const int code = detector.detect();
        if (code == JapanConvertWizard::OLD_JIS || code == JapanConvertWizard::NEW_JIS ||
            code == JapanConvertWizard::NEC_JIS || code == JapanConvertWizard::SHIFT_JIS) {
            std::istringstream in(toStd(text));
            std::ostringstream converted;
            JapanConvertWizard wizard(&in, 0);
            wizard.setSourceCode(code);
            wizard.setTargetCode(JapanConvertWizard::EUC);
            wizard.convert(&converted);
            text = toR(converted.str());
        }
    }

    squeezeBlanks(text);

    const RString boundaries(" ()&|!");
    text.replaceWords("AND", "&&", boundaries, true);
    text.replaceWords("OR", "||", boundaries, true);
    text.replaceWords("NOT", "!", boundaries, true);
    text.replaceWords("ANDNOT", "&!", boundaries, true);

    // Each operator is first cut to one character and then written out with blanks, so "a|b" and
    // "a||b" both become "a || b". "&!" has to shrink before "&" is written out, and "!" grows
    // last, or the "&" it brings would be taken for an and. "a AND NOT b" reaches the next step as
    // "a && &! b", where the "&&" is dropped, leaving "a &! b".
    text.replace("||", "|");
    text.replace("|", " || ");
    text.replace("&!", "!");
    text.replace("&&", "&");
    text.replace("&", " && ");
    text.replace("!", " &! ");
    text.replace("\"", "");
    text.replace("(", " ( ");
    text.replace(")", " ) ");

    squeezeBlanks(text);
    text = dropOperatorsWithoutOperands(text);

    if (implicitAnd) {
        const std::string t = toStd(text);
        std::string out;
        // strchr also finds the terminating NUL of its string, so a NUL byte has to be ruled out
        // first.
        auto isOperator = [](char c) { return c != '\0' && std::strchr("&()|!", c) != nullptr; };
        for (size_t i = 0; i < t.size(); ++i) {
            // Looks one character to each side, which works because the blanks were squeezed to
            // one. A blank beside an operator or a parenthesis is left alone.
            const bool joins = t[i] == ' ' && i > 0 && i + 1 < t.size() && !isOperator(t[i - 1]) &&
                               !isOperator(t[i + 1]);
            if (joins) {
                out += " && ";
            } else {
                out += t[i];
            }
        }
        text = toR(out);
        text.squeeze(' ');
    }
    return text;
}

RString SearchAttributes::wildcardToRegexp(const RString& text) {
    // The pattern is open at both ends, so the text may stand anywhere in the value: "a*1" becomes
    // ".*[aA].*1.*".
    std::string out = ".*";
    for (int i = 0; i < text.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '*') {
            out += ".*";
            continue;
        }
        // Every other pattern character is matched as itself: written as a
        // bracket expression or escaped, forms that basic and extended
        // patterns read alike.
        if (std::strchr("?+{}|()", c) && c != '\0') {
            out += '[';
            out += static_cast<char>(c);
            out += ']';
            continue;
        }
        // A "]" that comes first in a bracket expression stands for itself.
        if (c == ']') {
            out += "[]]";
            continue;
        }
        // "^" is escaped because as the first character in brackets it would negate them.
        if (std::strchr(".[\\^$", c) && c != '\0') {
            out += '\\';
            out += static_cast<char>(c);
            continue;
        }
        // Letters match in both cases. Bytes from 128 up are copied unchanged, so that the bytes
        // of multibyte characters stay together.
        if (c < 128 && std::isalpha(c)) {
            const char other =
                static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
            out += '[';
            out += static_cast<char>(c);
            out += other;
            out += ']';
        } else {
            out += static_cast<char>(c);
        }
    }
    out += ".*";
    return toR(out);
}

RString SearchAttributes::convertTime(const RString& text, bool localToUTC, bool utc) {
    if (text.isEmpty()) return RString();
    RString copy = text;
    // Example: "minus 1 day 2 hours" becomes "-1day2hours", then "1d2h", and the loop adds 86400
    // and 7200 to 93600 seconds. "minus" is replaced before the units, since it begins with "min".
    // A text without a minus is taken as a time and not as a span.
    copy.replace(" ", "");
    copy.toLower();
    copy.replace("minus", "-");
    if (copy.index('-') < 0) return localToUTC ? Environ::localToUTC(text.c_str()) : text;

    copy.replace("-", "");
    copy.replace(',', '.');
    const char* const units[][2] = {{"days", "d"}, {"day", "d"},     {"hours", "h"},
                                    {"hour", "h"}, {"minutes", "m"}, {"minute", "m"},
                                    {"mins", "m"}, {"min", "m"}};
    // The plural comes before the singular: with "day" first, "days" would turn into "ds".
    for (const auto& unit : units) copy.replace(unit[0], unit[1]);

    const std::string t = toStd(copy);
    double seconds = 0;
    size_t from = 0;
    while (true) {
        const size_t letter = t.find_first_of("dhm", from);
        if (letter == std::string::npos) break;
        const double number = std::atof(t.substr(from, letter - from).c_str());
        const double scale = t[letter] == 'd' ? 86400 : t[letter] == 'h' ? 3600 : 60;
        seconds += number * scale;
        from = letter + 1;
    }
    // The earliest time the text form can hold with its four-digit year is
    // 0001/01/01 00:00:00 UTC; a span that reaches further back (or is no
    // number at all, such as "inf" or "nan") is an error. Checking the double
    // before converting it keeps the arithmetic within time_t.
    const time_t now = std::time(nullptr);
    const double longest = static_cast<double>(now) - static_cast<double>(kEarliestTime);
    // Written as a negated range test because each comparison with nan is false, so nan is refused
    // here too.
    if (!(seconds >= 0 && seconds <= longest)) return RString();
    const time_t then = now - static_cast<time_t>(seconds);
    return Environ::timeString(then, !utc);
}
