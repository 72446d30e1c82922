/*
 * Checks the counting policies, the smart pointer built on them and the mutex guard with small
 * counted classes whose destructors add one to an int owned by the test. That int outlives the
 * object, so a test can still tell whether and how often the object died. Objects start at count
 * zero, and the count is moved either by hand through ref() and unref() or by SmartPtr holders,
 * with refcount() compared in between. The ints are declared before the pointers because holders
 * alive at the end of a test body still write to them while they are destroyed.
 */
#include <gtest/gtest.h>

#include <utility>

#include "common/utils/mutexlock.h"
#include "common/utils/smartptr.h"

namespace {

// A shared object that reports its own destruction and whether the count's
// lock was still held at that moment.
class Tracked : public RefCountedMTSafe {
  public:
    explicit Tracked(int* destroyed, bool* lockHeldAtDestruction = nullptr)
        : destroyed_(destroyed), lockHeldAtDestruction_(lockHeldAtDestruction) {}
    // The copy takes over both report addresses, so the destruction of copy and source adds to the
    // same int.
    Tracked(const Tracked& other) = default;
    ~Tracked() override {
        ++*destroyed_;
        // The base class, and the lock with it, is destroyed after this body, so the lock can
        // still be asked here.
        if (lockHeldAtDestruction_) *lockHeldAtDestruction_ = countLock().locked();
    }

  private:
    int* destroyed_;
    bool* lockHeldAtDestruction_;
};

class TrackedUnguarded : public RefCountedNotMTSafe {
  public:
    explicit TrackedUnguarded(int* destroyed) : destroyed_(destroyed) {}
    ~TrackedUnguarded() override { ++*destroyed_; }

  private:
    int* destroyed_;
};

class Permanent : public RefCountedConst {
  public:
    explicit Permanent(int* destroyed) : destroyed_(destroyed) {}
    ~Permanent() override { ++*destroyed_; }

  private:
    int* destroyed_;
};

// Two classes sharing the policy through a virtual base: still one count.
class Left : public virtual RefCountedMTSafe {};
// Were the bases not virtual, Joined would hold two policy objects and a plain refcount() call on
// it would be ambiguous.
class Right : public virtual RefCountedMTSafe {};
class Joined : public Left, public Right {
  public:
    explicit Joined(int* destroyed) : destroyed_(destroyed) {}
    ~Joined() override { ++*destroyed_; }

  private:
    int* destroyed_;
};

using TrackedPtr = SmartPtr<Tracked>;

}  // namespace

