// Method calls through the call context: on an instance, static, in
// context and by signature; the generated show and edit methods, the member
// and system-attribute accessors, and stored methods run by an interpreter.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/ssp/cplusplus/function_external.h"
#include "api/ssp/cplusplus/signature.h"
#include "dc_instance_util.h"
#include "ssp_test_util.h"

namespace {

// Built from pointer and length rather than from the pointer alone, so a null byte inside the
// value would not cut the text short.
std::string textOf(const QD_API_String& s) {
    return std::string(s.string(), s.length());
}

// Renders the newest reason as source/code[quote]{file} and leaves out an empty quote or file:
// source 70015, code 10, quote "Other" and file "B" give "70015/10[Other]{B}". An error without
// reasons gives "", so the tables below can use "" to expect success. Earlier reasons are ignored;
// tests that care about the whole chain use hasReasons.
std::string lastReason(const ErrorPrivate& error) {
    if (error.reasons().count() == 0) return "";
    const UniversalErrorEntry& r = error.reasons()[error.reasons().count() - 1];
    std::string text = std::to_string(r.source()) + "/" + std::to_string(r.code());
    if (r.quote().length() != 0) text += std::string("[") + r.quote().c_str() + "]";
    if (r.file().length() != 0) text += std::string("{") + r.file().c_str() + "}";
    return text;
}

// A: who (instance) and make (static); B below A: who and up, which calls
// "who" of SUPER on its own instance; Other: unrelated.
class InstanceCalls : public InstanceTest {
  protected:
    // A has to exist before B, because its definition is passed on as B's superclass. B has no
    // "make" of its own, which is what the inherited static call relies on.
    void SetUp() override {
        a = makeClass("A", {}, DC_ClassDefinitionPtr(),
                      {recorder("who", "A.who", true), recorder("make", "A.make", false)});
        b = makeClass("B", {}, a,
                      {recorder("who", "B.who", true),
                       lambdaMethod("up", specsOf({dc_thisSpec()}),
                                    [](DC_API_Private& c, SSP_ParametersPtr& arguments) {
                                        // The instance is taken from the arguments and handed on,
                                        // so the nested "who" runs on the same object. "SUPER" of
                                        // an instance of B is A, hence the log entry "A.who+this".
                                        SSP_Value_Ptr self;
                                        arguments->getValue("qd_this", self);
                                        SSP_ParametersPtr list;
                                        DC_MethodPtr m;
                                        return c.call("SUPER", self, "who", list,
                                                      SSP_LanguageProps(), m);
                                    })});
        makeClass("Other", {});
        instanceOfB = SSP_Value_Ptr(shadowed(b));
    }
    // A method that logs its name and whether it got qd_this or qd_class.
    DC_MethodPtr recorder(const char* name, const char* label, bool onInstance,
                          bool fails = false) {
        // The parameter specification alone decides the kind of method: dc_thisSpec() makes an
        // instance method, classSpec() a static one. The logged suffix then proves which hidden
        // argument really arrived, for example "A.who+this" or "A.make+class".
        return lambdaMethod(name, specsOf({onInstance ? dc_thisSpec() : classSpec()}),
                            [this, label, fails](DC_API_Private& c, SSP_ParametersPtr& arguments) {
                                std::string entry = label;
                                if (arguments->contains("qd_this")) entry += "+this";
                                if (arguments->contains("qd_class")) entry += "+class";
                                log.push_back(entry);
                                // Noted while the method is running, with one entry per log entry,
                                // because the depth is a property of the call in progress and
                                // cannot be asked for afterwards.
                                depths.push_back(c.thisStackDepth());
                                // The entry is logged before the failure is returned, so a failing
                                // recorder still leaves its trace in the log.
                                return fails ? ssp_error(1, 77) : ErrorPrivate();
                            });
    }
    // Calls through an instance. An instance argument that is empty or holds no valid pointer is
    // replaced by instanceOfB, so this helper cannot be used to test a call without an instance;
    // such tests call the context directly.
    ErrorPrivate onInstance(const char* cls, const char* method,
                            const SSP_Value_Ptr& instance = SSP_Value_Ptr()) {
        SSP_ParametersPtr list;
        DC_MethodPtr m;
        return context->call(cls, instance.value().ok() ? instance : instanceOfB, method, list,
                             SSP_LanguageProps(), m);
    }
    // Uses the overload that takes no instance, so the class is found by name alone. The parameter
    // list is passed as a null pointer.
    ErrorPrivate ofClass(const char* cls, const char* method) {
        SSP_ParametersPtr list;
        DC_MethodPtr m;
        return context->call(cls, method, list, SSP_LanguageProps(), m);
    }

