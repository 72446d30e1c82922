/*
 * Turns query texts into the server's form, runs them and returns one page of matching objects.
 * QueryTokenizer cuts a text into tokens, and QD_QueryComputer parses them by recursive descent
 * into a tree that writes itself out. find() does this for the key and object queries and hands
 * over to find_private(), which collects candidate ids from the key and full text queries, fetches
 * objects through get_found_objects() and joins them, key hits first. startIndex goes in and comes
 * out: it is a position in the joint list of candidates, moved on to where the next page begins.
 */
#include "api/cplusplus/private/find.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "api/cplusplus/private/get_object.h"
#include "common/communication/oderror.h"
#include "common/fulltext/common/ftdoclist.h"
#include "common/ordale/objrecord.h"
#include "common/utils/qdassert.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

// ------------------------------------------------------------ tokenizer

namespace {

const char* const QUERY_PARSER = "DEB_QUERYPARSER";

// A key query leaves ~ out of the set, so there it is an ordinary character of a word. The test
// for NUL is needed because strchr() also finds the terminator.
bool isDelimiter(char c, int mode) {
    const char* set = mode == QD_KEY_QUERY ? "|&()<>= " : "|&()<>=~ ";
    return c != '\0' && std::strchr(set, c) != nullptr;
}

}  // namespace

// Reads the token at position_ without moving it. length is how far the caller must advance, which
// can be more than the length of text when delimiters were passed on the way.
QueryTokenizer::Kind QueryTokenizer::scan(int mode, RString& text, int& length) const {
    const int size = text_.length();
    const char* s = text_.c_str();
    const int at = position_;
    if (at >= size) {
        text = RString();
        length = 0;
        return END;
    }
    const char c = s[at];
    const char d = at + 1 < size ? s[at + 1] : '\0';
    struct Fixed {
        const char* token;
        Kind kind;
    };
    static const Fixed singles[] = {{" ", BLANK}, {"(", OPEN}, {")", CLOSE}};
    for (const Fixed& f : singles) {
        if (c == f.token[0]) {
            text = f.token;
            length = 1;
            return f.kind;
        }
    }
    static const Fixed pairs[] = {{"&&", AND}, {"&!", AND_NOT}, {"||", OR}};
    for (const Fixed& f : pairs) {
        if (c == f.token[0] && d == f.token[1]) {
            text = f.token;
            length = 2;
            return f.kind;
        }
    }
    static const Fixed comparisons[] = {{"=", EQUALS}, {"<", LESS}, {">", GREATER}, {"~", MATCH}};
    for (const Fixed& f : comparisons) {
        if (c == f.token[0] && (f.kind != MATCH || mode != QD_KEY_QUERY)) {
            text = f.token;
            length = 1;
            return f.kind;
        }
    }
    // Of the delimiters only a & or | that forms no pair gets this far. It is passed over and
    // counted: "&abc" gives the word abc with length 4.
    int start = at;
    while (start < size && isDelimiter(s[start], mode)) ++start;
    // Only delimiters are left. END leaves position_ in front of them, so atEnd() still sees them
    // and compute() reports trailing text.
    if (start >= size) {
        text = RString();
        length = 0;
        return END;
    }
    int end = start;
    while (end < size && !isDelimiter(s[end], mode)) ++end;
    // substring() is given the index of the last character, hence end - 1.
    text = text_.substring(start, end - 1);
    length = end - at;
    return WORD;
}

// Reports a blank as BLANK, whereas next() and skip() pass over blanks. A test with peek()
// therefore finds an operator only when it follows directly.
QueryTokenizer::Kind QueryTokenizer::peek(int mode) const {
    RString text;
    int length = 0;
    return scan(mode, text, length);
}

QueryTokenizer::Kind QueryTokenizer::next(int mode, RString& text) {
    Kind kind;
    do {
        int length = 0;
        kind = scan(mode, text, length);
        if (kind != END) position_ += length;
    } while (kind == BLANK);
    return kind;
}

QueryTokenizer::Kind QueryTokenizer::skip(int mode) {
    RString text;
    return next(mode, text);
}

