#ifndef QD_COMMON_UTILS_ARRAY_H
#define QD_COMMON_UTILS_ARRAY_H

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

// Growable array of values in insertion order.
//
// Every slot of the storage holds a constructed element: the slots from
// count() to capacity() - 1 hold default values. The storage grows to 1 slot,
// then doubles; copies and assignments allocate exactly the source's count.
// Indexes are not checked by operator[]; insert and removeAt report a bad
// index by returning false.
//
// T needs a default constructor, copying and assignment; sort and the
// comparison operators also need == and <.
template <class T>
class Array {
    static_assert(!std::is_same<T, bool>::value, "Array<bool> would not have addressable slots");

  public:
    Array() = default;
    Array(const Array& other) { copy_(other, 0, other.count_); }
    Array(Array&& other) noexcept { swap_(other); }
    // The elements of another array from start on, at most n of them.
    Array(const Array& other, int start, int n) { copy_(other, start, n); }
    ~Array() = default;

    Array& operator=(const Array& other) {
        if (&other == this) return *this;
        clear();
        copy_(other, 0, other.count_);
        return *this;
    }
    Array& operator=(Array&& other) noexcept {
        if (&other != this) {
            clear();
            swap_(other);
        }
        return *this;
    }

    int count() const { return count_; }
    int capacity() const { return static_cast<int>(slots_.size()); }

    T& operator[](int index) { return slots_[index]; }
    const T& operator[](int index) const { return slots_[index]; }

    T* begin() { return slots_.data(); }
    T* end() { return slots_.data() + count_; }
    const T* begin() const { return slots_.data(); }
    const T* end() const { return slots_.data() + count_; }

    void append(const T& element) {
        if (count_ == capacity()) {
            T kept(element);  // the element may live in the storage that moves
            grow_();
            slots_[count_] = std::move(kept);
        } else {
            slots_[count_] = element;
        }
        ++count_;
    }

    // Makes room for n elements in all, so that adding up to that many moves
    // none; a smaller n changes nothing.
    void reserve(int n) {
        if (n <= capacity()) return;
        std::vector<T> storage(static_cast<size_t>(n));
        std::move(begin(), end(), storage.begin());
        slots_.swap(storage);
    }

    // Puts the element at index (0 ... count), moving the later ones up.
    bool insert(int index, const T& element) { return insert(index, T(element)); }
    // The same, taking the element over.
    bool insert(int index, T&& element) {
        if (index < 0 || index > count_) return false;
        T kept(std::move(element));  // the element may live in the storage that moves
        if (count_ == capacity()) grow_();
        for (int i = count_; i > index; --i) slots_[i] = std::move(slots_[i - 1]);
        slots_[index] = std::move(kept);
        ++count_;
        return true;
    }

    // Removes the element at index; the vacated last slot is reset to the
    // default value so that it holds nothing. The capacity stays.
    bool removeAt(int index) {
        if (index < 0 || index >= count_) return false;
        --count_;
        for (int i = index; i < count_; ++i) slots_[i] = std::move(slots_[i + 1]);
        slots_[count_] = T();
        return true;
    }

    // Moves the first element into first and removes it.
    bool removeFirst(T& first) {
        if (count_ == 0) return false;
        first = slots_[0];
        return removeAt(0);
    }

    void clear() {
        count_ = 0;
        std::vector<T>().swap(slots_);
    }

    Array& assign(const Array& other, int start, int n) {
        if (&other == this) {
            Array copy(other, start, n);
            return *this = std::move(copy);
        }
        clear();
        copy_(other, start, n);
        return *this;
    }

    // Appends all elements of other; a += a doubles a.
    Array& operator+=(const Array& other) {
        const int total = count_ + other.count_;
        if (total == 0) return *this;
        if (count_ == 0) return *this = other;
        std::vector<T> storage(static_cast<size_t>(total));
        std::copy(begin(), end(), storage.begin());
        std::copy(other.begin(), other.end(), storage.begin() + count_);
        adopt_(total, std::move(storage));
        return *this;
    }

    bool operator==(const Array& other) const {
        return count_ == other.count_ && std::equal(begin(), end(), other.begin());
    }
    bool operator!=(const Array& other) const { return !(*this == other); }

    // Lexicographic; a proper prefix is less than the longer array.
    bool operator<(const Array& other) const {
        const int common = std::min(count_, other.count_);
        for (int i = 0; i < common; ++i) {
            if (slots_[i] < other.slots_[i]) return true;
            if (other.slots_[i] < slots_[i]) return false;
        }
        return count_ < other.count_;
    }

    // Sorts by <, keeping duplicates; a strictly increasing array is left
    // untouched.
    void sort() {
        for (int i = count_ - 2; i >= 0; --i) {
            if (!(slots_[i] < slots_[i + 1])) {
                mergeSort_(slots_.data(), count_);
                return;
            }
        }
    }

  protected:
    // Doubles the storage (1 slot when there is none).
    void grow_() {
        const int64_t wanted = slots_.empty() ? 1 : 2 * static_cast<int64_t>(slots_.size());
        std::vector<T> storage(static_cast<size_t>(wanted));
        std::move(begin(), end(), storage.begin());
        slots_.swap(storage);
    }

    // Fills an empty array with at most n elements of other from start on;
    // a negative start counts as 0.
    void copy_(const Array& other, int start, int n) {
        if (start < 0) start = 0;
        if (start >= other.count_ || n <= 0) return;
        n = std::min(n, other.count_ - start);
        slots_.assign(other.slots_.begin() + start, other.slots_.begin() + start + n);
        count_ = n;
    }

    // Takes storage over: its size is the capacity, the first n slots are
    // in use.
    void adopt_(int n, std::vector<T>&& storage) {
        clear();
        slots_ = std::move(storage);
        if (static_cast<int>(slots_.size()) < n) slots_.resize(static_cast<size_t>(n));
        count_ = n;
    }

    // Sorts a[0 .. n-1] by <. Equal elements from different halves of a
    // merge change order: on a tie the second half's element is taken first.
    static void mergeSort_(T* a, int n) {
        if (n <= 1) return;
        if (n == 2) {
            if (a[1] < a[0]) std::swap(a[0], a[1]);
            return;
        }
        std::vector<T> copy(a, a + n);
        const int firstCount = (n + 1) / 2;
        const int secondCount = n - firstCount;
        T* first = copy.data();
        T* second = copy.data() + firstCount;
        mergeSort_(first, firstCount);
        mergeSort_(second, secondCount);
        int i = 0, j = 0, k = 0;
        while (i < firstCount && j < secondCount) {
            if (first[i] < second[j]) {
                a[k++] = std::move(first[i++]);
            } else {
                a[k++] = std::move(second[j++]);
            }
        }
        while (i < firstCount) a[k++] = std::move(first[i++]);
        while (j < secondCount) a[k++] = std::move(second[j++]);
    }

    int32_t count_ = 0;
    std::vector<T> slots_;

  private:
    void swap_(Array& other) {
        std::swap(count_, other.count_);
        slots_.swap(other.slots_);
    }
};

#endif
