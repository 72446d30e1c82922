#ifndef QD_COMMON_UTILS_BUFFER_H
#define QD_COMMON_UTILS_BUFFER_H

class RString;

// Growable byte buffer: the storage of every string and the collector of
// bytes in the readers and writers. An empty buffer grows to 16 bytes, then
// doubles; growing past 1 MB writes a warning to standard error each time
// and goes on.
//
// The storage is an array allocation (new[]): release() hands it to the
// caller, adopt() takes such an array over, so a caller can work on the
// bytes in place without copying.
//
// A buffer belongs to one owner (a string's representation, a reader) and is
// never shared or counted: it carries no count, lock or virtual table, which
// every string would pay for.
class OBuffer {
  public:
    explicit OBuffer(int initialCapacity = 0);
    // Over constant text that outlives the buffer (a literal): never written
    // and never freed; the first growth copies the bytes to storage of its own.
    struct Borrowed {};
    constexpr OBuffer(Borrowed, const char* text, int length)
        : storage_(const_cast<char*>(text)), capacity_(length), length_(length), borrowed_(true) {}
    OBuffer(const OBuffer& other);
    OBuffer& operator=(const OBuffer& other);
    ~OBuffer();

    void append(char byte) {
        if (length_ == capacity_) do_enlarge_(1);
        storage_[length_++] = byte;
    }
    // The bytes may lie inside this buffer.
    void append(const void* bytes, int count);
    void append(const char* text);     // without its NUL; null appends nothing
    void append(const RString& text);  // its text without the terminating NUL

    // Overwrites count bytes from pos (which must lie inside the used part)
    // and extends the length when they reach past it.
    void fixup(int pos, const void* bytes, int count);

    // Hands the storage to the caller (who frees it with delete[]) and
    // leaves the buffer empty; null when there is no storage.
    char* release();
    void clear();
    // Takes over an array allocation; the capacity becomes at least length.
    void adopt(int length, char* storage, int capacity);
    // Uses storage that the buffer does not own (it must outlive the
    // buffer): the first growth copies the bytes to storage of its own. Only
    // for a buffer that holds no storage yet.
    void borrow(char* storage, int length, int capacity);

    char* data() { return storage_; }
    const char* data() const { return storage_; }
    int capacity() const { return capacity_; }
    int length() const { return length_; }
    bool notEmpty() const { return length_ > 0; }
    bool isEmpty() const { return length_ <= 0; }
    // Forgets the bytes but keeps the storage.
    void reset() { length_ = 0; }
    // Makes room for n more bytes.
    void reserve(int n) {
        if (capacity_ < length_ + n) do_enlarge_(n);
    }

    OBuffer& operator<<(char byte) {
        append(byte);
        return *this;
    }
    OBuffer& operator<<(const char* text) {
        append(text);
        return *this;
    }

    // Grows the storage so that length + n bytes fit.
    void do_enlarge_(int n);

  private:
    // do_enlarge_(n); returns where source is then, which moved with the
    // storage when it pointed into it.
    const char* enlargeKeeping_(int n, const char* source);

    char* storage_ = nullptr;
    int capacity_ = 0;
    int length_ = 0;
    bool borrowed_ = false;  // storage_ is not ours to free
};

#endif
