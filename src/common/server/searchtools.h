#ifndef QD_COMMON_SERVER_SEARCHTOOLS_H
#define QD_COMMON_SERVER_SEARCHTOOLS_H

#include "common/utils/smartptr.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// The expression tree of an attribute query, written as the document
// server's key-query text by evaluate(). Evaluation takes the languages
// searched in: an attribute that holds one value per language becomes one
// alternative per language.
//
// evaluate(languages, result, error) fails with a text in error when a leaf
// has no or an unknown operator or a "~" pattern does not compile;
// evaluate(languages) gives "" in that case.
class SearchNode : public RefCountedMTSafe {
  public:
    ~SearchNode() override = default;
    virtual bool evaluate(const SortedArray<RString>& languages, RString& result,
                          RString& error) const;
    RString evaluate(const SortedArray<RString>& languages) const;
};

using SearchNodePtr = SmartPtr<SearchNode>;

// A ready piece of query text.
class SearchText : public SearchNode {
  public:
    explicit SearchText(const RString& text) : text_(text) {}
    bool evaluate(const SortedArray<RString>& languages, RString& result,
                  RString& error) const override;
    using SearchNode::evaluate;

  private:
    RString text_;
};

// A comparison of one attribute with a value, or with a range of two.
class SearchAttributes : public SearchNode {
  public:
    SearchAttributes() = default;
    SearchAttributes(const RString& key, const RString& value, bool multilingual);
    SearchAttributes(const RString& key, const RString& op, const RString& value,
                     const RString& rangeOp, const RString& rangeValue, bool multilingual);

    bool evaluate(const SortedArray<RString>& languages, RString& result,
                  RString& error) const override;
    using SearchNode::evaluate;

    // The value setters decode HTML character references.
    SearchAttributes& setKey(const RString& key);
    SearchAttributes& setValue(const RString& value);
    SearchAttributes& setRangeValue(const RString& value);
    SearchAttributes& setOperator(const RString& op);
    SearchAttributes& setRangeOperator(const RString& op);
    SearchAttributes& setMultilingual(bool on);

    const RString& key() const { return key_; }
    const RString& value() const { return value_; }
    const RString& rangeValue() const { return rangeValue_; }
    const RString& op() const { return op_; }
    const RString& rangeOp() const { return rangeOp_; }
    bool multilingual() const { return multilingual_; }

    bool operator<(const SearchAttributes& other) const { return key_ < other.key_; }
    bool operator!=(const SearchAttributes& other) const { return key_ != other.key_; }

    // Free query text to words and the tokens "&&", "||", "&!", "(" and ")"
    // separated by single blanks: word operators (AND, OR, NOT, ANDNOT in
    // any case) and symbols become tokens, double quotes go, and with
    // implicitAnd neighbouring words are joined by "&&". Japanese JIS and
    // Shift-JIS text becomes EUC first when japanese is set.
    static RString convertQuery(const RString& text, bool japanese, bool implicitAnd);
    // A wildcard text ("*" any run) to a case-blind pattern that may match
    // anywhere: "Ab*" gives ".*[Aa][bB].*.*". Every other character matches
    // itself: "1.?" gives ".*1\\.[?].*".
    static RString wildcardToRegexp(const RString& text);
    // A time value: an absolute "YYYY/MM/DD hh:mm:ss" (converted from local
    // time when localToUTC is set), or one with "-" or "minus" counting days,
    // hours and minutes back from now. A relative time that reaches back
    // before 0001/01/01 00:00:00 UTC, or whose amount is no finite number,
    // is an error: the result is then empty.
    static RString convertTime(const RString& text, bool localToUTC, bool utc);

    // With operator "~": the value is a wildcard text (wildcardToRegexp).
    bool regexp = false;
    // The value is one phrase: neither split at blanks nor joined by "&&".
    bool phrase = false;

  private:
    RString key_;
    RString value_;
    RString rangeValue_;
    RString op_ = "=";
    RString rangeOp_;
    bool multilingual_ = false;
};

// The two sides joined by "&&", "||" or "&!"; an empty side drops out.
class SearchBinary : public SearchNode {
  public:
    SearchBinary(const SearchNodePtr& left, const SearchNodePtr& right, const char* symbol,
                 bool keepRightAlone)
        : left_(left), right_(right), symbol_(symbol), keepRightAlone_(keepRightAlone) {}
    bool evaluate(const SortedArray<RString>& languages, RString& result,
                  RString& error) const override;
    using SearchNode::evaluate;

  private:
    SearchNodePtr left_;
    SearchNodePtr right_;
    const char* symbol_;
    bool keepRightAlone_;
};

class SearchAnd : public SearchBinary {
  public:
    SearchAnd(const SearchNodePtr& left, const SearchNodePtr& right)
        : SearchBinary(left, right, "&&", true) {}
};

class SearchOr : public SearchBinary {
  public:
    SearchOr(const SearchNodePtr& left, const SearchNodePtr& right)
        : SearchBinary(left, right, "||", true) {}
};

// Without a left side there is nothing to take the right side from.
class SearchAndNot : public SearchBinary {
  public:
    SearchAndNot(const SearchNodePtr& left, const SearchNodePtr& right)
        : SearchBinary(left, right, "&!", false) {}
};

#endif
