/*
 * Translates query templates by recursive descent into a tree of search nodes, whose evaluation
 * gives the output text. A store pass rewrites the template, expands map names and keeps the
 * result; a search pass of the matching kind parses that stored text again and puts in variable
 * values. The two therefore run in that order, and the stored text must be readable by the same
 * grammar. One Parse travels through all levels of a translation, so its limits and its list of
 * open maps also cover the expressions inside maps.
 */
#include "api/cplusplus/private/querytemplate.h"

#include <string>

#include "api/cplusplus/private/find.h"
#include "common/communication/editstub.h"
#include "common/utils/qdassert.h"
#include "common/utils/sortedarray.h"
#include "common/utils/verbose.h"

namespace {

using Token = QueryTokenizer::Kind;
constexpr Token END = QueryTokenizer::END;
constexpr Token OPEN = QueryTokenizer::OPEN;
constexpr Token CLOSE = QueryTokenizer::CLOSE;
constexpr Token AND = QueryTokenizer::AND;
constexpr Token AND_NOT = QueryTokenizer::AND_NOT;
constexpr Token OR = QueryTokenizer::OR;
constexpr Token WORD = QueryTokenizer::WORD;
constexpr Token EQUALS = QueryTokenizer::EQUALS;
constexpr Token LESS = QueryTokenizer::LESS;
constexpr Token GREATER = QueryTokenizer::GREATER;
constexpr Token MATCH = QueryTokenizer::MATCH;

// Matches whole words only: "&&" counts in "a && b", but not inside "a&&b".
bool isOperatorToken(const RString& word) {
    return word == "&&" || word == "||" || word == "&!" || word == "(" || word == ")";
}

// Relies on the enum's order, with the three search kinds numbered below the store kinds.
bool isSearchKind(int kind) {
    return kind <= QD_PrivateQueryComputer::OBJECT_SEARCH;
}

// Drops the space character alone; tabs and newlines stay. "a = x" becomes "a=x", and "new york"
// becomes the single word "newyork".
RString withoutBlanks(const RString& text) {
    std::string kept;
    for (int i = 0; i < text.length(); ++i)
        if (text[i] != ' ') kept += text[i];
    return RString(kept.data(), static_cast<int>(kept.size()));
}

// A comparison leaf as the translation writes it: one phrase, one language.
SearchNodePtr leaf(const RString& name, const RString& op, const RString& value,
                   const RString& rangeOp = RString(), const RString& upper = RString()) {
    SearchAttributes* node = new SearchAttributes(name, op, value, rangeOp, upper, false);
    node->phrase = true;
    return SearchNodePtr(node);
}

SearchNodePtr text(const RString& value) {
    return SearchNodePtr(new SearchText(value));
}

}  // namespace

// The tokens of a template: the find queries' tokenizer over the text
// without blanks, "~" a delimiter as in object queries. A lone "&" or "|"
// goes with the word after it.
class QD_PrivateQueryComputer::Scanner {
  public:
    explicit Scanner(const RString& text) : tokens_(withoutBlanks(text)) {}

    // Every call passes the same query type, so a token seen by peek() is the one the next call
    // takes.
    int peek() const { return tokens_.peek(QD_OBJECT_QUERY); }
    int next() { return tokens_.skip(QD_OBJECT_QUERY); }
    // A word's text (empty for every other token).
    int next(RString& value) {
        const int token = tokens_.next(QD_OBJECT_QUERY, value);
        if (token != WORD) value = RString();
        return token;
    }

  private:
    QueryTokenizer tokens_;
};

// The state of one translation.
struct QD_PrivateQueryComputer::Parse {
    explicit Parse(int kind) : kind(kind) {}
    int kind;
    // Nesting falls again when a parenthesis or map is left, while terms only grows, so it bounds
    // the whole translation.
    int nesting = 0;
    int terms = 0;
    std::vector<RString> expanding;  // the maps being expanded, outermost first
};

