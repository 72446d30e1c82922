#include "common/fulltext/common/ftdoclist.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "common/Dispatch/iostreamb.h"
#include "common/utils/qdassert.h"
#include "common/utils/treap.h"
#include "common/utils/verbose.h"

namespace {

// Decides what "sorts before" means for documents: false compares ids,
// true weights (heavier first). Only FtDocList::sort changes it.
bool compareWeights = false;

SortedArray<int>* copyOf(const SortedArray<int>* positions) {
    return positions ? new SortedArray<int>(*positions) : nullptr;
}

void debugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A trace line under the category "DEB_FTDOCLIST".
void debugTrace(const char* format, ...) {
    Verbose& verbose = Verbose::instance();
    if (verbose.quiet() || !verbose.isOn("DEB_FTDOCLIST", verboseFlag != 0)) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    verbose.writeLine(line);
}

}  // namespace

// ---- Features ----

Features::Features(float weight) : weight_(weight) {
    QD_ASSERT(weight != 0, "Features::Features(): null weight");
}

Features::Features(float weight, const SortedArray<int>& positions)
    : weight_(weight), positions_(new SortedArray<int>(positions)) {
    QD_ASSERT(weight != 0, "Features::Features(): null weight");
}

Features::Features(const Features& a, const Features& b) : weight_(a.weight_ + b.weight_) {
    QD_ASSERT(weight_ != 0, "Features::Features(): null weight");
    if (a.positions_ && b.positions_) {
        positions_ = new SortedArray<int>(*a.positions_);
        positions_->unite(*b.positions_);
    } else {
        positions_ = copyOf(a.positions_ ? a.positions_ : b.positions_);
    }
}

Features::Features(const Features& other)
    : weight_(other.weight_), positions_(copyOf(other.positions_)) {}

Features& Features::operator=(const Features& other) {
    if (this != &other) {
        weight_ = other.weight_;
        setPositions(other.positions_);
    }
    return *this;
}

Features::~Features() {
    delete positions_;
}

void Features::setPositions(const SortedArray<int>* positions) {
    SortedArray<int>* copy = copyOf(positions);
    delete positions_;
    positions_ = copy;
}

bool Features::mergePositions(SortedArray<int>& out, const SortedArray<int>& a,
                              const SortedArray<int>& b, int distance) {
    out.clear();
    if (distance < 0) {
        out = a;
        out.unite(b);
        return true;
    }
    QD_ASSERT(a.count() > 0 && b.count() > 0,
              "Features::mergePositions(): at least one position list empty");
    for (int i = 0; i < a.count(); ++i) {
        bool near = false;
        for (int j = 0; j < b.count(); ++j) {
            if (std::abs(a[i] - b[j]) <= distance) {
                out.insert(b[j]);
                near = true;
            }
        }
        if (near) out.insert(a[i]);
    }
    return out.count() > 0;
}

void Features::write(OBuffer& out) const {
    if (verboseFlag) std::fprintf(stderr, "Features::write()\n");
    QD_ASSERT(!positions_, "Features::write(): writing positions not implemented");
    char text[64];
    int n = std::snprintf(text, sizeof text, "%f", weight_);
    out.append(text, n);
}

int Features::read(const char* text, int len) {
    char taken[64];
    int n = 0;
    while (n < len && n < 63) {
        char c = text[n];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') break;
        taken[n++] = c;
    }
    if (n == 0) {
        if (verboseFlag)
            std::fprintf(stderr,
                         "Features::read(): could not even read one character of the weight\n");
        return -1;
    }
    taken[n] = '\0';
    float weight;
    if (std::sscanf(taken, "%f", &weight) == 1) weight_ = weight;
    return n;
}

RString Features::weightText() const {
    char text[64];
    std::snprintf(text, sizeof text, "%10.8f", weight_);
    return RString(text);
}

