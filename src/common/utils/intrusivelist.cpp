/*
 * Links and unlinks elements between two sentinel members, so inserting or removing at the ends
 * needs no special case. The four positional insertions all go through link_ and then raise the
 * count, which insert, at and sort rely on. Sorting empties the list into a vector and appends the
 * elements again, and the destructor deletes whatever is still linked.
 */
#include "common/utils/intrusivelist.h"

#include <utility>
#include <vector>

IntrusiveList::IntrusiveList() {
    head_.next_ = &tail_;
    tail_.previous_ = &head_;
}

IntrusiveList::~IntrusiveList() {
    deleteAll();
}

void IntrusiveList::link_(IntrusiveListItem* item, IntrusiveListItem* before,
                          IntrusiveListItem* after) {
    // The neighbours arrive as copies of the pointers, so append can pass tail_.previous_ although
    // the last line here overwrites that very link.
    item->previous_ = before;
    item->next_ = after;
    before->next_ = item;
    after->previous_ = item;
}

void IntrusiveList::prepend(IntrusiveListItem* item) {
    link_(item, &head_, head_.next_);
    ++count_;
}

void IntrusiveList::append(IntrusiveListItem* item) {
    link_(item, tail_.previous_, &tail_);
    ++count_;
}

void IntrusiveList::insertAfter(IntrusiveListItem* item, IntrusiveListItem* position) {
    link_(item, position, position->next_);
    ++count_;
}

void IntrusiveList::insertBefore(IntrusiveListItem* item, IntrusiveListItem* position) {
    link_(item, position->previous_, position);
    ++count_;
}

void IntrusiveList::insert(IntrusiveListItem* item, int index) {
    if (index < 0) {
        prepend(item);
    } else if (index < count_) {
        // With 0 <= index < count_ the call to at cannot give null, so insertBefore gets a linked
        // position.
        insertBefore(item, at(index));
    } else {
        append(item);
    }
}

void IntrusiveList::remove(IntrusiveListItem* item) {
    // Both neighbours exist even for a lone element, because the sentinels stand on either side.
    // The element is not deleted, so the caller has it back.
    item->previous_->next_ = item->next_;
    item->next_->previous_ = item->previous_;
    --count_;
}

IntrusiveListItem* IntrusiveList::removeFirst() {
    IntrusiveListItem* item = first();
    if (item) remove(item);
    return item;
}

IntrusiveListItem* IntrusiveList::removeLast() {
    IntrusiveListItem* item = last();
    if (item) remove(item);
    return item;
}

IntrusiveListItem* IntrusiveList::at(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    IntrusiveListItem* item;
    // With 10 elements, index 6 is reached from the tail in three steps (5 < 6), while index 5 is
    // reached from the head in five.
    if (count_ / 2 < index) {
        item = tail_.previous_;
        for (int i = count_ - 1; i > index; --i) item = item->previous_;
    } else {
        item = head_.next_;
        for (int i = 0; i < index; ++i) item = item->next_;
    }
    return item;
}

void IntrusiveList::deleteAll() {
    while (IntrusiveListItem* item = removeFirst()) delete item;
}

namespace {

// Heap of list elements with positions counted from 1 (children of k at 2k
// and 2k + 1), kept so that no element is less than its parent: the least
// element is at the root.
class ItemHeap {
  public:
    explicit ItemHeap(std::vector<IntrusiveListItem*> items) : items_(std::move(items)) {
        // Positions above size() / 2 have no children and are heaps already. Going downwards from
        // there, both subtrees of k are in order before k is sifted.
        for (int k = size() / 2; k >= 1; --k) siftDown(k);
    }

    int size() const { return static_cast<int>(items_.size()); }

    IntrusiveListItem* takeLeast() {
        IntrusiveListItem* least = at(1);
        // The last element fills the hole at the root; siftDown then restores the order below it.
        at(1) = items_.back();
        items_.pop_back();
        if (size() > 0) siftDown(1);
        return least;
    }

  private:
    IntrusiveListItem*& at(int position) { return items_[position - 1]; }

    static bool less(IntrusiveListItem* a, IntrusiveListItem* b) { return a->lessThan(*b); }

    void siftDown(int k) {
        const int n = size();
        while (2 * k <= n) {
            const int left = 2 * k;
            const int right = left + 1;
            int child;
            if (right > n) {
                if (!less(at(left), at(k))) return;
                child = left;
            } else {
                const bool leftLess = less(at(left), at(k));
                const bool rightLess = less(at(right), at(k));
                if (!leftLess && !rightLess) return;
                if (leftLess && rightLess) {
                    // When both children are less than the parent, the lesser one must move up, or
                    // it would end below a greater element.
                    child = less(at(right), at(left)) ? right : left;
                } else {
                    child = leftLess ? left : right;
                }
            }
            std::swap(at(k), at(child));
            k = child;
        }
    }

    std::vector<IntrusiveListItem*> items_;
};

}  // namespace

void IntrusiveList::sort() {
    if (count_ < 2) return;

    std::vector<IntrusiveListItem*> items;
    items.reserve(count_);
    bool inOrder = true;
    while (IntrusiveListItem* item = removeFirst()) {
        // One element less than the one removed just before it is enough to require the heap.
        if (!items.empty() && item->lessThan(*items.back())) inOrder = false;
        items.push_back(item);
    }

    if (inOrder) {
        for (IntrusiveListItem* item : items) append(item);
        return;
    }
    ItemHeap heap(std::move(items));
    while (heap.size() > 0) append(heap.takeLeast());
}
