// Instances of document classes: the member cache, instance pointers,
// pointer values, in-memory and stored member storage, and removal.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "api/ssp/cplusplus/dc_persistent.h"
#include "api/ssp/cplusplus/dc_ptr_cache.h"
#include "api/ssp/cplusplus/dc_ptr_utils.h"
#include "api/ssp/cplusplus/dc_shadow.h"
#include "api/ssp/cplusplus/value_undefined.h"
#include "dc_instance_util.h"
#include "ssp_test_util.h"

namespace {

// The smart pointer takes over the new value, so callers can hand the result straight to a cache
// or hold it without deleting anything.
SSP_ValuePtr integer(int32_t v) {
    return new SSP_Value_Integer(v);
}

// The length is passed along with the pointer, so the copy holds exactly the string's own bytes
// and does not stop at a zero byte inside it.
std::string textOf(const QD_API_String& s) {
    return std::string(s.string(), s.length());
}

// -- the member cache --------------------------------------------------------

TEST(MemberCache, KnowsNamesWithoutValueAndMarksOnlyRealChangesDirty) {
    // A lookup of an unknown name answers false and leaves the output as it was, which is why the
    // 9 put in beforehand must still be there. A lookup therefore does not create an entry either:
    // the cache stays without dirty members.
    DC_MemberCache cache;
    SSP_ValuePtr out = integer(9);
    EXPECT_FALSE(cache.get("a", out));
    EXPECT_EQ(static_cast<const SSP_Value_Integer&>(*out).value(), 9);
    EXPECT_FALSE(cache.anyDirty());

    // A nil value makes the name known but not dirty, since there was no value before. From here
    // on get answers true with a nil pointer, so callers must tell "known without value" from
    // "unknown" by the return value and not by the pointer.
    cache.set("a", SSP_ValuePtr());
    EXPECT_TRUE(cache.contains("a"));
    EXPECT_TRUE(cache.get("a", out));
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(cache.isDirty("a"));

    // Dirtiness follows the act of setting, not a comparison of values. The same pointer x stored
    // a second time after resetDirty marks the member again; leaving out a write of equal text is
    // the work of the storage behind the instance, as the scalar test on Holder shows.
    const SSP_ValuePtr x = integer(1);
    cache.set("a", x);
    EXPECT_TRUE(cache.isDirty("a"));
    EXPECT_FALSE(cache.resetDirty("a").error());
    EXPECT_FALSE(cache.anyDirty());
    cache.set("a", x);
    EXPECT_TRUE(cache.isDirty("a")) << "the same value again is a change";
    EXPECT_FALSE(cache.resetDirty("a").error());
    // Nil over a held value counts as a change, unlike nil over nothing above. Without this mark a
    // flush could not tell that the member has been cleared.
    cache.set("a", SSP_ValuePtr());
    EXPECT_TRUE(cache.isDirty("a")) << "a value overwritten with nil";
    EXPECT_TRUE(cache.get("a", out));
    EXPECT_FALSE(out.ok());
}

// Names are ordered by their bytes and not alphabetically: "B" is 0x42, "a" 0x61 and "b" 0x62, so
// the capital comes first although it was set last. Flushes rely on a fixed order of names, so a
// change here shows in the order of what is written.
TEST(MemberCache, WalksNamesInByteOrderWithinBounds) {
    DC_MemberCache cache;
    cache.set("b", integer(2));
    cache.set("a", integer(1));
    cache.set("B", integer(3));
    RString name;
    SSP_ValuePtr value;
    std::vector<std::string> names;
    // The walk needs no count: at answers false for the first index past the end, here 3, and that
    // ends the loop.
    for (int i = 0; cache.at(i, name, value); ++i) names.push_back(name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));
    name = "untouched";
    // Both bounds are tested, one past the last index and one below zero. A failed call must leave
    // the name alone, so the marker text put in before has to survive both.
    EXPECT_FALSE(cache.at(3, name, value));
    EXPECT_FALSE(cache.at(-1, name, value));
    EXPECT_STREQ(name.c_str(), "untouched");
    EXPECT_TRUE(cache.at(2, name, value));
}

// -- pointer values ----------------------------------------------------------

TEST(PointerValue, AssignsOnlyPointersAndComparesNothing) {
    // Both pointer values share this one instance. The separate reference keeps it alive while
    // value is set to nil, so the later comparisons of addresses speak of the same object.
    const DC_PtrPtr one = new DC_Ptr;
    SSP_Value_Ptr value(one);
    SSP_Value_Ptr copy(one);
    EXPECT_TRUE(value.set(SSP_Value_Ptr()).reasons().count() == 0);
    EXPECT_FALSE(value.value().ok()) << "a nil pointer assigned makes it nil";
    EXPECT_FALSE(value.set(copy).error());
    EXPECT_EQ(value.value().get(), one.get());
    // Assigning a value to itself must not drop the instance before taking it again; the address
    // afterwards proves that it was kept.
    EXPECT_FALSE(value.set(value).error());
    EXPECT_EQ(value.value().get(), one.get()) << "assigned to itself";

    // Each row gives the reasons expected from set, equal and less for one kind of right-hand
    // side. A value of another type is refused with codes 1, 2 and 3, quoting that type's name;
    // two pointers are not comparable either, but get the codes 4 and 5 without a quote.
    struct Case {
        const SSP_Value* other;
        std::vector<ExpectedReason> set, equal, less;
    };
    const SSP_Value_Integer number(4);
    const SSP_Value_Undefined undefined;
    const std::vector<Case> cases = {
        {&number, {{50045, 1, "integer"}}, {{50045, 2, "integer"}}, {{50045, 3, "integer"}}},
        {&undefined,
         {{50045, 1, "undefined"}},
         {{50045, 2, "undefined"}},
         {{50045, 3, "undefined"}}},
        {&copy, {}, {{50045, 4}}, {{50045, 5}}},
    };
    for (const Case& c : cases) {
        SSP_Value_Ptr target(one);
        // The row with the pointer skips the assignment, because that one succeeds and is covered
        // above. Its empty set list is therefore not evaluated.
        if (c.other != &copy) {
            EXPECT_TRUE(hasReasons(target.set(*c.other), c.set));
            EXPECT_EQ(target.value().get(), one.get()) << "a refused assignment changes nothing";
        }
        // The flag is preset to the answer a careless implementation would overwrite: true before
        // equal, false before less. A refused comparison must leave the caller's flag as it was
        // and report through the error alone.
        bool flag = true;
        EXPECT_TRUE(hasReasons(target.equal(flag, *c.other), c.equal));
        EXPECT_TRUE(flag);
        flag = false;
        EXPECT_TRUE(hasReasons(target.less(flag, *c.other), c.less));
        EXPECT_FALSE(flag);
    }
}

// -- instance pointers -------------------------------------------------------

class InstancePointer : public InstanceTest {};

