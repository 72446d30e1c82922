#ifndef QD_COMMON_SERVER_RAWTEXT_H
#define QD_COMMON_SERVER_RAWTEXT_H

#include <cstddef>
#include <string>
#include <string_view>

// Text that the HTML tokenizer gathers between two events. Mostly it is a
// stretch of the document as written, and then it is only where that stretch
// starts and how long it is: no byte is copied. A byte that does not follow
// the stretch in the document (a NUL left out before it, a byte of a stream,
// a byte the tokenizer adds) turns it into a copy of its own.
class RawText {
  public:
    // Bytes of the document, which stays in place while this text is used.
    void appendDocument(const char* bytes, size_t count) {
        if (!copied_) {
            if (length_ == 0) start_ = bytes;
            if (bytes == start_ + length_) {
                length_ += count;
                return;
            }
            copyOut_();
        }
        copy_.append(bytes, count);
    }
    // Bytes from elsewhere.
    void append(const char* bytes, size_t count) {
        if (!copied_) copyOut_();
        copy_.append(bytes, count);
    }
    void push(char byte) { append(&byte, 1); }

    // Whether the text is a stretch of the document as it stands.
    bool inDocument() const { return !copied_; }
    std::string_view view() const {
        return copied_ ? std::string_view(copy_) : std::string_view(start_, length_);
    }
    size_t size() const { return copied_ ? copy_.size() : length_; }
    bool empty() const { return size() == 0; }
    char back() const { return view().back(); }
    // Keeps the first count bytes.
    void truncate(size_t count) {
        if (count >= size()) return;
        if (copied_)
            copy_.resize(count);
        else
            length_ = count;
    }
    // Drops the last count bytes, or all there are.
    void dropLast(size_t count) { truncate(size() > count ? size() - count : 0); }
    void clear() {
        copied_ = false;
        length_ = 0;
        copy_.clear();
    }

  private:
    void copyOut_() {
        copy_.clear();
        if (length_ != 0) copy_.assign(start_, length_);
        copied_ = true;
    }

    const char* start_ = nullptr;
    size_t length_ = 0;
    bool copied_ = false;
    std::string copy_;  // keeps its room when cleared
};

#endif
