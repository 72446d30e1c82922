#ifndef QD_COMMON_UTILS_BLOCKCACHE_H
#define QD_COMMON_UTILS_BLOCKCACHE_H

// Storage of freed objects of one class kept for the next object of the
// same thread, for classes made and dropped at a high rate (a parser's
// events, a reply and its body for every request). Only the storage is
// reused: an object is destroyed when its last holder lets go, as ever, and
// the next one is made afresh in the block. A class opts in with
//
//     static void* operator new(std::size_t size) { return takeBlock<T>(size); }
//     static void operator delete(void* block, std::size_t size) { giveBlock<T>(block, size); }
//
// A cached block is poisoned under the address sanitizer, so that a use
// after delete is still caught.

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QD_POISON_BLOCK(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define QD_UNPOISON_BLOCK(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define QD_POISON_BLOCK(block, size) ((void)(block), (void)(size))
#define QD_UNPOISON_BLOCK(block, size) ((void)(block), (void)(size))
#endif

namespace blockcache {

// Whether this thread's block caches are gone: an object deleted by a
// thread-exit or static destructor after them goes straight to the heap.
inline thread_local bool cachesGone = false;

// The freed blocks of one size. Users hold a few objects at a time; beyond
// kKept blocks (a reader that queues a whole page) the rest go to the heap.
// The list of blocks is itself on the heap, made at the first give: every
// thread of the process (the engine's helpers too) carries this cache in its
// static thread-local block, which a whole list would stretch over one more
// page, written at each thread's start.
template <std::size_t Size>
class BlockCache {
  public:
    static constexpr int kKept = 64;

    ~BlockCache() {
        cachesGone = true;
        for (int i = 0; i < count_; ++i) {
            QD_UNPOISON_BLOCK(blocks_[i], Size);
            ::operator delete(blocks_[i]);
        }
        delete[] blocks_;
    }
    void* take() {
        if (count_ == 0) return ::operator new(Size);
        void* block = blocks_[--count_];
        QD_UNPOISON_BLOCK(block, Size);
        return block;
    }
    void give(void* block) {
        if (count_ == kKept || (blocks_ == nullptr && !makeList_())) {
            ::operator delete(block);
            return;
        }
        QD_POISON_BLOCK(block, Size);
        blocks_[count_++] = block;
    }
    int count() const { return count_; }

  private:
    bool makeList_() {
        blocks_ = new (std::nothrow) void*[kKept];
        return blocks_ != nullptr;
    }

    void** blocks_ = nullptr;
    int count_ = 0;
};

template <class T>
BlockCache<sizeof(T)>& cacheOf() {
    thread_local BlockCache<sizeof(T)> cache;
    return cache;
}

}  // namespace blockcache

// Only blocks of exactly T's size are cached; a larger subclass uses the heap.
template <class T>
void* takeBlock(std::size_t size) {
    if (size != sizeof(T) || blockcache::cachesGone) return ::operator new(size);
    return blockcache::cacheOf<T>().take();
}

template <class T>
void giveBlock(void* block, std::size_t size) {
    if (block == nullptr) return;
    if (size != sizeof(T) || blockcache::cachesGone) {
        ::operator delete(block);
        return;
    }
    blockcache::cacheOf<T>().give(block);
}

#endif
