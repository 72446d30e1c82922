/*
 * Stores the bytes that tag events view, and copies and searches those events. Text goes into a
 * counted block that its holders keep alive; the last to drop it frees it. Events and attributes
 * take their own memory from takeBlock and return it through giveBlock.
 */
#include "common/server/parserevent.h"

#include <cstring>
#include <new>

#include "common/utils/blockcache.h"

namespace {

// Whether name, upper-cased, is upperName as given.
bool equalsUpper(std::string_view name, const char* upperName) {
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // The zero test keeps a longer name from running past upperName: "hrefs" fails at its "s"
        // against "HREF".
        if (*upperName == 0 || c != *upperName) return false;
        ++upperName;
    }
    return *upperName == 0;
}

}  // namespace

TextBlock* TextBlock::make(size_t capacity) {
    // One allocation holds the header and, right behind it, the bytes that bytes_() finds.
    void* memory = ::operator new(sizeof(TextBlock) + capacity);
    return new (memory) TextBlock(capacity);
}

void TextBlock::destroy_() {
    this->~TextBlock();
    ::operator delete(this);
}

std::string_view TextBlock::add(const char* bytes, size_t length) {
    char* at = bytes_() + used_;
    // An empty view may carry a null pointer, which memcpy must not get.
    if (length != 0) std::memcpy(at, bytes, length);
    used_ += length;
    return std::string_view(at, length);
}

TagEventAttribute::TagEventAttribute(std::string_view name, std::string_view value) {
    // Sized exactly: "HREF" with "/a" fills six bytes, the value starting at offset 4.
    TextBlock* block = TextBlock::make(name.size() + value.size());
    hold_ = TextHold(block);
    this->name = block->add(name);
    this->value = block->add(value);
}

void* TagEventAttribute::operator new(std::size_t size) {
    return takeBlock<TagEventAttribute>(size);
}

void TagEventAttribute::operator delete(void* block, std::size_t size) {
    giveBlock<TagEventAttribute>(block, size);
}

void* TagEvent::operator new(std::size_t size) {
    return takeBlock<TagEvent>(size);
}

void TagEvent::operator delete(void* block, std::size_t size) {
    giveBlock<TagEvent>(block, size);
}

// Texts, kind, keepTag and attrInfos are not copied but keep their defaults.
TagEvent::TagEvent(const TagEvent& other)
    : ParserEvent(other.offset), name(other.name), line(other.line), nameHold_(other.nameHold_) {
    for (int i = 0; i < other.attributeCount(); ++i)
        addAttribute(new TagEventAttribute(*other.attributeAt(i)));
}

const RString& TagEvent::getEndTagPrefix() {
    static const RString prefix("~");
    return prefix;
}

TagEventAttribute* TagEvent::findAttribute(const char* upperName) const {
    for (int i = 0; i < attributeCount(); ++i) {
        TagEventAttribute* attribute = attributeAt(i);
        if (equalsUpper(attribute->name, upperName)) return attribute;
    }
    return nullptr;
}