TEST(RefCounting, FirstHolderCountsOneAndLastReleaseDestroysOnce) {
    int destroyed = 0;
    // Starts as true, so the final check passes only if the destructor really wrote false.
    bool lockHeld = true;
    Tracked* object = new Tracked(&destroyed, &lockHeld);
    EXPECT_EQ(object->refcount(), 0);
    {
        TrackedPtr first(object);
        EXPECT_EQ(object->refcount(), 1);
        {
            TrackedPtr second(first);
            EXPECT_EQ(object->refcount(), 2);
        }
        EXPECT_EQ(object->refcount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    // The object is gone from here on; the raw pointer dangles and just the test's own ints may be
    // read.
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(lockHeld) << "the object was destroyed while its own lock was held";
}

TEST(RefCounting, ReleaseAtCountZeroDestroys) {
    // Neither object is ever referenced, so unref() meets a count of 0. It must treat that as the
    // last release instead of counting down to -1 and leaking.
    int guarded = 0, unguarded = 0;
    (new Tracked(&guarded))->unref();
    (new TrackedUnguarded(&unguarded))->unref();
    EXPECT_EQ(guarded, 1);
    EXPECT_EQ(unguarded, 1);
}

TEST(RefCounting, UnguardedPolicyCountsLikeGuardedOne) {
    int destroyed = 0;
    TrackedUnguarded* object = new TrackedUnguarded(&destroyed);
    object->ref();
    object->ref();
    EXPECT_EQ(object->refcount(), 2);
    object->unref();
    EXPECT_EQ(destroyed, 0);
    object->unref();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCounting, ConstantPolicyNeverChangesNorFrees) {
    int destroyed = 0;
    {
        // The object lives on the stack, so a delete by unref() or by the SmartPtr below would be
        // undefined behaviour. Five releases against one ref() must therefore do nothing.
        Permanent object(&destroyed);
        object.ref();
        for (int i = 0; i < 5; ++i) object.unref();
        EXPECT_EQ(object.refcount(), 0);
        { SmartPtr<Permanent> held(&object); }
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);  // only its own scope ends it
}

TEST(RefCounting, CopyStartsUncountedAndSourceKeepsItsCount) {
    int destroyed = 0;
    Tracked* source = new Tracked(&destroyed);
    TrackedPtr a(source), b(source), c(source);
    ASSERT_EQ(source->refcount(), 3);
    // This copy is also on the stack and must not be given to a TrackedPtr, whose last release
    // would delete it.
    Tracked copy(*source);
    EXPECT_EQ(copy.refcount(), 0);
    EXPECT_EQ(source->refcount(), 3);
    copy = *source;  // assignment does not carry the count either
    EXPECT_EQ(copy.refcount(), 0);
    EXPECT_EQ(source->refcount(), 3);
}

TEST(RefCounting, VirtualPolicyBaseGivesOneCount) {
    int destroyed = 0;
    Joined* object = new Joined(&destroyed);
    {
        // Both holders reach the same object through different bases. With one count they add up
        // to 2; with two counts each would read 1, and the first release would destroy the object
        // under the other holder.
        SmartPtr<Left> viaLeft(object);
        SmartPtr<Right> viaRight(object);
        EXPECT_EQ(object->refcount(), 2);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCounting, NullTolerantHelpersIgnoreNull) {
    // The static form takes the object as an argument, so null can be passed, where a member call
    // through a null pointer would be undefined.
    RefCounted::ref(nullptr);
    RefCounted::unref(nullptr);
    int destroyed = 0;
    Tracked* object = new Tracked(&destroyed);
    RefCounted::ref(object);
    EXPECT_EQ(object->refcount(), 1);
    RefCounted::unref(object);
    EXPECT_EQ(destroyed, 1);
}

TEST(MutexGuard, HoldsLockForItsScopeAlsoOnEarlyExit) {
    QDMutexLock lock;
    EXPECT_FALSE(lock.locked());
    // Both returns run the guard's destructor. The check inside is an EXPECT because a failing
    // ASSERT does a plain return, which does not compile in a lambda that returns int.
    auto leaveEarly = [&lock](bool early) {
        QDMutexGuard guard(&lock);
        EXPECT_TRUE(lock.locked());
        if (early) return 1;
        return 2;
    };
    EXPECT_EQ(leaveEarly(true), 1);
    EXPECT_FALSE(lock.locked());
    EXPECT_EQ(leaveEarly(false), 2);
    EXPECT_FALSE(lock.locked());
}

TEST(MutexGuardDeathTest, UnlockingAFreeLockIsFatal) {
    QDMutexLock lock;
    EXPECT_DEATH(lock.unlock(), "QDMutexLock::unlock\\(\\): lock is not held");
}

TEST(SmartPointer, NilPointers) {
    TrackedPtr none;
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.get(), nullptr);
    TrackedPtr fromNull(static_cast<Tracked*>(nullptr));
    EXPECT_FALSE(fromNull.ok());
    TrackedPtr copyOfNil(none);
    EXPECT_FALSE(copyOfNil.ok());
}

TEST(SmartPointer, SelfAssignmentKeepsObjectAndCount) {
    int destroyed = 0;
    TrackedPtr p(new Tracked(&destroyed));
    TrackedPtr& alias = p;
    // The count is 1 here, so releasing the old object before taking the new one would destroy it
    // and leave p dangling.
    p = alias;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(p->refcount(), 1);
    p = p.get();  // from the raw pointer it already holds
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(p->refcount(), 1);
}

TEST(SmartPointer, AssigningNilToOnlyHolderDestroys) {
    int destroyed = 0;
    TrackedPtr p(new Tracked(&destroyed));
    p = TrackedPtr();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(p.ok());
    // The second object reports to the same int, which therefore goes from 1 to 2 when nullptr is
    // assigned.
    p = new Tracked(&destroyed);
    p = nullptr;
    EXPECT_EQ(destroyed, 2);
}

TEST(SmartPointer, ReassignmentMovesTheCount) {
    int destroyedA = 0, destroyedB = 0;
    TrackedPtr a(new Tracked(&destroyedA));
    TrackedPtr b(new Tracked(&destroyedB));
    TrackedPtr holder(a);
    EXPECT_EQ(a->refcount(), 2);
    // One reference moves: A drops from 2 to 1 and B rises from 1 to 2.
    holder = b;
    EXPECT_EQ(a->refcount(), 1);
    EXPECT_EQ(b->refcount(), 2);
    // The variable a was the last holder of A, so A dies here, and B now has three holders: a, b
    // and holder.
    a = b;
    EXPECT_EQ(destroyedA, 1);
    EXPECT_EQ(b->refcount(), 3);
    EXPECT_EQ((*holder).refcount(), 3);
    EXPECT_EQ(destroyedB, 0);
}

namespace {

// Moving hands the one reference over: the count stays, the source is nil,
// and the object a move-assigned pointer held is released.
TEST(SmartPointer, MovingHandsTheReferenceOverWithoutCounting) {
    int destroyed = 0;
    SmartPtr<Tracked> first(new Tracked(&destroyed));
    Tracked* object = first.get();
    SmartPtr<Tracked> moved(std::move(first));
    // Reading first after the move is intended: a moved-from pointer is nil, not merely
    // unspecified.
    EXPECT_FALSE(first.ok());
    EXPECT_EQ(moved.get(), object);
    EXPECT_EQ(object->refcount(), 1);

    SmartPtr<Tracked> other(new Tracked(&destroyed));
    other = std::move(moved);
    EXPECT_EQ(destroyed, 1) << "the object other held is released";
    EXPECT_FALSE(moved.ok());
    EXPECT_EQ(other.get(), object);
    EXPECT_EQ(object->refcount(), 1);

    SmartPtr<Tracked>& same = other;
    // A move that takes the pointer and then clears its source would lose the object here, as
    // source and target are the same.
    other = std::move(same);
    EXPECT_EQ(other.get(), object) << "a pointer moved onto itself keeps its object";
    EXPECT_EQ(object->refcount(), 1);

    other = SmartPtr<Tracked>();
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