TEST_F(InstancePointer, NewInstanceHasLiteralDefaultsDirtyAndAnswersFromTheCache) {
    // Three kinds of member are needed here: count with a literal default, label without one, and
    // next as a pointer member. They show in turn a default taken over, a member left without
    // value, and the nil pointer handed out for an unset pointer member.
    const DC_ClassDefinitionPtr cls =
        makeClass("Counter", {memberWithDefault("count", SSP_Type::T_INTEGER, SSP_Value_Integer(5)),
                              memberOf("label", SSP_Type::T_STRING), pointerMember("next")});
    // The second constructor argument tells whether the object exists already. With false the
    // literal default 5 goes into the cache and is dirty, so that the first flush writes it; with
    // true no default is applied, since it would hide or overwrite what is stored.
    DC_PtrPtr fresh = new DC_Ptr(cls, false);
    DC_PtrPtr existing = new DC_Ptr(cls, true);
    EXPECT_TRUE(fresh->cache_ref_().isDirty("count"));
    EXPECT_FALSE(fresh->cache_ref_().isDirty("label"));
    EXPECT_FALSE(existing->cache_ref_().anyDirty()) << "an existing object takes no defaults";
    EXPECT_EQ(integerOf(fresh, "count"), "5");
    EXPECT_EQ(integerOf(existing, "count"), "0") << "unset: a fresh value of the type";

    // Reading an unset pointer member is not an error. It yields a value of the pointer type that
    // holds nil, so a caller has to test the inner pointer with ok() before following it.
    SSP_ValuePtr next;
    ASSERT_FALSE(fresh->get(*context, "next", next).error());
    EXPECT_EQ(next->type(), SSP_Type::T_QD_DC_API_POINTER);
    EXPECT_FALSE(static_cast<const SSP_Value_Ptr&>(*next).value().ok());

    // get hands out copies.
    SSP_ValuePtr count;
    // Changing the received value to 77 leaves the member at 5. A change reaches the instance
    // through set, which is also what marks the member dirty.
    ASSERT_FALSE(fresh->get(*context, "count", count).error());
    count->set(SSP_Value_Integer(77));
    EXPECT_EQ(integerOf(fresh, "count"), "5");
    EXPECT_TRUE(api.calls().empty()) << "members never come from the server";
}

TEST_F(InstancePointer, SetTestsTheAssignmentOnlyWhenTheMemberHoldsAValue) {
    const DC_ClassDefinitionPtr cls =
        makeClass("Typed", {memberWithDefault("count", SSP_Type::T_INTEGER, SSP_Value_Integer(5)),
                            memberOf("free", SSP_Type::T_INTEGER)});
    // Taken as existing, the instance has no defaults, so free starts without a value. The
    // assignment is tested against the value held and not against the declared type: with nothing
    // held, the text is accepted for an integer member.
    DC_PtrPtr pointer = new DC_Ptr(cls, true);
    EXPECT_FALSE(pointer->set(*context, "free", SSP_Value_String("text")).error())
        << "an unset member takes any value";
    // The mark left by the first set is removed, so that the check further down can show that the
    // refused set did not put it back.
    EXPECT_FALSE(pointer->cache_ref_().resetDirty("free").error());
    const ErrorPrivate refused = pointer->set(*context, "free", SSP_Value_Integer(3));
    EXPECT_TRUE(refused.error()) << "a string member refuses an integer";
    EXPECT_FALSE(pointer->cache_ref_().isDirty("free")) << "refused: nothing changed";

    // Unknown names and classless pointers are errors, not the end.
    SSP_ValuePtr out;
    // get, set and unset share one reason for a name the class does not declare, 50048 with code
    // 10 and the name as quote.
    EXPECT_TRUE(hasReasons(pointer->get(*context, "nope", out), {{50048, 10, "nope"}}));
    EXPECT_TRUE(
        hasReasons(pointer->set(*context, "nope", SSP_Value_Integer(1)), {{50048, 10, "nope"}}));
    EXPECT_TRUE(hasReasons(pointer->unset(*context, "nope"), {{50048, 10, "nope"}}));
    // Without a class no member can be looked up, hence code 9. Code 11 is the answer where an
    // operation needs storage and the pointer has none; it quotes the operation, here "flush", and
    // below "getSystem" for a pointer that does have a class.
    DC_PtrPtr classless = new DC_Ptr;
    EXPECT_TRUE(hasReasons(classless->get(*context, "count", out), {{50048, 9}}));
    EXPECT_TRUE(hasReasons(classless->flush(*context), {{50048, 11, "flush"}}));
    QD_API_Attribute attribute;
    EXPECT_TRUE(
        hasReasons(pointer->getSystem(*context, "Title", attribute), {{50048, 11, "getSystem"}}));
}

TEST_F(InstancePointer, MembersSetBeforeStorageAreWrittenByTheFirstFlushInNameOrder) {
    // The members are declared as b, a, c and set as b, a, so neither order matches the order of
    // names. Since c has no value, it must be missing from the record that is sent.
    const DC_ClassDefinitionPtr cls =
        makeClass("Pair", {memberOf("b", SSP_Type::T_INTEGER), memberOf("a", SSP_Type::T_STRING),
                           memberOf("c", SSP_Type::T_INTEGER)});
    DC_PtrPtr pointer = new DC_Ptr(cls, false);
    ASSERT_FALSE(pointer->set(*context, "b", SSP_Value_Integer(2)).error());
    ASSERT_FALSE(pointer->set(*context, "a", SSP_Value_String("x y")).error());
    EXPECT_TRUE(pointer->cache_ref_().isDirty("a"));
    // This second pointer has its storage from the start. A scalar set on it goes through to the
    // in-memory object, so its cache stays clean, while the pointer without storage keeps its
    // members dirty until a flush.
    DC_PtrPtr shadow = shadowed(cls, store.root());
    // Move the members over: a pointer gets its storage once.
    ASSERT_FALSE(shadow->set(*context, "b", SSP_Value_Integer(2)).error());
    EXPECT_FALSE(shadow->cache_ref_().isDirty("b")) << "written into the shadow at once";
    EXPECT_TRUE(api.calls().empty()) << "nothing reaches the server before the flush";

    // The pointer takes ownership of the storage through the unique_ptr. A second one is refused
    // with code 13, because replacing the storage would lose the object behind the first.
    const ErrorPrivate flushed = pointer->impl(std::unique_ptr<DC_PtrImpl>(
        new DC_PtrImpl_Shadow("Pair", QD_API_Object(), QD_API_Content(), QD_API_Object(), 0)));
    ASSERT_FALSE(flushed.error());
    EXPECT_TRUE(hasReasons(pointer->impl(std::unique_ptr<DC_PtrImpl>(new DC_PtrImpl_Shadow(
                               "Pair", QD_API_Object(), QD_API_Content(), QD_API_Object(), 0))),
                           {{50048, 13}}));
    // One insert carries the class name and both members; no replace follows for the values that
    // were set before there was storage.
    ASSERT_FALSE(pointer->flush(*context).error());
    ASSERT_EQ(api.names(), (std::vector<std::string>{"insert"}));
    const QD_API_Object& sent = api.input<QD_API_Operation::insert>().object;
    EXPECT_EQ(objectText(sent), "DC_a=x y DC_b=2 QD_DC_InstanceOf=Pair");
    // A successful flush exchanges the in-memory storage for the persistent one, so later sets on
    // the same pointer write to the server. The dirty marks are gone with it, and a repeated flush
    // finds nothing to send.
    EXPECT_STREQ(pointer->impl()->className(), "DC_PtrImpl_Persistent");
    EXPECT_FALSE(pointer->cache_ref_().anyDirty());

    // A second flush without changes writes nothing.
    api.clearCalls();
    ASSERT_FALSE(pointer->flush(*context).error());
    EXPECT_TRUE(api.calls().empty());
}

