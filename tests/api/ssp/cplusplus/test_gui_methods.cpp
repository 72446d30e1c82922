// The user-interface methods of Base: insertable types, creators, show and
// edit, method lists, public members, icon and hints.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/ssp/cplusplus/builtin_classes.h"
#include "api/ssp/cplusplus/builtin_util.h"
#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/dc_shadow.h"
#include "api/ssp/cplusplus/fake_classserver.h"
#include "api/ssp/cplusplus/gui_hints.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"

namespace {

// Attribute name and value pairs for brace lists of literals. Only the pointers are kept, so the
// strings must outlive the list. An empty list stands for an object with no attributes at all,
// which several cases below rely on.
typedef std::vector<std::pair<const char*, const char*>> Attrs;

QD_API_Object objectOf(const Attrs& attributes) {
    QD_API_Object object;
    for (const auto& a : attributes) object.insert(QD_API_Attribute(a.first, a.second));
    return object;
}

// A function that fails with 1/1, counting its runs.
struct FailingFunction : SSP_Function {
    explicit FailingFunction(const SSP_FunctionDefinitionPtr& definition)
        : SSP_Function(definition) {}
    int runs = 0;

  protected:
    // Returns before setting the out parameter "method", so a caller that goes on after the error
    // finds no chosen method.
    ErrorPrivate execute_(DC_API_Private&, SSP_ParametersPtr&) override {
        ++runs;
        return ssp_error(1, 1);
    }
};

// A "qd_gui_show" that answers with a chosen method.
struct ChoosingFunction : SSP_Function {
    // The answer may be nil here and be assigned once the class exists, because execute_ reads the
    // field at each run and not at construction.
    ChoosingFunction(const SSP_FunctionDefinitionPtr& definition, const DC_MethodPtr& answer)
        : SSP_Function(definition), answer(answer) {}
    DC_MethodPtr answer;

  protected:
    ErrorPrivate execute_(DC_API_Private&, SSP_ParametersPtr& arguments) override {
        return arguments->setValue("method", SSP_Value_QD_DC_API_Method(QD_DC_API_Method(answer)));
    }
};

// The out parameter has to be called "method": ChoosingFunction sets its value under that name,
// and chosen() reads the choosers' answers under it.
SSP_ParamSpecs chooserSpecs() {
    return specsOf({dc_thisSpec(), param(SSP_Type::T_QD_DC_API_METHOD, "method",
                                         SSP_NecessitySpec::REQUIRED, SSP_InOutSpec::S_OUT)});
}

// The language is fixed, so tests vary only the name, the context and the access, which together
// decide whether a method is offered in the user interface.
DC_MethodPtr withContext(const char* name, const char* context,
                         int32_t access = DC_AccessSpec::PUBLIC) {
    return methodOf(name, specsOf({dc_thisSpec()}), access, languageOf("javascript", context));
}

// A committed class below the superclass, with the given methods and members.
DC_ClassDefinitionPtr classOf(const char* name, const DC_ClassDefinitionPtr& superclass,
                              std::vector<DC_MethodPtr> methods = {},
                              std::vector<DC_MemberSpec> members = {}) {
    // The superclass goes in first, then methods, then members, and commit() comes last. The class
    // copies the methods it is given, so a test that needs the class's own method object must take
    // it from ownMethods() and not from its argument.
    DC_ClassDefinitionPtr made = new DC_ClassDefinition(name);
    made->add(superclass);
    for (const DC_MethodPtr& m : methods) made->add(m);
    for (const DC_MemberSpec& m : members) made->add(m);
    const ErrorPrivate& committed = made->commit();
    // An ASSERT cannot be used in a function that returns a value, so a failed commit is recorded
    // as a test failure and the uncommitted class is still returned.
    EXPECT_FALSE(committed.error()) << name << ": " << reasonsOf(committed);
    return made;
}

std::string methodList(const SSP_Parameters& list, const char* name = "methods") {
    SSP_Value_QD_DC_API_MethodArray value;
    if (list.getValue(name, value).error()) return "(none)";
    std::string text;
    const DC_MethodArray& methods = value.value().impl_();
    for (int i = 0; i < methods.count(); ++i)
        text += std::string(i > 0 ? " " : "") + methods[i]->clasS().name().c_str() + "." +
                methods[i]->name().c_str();
    return text;
}

class GuiMethods : public ::testing::Test {
  protected:
    GuiMethods() {
        server.addClassCollection();
        DC_API_Private::setDefaultLanguage(languageOf("javascript", "qdjs"));
    }