RString Features::positionsText() const {
    RString text;
    if (!positions_) return text;
    char number[24];
    for (int i = 0; i < positions_->count(); ++i) {
        std::snprintf(number, sizeof number, "%5d ", (*positions_)[i]);
        text += number;
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, const Features& features) {
    out << static_cast<double>(features.weight());
    if (const SortedArray<int>* positions = features.positions()) {
        out << ';';
        for (int i = 0; i < positions->count(); ++i) out << (i ? "," : "") << (*positions)[i];
    }
    return out;
}

void print(FILE* out, const Features& features) {
    std::fprintf(out, "%f", features.weight());
    if (const SortedArray<int>* positions = features.positions()) {
        std::fputc(';', out);
        for (int i = 0; i < positions->count(); ++i)
            std::fprintf(out, i ? ",%d" : "%d", (*positions)[i]);
    }
}

// ---- FtDocument ----

bool FtDocument::operator==(const FtDocument& other) const {
    return compareWeights ? features.weight() == other.features.weight() : id == other.id;
}

bool FtDocument::operator<(const FtDocument& other) const {
    return compareWeights ? features.weight() > other.features.weight() : id < other.id;
}

bool FtDocNode::lessThan(const IntrusiveListItem& other) const {
    return *document < *static_cast<const FtDocNode&>(other).document;
}

FtDocument* DocAction::doIt(const FtDocument* first, const FtDocument* second) {
    QD_ASSERT(first && second && first->id == second->id,
              "DocAction:::doIt(): documents with different ids");
    float sum = first->features.weight() + second->features.weight();
    if (sum == 0) {
        // A peer's weights that cancel out: drop the pair, report it.
        zeroSum = true;
        return nullptr;
    }
    return new FtDocument(first->id, Features(sum));
}

// ---- The normalising treap ----

namespace {

class FtDocTreapNode : public TreapNode {
  public:
    FtDocTreapNode(uint32_t key, const Features& features) : key(key), features(features) {}
    FtDocTreapNode* leftNode() const { return static_cast<FtDocTreapNode*>(left); }
    FtDocTreapNode* rightNode() const { return static_cast<FtDocTreapNode*>(right); }

    uint32_t key;
    Features features;
};

// Combines documents of the same id: the root mean square of the weights,
// the union of the positions when both have them.
void combine(Features& stored, const Features& added) {
    double w1 = stored.weight(), w2 = added.weight();
    stored.setWeight(static_cast<float>(std::sqrt((w1 * w1 + w2 * w2) / 2)));
    if (stored.positions() && added.positions()) {
        SortedArray<int> both(*stored.positions());
        both.unite(*added.positions());
        stored.setPositions(&both);
    } else {
        stored.setPositions(nullptr);
    }
}

class FtDocTreap : public Treap {
  public:
    void insert(uint32_t key, const Features& features) { insert_(root_, key, features); }

    // Appends every entry to list in ascending key order.
    void appendTo(FtDocList& list) const { appendTo_(static_cast<FtDocTreapNode*>(root_), list); }

  private:
    static void insert_(TreapNode*& link, uint32_t key, const Features& features) {
        if (!link) {
            link = new FtDocTreapNode(key, features);
            return;
        }
        FtDocTreapNode* node = static_cast<FtDocTreapNode*>(link);
        if (key < node->key) {
            insert_(node->left, key, features);
            if (node->left->priority > node->priority) rotateRight_(link);
        } else if (key > node->key) {
            insert_(node->right, key, features);
            if (node->right->priority > node->priority) rotateLeft_(link);
        } else {
            combine(node->features, features);
        }
    }
    static void appendTo_(const FtDocTreapNode* node, FtDocList& list) {
        // Iterative in-order walk: a degenerate tree must not exhaust the stack.
        std::vector<const FtDocTreapNode*> pending;
        while (node || !pending.empty()) {
            while (node) {
                pending.push_back(node);
                node = node->leftNode();
            }
            node = pending.back();
            pending.pop_back();
            list.append(new FtDocument(node->key, node->features));
            node = node->rightNode();
        }
    }
};

}  // namespace

// ---- FtDocList ----

FtDocList::FtDocList(float weight) : weight_(weight) {}

FtDocList::FtDocList(const ObjIdArray& ids) : weight_(1.0f) {
    for (int i = 0; i < ids.count(); ++i) append(new FtDocument(ids[i], Features(1.0f)));
}

FtDocList::FtDocList(const FtDocList& other) : RefCountedMTSafe() {
    copyFrom_(other);
}

FtDocList& FtDocList::operator=(const FtDocList& other) {
    if (this != &other) copyFrom_(other);
    return *this;
}

FtDocList::~FtDocList() {
    clear();
}

void FtDocList::copyFrom_(const FtDocList& other) {
    clear();
    weight_ = other.weight_;
    unsorted_ = other.unsorted_;
    sortOrder_ = other.sortOrder_;
    failed_ = other.failed_;
    for (FtDocNode* node = other.first(); node; node = node->next())
        append(new FtDocument(*node->document));
}

void FtDocList::insert(FtDocNode* node) {
    documents_.append(node);
    unsorted_ = true;
}

void FtDocList::clear() {
    documents_.deleteAll();
}

void FtDocList::normalize() {
    sortOrder_ = 0;
    unsorted_ = false;
    FtDocTreap treap;
    while (FtDocNode* node = removeFirst()) {
        treap.insert(node->document->id, node->document->features);
        delete node;
    }
    treap.appendTo(*this);
}

void FtDocList::sort(int order) {
    if (unsorted_) {
        normalize();
        if (order == 0) return;
    }
    if (order == sortOrder_) return;
    bool saved = compareWeights;
    if (order == 0) {
        compareWeights = false;
    } else if (order == 1) {
        compareWeights = true;
    } else {
        QD_FAIL("FtDocList::sort(): unknown value of sort order");
    }
    sortOrder_ = order;
    documents_.sort();
    compareWeights = saved;
}

void FtDocList::bringIntoIdOrder_() {
    if (unsorted_)
        normalize();
    else if (sortOrder_ != 0)
        sort(0);
}

FtDocList* FtDocList::merge(FtDocList& other, DocAction* both, DocAction* single) {
    QD_ASSERT(both, "FtDocList::merge(): no DocAction (1) specified");
    FtDocList* result = new FtDocList(1.0f);
    bringIntoIdOrder_();
    other.bringIntoIdOrder_();

    auto take = [result](FtDocument* document) {
        if (document) result->append(document);
    };
    // A document of one list only: through single, or moved unchanged.
    auto alone = [&](FtDocList& list, bool fromThis) {
        FtDocNode* node = list.removeFirst();
        if (single) {
            take(fromThis ? single->doIt(node->document, nullptr)
                          : single->doIt(nullptr, node->document));
            delete node;
        } else {
            result->append(node);
        }
    };
    while (FtDocNode* mine = first()) {
        FtDocNode* theirs = other.first();
        if (theirs && theirs->document->id < mine->document->id) {
            alone(other, false);
        } else if (theirs && theirs->document->id == mine->document->id) {
            take(both->doIt(mine->document, theirs->document));
            delete removeFirst();
            delete other.removeFirst();
        } else {
            alone(*this, true);
        }
    }
    while (other.first()) alone(other, false);
    if (both->zeroSum || (single && single->zeroSum)) result->failed_ = true;
    return result;
}

FtDocList* FtDocList::merge(FtDocList& other, DocAction* action) {
    QD_ASSERT(action, "FtDocList::merge(): no DocAction for merging specified");
    FtDocList* result = new FtDocList(1.0f);
    bringIntoIdOrder_();
    other.bringIntoIdOrder_();
    while (FtDocNode* mine = first()) {
        while (other.first() && other.first()->document->id < mine->document->id)
            delete other.removeFirst();
        FtDocNode* theirs = other.first();
        if (theirs && theirs->document->id == mine->document->id) {
            if (FtDocument* document = action->doIt(mine->document, theirs->document))
                result->append(document);
            delete other.removeFirst();
        }
        delete removeFirst();
    }
    other.clear();
    if (action->zeroSum) result->failed_ = true;
    return result;
}

void FtDocList::restrictTo(const ObjIdArray& ids) {
    FtDocNode* node = first();
    while (node) {
        FtDocNode* next = node->next();
        if (!ids.contains(node->document->id)) {
            remove(node);
            delete node;
        }
        node = next;
    }
}

void FtDocList::truncate(int n) {
    if (n < 1) n = 1;
    while (count() > n) delete static_cast<FtDocNode*>(documents_.removeLast());
}

ObjIdArray FtDocList::ids() const {
    ObjIdArray result;
    for (FtDocNode* node = first(); node; node = node->next()) result.insert(node->document->id);
    return result;
}

// ---- Wire form ----

void FtDocList::write_document(FtRpcOutput& out, const FtDocument& document) {
    const SortedArray<int>* positions = document.features.positions();
    int32_t count = positions ? positions->count() : 0;
    debugTrace("FtDocList::write_document(): id:%u weight:%f pos_count:%d", document.id,
               document.features.weight(), count);
    out.writeInt(static_cast<int32_t>(document.id));
    out.writeFloat(document.features.weight());
    out.writeInt(count);
    for (int i = 0; i < count; ++i) out.writeInt((*positions)[i]);
}

void FtDocList::write_doclist(FtRpcOutput& out) const {
    debugTrace("FtDocList::write_doclist(): count:%d", count());
    out.writeInt(count());
    for (FtDocNode* node = first(); node; node = node->next()) write_document(out, *node->document);
}

namespace {

// One document; null with ok false when the input ends early or the
// weight is 0 (a weight the Features constructors refuse).
FtDocument* readDocument(FtRpcInput& in, bool& ok, bool traced) {
    if (traced) debugTrace("FtDocList::read_document()");
    int32_t id = 0, count = 0;
    float weight = 0;
    ok = in.readInt(id) && in.readFloat(weight) && in.readInt(count);
    if (!ok) return nullptr;
    if (traced)
        debugTrace("FtDocList::read_document() reading id:%u weight:%f pos_count:%d",
                   static_cast<uint32_t>(id), weight, count);
    SortedArray<int> positions;
    for (int i = 0; i < count; ++i) {
        int32_t position;
        if (!(ok = in.readInt(position))) return nullptr;
        positions.insert(position);
    }
    if (weight == 0 || std::isnan(weight)) {
        ok = false;
        return nullptr;
    }
    uint32_t key = static_cast<uint32_t>(id);
    return count > 0 ? new FtDocument(key, Features(weight, positions))
                     : new FtDocument(key, Features(weight));
}

}  // namespace

FtDocument* FtDocList::read_document(FtRpcInput& in, bool& ok) {
    return readDocument(in, ok, true);
}

bool FtDocList::read_doclist(FtRpcInput& in) {
    return readFrom_(in, true);
}

bool FtDocList::readFrom_(FtRpcInput& in, bool traced) {
    clear();
    failed_ = false;
    int32_t n = 0;
    bool ok = in.readInt(n);
    if (traced && ok) debugTrace("FtDocList::read_doclist():reading count is:%d", n);
    for (int i = 0; ok && i < n; ++i) {
        if (FtDocument* document = readDocument(in, ok, traced)) append(document);
    }
    unsorted_ = true;
    if (!ok) {
        // A malformed list is refused whole rather than half believed.
        clear();
        failed_ = true;
    }
    return ok;
}

namespace {

// The RPC stream as the input of the list reader.
class StreamInput : public FtRpcInput {
  public:
    explicit StreamInput(istreamb& in) : in_(in) {}
    bool readInt(int32_t& value) override {
        int v = 0;
        in_ >> v;
        value = v;
        return !in_.fail();
    }
    bool readFloat(float& value) override {
        in_ >> value;
        return !in_.fail();
    }

  private:
    istreamb& in_;
};

}  // namespace

istreamb& operator>>(istreamb& in, FtDocList& list) {
    StreamInput input(in);
    if (!list.readFrom_(input, false)) in.setstate(std::ios::failbit);
    return in;
}