    DC_ClassDefinitionPtr a, b;
    SSP_Value_Ptr instanceOfB;
    std::vector<std::string> log;
    std::vector<int> depths;
    // Result of a call made inside a method that itself reports success. Without this field the
    // inner error would be lost to the test.
    ErrorPrivate inner;
};

// Goes through the class names a caller may give with an instance of B: none, "SUPER", a
// superclass, its own class, an unrelated class and an unknown one. It then covers the method
// names that are refused or not found.
TEST_F(InstanceCalls, AnInstanceCallChoosesItsClassByName) {
    struct Case {
        const char* cls;
        const char* method;
        std::string ran;
        std::string reason;
    };
    // An empty "ran" means that no recorder may have run, an empty "reason" that the call
    // succeeds. For {"Other", "who"} the class exists but B does not derive from it, so the quote
    // is the class asked for and the file the instance's class; "Nope" does not exist and gets a
    // different code.
    const std::vector<Case> cases = {
        {"", "who", "B.who+this", ""},
        {"SUPER", "who", "A.who+this", ""},
        {"A", "who", "A.who+this", ""},
        {"B", "up", "A.who+this", ""},
        {"Other", "who", "", "70015/10[Other]{B}"},
        {"Nope", "who", "", "70015/1[Nope]"},
        {"", "constructor", "", "70015/7[B]"},
        {"", "destructor", "", "70015/17[B]"},
        {"", "", "", "70015/24[B]"},
        {"", "missing", "", "70014/6[missing(QD_DC_API_Pointer qd_this)]{B}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "::" + c.method);
        // The log belongs to the fixture and would otherwise carry the entries of the previous
        // cases into this comparison.
        log.clear();
        const ErrorPrivate result = onInstance(c.cls, c.method);
        EXPECT_EQ(lastReason(result), c.reason);
        EXPECT_EQ(log,
                  c.ran.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.ran});
        // Checked after every case, including the refused ones, so a call that stops early is held
        // to the same condition as one that ran.
        expectIdle();
    }
    // The root class has no superclass; a call needs an instance.
    const std::string plain = store.add({{"DocumentType", "odd"}}, {store.root()});
    SSP_Value_Ptr base;
    ASSERT_FALSE(context->read(plain.c_str(), base).error());
    EXPECT_EQ(lastReason(onInstance("SUPER", "who", base)), "70015/22[Base]");
    SSP_ParametersPtr list;
    DC_MethodPtr m;
    // Goes to the context directly because onInstance would put instanceOfB in place of the empty
    // instance.
    EXPECT_EQ(lastReason(context->call("", SSP_Value_Ptr(), "who", list, SSP_LanguageProps(), m)),
              "70015/27[who]");
}

// Covers the two ways to call without an instance: by class name, and in context, where the class
// would come from the method that is running. Here no method is running, so "SUPER" and the call
// without a class have nothing to refer to and are refused.
TEST_F(InstanceCalls, StaticAndInContextCalls) {
    ASSERT_FALSE(ofClass("A", "make").error());
    // B has no "make", so the search goes up to A. The label in the log is therefore "A.make" a
    // second time.
    ASSERT_FALSE(ofClass("B", "make").error()) << "inherited";
    EXPECT_EQ(log, (std::vector<std::string>{"A.make+class", "A.make+class"}));
    EXPECT_EQ(depths, (std::vector<int>{0, 0})) << "no instance";
    EXPECT_EQ(lastReason(ofClass("SUPER", "make")), "70015/23");
    EXPECT_TRUE(hasReasons(ofClass("", "make"), {{50052, 4}, {70015, 1}}));
    // "who" is found in A but takes qd_this, so the reason differs from the one for a method that
    // does not exist.
    EXPECT_EQ(lastReason(ofClass("A", "who")), "70015/20[who]{A}") << "no instance to run on";
    SSP_ParametersPtr list;
    DC_MethodPtr m;
    EXPECT_EQ(lastReason(context->call("make", list, SSP_LanguageProps(), m)), "70015/9[make]");
    expectIdle();
}

// Looks at calls in context, which name no class and take it from the running method. "go" runs on
// an instance and calls "m", of which S has a static and an instance form; "st" runs statically
// and calls "n", which exists only for instances.
TEST_F(InstanceCalls, AStaticMethodWinsAndInsideOneOnlyStaticMethodsAreFound) {
    makeClass(
        "S", {}, DC_ClassDefinitionPtr(),
        {recorder("m", "static m", false), recorder("m", "instance m", true),
         recorder("n", "instance n", true),
         lambdaMethod("go", specsOf({dc_thisSpec()}),
                      [](DC_API_Private& c, SSP_ParametersPtr&) {
                          SSP_ParametersPtr list;
                          DC_MethodPtr m;
                          return c.call("m", list, SSP_LanguageProps(), m);
                      }),
         lambdaMethod("st", specsOf({classSpec()}), [this](DC_API_Private& c, SSP_ParametersPtr&) {
             SSP_ParametersPtr list;
             DC_MethodPtr m;
             // The refusal is kept in the fixture because "st" returns success; the outer call
             // must not fail just because the inner one did.
             inner = c.call("n", list, SSP_LanguageProps(), m);
             return ErrorPrivate();
         })});
    const SSP_Value_Ptr s(shadowed(repository->classes["S"]));
    ASSERT_FALSE(onInstance("", "go", s).error());
    // "go" and "st" do not log, so the single entry comes from the "m" that was chosen. It got
    // qd_class although an instance was at hand.
    EXPECT_EQ(log, (std::vector<std::string>{"static m+class"}));
    ASSERT_FALSE(ofClass("S", "st").error());
    EXPECT_EQ(lastReason(inner), "70015/20[n]{S}");
    expectIdle();
}

TEST_F(InstanceCalls, AFailedMethodAndAMethodBeforeTheBaseConstructor) {
    makeClass("F", {}, DC_ClassDefinitionPtr(), {recorder("bad", "bad", true, true)});
    const SSP_Value_Ptr f(shadowed(repository->classes["F"]));
    // The method's own reason stays first and the call adds one that names method and class. A
    // caller can thus read both the cause and the place.
    EXPECT_TRUE(hasReasons(onInstance("", "bad", f), {{1, 77}, {70015, 8, "bad", "F"}}));
    expectIdle();

    // A constructor that calls an instance method before Base's has run.
    log.clear();
    makeClass("K", {}, DC_ClassDefinitionPtr(),
              {recorder("n", "n", true),
               new DC_Method("constructor", DC_AccessSpec::PUBLIC,
                             new LambdaFunction(dc_builtinDefinition(specsOf({dc_thisSpec()})),
                                                [](DC_API_Private& c, SSP_ParametersPtr&) {
                                                    SSP_ParametersPtr list;
                                                    DC_MethodPtr m;
                                                    return c.call("n", list, SSP_LanguageProps(),
                                                                  m);
                                                }),
                             SSP_CaptionSpec(), true)});
    SSP_ParametersPtr list;
    SSP_Value_Ptr made;
    DC_MethodPtr constructor;
    const ErrorPrivate early =
        context->construct("K", list, SSP_LanguageProps(), made, constructor);
    ASSERT_GE(early.reasons().count(), 2);
    EXPECT_TRUE(log.empty());
    bool sawEarly = false;
    // The whole chain is searched, because the refusal starts in the nested call and the calls
    // around it may add reasons after it. Its position is therefore not part of the expectation.
    for (const UniversalErrorEntry& r : early.reasons())
        sawEarly = sawEarly || (r.source() == 70015 && r.code() == 25);
    EXPECT_TRUE(sawEarly) << describe(early);
    expectIdle();
}

// A signature names class, method, language and parameter types, so it points at one method and no
// choice by name is made. The target instance is a separate argument, which has to be empty for
// the static method and set for the instance method.
TEST_F(InstanceCalls, BySignatureRunsTheMatchingMethodWithoutLookUp) {
    // A static method: "qd_class" and no instance.
    SSP_ParametersPtr list = new SSP_Parameters;
    DC_MethodPtr m;
    const DC_MethodSignature make("A", "make", ssp_builtinLanguage(), specsOf({classSpec()}));
    ASSERT_FALSE(context->call_by_signature(make, SSP_Value_Ptr(), list, m).error());
    EXPECT_EQ(log, (std::vector<std::string>{"A.make+class"}));
    EXPECT_EQ(depths, (std::vector<int>{0}));
    // The method received qd_class, as the log shows, but the caller's list must not keep it. The
    // same list is used again for the instance call below.
    EXPECT_FALSE(list->contains("qd_class"));

    // An instance method runs on the target; a target without instance is refused.
    ASSERT_FALSE(context
                     ->call_by_signature(DC_MethodSignature("B", "who", ssp_builtinLanguage(),
                                                            specsOf({dc_thisSpec()})),
                                         instanceOfB, list, m)
                     .error());
    EXPECT_EQ(log.back(), "B.who+this");
    // The signature is the same one that succeeded just before; the missing target is the sole
    // difference.
    EXPECT_EQ(lastReason(context->call_by_signature(
                  DC_MethodSignature("B", "who", ssp_builtinLanguage(), specsOf({dc_thisSpec()})),
                  SSP_Value_Ptr(), list, m)),
              "70015/27[who]");

    // No such class: the signature's text is quoted.
    const ErrorPrivate missing = context->methodBySignature(
        DC_MethodSignature("Nope", "x", ssp_builtinLanguage(), SSP_ParamSpecs()), m);
    ASSERT_TRUE(missing.error());
    EXPECT_EQ(missing.reasons()[missing.reasons().count() - 1].code(), 16);
    // Searches for the class name inside the quote instead of comparing it whole, so the exact
    // layout of a signature's text is not fixed by this test.
    EXPECT_NE(
        std::string(missing.reasons()[missing.reasons().count() - 1].quote().c_str()).find("Nope"),
        std::string::npos);
    expectIdle();
}

// Runs one constructor twice through the same signature and the same parameter list. Any state
// left over from the first call would show up as a shared instance or a missing insert.
TEST_F(InstanceCalls, ConstructorsBySignatureMakeAndWriteOneNewInstanceEach) {
    // The instances are held, so both can be asked for their object.
    std::vector<DC_PtrPtr> made;
    makeClass("Made", {}, DC_ClassDefinitionPtr(),
              {new DC_Method(
                  "constructor", DC_AccessSpec::PUBLIC,
                  new LambdaFunction(dc_builtinDefinition(specsOf({dc_thisSpec()})),
                                     [&made](DC_API_Private& c, SSP_ParametersPtr& arguments) {
                                         SSP_Value_Ptr self;
                                         arguments->getValue("qd_this", self);
                                         // Storing the pointer keeps the instance alive after the
                                         // call. The vector is captured by reference and is
                                         // declared before the class, so it outlives the calls
                                         // that fill it.
                                         made.push_back(self.value());
                                         QD_API_Object object;
                                         object.insert(QD_API_Attribute("Type", "Document"));
                                         // The constructor gives the new instance its content
                                         // itself: a shadow of class "Made" whose object carries
                                         // the type. The insert is not made here but by the
                                         // surrounding call, which the count of inserts below
                                         // relies on.
                                         return self.value()->impl(std::unique_ptr<DC_PtrImpl>(
                                             new DC_PtrImpl_Shadow("Made", object, QD_API_Content(),
                                                                   QD_API_Object(), 0)));
                                     }),
                  SSP_CaptionSpec(), true)});
    const DC_MethodSignature signature("Made", "constructor", ssp_builtinLanguage(),
                                       specsOf({dc_thisSpec()}));
    SSP_ParametersPtr reused = new SSP_Parameters;
    DC_MethodPtr m;
    ASSERT_FALSE(context->call_by_signature(signature, SSP_Value_Ptr(), reused, m).error());
    // A qd_this left in the list would be handed to the second call, which could then work on the
    // first instance again.
    EXPECT_FALSE(reused->contains("qd_this"));
    ASSERT_FALSE(context->call_by_signature(signature, SSP_Value_Ptr(), reused, m).error());
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(api.count(QD_API_Operation::insert), 2u);
    // Each call acts on its own new instance, written as its own object.
    const QD_API_String first = made[0]->goid();
    const QD_API_String second = made[1]->goid();
    EXPECT_NE(first.length(), 0);
    EXPECT_NE(second.length(), 0);
    // Two written objects need two ids. The length checks come first, so that an id never assigned
    // is reported as such and not as a mere difference.
    EXPECT_NE(first.compare(second), 0);
    expectIdle();
}

// -- generated methods on members ----------------------------------------------

class MemberMethods : public InstanceTest {
  protected:
    // The last number of memberOf is the member's order value: b has 2, a has 3, and c has 1 in
    // the superclass. Order values count within a class and the class's own members go first, so
    // the sequence is b, a, c even though c has the lowest number.
    void SetUp() override {
        DC_MemberSpec hidden = memberOf("p", SSP_Type::T_INTEGER, DC_AccessSpec::PRIVATE);
        base = makeClass("Base2", {memberOf("c", SSP_Type::T_INTEGER, DC_AccessSpec::PUBLIC, 1)});
        cls = makeClass("Card",
                        {memberOf("a", SSP_Type::T_INTEGER, DC_AccessSpec::PUBLIC, 3),
                         memberOf("b", SSP_Type::T_STRING, DC_AccessSpec::PUBLIC, 2), hidden},
                        base);
        card = stored("Card");
        // Storing the card causes calls of its own, so the record is emptied here and the tests
        // can compare absolute counts.
        api.clearCalls();
    }
    // The list is taken by reference, because the generated methods also return values through it,
    // such as "value" from qd_get.
    ErrorPrivate run(const char* method, SSP_ParametersPtr& list) {
        DC_MethodPtr m;
        return context->call("", card, method, list, SSP_LanguageProps(), m);
    }
    DC_ClassDefinitionPtr base, cls;
    SSP_Value_Ptr card;
};

TEST_F(MemberMethods, EditSetsEveryPublicMemberAndShowReturnsThem) {
    SSP_ParametersPtr edit = new SSP_Parameters;
    edit->insert(SSP_Variable("a", new SSP_Value_Integer(7)));
    edit->insert(SSP_Variable("b", new SSP_Value_String("bee")));
    edit->insert(SSP_Variable("c", new SSP_Value_Integer(9)));
    ASSERT_FALSE(run("qd_edit", edit).error());
    EXPECT_EQ(api.count(QD_API_Operation::replace), 3u) << "one write per member";
    const std::string id = textOf(card.value()->goid());
    // A member is stored as an attribute named "DC_" plus the member's name, with an integer
    // written as text: 7 for a becomes DC_a = "7".
    EXPECT_EQ(store.value(id, "DC_a"), "7");
    EXPECT_EQ(store.value(id, "DC_c"), "9");

    SSP_ParametersPtr show = new SSP_Parameters;
    ASSERT_FALSE(run("qd_show", show).error());
    // Tells which members came back, not in which sequence they were read, since the order values
    // would give b a c. The private p is absent, and so is qd_this.
    EXPECT_EQ(parameterNames(*show), "a b c") << "the private member is not shown";
    SSP_Value_Integer a;
    SSP_Value_String b;
    ASSERT_FALSE(show->getValue("a", a).error());
    ASSERT_FALSE(show->getValue("b", b).error());
    EXPECT_EQ(a.value(), 7);
    EXPECT_STREQ(b.value().c_str(), "bee");

    // Arguments for some members only: those before the gap, in the order
    // of the members' order values (b, a, then the superclass's c), are set.
    SSP_ParametersPtr partial = new SSP_Parameters;
    partial->insert(SSP_Variable("b", new SSP_Value_String("set")));
    partial->insert(SSP_Variable("c", new SSP_Value_Integer(2)));
    // The members are handled as b, a, c. b is written, a has no argument and ends the run, and c
    // is not reached although a value was given. What was written before the stop stays: there is
    // no rollback.
    const ErrorPrivate stopped = run("qd_edit", partial);
    EXPECT_TRUE(hasReasons(stopped, {{50015, 2, "a"}, {70015, 8, "qd_edit", "Card"}}));
    EXPECT_EQ(store.value(id, "DC_b"), "set");
    EXPECT_EQ(store.value(id, "DC_a"), "7");
    EXPECT_EQ(store.value(id, "DC_c"), "9") << "after the gap: untouched";
    expectIdle();
}

// One member is picked by its name, given as an argument. The steps build on each other: set to 5,
// read 5, unset, then read the default.
TEST_F(MemberMethods, GetAndSetReachOneMemberAndUnsetWithoutValue) {
    SSP_ParametersPtr set = new SSP_Parameters;
    set->insert(SSP_Variable("name", new SSP_Value_String("a")));
    set->insert(SSP_Variable("value", new SSP_Value_Integer(5)));
    ASSERT_FALSE(run("qd_set", set).error());
    SSP_ParametersPtr get = new SSP_Parameters;
    get->insert(SSP_Variable("name", new SSP_Value_String("a")));
    ASSERT_FALSE(run("qd_get", get).error());
    SSP_Value_Integer got;
    ASSERT_FALSE(get->getValue("value", got).error()) << "the out parameter reaches the caller";
    EXPECT_EQ(got.value(), 5);

    SSP_ParametersPtr unset = new SSP_Parameters;
    unset->insert(SSP_Variable("name", new SSP_Value_String("a")));
    // The name "value" is in the list but with a null pointer behind it, which counts as no value.
    unset->insert(SSP_Variable("value", SSP_ValuePtr()));
    // Without a value the member is unset; the missing "value" is reported.
    EXPECT_TRUE(
        hasReasons(run("qd_set", unset), {{50015, 2, "value"}, {70015, 8, "qd_set", "Card"}}));
    EXPECT_EQ(store.value(textOf(card.value()->goid()), "DC_a"), "");
    SSP_ParametersPtr reread = new SSP_Parameters;
    reread->insert(SSP_Variable("name", new SSP_Value_String("a")));
    ASSERT_FALSE(run("qd_get", reread).error());
    ASSERT_FALSE(reread->getValue("value", got).error());
    // The variable still held 5 from the earlier read, so a 0 here must have come from the second
    // qd_get.
    EXPECT_EQ(got.value(), 0) << "an unset member reads as its type's default";

    // A set refused by the member's value names the member.
    SSP_ParametersPtr wrong = new SSP_Parameters;
    wrong->insert(SSP_Variable("name", new SSP_Value_String("b")));
    wrong->insert(SSP_Variable("value", new SSP_Value_String("x")));
    ASSERT_FALSE(run("qd_set", wrong).error());
    SSP_ParametersPtr mistyped = new SSP_Parameters;
    mistyped->insert(SSP_Variable("name", new SSP_Value_String("b")));
    mistyped->insert(SSP_Variable("value", new SSP_Value_Integer(3)));
    // b is a string member: the string "x" above is accepted, the integer 3 gives an error.
    EXPECT_TRUE(run("qd_set", mistyped).error());
}

// The prefix "DC_" is reserved for data members, so the system-attribute methods refuse it for
// reading and for writing, with a separate source for each. The test also follows how permitted
// attributes are read and written.
TEST_F(MemberMethods, SystemAttributesRefuseDataMemberNames) {
    const std::string id = textOf(card.value()->goid());
    // Put into the store behind the back of the card already read. Without the second read below,
    // the held object would not have this attribute.
    store.insertAttribute(id, "dc_lower", "low");
    ASSERT_FALSE(context->read(id.c_str(), card).error());  // again, with the attribute
    api.clearCalls();
    struct Case {
        const char* name;
        std::string reason;
        std::string value;
    };
    // The comparison is by exact case, and the bare prefix is refused too: "DC_a" and "DC_" fail,
    // "dc_lower" passes. A permitted name that does not exist is no error and yields an empty
    // attribute.
    for (const Case& c : std::vector<Case>{{"DC_a", "refused", ""},
                                           {"DC_", "refused", ""},
                                           {"dc_lower", "", "low"},
                                           {"Absent", "", ""}}) {
        SCOPED_TRACE(c.name);
        SSP_ParametersPtr list = new SSP_Parameters;
        list->insert(SSP_Variable("name", new SSP_Value_String(c.name)));
        const ErrorPrivate result = run("qd_getSystem", list);
        // The text "refused" is just a mark for a case that must fail; the expected reasons are
        // the same for both and are written out below.
        if (c.reason.empty()) {
            EXPECT_FALSE(result.error()) << describe(result);
        } else {
            EXPECT_TRUE(
                hasReasons(result, {{50067, 1, "DC_"}, {70015, 8, "qd_getSystem", "Card"}}));
        }
        SSP_Value_QD_API_Attribute attribute;
        if (!result.error()) {
            ASSERT_FALSE(list->getValue("attribute", attribute).error());
            EXPECT_EQ(textOf(attribute.value().value()), c.value);
        }
    }
    EXPECT_TRUE(api.calls().empty()) << "system attributes are read from the held object";

    for (const char* key : {"DC_", "DC_a"}) {
        SSP_ParametersPtr list = new SSP_Parameters;
        list->insert(
            SSP_Variable("attribute", new SSP_Value_QD_API_Attribute(QD_API_Attribute(key, "x"))));
        const ErrorPrivate refused = run("qd_setSystem", list);
        EXPECT_TRUE(hasReasons(refused, {{50068, 1, "DC_"}, {70015, 8, "qd_setSystem", "Card"}}));
    }
    EXPECT_TRUE(api.calls().empty()) << "nothing written";
    SSP_ParametersPtr title = new SSP_Parameters;
    title->insert(SSP_Variable(
        "attribute", new SSP_Value_QD_API_Attribute(QD_API_Attribute("Title", "en:Card"))));
    ASSERT_FALSE(run("qd_setSystem", title).error());
    // The list has held no calls up to this point, so this shows that one change of an attribute
    // makes exactly one write.
    EXPECT_EQ(api.names(), (std::vector<std::string>{"replace"}));
    EXPECT_EQ(store.value(id, "Title"), "en:Card");

    // A second change of the same attribute sends the new value alone: the
    // server compares it with what it holds and removes the first one.
    for (const char* author : {"me", "you"}) {
        SSP_ParametersPtr list = new SSP_Parameters;
        list->insert(SSP_Variable(
            "attribute", new SSP_Value_QD_API_Attribute(QD_API_Attribute("Author", author))));
        ASSERT_FALSE(run("qd_setSystem", list).error());
        const QD_API_replace_In* sent = api.last<QD_API_Operation::replace>();
        ASSERT_NE(sent, nullptr);
        QD_API_Attribute authors;
        ASSERT_TRUE(sent->object.attribute("Author", authors));
        QD_API_String value;
        // In the second round the instance has already been given "me". A count of one shows that
        // "you" is sent alone and not appended to the earlier value.
        ASSERT_EQ(authors.values().count(), 1);
        ASSERT_TRUE(authors.values().string(0, value));
        EXPECT_EQ(textOf(value), author);
        EXPECT_EQ(store.value(id, "Title"), "en:Card");
    }
    // One write for Title and two for Author; the refused attempts added none.
    EXPECT_EQ(api.count(QD_API_Operation::replace), 3u);
}

// -- stored methods --------------------------------------------------------------

struct ScriptInterpreter : SSP_Interpreter {
    // Runs no script. It notes what it was given and returns a default result, which the calls
    // treat as success. The four vectors grow together, so equal positions belong to the same run.
    SSP_Interpreter_execute_Out execute(const SSP_Interpreter_execute_In& in) override {
        texts.push_back(in.text.c_str());
        entries.push_back(in.definition->function().c_str());
        arguments.push_back(parameterNames(*in.arguments));
        // The bare pointer is kept for its identity alone: tests compare it with the address of
        // the fixture's connection to tell whether a clone was used.
        connections.push_back(in.context->api()->api);
        return SSP_Interpreter_execute_Out();
    }
    SSP_LanguageProps languageProps() override { return SSP_LanguageProps("JavaScript"); }
    std::vector<std::string> texts, entries, arguments;
    std::vector<QD_API*> connections;
};

class StoredMethods : public InstanceTest {
  protected:
    // Builds a class the way it is stored: a collection below "qd_documentclasses", with its
    // methods as documents inside it. Interpreters are registered globally and not per context, so
    // the registry is emptied before this one is added and again in TearDown.
    void SetUp() override {
        SSP_Function_External::clear();
        interpreter = new ScriptInterpreter;
        // Registers the very object that the fixture holds, so the tests can read what the
        // interpreter has recorded.
        SSP_Function_External::registerInterpreter(SSP_InterpreterPtr(interpreter.get()));
        const std::string classes = store.add({{"Name", "qd_documentclasses"}});
        const std::string cls = store.add({{"DocumentType", "collection"},
                                           {"ContainerType", "class"},
                                           {"QD_DC_ClassName", "Scripted"},
                                           {"Name", "Scripted"}},
                                          {classes});
        method(cls, "greet", "function greet(x) {}", {});
        // The SUID flag makes the method run as the user in Author, here "alice". Its execution
        // context is "lg", so the test sets context_ to the same value before calling it.
        method(cls, "elevated", "function elevated() {}",
               {{"QD_ExecutionSUID", "true"}, {"QD_ExecutionContext", "lg"}, {"Author", "alice"}});
        instance = stored("Scripted");
        api.clearCalls();
    }
    void TearDown() override { SSP_Function_External::clear(); }
    // Stores a public JavaScript method whose body is the document's content. Name and entry
    // function are the same, and x is optional, so a call with an empty list is valid. Extra
    // attributes are added after the common ones.
    void method(const std::string& cls, const char* name, const char* body,
                const RecordingStore::AttributeList& more) {
        RecordingStore::AttributeList attributes = {
            {"DocumentType", "generic"},
            {"MimeType", "application/vnd.quendle-method-javascript"},
            {"QD_DC_MethodName", name},
            {"Name", std::string(name) + ".js"},
            {"QD_DC_Access", "public"},
            {"QD_ExecutionLanguage", "javascript"},
            {"QD_ExecutionFunction", name},
            {"QD_ExecutionParameter", "(Type: integer)(Name: x)(Necessity: optional)"}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        store.add(attributes, {cls}, body);
    }
    ErrorPrivate call(const char* name, SSP_ParametersPtr list = new SSP_Parameters) {
        DC_MethodPtr m;
        SSP_LanguageProps language("JavaScript");
        // The context is read at the time of the call, so a test can change context_ between two
        // calls.
        language.setContext(context_);
        return context->call("", instance, name, list, language, m);
    }
    SmartPtr<ScriptInterpreter> interpreter;
    SSP_Value_Ptr instance;
    const char* context_ = "core";
};

TEST_F(StoredMethods, TheInterpreterGetsTheBodyTheArgumentsAndTheEntryFunction) {
    SSP_ParametersPtr list = new SSP_Parameters;
    list->insert(SSP_Variable("x", new SSP_Value_Integer(2)));
    const ErrorPrivate ran = call("greet", list);
    ASSERT_FALSE(ran.error()) << describe(ran);
    EXPECT_EQ(interpreter->texts, (std::vector<std::string>{"function greet(x) {}"}));
    EXPECT_EQ(interpreter->entries, (std::vector<std::string>{"greet"}));
    // The interpreter sees qd_this besides x, while the caller's list below still holds x alone:
    // the instance is added for the run and does not leak back.
    EXPECT_EQ(interpreter->arguments, (std::vector<std::string>{"qd_this x"}));
    EXPECT_EQ(interpreter->connections, (std::vector<QD_API*>{&api}));
    EXPECT_EQ(parameterNames(*list), "x");
}

// First the connection refuses to clone, then it allows it. In both cases the context must hold
// its former connection afterwards, or later calls would run as the wrong user.
TEST_F(StoredMethods, ASetUidMethodRunsOnItsAuthorsCloneAndTheHolderComesBack) {
    const QD_APIHolderPtr before = context->api();
    context_ = "lg";
    EXPECT_TRUE(hasReasons(call("elevated"), {{50001, QD_API_ERR_NOT_CLONEABLE, "alice"},
                                              {70015, 8, "elevated", "Scripted"}}))
        << "a connection that cannot clone";
    EXPECT_EQ(context->api().get(), before.get());
    // When no clone can be made the method is not run at all; it does not fall back to the
    // caller's connection.
    EXPECT_TRUE(interpreter->texts.empty());

    api.allowClones();
    ASSERT_FALSE(call("elevated").error());
    // One entry after two calls, because the first never reached the interpreter.
    ASSERT_EQ(interpreter->connections.size(), 1u);
    EXPECT_NE(interpreter->connections[0], &api) << "ran on the clone";
    EXPECT_EQ(textOf(api.input<QD_API_Operation::clone>(1).user), "alice");
    EXPECT_EQ(context->api().get(), before.get());
}

}  // namespace

namespace {

// -- the context's look-ups --------------------------------------------------------

// "who" on an instance and the static "make" log which version of the class
// ran them.
class LookUpsKept : public InstanceCalls {
  protected:
    // Making a class under a name already in use replaces the one in the repository. Both methods
    // carry the same label, so a log entry tells the version and its suffix the kind of call.
    DC_ClassDefinitionPtr version(const char* name, const char* label,
                                  const DC_ClassDefinitionPtr& super = DC_ClassDefinitionPtr()) {
        return makeClass(name, {}, super,
                         {recorder("who", label, true), recorder("make", label, false)});
    }
};

// The second call comes after the repository has changed but still runs V1; clearCache() is what
// brings in V2. Code that changes a class has to clear the cache for this context to notice.
TEST_F(LookUpsKept, ARepositoryThatChangedGivesTheNewMethods) {
    version("V", "V1");
    ASSERT_FALSE(ofClass("V", "make").error());
    version("V", "V2");  // the repository now holds a new class V
    ASSERT_FALSE(ofClass("V", "make").error());
    context->clearCache();
    ASSERT_FALSE(ofClass("V", "make").error());
    ASSERT_FALSE(ofClass("V", "make").error());
    EXPECT_EQ(log, (std::vector<std::string>{"V1+class", "V1+class", "V2+class", "V2+class"}))
        << "the class found is kept until the cache is cleared, then read again";
}

TEST_F(LookUpsKept, AChangedClassGivesItsNewMethodsAndTheOldObjectItsOwn) {
    const DC_ClassDefinitionPtr top1 = version("Top", "Top1");
    // Low has no methods, so each "who" below is inherited and its label tells which Top the class
    // is linked to.
    const DC_ClassDefinitionPtr low1 = makeClass("Low", {}, top1);
    const SSP_Value_Ptr old(shadowed(low1));
    ASSERT_FALSE(onInstance("", "who", old).error());
    // Top changes, and Low is read again below the new Top.
    const DC_ClassDefinitionPtr top2 = version("Top", "Top2");
    // Low must be made again as well. The definition low1 points to top1 itself and not to the
    // name "Top", so replacing Top alone would leave Low with the old methods.
    const DC_ClassDefinitionPtr low2 = makeClass("Low", {}, top2);
    context->clearCache();
    ASSERT_FALSE(onInstance("", "who", SSP_Value_Ptr(shadowed(low2))).error());
    ASSERT_FALSE(onInstance("Low", "who", SSP_Value_Ptr(shadowed(low2))).error());
    // An instance read before keeps the class it was read with.
    ASSERT_FALSE(onInstance("", "who", old).error());
    EXPECT_EQ(log, (std::vector<std::string>{"Top1+this", "Top2+this", "Top2+this", "Top1+this"}));
}

// The first failures are recorded as full text and compared with later ones. A result remembered
// from an earlier look-up must not change or shorten the reasons, nor may a successful call in
// between.
TEST_F(LookUpsKept, RepeatedFailuresGiveTheSameReasonsEveryTime) {
    const std::string missing = describe(onInstance("", "nothing"));
    const std::string notStatic = describe(ofClass("A", "who"));
    EXPECT_NE(missing.find("70014/6 quote=\"nothing(QD_DC_API_Pointer qd_this)\" file=\"B\""),
              std::string::npos)
        << missing;
    EXPECT_NE(notStatic.find("70015/20 quote=\"who\" file=\"A\""), std::string::npos) << notStatic;
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(onInstance("", "who").error()) << round;
        EXPECT_EQ(describe(onInstance("", "nothing")), missing) << round;
        EXPECT_EQ(describe(ofClass("A", "who")), notStatic) << round;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"B.who+this", "B.who+this"}));
}

