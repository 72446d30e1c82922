#include "common/server/parserevent.h"

#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QD_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define QD_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define QD_POISON(block, size) ((void)(block), (void)(size))
#define QD_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace {

// Whether this thread's block caches are gone: an event deleted by a
// thread-exit or static destructor after them goes straight to the heap.
thread_local bool blockCachesGone = false;

// The freed blocks of one size, kept for the next event of this thread. A
// cached block is poisoned under the address sanitizer, so that a use after
// delete is still caught.
template <std::size_t Size>
class BlockCache {
  public:
    ~BlockCache() {
        blockCachesGone = true;
        for (int i = 0; i < count_; ++i) {
            QD_UNPOISON(blocks_[i], Size);
            ::operator delete(blocks_[i]);
        }
    }
    void* take() {
        if (count_ == 0) return ::operator new(Size);
        void* block = blocks_[--count_];
        QD_UNPOISON(block, Size);
        return block;
    }
    void give(void* block) {
        if (count_ == kKept) {
            ::operator delete(block);
            return;
        }
        QD_POISON(block, Size);
        blocks_[count_++] = block;
    }

  private:
    // Consumers hold a few events at a time; a reader that queues a whole
    // page frees the rest to the heap.
    static constexpr int kKept = 64;
    void* blocks_[kKept];
    int count_ = 0;
};

template <class T>
BlockCache<sizeof(T)>& cacheOf() {
    thread_local BlockCache<sizeof(T)> cache;
    return cache;
}

// Only blocks of exactly T's size are cached; a larger subclass uses the heap.
template <class T>
void* takeBlock(std::size_t size) {
    if (size != sizeof(T) || blockCachesGone) return ::operator new(size);
    return cacheOf<T>().take();
}

template <class T>
void giveBlock(void* block, std::size_t size) {
    if (block == nullptr) return;
    if (size != sizeof(T) || blockCachesGone) {
        ::operator delete(block);
        return;
    }
    cacheOf<T>().give(block);
}

// Whether name, upper-cased, is upperName as given.
bool equalsUpper(std::string_view name, const char* upperName) {
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (*upperName == 0 || c != *upperName) return false;
        ++upperName;
    }
    return *upperName == 0;
}

}  // namespace

TextBlock* TextBlock::make(size_t capacity) {
    void* memory = ::operator new(sizeof(TextBlock) + capacity);
    return new (memory) TextBlock(capacity);
}

void TextBlock::destroy_() {
    this->~TextBlock();
    ::operator delete(this);
}

std::string_view TextBlock::add(const char* bytes, size_t length) {
    char* at = bytes_() + used_;
    if (length != 0) std::memcpy(at, bytes, length);
    used_ += length;
    return std::string_view(at, length);
}

TagEventAttribute::TagEventAttribute(std::string_view name, std::string_view value) {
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