QD_PrivateQueryComputer::QD_PrivateQueryComputer(const RString2RStringMap& maps,
                                                 const RString2RStringMap& vars,
                                                 const RString2RStringMap& substs)
    : vars_(vars), substs_(substs) {
    // Map values are rewritten once here, which lets parseName() use them as they are. The maps'
    // names are not rewritten.
    if (substs.count() == 0) {
        maps_ = maps;
        return;
    }
    for (int i = 0; i < maps.count(); ++i) maps_.insert(maps[i].key, substituted(maps[i].value));
}

// The entries run one after another over the same result, so text put in by one can be changed by
// a later one: with a->b before b->c, "a" ends as "c".
RString QD_PrivateQueryComputer::substituted(const RString& text) const {
    RString result = text;
    for (int i = 0; i < substs_.count(); ++i)
        result.replace(substs_[i].key, substs_[i].value, true);
    return result;
}

// Looks at the value both as given and with its character references decoded, because an operator
// may appear in one form only.
bool QD_PrivateQueryComputer::addsQueryStructure(const RString& value) {
    RString decoded = value;
    decoded.decodeEntities();
    const RString* const forms[] = {&value, &decoded};
    for (const RString* form : forms) {
        if (form->index('(') >= 0 || form->index(')') >= 0 || !isPlainQueryValue(*form))
            return true;
    }
    // A comparison's value is rewritten: "&", "|", "!", AND, OR and NOT
    // become operators.
    const RString converted = SearchAttributes::convertQuery(decoded, false, false);
    int position = 0;
    RString word;
    while (converted.nextToken(position, ' ', word))
        if (isOperatorToken(word)) return true;
    return false;
}

// A variable set to an empty value counts as unset, and value is then left unchanged.
bool QD_PrivateQueryComputer::variable(const RString& name, RString& value) const {
    int index;
    if (!vars_.find(name, index) || vars_[index].value.isEmpty()) return false;
    value = vars_[index].value;
    return true;
}

// Clears value before looking up name, so the two must be different strings. OK with an empty
// value means unset; callers turn that into an empty node.
int QD_PrivateQueryComputer::searchValue(const RString& name, RString& value) {
    value = RString();
    RString found;
    if (!variable(name, found)) return OK;
    if (addsQueryStructure(found)) {
        offendingName_ = name;
        return VALUE_REFUSED;
    }
    value = found;
    return OK;
}

int QD_PrivateQueryComputer::compute(RString& text, int kind) {
    QD_ASSERT(kind >= KEY_SEARCH && kind <= OBJECT_STORE,
              "QD_PrivateQueryComputer::compute(): unknown kind");
    offendingName_ = RString();
    const RString* const stored[] = {&keyQuery_, &fullTextQuery_, &objectQuery_};
    // The search kinds 0, 1 and 2 double as indexes into stored. A search ignores what text holds
    // on entry; a store reads text and leaves it unchanged. A search with nothing stored finds no
    // first term and returns NO_TERM.
    const RString source = isSearchKind(kind) ? *stored[kind] : substituted(text);

    Scanner scanner(source);
    Parse parse(kind);
    SearchNodePtr tree;
    int result = parseExpr(scanner, tree, parse);
    // parseExpr() stops without error at the first token it cannot use, such as the ")" in "a=x)",
    // so the rest has to be checked here.
    if (result == OK && scanner.peek() != END) result = TRAILING_TEXT;
    if (result != OK) return result;

    RString output, error;
    // Evaluation can still fail, so it writes to a local string; the stored query or text is
    // replaced only after every step has succeeded.
    if (!tree->evaluate(SortedArray<RString>(), output, error)) {
        QD_TRACE("DEB_QUERYPARSER", "QD_PrivateQueryComputer::compute(): " << error);
        return BAD_PATTERN;
    }
    switch (kind) {
        case KEY_STORE:
            keyQuery_ = output;
            break;
        case FULLTEXT_STORE:
            fullTextQuery_ = output;
            break;
        case OBJECT_STORE:
            objectQuery_ = output;
            break;
        default:
            text = output;
            break;
    }
    return OK;
}

