/*
 * Checks how treap nodes own their children, how Treap finds its outermost nodes, how the
 * rotations relink a subtree, and what printStatistics reports. Trees are linked by hand through
 * left and right, so their shape is fixed and random priorities play no part in it. Deleting a
 * root frees everything below it, and a Treap does the same for its root, so linked nodes are made
 * with new and freed with their tree.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "common/utils/treap.h"

namespace {

// A node that records its own destruction, so a test can see that each node
// of a tree is deleted exactly once.
class CountedNode : public TreapNode {
  public:
    // A multiset keeps repeats, so a key deleted twice shows up twice where a set would hide it.
    // It must outlive the node, which writes to it on destruction.
    CountedNode(int key, std::multiset<int>& deleted) : key(key), deleted_(deleted) {}
    ~CountedNode() override { deleted_.insert(key); }

    const int key;

  private:
    std::multiset<int>& deleted_;
};

// The cast is unchecked, so this and shape may be used only on trees built wholly of CountedNode.
int keyOf(const TreapNode* node) {
    return static_cast<const CountedNode*>(node)->key;
}

// The keys in order, with the shape in brackets: "(1)2(3)" is 2 with the
// children 1 and 3.
std::string shape(const TreapNode* node) {
    if (!node) return "";
    std::string text;
    if (node->left) text += "(" + shape(node->left) + ")";
    text += std::to_string(keyOf(node));
    if (node->right) text += "(" + shape(node->right) + ")";
    return text;
}

class TreapTest : public ::testing::Test {
  protected:
    CountedNode* node(int key) { return new CountedNode(key, deleted_); }

    std::multiset<int> deleted_;
};

TEST_F(TreapTest, NodesDrawIndependentPrioritiesAndStartWithoutChildren) {
    srandom(7);
    TreapNode a;
    TreapNode b;
    EXPECT_NE(a.priority, b.priority);
    EXPECT_EQ(a.left, nullptr);
    EXPECT_EQ(a.right, nullptr);
}

TEST_F(TreapTest, DeletingTheRootDeletesEveryNodeOnce) {
    CountedNode* root = node(4);
    root->left = node(2);
    root->left->left = node(1);
    root->left->right = node(3);
    root->right = node(6);
    root->right->left = node(5);
    delete root;
    EXPECT_EQ(deleted_, (std::multiset<int>{1, 2, 3, 4, 5, 6}));
}

// Counts destructions without storage of its own, for trees of a million nodes.
class TallyNode : public TreapNode {
  public:
    ~TallyNode() override { ++destroyed; }
    static inline long destroyed = 0;
};

TEST_F(TreapTest, DeletingAVeryDeepTreeDoesNotExhaustTheStack) {
    constexpr long kDepth = 1000000;
    TallyNode::destroyed = 0;
    TreapNode* root = new TallyNode;
    TreapNode* tail = root;
    // Each new node becomes the left child of the last, giving a chain as deep as it has nodes; a
    // destructor that called itself for each child would need a million nested calls.
    for (long i = 1; i < kDepth; ++i) tail = tail->left = new TallyNode;
    delete root;
    EXPECT_EQ(TallyNode::destroyed, kDepth);
}

TEST_F(TreapTest, DestroyingTheTreapDeletesItsTree) {
    {
        Treap treap;
        treap.setRoot(node(2));
        treap.root()->right = node(3);
    }
    EXPECT_EQ(deleted_, (std::multiset<int>{2, 3}));
}

TEST_F(TreapTest, FirstAndLastFollowTheOuterEdges) {
    Treap treap;
    EXPECT_EQ(treap.first(), nullptr);
    EXPECT_EQ(treap.last(), nullptr);

    treap.setRoot(node(5));
    EXPECT_EQ(treap.first(), treap.root());
    EXPECT_EQ(treap.last(), treap.root());

    // 4 and 7 lie inside the tree, right of 3 and left of 8, so a walk that left the outer edge
    // would end on one of them.
    treap.root()->left = node(3);
    treap.root()->left->right = node(4);
    treap.root()->left->left = node(1);
    treap.root()->right = node(8);
    treap.root()->right->left = node(7);
    EXPECT_EQ(keyOf(treap.first()), 1);
    EXPECT_EQ(keyOf(treap.last()), 8);
}

TEST_F(TreapTest, RotationsLiftAChildAndUndoEachOther) {
    Treap treap;
    // (1)2(3) as left subtree of 4, with 5 on the right.
    treap.setRoot(node(4));
    treap.root()->left = node(2);
    treap.root()->left->left = node(1);
    treap.root()->left->right = node(3);
    treap.root()->right = node(5);
    const std::string before = shape(treap.root());
    ASSERT_EQ(before, "((1)2(3))4(5)");

    TreapNode* link = treap.root();
    // The rotation rewrites the pointer it is given and returns the node that moved down. link is
    // a local copy, so the treap learns of its new root only through setRoot. Node 3 moves from 2
    // to 4, which keeps the keys in order.
    TreapNode* oldRoot = Treap::rotateRight_(link);
    treap.setRoot(link);
    EXPECT_EQ(keyOf(oldRoot), 4);
    EXPECT_EQ(shape(treap.root()), "(1)2((3)4(5))");

    oldRoot = Treap::rotateLeft_(link);
    treap.setRoot(link);
    EXPECT_EQ(keyOf(oldRoot), 2);
    EXPECT_EQ(shape(treap.root()), before);
}

TEST_F(TreapTest, RotationWorksOnAChildLink) {
    Treap treap;
    treap.setRoot(node(1));
    treap.root()->right = node(2);
    treap.root()->right->right = node(3);
    // Passing the child field itself lets the rotation update node 1 in place, with no setRoot
    // needed.
    Treap::rotateLeft_(treap.root()->right);
    EXPECT_EQ(shape(treap.root()), "1((2)3)");
}

std::string statistics(Treap& treap) {
    std::ostringstream out;
    treap.printStatistics(out);
    return out.str();
}

const char* const kStatisticsHeader =
    "\nTreapNodes per Level\n====================\n"
    "\n     Level   Maximum    Actual\n";

TEST_F(TreapTest, StatisticsOfAChainShowOneNodePerLevel) {
    Treap treap;
    treap.setRoot(node(3));
    treap.root()->left = node(2);
    treap.root()->left->left = node(1);
    // The maximum doubles with each level. A node on level 0 costs one compare, on level 1 two and
    // on level 2 three, so the mean is (1 + 2 + 3) / 3 = 2.
    EXPECT_EQ(statistics(treap), std::string(kStatisticsHeader) +
                                     "         0         1         1\n"
                                     "         1         2         1\n"
                                     "         2         4         1\n"
                                     "\nTotal:                       3\n"
                                     "\nMean # of compares:2\n");
}

TEST_F(TreapTest, StatisticsOfABalancedTreeWithAPartialLevel) {
    Treap treap;
    treap.setRoot(node(4));
    treap.root()->left = node(2);
    treap.root()->right = node(6);
    treap.root()->left->left = node(1);
    // (1*1 + 2*2 + 3*1) / 4 = 2
    std::string text = statistics(treap);
    EXPECT_NE(text.find("         1         2         2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("         2         4         1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTotal:                       4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nMean # of compares:2\n"), std::string::npos) << text;

    treap.root()->right->right = node(7);
    // (1 + 4 + 6) / 5 = 2.2
    EXPECT_NE(statistics(treap).find("\nMean # of compares:2.2\n"), std::string::npos);
}

TEST_F(TreapTest, StatisticsOfAnEmptyTreeReportNoNodes) {
    Treap treap;
    EXPECT_EQ(statistics(treap), std::string(kStatisticsHeader) +
                                     "\nTotal:                       0\n"
                                     "\nMean # of compares:0\n");
}

TEST_F(TreapTest, StatisticsStopCountingBelowTheHundredthLevel) {
    Treap treap;
    treap.setRoot(new TreapNode);
    TreapNode* tail = treap.root();
    for (int i = 1; i < 150; ++i) tail = tail->right = new TreapNode;
    std::string text = statistics(treap);
    // Level 99 can hold 2 to the power of 99 nodes. That number has 30 digits, overruns its column
    // of 10 and so follows the 99 without a space.
    EXPECT_NE(text.find("        99633825300114114700748351602688         1\n"), std::string::npos);
    EXPECT_EQ(text.find("\n       100 "), std::string::npos);
    EXPECT_NE(text.find("\nTotal:                     100\n"), std::string::npos);
    // Levels 0 to 99 are counted although the chain has 150, which gives (1 + 2 + ... + 100) / 100
    // = 50.5.
    EXPECT_NE(text.find("\nMean # of compares:50.5\n"), std::string::npos);
}

}  // namespace
