#ifndef QD_API_CPLUSPLUS_PRIVATE_FIND_H
#define QD_API_CPLUSPLUS_PRIVATE_FIND_H

#include <functional>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "api/cplusplus/private/server_private.h"
#include "common/server/attributes.h"
#include "common/server/searchtools.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// The client API's attribute queries and the find operation over the
// native stub.
//
// Query syntax (key queries and object queries):
//
//   expr      := orTerm { "||" orTerm }
//   orTerm    := andNotTerm { "&!" andNotTerm }
//   andNotTerm:= term { "&&" term }
//   term      := "(" expr ")" | key op value [ "<" value ]
//
// so "&&" binds tighter than "&!", and "&!" tighter than "||"; all three
// associate to the left. op is "=", "<", ">" or, in object queries, "~".
// A value is one or more words separated by blanks; an operator token after
// a blank ends it (it is never taken into the value). No blank may stand
// between a key and its operator, nor after "||", "&&" or "&!". The whole
// text must be read: anything but blanks after a complete expression is an
// error.

// Results of a parse (0 success).
enum {
    QD_QUERY_OK = 0,
    QD_QUERY_UNCLOSED = 1,        // "(" without its ")"
    QD_QUERY_NO_VALUE = 2,        // no word after the operator (or the range's "<")
    QD_QUERY_NO_CONDITION = 3,    // neither "(" nor key and operator where a term starts
    QD_QUERY_BAD_COMPARISON = 4,  // "<" or ">" in a mode that has none
    QD_QUERY_BAD_RANGE = 5,       // a range outside key queries
    QD_QUERY_TRAILING_TEXT = 6,   // text left after a complete expression
    QD_QUERY_UNWRITABLE = 7,      // a time out of range or a pattern that does not compile
};

// Parse modes.
enum { QD_KEY_QUERY = 0, QD_OBJECT_QUERY = 2 };

// The scanning state of one parse: the text and the byte position.
class QueryTokenizer {
  public:
    enum Kind {
        END = 0,
        OPEN = 1,
        CLOSE = 2,
        AND = 3,
        AND_NOT = 4,
        OR = 5,
        WORD = 6,
        EQUALS = 7,
        LESS = 8,
        GREATER = 9,
        MATCH = 10,
        BLANK = 11,
    };

    explicit QueryTokenizer(const RString& text) : text_(text) {}

    // The token at the position, without moving.
    Kind scan(int mode, RString& text, int& length) const;
    Kind peek(int mode) const;
    // Skips blanks, then consumes one token of any kind.
    Kind next(int mode, RString& text);
    Kind skip(int mode);
    // Nothing but blanks left.
    bool atEnd() const;

  private:
    RString text_;
    int position_ = 0;
};

// Translates a query in the client API's syntax into the server's
// key-query text, using the attributes' types (multilingual keywords are
// asked in every language, times may be relative) and the languages.
class QD_QueryComputer {
  public:
    using TypeLookup = std::function<RString(const RString&)>;

    // The first value of an attribute's entry is its type.
    QD_QueryComputer(const Attributes& typeInfo, const SortedArray<RString>& languages);
    // The types that count on that connection (custom index types first).
    QD_QueryComputer(QD_Server& server, const SortedArray<RString>& languages);

    // 0 and the server's text in result, or a parse result (result untouched).
    int compute(const RString& query, RString& result, int mode) const;

    int parseExpr(QueryTokenizer& tokens, SearchNodePtr& out, int mode) const;
    int parseORTerm(QueryTokenizer& tokens, SearchNodePtr& out, int mode) const;
    int parseANDNOTTerm(QueryTokenizer& tokens, SearchNodePtr& out, int mode) const;
    int parseANDTerm(QueryTokenizer& tokens, SearchNodePtr& out, int mode) const;

    bool isLangKeyword(const RString& key) const { return typeOf_(key) == "LangKeyword"; }
    bool isTime(const RString& key) const { return typeOf_(key) == "Time"; }

  private:
    // The words of a value after its first: blank-separated words only.
    static void extendValue(QueryTokenizer& tokens, RString& value, int mode);

    TypeLookup typeOf_;
    SortedArray<RString> languages_;
};

// Reason codes of source 50001 used by find.
enum {
    QD_API_NO_LANGUAGES = 20,
    QD_API_BAD_QUERY = 75,
    QD_API_BAD_START = 81,
    QD_API_BAD_PAGE_SIZE = 82,
    QD_API_BAD_LIMIT = 83,
};

// One page of the objects that a key query, a full-text query (asked in
// every language, weights summed) and an object query (a filter) find
// within the scope collections (none: the whole server).
//
// The candidates form one list: the key-query ids (paged from the last id
// backward), then the ids only the full-text query found, by descending
// weight. startIndex addresses that list and receives the end index of the
// page, to be passed back for the next page. numberOfObjectsToGet 0 means
// no limit. Objects are counted one by one up to exactMatchLimit; beyond it
// numberOfObjectsFound is the negated size of the candidate list.
//
// Key-query objects carry Score "100" and KeyQuery "true" (and
// FullTextQuery "true" when the full text found them too); full-text
// objects Score (weight * 100 / best weight, "%03d") and FullTextQuery
// "true". ObjectID is dropped unless the selector names it. Scope entries
// that do not resolve come back as notes (messages, except the reasons
// 91-94 about unreachable servers).
ErrorPrivate find(QD_Server& server, const Array<RString>& scope,
                  const SortedArray<RString>& languages, const RString& keyQuery,
                  const RString& fullTextQuery, const RString& objectQuery,
                  const SortedArray<RString>& selector, QD_Private_ObjectField& objects,
                  int& startIndex, int numberOfObjectsToGet, int exactMatchLimit,
                  int* numberOfObjectsFound, bool* more);

// The same with the queries already in the server's syntax.
ErrorPrivate find_private(QD_Server& server, const Array<RString>& scope,
                          const SortedArray<RString>& languages, const RString& keyQuery,
                          const RString& fullTextQuery, const RString& objectQuery,
                          const SortedArray<RString>& selector, QD_Private_ObjectField& objects,
                          int& startIndex, int numberOfObjectsToGet, int exactMatchLimit,
                          int* numberOfObjectsFound, bool* more);

#endif