// -- nesting of methods that are not built in -----------------------------------

// Runs "greet" again on the same instance until it ran `target` deep, and
// notes the deepest run.
struct NestingInterpreter : SSP_Interpreter {
    // Each level counts itself, calls "greet" through the context while it is below the target,
    // and counts itself out on return. With target 3 the runs 1 and 2 call on, run 3 stops, and
    // deepest is 3.
    SSP_Interpreter_execute_Out execute(const SSP_Interpreter_execute_In& in) override {
        SSP_Interpreter_execute_Out out;
        deepest = std::max(deepest, ++running);
        if (running < target) {
            SSP_Value_Ptr self;
            in.arguments->getValue("qd_this", self);
            SSP_ParametersPtr list = new SSP_Parameters;
            DC_MethodPtr m;
            // The nested error becomes this run's result, so a refusal at the bottom travels up
            // through all levels to the first caller.
            out.error = in.context->call("", self, "greet", list, languageProps(), m);
        }
        // Reached after a failed nested call too, so running is back at 0 when the outermost run
        // ends and the next test step starts from there.
        --running;
        return out;
    }
    // The nested call takes its language from here, so it must name the same context, "core", as
    // the outermost call made by the fixture.
    SSP_LanguageProps languageProps() override {
        SSP_LanguageProps language("JavaScript");
        language.setContext("core");
        return language;
    }
    int target = 0;
    int running = 0;
    int deepest = 0;
};