bool QueryTokenizer::atEnd() const {
    for (int i = position_; i < text_.length(); ++i)
        if (text_[i] != ' ') return false;
    return true;
}

// ------------------------------------------------------- query computer

QD_QueryComputer::QD_QueryComputer(const Attributes& typeInfo,
                                   const SortedArray<RString>& languages)
    : languages_(languages) {
    // The lambda holds its own Attributes. The first entry with the key's name decides, and an
    // unknown key gives an empty type.
    typeOf_ = [typeInfo](const RString& key) {
        for (int i = 0; i < typeInfo.count(); ++i) {
            const AttributeEntry& e = typeInfo.entry(i);
            if (e.name() == key) return e.count() > 0 ? e.value(0) : RString();
        }
        return RString();
    };
}

QD_QueryComputer::QD_QueryComputer(QD_Server& server, const SortedArray<RString>& languages)
    : languages_(languages) {
    // Only the address is kept, so the server connection must outlive the computer; find() meets
    // this with a local one.
    QD_Server* connection = &server;
    typeOf_ = [connection](const RString& key) { return connection->attributeType(key); };
}

// Parses, checks that nothing is left over, then lets the tree write itself. result is set only on
// success, so the caller's text survives a failed query.
int QD_QueryComputer::compute(const RString& query, RString& result, int mode) const {
    QueryTokenizer tokens(query);
    SearchNodePtr root;
    const int parsed = parseExpr(tokens, root, mode);
    if (parsed != QD_QUERY_OK) return parsed;
    // A rest that is not read would silently drop part of the restriction.
    if (!tokens.atEnd()) return QD_QUERY_TRAILING_TEXT;
    RString text;
    RString error;
    if (!root->evaluate(languages_, text, error)) {
        QD_TRACE(QUERY_PARSER, "QD_QueryComputer::compute() " << error.c_str());
        return QD_QUERY_UNWRITABLE;
    }
    result = text;
    return QD_QUERY_OK;
}

namespace {

// One level of the grammar: operands of the next level joined by one
// operator, associating to the left.
template <typename Node, typename Operand>
int parseLevel(QueryTokenizer& tokens, SearchNodePtr& out, int mode, QueryTokenizer::Kind op,
               Operand operand, const char* where) {
    // For a=1||b=2||c=3 the result is Or(Or(a, b), c). out is set only when the whole level has
    // been read.
    SearchNodePtr left;
    int result = operand(tokens, left, mode);
    if (result != QD_QUERY_OK) return result;
    QD_ASSERT(left.get() != nullptr, where);
    // A blank before the operator ends the level, and a blank after it makes the operand fail,
    // since parseANDTerm() begins with peek() too.
    while (tokens.peek(mode) == op) {
        tokens.skip(mode);
        SearchNodePtr right;
        result = operand(tokens, right, mode);
        if (result != QD_QUERY_OK) return result;
        QD_ASSERT(right.get() != nullptr, where);
        left = SearchNodePtr(new Node(left, right));
    }
    out = left;
    return QD_QUERY_OK;
}

}  // namespace

// || binds weakest, then &!, then &&, then a bracket or single condition: a=1||b=2&&c=3 is read as
// a=1||(b=2&&c=3).
int QD_QueryComputer::parseExpr(QueryTokenizer& tokens, SearchNodePtr& out, int mode) const {
    return parseLevel<SearchOr>(
        tokens, out, mode, QueryTokenizer::OR,
        [this](QueryTokenizer& t, SearchNodePtr& n, int m) { return parseORTerm(t, n, m); },
        "QD_QueryComputer::parseExpr(): operand not set");
}

// The parse methods are named after the operand they deliver, not the operator they look for: this
// one delivers an operand of || and joins its own operands with &!.
int QD_QueryComputer::parseORTerm(QueryTokenizer& tokens, SearchNodePtr& out, int mode) const {
    return parseLevel<SearchAndNot>(
        tokens, out, mode, QueryTokenizer::AND_NOT,
        [this](QueryTokenizer& t, SearchNodePtr& n, int m) { return parseANDNOTTerm(t, n, m); },
        "QD_QueryComputer::parseORTerm(): operand not set");
}

