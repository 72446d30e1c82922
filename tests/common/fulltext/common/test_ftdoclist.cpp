/*
 * Checks weighted documents with optional positions, first alone, then gathered in lists, then
 * sent between two streams. Small helpers build documents from literal tables and turn lists back
 * into plain vectors, so that expectations can compare ids and positions directly. The wire tests
 * write a list to one end of a socket pair and read it from the other, once in text and once in
 * binary mode, and both ends must agree on the mode before a list is sent. Programming errors are
 * expected to end the process, while bad data from a peer only marks the list as failed.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <thread>
#include <vector>

#include "common/Dispatch/iostreamb.h"
#include "common/fulltext/common/ftdoclist.h"

namespace {

struct Doc {
    uint32_t id;
    float weight;
    std::vector<int> positions;  // empty: none
};

SortedArray<int> positionsOf(const std::vector<int>& values) {
    SortedArray<int> set;
    for (int v : values) set.insert(v);
    return set;
}

// Nothing here deletes the document: callers pass the pointer straight on to a list or a list
// node. An empty vector selects the constructor without positions, so positions() is then null
// rather than an empty array.
FtDocument* makeDocument(const Doc& d) {
    return d.positions.empty() ? new FtDocument(d.id, Features(d.weight))
                               : new FtDocument(d.id, Features(d.weight, positionsOf(d.positions)));
}

void fill(FtDocList& list, const std::vector<Doc>& docs) {
    for (const Doc& d : docs) list.append(makeDocument(d));
}

std::vector<uint32_t> idsOf(const FtDocList& list) {
    std::vector<uint32_t> ids;
    for (FtDocNode* n = list.first(); n; n = list.next(n)) ids.push_back(n->document->id);
    return ids;
}

// Scans from the front and gives the first match, or null when the id is absent. The tests
// dereference the result at once, so they ask for ids they expect to be present.
const FtDocument* find(const FtDocList& list, uint32_t id) {
    for (FtDocNode* n = list.first(); n; n = list.next(n))
        if (n->document->id == id) return n->document;
    return nullptr;
}

// Null positions and an empty array both come out as an empty vector; tests that need the
// difference compare positions() with nullptr themselves.
std::vector<int> positionsList(const FtDocument* d) {
    std::vector<int> out;
    if (const SortedArray<int>* p = d->features.positions())
        for (int i = 0; i < p->count(); ++i) out.push_back((*p)[i]);
    return out;
}

// The RPC number format over one end of a socket pair.
class FdBuffer : public std::streambuf {
  public:
    // The get area starts empty, so the first extraction has to call underflow().
    explicit FdBuffer(int fd) : fd_(fd) { setg(in_, in_, in_); }

  protected:
    int_type underflow() override {
        // Blocks until at least one byte is there and may return fewer than 64. End of stream and
        // a read error both end up as eof.
        ssize_t n = ::read(fd_, in_, sizeof in_);
        if (n <= 0) return traits_type::eof();
        setg(in_, in_, in_ + n);
        // to_int_type keeps a data byte of 0xff distinct from eof, which matters for binary
        // numbers.
        return traits_type::to_int_type(in_[0]);
    }
    // No put area is ever set, so a single character arrives here and is written at once. An eof
    // argument carries no character and is answered with 0, which counts as success.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
        char byte = traits_type::to_char_type(c);
        return ::write(fd_, &byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override { return ::write(fd_, s, n); }

  private:
    int fd_;
    char in_[64];
};

// Adapts the list's output interface to a stream. It keeps only a reference, so the stream must
// outlive it.
class StreamOutput : public FtRpcOutput {
  public:
    explicit StreamOutput(ostreamb& out) : out_(out) {}
    void writeInt(int32_t value) override { out_ << int(value); }
    void writeFloat(float value) override { out_ << value; }

  private:
    ostreamb& out_;
};

}  // namespace

// Combining adds the weights, 0.5 + 0.25 = 0.75, and keeps positions that only one side has. When
// both sides have them the result is their union: {4, 9} and {4, 7} give 4, 7 and 9. In the padded
// text each position is right-aligned in five characters and followed by a blank.
TEST(Features, ConstructionAndCombination) {
    Features a(0.5f, positionsOf({9, 4}));
    Features b(0.25f);
    Features sum(a, b);
    EXPECT_FLOAT_EQ(sum.weight(), 0.75f);
    ASSERT_NE(sum.positions(), nullptr);
    EXPECT_EQ(sum.positions()->count(), 2);
    Features c(1.0f, positionsOf({4, 7}));
    Features both(a, c);
    EXPECT_EQ(both.positions()->count(), 3);
    Features copy(a);
    a.setPositions(nullptr);
    EXPECT_EQ(copy.positions()->count(), 2);  // deep copy
    EXPECT_EQ(Features(b, b).positions(), nullptr);

    EXPECT_EQ(both.weightText(), "1.50000000");
    EXPECT_EQ(Features(12.5f).weightText(), "12.50000000");
    EXPECT_EQ(c.positionsText(), "    4     7 ");
    EXPECT_EQ(b.positionsText(), "");
    std::ostringstream out;
    out << c;
    EXPECT_EQ(out.str(), "1;4,7");
}

TEST(FeaturesDeathTest, ZeroWeightsAndWritingPositionsAreProgrammingErrors) {
    EXPECT_DEATH(Features(0.0f), "Features::Features\\(\\): null weight");
    // The sum counts, not the operands: 1.0 + -1.0 gives 0, which the combining constructor
    // rejects as well.
    EXPECT_DEATH(Features(Features(1.0f), Features(-1.0f)), "null weight");
    OBuffer out(0);
    Features withPositions(1.0f, positionsOf({1}));
    EXPECT_DEATH(withPositions.write(out), "writing positions not implemented");
}

// The last argument limits how far apart two positions may be. With 2, only 10 and 11 qualify,
// since 20 is 9 away from 11 and 10 away from 30. With 0 nothing pairs up, and the output left
// from the call before is emptied. With -1 there is no limit and all four positions are kept.
TEST(Features, MergePositions) {
    SortedArray<int> out;
    EXPECT_TRUE(Features::mergePositions(out, positionsOf({10, 20}), positionsOf({11, 30}), 2));
    EXPECT_EQ(out.count(), 2);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 11);
    EXPECT_FALSE(Features::mergePositions(out, positionsOf({10, 20}), positionsOf({11, 30}), 0));
    EXPECT_EQ(out.count(), 0);
    EXPECT_TRUE(Features::mergePositions(out, positionsOf({10, 20}), positionsOf({11, 30}), -1));
    EXPECT_EQ(out.count(), 4);
    EXPECT_DEATH(Features::mergePositions(out, SortedArray<int>(), positionsOf({1}), 1),
                 "at least one position list empty");
}

// read() returns how many characters it used, stopping at a blank: "2.5 rest" gives 3. Text that
// is not a number is still consumed but leaves the weight at 0.75, and empty input gives -1.
// write() uses six decimals where weightText() uses eight.
TEST(Features, ReadAndWriteTheWeightText) {
    Features f(1.0f);
    EXPECT_EQ(f.read("0.75abc", 7), 7);
    EXPECT_FLOAT_EQ(f.weight(), 0.75f);
    EXPECT_EQ(f.read("abc", 3), 3);
    EXPECT_FLOAT_EQ(f.weight(), 0.75f);
    EXPECT_EQ(f.read("", 0), -1);
    EXPECT_EQ(f.read("2.5 rest", 8), 3);
    EXPECT_FLOAT_EQ(f.weight(), 2.5f);
    OBuffer out(0);
    f.write(out);
    EXPECT_EQ(std::string(out.data(), out.length()), "2.500000");
}

TEST(FtDocList, ReadingThenSortingByIdCombinesDuplicates) {
    FtDocList list;
    fill(list, {{7, 0.5f, {}}, {3, 1.0f, {9, 4}}, {7, 0.5f, {}}});
    list.insert(new FtDocNode(makeDocument({9, 2.0f, {1}})));
    EXPECT_TRUE(list.unsorted());
    list.sort(0);
    EXPECT_FALSE(list.unsorted());
    EXPECT_EQ(idsOf(list), (std::vector<uint32_t>{3, 7, 9}));
    // Two entries of weight 0.5 stay at 0.5 because duplicates combine as a quadratic mean,
    // sqrt((0.25 + 0.25) / 2), not as a sum.
    EXPECT_FLOAT_EQ(find(list, 7)->features.weight(), 0.5f);
    EXPECT_EQ(find(list, 7)->features.positions(), nullptr);
    EXPECT_EQ(positionsList(find(list, 3)), (std::vector<int>{4, 9}));
}

TEST(FtDocList, NormalisingCombinesWeightsAndDropsOneSidedPositions) {
    FtDocList list;
    // For id 5 the weight becomes sqrt((9 + 16) / 2) = sqrt(12.5), and its positions go because
    // only one of the two entries has them. For id 6 both have positions, so the union survives.
    fill(list, {{5, 3.0f, {1}}, {5, 4.0f, {}}, {6, 1.0f, {2}}, {6, 1.0f, {3}}});
    list.normalize();
    EXPECT_FLOAT_EQ(find(list, 5)->features.weight(), static_cast<float>(std::sqrt(12.5)));
    EXPECT_EQ(find(list, 5)->features.positions(), nullptr);
    EXPECT_EQ(positionsList(find(list, 6)), (std::vector<int>{2, 3}));

    // Many ids in any order come out ascending and unique.
    FtDocList big;
    // 7919 and 1000 have no common factor, so the products modulo 1000 run through every id from 0
    // to 999 once per thousand steps, and each id is inserted exactly twice.
    for (uint32_t i = 0; i < 2000; ++i)
        big.insert(new FtDocNode(new FtDocument((i * 7919u) % 1000u, Features(1.0f))));
    big.normalize();
    ASSERT_EQ(big.count(), 1000);
    uint32_t expected = 0;
    for (FtDocNode* n = big.first(); n; n = big.next(n)) EXPECT_EQ(n->document->id, expected++);
}

// Order 1 is by descending weight and order 0 by ascending id. Sorting again in the order already
// reached must change nothing.
TEST(FtDocList, SortByWeightDescendingAndBack) {
    FtDocList list;
    fill(list, {{1, 0.2f, {}}, {2, 0.9f, {}}, {3, 0.5f, {}}});
    list.sort(1);
    EXPECT_EQ(list.sortOrder(), 1);
    EXPECT_EQ(idsOf(list), (std::vector<uint32_t>{2, 3, 1}));
    list.sort(1);
    EXPECT_EQ(idsOf(list), (std::vector<uint32_t>{2, 3, 1}));
    list.sort(0);
    EXPECT_EQ(idsOf(list), (std::vector<uint32_t>{1, 2, 3}));

    // Equal weights already in order are not reordered.
    FtDocList equal;
    fill(equal, {{4, 1.0f, {}}, {2, 1.0f, {}}, {9, 1.0f, {}}});
    equal.sort(1);
    EXPECT_EQ(idsOf(equal), (std::vector<uint32_t>{4, 2, 9}));
    EXPECT_DEATH(list.sort(2), "FtDocList::sort\\(\\): unknown value of sort order");
}

namespace {
// Returning null leaves the document out of the merged list.
struct DropAll : DocAction {
    FtDocument* doIt(const FtDocument*, const FtDocument*) override { return nullptr; }
};
}  // namespace

// The arguments decide what happens to ids found in one list only. A null second action keeps them
// (union), a second action decides for each, and the form without that argument drops them
// (intersection). The caller deletes the returned list.
TEST(FtDocList, UnionAndIntersectionMerges) {
    auto lists = [](FtDocList& a, FtDocList& b) {
        fill(a, {{1, 1.0f, {}}, {2, 1.0f, {5}}, {4, 1.0f, {}}});
        fill(b, {{2, 0.5f, {6}}, {3, 1.0f, {}}});
    };
    DocAction sum;
    {
        FtDocList a, b;
        lists(a, b);
        FtDocList* merged = a.merge(b, &sum, nullptr);
        EXPECT_EQ(idsOf(*merged), (std::vector<uint32_t>{1, 2, 3, 4}));
        EXPECT_FLOAT_EQ(find(*merged, 2)->features.weight(), 1.5f);
        // Both entries of id 2 have positions, yet the plain DocAction keeps only the summed
        // weight, unlike the combining Features constructor.
        EXPECT_EQ(find(*merged, 2)->features.positions(), nullptr);
        // The merge takes the documents out of both inputs, so they end up empty.
        EXPECT_EQ(a.count() + b.count(), 0);
        EXPECT_FALSE(merged->failed());
        delete merged;
    }
    {
        FtDocList a, b;
        lists(a, b);
        DropAll drop;
        FtDocList* merged = a.merge(b, &sum, &drop);
        EXPECT_EQ(idsOf(*merged), (std::vector<uint32_t>{2}));
        delete merged;
    }
    {
        FtDocList a, b;
        lists(a, b);
        FtDocList* merged = a.merge(b, &sum);
        EXPECT_EQ(idsOf(*merged), (std::vector<uint32_t>{2}));
        EXPECT_EQ(a.count() + b.count(), 0);
        delete merged;
    }
    FtDocList a, b;
    // Both lists are empty here, so the missing action is detected before there is anything to
    // merge.
    EXPECT_DEATH(a.merge(b, nullptr, nullptr), "no DocAction \\(1\\) specified");
    EXPECT_DEATH(a.merge(b, nullptr), "no DocAction for merging specified");
}

// Id 1 sums to 1.0 - 1.0 = 0, a weight that would abort in the Features constructor. The merge
// leaves that document out, marks the result as failed and still delivers id 2.
TEST(FtDocList, WeightsThatCancelOutFailTheMergeInsteadOfAborting) {
    FtDocList a, b;
    fill(a, {{1, 1.0f, {}}, {2, 2.0f, {}}});
    fill(b, {{1, -1.0f, {}}});
    DocAction sum;
    FtDocList* merged = a.merge(b, &sum, nullptr);
    EXPECT_TRUE(merged->failed());
    EXPECT_EQ(idsOf(*merged), (std::vector<uint32_t>{2}));
    delete merged;
}

TEST(FtDocList, RestrictTruncateIdsAndCopies) {
    FtDocList list;
    fill(list, {{1, 1.0f, {}}, {2, 1.0f, {}}, {3, 1.0f, {}}, {4, 1.0f, {}}, {5, 1.0f, {}}});
    FtDocList copy(list);
    copy.truncate(2);
    EXPECT_EQ(idsOf(copy), (std::vector<uint32_t>{1, 2}));
    copy = list;
    // Truncating to 0 still keeps the first document; an empty list stays empty.
    copy.truncate(0);
    EXPECT_EQ(idsOf(copy), (std::vector<uint32_t>{1}));
    FtDocList empty;
    empty.truncate(3);
    EXPECT_EQ(empty.count(), 0);

    ObjIdArray keep;
    keep.insert(2u);
    keep.insert(5u);
    // Id 8 is not in the list: restricting only removes documents and never adds any.
    keep.insert(8u);
    list.restrictTo(keep);
    EXPECT_EQ(idsOf(list), (std::vector<uint32_t>{2, 5}));
    ObjIdArray ids = list.ids();
    EXPECT_EQ(ids.count(), 2);
    list.restrictTo(ObjIdArray());
    EXPECT_EQ(list.count(), 0);

    // Building from ids gives ascending order whatever the order of insertion, and each document
    // gets weight 1.0.
    ObjIdArray from;
    from.insert(9u);
    from.insert(5u);
    FtDocList built(from);
    EXPECT_EQ(idsOf(built), (std::vector<uint32_t>{5, 9}));
    EXPECT_FLOAT_EQ(built.first()->document->features.weight(), 1.0f);
}

// The list as the native protocol carries it, through a socket pair, in both
// modes of the RPC stream.
class FtDocListWire : public testing::TestWithParam<bool> {
  protected:
    // The buffers must exist before the streams that point to them. Negotiation needs both ends
    // active at once, so one side runs in a thread, which is joined before its stream is used
    // here.
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        writeBuffer_.reset(new FdBuffer(fds_[0]));
        readBuffer_.reset(new FdBuffer(fds_[1]));
        out_.reset(new iostreamb(writeBuffer_.get()));
        in_.reset(new iostreamb(readBuffer_.get()));
        // Each end sends its letters, then waits for the other's.
        std::thread peer([this] { in_->negotiate(GetParam()); });
        out_->negotiate(GetParam());
        peer.join();
        ASSERT_TRUE(out_->good() && in_->good());
        ASSERT_EQ(out_->binary(), GetParam());
    }
    // FdBuffer does not close its descriptor, so the fixture closes both.
    void TearDown() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    void send(const std::vector<int>& ints) {
        for (int v : ints) *out_ << v;
        out_->flush();
    }
    int fds_[2];
    std::unique_ptr<FdBuffer> writeBuffer_, readBuffer_;
    // Declared after the buffers and so destroyed before them, because the streams hold plain
    // pointers to them.
    std::unique_ptr<iostreamb> out_, in_;
};

TEST_P(FtDocListWire, ListsTravelWholeAndUnsorted) {
    FtDocList sent;
    // The last id is -16 as the signed 32-bit integer that writeInt() takes, and must come back as
    // the same unsigned value. The ids are out of order on purpose: reading keeps the sender's
    // order and marks the list unsorted.
    fill(sent, {{7, 0.5f, {}}, {3, 1.0f, {9, 4}}, {0xfffffff0u, 0.25f, {2}}});
    StreamOutput output(*out_);
    sent.write_doclist(output);
    out_->flush();

    FtDocList received;
    *in_ >> received;
    ASSERT_FALSE(in_->fail());
    EXPECT_FALSE(received.failed());
    EXPECT_TRUE(received.unsorted());
    EXPECT_EQ(idsOf(received), (std::vector<uint32_t>{7, 3, 0xfffffff0u}));
    EXPECT_FLOAT_EQ(find(received, 7)->features.weight(), 0.5f);
    EXPECT_EQ(find(received, 7)->features.positions(), nullptr);
    EXPECT_EQ(positionsList(find(received, 3)), (std::vector<int>{4, 9}));
}

// A list travels as its document count, then id, weight, position count and positions for each
// document. The zero weight of id 6 discards the whole list, including the valid id 5, but the
// rest of it is still consumed. Otherwise the trailing 0 would be taken for the count of the next
// list.
TEST_P(FtDocListWire, AZeroWeightFromThePeerFailsTheListWithoutEndingTheProcess) {
    *out_ << 2 << 5 << 1.0f << 0 << 6 << 0.0f << 0;
    *out_ << 1 << 8 << 2.0f << 0;  // a following list still reads
    out_->flush();
    FtDocList list;
    *in_ >> list;
    EXPECT_TRUE(in_->fail());
    EXPECT_TRUE(list.failed());
    EXPECT_EQ(list.count(), 0);
    // Extraction from a failed stream reads nothing, so the state has to be reset first.
    in_->clear();
    FtDocList next;
    *in_ >> next;
    EXPECT_FALSE(next.failed());
    EXPECT_EQ(idsOf(next), (std::vector<uint32_t>{8}));
}

TEST_P(FtDocListWire, ATruncatedListIsAClearError) {
    *out_ << 3 << 5 << 1.0f << 2 << 10;  // stops inside the positions
    // Flushing comes before the shutdown, which then makes the reader see end of stream instead of
    // waiting for the second position.
    out_->flush();
    ::shutdown(fds_[0], SHUT_WR);
    FtDocList list;
    // The earlier content shows that a failed read empties the list instead of leaving old
    // documents in it.
    fill(list, {{1, 1.0f, {}}});
    *in_ >> list;
    EXPECT_TRUE(in_->fail());
    EXPECT_TRUE(list.failed());
    EXPECT_EQ(list.count(), 0);
}

// A negative document count gives an empty list that has not failed. A position count of -2
// likewise means no positions, and the document itself is kept.
TEST_P(FtDocListWire, CountsOfZeroOrLessReadNothingFurther) {
    send({-4});
    FtDocList list;
    *in_ >> list;
    EXPECT_FALSE(list.failed());
    EXPECT_EQ(list.count(), 0);
    *out_ << 1 << 4 << 1.5f << -2;
    out_->flush();
    *in_ >> list;
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.first()->document->features.positions(), nullptr);
}

// The generated suffix makes the mode readable in the test names.
INSTANTIATE_TEST_SUITE_P(TextAndBinary, FtDocListWire, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Binary" : "Text";
                         });
