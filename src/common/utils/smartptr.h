#ifndef QD_COMMON_UTILS_SMARTPTR_H
#define QD_COMMON_UTILS_SMARTPTR_H

#include <cstdint>

#include "common/utils/mutexlock.h"

// Intrusive reference counting. A shared class derives from one counting
// policy. A class that reaches the policy through two of its bases (a
// diamond) needs one count, so each of those bases derives from the policy
// virtually; every other class derives from it plainly, which spares it the
// tables and the adjustment thunks a virtual base costs (they are relocated
// at every start of a position-independent program). Two different policies
// never meet in one object. A new object has count 0; the first holder takes
// it to 1 and the release that brings it back to 0 destroys the object.
class RefCountedBase {
  public:
    RefCountedBase() = default;
    // A count belongs to its object: copies start uncounted.
    RefCountedBase(const RefCountedBase&) {}
    RefCountedBase& operator=(const RefCountedBase&) { return *this; }
    virtual ~RefCountedBase() = default;

    virtual void ref() = 0;
    // May destroy the object; the caller must not touch it afterwards.
    virtual void unref() = 0;

    int32_t refcount() const { return count_; }

  protected:
    int32_t count_ = 0;
};

// The policy of every shared class: the count is guarded by the object's own
// lock, which is released before the object destroys itself.
class RefCountedMTSafe : public RefCountedBase {
  public:
    RefCountedMTSafe() = default;
    RefCountedMTSafe(const RefCountedMTSafe& other) : RefCountedBase(other) {}
    RefCountedMTSafe& operator=(const RefCountedMTSafe&) { return *this; }

    void ref() override;
    void unref() override;

  protected:
    const QDMutexLock& countLock() const { return countLock_; }

  private:
    QDMutexLock countLock_;
};

// The same counting without a lock.
class RefCountedNotMTSafe : public RefCountedBase {
  public:
    void ref() override;
    void unref() override;
};

// For objects that live for the whole process: counting does nothing and
// they are never freed through a release.
class RefCountedConst : public RefCountedBase {
  public:
    void ref() override {}
    void unref() override {}
};

// Null-tolerant counting helpers used by the holders.
struct RefCounted {
    static void ref(RefCountedBase* object) {
        if (object) object->ref();
    }
    static void unref(RefCountedBase* object) {
        if (object) object->unref();
    }
};

// Intrusive smart pointer to any class of the counting family; exactly one
// pointer wide. A smart pointer whose pointer is null is called nil.
template <class T>
class SmartPtr {
  public:
    SmartPtr() = default;
    SmartPtr(T* object) : object_(object) { RefCounted::ref(object_); }
    SmartPtr(const SmartPtr& other) : object_(other.object_) { RefCounted::ref(object_); }
    // Moving hands the reference over: no count changes, the source is nil.
    SmartPtr(SmartPtr&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    ~SmartPtr() { RefCounted::unref(object_); }

    // The new object is counted before the old one is released, so
    // assigning an object to a pointer that already holds it is safe.
    SmartPtr& operator=(const SmartPtr& other) {
        RefCounted::ref(other.object_);
        RefCounted::unref(object_);
        object_ = other.object_;
        return *this;
    }
    SmartPtr& operator=(SmartPtr&& other) noexcept {
        if (&other != this) {
            T* released = object_;
            object_ = other.object_;
            other.object_ = nullptr;
            RefCounted::unref(released);
        }
        return *this;
    }
    SmartPtr& operator=(T* object) { return *this = SmartPtr(object); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    bool ok() const { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

#endif