// Binds tighter than &!, so a=1&!b=2&&c=3 excludes only what meets both b=2 and c=3.
int QD_QueryComputer::parseANDNOTTerm(QueryTokenizer& tokens, SearchNodePtr& out, int mode) const {
    return parseLevel<SearchAnd>(
        tokens, out, mode, QueryTokenizer::AND,
        [this](QueryTokenizer& t, SearchNodePtr& n, int m) { return parseANDTerm(t, n, m); },
        "QD_QueryComputer::parseANDNOTTerm(): operand not set");
}

// Appends the following words to a value with one blank each, however many stood between them. A
// lone & or | acts like a blank, so a&b becomes "a b".
void QD_QueryComputer::extendValue(QueryTokenizer& tokens, RString& value, int mode) {
    for (;;) {
        const QueryTokenizer::Kind kind = tokens.peek(mode);
        if (kind != QueryTokenizer::WORD && kind != QueryTokenizer::BLANK) return;
        // Only a word may follow the blanks: an operator after a blank is
        // left for the grammar (which then finds text it cannot read),
        // never folded into the value.
        QueryTokenizer ahead = tokens;
        RString word;
        if (ahead.next(mode, word) != QueryTokenizer::WORD) return;
        // Taken over only once a word was found, so blanks in front of an operator or bracket stay
        // unread.
        tokens = ahead;
        value += " ";
        value += word;
    }
}

int QD_QueryComputer::parseANDTerm(QueryTokenizer& tokens, SearchNodePtr& out, int mode) const {
    using K = QueryTokenizer;
    if (tokens.peek(mode) == K::OPEN) {
        tokens.skip(mode);
        const int result = parseExpr(tokens, out, mode);
        if (result != QD_QUERY_OK) return result;
        // skip() passes over blanks, so one before the closing bracket is accepted.
        if (tokens.skip(mode) != K::CLOSE) return QD_QUERY_UNCLOSED;
        return QD_QUERY_OK;
    }
    if (tokens.peek(mode) != K::WORD) return QD_QUERY_NO_CONDITION;
    {
        // Looks past the key on a copy, so tokens still stands before the key when the condition
        // is refused. The operator must follow directly: in "a =1" peek() reports the blank and
        // the condition is refused.
        QueryTokenizer ahead = tokens;
        ahead.skip(mode);
        const K::Kind op = ahead.peek(mode);
        if (op != K::EQUALS && op != K::LESS && op != K::GREATER && op != K::MATCH)
            return QD_QUERY_NO_CONDITION;
    }
    RString key;
    RString opText;
    RString value;
    tokens.next(mode, key);
    const K::Kind op = tokens.next(mode, opText);
    // Blanks after the operator are passed over, so "a= 1" reads as a=1, while "a=" at the end of
    // the text has no value.
    if (tokens.next(mode, value) != K::WORD) return QD_QUERY_NO_VALUE;
    extendValue(tokens, value, mode);

    // A time that cannot be written (out of range, no number) is an error,
    // never an empty bound that drops the condition.
    auto timeText = [](const RString& text, RString& converted) {
        converted = SearchAttributes::convertTime(text, false, true);
        // An empty result counts as a failure only when there was a text to convert.
        return text.isEmpty() || !converted.isEmpty();
    };

    SearchAttributes* leaf = nullptr;
    // A range is written as key>low<high, for example year>1990<2000. It must be tested first:
    // otherwise >1990 would be taken as a condition of its own and <2000 left as trailing text.
    if (op == K::GREATER && tokens.peek(mode) == K::LESS) {
        QD_TRACE(QUERY_PARSER, "QD_QueryComputer::parseANDTerm() a range is coming up");
        tokens.skip(mode);
        RString rangeValue;
        if (tokens.next(mode, rangeValue) != K::WORD) return QD_QUERY_NO_VALUE;
        QD_TRACE(QUERY_PARSER, "QD_QueryComputer::parseANDTerm() range, arg2 is set");
        extendValue(tokens, rangeValue, mode);
        if (mode != QD_KEY_QUERY) return QD_QUERY_BAD_RANGE;
        QD_TRACE(QUERY_PARSER, "QD_QueryComputer::parseANDTerm() mode == KEYQUERY");
        if (isTime(key)) {
            RString low;
            RString high;
            if (!timeText(value, low) || !timeText(rangeValue, high)) return QD_QUERY_UNWRITABLE;
            value = low;
            rangeValue = high;
        }
        leaf = new SearchAttributes(key, ">", value, "<", rangeValue, false);
        leaf->phrase = true;
    } else if (op == K::MATCH) {
        // Not reached in a key query, where ~ is part of a word.
        leaf = new SearchAttributes(key, "~", value, "", "", isLangKeyword(key));
    } else if (op == K::EQUALS && mode == QD_OBJECT_QUERY) {
        // An object query writes = as a ~ condition with regexp set. This comes before the test
        // for times, so a time key takes this branch as well.
        leaf = new SearchAttributes(key, "~", value, "", "", isLangKeyword(key));
        leaf->regexp = true;
    } else if (op == K::EQUALS && isTime(key)) {
        RString converted;
        if (!timeText(value, converted)) return QD_QUERY_UNWRITABLE;
        leaf = new SearchAttributes(key, "=", converted, "", "", false);
        leaf->phrase = true;
    } else if (op == K::EQUALS) {
        leaf = new SearchAttributes(key, "=", value, "", "", isLangKeyword(key));
    } else if (mode == QD_KEY_QUERY) {
        // A one-sided comparison is written as a range with one bound empty: a>5 becomes > 5 and <
        // nothing, a<5 the reverse.
        RString bound = value;
        if (isTime(key) && !timeText(value, bound)) return QD_QUERY_UNWRITABLE;
        const bool lower = op == K::GREATER;
        leaf = new SearchAttributes(key, ">", lower ? bound : RString(), "<",
                                    lower ? RString() : bound, false);
        leaf->phrase = true;
    } else if (mode == QD_OBJECT_QUERY) {
        RString bound;
        if (!timeText(value, bound)) return QD_QUERY_UNWRITABLE;
        leaf = new SearchAttributes(key, opText, bound, "", "", false);
        leaf->phrase = true;
    } else {
        // What is left is < or > in a mode that is neither a key nor an object query.
        return QD_QUERY_BAD_COMPARISON;
    }
    // Until this line leaf has no owner, so no return may be put between its creation and here.
    out = SearchNodePtr(leaf);
    return QD_QUERY_OK;
}

