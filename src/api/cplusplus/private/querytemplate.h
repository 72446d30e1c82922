#ifndef QD_API_CPLUSPLUS_PRIVATE_QUERYTEMPLATE_H
#define QD_API_CPLUSPLUS_PRIVATE_QUERYTEMPLATE_H

// Query templates: a script writes its searches as templates whose names
// stand for sub-expressions (maps), for values filled in later (vars), or
// are plain text rewritten first (substs). The computer translates in two
// passes:
//
//   store   (kinds 3, 4, 5): the template, substitutions applied and map
//           names expanded, kept as the key, full-text or object query;
//   search  (kinds 0, 1, 2): a stored query parsed again, every value that
//           names a variable replaced by the variable's value; comparisons
//           whose variable has no value drop out with their operator.
//
//   maps {m: "a=x||b=y"}, vars {x: "1"}
//   compute("m && c=z", 3)  stores "(((a=x)||(b=y))&&(c=z))"
//   compute(text, 0)        gives  "(a=1)"
//
// Grammar (blanks are removed first; "&&" binds tightest, then "&!", then
// "||", each grouping from the left):
//
//   expr    := orTerm { "||" orTerm }
//   orTerm  := andTerm' { "&!" andTerm' }    andTerm' := andTerm { "&&" andTerm }
//   andTerm := "(" expr ")" | name [ op value [ "<" upper ] ]     op: = < > ~
//
// A range is written name>low<upper. A name alone is a map (expanded), or
// kept as text by a store pass, or replaced by its variable's value by a
// search pass. The output has the syntax of the search nodes
// (common/server/searchtools.h): comparisons in parentheses joined by the
// three operators.

#include <vector>

#include "common/server/searchtools.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

using RString2RStringMap = SortedMap<RString, RString>;

class QD_PrivateQueryComputer {
  public:
    enum Kind {
        KEY_SEARCH = 0,
        FULLTEXT_SEARCH = 1,
        OBJECT_SEARCH = 2,
        KEY_STORE = 3,
        FULLTEXT_STORE = 4,
        OBJECT_STORE = 5,
    };

    enum Result {
        OK = 0,
        UNCLOSED = 1,        // "(" without its ")"
        NO_VALUE = 2,        // an operator or "<" not followed by a word
        NO_TERM = 4,         // neither "(" nor a word where a term is due
        NO_COMPARISON = 5,   // "<" or ">" in a full-text search
        NO_RANGE = 6,        // a range in a kind other than 0 and 3
        MAP_CYCLE = 7,       // a map whose expansion reaches it again
        VALUE_REFUSED = 8,   // a variable's value holds query operators
        TOO_COMPLEX = 9,     // nested too deeply, or too many terms
        TRAILING_TEXT = 10,  // text left after a complete expression
        BAD_PATTERN = 11,    // a "~" value that is no regular expression
    };

    // Parentheses and map expansions inside one another, at most.
    static constexpr int MAX_NESTING = 64;
    // Comparisons and names in one translation (map expansions included),
    // at most: every term is a node of the tree, which is walked recursively.
    static constexpr int MAX_TERMS = 1024;

    // Copies the tables and applies the substitutions to the map values.
    QD_PrivateQueryComputer(const RString2RStringMap& maps, const RString2RStringMap& vars,
                            const RString2RStringMap& substs);

    // One pass of the kind. A search pass writes its result into text; a
    // store pass takes text as the template and replaces the kind's stored
    // query. On failure nothing is stored or written.
    int compute(RString& text, int kind);

    const RString& keyQuery() const { return keyQuery_; }
    const RString& fullTextQuery() const { return fullTextQuery_; }
    const RString& objectQuery() const { return objectQuery_; }

    // The variable whose value the last search pass refused (VALUE_REFUSED),
    // or the map that reached itself again (MAP_CYCLE); else empty.
    const RString& offendingName() const { return offendingName_; }

    // True when the value, put into a query, would add operators or
    // parentheses to it (directly, as character references or as the words
    // and symbols a comparison's value is rewritten into).
    static bool addsQueryStructure(const RString& value);

  private:
    class Scanner;
    struct Parse;

    using ParseStep = int (QD_PrivateQueryComputer::*)(Scanner&, SearchNodePtr&, Parse&);
    // One left-associative level of the grammar: operands that operand
    // parses, joined by the token op into nodes of Join. where names the
    // level in the assertion.
    template <class Join>
    int parseJoined(Scanner& scanner, SearchNodePtr& node, Parse& parse, int op, ParseStep operand,
                    const char* where);
    int parseExpr(Scanner& scanner, SearchNodePtr& node, Parse& parse);
    int parseORTerm(Scanner& scanner, SearchNodePtr& node, Parse& parse);
    int parseANDNOTTerm(Scanner& scanner, SearchNodePtr& node, Parse& parse);
    int parseANDTerm(Scanner& scanner, SearchNodePtr& node, Parse& parse);
    int parseComparison(Scanner& scanner, const RString& name, SearchNodePtr& node, Parse& parse);
    int parseName(const RString& name, SearchNodePtr& node, Parse& parse);

    // The value of the variable, when it has a non-empty one.
    bool variable(const RString& name, RString& value) const;
    // The variable's value for a search pass; VALUE_REFUSED when it would
    // change the query's structure, OK otherwise (value empty when unset).
    int searchValue(const RString& name, RString& value);
    RString substituted(const RString& text) const;

    RString2RStringMap maps_;
    RString2RStringMap vars_;
    RString2RStringMap substs_;
    RString keyQuery_;
    RString fullTextQuery_;
    RString objectQuery_;
    RString offendingName_;
};

#endif