TEST_F(InstancePointer, ReadFillsScalarsAndPointersCleanAndRefusesObjectMembers) {
    const DC_ClassDefinitionPtr leaf = makeClass("Leaf", {memberOf("n", SSP_Type::T_INTEGER)});
    const DC_ClassDefinitionPtr node =
        makeClass("Node", {memberOf("label", SSP_Type::T_STRING), pointerMember("child")});
    // The two kinds of member are stored in different ways. A scalar is an attribute of the
    // record, its name prefixed with "DC_"; a pointer is an anchor from the owner to the target,
    // whose "QD_DC_Member" attribute names the member.
    const SSP_Value_Ptr child = stored("Leaf", {{"DC_n", "41"}});
    const std::string childId = textOf(child.value()->goid());
    const std::string nodeId =
        store.add({{"QD_DC_InstanceOf", "Node"}, {"DC_label", "two words"}}, {store.root()});
    store.addAnchor(nodeId, childId, {{"QD_DC_Member", "child"}});

    SSP_Value_Ptr read;
    ASSERT_FALSE(context->read(nodeId.c_str(), read).error());
    const DC_PtrPtr& pointer = read.value();
    // Filling the cache uses the same members as set does, so reading has to leave them unmarked;
    // otherwise each instance read would be written back by its next flush.
    EXPECT_FALSE(pointer->cache_ref_().anyDirty()) << "what was read is not written back";
    SSP_ValuePtr label;
    ASSERT_FALSE(pointer->get(*context, "label", label).error());
    EXPECT_STREQ(static_cast<const SSP_Value_String&>(*label).value().c_str(), "two words");
    SSP_ValuePtr member;
    ASSERT_FALSE(pointer->get(*context, "child", member).error());
    // The target is a full instance with its own class and members, not just an identifier: its
    // member n answers 41 without a further read by the test.
    const DC_PtrPtr& target = static_cast<const SSP_Value_Ptr&>(*member).value();
    ASSERT_TRUE(target.ok());
    EXPECT_EQ(textOf(target->goid()), childId);
    EXPECT_EQ(integerOf(target, "n"), "41");

    // A flush of what was read writes nothing.
    api.clearCalls();
    ASSERT_FALSE(pointer->flush(*context).error());
    EXPECT_TRUE(api.calls().empty());

    // A member of an object type is refused on reading; the others are read.
    const DC_ClassDefinitionPtr odd = makeClass(
        "Odd", {memberOf("blob", SSP_Type::T_QD_API_OBJECT), memberOf("k", SSP_Type::T_INTEGER)});
    const std::string oddId =
        store.add({{"QD_DC_InstanceOf", "Odd"}, {"DC_k", "3"}}, {store.root()});
    SSP_Value_Ptr refused;
    // Reasons are listed from the inside out: first the member that cannot be read, then the read
    // that failed because of it, with the object's id and its class.
    EXPECT_TRUE(hasReasons(context->read(oddId.c_str(), refused),
                           {{50048, 1, "blob"}, {70015, 13, oddId, "Odd"}}));
    // A member text that does not read as its type.
    const std::string badId =
        store.add({{"QD_DC_InstanceOf", "Leaf"}, {"DC_n", "many"}}, {store.root()});
    const ErrorPrivate bad = context->read(badId.c_str(), refused);
    // The count is asserted before indexing, because the interesting reason is the last but one.
    // It quotes the member n, whose text "many" is no integer; the reason after it belongs to the
    // enclosing read.
    ASSERT_GE(bad.reasons().count(), 2);
    EXPECT_EQ(bad.reasons()[bad.reasons().count() - 2].code(), 2);
    EXPECT_STREQ(bad.reasons()[bad.reasons().count() - 2].quote().c_str(), "n");
}

// -- stored member storage ---------------------------------------------------

class StoredMembers : public InstanceTest {
  protected:
    // The classes must be defined before an instance of them is stored. The calls made while
    // preparing are cleared at the end, so each test sees its own traffic alone.
    void SetUp() override {
        temporary = store.addTemporaryCollection();
        makeClass("Leaf", {memberOf("n", SSP_Type::T_INTEGER)});
        makeClass("Holder", {memberOf("label", SSP_Type::T_STRING), pointerMember("item")});
        holder = stored("Holder");
        api.clearCalls();
    }
    std::string goidOf(const SSP_Value_Ptr& v) { return textOf(v.value()->goid()); }
    // The holder's member objects through its anchors, as the store has them.
    std::vector<std::string> memberObjects() {
        // Walks the holder's anchors and collects their destinations, so it shows what the store
        // holds and not what the holder's cache believes. An empty result means that no member is
        // attached.
        std::vector<std::string> out;
        for (const std::string& a : store.anchorsOf(goidOf(holder)))
            out.push_back(store.node(a)->destination);
        return out;
    }
    // Goes through the member's "qd_set" method, which is why errors seen by way of this helper
    // carry the extra reasons 50069:1 and 70015:8. Calls made directly on the storage return the
    // inner reasons alone.
    ErrorPrivate setItem(const SSP_Value_Ptr& item) { return setPointer(holder, "item", item); }
    // A name that does not occur gives the size of the list, which is greater than any real
    // position. In a "link before remove" comparison a missing link therefore fails, while a
    // missing remove would pass; the test counts the removes as well for that reason.
    static size_t position(const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    }

    std::string temporary;
    SSP_Value_Ptr holder;
};

TEST_F(StoredMembers, ScalarMembersWriteOnlyRealChanges) {
    // The storage is persistent here, so a set is sent at once as a replace of the object. No
    // flush is needed in between.
    ASSERT_FALSE(holder.value()->set(*context, "label", SSP_Value_String("a")).error());
    EXPECT_EQ(api.names(), (std::vector<std::string>{"replace"}));
    EXPECT_EQ(store.value(goidOf(holder), "DC_label"), "a");
    api.clearCalls();
    // The cache would call this a change, but the storage compares the new text with the one it
    // has and saves the call.
    ASSERT_FALSE(holder.value()->set(*context, "label", SSP_Value_String("a")).error());
    EXPECT_TRUE(api.calls().empty()) << "the text it has already";
    // Unsetting removes the attribute altogether and does not leave an empty one behind:
    // afterwards the record holds its id and its class name and nothing else.
    ASSERT_FALSE(holder.value()->unset(*context, "label").error());
    EXPECT_EQ(api.names(), (std::vector<std::string>{"replace"}));
    EXPECT_EQ(objectText(store.node(goidOf(holder))->object),
              "GOid=" + goidOf(holder) + " QD_DC_InstanceOf=Holder");
}

