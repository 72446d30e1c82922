#include "common/utils/treap.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <string>
#include <utility>
#include <vector>

TreapNode::TreapNode() : priority(static_cast<int>(random())) {}

TreapNode::~TreapNode() {
    // Delete the subtree without recursion, so a degenerate (list-shaped)
    // tree cannot exhaust the stack. Each node's children are detached
    // before it is deleted, so its own destructor finds nothing to do here.
    std::vector<TreapNode*> pending;
    if (left) pending.push_back(std::exchange(left, nullptr));
    if (right) pending.push_back(std::exchange(right, nullptr));
    while (!pending.empty()) {
        TreapNode* node = pending.back();
        pending.pop_back();
        if (node->left) pending.push_back(std::exchange(node->left, nullptr));
        if (node->right) pending.push_back(std::exchange(node->right, nullptr));
        delete node;
    }
}

Treap::~Treap() {
    delete root_;
}

namespace {

// Lifts the child on `side` of link's node into its place: the old node
// takes over the lifted node's child on the `other` side and becomes that
// child itself.
TreapNode* rotate(TreapNode*& link, TreapNode* TreapNode::*side, TreapNode* TreapNode::*other) {
    TreapNode* oldRoot = link;
    TreapNode* lifted = oldRoot->*side;
    oldRoot->*side = lifted->*other;
    lifted->*other = oldRoot;
    link = lifted;
    return oldRoot;
}

}  // namespace

TreapNode* Treap::rotateRight_(TreapNode*& link) {
    return rotate(link, &TreapNode::left, &TreapNode::right);
}

TreapNode* Treap::rotateLeft_(TreapNode*& link) {
    return rotate(link, &TreapNode::right, &TreapNode::left);
}

TreapNode* Treap::first() const {
    TreapNode* node = root_;
    while (node && node->left) node = node->left;
    return node;
}

TreapNode* Treap::last() const {
    TreapNode* node = root_;
    while (node && node->right) node = node->right;
    return node;
}

namespace {

// 2 to the power of `exponent` in decimal. The deepest levels go far beyond
// any integer type; a double holds every power of two exactly.
std::string powerOfTwo(int exponent) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", std::ldexp(1.0, exponent));
    return text;
}

}  // namespace

void Treap::countLevels_() {
    for (int& count : levelCounts_) count = 0;
    std::vector<std::pair<const TreapNode*, int>> pending;
    if (root_) pending.emplace_back(root_, 0);
    while (!pending.empty()) {
        auto [node, level] = pending.back();
        pending.pop_back();
        if (level < maxLevels) ++levelCounts_[level];
        if (node->left) pending.emplace_back(node->left, level + 1);
        if (node->right) pending.emplace_back(node->right, level + 1);
    }
}

void Treap::printStatistics(std::ostream& out) {
    countLevels_();
    out << "\nTreapNodes per Level\n====================\n";
    out << "\n     Level"
        << "   Maximum"
        << "    Actual\n";

    long total = 0;
    double weightedCompares = 0;
    for (int level = 0; level < maxLevels && levelCounts_[level] != 0; ++level) {
        out << std::setw(10) << level << std::setw(10) << powerOfTwo(level) << std::setw(10)
            << levelCounts_[level] << '\n';
        total += levelCounts_[level];
        weightedCompares += double(level + 1) * levelCounts_[level];
    }

    // An empty tree has no successful search; its mean is reported as 0.
    double mean = total == 0 ? 0.0 : weightedCompares / double(total);
    out << "\nTotal:" << std::setw(24) << total << '\n';
    out << "\nMean # of compares:" << mean << '\n';
}