class StoredNesting : public StoredMethods {
  protected:
    // The base set-up supplies the class and the instance but also registers its recording
    // interpreter. Both serve JavaScript, so the registry is cleared before the nesting one takes
    // its place.
    void SetUp() override {
        StoredMethods::SetUp();
        SSP_Function_External::clear();
        nesting = new NestingInterpreter;
        SSP_Function_External::registerInterpreter(SSP_InterpreterPtr(nesting.get()));
    }
    SmartPtr<NestingInterpreter> nesting;
};

TEST_F(StoredNesting, TheLimitRunsAndOneMoreIsRefusedNamingMethodAndDepth) {
    const int limit = DC_API_Private::kMaxStoredNesting;
    ASSERT_EQ(limit, 200);
    nesting->target = limit;
    const ErrorPrivate atLimit = call("greet");
    EXPECT_FALSE(atLimit.error()) << describe(atLimit);
    EXPECT_EQ(nesting->deepest, limit);

    nesting->target = limit + 1;
    // The maximum never falls by itself; without the reset the 200 of the first part would satisfy
    // the check below without a run.
    nesting->deepest = 0;
    const ErrorPrivate past = call("greet");
    EXPECT_EQ(nesting->deepest, limit) << "the method is not run past the limit";
    ASSERT_TRUE(past.error());
    int refused = 0;
    // Every level the error passes may add its own reason, so the others are skipped and the
    // refusals counted. There must be exactly one, made where the limit was hit.
    for (const UniversalErrorEntry& r : past.reasons()) {
        if (r.source() != 70015 || r.code() != 28) continue;
        ++refused;
        EXPECT_EQ(std::string(r.quote().c_str()), "greet");
        EXPECT_EQ(std::string(r.file().c_str()), "Scripted");
        // The line field carries the depth that was asked for, here 201, and not a position in a
        // text.
        EXPECT_EQ(r.line(), limit + 1);
    }
    EXPECT_EQ(refused, 1) << describe(past);
    EXPECT_EQ(context->classStackDepth(), 0);

    // The count went back down: the limit is there again in full.
    nesting->target = limit;
    nesting->deepest = 0;
    EXPECT_FALSE(call("greet").error());
    EXPECT_EQ(nesting->deepest, limit);
}

// The nesting limit applies to stored methods run by an interpreter. A built-in method calls
// itself here until it has run 250 times, 50 more than the limit, and must not be refused.
TEST_F(InstanceCalls, BuiltInMethodsNestPastTheLimitOfStoredOnes) {
    int runs = 0;
    constexpr int deep = DC_API_Private::kMaxStoredNesting + 50;
    const DC_ClassDefinitionPtr self =
        makeClass("Self", {}, DC_ClassDefinitionPtr(),
                  {lambdaMethod("again", specsOf({classSpec()}),
                                [&runs](DC_API_Private& c, SSP_ParametersPtr&) {
                                    // Counts this run first and then decides: run 250 returns
                                    // without a further call, which ends the recursion at exactly
                                    // the value checked below.
                                    if (++runs >= deep) return ErrorPrivate();
                                    SSP_ParametersPtr list;
                                    DC_MethodPtr m;
                                    return c.call("Self", "again", list, SSP_LanguageProps(), m);
                                })});
    EXPECT_FALSE(ofClass("Self", "again").error());
    EXPECT_EQ(runs, deep);
}

}  // namespace