    // The instance is a shadow built from the class name and the given attributes. Creating it
    // sends nothing to the server, which the insertable types test depends on when it checks the
    // request log. Ownership of the shadow passes to the DC_Ptr.
    SSP_Value_Ptr instanceOf(const DC_ClassDefinitionPtr& cls, const Attrs& attributes = {}) {
        DC_PtrPtr pointer = new DC_Ptr(cls);
        EXPECT_FALSE(
            pointer
                ->impl(std::unique_ptr<DC_PtrImpl>(new DC_PtrImpl_Shadow(
                    cls->name(), objectOf(attributes), QD_API_Content(), QD_API_Object(), 0)))
                .error());
        return SSP_Value_Ptr(pointer);
    }

    // Goes through the context's dispatch by name, so a method redefined in the instance's class
    // is found before the one in Base. The method that was chosen is handed back in "called" and
    // dropped here. Use runBase() to reach the function in Base without dispatch.
    ErrorPrivate call(const SSP_Value_Ptr& instance, const char* method, SSP_ParametersPtr& list) {
        DC_MethodPtr called;
        return context.call(RString(), instance, method, list, SSP_LanguageProps(), called);
    }

    // Runs the first method of that name whose first parameter is the one
    // given, straight through its function.
    ErrorPrivate runBase(const char* method, const char* first, SSP_ParametersPtr& list) {
        // A name alone is not enough, because qd_gui_hints exists in two variants, one starting
        // with "qd_class" and one with "qd_this".
        const DC_MethodArray& methods = DC_BaseClassDefinition::instance()->ownMethods();
        for (int i = 0; i < methods.count(); ++i) {
            // Declared inside the loop so that a method without parameters cannot match on the
            // first parameter left over from the method before it.
            SSP_ParamSpec spec;
            methods[i]->function()->definition()->paramSpecs().get(0, spec);
            if (methods[i]->name() == method && spec.name() == first)
                return methods[i]->function()->execute(context, list);
        }
        // The value returned below carries no error and would satisfy a test that expects success,
        // so a lookup that finds nothing has to be reported as a failure here.
        ADD_FAILURE() << method;
        return ErrorPrivate();
    }

    // Adds "qd_class" to the caller's list, so the list must be a fresh one for each run. A nil
    // class is wrapped like any other, which lets a test pass an empty handle.
    ErrorPrivate runOnClass(const char* method, const DC_ClassDefinitionPtr& cls,
                            SSP_ParametersPtr& list) {
        list->insert(SSP_Variable(
            "qd_class", new SSP_Value_QD_DC_API_ClassDefinition(QD_DC_API_ClassDefinition(cls))));
        return runBase(method, "qd_class", list);
    }