// Each new operand becomes the right child of a node holding all before it: "a||b||c" gives
// Or(Or(a,b),c). This matters for "&!", where "a&!b&!c" must mean a without b and without c. The
// three levels call each other from loosest to tightest, so "a||b&!c&&d" groups as a||(b&!(c&&d)).
// node is set only on success.
template <class Join>
int QD_PrivateQueryComputer::parseJoined(Scanner& scanner, SearchNodePtr& node, Parse& parse,
                                         int op, ParseStep operand, const char* where) {
    SearchNodePtr tree;
    int result = (this->*operand)(scanner, tree, parse);
    if (result != OK) return result;
    QD_ASSERT(tree.get(), where);
    while (scanner.peek() == op) {
        scanner.next();
        SearchNodePtr right;
        result = (this->*operand)(scanner, right, parse);
        if (result != OK) return result;
        tree = SearchNodePtr(new Join(tree, right));
    }
    node = tree;
    return OK;
}

int QD_PrivateQueryComputer::parseExpr(Scanner& scanner, SearchNodePtr& node, Parse& parse) {
    return parseJoined<SearchOr>(scanner, node, parse, OR, &QD_PrivateQueryComputer::parseORTerm,
                                 "QD_PrivateQueryComputer::parseExpr()");
}

int QD_PrivateQueryComputer::parseORTerm(Scanner& scanner, SearchNodePtr& node, Parse& parse) {
    return parseJoined<SearchAndNot>(scanner, node, parse, AND_NOT,
                                     &QD_PrivateQueryComputer::parseANDNOTTerm,
                                     "QD_PrivateQueryComputer::parseORTerm()");
}

int QD_PrivateQueryComputer::parseANDNOTTerm(Scanner& scanner, SearchNodePtr& node, Parse& parse) {
    return parseJoined<SearchAnd>(scanner, node, parse, AND, &QD_PrivateQueryComputer::parseANDTerm,
                                  "QD_PrivateQueryComputer::parseANDNOTTerm()");
}

int QD_PrivateQueryComputer::parseANDTerm(Scanner& scanner, SearchNodePtr& node, Parse& parse) {
    switch (scanner.peek()) {
        case OPEN: {
            scanner.next();
            // The 64th level is still accepted and the 65th refused, before the recursion goes
            // deeper.
            if (parse.nesting >= MAX_NESTING) return TOO_COMPLEX;
            ++parse.nesting;
            const int result = parseExpr(scanner, node, parse);
            --parse.nesting;
            if (result != OK) return result;
            if (scanner.peek() != CLOSE) return UNCLOSED;
            scanner.next();
            return OK;
        }
        case WORD: {
            RString name;
            scanner.next(name);
            // Map names count too: for m = "a=x||b=y", the name m costs three terms, itself and
            // the two comparisons. This also stops maps that multiply by naming other maps several
            // times without forming a cycle.
            if (++parse.terms > MAX_TERMS) return TOO_COMPLEX;
            switch (scanner.peek()) {
                case EQUALS:
                case LESS:
                case GREATER:
                case MATCH:
                    return parseComparison(scanner, name, node, parse);
                default:
                    return parseName(name, node, parse);
            }
        }
        default:
            return NO_TERM;
    }
}