// ----------------------------------------------------------------- find

namespace {

const int BLOCK = 100;

// The candidates that get_found_objects pages through, in their order,
// with a set for the membership tests.
struct Candidates {
    std::vector<ObjectID> order;
    std::unordered_set<uint32_t> members;

    // Does not look for duplicates: a repeated id would be in order twice and so take up two
    // positions. find_private() tests contains() before it adds a full text id.
    void append(ObjectID id) {
        order.push_back(id);
        members.insert(id.id());
    }
    bool contains(ObjectID id) const { return members.count(id.id()) != 0; }
    int count() const { return static_cast<int>(order.size()); }
};

// Relies on the ObjectID attribute, which get_found_objects() adds to the selector, so it must be
// called before that attribute is removed from the object.
ObjectID objectIdOf(const QD_Private_Object& object) {
    RString text;
    object.value(RString("ObjectID"), text);
    return ObjectID(text);
}

// Fetches objects of the candidates from start on (forward) or from the
// start-th last one back (backward), 100 ids a request, until count
// objects are held (more when limit asks), and sets start to the position
// after the last object the page needs.
ErrorPrivate get_found_objects(QD_Server& server, const Candidates& ids, int& start, int count,
                               const RString& objectQuery, const SortedArray<RString>& selector,
                               QD_Private_ObjectField& out, int limit, bool limited,
                               bool backward) {
    ErrorPrivate collected;
    // The paging needs each object's id even when the caller did not select it; find_private()
    // takes it out again.
    SortedArray<RString> wanted = selector;
    wanted.insert(RString("ObjectID"));
    if (!limited) {
        count = INT_MAX;
        limit = INT_MAX;
    } else {
        // One object beyond the larger of page and limit is sought, so the caller can tell that
        // there is more: count 10 with limit 0 gives 11, with limit 50 it gives 51. INT_MAX is
        // left alone, as adding to it would overflow.
        limit = (count > limit ? count : limit);
        if (limit < INT_MAX) ++limit;
    }
    const int total = ids.count();
    OdStub& stub = *server.stub_;
    // The window [from, to) of list positions; it moves by whole windows.
    int from = backward ? total - start : start;
    int to = from;
    // A start beyond the list makes from negative when going backward or larger than total when
    // going forward; nothing is fetched then.
    bool more = total > 0 && from >= 0 && from <= total;
    while (more) {
        if (backward) {
            to = from;
            from = to - BLOCK > 0 ? to - BLOCK : 0;
        } else {
            from = to;
            to = from + BLOCK < total ? from + BLOCK : total;
        }
        if (from >= to) break;
        ObjIdArray block;
        for (int i = from; i < to; ++i) block.insert(ids.order[i]);
        QD_Private_ObjectField fetched;
        collected.add(get_objects(server, block, objectQuery, wanted, fetched, 0, true));
        // get_objects left block with the ids of the returned objects.
        ObjIdArray shortcuts;
        const int before = out.objects.count();
        const int n = fetched.objects.count();
        for (int k = 0; k < n; ++k) {
            // Going backward, the fetched objects are taken last first, in step with the walk over
            // the positions below.
            QD_Private_Object& object = fetched.objects[backward ? n - 1 - k : k];
            const ObjectID own = objectIdOf(object);
            RString goid;
            if (object.value(RString("GOid"), goid)) {
                ObjectID global;
                const ErrorPrivate resolved = get_objectid(stub, goid, global);
                // An object whose GOid names another candidate is left out in favour of that
                // candidate. Its id also leaves block, so the walk over the positions does not
                // count it.
                if (!resolved.error() && global != own && ids.contains(global)) {
                    block.remove(own);
                    continue;
                }
            }
            out.objects.append(object);
            RString shortcut;
            if (object.value(RString("QD_ShortcutID"), shortcut)) {
                ObjectID target;
                const ErrorPrivate resolved = get_objectid(stub, shortcut, target);
                collected.add(resolved);
                // A candidate may have been delivered as the target of a shortcut; recording the
                // target lets the walk below count its position.
                if (!resolved.error()) shortcuts.insert(target);
            }
        }
        const int after = out.objects.count();
        // True just for the window in which the page fills up. Candidates may have been dropped,
        // so the positions are walked again to find where object number count was delivered. With
        // count 3 and candidates 5, 6, 7, 8 of which 6 was not returned, running reaches 3 at
        // index 3 and start becomes 4. A count of 0 leaves start as it is.
        if (count > 0 && before < count && after >= count) {
            int running = before;
            int newStart = -1;
            for (int k = 0; k < to - from && newStart < 0; ++k) {
                const int i = backward ? to - 1 - k : from + k;
                const ObjectID id = ids.order[i];
                if (block.contains(id) || shortcuts.contains(id)) ++running;
                // Backward, the new start is again counted from the end: total 250 and i 240 give
                // 10, and the next call begins with the window [140, 240).
                if (running == count) newStart = backward ? total - i : i + 1;
            }
            // When the walk does not reach count, the whole window is taken as used.
            start = newStart >= 0 ? newStart : (backward ? total - from : to);
        }
        more = (backward ? from > 0 : to < total) && after < limit;
    }
    // The page was not filled, so the candidates are used up and the next call has nothing to
    // fetch from this list. The same holds without a limit, where count is INT_MAX.
    if (out.objects.count() < count) start = total;
    return collected;
}

// Reasons with codes outside the range are turned into messages, so a scope name that cannot be
// resolved does not by itself make the search fail. Those inside keep their type and can still
// make notes an error. entry is a copy, so the error passed in is not changed.
void copyScopeNotes(const ErrorPrivate& error, ErrorPrivate& notes) {
    for (UniversalErrorEntry entry : error.reasons()) {
        const int code = entry.code();
        if (code < QD_API_SERVER_QUERY_FAILED || code > QD_API_BAD_QUERY_NAME)
            entry.setType(UniversalErrorEntry::MESSAGE);
        notes.add(entry);
    }
}

RString join(const Array<RString>& items) {
    RString text;
    for (int i = 0; i < items.count(); ++i) text += items[i] + "\n";
    return text;
}

RString join(const SortedArray<RString>& items) {
    RString text;
    for (int i = 0; i < items.count(); ++i) text += items[i] + "\n";
    return text;
}

void mark(QD_Private_Object& object, const char* name, const RString& value) {
    object.insert(AttributeEntry(RString(name), value));
}

}  // namespace