    // The order of these members matters: the holder takes the server's address and the context
    // takes the holder, so each must be built after the one it uses and destroyed before it. The
    // server is part of the fixture and not allocated on its own, hence the false where heap-made
    // connections are passed with true.
    FakeClassServer server;
    QD_APIHolderPtr holder = new QD_APIHolder(&server, false);
    DC_API_Private context{holder};
};

TEST_F(GuiMethods, CreatorsAreTheClassesOwnDefaultConstructors) {
    const DC_ClassDefinitionPtr folder =
        classOf("Folder", DC_CollectionClassDefinition::instance(),
                {methodOf("constructor", specsOf({dc_thisSpec()}))});
    const DC_ClassDefinitionPtr plain = classOf("Plain", DC_DocumentClassDefinition::instance());
    // Plain is made without a constructor and gets a default one, which is listed. Folder declares
    // its own, so it has no default constructor and its list is empty; the inherited
    // Collection.constructor does not take its place.
    const std::pair<DC_ClassDefinitionPtr, const char*> cases[] = {
        {DC_CollectionClassDefinition::instance(), "Collection.constructor"},
        {DC_DocumentClassDefinition::instance(), "Document.constructor"},
        {DC_BaseClassDefinition::instance(), ""},
        {folder, ""},
        {plain, "Plain.constructor"},
    };
    for (const auto& c : cases) {
        SSP_ParametersPtr list = new SSP_Parameters;
        EXPECT_FALSE(runOnClass("qd_gui_creators", c.first, list).error());
        EXPECT_EQ(c.second, methodList(*list)) << c.first->name();
    }
    SSP_ParametersPtr list = new SSP_Parameters;
    runOnClass("qd_gui_creators", DC_CollectionClassDefinition::instance(), list);
    SSP_Value_QD_DC_API_MethodArray answer;
    list->getValue("methods", answer);
    // Stops the test before the access to element 0 if the list is empty.
    ASSERT_EQ(1, answer.value().count());
    EXPECT_TRUE(answer.value().impl_()[0]->isDefault());
}

TEST_F(GuiMethods, AllMethodsListsOwnThenInheritedUnfiltered) {
    SSP_ParametersPtr list = new SSP_Parameters;
    EXPECT_FALSE(runOnClass("qd_methods", DC_BaseClassDefinition::instance(), list).error());
    SSP_Value_QD_DC_API_MethodArray answer;
    list->getValue("methods", answer);
    const DC_MethodArray& own = DC_BaseClassDefinition::instance()->ownMethods();
    // The number is tied to the set of built-in methods: adding one to Base or removing one
    // changes it. The loop below then compares addresses, so the list must hold the very method
    // objects of ownMethods(), in the same order from index 0.
    ASSERT_EQ(38, answer.value().count());
    for (int i = 0; i < own.count(); ++i) EXPECT_EQ(own[i].get(), answer.value().impl_()[i].get());

    // The redefinition is private and has the name of a method in Base. Both must appear, since
    // this list filters neither by access nor by redefinition. The text starts with the declared
    // method, goes on with the constructor, qd_show and qd_edit that the class received without
    // declaring them, and only then reaches Document's methods.
    const DC_ClassDefinitionPtr redefining =
        classOf("Remover", DC_DocumentClassDefinition::instance(),
                {methodOf("qd_api_remove", specsOf({dc_thisSpec()}), DC_AccessSpec::PRIVATE)});
    list = new SSP_Parameters;
    runOnClass("qd_methods", redefining, list);
    const std::string text = methodList(*list);
    EXPECT_EQ(0u,
              text.find("Remover.qd_api_remove Remover.constructor Remover.qd_show Remover.qd_edit "
                        "Document.constructor"))
        << text;
    EXPECT_NE(std::string::npos, text.find("Base.qd_api_remove")) << text;
}

TEST_F(GuiMethods, PublicMembersOwnFirstThenInherited) {
    const DC_ClassDefinitionPtr card =
        classOf("Card", DC_ObjectClassDefinition::instance(), {},
                {memberOf("b", SSP_Type::T_STRING),
                 memberOf("p", SSP_Type::T_STRING, DC_AccessSpec::PRIVATE)});
    const DC_ClassDefinitionPtr note =
        classOf("Note", card, {}, {memberOf("a", SSP_Type::T_INTEGER)});
    const DC_ClassDefinitionPtr hidden =
        classOf("Hidden", DC_ObjectClassDefinition::instance(), {},
                {memberOf("q", SSP_Type::T_STRING, DC_AccessSpec::PROTECTED)});
    // For Note the own member "a" comes before the inherited "b", and Card's private "p" is left
    // out. Hidden has a protected member only: its answer is an empty array that is still set, as
    // the ASSERT on getValue() demands.
    const std::pair<DC_ClassDefinitionPtr, const char*> cases[] = {
        {note, "a b"}, {card, "b"}, {hidden, ""}, {DC_CollectionClassDefinition::instance(), ""}};
    for (const auto& c : cases) {
        SSP_ParametersPtr list = new SSP_Parameters;
        EXPECT_FALSE(runOnClass("qd_gui_publicMembers", c.first, list).error());
        SSP_Value_QD_DC_API_MemberSpecArray members;
        ASSERT_FALSE(list->getValue("members", members).error());
        std::string names;
        const DC_MemberSpecArray& found = members.value().impl_();
        for (int i = 0; i < found.count(); ++i)
            names += std::string(i > 0 ? " " : "") + found[i].name().c_str();
        EXPECT_EQ(c.second, names) << c.first->name();
    }
}

TEST_F(GuiMethods, IconIsEmptyWithOrWithoutSize) {
    const SSP_Value_Ptr document = instanceOf(DC_DocumentClassDefinition::instance());
    for (bool sized : {false, true}) {
        SSP_ParametersPtr list = new SSP_Parameters;
        if (sized) list->insert(SSP_Variable("size", new SSP_Value_Integer(32)));
        // The out parameter starts with a text that is not empty, so the empty answer proves that
        // the method wrote it and did not merely leave it alone.
        list->insert(SSP_Variable("objectidentifier", new SSP_Value_String("before")));
        EXPECT_FALSE(call(document, "qd_gui_icon", list).error());
        SSP_Value_String answer;
        ASSERT_FALSE(list->getValue("objectidentifier", answer).error());
        EXPECT_EQ(RString(), answer.value());
    }
}

// A handle without instance or class, which a script can pass, is refused;
// the answer keeps its fresh default.
TEST_F(GuiMethods, EmptyHandlesAreRefused) {
    for (const char* method : {"qd_gui_creators", "qd_methods", "qd_gui_publicMembers"}) {
        SSP_ParametersPtr list = new SSP_Parameters;
        EXPECT_EQ("50016/8[qd_class]", reasonsOf(runOnClass(method, DC_ClassDefinitionPtr(), list)))
            << method;
    }
    // These run straight through the function in Base, because an empty handle has no class in
    // which dispatch could look up the method.
    for (const char* method : {"qd_gui_insertableTypes", "qd_gui_show", "qd_gui_edit",
                               "qd_gui_methods", "qd_gui_hints"}) {
        SSP_ParametersPtr list = new SSP_Parameters;
        list->insert(SSP_Variable("qd_this", new SSP_Value_Ptr()));
        // The hints methods also take the method they are asked about. A valid one is supplied so
        // that "qd_this" is the one argument left to refuse.
        if (std::string(method) == "qd_gui_hints")
            list->insert(SSP_Variable(
                "method", new SSP_Value_QD_DC_API_Method(QD_DC_API_Method(
                              DC_DocumentClassDefinition::instance()->ownMethods()[0]))));
        EXPECT_EQ("50016/8[qd_this]", reasonsOf(runBase(method, "qd_this", list))) << method;
    }
}

TEST_F(GuiMethods, InsertableTypesOnlyForCollections) {
    // Collection is known to the server and is also one of the two names offered without any
    // visible server class, yet it is expected once. Folder is added before Collection but
    // expected last, so the answer does not follow the order of registration.
    server.addClass("0xF", "Folder", {"0x1"}, {{"QD_DC_Visible", "true"}});
    server.addClass("0xC", "Collection", {"0x1"}, {{"QD_DC_Visible", "true"}});
    const DC_ClassDefinitionPtr box = classOf("Box", DC_CollectionClassDefinition::instance());
    const std::pair<DC_ClassDefinitionPtr, const char*> cases[] = {
        {DC_DocumentClassDefinition::instance(), ""},
        {DC_ObjectClassDefinition::instance(), ""},
        {DC_BaseClassDefinition::instance(), ""},
        {DC_CollectionClassDefinition::instance(), "Collection Document Folder"},
        {box, "Collection Document Folder"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that the check at the end of the loop sees only the requests
        // of this case.
        server.log.clear();
        SSP_ParametersPtr list = new SSP_Parameters;
        EXPECT_FALSE(call(instanceOf(c.first), "qd_gui_insertableTypes", list).error());
        SSP_Value_QD_API_StringArray types;
        ASSERT_FALSE(list->getValue("types", types).error());
        std::string text;
        QD_API_String each;
        for (int i = 0; types.value().string(i, each); ++i)
            text += std::string(i > 0 ? " " : "") + each.string();
        EXPECT_EQ(c.second, text) << c.first->name();
        // The log must be empty exactly when no types are expected: a class that is not a
        // collection is answered without asking the server. Box runs after Collection in the same
        // context and must still cause at least one request.
        EXPECT_EQ(*c.second == '\0', server.log.empty()) << c.first->name();
    }
}

TEST_F(GuiMethods, InsertableTypesWithoutVisibleServerClassesAndOnFailure) {
    SSP_ParametersPtr list = new SSP_Parameters;
    const SSP_Value_Ptr collection = instanceOf(DC_CollectionClassDefinition::instance());
    EXPECT_FALSE(call(collection, "qd_gui_insertableTypes", list).error());
    SSP_Value_QD_API_StringArray types;
    list->getValue("types", types);
    // With no visible class on the server the built-in Collection and Document remain.
    ASSERT_EQ(2, types.value().count());
    QD_API_String first;
    types.value().string(0, first);
    EXPECT_STREQ("Collection", first.string());

    // Without this the second call could be answered from what the context kept of the first one,
    // and the find that is now set to fail would not be sent. The text in "failing" has to match
    // the request exactly.
    context.clearCache();
    server.failing.insert("find QD_DC_ClassName=* QD_DC_Visible=true");
    list = new SSP_Parameters;
    const ErrorPrivate failed = call(collection, "qd_gui_insertableTypes", list);
    EXPECT_TRUE(failed.error());
    // Searches for the reason instead of comparing the whole text, since the error may carry
    // further reasons around it.
    EXPECT_NE(std::string::npos, reasonsOf(failed).find("50052/3")) << reasonsOf(failed);
}

struct ShowCase {
    const char* name;
    // Only the contexts of these methods are used. The name "%s" is a placeholder that is never
    // formatted: the test rebuilds each method as qd_show or qd_edit, so one table serves both.
    std::vector<DC_MethodPtr> mid;
    std::vector<DC_MethodPtr> leaf;
    const char* expected;  // class.context of the chosen method
};

// Keeps two kinds of missing answer apart: "(unset)" when the list holds no method value, and
// "(none)" when it holds one whose method is nil.
std::string chosen(const SSP_Parameters& list) {
    SSP_Value_QD_DC_API_Method value;
    if (list.getValue("method", value).error()) return "(unset)";
    const DC_MethodPtr& method = value.value().impl_();
    if (!method.ok()) return "(none)";
    return std::string(method->clasS().name().c_str()) + "." +
           method->function()->definition()->language().context().c_str();
}

TEST_F(GuiMethods, ShowAndEditPreferTheApiContextThenCore) {
    // Context counts before depth: Mid's qdjs method wins over the core method generated in Leaf.
    // With qdjs in both, the class nearer to the instance wins. Methods in "vf" or "lg" are passed
    // over, and Leaf's own "lg" method does not stop Leaf from having the generated core one, so
    // the result is Leaf.core.
    const ShowCase cases[] = {
        {"generated only", {}, {}, "Leaf.core"},
        {"superclass has qdjs", {withContext("%s", "qdjs")}, {}, "Mid.qdjs"},
        {"both have qdjs", {withContext("%s", "qdjs")}, {withContext("%s", "qdjs")}, "Leaf.qdjs"},
        {"other context never", {withContext("%s", "vf")}, {withContext("%s", "lg")}, "Leaf.core"},
    };
    for (const char* method : {"qd_show", "qd_edit"}) {
        for (const ShowCase& c : cases) {
            // Builds new methods with the name under test and the context of the originals. Access
            // is not carried over; it falls back to public, the default of withContext().
            auto named = [&](const std::vector<DC_MethodPtr>& list) {
                std::vector<DC_MethodPtr> renamed;
                for (const DC_MethodPtr& m : list)
                    renamed.push_back(withContext(
                        method, m->function()->definition()->language().context().c_str()));
                return renamed;
            };
            const DC_ClassDefinitionPtr mid =
                classOf("Mid", DC_DocumentClassDefinition::instance(), named(c.mid));
            const DC_ClassDefinitionPtr leaf = classOf("Leaf", mid, named(c.leaf));
            SSP_ParametersPtr list = new SSP_Parameters;
            const char* chooser = std::string(method) == "qd_show" ? "qd_gui_show" : "qd_gui_edit";
            EXPECT_FALSE(call(instanceOf(leaf), chooser, list).error());
            EXPECT_EQ(c.expected, chosen(*list)) << method << ": " << c.name;
        }
    }
}

TEST_F(GuiMethods, GuiMethodsListsOfferedActionsOnly) {
    // The built-in classes have many methods but offer none of them as actions, so each list is
    // empty but set: methodList() would give "(none)" if it were missing.
    for (auto instance :
         {&DC_BaseClassDefinition::instance, &DC_CollectionClassDefinition::instance,
          &DC_DocumentClassDefinition::instance, &DC_ObjectClassDefinition::instance}) {
        SSP_ParametersPtr list = new SSP_Parameters;
        EXPECT_FALSE(call(instanceOf(instance()), "qd_gui_methods", list).error());
        EXPECT_EQ("", methodList(*list)) << instance()->name();
    }
    // One method for each reason to be left out: secret and guarded by access, elsewhere by its
    // context, and qd_helper by its name, although it is public and in qdjs. What remains of Act
    // is publish and scripted. Act2 redefines publish, but Act.publish stays in the list behind
    // it.
    const DC_ClassDefinitionPtr act = classOf(
        "Act", DC_DocumentClassDefinition::instance(),
        {withContext("publish", "core"), withContext("secret", "core", DC_AccessSpec::PRIVATE),
         withContext("guarded", "qdjs", DC_AccessSpec::PROTECTED), withContext("elsewhere", "vf"),
         withContext("scripted", "qdjs"), withContext("qd_helper", "qdjs")});
    const DC_ClassDefinitionPtr act2 = classOf("Act2", act, {withContext("publish", "qdjs")});
    SSP_ParametersPtr list = new SSP_Parameters;
    EXPECT_FALSE(call(instanceOf(act2), "qd_gui_methods", list).error());
    EXPECT_EQ("Act2.publish Act.publish Act.scripted", methodList(*list));
}

TEST_F(GuiMethods, GuiMethodsLeavesOutTheChosenShowMethodAndStopsOnItsFailure) {
    // The raw pointer lets the test change the answer after the class has taken the method. The
    // class's copy of the method still uses this same function object, so the change takes effect
    // in later calls.
    ChoosingFunction* choosing =
        new ChoosingFunction(dc_builtinDefinition(chooserSpecs()), DC_MethodPtr());
    const DC_ClassDefinitionPtr shown = classOf(
        "Shown", DC_DocumentClassDefinition::instance(),
        {withContext("publish", "core"), withContext("other", "core"),
         new DC_Method("qd_gui_show", DC_AccessSpec::PUBLIC, choosing, SSP_CaptionSpec(), false)});
    // The class holds its own copy of each method it was given.
    choosing->answer = shown->ownMethods()[0];
    // The answer is now publish, the first method given to the class. qd_gui_methods asks
    // qd_gui_show for its choice and drops that method from the list, which leaves Shown.other.
    SSP_ParametersPtr list = new SSP_Parameters;
    EXPECT_FALSE(call(instanceOf(shown), "qd_gui_methods", list).error());
    EXPECT_EQ("Shown.other", methodList(*list));

    FailingFunction* failing = new FailingFunction(dc_builtinDefinition(chooserSpecs()));
    CountingFunction* editing = new CountingFunction(dc_builtinDefinition(chooserSpecs()));
    const DC_ClassDefinitionPtr broken = classOf(
        "Broken", DC_DocumentClassDefinition::instance(),
        {new DC_Method("qd_gui_show", DC_AccessSpec::PUBLIC, failing, SSP_CaptionSpec(), false),
         new DC_Method("qd_gui_edit", DC_AccessSpec::PUBLIC, editing, SSP_CaptionSpec(), false)});
    list = new SSP_Parameters;
    const ErrorPrivate failed = call(instanceOf(broken), "qd_gui_methods", list);
    // The failure of qd_gui_show must be the first reason; others may follow it.
    EXPECT_EQ(0u, reasonsOf(failed).find("1/1")) << reasonsOf(failed);
    EXPECT_EQ(1, failing->runs);
    // qd_gui_edit is not asked once qd_gui_show has failed, and the list is left empty instead of
    // partly filled.
    EXPECT_EQ(0, editing->runs);
    EXPECT_EQ("", methodList(*list));
}

// Needs no fixture, because visibility_ works from a method name and an object's attributes alone,
// without a server or a context.
TEST(GuiHintsVisibility, RulesAToE) {
    struct Case {
        const char* method;
        Attrs object;
        const char* expected;
    };
    const Attrs write = {{"QD_EffectiveAccess", "WRITE_ACCESS"}};
    // Appends to a copy of the write-access pair, so with({{"QD_Version", "1.0"}}) yields two
    // attributes and leaves "write" unchanged for the other cases.
    auto with = [&](Attrs more) {
        Attrs all = write;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Cases come in pairs that differ in what decides the answer. With write access, checkIn is
    // enabled when QD_Version is absent or "experimental" but grayed for "1.0". lock is enabled
    // for a collection and grayed for a text. history needs no access attribute, only a version.
    // With no attributes at all replace is grayed, while qd_gui_show and publish stay enabled.
    const Case cases[] = {
        {"constructor", write, "enabled"},
        {"constructor", {{"QD_EffectiveAccess", "READ_ACCESS"}}, "grayed"},
        {"qd_api_replace", {}, "grayed"},
        {"qd_api_loadConfiguration", with({{"QD_ArchiveType", "Configuration"}}), "enabled"},
        {"qd_api_lock", with({{"DocumentType", "collection"}}), "enabled"},
        {"qd_api_lock", with({{"DocumentType", "text"}}), "grayed"},
        {"qd_api_unlock", with({{"QD_ExtendedAccess", "LOCK_ACCESS"}}), "enabled"},
        {"qd_api_checkIn", write, "enabled"},
        {"qd_api_checkIn", with({{"QD_Version", "1.0"}}), "grayed"},
        {"qd_api_checkIn", with({{"QD_Version", "experimental"}}), "enabled"},
        {"qd_api_revert", with({{"DocumentType", "collection"}}), "enabled"},
        {"qd_api_revert", with({{"DocumentType", "text"}}), "grayed"},
        {"qd_api_checkOut", with({{"DocumentType", "collection"}}), "enabled"},
        {"qd_api_checkOut", with({{"QD_ExtendedAccess", "LOCK_ACCESS"}, {"QD_Version", "1"}}),
         "enabled"},
        {"qd_api_history", {{"QD_Version", "1"}}, "enabled"},
        {"qd_api_history", with({{"DocumentType", "collection"}}), "grayed"},
        {"qd_api_insertVersion", with({{"QD_Version", "1"}}), "enabled"},
        {"qd_api_saveConfiguration", write, "enabled"},
        {"qd_api_saveConfiguration", {}, "grayed"},
        {"qd_api_configurationHistory", {{"QD_ArchiveType", "Configuration"}}, "enabled"},
        {"qd_api_configurationHistory", write, "grayed"},
        {"qd_api_removeConfiguration", with({{"QD_ArchiveType", "configuration"}}), "grayed"},
        {"qd_gui_show", {}, "enabled"},
        {"publish", {}, "enabled"},
    };
    // string() yields a character pointer, so the texts are compared with STREQ; EXPECT_EQ would
    // compare addresses.
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected,
                     DC_Base_guiHints::visibility_(c.method, objectOf(c.object)).string())
            << c.method << " " << objectText(objectOf(c.object));
}

TEST_F(GuiMethods, HintsOfTheClassVariant) {
    const DC_MethodArray& document = DC_DocumentClassDefinition::instance()->ownMethods();
    // Relies on the order of Document's own methods: index 0 is the constructor, which has a hint,
    // and index 2 is a method without one.
    for (int i : {0, 2}) {
        SSP_ParametersPtr list = new SSP_Parameters;
        list->insert(
            SSP_Variable("method", new SSP_Value_QD_DC_API_Method(QD_DC_API_Method(document[i]))));
        EXPECT_FALSE(
            runOnClass("qd_gui_hints", DC_DocumentClassDefinition::instance(), list).error());
        SSP_Value_QD_API_Object hints;
        ASSERT_FALSE(list->getValue("hints", hints).error());
        // There is no Visibility entry here, unlike in the instance variant: visibility depends on
        // an object's attributes, and a class alone has none.
        EXPECT_EQ(i == 0 ? "UIHint=reload" : "", objectText(hints.value()));
    }
}

TEST_F(GuiMethods, HintsOfTheInstanceVariant) {
    const DC_ClassDefinitionPtr card = classOf("Card", DC_DocumentClassDefinition::instance(), {},
                                               {memberOf("b", SSP_Type::T_STRING)});
    const Attrs write = {{"QD_EffectiveAccess", "WRITE_ACCESS"}};
    struct Case {
        DC_ClassDefinitionPtr cls;
        Attrs object;
        const char* method;  // the class's own method of that name
        const char* expected;
    };
    const DC_ClassDefinitionPtr& collection = DC_CollectionClassDefinition::instance();
    const DC_ClassDefinitionPtr& document = DC_DocumentClassDefinition::instance();
    // Document's qd_show and qd_edit are grayed even with write access, while those of Card, which
    // adds a public member, are enabled. Card's qd_edit also needs the access: with no attributes
    // it is grayed again. The UI and UIHint entries do not change with the object; only Visibility
    // does.
    const Case cases[] = {
        {document, write, "constructor", "UIHint=reload Visibility=enabled"},
        {document, {}, "constructor", "UIHint=reload Visibility=grayed"},
        {document, write, "qd_show", "UI=partial UITarget=mainwindow Visibility=grayed"},
        {document, write, "qd_edit", "UIHint=reload Visibility=grayed"},
        {collection, write, "qd_show", "Visibility=grayed"},
        {collection, write, "qd_api_children", "Visibility=enabled"},
        {card, write, "qd_show", "UI=partial UITarget=mainwindow Visibility=enabled"},
        {card, write, "qd_edit", "UIHint=reload Visibility=enabled"},
        {card, {}, "qd_edit", "UIHint=reload Visibility=grayed"},
    };
    for (const Case& c : cases) {
        DC_MethodArray named;
        // The false restricts the search to the class's own methods. For Card this yields the
        // qd_show and qd_edit it received itself and not those of Document, whose visibility
        // differs.
        c.cls->methodsByName(c.method, named, false);
        ASSERT_LT(0, named.count()) << c.method;
        const DC_MethodPtr& method = named[0];
        SSP_ParametersPtr list = new SSP_Parameters;
        list->insert(
            SSP_Variable("method", new SSP_Value_QD_DC_API_Method(QD_DC_API_Method(method))));
        // Dispatch on an instance reaches the variant that takes "qd_this", although Base has
        // another of the same name that takes "qd_class".
        EXPECT_FALSE(call(instanceOf(c.cls, c.object), "qd_gui_hints", list).error());
        SSP_Value_QD_API_Object hints;
        ASSERT_FALSE(list->getValue("hints", hints).error());
        EXPECT_EQ(c.expected, objectText(hints.value())) << c.cls->name() << "." << method->name();
    }
}

}  // namespace
