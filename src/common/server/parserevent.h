#ifndef QD_COMMON_SERVER_PARSEREVENT_H
#define QD_COMMON_SERVER_PARSEREVENT_H

#include <cstddef>
#include <string_view>
#include <utility>

#include "common/utils/intrusivelist.h"
#include "common/utils/str.h"

class AttrInfoArray;

// The events that the HTML tokenizer hands to its consumers. Each consumer
// owns the events it takes and deletes them after handling.
class ParserEvent : public IntrusiveListItem {
  public:
    enum Type { TEXT = 0, ERROR = 1, TAG = 2 };

    explicit ParserEvent(int offset = 0) : offset(offset) {}
    virtual int type() const = 0;

    int offset;  // document offset at which the event begins
};

// Declared for completeness; the tokenizer never makes one.
class TextEvent : public ParserEvent {
  public:
    TextEvent(int offset, const RString& text) : ParserEvent(offset), text(text) {}
    int type() const override { return TEXT; }

    RString text;
};

// The input ended inside a quoted attribute value.
class ErrorEvent : public ParserEvent {
  public:
    ErrorEvent(int offset, const void* source, int column, int line, const char* what,
               const char* detail)
        : ParserEvent(offset),
          source(source),
          column(column),
          line(line),
          what(what),
          detail(detail) {}
    int type() const override { return ERROR; }

    const void* source;
    int column;
    int line;
    RString what;
    RString detail;
};

// Bytes that the views of tag events point into. The tokenizer copies what
// it cannot point to in the input (changed text, attribute values) into one
// block shared by the events of many tags; the block lives until its last
// event is gone. Events stay with the thread that reads them, as strings do:
// the count is plain.
class TextBlock {
  public:
    // A block with room for at least capacity bytes, held by nobody yet.
    static TextBlock* make(size_t capacity);
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    size_t room() const { return capacity_ - used_; }
    // Copies the bytes into the block, which must have room for them.
    std::string_view add(const char* bytes, size_t length);
    std::string_view add(std::string_view bytes) { return add(bytes.data(), bytes.size()); }

    void take() { ++holders_; }
    void drop() {
        if (--holders_ == 0) destroy_();
    }

  private:
    explicit TextBlock(size_t capacity) : capacity_(capacity) {}
    char* bytes_() { return reinterpret_cast<char*>(this + 1); }
    void destroy_();

    size_t holders_ = 0;
    size_t used_ = 0;
    size_t capacity_;
};

// One holder of a text block (or of none).
class TextHold {
  public:
    TextHold() = default;
    explicit TextHold(TextBlock* block) : block_(block) {
        if (block_ != nullptr) block_->take();
    }
    TextHold(const TextHold& other) : TextHold(other.block_) {}
    TextHold(TextHold&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    TextHold& operator=(TextHold other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~TextHold() {
        if (block_ != nullptr) block_->drop();
    }
    TextBlock* get() const { return block_; }

  private:
    TextBlock* block_ = nullptr;
};

// The bytes of a view as a string of their own, for readers that keep them.
inline RString copyOf(std::string_view text) {
    return RString(text.data(), static_cast<int>(text.size()));
}

// Appends the bytes of a view.
inline RString& append(RString& to, std::string_view text) {
    return to.append(text.data(), static_cast<int>(text.size()));
}

class TagEventAttribute : public IntrusiveListItem {
  public:
    // A page makes and drops one of these per attribute: blocks are reused.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    // The name and value are copied into a block of the attribute's own.
    TagEventAttribute(std::string_view name, std::string_view value);
    // Views into a block that the attribute then holds.
    TagEventAttribute(TextBlock* block, std::string_view name, std::string_view value)
        : name(name), value(value), hold_(block) {}
    TagEventAttribute(const TagEventAttribute& other)
        : IntrusiveListItem(), name(other.name), value(other.value), hold_(other.hold_) {}

    std::string_view name;
    std::string_view value;

  private:
    TextHold hold_;
};

// A start tag, an end tag (name prefixed with "~"), a comment ("!--") or the
// end of the input ("IGNORED"), with the raw document text that led to it.
//
// The texts are views, valid as long as the event: into the document, into a
// text block or into a string, each of which the event holds.
class TagEvent : public ParserEvent {
  public:
    // A page makes and drops one of these per tag: blocks are reused.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    TagEvent() = default;
    TagEvent(int offset, const RString& name, int line)
        : ParserEvent(offset),
          name(name.c_str(), static_cast<size_t>(name.length())),
          line(line),
          nameHold_(name) {}
    TagEvent(const TagEvent& other);
    TagEvent& operator=(const TagEvent&) = delete;

    int type() const override { return TAG; }

    static const RString& getEndTagPrefix();
    static char endTagPrefixChar() { return '~'; }
    bool isEndTag() const { return !name.empty() && name[0] == endTagPrefixChar(); }

    // The event owns the item.
    void addAttribute(TagEventAttribute* attribute) { attributes.append(attribute); }
    int attributeCount() const { return attributes.count(); }
    TagEventAttribute* attributeAt(int index) const {
        return static_cast<TagEventAttribute*>(attributes.at(index));
    }
    // Compares the upper-cased stored names with upperName as given.
    TagEventAttribute* findAttribute(const char* upperName) const;

    // The texts' views may point into the document and into the block: the
    // event holds both from then on.
    void holdTexts(const RString& document, TextBlock* block) {
        documentHold_ = document;
        textHold_ = TextHold(block);
    }

    IntrusiveList attributes;
    std::string_view name;
    std::string_view text;        // raw text read since the previous event
    std::string_view sourceText;  // text followed by the tag's attribute or comment text
    int line = 0;
    std::string_view blindText;  // the tag text that is kept, without captured attributes
    const AttrInfoArray* attrInfos = nullptr;
    bool keepTag = false;
    int kind = 0;

  private:
    RString nameHold_;
    RString documentHold_;
    TextHold textHold_;
};

#endif