int QD_PrivateQueryComputer::parseComparison(Scanner& scanner, const RString& name,
                                             SearchNodePtr& node, Parse& parse) {
    const int op = scanner.peek();
    // Only the search pass refuses these, so a full-text store accepts "a<5" and the error comes
    // with the later search.
    if (parse.kind == FULLTEXT_SEARCH && (op == LESS || op == GREATER)) return NO_COMPARISON;
    scanner.next();
    static const char* const opText[] = {"=", "<", ">", "~"};
    // Needs EQUALS, LESS, GREATER and MATCH to be consecutive in the tokenizer's enum, in the
    // order of opText.
    const RString opString = opText[op - EQUALS];

    RString value;
    if (scanner.next(value) != WORD) return NO_VALUE;
    RString upper;
    // Only ">" followed by "<" forms a range. In "a<5>3" the comparison ends after 5 and the ">"
    // is left over for the caller to reject.
    const bool range = op == GREATER && scanner.peek() == LESS;
    if (range) {
        QD_TRACE("DEB_QUERYPARSER", "QD_PrivateQueryComputer::parseANDTerm() a range is coming up");
        scanner.next();
        if (scanner.next(upper) != WORD) return NO_VALUE;
        QD_TRACE("DEB_QUERYPARSER", "QD_PrivateQueryComputer::parseANDTerm() range, arg2 is set");
    }

    if (!range) {
        // A store keeps the value word as written; it is the variable name that the search pass
        // looks up.
        if (!isSearchKind(parse.kind)) {
            node = leaf(name, opString, value);
            return OK;
        }
        RString filled;
        // Every value word is looked up as a variable, even a number: "a=5" drops out of a search
        // unless vars has a non-empty entry named "5".
        const int result = searchValue(value, filled);
        if (result != OK) return result;
        node = filled.isEmpty() ? text(RString()) : leaf(name, opString, filled);
        return OK;
    }

    if (parse.kind == KEY_STORE) {
        node = leaf(name, ">", value, "<", upper);
        return OK;
    }
    // Full-text and object stores end here as well, so their ranges fail when stored, not at the
    // search.
    if (parse.kind != KEY_SEARCH) return NO_RANGE;
    RString low, high;
    int result = searchValue(value, low);
    if (result == OK) result = searchValue(upper, high);
    if (result != OK) return result;
    // A range with one bound set shrinks to a plain comparison: for "a>lo<hi" with only hi set, to
    // 9, the result is a<9. With neither set it drops out.
    if (!low.isEmpty() && !high.isEmpty())
        node = leaf(name, ">", low, "<", high);
    else if (!low.isEmpty())
        node = leaf(name, ">", low);
    else if (!high.isEmpty())
        node = leaf(name, "<", high);
    else
        node = text(RString());
    return OK;
}

int QD_PrivateQueryComputer::parseName(const RString& name, SearchNodePtr& node, Parse& parse) {
    int index;
    // Maps are tried first in both passes, so a map hides a variable of the same name. A name
    // before an operator never gets here and is not expanded.
    if (maps_.find(name, index)) {
        const RString& expression = maps_[index].value;
        if (expression.isEmpty()) {
            node = text(RString());
            return OK;
        }
        // Only maps still open are compared, so "m||m" is fine, while m = "n" with n = "m||a"
        // returns MAP_CYCLE when m is reached again.
        for (const RString& outer : parse.expanding) {
            if (outer == name) {
                offendingName_ = name;
                return MAP_CYCLE;
            }
        }
        if (parse.nesting >= MAX_NESTING) return TOO_COMPLEX;
        // The map's expression is parsed whole, as a template of its own.
        Scanner inner(expression);
        // Map levels share the limit with parentheses. As the expression has its own scanner, its
        // operators stay together: with m = "a=x||b=y", "m&&c=z" joins c=z to the whole of m, not
        // just to b=y.
        ++parse.nesting;
        parse.expanding.push_back(name);
        int result = parseExpr(inner, node, parse);
        parse.expanding.pop_back();
        --parse.nesting;
        // A leftover ")" in a map is an error here and cannot close a parenthesis of the outer
        // template.
        if (result == OK && inner.peek() != END) result = TRAILING_TEXT;
        return result;
    }
    // The bare name stays in the stored query, for the search pass to replace with its variable's
    // value.
    if (!isSearchKind(parse.kind)) {
        node = text(name);
        return OK;
    }
    RString value;
    const int result = searchValue(name, value);
    if (result != OK) return result;
    node = text(value);
    return OK;
}
