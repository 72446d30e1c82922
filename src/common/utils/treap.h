#ifndef QD_COMMON_UTILS_TREAP_H
#define QD_COMMON_UTILS_TREAP_H

#include <ostream>

// Building blocks of a treap: a binary search tree whose nodes also carry a
// random priority and stay in heap order by it, which keeps the tree balanced
// on average.
//
// Only the parts that do not depend on the element type live here. Users
// derive their node class from TreapNode, add a key, and write insert, find
// and remove themselves, keeping two invariants:
//   - in order (left subtree, node, right subtree) the keys increase;
//   - a node's priority is not smaller than its children's (largest at the root).
// After inserting into a left subtree whose new root outranks its parent they
// call rotateRight_, in the mirror case rotateLeft_. A node to be removed is
// rotated downwards until it has at most one child.

class TreapNode {
  public:
    // Draws the priority from random().
    TreapNode();
    // Deletes the whole subtree below this node, each node through its
    // virtual destructor.
    virtual ~TreapNode();

    TreapNode(const TreapNode&) = delete;
    TreapNode& operator=(const TreapNode&) = delete;

    int priority;
    TreapNode* left = nullptr;   // smaller keys
    TreapNode* right = nullptr;  // larger keys
};

class Treap {
  public:
    // The deepest level that printStatistics counts is maxLevels - 1.
    static constexpr int maxLevels = 100;

    Treap() = default;
    // The treap owns its nodes: destroying it deletes the tree.
    virtual ~Treap();

    Treap(const Treap&) = delete;
    Treap& operator=(const Treap&) = delete;

    TreapNode* root() const { return root_; }
    // Installs a new tree; the treap takes ownership. The old tree is not
    // deleted (it usually is part of the new one).
    void setRoot(TreapNode* root) { root_ = root; }

    // Lifts the left child of the subtree rooted at `link` into its place:
    // R.left = L.right, L.right = R, link = L. The left child must exist.
    // Returns the old root R.
    static TreapNode* rotateRight_(TreapNode*& link);
    // The mirror image: lifts the right child. The right child must exist.
    static TreapNode* rotateLeft_(TreapNode*& link);

    // The leftmost and the rightmost node, null for an empty tree.
    TreapNode* first() const;
    TreapNode* last() const;

    // Writes how many nodes sit on each level, the total and the mean number
    // of comparisons of a successful search.
    void printStatistics(std::ostream& out);

  protected:
    TreapNode* root_ = nullptr;

  private:
    void countLevels_();

    int levelCounts_[maxLevels] = {};
};

#endif
