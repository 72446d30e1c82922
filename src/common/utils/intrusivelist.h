#ifndef QD_COMMON_UTILS_INTRUSIVELIST_H
#define QD_COMMON_UTILS_INTRUSIVELIST_H

// A doubly linked list whose links live in the elements themselves: every
// element derives from IntrusiveListItem. Linking and unlinking take constant
// time and allocate nothing.
//
// An element is in at most one list at a time. The operations that take an
// element do not check whether it already is in a list (or, for remove, in
// this one); a removed element keeps its stale links.

class IntrusiveList;

class IntrusiveListItem {
  public:
    IntrusiveListItem() = default;
    // A copy is a new, unlinked element; assignment keeps the target's links.
    IntrusiveListItem(const IntrusiveListItem&) {}
    IntrusiveListItem& operator=(const IntrusiveListItem&) { return *this; }
    virtual ~IntrusiveListItem() = default;

    // Whether this element sorts before `other` (IntrusiveList::sort). The
    // default never answers true, so an unsorted list keeps its order.
    virtual bool lessThan(const IntrusiveListItem& other) const { return false; }

    // The neighbours in the list, null at either end. Only meaningful while
    // the element is linked.
    IntrusiveListItem* next() const { return next_ && next_->next_ ? next_ : nullptr; }
    IntrusiveListItem* previous() const {
        return previous_ && previous_->previous_ ? previous_ : nullptr;
    }

  private:
    friend class IntrusiveList;

    // The list's sentinels are the only items with a null link: head has no
    // previous, tail no next.
    IntrusiveListItem* next_ = nullptr;
    IntrusiveListItem* previous_ = nullptr;
};

class IntrusiveList {
  public:
    IntrusiveList();
    // Deletes the elements still linked (deleteAll).
    ~IntrusiveList();

    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    int count() const { return count_; }
    // The first and the last element, null when the list is empty.
    IntrusiveListItem* first() const { return head_.next(); }
    IntrusiveListItem* last() const { return tail_.previous(); }

    void prepend(IntrusiveListItem* item);
    void append(IntrusiveListItem* item);
    void insertAfter(IntrusiveListItem* item, IntrusiveListItem* position);
    void insertBefore(IntrusiveListItem* item, IntrusiveListItem* position);
    // A negative index prepends, an index below the count inserts before the
    // element there, any other index appends.
    void insert(IntrusiveListItem* item, int index);

    // Unlink and return the first (last) element; null when the list is empty.
    IntrusiveListItem* removeFirst();
    IntrusiveListItem* removeLast();
    // Unlinks an element of this list without deleting it.
    void remove(IntrusiveListItem* item);

    // The element at `index` (0 is the first), null outside 0 .. count - 1.
    // Walks from whichever end is nearer.
    IntrusiveListItem* at(int index) const;

    // Unlinks every element from the front and deletes it.
    void deleteAll();

    // Orders the elements by IntrusiveListItem::lessThan. A list in which no
    // element is less than its predecessor is left as it is; otherwise the
    // elements are heap-sorted, which does not keep the order of equal ones.
    void sort();

  private:
    static void link_(IntrusiveListItem* item, IntrusiveListItem* before, IntrusiveListItem* after);

    IntrusiveListItem head_;
    IntrusiveListItem tail_;
    int count_ = 0;
};

#endif