TEST_F(StoredMembers, TemporaryObjectsMoveInOthersAreLinkedAndAnchored) {
    // The parent decides how the target is attached. An object that sits in the temporary
    // collection belongs to nobody yet, so it is moved and ends with the holder as its one parent;
    // an object with a real parent is linked and keeps that parent too.
    const SSP_Value_Ptr fresh = stored("Leaf", {}, {temporary});
    api.clearCalls();
    ASSERT_FALSE(setItem(fresh).error());
    // The order matters: the existing anchors and the target's parents are looked up first, then
    // the target is moved, and the anchor that makes it the member is inserted last. The anchor
    // thus refers to an object that is already in place.
    EXPECT_EQ(api.names(), (std::vector<std::string>{"srcAnchors", "parents", "move", "insert"}));
    const QD_API_move_In& moved = api.input<QD_API_Operation::move>();
    EXPECT_EQ(textOf(moved.sourceParentIdentifier), "qd_temporary_objects");
    EXPECT_EQ(textOf(moved.destinationParentIdentifier), goidOf(holder));
    const QD_API_insert_In& anchor = api.input<QD_API_Operation::insert>();
    EXPECT_EQ(objectText(anchor.object),
              "Position=Entire Document QD_DC_Member=item TAnchor=Src Type=Anchor");
    EXPECT_EQ(store.parentsOf(goidOf(fresh)), (std::vector<std::string>{goidOf(holder)}));
    EXPECT_EQ(memberObjects(), (std::vector<std::string>{goidOf(fresh)}));

    // Re-pointing to an object with a parent of its own links it, then the
    // old member goes: anchor first, then the object (its last parent).
    const SSP_Value_Ptr shared = stored("Leaf");
    // The id of the old anchor has to be taken now, since the re-pointing below removes that
    // anchor and the store could not name it afterwards.
    const std::string oldAnchor = store.anchorsOf(goidOf(holder)).at(0);
    api.clearCalls();
    ASSERT_FALSE(setItem(shared).error());
    const std::vector<std::string> names = api.names();
    // The new target is attached before anything of the old one is removed, so a failure in the
    // first half leaves the holder with its former member.
    EXPECT_LT(position(names, "link"), position(names, "remove"));
    EXPECT_EQ(api.count(QD_API_Operation::remove), 2u);
    EXPECT_EQ(textOf(api.input<QD_API_Operation::remove>(0).objectIdentifier), oldAnchor);
    EXPECT_EQ(textOf(api.input<QD_API_Operation::remove>(1).objectIdentifier), goidOf(fresh));
    EXPECT_EQ(store.parentsOf(goidOf(shared)),
              (std::vector<std::string>{store.root(), goidOf(holder)}));
    EXPECT_FALSE(store.exists(goidOf(fresh))) << "the old member object is gone";
    EXPECT_EQ(memberObjects(), (std::vector<std::string>{goidOf(shared)}));

    // Nil removes the member; nil again finds nothing and changes nothing.
    ASSERT_FALSE(setItem(SSP_Value_Ptr()).error());
    EXPECT_TRUE(memberObjects().empty());
    EXPECT_EQ(store.parentsOf(goidOf(shared)), (std::vector<std::string>{store.root()}))
        << "unlinked, its other parent kept";
    api.clearCalls();
    ASSERT_FALSE(setItem(SSP_Value_Ptr()).error());
    EXPECT_TRUE(api.calls().empty()) << "the member is nil already";
}

TEST_F(StoredMembers, TwoAnchorsForOneMemberAreRefusedOnReadAndWrite) {
    // The store is put into a state that setting the member does not produce: two anchors with the
    // same member name. Both lead to the same object, so it is the number of anchors that is
    // refused and not a conflict between targets.
    const std::string a = store.add({{"QD_DC_InstanceOf", "Leaf"}}, {goidOf(holder)});
    const std::string first = store.addAnchor(goidOf(holder), a, {{"QD_DC_Member", "item"}});
    const std::string second = store.addAnchor(goidOf(holder), a, {{"QD_DC_Member", "item"}});
    // The reason quotes the member and lists both anchor ids, joined by a comma, so that the
    // surplus one can be found. Neither reading nor writing picks one of them.
    const std::vector<ExpectedReason> twice = {{50057, 7, "item", first + "," + second}};
    std::vector<ExpectedReason> viaSetter = twice;
    viaSetter.push_back({50069, 1, "item"});
    viaSetter.push_back({70015, 8, "qd_set", "Holder"});
    EXPECT_TRUE(hasReasons(setItem(stored("Leaf")), viaSetter));
    DC_PtrPtr out;
    EXPECT_TRUE(hasReasons(
        holder.value()->impl()->getNonTrivial(*context, QD_API_String("item"), out), twice));
}

TEST_F(StoredMembers, AFailedWriteKeepsTheLocalChangeAndReturnsTheServersError) {
    // The prepared failure applies to the next replace. The new text is put into the local object
    // before the call and stays there when the call fails, so the caller gets the error and the
    // pending value is not lost.
    api.failNext(QD_API_Operation::replace, RecordingAPI::reason(1, 42));
    const ErrorPrivate failed = holder.value()->impl()->setMember(*context, "label", "pending");
    EXPECT_TRUE(hasReasons(failed, {{1, 42}}));
    QD_API_String kept;
    EXPECT_TRUE(holder.value()->object().value("DC_label", kept));
    EXPECT_EQ(textOf(kept), "pending");
}