ErrorPrivate find(QD_Server& server, const Array<RString>& scope,
                  const SortedArray<RString>& languages, const RString& keyQuery,
                  const RString& fullTextQuery, const RString& objectQuery,
                  const SortedArray<RString>& selector, QD_Private_ObjectField& objects,
                  int& startIndex, int numberOfObjectsToGet, int exactMatchLimit,
                  int* numberOfObjectsFound, bool* more) {
    // Languages are required here even without a full text query, whereas find_private() asks for
    // them only with one.
    if (languages.count() == 0) return makeApiError(QD_API_NO_LANGUAGES);
    const QD_QueryComputer computer(server, languages);
    RString keyText;
    RString objectText;
    // An empty query leaves keyText empty, which find_private() takes as no key query at all.
    if (!keyQuery.isEmpty() && computer.compute(keyQuery, keyText, QD_KEY_QUERY) != QD_QUERY_OK)
        return makeApiError(QD_API_BAD_QUERY, keyQuery);
    if (!objectQuery.isEmpty() &&
        computer.compute(objectQuery, objectText, QD_OBJECT_QUERY) != QD_QUERY_OK)
        return makeApiError(QD_API_BAD_QUERY, objectQuery);
    RString fullText = fullTextQuery;
    if (!fullText.isEmpty()) {
        // Entities are decoded first, so the conversion below works on the characters themselves.
        // An engine other than "native" gets the decoded text as it is.
        fullText.decodeEntities();
        RString engine;
        findValue(server.ftstat(), "SearchEngine=", engine);
        if (engine == "native")
            fullText = SearchAttributes::convertQuery(fullText, languages.contains("jp"), true);
    }
    return find_private(server, scope, languages, keyText, fullText, objectText, selector, objects,
                        startIndex, numberOfObjectsToGet, exactMatchLimit, numberOfObjectsFound,
                        more);
}

