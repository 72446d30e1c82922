/*
 * Tests how DC_MethodLookup picks one method of a class for a name, an argument list, a language
 * and a calling class. The tests build small classes in memory, run a search and compare three
 * results: the reasons flattened to text, the error flag and the address of the method found.
 * Expected methods are taken from ownMethods() by index, so the order in which a class receives
 * its methods matters to the assertions. Apart from the constructor test and the last one, each
 * search goes through a helper that makes a new look-up object, so no state passes between
 * searches.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/enumspec.h"
#include "api/ssp/cplusplus/method_lookup.h"
#include "api/ssp/cplusplus/rangespec.h"
#include "api/ssp/cplusplus/value_ptr.h"

namespace {

// Functions, not constants: the name constants are made during static
// initialisation too.
SSP_LanguageProps script() {
    return languageOf("JavaScript", "qdjs");
}

// A committed class over the superclass with the given extra methods.
DC_ClassDefinitionPtr classWith(const char* name, const DC_ClassDefinitionPtr& super,
                                std::initializer_list<DC_MethodPtr> methods) {
    DC_ClassDefinitionPtr cls = new DC_ClassDefinition(name);
    cls->add(super);
    // Methods are added in list order; the tests rely on this when they name the expected method
    // as ownMethods()[0] or [1].
    for (const DC_MethodPtr& m : methods) cls->add(m);
    cls->commit();
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. A
    // class that fails to commit is still returned, with its reasons in the test output.
    EXPECT_FALSE(cls->error().error()) << reasonsOf(cls->error());
    return cls;
}

SSP_ParametersPtr args() {
    return new SSP_Parameters;
}

// An argument list that carries an instance: a pointer to an object of cls under the name
// dc_qd_this. Further arguments can be inserted after it.
SSP_ParametersPtr instanceArgs(const DC_ClassDefinitionPtr& cls) {
    SSP_ParametersPtr list = new SSP_Parameters;
    list->insert(SSP_Variable(dc_qd_this, new SSP_Value_Ptr(new DC_Ptr(cls))));
    return list;
}

SSP_ParamSpec integerX() {
    return param(SSP_Type::T_INTEGER, "x");
}

// The outcome of one search. The flag is kept apart from the reasons because a search can end with
// reasons and no method while error() is false.
struct Found {
    std::string reasons;
    DC_MethodPtr method;
    bool error;
};

// Runs one search with a new look-up object. Without further arguments the language is JavaScript
// in the qdjs context and the caller is nil, that is, code outside every class.
Found lookup(const DC_ClassDefinitionPtr& cls, const char* name, const SSP_ParametersPtr& arguments,
             const SSP_LanguageProps& language = script(),
             const DC_ClassDefinitionPtr& caller = DC_ClassDefinitionPtr()) {
    DC_MethodLookup lookup(cls);
    Found found;
    // The method comes back through the last argument. It starts out as nil, so after a failed
    // search ok() tells whether anything was stored.
    const ErrorPrivate result = lookup.find(caller, name, arguments, language, found.method);
    found.reasons = reasonsOf(result);
    found.error = result.error();
    return found;
}

// Both methods have the same name, language and empty parameter list, so neither can win. The
// reasons lead with the call that found nothing and then name the ambiguous method.
TEST(DCMethodLookup, AmbiguityGivesNotFoundThenAmbiguous) {
    const DC_ClassDefinitionPtr a =
        classWith("A", builtinObject(), {methodOf("m", specsOf({})), methodOf("m", specsOf({}))});
    const Found found = lookup(a, "m", args());
    EXPECT_EQ("70014/6[m()]{A} 70014/3[m]{A}", found.reasons);
    EXPECT_TRUE(found.error);
    EXPECT_FALSE(found.method.ok());
}

TEST(DCMethodLookup, ExactLanguageAndContextWinOverGeneralOnes) {
    const DC_MethodPtr builtin = methodOf("m", specsOf({}));
    // This local hides the function script() for the rest of the test. The calls that leave out
    // the language still get the function's value, since a default argument is bound where lookup
    // is declared.
    const DC_MethodPtr script =
        methodOf("m", specsOf({}), DC_AccessSpec::PUBLIC, languageOf("JavaScript"));
    const DC_ClassDefinitionPtr a = classWith("A", builtinObject(), {builtin, script});
    const DC_MethodArray& own = a->ownMethods();

    Found found = lookup(a, "m", args());
    EXPECT_EQ("", found.reasons);
    EXPECT_EQ(own[1].get(), found.method.get());
    found = lookup(a, "m", args(), SSP_LanguageProps("builtin"));
    EXPECT_EQ(own[0].get(), found.method.get());
    // Language names match without regard to ASCII case.
    found = lookup(a, "m", args(), languageOf("javascript", "qdjs"));
    EXPECT_EQ(own[1].get(), found.method.get());
    // No method was written for Perl, so the search falls back on the built-in one instead of
    // failing.
    found = lookup(a, "m", args(), languageOf("Perl", "qdjs"));
    EXPECT_EQ(own[0].get(), found.method.get());

    // "qdjs" beats "core" within one language.
    const DC_ClassDefinitionPtr b = classWith(
        "B", builtinObject(),
        {methodOf("m", specsOf({}), DC_AccessSpec::PUBLIC, languageOf("JavaScript", "core")),
         methodOf("m", specsOf({}), DC_AccessSpec::PUBLIC, languageOf("JavaScript", "qdjs"))});
    found = lookup(b, "m", args());
    EXPECT_EQ(b->ownMethods()[1].get(), found.method.get());
    // A context nobody wrote for keeps only "core".
    found = lookup(b, "m", args(), languageOf("JavaScript", "lg"));
    EXPECT_EQ(b->ownMethods()[0].get(), found.method.get());
}

TEST(DCMethodLookup, HintsWhenNothingFitsTestAsNoError) {
    // The exact-language method fails its parameters and still removes
    // the fitting built-in one.
    const DC_ClassDefinitionPtr a = classWith(
        "A", builtinObject(),
        {methodOf("m", specsOf({})),
         methodOf("m", specsOf({integerX()}), DC_AccessSpec::PUBLIC, languageOf("JavaScript"))});
    // The first reason names the call, then comes one hint for each candidate in the order of
    // declaration. With hints present error() is false, so only the nil method shows that the
    // search failed.
    Found found = lookup(a, "m", args());
    EXPECT_EQ("70014/6[m()]{A} 70014/5[m()]{A}:h 70014/5[m(integer x)]{A}:h", found.reasons);
    EXPECT_FALSE(found.error);
    EXPECT_FALSE(found.method.ok());

    // Two methods whose parameters do not fit; the call text names the
    // arguments, the hints the parameters with range and allowed values.
    SSP_ParamSpec ranged = integerX();
    SSP_RangeSpec range((SSP_TypeSpec(SSP_Type::T_INTEGER)));
    // Only the lower bound is set; the open upper end appears as "maxpos" in the hint text.
    range.setLower(new SSP_Value_Integer(1));
    ranged.range(range);
    SSP_ParamSpec choice = param(SSP_Type::T_STRING, "s");
    SSP_EnumSpec values((SSP_TypeSpec(SSP_Type::T_STRING)));
    for (const char* v : {"p", "q"})
        values.add(SSP_NamedValue(new SSP_Value_String(v), SSP_CaptionSpec()));
    choice.values(values);
    // An output parameter: the expected hint for this method lists x alone and leaves r out.
    const SSP_ParamSpec out =
        param(SSP_Type::T_STRING, "r", SSP_NecessitySpec::REQUIRED, SSP_InOutSpec::S_OUT);
    const DC_ClassDefinitionPtr b =
        classWith("B", builtinObject(),
                  {methodOf("m", specsOf({ranged, out})), methodOf("m", specsOf({choice}))});
    // The arguments a and b are parameters of neither method, so both candidates are turned down
    // and each one leaves a hint.
    SSP_ParametersPtr call = args();
    call->insert(SSP_Variable("a", new SSP_Value_String("t")));
    call->insert(SSP_Variable("b", new SSP_Value_Integer(2)));
    found = lookup(b, "m", call);
    EXPECT_EQ(
        "70014/6[m(string a, integer b)]{B} 70014/5[m(integer x (1 - maxpos))]{B}:h "
        "70014/5[m(string s (\"p\", \"q\"))]{B}:h",
        found.reasons);
    EXPECT_FALSE(found.error);
}

TEST(DCMethodLookup, PrivateMethodsStopTheSearchAndAreNeverInherited) {
    const DC_ClassDefinitionPtr super =
        classWith("Super", builtinObject(),
                  {methodOf("m", specsOf({})), methodOf("p", specsOf({}), DC_AccessSpec::PRIVATE)});
    const DC_ClassDefinitionPtr sub =
        classWith("Sub", super, {methodOf("m", specsOf({}), DC_AccessSpec::PRIVATE)});
    const DC_ClassDefinitionPtr other = classWith("Other", builtinObject(), {});

    // Super has a public m that would fit, yet the private m of Sub ends the search there: an
    // outside caller gets a refusal, not the inherited method.
    Found found = lookup(sub, "m", args(), script(), other);
    EXPECT_EQ("70014/1[m]{Sub}", found.reasons);
    EXPECT_TRUE(found.error);
    // The class itself may call its private method.
    found = lookup(sub, "m", args(), script(), sub);
    EXPECT_EQ(sub->ownMethods()[0].get(), found.method.get());
    // A private method of the superclass, whoever calls.
    for (const DC_ClassDefinitionPtr& caller : {DC_ClassDefinitionPtr(), sub, super}) {
        found = lookup(sub, "p", args(), script(), caller);
        EXPECT_EQ("70014/1[p]{Super}", found.reasons);
        EXPECT_FALSE(found.method.ok());
    }
}

// The classes form the chain A, B, C, D, each derived from the one before. The protected method
// sits at the top, the search starts at B and the instance is a C, so the three roles can be told
// apart.
TEST(DCMethodLookup, ProtectedMethodsByTheCallersRelationToTheInstance) {
    const DC_ClassDefinitionPtr a = classWith(
        "A", builtinObject(), {methodOf("m", specsOf({dc_thisSpec()}), DC_AccessSpec::PROTECTED)});
    const DC_ClassDefinitionPtr b = classWith("B", a, {});
    const DC_ClassDefinitionPtr c = classWith("C", b, {});
    const DC_ClassDefinitionPtr d = classWith("D", c, {});
    // An empty reasons text also stands for "the method is found", so one column drives both
    // assertions in the loop.
    const struct {
        DC_ClassDefinitionPtr caller;
        const char* reasons;
    } cases[] = {
        {c, ""},               // the instance's class
        {d, ""},               // derives from it
        {a, "70014/2[m]{A}"},  // only a superclass of the instance's class
        {DC_ClassDefinitionPtr(), "70014/2[m]{A}"},
    };
    for (const auto& k : cases) {
        // The lookup starts at B; the instance (of C) decides the access.
        const Found found = lookup(b, "m", instanceArgs(c), script(), k.caller);
        EXPECT_EQ(k.reasons, found.reasons) << (k.caller.ok() ? k.caller->name().c_str() : "nil");
        // A first character of 0 means an empty text: the method must be present exactly when no
        // reason is expected.
        EXPECT_EQ(k.reasons[0] == 0, found.method.ok());
    }
    // A pointer to no instance counts as no instance: the lookup's class.
    SSP_ParametersPtr nowhere = args();
    nowhere->insert(SSP_Variable(dc_qd_this, new SSP_Value_Ptr()));
    // With B standing in for the instance's class, the caller B is that class itself and is
    // admitted.
    EXPECT_EQ("", lookup(b, "m", nowhere, script(), b).reasons);
}

TEST(DCMethodLookup, OwnMethodWinsAndAmbiguityAboveIsAWarning) {
    const DC_ClassDefinitionPtr super = classWith(
        "Super", builtinObject(), {methodOf("m", specsOf({})), methodOf("m", specsOf({}))});
    const DC_ClassDefinitionPtr sub = classWith("Sub", super, {methodOf("m", specsOf({}))});
    // The search goes on above Sub after its own m has fitted. The two equal methods of Super then
    // show up only as a warning, marked ":w", and the result stays usable.
    Found found = lookup(sub, "m", args());
    EXPECT_EQ(sub->ownMethods()[0].get(), found.method.get());
    EXPECT_EQ("70014/3[m]{Super}:w", found.reasons);
    EXPECT_FALSE(found.error);
    // Nothing in the class: the superclass's ambiguity is the error.
    const DC_ClassDefinitionPtr empty = classWith("Empty", super, {});
    found = lookup(empty, "m", args());
    EXPECT_EQ("70014/6[m()]{Empty} 70014/3[m]{Super}", found.reasons);
    EXPECT_TRUE(found.error);
    // A method inherited from two levels up is found after the nearer level.
    const DC_ClassDefinitionPtr top =
        classWith("Top", builtinObject(), {methodOf("t", specsOf({}))});
    // Neither Low nor Mid has methods of its own, so the search has to climb two levels to reach
    // t.
    const DC_ClassDefinitionPtr low = classWith("Low", classWith("Mid", top, {}), {});
    found = lookup(low, "t", args());
    EXPECT_EQ(top->ownMethods()[0].get(), found.method.get());
    EXPECT_EQ("", found.reasons);
}

TEST(DCMethodLookup, ConstructorsAndDestructorsOnlyInTheClassItself) {
    // The constructor's language is given as built-in, and the search for it below asks for
    // JavaScript, so the fallback between languages is exercised here as well.
    DC_ClassDefinitionPtr base = new BuiltinClass("Base");
    base->add(methodOf("constructor", specsOf({}), DC_AccessSpec::PUBLIC,
                       SSP_LanguageProps("builtin"), false));
    base->commit();
    // Without a default constructor above it, OnBase gets none of its own.
    DC_ClassDefinitionPtr onBase = new DC_ClassDefinition("OnBase");
    onBase->add(base);
    onBase->commit();
    DC_MethodPtr method;
    // A look-up object named like the helper function, which it hides for the rest of this test.
    // The searches here call the object directly.
    DC_MethodLookup lookup(onBase);
    // Base does have a fitting constructor, but a search started at OnBase must not reach up to
    // it, so the call is reported as not found in OnBase.
    EXPECT_EQ(
        "70014/6[constructor()]{OnBase}",
        reasonsOf(lookup.find_constructor(DC_ClassDefinitionPtr(), args(), script(), method)));
    EXPECT_FALSE(method.ok());
    DC_MethodLookup baseLookup(base);
    EXPECT_EQ("", reasonsOf(baseLookup.find_constructor(DC_ClassDefinitionPtr(), args(), script(),
                                                        method)));
    EXPECT_EQ(base->ownMethods()[0].get(), method.get());

    // No destructor: no reason and no method.
    const SSP_Value_Ptr instance(new DC_Ptr(onBase));
    EXPECT_EQ(
        "", reasonsOf(lookup.find_destructor(DC_ClassDefinitionPtr(), instance, script(), method)));
    // The variable still held Base's constructor from the search before, so this also checks that
    // a search without a result clears the caller's pointer.
    EXPECT_FALSE(method.ok());
    // A protected destructor with an unrelated caller: reported at once.
    const DC_ClassDefinitionPtr guarded =
        classWith("Guarded", builtinObject(),
                  {methodOf("destructor", specsOf({dc_thisSpec()}), DC_AccessSpec::PROTECTED)});
    const DC_ClassDefinitionPtr stranger = classWith("Stranger", builtinObject(), {});
    DC_MethodLookup guardedLookup(guarded);
    const SSP_Value_Ptr guardedInstance(new DC_Ptr(guarded));
    EXPECT_EQ("70014/2[destructor]{Guarded}", reasonsOf(guardedLookup.find_destructor(
                                                  stranger, guardedInstance, script(), method)));
    // The same look-up object answers again after a refusal: the class itself may call its
    // protected destructor.
    EXPECT_EQ("",
              reasonsOf(guardedLookup.find_destructor(guarded, guardedInstance, script(), method)));
    EXPECT_EQ(guarded->ownMethods()[0].get(), method.get());
}

// Committing the class generates a qd_get for each member. All of them share one name and differ
// in the member name they admit, so the value of the argument "name" decides which method fits.
TEST(DCMethodLookup, GeneratedAccessorsAdmitOneMemberEach) {
    DC_ClassDefinitionPtr cls = new DC_ClassDefinition("Pair");
    cls->add(builtinObject());
    for (const char* name : {"a", "b"}) {
        DC_MemberSpec member(SSP_TypeSpec(SSP_Type::T_STRING), name);
        member.access(DC_AccessSpec::PUBLIC);
        cls->add(member);
    }
    DC_MemberSpec hidden(SSP_TypeSpec(SSP_Type::T_STRING), "h");
    cls->add(hidden);  // private
    ASSERT_EQ("", reasonsOf(cls->commit()));
    for (int i = 0; i < 3; ++i) {
        SSP_ParametersPtr call = instanceArgs(cls);
        call->insert(SSP_Variable("name", new SSP_Value_String(i == 0 ? "a" : i == 1 ? "b" : "c")));
        const Found found = lookup(cls, "qd_get", call);
        if (i < 2) {
            // The getter of member i is expected at index 2 * i: "a" gives 0 and "b" gives 2.
            EXPECT_EQ(cls->ownMethods()[2 * i].get(), found.method.get()) << found.reasons;
        } else {
            EXPECT_FALSE(found.method.ok());
            // Position 0 means that the reasons begin with this text. What follows it, such as
            // hints, is left open.
            EXPECT_EQ(0u, found.reasons.find(
                              "70014/6[qd_get(QD_DC_API_Pointer qd_this, string name)]{Pair}"));
        }
    }
    SSP_ParametersPtr call = instanceArgs(cls);
    call->insert(SSP_Variable("name", new SSP_Value_String("h")));
    // The getter of a private member is itself private: refused for a nil caller, and found when
    // the class is the caller.
    EXPECT_EQ("70014/1[qd_get]{Pair}", lookup(cls, "qd_get", call).reasons);
    EXPECT_TRUE(lookup(cls, "qd_get", call, script(), cls).method.ok());
}

}  // namespace

namespace {

// One look-up serves call after call: each search starts from the class as
// it is and gives what a fresh look-up gives, whatever the search before
// found or refused.
TEST(DCMethodLookup, OneLookUpAnswersEveryCallAsAFreshOne) {
    const DC_ClassDefinitionPtr super = classWith(
        "Super", builtinObject(),
        {methodOf("m", specsOf({integerX()})), methodOf("p", specsOf({}), DC_AccessSpec::PRIVATE),
         methodOf("w", specsOf({})), methodOf("w", specsOf({}))});
    const DC_ClassDefinitionPtr sub = classWith("Sub", super, {methodOf("n", specsOf({}))});
    SSP_ParametersPtr withX = args();
    withX->insert(SSP_Variable("x", new SSP_Value_Integer(1)));
    // Calls that succeed stand between calls that fail in different ways: wrong arguments, a
    // private method of the superclass, an ambiguity above and an unknown name. Some calls come
    // twice, so they are repeated after different predecessors.
    const struct {
        const char* name;
        SSP_ParametersPtr arguments;
    } calls[] = {{"m", withX},  {"m", args()}, {"p", args()}, {"n", args()},
                 {"w", args()}, {"x", args()}, {"m", withX},  {"n", args()}};
    DC_MethodLookup shared(sub);
    // The second round also runs the first call after the last one, and every call on an object
    // that has already been through the whole table.
    for (int round = 0; round < 2; ++round) {
        for (const auto& call : calls) {
            const Found fresh = lookup(sub, call.name, call.arguments);
            DC_MethodPtr method;
            const ErrorPrivate again =
                shared.find(DC_ClassDefinitionPtr(), call.name, call.arguments, script(), method);
            EXPECT_EQ(fresh.reasons, reasonsOf(again)) << call.name;
            // Equal addresses, or nil on both sides: the shared object must find the very same
            // method, not just one like it.
            EXPECT_EQ(fresh.method.get(), method.get()) << call.name;
            EXPECT_EQ(fresh.error, again.error()) << call.name;
        }
    }
}

}  // namespace
