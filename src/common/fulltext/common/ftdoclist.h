#ifndef QD_COMMON_FULLTEXT_COMMON_FTDOCLIST_H
#define QD_COMMON_FULLTEXT_COMMON_FTDOCLIST_H

#include <cstdint>
#include <cstdio>
#include <iosfwd>

#include "common/ordale/objectid.h"
#include "common/utils/buffer.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

class istreamb;

// The relevance of one document of a full-text result: a weight (never 0)
// and, optionally, the word positions of the hits.
class Features {
  public:
    explicit Features(float weight);
    Features(float weight, const SortedArray<int>& positions);
    // The sum of both weights; the union of the positions (or the one list
    // that exists).
    Features(const Features& a, const Features& b);
    Features(const Features& other);
    Features& operator=(const Features& other);
    ~Features();

    float weight() const { return weight_; }
    void setWeight(float weight) { weight_ = weight; }
    // Null when the document came without positions.
    const SortedArray<int>* positions() const { return positions_; }
    void setPositions(const SortedArray<int>* positions);

    // With distance < 0 the union of a and b; otherwise every position of b
    // within distance of a position of a, and that position of a. True when
    // out is not empty (always true for the union).
    static bool mergePositions(SortedArray<int>& out, const SortedArray<int>& a,
                               const SortedArray<int>& b, int distance);

    // Appends the weight as "%f"; positions cannot be written.
    void write(OBuffer& out) const;
    // Reads a weight from at most len (and 63) characters of letters,
    // digits, '+', '-' and '.'; the count taken, or -1 when none.
    int read(const char* text, int len);

    RString weightText() const;     // "%10.8f"
    RString positionsText() const;  // each "%5d "

  private:
    float weight_;
    SortedArray<int>* positions_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const Features& features);
void print(FILE* out, const Features& features);

class FtDocument {
  public:
    FtDocument(uint32_t id, const Features& features) : id(id), features(features) {}

    // Ordered by id, or by descending weight while a list sorts by weight.
    bool operator==(const FtDocument& other) const;
    bool operator!=(const FtDocument& other) const { return !(*this == other); }
    bool operator<(const FtDocument& other) const;
    bool operator>(const FtDocument& other) const { return other < *this; }

    uint32_t id;
    Features features;
};

// A list node; it owns its document.
class FtDocNode : public IntrusiveListItem {
  public:
    explicit FtDocNode(FtDocument* document) : document(document) {}
    ~FtDocNode() override { delete document; }
    bool lessThan(const IntrusiveListItem& other) const override;

    FtDocNode* next() const { return static_cast<FtDocNode*>(IntrusiveListItem::next()); }

    FtDocument* document;
};

// What a merge does with a pair of documents of the same id (or with a
// document found in one list only, the other side null). Returns a new
// document for the result, or null to drop the pair.
class DocAction {
  public:
    virtual ~DocAction() = default;
    // Both documents with the same id: the sum of the weights, no positions.
    // A pair whose weights sum to 0 is dropped and marks zeroSum.
    virtual FtDocument* doIt(const FtDocument* first, const FtDocument* second);

    bool zeroSum = false;
};

// Where write_doclist and read_doclist put and take their numbers.
class FtRpcOutput {
  public:
    virtual ~FtRpcOutput() = default;
    virtual void writeInt(int32_t value) = 0;
    virtual void writeFloat(float value) = 0;
};

class FtRpcInput {
  public:
    virtual ~FtRpcInput() = default;
    // False when the input is exhausted or broken.
    virtual bool readInt(int32_t& value) = 0;
    virtual bool readFloat(float& value) = 0;
};

// The result of a full-text query: documents with their features, in no
// particular order after reading, by ascending id after normalisation or
// sort(0), by descending weight after sort(1).
class FtDocList : public RefCountedMTSafe {
  public:
    explicit FtDocList(float weight = 1.0f);
    // One document of weight 1.0 per id, in the array's (ascending) order.
    explicit FtDocList(const ObjIdArray& ids);
    FtDocList(const FtDocList& other);
    FtDocList& operator=(const FtDocList& other);
    ~FtDocList() override;

    int count() const { return documents_.count(); }
    float weight() const { return weight_; }
    void weight(float weight) { weight_ = weight; }
    int sortOrder() const { return sortOrder_; }
    bool unsorted() const { return unsorted_; }
    // Set when a list read from a peer was malformed (it is then empty) or
    // when a merge met a pair whose weights summed to zero.
    bool failed() const { return failed_; }

    FtDocNode* first() const { return static_cast<FtDocNode*>(documents_.first()); }
    FtDocNode* next(const FtDocNode* node) const { return node->next(); }

    void append(FtDocNode* node) { documents_.append(node); }
    void append(FtDocument* document) { append(new FtDocNode(document)); }
    void insert(FtDocNode* node);
    void insertAfter(FtDocNode* node, FtDocNode* position) {
        documents_.insertAfter(node, position);
    }
    // Unlink without deleting: the caller owns the node.
    void remove(FtDocNode* node) { documents_.remove(node); }
    FtDocNode* removeFirst() { return static_cast<FtDocNode*>(documents_.removeFirst()); }
    void clear();

    // Ascending ids, duplicate ids combined.
    void normalize();
    // 0: ascending id; 1: descending weight.
    void sort(int order);
    // Union: both lists are consumed; the caller deletes the result.
    FtDocList* merge(FtDocList& other, DocAction* both, DocAction* single);
    // Intersection: documents of one list only are dropped.
    FtDocList* merge(FtDocList& other, DocAction* action);
    void restrictTo(const ObjIdArray& ids);
    // Keeps the first n documents, at least one of a non-empty list.
    void truncate(int n);
    ObjIdArray ids() const;

    // Wire form: count, then per document id, weight, position count and
    // positions.
    void write_doclist(FtRpcOutput& out) const;
    static void write_document(FtRpcOutput& out, const FtDocument& document);
    // Replaces the list; false (the list empty and failed) on a malformed
    // or truncated list.
    bool read_doclist(FtRpcInput& in);
    static FtDocument* read_document(FtRpcInput& in, bool& ok);

    // Reading without traces, for the RPC input operator.
    bool readFrom_(FtRpcInput& in, bool traced);

  private:
    void copyFrom_(const FtDocList& other);
    void bringIntoIdOrder_();

    float weight_;
    IntrusiveList documents_;
    bool unsorted_ = false;
    int sortOrder_ = 0;
    bool failed_ = false;
};

// Reads a list from the native RPC stream (without traces). A malformed or
// truncated list leaves the list empty and failed() and sets the stream's
// failbit; it never ends the process.
istreamb& operator>>(istreamb& in, FtDocList& list);

#endif