// The decisions that mend what the described behaviour would lose or end.
TEST_F(StoredMembers, MendedFaults) {
    // The checks return void because a failed ASSERT leaves the function it stands in. Inside a
    // lambda it ends that row alone, and the loop goes on with the next one. The rows share one
    // holder and run in order, so each starts with what the rows before have left.
    struct Row {
        const char* decision;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"a pointer member set to the instance it holds changes nothing",
         [&] {
             // Re-pointing removes the old member once the new one is attached. If both are the
             // same object, that would delete the object just set, so equal targets are recognised
             // by their id, even through a different pointer, and nothing is sent. The single
             // "object" call comes from the read in between.
             const SSP_Value_Ptr leaf = stored("Leaf", {}, {temporary});
             ASSERT_FALSE(setItem(leaf).error());
             api.clearCalls();
             EXPECT_FALSE(setItem(leaf).error());
             SSP_Value_Ptr again;
             ASSERT_FALSE(context->read(goidOf(leaf).c_str(), again).error());
             EXPECT_FALSE(setItem(again).error()) << "another pointer on the same object";
             EXPECT_EQ(api.names(), (std::vector<std::string>{"object"}));
             EXPECT_EQ(memberObjects(), (std::vector<std::string>{goidOf(leaf)}));
             EXPECT_TRUE(store.exists(goidOf(leaf)));
         }},
        {"re-pointing attaches the new object first; a failed attach keeps the old",
         [&] {
             const SSP_Value_Ptr old = stored("Leaf", {}, {temporary});
             ASSERT_FALSE(setItem(old).error());
             const SSP_Value_Ptr other = stored("Leaf");
             // The link is the first step of attaching, so its failure leaves nothing to undo. The
             // reasons lead from the server's error over the member and the target's id to the
             // setter that was running.
             api.failNext(QD_API_Operation::link, RecordingAPI::reason(1, 13));
             EXPECT_TRUE(hasReasons(setItem(other), {{1, 13},
                                                     {50057, 4, "item", goidOf(other)},
                                                     {50069, 1, "item"},
                                                     {70015, 8, "qd_set", "Holder"}}));
             EXPECT_EQ(memberObjects(), (std::vector<std::string>{goidOf(old)}));
             // Now the link succeeds and the anchor fails. The half-made attachment must be
             // undone, or the target would keep the holder as a parent without being its member.
             api.failNext(QD_API_Operation::insert, RecordingAPI::reason(1, 14));
             EXPECT_TRUE(setItem(other).error());
             EXPECT_EQ(memberObjects(), (std::vector<std::string>{goidOf(old)}));
             EXPECT_EQ(store.parentsOf(goidOf(other)), (std::vector<std::string>{store.root()}))
                 << "the link made for the failed anchor is taken back";
         }},
        {"clearing a scalar member reports the write's failure",
         [&] {
             ASSERT_FALSE(holder.value()->set(*context, "label", SSP_Value_String("x")).error());
             // The error of the replace is passed on unchanged, and the dirty mark stays, so a
             // later flush has a reason to try the write again.
             api.failNext(QD_API_Operation::replace, RecordingAPI::reason(1, 15));
             EXPECT_TRUE(hasReasons(holder.value()->unset(*context, "label"), {{1, 15}}));
             EXPECT_TRUE(holder.value()->cache_ref_().isDirty("label")) << "still to be written";
         }},
        {"marking a clean member clean is an error, not the end",
         [&] {
             EXPECT_TRUE(hasReasons(holder.value()->cache_ref_().resetDirty("never"),
                                    {{50048, 12, "never"}}));
         }},
        {"a nil instance is refused by removal and by the temporary test",
         [&] {
             // Both forms of removal, by pointer and by identifier, and the temporary test answer
             // with the same reason when there is no instance to work on, before any class or
             // parent is looked up.
             bool temporaryFlag = true;
             EXPECT_TRUE(hasReasons(DC_PtrImplUtils::is_tmp(*context, DC_PtrPtr(), temporaryFlag),
                                    {{50080, 4}}));
             EXPECT_TRUE(hasReasons(
                 DC_PtrImplUtils::remove_object(*context, DC_PtrPtr(), QD_API_String(), 0),
                 {{50080, 4}}));
             EXPECT_TRUE(hasReasons(
                 DC_PtrImplUtils::remove_object(*context, QD_API_String(), QD_API_String(), 0),
                 {{50080, 4}}));
         }},
        {"destructors outside any method are an error",
         [&] {
             // Destructors need a running method around them. The removal tests further down
             // therefore wrap their calls in one.
             EXPECT_TRUE(hasReasons(context->destruct(holder, SSP_LanguageProps()), {{70015, 26}}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.decision);
        row.check();
    }
}

// -- flushing new instances ---------------------------------------------------

// -- pointer members typed with a class ---------------------------------------

// Shape's member next points at a Shape; Square derives from Shape, Box
// from Object only.
class TypedPointerMembers : public InstanceTest {
  protected:
    // Square is made with shape as its superclass and Box with none, so the three classes give the
    // exact match, the subclass and the unrelated class. The stored first is the instance whose
    // member is set; its creation is cleared from the recorded calls.
    void SetUp() override {
        shape = makeClass("Shape", {pointerMember("next", "Shape")});
        square = makeClass("Square", {}, shape);
        box = makeClass("Box", {});
        first = stored("Shape");
        api.clearCalls();
    }
    // An instance in memory, without storage, is enough where the class alone is tested; nothing
    // of it reaches the store.
    static SSP_Value_Ptr instanceOf(const DC_ClassDefinitionPtr& cls) {
        return SSP_Value_Ptr(new DC_Ptr(cls, false));
    }
    ErrorPrivate setNext(const SSP_Value_Ptr& target) { return setPointer(first, "next", target); }
    // Renders each reason as "source:code" followed by a blank, from the inside out, so a whole
    // chain can be compared as one text. The blank after the last entry is part of the expected
    // string; quotes and files are left out.
    static std::string codes(const ErrorPrivate& error) {
        std::string out;
        for (int i = 0; i < error.reasons().count(); ++i)
            out += std::to_string(error.reasons()[i].source()) + ":" +
                   std::to_string(error.reasons()[i].code()) + " ";
        return out;
    }

    DC_ClassDefinitionPtr shape, square, box;
    SSP_Value_Ptr first;
};

TEST_F(TypedPointerMembers, APointerFitsASpecOfItsClassOrOfASuperclass) {
    const SSP_TypeSpec ofShape(SSP_Type::T_QD_DC_API_POINTER, "Shape");
    const SSP_TypeSpec ofSquare(SSP_Type::T_QD_DC_API_POINTER, "Square");
    const SSP_TypeSpec anyClass(SSP_Type::T_QD_DC_API_POINTER);
    const SSP_TypeSpec integer(SSP_Type::T_INTEGER);
    // The class test goes upwards only: a Square fits a Shape, a Shape does not fit a Square. Nil
    // fits each pointer spec, since it stands for an unset member; an instance without class fits
    // only the spec that names no class.
    const struct {
        const char* what;
        SSP_Value_Ptr value;
        bool shape, square, any;
    } cases[] = {
        {"a Shape", instanceOf(shape), true, false, true},
        {"a Square", instanceOf(square), true, true, true},
        {"a Box", instanceOf(box), false, false, true},
        {"an instance without class", SSP_Value_Ptr(new DC_Ptr), false, false, true},
        {"nil", SSP_Value_Ptr(), true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.isType(ofShape), c.shape) << c.what;
        EXPECT_EQ(c.value.isType(ofSquare), c.square) << c.what;
        EXPECT_EQ(c.value.isType(anyClass), c.any) << c.what;
        EXPECT_FALSE(c.value.isType(integer)) << c.what;
    }
    // Every other value leaves the class name aside.
    EXPECT_TRUE(SSP_Value_Integer(1).isType(SSP_TypeSpec(SSP_Type::T_INTEGER, "Shape")));
    EXPECT_FALSE(SSP_Value_Integer(1).isType(ofShape));
}

TEST_F(TypedPointerMembers, TheCheckOfAnArgumentRefusesAnotherClass) {
    // This is the check made on arguments before a method is called, here with a required input
    // parameter. A misfit gives one reason that names the wanted type with its class and the given
    // type without one, so a wrong class and a missing class read alike.
    SSP_ParamSpec spec =
        dc_generatedSpec(SSP_TypeSpec(SSP_Type::T_QD_DC_API_POINTER, "Shape"), "value",
                         SSP_NecessitySpec::REQUIRED, SSP_InOutSpec::S_IN);
    const struct {
        const char* what;
        SSP_Value_Ptr value;
        bool fits;
    } cases[] = {
        {"a Shape", instanceOf(shape), true},
        {"a Square", instanceOf(square), true},
        {"nil", SSP_Value_Ptr(), true},
        {"a Box", instanceOf(box), false},
        {"an instance without class", SSP_Value_Ptr(new DC_Ptr), false},
    };
    for (const auto& c : cases) {
        SSP_Parameters in;
        // The copy gives each round its own argument value; the pointer in it still refers to the
        // instance of the table.
        in.insert(SSP_Variable("value", c.value.copy()));
        const ErrorPrivate checked = spec.check(in);
        if (c.fits) {
            EXPECT_FALSE(checked.error()) << c.what << ": " << describe(checked);
        } else {
            EXPECT_TRUE(
                hasReasons(checked, {{50016, 17, "QD_DC_API_Pointer(Shape)", "QD_DC_API_Pointer"}}))
                << c.what;
        }
    }
}

// The member's "qd_set" takes its class and subclasses; for another class
// no "qd_set" fits, and nothing reaches the server.
TEST_F(TypedPointerMembers, SettingAnotherClassFindsNoSetterAndWritesNothing) {
    // The candidates are stored before the calls are cleared, so the empty list of calls below
    // speaks of the refused set alone.
    const SSP_Value_Ptr second = stored("Shape");
    const SSP_Value_Ptr squared = stored("Square");
    const SSP_Value_Ptr boxed = stored("Box");
    api.clearCalls();
    // The class is part of the parameter's type, so the refusal comes while a fitting method is
    // being looked for. No "qd_set" runs, and hence neither the cache nor the store is touched. A
    // pointer without class ends in the same chain of reasons.
    const ErrorPrivate refused = setNext(boxed);
    EXPECT_EQ(codes(refused), "70014:6 70014:5 70015:20 ");
    EXPECT_TRUE(api.calls().empty()) << "the refusal sends nothing";
    EXPECT_TRUE(store.anchorsOf(textOf(first.value()->goid())).empty());
    EXPECT_EQ(codes(setNext(SSP_Value_Ptr(new DC_Ptr))), "70014:6 70014:5 70015:20 ");
    EXPECT_TRUE(api.calls().empty());

    // The parents are checked inside the loop because the second round re-points the member to the
    // Square, which takes the holder away from the first target's parents again.
    for (const SSP_Value_Ptr* accepted : {&second, &squared}) {
        const ErrorPrivate set = setNext(*accepted);
        EXPECT_FALSE(set.error()) << describe(set);
        EXPECT_EQ(store.parentsOf(textOf(accepted->value()->goid())),
                  (std::vector<std::string>{store.root(), textOf(first.value()->goid())}));
    }
    EXPECT_FALSE(setNext(SSP_Value_Ptr()).error()) << "nil unsets the member";
    EXPECT_TRUE(store.anchorsOf(textOf(first.value()->goid())).empty());
}

class NewInstances : public InstanceTest {
  protected:
    void SetUp() override {
        temporary = store.addTemporaryCollection();
        // Box declares b before a on purpose: creation in the order a, b can then only come from
        // the order of the names.
        leaf = makeClass("Leaf", {memberOf("n", SSP_Type::T_INTEGER)});
        box = makeClass("Box", {pointerMember("b"), pointerMember("a")});
    }
    // Sets the member on the pointer itself and not through a setter method, so it also works on
    // instances that have not been stored yet.
    ErrorPrivate point(const DC_PtrPtr& from, const char* member, const DC_PtrPtr& to) {
        return from->set(*context, member, SSP_Value_Ptr(to));
    }
    // The "QD_DC_InstanceOf" and "DC_n" of each object inserted, in order.
    std::vector<std::string> inserted() {
        // A missing attribute leaves its string empty. A Leaf with n = 1 gives "Leaf1", a Box
        // gives "Box", and a member anchor, which has neither attribute, gives an empty entry.
        std::vector<std::string> out;
        for (size_t i = 0; i < api.count(QD_API_Operation::insert); ++i) {
            const QD_API_Object& o = api.input<QD_API_Operation::insert>(i).object;
            QD_API_String cls, n;
            o.value("QD_DC_InstanceOf", cls);
            o.value("DC_n", n);
            out.push_back(textOf(cls) + textOf(n));
        }
        return out;
    }
    std::string temporary;
    DC_ClassDefinitionPtr leaf, box;
};

TEST_F(NewInstances, MembersAreCreatedFirstThenAttachedInNameOrder) {
    // The members are kept in the temporary collection and the box in the root, as for instances
    // made before their owner exists. That placement is what makes the flush move them into the
    // box instead of linking them.
    DC_PtrPtr outer = shadowed(box, store.root());
    DC_PtrPtr a = shadowed(leaf, temporary), b = shadowed(leaf, temporary),
              dropped = shadowed(leaf, temporary);
    ASSERT_FALSE(a->set(*context, "n", SSP_Value_Integer(1)).error());
    ASSERT_FALSE(b->set(*context, "n", SSP_Value_Integer(2)).error());
    // Setting b a second time while nothing is stored replaces the target in memory. The first one
    // is forgotten by the box, so the flush creates no object for it.
    ASSERT_FALSE(point(outer, "b", dropped).error());
    ASSERT_FALSE(point(outer, "b", b).error()) << "set twice: the second wins";
    ASSERT_FALSE(point(outer, "a", a).error());
    ASSERT_FALSE(outer->flush(*context).error());
    // An anchor needs the ids of both its ends, so each member instance is inserted before the
    // box, and the anchors follow once the box has its id.
    EXPECT_EQ(inserted(), (std::vector<std::string>{"Leaf1", "Leaf2", "Box", "", ""}))
        << "a, b, the box, then the two member anchors";
    EXPECT_STREQ(outer->impl()->className(), "DC_PtrImpl_Persistent");
    const std::string id = textOf(outer->goid());
    ASSERT_EQ(store.anchorsOf(id).size(), 2u);
    EXPECT_EQ(store.node(store.anchorsOf(id)[0])->destination, textOf(a->goid()));
    EXPECT_EQ(store.node(store.anchorsOf(id)[1])->destination, textOf(b->goid()));
    EXPECT_EQ(store.parentsOf(textOf(a->goid())), (std::vector<std::string>{id}))
        << "moved out of the temporary collection";
    EXPECT_STREQ(dropped->impl()->className(), "DC_PtrImpl_Shadow") << "never flushed";
    outer->cache_ref_().set("b", SSP_ValuePtr());  // instances are shared; drop ours
}

TEST_F(NewInstances, FailuresKeepTheShadowAndATriedAgainFlushInsertsOnce) {
    DC_PtrPtr outer = shadowed(box, store.root());
    DC_PtrPtr a = shadowed(leaf, temporary);
    ASSERT_FALSE(point(outer, "a", a).error());

    // The member instance cannot be created: nothing is inserted for the box.
    api.failNext(QD_API_Operation::insert, RecordingAPI::reason(1, 21));
    const ErrorPrivate memberFailed = outer->flush(*context);
    ASSERT_GE(memberFailed.reasons().count(), 2);
    EXPECT_EQ(memberFailed.reasons()[memberFailed.reasons().count() - 1].code(), 1);
    EXPECT_STREQ(memberFailed.reasons()[memberFailed.reasons().count() - 1].quote().c_str(), "a");
    EXPECT_EQ(store.size(), 1u) << "only the temporary collection";

    // Created, but the member cannot be attached: the error names the
    // created object, and a flush tried again does not insert it again.
    api.failNext(QD_API_Operation::move, RecordingAPI::reason(1, 22));
    const ErrorPrivate attachFailed = outer->flush(*context);
    ASSERT_TRUE(attachFailed.error());
    const UniversalErrorEntry& last = attachFailed.reasons()[attachFailed.reasons().count() - 1];
    EXPECT_EQ(last.source(), 50053);
    EXPECT_EQ(last.code(), 3);
    EXPECT_STREQ(last.quote().c_str(), "a");
    // The id of the object already created travels in the file field of the last reason. The box
    // keeps its in-memory storage, as its flush is not complete, yet it has to remember that id
    // for the next attempt.
    const std::string created = last.file().c_str();
    EXPECT_EQ(store.value(created, "QD_DC_InstanceOf"), "Box");
    EXPECT_STREQ(outer->impl()->className(), "DC_PtrImpl_Shadow");
    // The count is taken before the third attempt. One more insert means that just the anchor was
    // added; two or more would mean a second box or a second leaf.
    const size_t inserts = api.count(QD_API_Operation::insert);
    ASSERT_FALSE(outer->flush(*context).error());
    EXPECT_EQ(api.count(QD_API_Operation::insert), inserts + 1) << "only the member anchor";
    EXPECT_EQ(textOf(outer->goid()), created);
    EXPECT_EQ(store.parentsOf(textOf(a->goid())), (std::vector<std::string>{created}));
}

TEST_F(NewInstances, AnInsertAnsweredWithoutGOidLeavesNoSuccessor) {
    DC_PtrPtr lone = shadowed(leaf);
    // The server's answer is prepared without an id. With no id there is nothing a persistent
    // storage could refer to, so the flush reports an error and the instance stays in memory.
    QD_API_insert_Out answer;
    answer.object.insert(QD_API_Attribute("Name", "nameless"));
    api.respond<QD_API_Operation::insert>(answer);
    EXPECT_TRUE(hasReasons(lone->flush(*context), {{50053, 5}}));
    EXPECT_STREQ(lone->impl()->className(), "DC_PtrImpl_Shadow");
    QD_API_Attribute instanceOf;
    // The flush adds the class name to the object before sending it. One value afterwards shows
    // that a failed attempt does not leave it there twice.
    ASSERT_TRUE(lone->object().attribute("QD_DC_InstanceOf", instanceOf));
    EXPECT_EQ(instanceOf.values().count(), 1);
}

TEST_F(NewInstances, ACycleOfInstancesIsReadAndFlushedOnce) {
    const DC_ClassDefinitionPtr ring = makeClass("Ring", {pointerMember("next")});
    // Read: each instance once, the cycle closed by the same pointer.
    const std::string x = store.add({{"QD_DC_InstanceOf", "Ring"}}, {store.root()});
    const std::string y = store.add({{"QD_DC_InstanceOf", "Ring"}}, {x});
    store.addLink(x, y);
    store.addAnchor(x, y, {{"QD_DC_Member", "next"}});
    store.addAnchor(y, x, {{"QD_DC_Member", "next"}});
    SSP_Value_Ptr read;
    ASSERT_FALSE(context->read(x.c_str(), read).error());
    // One look at the anchors for each of the two instances, and no third one when the way leads
    // back to the first. The member then holds the very pointer that read returned, not a second
    // instance of the same object.
    EXPECT_EQ(api.count(QD_API_Operation::srcAnchors), 2u);
    SSP_ValuePtr next, back;
    ASSERT_FALSE(read.value()->get(*context, "next", next).error());
    const DC_PtrPtr second = static_cast<const SSP_Value_Ptr&>(*next).value();
    ASSERT_FALSE(second->get(*context, "next", back).error());
    EXPECT_EQ(static_cast<const SSP_Value_Ptr&>(*back).value().get(), read.value().get());
    // Two shared instances that refer to each other keep each other alive, so the ring is opened
    // by hand before the pointers go out of scope.
    second->cache_ref_().set("next", SSP_ValuePtr());

    // Flush: two new instances pointing at each other end in an error.
    DC_PtrPtr p = shadowed(ring, store.root()), q = shadowed(ring, store.root());
    ASSERT_FALSE(point(p, "next", q).error());
    ASSERT_FALSE(point(q, "next", p).error());
    const ErrorPrivate flushed = p->flush(*context);
    EXPECT_TRUE(flushed.error());
    // The reason 50057:15 lies somewhere inside the chain, wrapped by those of the enclosing
    // flushes, so the whole list is searched for it.
    bool notStoredYet = false;
    for (const UniversalErrorEntry& r : flushed.reasons())
        notStoredYet = notStoredYet || (r.source() == 50057 && r.code() == 15);
    EXPECT_TRUE(notStoredYet) << describe(flushed);
    // The reference is held in two places, the cache and the in-memory storage, so both are
    // cleared to open the ring. One direction is enough; p may keep pointing at q.
    q->cache_ref_().set("next", SSP_ValuePtr());
    q->impl()->setNonTrivial(*context, "next", DC_PtrPtr());
}

// -- removal -----------------------------------------------------------------

class Removal : public InstanceTest {
  protected:
    // Both classes have a destructor that notes its name, so the list shows which ran and in which
    // order: the class's own first, then that of its superclass.
    void SetUp() override {
        temporary = store.addTemporaryCollection();
        part = makeClass("Part", {}, DC_ClassDefinitionPtr(), {destructor("Part")});
        makeClass("Sub", {}, part, {destructor("Sub")});
    }
    // The name is noted before the outcome is decided, so a failing destructor appears in the list
    // too. The flag is read when the method runs, which lets a test switch to failure after the
    // classes have been made.
    DC_MethodPtr destructor(const char* name) {
        return lambdaMethod("destructor", specsOf({dc_thisSpec()}),
                            [this, name](DC_API_Private&, SSP_ParametersPtr&) {
                                ran.push_back(name);
                                return failDestructor ? ssp_error(1, 30) : ErrorPrivate();
                            });
    }
    // Destructors outside a method are refused, so the removal runs within one. An error on the
    // way out therefore gets 70015:8 for the method "run" of "Runner" as its last reason.
    ErrorPrivate removeFrom(const std::string& goid, const std::string& parent) {
        return insideMethod([&] {
            return DC_PtrImplUtils::remove_object(*context, QD_API_String(goid.c_str()),
                                                  QD_API_String(parent.c_str()), 0);
        });
    }
    std::string temporary;
    DC_ClassDefinitionPtr part;
    std::vector<std::string> ran;
    bool failDestructor = false;
};

TEST_F(Removal, TheDestructorsRunOnlyWhenTheInstanceLosesItsLastParent) {
    // Two things are followed apart from each other: destructors are the names that must have run,
    // and removed tells whether the store has deleted the object. They differ in several rows,
    // because the first depends on attributes read from the object and the second on its real
    // parents.
    struct Case {
        const char* what;
        RecordingStore::AttributeList attributes;
        bool secondParent;
        std::vector<std::string> destructors;
        bool removed;
    };
    // In the row with "01" the attribute claims one parent while the object has two: the
    // destructors run, yet the object survives under its other parent. The row with the empty
    // count is the reverse: no destructor runs, although removing the real last parent deletes the
    // object. The count is thus compared as a number, and an empty text is not taken for one.
    const std::vector<Case> cases = {
        {"one parent, counted by the server",
         {{"QD_DC_InstanceOf", "Sub"}},
         false,
         {"Sub", "Part"},
         true},
        {"a count of 01 is one",
         {{"QD_DC_InstanceOf", "Sub"}, {"QD_RealParentCount", "01"}},
         true,
         {"Sub", "Part"},
         false},
        {"two parents: unlinked only", {{"QD_DC_InstanceOf", "Sub"}}, true, {}, false},
        {"an empty count is not one",
         {{"QD_DC_InstanceOf", "Sub"}, {"QD_RealParentCount", ""}},
         false,
         {},
         true},
        {"an instance of Base", {{"DocumentType", "odd"}}, false, {}, true},
        {"another server's object",
         {{"QD_DC_InstanceOf", "Sub"}, {"RemoteID", "r1"}},
         false,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        std::vector<std::string> parents = {store.root()};
        // The second parent is the temporary collection, which is why a surviving object is
        // expected there and nowhere else.
        if (c.secondParent) parents.push_back(temporary);
        const std::string goid = store.add(c.attributes, parents);
        ASSERT_FALSE(removeFrom(goid, store.root()).error());
        EXPECT_EQ(ran, c.destructors);
        EXPECT_EQ(!store.exists(goid), c.removed);
        if (!c.removed) {
            EXPECT_EQ(store.parentsOf(goid), (std::vector<std::string>{temporary}));
        }
    }
    expectIdle();
}

TEST_F(Removal, TheTemporaryCollectionProbesThatTheInstanceMayBeMoved) {
    const std::string goid = store.add({{"QD_DC_InstanceOf", "Sub"}}, {store.root()});
    api.clearCalls();
    ASSERT_FALSE(removeFrom(goid, store.root()).error());
    size_t moves = 0;
    // Each recorded move has to concern the instance being removed. The two moves are a trial:
    // they show that the instance may be taken out of its parent before any destructor has run,
    // since a destructor could not be undone.
    for (size_t i = 0; i < api.count(QD_API_Operation::move); ++i, ++moves) {
        const QD_API_move_In& m = api.input<QD_API_Operation::move>(i);
        EXPECT_EQ(textOf(m.objectIdentifier), goid);
    }
    EXPECT_EQ(moves, 2u) << "into the temporary collection and back";

    // The parent is the temporary collection itself: no move.
    const std::string parked = store.add({{"QD_DC_InstanceOf", "Sub"}}, {temporary});
    api.clearCalls();
    ASSERT_FALSE(removeFrom(parked, temporary).error());
    EXPECT_EQ(api.count(QD_API_Operation::move), 0u);
    EXPECT_FALSE(store.exists(parked));

    // A failed destructor leaves the instance where it was.
    failDestructor = true;
    const std::string kept = store.add({{"QD_DC_InstanceOf", "Sub"}}, {store.root()});
    EXPECT_TRUE(removeFrom(kept, store.root()).error());
    EXPECT_EQ(store.parentsOf(kept), (std::vector<std::string>{store.root()}));
    // The list still holds the names from the two removals above, so the last entry is what
    // counts. Had the chain gone on after the failure, it would be "Part".
    EXPECT_EQ(ran.back(), "Sub") << "the superclass's destructor does not run after a failure";
}

TEST_F(Removal, WithoutTheTemporaryCollectionWriteAccessDecides) {
    // The collection is found by its name. Without that attribute the trial move has no
    // destination, and the instance's effective access is asked instead.
    store.removeAttribute(temporary, "Name");  // no collection of that name now
    const std::string writable = store.add(
        {{"QD_DC_InstanceOf", "Sub"}, {"QD_EffectiveAccess", "WRITE_ACCESS"}}, {store.root()});
    ASSERT_FALSE(removeFrom(writable, store.root()).error());
    EXPECT_EQ(ran, (std::vector<std::string>{"Sub", "Part"}));
    EXPECT_FALSE(store.exists(writable));

    // The first removal has filled the list; it is emptied so that the check below speaks of the
    // read-only instance alone.
    ran.clear();
    const std::string readOnly = store.add(
        {{"QD_DC_InstanceOf", "Sub"}, {"QD_EffectiveAccess", "READ_ACCESS"}}, {store.root()});
    // Read access is not enough, and the refusal comes before the first destructor. The reason
    // carries the instance's id; no collection is named, since the instance was not moved.
    EXPECT_TRUE(hasReasons(removeFrom(readOnly, store.root()),
                           {{50080, 2, readOnly}, {70015, 8, "run", "Runner"}}));
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(store.exists(readOnly));
}

TEST_F(Removal, AFailedMoveBackNamesTheCollectionTheInstanceIsLeftIn) {
    const std::string goid = store.add({{"QD_DC_InstanceOf", "Sub"}}, {store.root()});
    // The handler tells the two trial moves apart by their source. The way into the temporary
    // collection succeeds and is carried out on the store by hand; the way back, which names that
    // collection as its source, fails.
    api.handle<QD_API_Operation::move>([&](const QD_API_move_In& in) {
        QD_API_move_Out out;
        if (textOf(in.sourceParentIdentifier) == "qd_temporary_objects") {
            out.error = RecordingAPI::reason(1, 31);
        } else {
            store.setParents(goid, {temporary});
        }
        return out;
    });
    // The server's error comes first, then the reason with the instance's id and the name of the
    // collection it is now in. The caller needs that name, because the instance is no longer where
    // it was before the call. No destructor has run at this point, so the object itself is still
    // whole.
    EXPECT_TRUE(hasReasons(
        removeFrom(goid, store.root()),
        {{1, 31}, {50080, 2, goid, "qd_temporary_objects"}, {70015, 8, "run", "Runner"}}));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(store.parentsOf(goid), (std::vector<std::string>{temporary}));
}

}  // namespace
