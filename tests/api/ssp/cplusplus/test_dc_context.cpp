// The call context's instances: construction through the constructor
// chain, reading stored objects as instances, and the generated default
// constructor and destructor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/ssp/cplusplus/dc_ptr_utils.h"
#include "dc_instance_util.h"
#include "ssp_test_util.h"

namespace {

std::string textOf(const QD_API_String& s) {
    return std::string(s.string(), s.length());
}

// Stored classes below "qd_documentclasses": Titled (a Collection with the
// public member title) and Folder (a Titled with the public member size).
class Construction : public InstanceTest {
  protected:
    void SetUp() override {
        const std::string classes = store.add({{"Name", "qd_documentclasses"}});
        storedClass(classes, "Titled", "Collection", "(Type: string)(Name: title)(Access: public)");
        storedClass(classes, "Folder", "Titled", "(Type: integer)(Name: size)(Access: public)");
    }
    void storedClass(const std::string& parent, const char* name, const char* super,
                     const char* member) {
        store.add({{"DocumentType", "collection"},
                   {"ContainerType", "class"},
                   {"QD_DC_ClassName", name},
                   {"Name", name},
                   {"QD_DC_SuperClass", super},
                   {"QD_DC_Member", member}},
                  {parent});
    }
    // The arguments of a Collection's default constructor, and more.
    SSP_ParametersPtr folderArguments(std::vector<SSP_Variable> more = {}) {
        SSP_ParametersPtr list = new SSP_Parameters;
        list->insert(SSP_Variable("parentidentifier", new SSP_Value_String(store.root().c_str())));
        list->insert(SSP_Variable("Name", new SSP_Value_String("Inbox")));
        list->insert(
            SSP_Variable("qd_requiredattributes", new SSP_Value_QD_API_Object(QD_API_Object())));
        for (const SSP_Variable& v : more) list->insert(v);
        return list;
    }
    static SSP_Variable integerArgument(const char* name, int32_t v) {
        return SSP_Variable(name, new SSP_Value_Integer(v));
    }
    static SSP_Variable stringArgument(const char* name, const char* v) {
        return SSP_Variable(name, new SSP_Value_String(v));
    }
    ErrorPrivate construct(const char* cls, SSP_ParametersPtr& arguments, SSP_Value_Ptr& made) {
        DC_MethodPtr constructor;
        return context->construct(cls, arguments, SSP_LanguageProps(), made, constructor);
    }
};

TEST_F(Construction, AFolderIsCollectedInMemoryInsertedOnceAndStoredAfterwards) {
    SSP_ParametersPtr arguments =
        folderArguments({stringArgument("DC_title", "Mail"), integerArgument("DC_size", 3)});
    SSP_Value_Ptr folder;
    const ErrorPrivate made = construct("Folder", arguments, folder);
    ASSERT_FALSE(made.error()) << describe(made);
    expectIdle();

    // The members went into the shadow; the server saw one insert.
    EXPECT_EQ(api.count(QD_API_Operation::insert), 1u);
    EXPECT_EQ(api.count(QD_API_Operation::replace), 0u);
    const QD_API_insert_In& sent = api.input<QD_API_Operation::insert>();
    EXPECT_EQ(objectText(sent.object),
              "DC_size=3 DC_title=Mail DocumentType=collection Name=Inbox "
              "QD_DC_InstanceOf=Folder Type=Document");
    QD_API_String parent;
    ASSERT_TRUE(sent.parameters.value("Parent", parent));
    EXPECT_EQ(textOf(parent), store.root());
    const std::string id = textOf(folder.value()->goid());
    EXPECT_EQ(store.parentsOf(id), (std::vector<std::string>{store.root()}));
    EXPECT_STREQ(folder.value()->impl()->className(), "DC_PtrImpl_Persistent");
    EXPECT_FALSE(arguments->contains("qd_this")) << "the caller's list is as it was";

    // From now on every change goes to the server at once.
    api.clearCalls();
    ASSERT_FALSE(folder.value()->set(*context, "size", SSP_Value_Integer(4)).error());
    EXPECT_EQ(api.names(), (std::vector<std::string>{"replace"}));
    EXPECT_EQ(store.value(id, "DC_size"), "4");

    // Read back, it is a Folder with both members.
    SSP_Value_Ptr again;
    ASSERT_FALSE(context->read(id.c_str(), again).error());
    EXPECT_TRUE(again.value()->classdef()->isa("Titled"));
    EXPECT_EQ(integerOf(again.value(), "size"), "4");
    SSP_ValuePtr title;
    ASSERT_FALSE(again.value()->get(*context, "title", title).error());
    EXPECT_STREQ(static_cast<const SSP_Value_String&>(*title).value().c_str(), "Mail");
}

TEST_F(Construction, TheDefaultConstructorSplitsMemberArgumentsBetweenItsClassAndTheSuperclass) {
    DC_ClassDefinitionPtr folder;
    ASSERT_FALSE(context->findClass("Folder", folder).error());
    DC_MethodArray constructors;
    folder->methodsByName("constructor", constructors, false);
    ASSERT_EQ(constructors.count(), 1);
    SSP_ParamSpecs specs = constructors[0]->function()->definition()->paramSpecs();
    EXPECT_TRUE(specs.contains("DC_title")) << "passed on to Titled's constructor";
    EXPECT_TRUE(specs.contains("DC_size"));
    EXPECT_TRUE(specs.contains("qd_this"));

    // Only the title: the size stays unset; a "DC_" argument that names no
    // own member goes up and is refused there.
    SSP_ParametersPtr titleOnly = folderArguments({stringArgument("DC_title", "T")});
    SSP_Value_Ptr made;
    ASSERT_FALSE(construct("Folder", titleOnly, made).error());
    EXPECT_EQ(store.value(textOf(made.value()->goid()), "DC_size"), "");
    EXPECT_EQ(store.value(textOf(made.value()->goid()), "DC_title"), "T");
}

TEST_F(Construction, FailedConstructionsNameTheirReasonAndLeaveTheStacksEmpty) {
    // No such class: the new object stays as it was.
    SSP_Value_Ptr untouched;
    SSP_ParametersPtr none;
    EXPECT_TRUE(hasReasons(construct("Nope", none, untouched), {{70015, 1, "Nope"}}));
    EXPECT_FALSE(untouched.value().ok());
    expectIdle();

    // No constructor takes the arguments.
    SSP_ParametersPtr odd = folderArguments({integerArgument("bogus", 1)});
    SSP_Value_Ptr unfinished;
    const ErrorPrivate noConstructor = construct("Folder", odd, unfinished);
    ASSERT_TRUE(noConstructor.error());
    const UniversalErrorEntry& last = noConstructor.reasons()[noConstructor.reasons().count() - 1];
    EXPECT_EQ(last.code(), 2);
    EXPECT_STREQ(last.quote().c_str(), "Folder");
    expectIdle();

    // A constructor that gives the instance no storage.
    makeClass("Hollow", {}, DC_ClassDefinitionPtr(),
              {new DC_Method("constructor", DC_AccessSpec::PUBLIC,
                             new LambdaFunction(dc_builtinDefinition(specsOf({dc_thisSpec()})),
                                                [](DC_API_Private&, SSP_ParametersPtr&) {
                                                    return ErrorPrivate();
                                                }),
                             SSP_CaptionSpec(), true)});
    SSP_Value_Ptr hollow;
    SSP_ParametersPtr nil;
    EXPECT_TRUE(hasReasons(construct("Hollow", nil, hollow), {{70015, 4, "Hollow"}}));
    ASSERT_TRUE(nil.ok()) << "a nil list is swapped for a new one";
    EXPECT_FALSE(nil->contains("qd_this"));
    EXPECT_EQ(api.count(QD_API_Operation::insert), 0u);
    expectIdle();

    // construct_super outside a constructor body.
    EXPECT_TRUE(hasReasons(insideMethod([&] {
                               SSP_ParametersPtr list;
                               DC_MethodPtr constructor;
                               return context->construct_super(list, SSP_LanguageProps(),
                                                               constructor);
                           }),
                           {{70015, 5}, {70015, 8, "run", "Runner"}}));
    expectIdle();
}

TEST_F(Construction, OneArgumentListServesTwoConstructions) {
    SSP_ParametersPtr shared = folderArguments({integerArgument("DC_size", 1)});
    SSP_Value_Ptr first, second;
    ASSERT_FALSE(construct("Folder", shared, first).error());
    ASSERT_FALSE(construct("Folder", shared, second).error());
    EXPECT_NE(first.value().get(), second.value().get());
    EXPECT_NE(textOf(first.value()->goid()), textOf(second.value()->goid()));
    EXPECT_EQ(api.count(QD_API_Operation::insert), 2u);
}

TEST_F(Construction, StoredObjectsAreReadAsTheirClassOrByTheirDocumentType) {
    struct Case {
        RecordingStore::AttributeList attributes;
        const char* cls;
    };
    const std::vector<Case> cases = {
        {{{"QD_DC_InstanceOf", "Folder"}, {"DocumentType", "collection"}}, "Folder"},
        {{{"DocumentType", "collection"}}, "Collection"},
        {{{"DocumentType", "text"}}, "Document"},
        {{{"DocumentType", "Remote"}}, "Document"},
        {{{"DocumentType", "Collection"}}, "Base"},
        {{}, "Base"},
        {{{"QD_DC_InstanceOf", "Gone"}, {"DocumentType", "Image"}}, "Document"},
    };
    for (const Case& c : cases) {
        const std::string id = store.add(c.attributes, {store.root()});
        SSP_Value_Ptr read;
        const ErrorPrivate result = context->read(id.c_str(), read);
        ASSERT_FALSE(result.error()) << describe(result);
        EXPECT_STREQ(read.value()->classdef()->name().c_str(), c.cls) << id;
        EXPECT_TRUE(read.value()->existing());
    }
    const std::string empty = store.add({{"QD_DC_InstanceOf", ""}}, {store.root()});
    SSP_Value_Ptr read;
    EXPECT_TRUE(hasReasons(context->read(empty.c_str(), read), {{50052, 4}, {70015, 1}}));
    EXPECT_TRUE(
        hasReasons(context->read("0xdead", read), {{1, 9, "0xdead"}, {70015, 11, "0xdead"}}));
    const QD_API_object_In& asked =
        api.input<QD_API_Operation::object>(api.count(QD_API_Operation::object) - 1);
    EXPECT_EQ(asked.attributeSelector.count(), 4) << "the access and lock attributes";
}

TEST_F(Construction, TheDefaultDestructorUnsetsItsOwnPointerMembers) {
    makeClass("Leaf", {});
    const DC_ClassDefinitionPtr holder = makeClass("Holder", {pointerMember("item")});
    DC_MethodArray destructors;
    holder->methodsByName("destructor", destructors, false);
    ASSERT_EQ(destructors.count(), 1);
    makeClass("Derived", {}, holder);
    const std::string temporary = store.addTemporaryCollection();
    for (const char* cls : {"Holder", "Derived"}) {
        SCOPED_TRACE(cls);
        const SSP_Value_Ptr instance = [&] {
            const std::string id = store.add({{"QD_DC_InstanceOf", cls}}, {store.root()});
            SSP_Value_Ptr read;
            EXPECT_FALSE(context->read(id.c_str(), read).error());
            return read;
        }();
        const std::string leaf = store.add({{"QD_DC_InstanceOf", "Leaf"}}, {temporary});
        SSP_Value_Ptr member;
        ASSERT_FALSE(context->read(leaf.c_str(), member).error());
        ASSERT_FALSE(
            insideMethod([&] { return instance.value()->set(*context, "item", member); }).error());
        ASSERT_EQ(store.parentsOf(leaf).size(), 1u);
        const std::string id = textOf(instance.value()->goid());
        const ErrorPrivate removed = insideMethod([&] {
            return DC_PtrImplUtils::remove_object(*context, instance.value(),
                                                  QD_API_String(store.root().c_str()), 0);
        });
        ASSERT_FALSE(removed.error()) << describe(removed);
        EXPECT_FALSE(store.exists(leaf)) << "the member object went with its holder";
        EXPECT_FALSE(store.exists(id));
    }
    expectIdle();
}

}  // namespace