ErrorPrivate find_private(QD_Server& server, const Array<RString>& scope,
                          const SortedArray<RString>& languages, const RString& keyQuery,
                          const RString& fullTextQuery, const RString& objectQuery,
                          const SortedArray<RString>& selector, QD_Private_ObjectField& objects,
                          int& startIndex, int numberOfObjectsToGet, int exactMatchLimit,
                          int* numberOfObjectsFound, bool* more) {
    // The outputs are reset before the first check, so an early error leaves nothing of a previous
    // search in them. startIndex keeps its value on these early returns.
    if (more) *more = false;
    if (numberOfObjectsFound) *numberOfObjectsFound = 0;
    objects.objects.clear();
    QD_VERBOSE_TEXT("find_private() keyquery=" + keyQuery + "\nfulltextquery=" + fullTextQuery +
                    "\nobjquery=" + objectQuery + "\nscope=\n" + join(scope) + "langs =\n" +
                    join(languages));
    if (languages.count() == 0 && !fullTextQuery.isEmpty())
        return makeApiError(QD_API_NO_LANGUAGES);
    if (startIndex < 0) return makeApiError(QD_API_BAD_START);
    if (numberOfObjectsToGet < 0) return makeApiError(QD_API_BAD_PAGE_SIZE);
    if (exactMatchLimit < 0) return makeApiError(QD_API_BAD_LIMIT);
    if (server.error_.error()) return server.error_;
    QD_ASSERT(server.stub_.get() != nullptr, "find_private(): connection without a stub");
    OdStub& stub = *server.stub_;

    ObjIdArray scopeIds;
    ErrorPrivate notes;
    for (int i = 0; i < scope.count(); ++i) {
        ObjectID id;
        const ErrorPrivate resolved = get_objectid(stub, scope[i], id);
        if (resolved.error())
            copyScopeNotes(resolved, notes);
        else
            scopeIds.insert(id);
    }
    // Decided by the names given, not by the ids found: when no name can be resolved, the scoped
    // calls are still used with an empty id list, rather than the search widening to the whole
    // server.
    const bool scoped = scope.count() > 0;

    // Key query: sorted ids, paged from the last one backward.
    Candidates keyIds;
    if (!keyQuery.isEmpty()) {
        ObjIdArray found;
        const bool ok = scoped ? stub.idsByQueryColl(keyQuery, scopeIds, found)
                               : stub.idsByQuery(keyQuery, found);
        if (!ok || stub.state() != 0) {
            QD_VERBOSE_TEXT(RString(scoped ? "find(): idsByQueryColl() failed "
                                           : "find(): idsByQuery() failed ") +
                            decimal_text(stub.state()));
            // A call can fail while the state is 0, which would not tell a failure, so such a case
            // gets OD_UNDEFINED_ERROR.
            return makeNativeError(stub.state() != 0 ? stub.state() : OD_UNDEFINED_ERROR);
        }
        for (const ObjectID& id : found)
            if (id != ObjectID()) keyIds.append(id);
    }
    ErrorPrivate collected = notes;
    // A page size of 0 means no limit: the fetches then run through all candidates from the start
    // position on.
    const bool limited = numberOfObjectsToGet != 0;
    QD_Private_ObjectField keyObjects;
    // Past the key ids the page lies wholly in the full text hits. The call must be left out then,
    // since it would set startIndex back to keyIds.count() and lose the position.
    if (startIndex <= keyIds.count()) {
        collected.add(get_found_objects(server, keyIds, startIndex, numberOfObjectsToGet,
                                        objectQuery, selector, keyObjects, exactMatchLimit, limited,
                                        true));
    }

    // Full text: one request a language, weights of a document summed. The
    // lists are handed on, never copied: they hold every hit.
    std::unique_ptr<FtDocList> fullText(new FtDocList(1.0f));
    if (!fullTextQuery.isEmpty()) {
        for (int i = 0; i < languages.count(); ++i) {
            const RString request = languages[i] + ":" + fullTextQuery;
            std::unique_ptr<FtDocList> reply(new FtDocList(1.0f));
            const bool ok = scoped ? stub.GetObjByFtQueryColl(request, scopeIds, *reply)
                                   : stub.GetObjByFtQuery(request, *reply);
            if (!ok || stub.state() != 0 || reply->failed()) {
                QD_VERBOSE_TEXT("find(): GetObjByFtQuery[Coll]() failed " +
                                decimal_text(stub.state()));
                const int code = stub.state() != 0 ? stub.state() : OD_UNDEFINED_ERROR;
                if (i == 0) {
                    ErrorPrivate error = notes;
                    error.add(makeNativeError(code));
                    return error;
                }
                return makeNativeError(code);
            }
            if (i == 0) {
                fullText = std::move(reply);
            } else {
                DocAction sum;
                // merge() has delivered the new list before reset() deletes the old one it was
                // called on.
                fullText.reset(fullText->merge(*reply, &sum, nullptr));
            }
        }
    }

    std::unordered_set<uint32_t> bothFound;
    Candidates fullTextIds;
    std::unordered_map<uint32_t, float> weights;
    std::unordered_map<uint32_t, int> ranks;
    float maxWeight = 0;
    if (fullText->count() > 0) {
        // Order matters from here on: the first document supplies maxWeight, and the sequence of
        // the list becomes the ranks.
        fullText->sort(1);
        maxWeight = fullText->first()->document->features.weight();
        for (FtDocNode* node = fullText->first(); node; node = node->next()) {
            const uint32_t id = node->document->id;
            if (id == 0) continue;
            // A document found by both queries stays among the key hits and is only remembered for
            // its mark; in both lists it would be returned twice.
            if (keyIds.contains(ObjectID(id))) {
                bothFound.insert(id);
            } else if (!fullTextIds.contains(ObjectID(id))) {
                // The count before the append is the rank, so the first id gets 0.
                ranks[id] = fullTextIds.count();
                weights[id] = node->document->features.weight();
                fullTextIds.append(ObjectID(id));
            }
        }
    }

    QD_Private_ObjectField fullTextObjects;
    {
        // Positions run on from the key ids: with 30 of them, startIndex 45 means 15 into the full
        // text ids. startIndex has already been moved by the key fetch, so a negative value means
        // that the page was filled before the key ids ran out.
        int fullTextStart = startIndex - keyIds.count();
        // Without a limit both differences can be negative, but get_found_objects() then replaces
        // them with INT_MAX.
        const int pageLeft = numberOfObjectsToGet - keyObjects.objects.count();
        const int limitLeft = exactMatchLimit - keyObjects.objects.count();
        if (fullTextStart < 0) {
            fullTextStart = 0;
            // This fetch only serves the counts, so the moved fullTextStart is not carried into
            // startIndex. With page size 10, limit 0 and 11 key objects the two values are -1 and
            // -11, and it is skipped: more is already known to be true.
            if (limitLeft >= 0 || pageLeft >= 0)
                collected.add(get_found_objects(server, fullTextIds, fullTextStart, pageLeft,
                                                objectQuery, selector, fullTextObjects, limitLeft,
                                                limited, false));
        } else {
            collected.add(get_found_objects(server, fullTextIds, fullTextStart, pageLeft,
                                            objectQuery, selector, fullTextObjects, limitLeft,
                                            limited, false));
            startIndex = keyIds.count() + fullTextStart;
        }
    }
    if (collected.error()) return collected;

    const bool keepId = selector.contains(RString("ObjectID"));
    const int pageSize = numberOfObjectsToGet == 0 ? INT_MAX : numberOfObjectsToGet;
    // The fetches can hold more objects than the page, so both loops below share this count and
    // stop at pageSize.
    int taken = 0;
    for (int i = 0; i < keyObjects.objects.count() && taken < pageSize; ++i, ++taken) {
        QD_Private_Object object = keyObjects.objects[i];
        mark(object, "Score", "100");
        mark(object, "KeyQuery", "true");
        // Has to come before the removal of ObjectID, from which the id is read.
        if (bothFound.count(objectIdOf(object).id())) mark(object, "FullTextQuery", "true");
        if (!keepId) object.remove(RString("ObjectID"));
        objects.objects.append(object);
    }
    // The fetched objects need not come in the order of their weights; the map puts them back in
    // rank order.
    std::map<int, QD_Private_Object> byRank;
    for (int i = 0; i < fullTextObjects.objects.count(); ++i) {
        QD_Private_Object object = fullTextObjects.objects[i];
        const uint32_t id = objectIdOf(object).id();
        const auto rank = ranks.find(id);
        if (rank == ranks.end()) continue;
        char score[16];
        const float weight = weights[id];
        // The weight relative to the heaviest hit, cut to a whole percentage: 1.5 out of 2.0 gives
        // "075", the heaviest itself "100". The test of maxWeight avoids a division by zero.
        std::snprintf(score, sizeof score, "%03d",
                      maxWeight > 0 ? static_cast<int>(weight * 100 / maxWeight) : 0);
        mark(object, "Score", score);
        mark(object, "FullTextQuery", "true");
        if (!keepId) object.remove(RString("ObjectID"));
        byRank.emplace(rank->second, object);
    }
    for (auto it = byRank.begin(); it != byRank.end() && taken < pageSize; ++it, ++taken)
        objects.objects.append(it->second);

    const int fetched = keyObjects.objects.count() + fullTextObjects.objects.count();
    // A negative number says that the count is not exact: with limit 20, 21 objects fetched and 30
    // + 20 candidates the result is -50. Otherwise it is the number of objects fetched by this
    // call, which can be larger than the page.
    if (numberOfObjectsFound) {
        *numberOfObjectsFound = numberOfObjectsToGet != 0 && exactMatchLimit < fetched
                                    ? -(keyIds.count() + fullTextIds.count())
                                    : fetched;
    }
    // The fetches look for one object beyond the page, so a page that is just filled with nothing
    // after it gives false.
    if (more) *more = numberOfObjectsToGet != 0 && numberOfObjectsToGet < fetched;
    // Only the notes on the scope are handed back; reasons from the fetches that did not make an
    // error are not passed on.
    return notes;
}
