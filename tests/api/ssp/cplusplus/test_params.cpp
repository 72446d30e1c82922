/*
 * Tests how arguments are stored, checked against parameter definitions and compared between
 * methods. Values enter an SSP_Parameters list by name; an SSP_ParamSpec judges one of them, and
 * an SSP_ParamSpecs list judges a whole call. The check with two lists also fills the second one
 * with what the called function is to receive, sharing or copying values by direction. Failures
 * are compared as lists of reasons, each made of two numbers and its texts. The helpers write
 * types as plain numbers: 1 goes with string values and 2 with integers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/method.h"
#include "api/ssp/cplusplus/params.h"
#include "api/ssp/cplusplus/paramspec.h"
#include "api/ssp/cplusplus/paramspecs.h"
#include "api/ssp/cplusplus/signature.h"
#include "api/ssp/cplusplus/ssp_test_util.h"
#include "api/ssp/cplusplus/value_scalars.h"

namespace {

SSP_ValuePtr integer(int v) {
    return new SSP_Value_Integer(v);
}
SSP_ValuePtr text(const char* v) {
    return new SSP_Value_String(RString(v));
}
// The cast is unchecked: the value must be present and must be an integer.
int intOf(const SSP_ValuePtr& v) {
    return static_cast<SSP_Value_Integer&>(*v).value();
}

// The names in positional order. The loop ends at the first index for which get() returns false,
// which is the one after the last entry.
std::vector<std::string> positions(const SSP_Parameters& list) {
    std::vector<std::string> names;
    RString name;
    SSP_ValuePtr value;
    for (int i = 0; list.get(i, name, value); ++i) names.push_back(name.c_str());
    return names;
}

// --- argument lists ---------------------------------------------------

TEST(SSPParameters, InsertRemoveAndPositions) {
    SSP_Parameters list;
    EXPECT_FALSE(list.insert(SSP_Variable("b", integer(1))).error());
    EXPECT_FALSE(list.insert(SSP_Variable("a", integer(2))).error());
    EXPECT_FALSE(list.insert(SSP_Variable("c", integer(3))).error());
    // Entries keep the order of insertion, not that of their names.
    EXPECT_EQ((std::vector<std::string>{"b", "a", "c"}), positions(list));
    // A second insert under the same name is refused and changes nothing: "a" still holds 2 below,
    // not 9.
    EXPECT_TRUE(hasReasons(list.insert(SSP_Variable("a", integer(9))), {{50015, 1, "a"}}));
    SSP_Variable a;
    ASSERT_FALSE(list.get("a", a).error());
    EXPECT_EQ(2, intOf(a.value()));
    EXPECT_FALSE(list.remove("c").error());
    // Removing an entry may reorder the rest: b, a, c becomes a, b. Positions read before a
    // removal cannot be used after it.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), positions(list));
    EXPECT_TRUE(hasReasons(list.remove("c"), {{50015, 2, "c"}}));
    // Names are bytes: "A" and "a" are two.
    EXPECT_FALSE(list.insert(SSP_Variable("A", integer(4))).error());
    EXPECT_EQ(3, list.count());

    RString name("untouched");
    SSP_ValuePtr value;
    // Both ends are tested, -1 and count(). A get() that returns false must leave its output
    // arguments alone.
    EXPECT_FALSE(list.get(-1, name, value));
    EXPECT_FALSE(list.get(list.count(), name, value));
    EXPECT_STREQ("untouched", name.c_str());
}

TEST(SSPParameters, ValuesAreSharedAndAssignedInPlace) {
    SSP_Parameters list;
    ASSERT_FALSE(list.insert(SSP_Variable("x", text("old"))).error());
    ASSERT_FALSE(list.insert(SSP_Variable("none", SSP_ValuePtr())).error());
    SSP_Variable earlier;
    ASSERT_FALSE(list.get("x", earlier).error());
    // The new text is written into the existing value object, so the variable fetched earlier sees
    // it too.
    EXPECT_FALSE(list.setValue("x", SSP_Value_String(RString("new"))).error());
    EXPECT_STREQ("new", static_cast<SSP_Value_String&>(*earlier.value()).value().c_str());
    // A value of another type is refused, and the old text stays in place.
    EXPECT_TRUE(hasReasons(list.setValue("x", SSP_Value_Integer(1)), {{50013, 1, "integer"}}));
    EXPECT_STREQ("new", static_cast<SSP_Value_String&>(*earlier.value()).value().c_str());

    SSP_Value_Integer out(0);
    // An entry without a value and a missing entry are told apart: sub-number 3 for the first and
    // 2 for the second.
    EXPECT_TRUE(hasReasons(list.getValue("none", out), {{50015, 3, "none"}}));
    EXPECT_TRUE(hasReasons(list.getValue("absent", out), {{50015, 2, "absent"}}));
    // An entry that has no value yet has no type to clash with, so it accepts the integer.
    EXPECT_FALSE(list.setValue("none", SSP_Value_Integer(7)).error());
    EXPECT_FALSE(list.getValue("none", out).error());
    EXPECT_EQ(7, out.value());
    // The positional copy got the same value.
    RString name;
    SSP_ValuePtr value;
    ASSERT_TRUE(list.get(1, name, value));
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(7, intOf(value));
}

TEST(SSPParameters, SortByOrderNumber) {
    SSP_Parameters list;
    const char* names[] = {"c", "a", "b"};
    // Here c has 3, a has 1 and b has 2, so sorting gives a, b, c, which is neither the order of
    // insertion nor its reverse.
    const int orders[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        SSP_Variable v(names[i], integer(i));
        v.order(orders[i]);
        ASSERT_FALSE(list.insert(v).error());
    }
    list.sort();
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), positions(list));
}

// --- parameters -------------------------------------------------------

SSP_ParamSpec spec(const char* name, int type, int direction = 0) {
    SSP_ParamSpec s;
    s.name(name);
    s.type(SSP_TypeSpec(type));
    SSP_InOutSpec d;
    d.direction = direction;
    s.inout(d);
    return s;
}

// Works on its own copy of the parameter, so it can wrap a temporary such as spec("p", 2).
SSP_ParamSpec optional(SSP_ParamSpec s) {
    SSP_NecessitySpec n;
    n.given = true;
    n.necessity = SSP_NecessitySpec::OPTIONAL;
    s.necessity(n);
    return s;
}

SSP_EnumSpec enumOf(int type, std::initializer_list<SSP_ValuePtr> values) {
    SSP_EnumSpec e{SSP_TypeSpec(type)};
    for (const SSP_ValuePtr& v : values) EXPECT_FALSE(e.add(SSP_NamedValue(v, {})).error());
    return e;
}

// An integer range with both bounds included: rangeOf(1, 4) admits 4, rangeOf(1, 3) does not.
SSP_RangeSpec rangeOf(int lower, int upper) {
    SSP_RangeSpec r{SSP_TypeSpec(2)};
    EXPECT_FALSE(r.setLower(integer(lower)).error());
    EXPECT_FALSE(r.setUpper(integer(upper)).error());
    return r;
}

// Each case breaks one rule of a parameter definition without any arguments: a missing name, an
// optional out or inout parameter, values or ranges of another type, and values that contradict
// each other.
TEST(SSPParamSpecValidate, ReasonTable) {
    EXPECT_TRUE(hasReasons(spec("", 2).validate(), {{50016, 1}}));
    EXPECT_TRUE(hasReasons(optional(spec("p", 2, 1)).validate(), {{50016, 4, "p"}}));
    EXPECT_TRUE(hasReasons(optional(spec("p", 2, 2)).validate(), {{50016, 5, "p"}}));

    SSP_ParamSpec wrongEnum = spec("p", 2);
    wrongEnum.values(enumOf(1, {text("a")}));
    EXPECT_TRUE(hasReasons(wrongEnum.validate(), {{50016, 13, "string"}}));
    SSP_RangeSpec stringRange{SSP_TypeSpec(1)};
    ASSERT_FALSE(stringRange.setLower(text("a")).error());
    // Now the values and the range both have the wrong type. Both reasons are expected, so
    // validate() goes on after the first one.
    wrongEnum.range(stringRange);
    EXPECT_TRUE(hasReasons(wrongEnum.validate(), {{50016, 13, "string"}, {50016, 14, "string"}}));

    SSP_ParamSpec enumOutsideRange = spec("p", 2);
    // The allowed value 3 lies outside the range 1 to 2; one such value is enough to reject the
    // definition.
    enumOutsideRange.values(enumOf(2, {integer(1), integer(2), integer(3)}));
    enumOutsideRange.range(rangeOf(1, 2));
    EXPECT_TRUE(hasReasons(enumOutsideRange.validate(), {{50016, 15, "p"}}));

    SSP_ParamSpec defaultOutsideEnum = spec("p", 2);
    defaultOutsideEnum.values(enumOf(2, {integer(1), integer(2)}));
    defaultOutsideEnum.def(SSP_DefaultSpec(integer(3)));
    EXPECT_TRUE(hasReasons(defaultOutsideEnum.validate(), {{50016, 9, "p"}}));

    SSP_ParamSpec defaultOutsideRange = spec("p", 2);
    defaultOutsideRange.range(rangeOf(1, 2));
    defaultOutsideRange.def(SSP_DefaultSpec(integer(5)));
    EXPECT_TRUE(hasReasons(defaultOutsideRange.validate(), {{50016, 10, "p"}}));
}

TEST(SSPParamSpecValidate, DefaultMakesOptionalUnlessRequiredWasStated) {
    SSP_ParamSpec s = spec("p", 2);
    s.def(SSP_DefaultSpec(integer(5)));
    // validate() is more than a test: afterwards the definition itself says that the parameter is
    // optional, which the next two lines read back.
    EXPECT_FALSE(s.validate().error());
    EXPECT_TRUE(s.necessity().given);
    EXPECT_EQ(SSP_NecessitySpec::OPTIONAL, s.necessity().necessity);

    SSP_ParamSpec required = spec("p", 2);
    SSP_NecessitySpec n;
    // Only the flag is set. The test relies on a new SSP_NecessitySpec meaning REQUIRED, so the
    // default value must not turn this parameter into an optional one.
    n.given = true;
    required.necessity(n);
    required.def(SSP_DefaultSpec(integer(5)));
    EXPECT_FALSE(required.validate().error());
    EXPECT_EQ(SSP_NecessitySpec::REQUIRED, required.necessity().necessity);
}

TEST(SSPParamSpecCheck, IncomingArguments) {
    SSP_Parameters empty;
    // A missing argument is an error for in and for inout, each with its own sub-number. It is no
    // error for out, nor for an optional in parameter.
    EXPECT_TRUE(hasReasons(spec("p", 2).check(empty), {{50016, 8, "p"}}));
    EXPECT_FALSE(spec("p", 2, 1).check(empty).error());
    EXPECT_TRUE(hasReasons(spec("p", 2, 2).check(empty), {{50016, 7, "p"}}));
    EXPECT_FALSE(optional(spec("p", 2)).check(empty).error());

    SSP_Parameters withText;
    ASSERT_FALSE(withText.insert(SSP_Variable("p", text("x"))).error());
    EXPECT_TRUE(hasReasons(spec("p", 2).check(withText), {{50016, 17, "integer", "string"}}));
    SSP_ParamSpec pointer = spec("p", 12);
    // Sets the type again, this time with a class name, because the reason must show the expected
    // type together with its class in parentheses.
    pointer.type(SSP_TypeSpec(12, "Collection"));
    EXPECT_TRUE(hasReasons(pointer.check(withText),
                           {{50016, 17, "QD_DC_API_Pointer(Collection)", "string"}}));

    SSP_Parameters withFour;
    ASSERT_FALSE(withFour.insert(SSP_Variable("p", integer(4))).error());
    SSP_ParamSpec enumerated = spec("p", 2);
    enumerated.values(enumOf(2, {integer(1), integer(2)}));
    EXPECT_TRUE(hasReasons(enumerated.check(withFour), {{50016, 11, "p"}}));
    SSP_ParamSpec ranged = spec("p", 2);
    ranged.range(rangeOf(1, 3));
    EXPECT_TRUE(hasReasons(ranged.check(withFour), {{50016, 12, "p"}}));
    ranged.range(rangeOf(1, 4));
    EXPECT_FALSE(ranged.check(withFour).error());
}

// These definitions break the rule against optional out and inout parameters, and validate() was
// never called on them. The check has to report that itself and must put nothing into the second
// list.
TEST(SSPParamSpecCheck, UnvalidatedOptionalOutIsAReasonNotAnAbort) {
    SSP_Parameters in, out;
    EXPECT_TRUE(hasReasons(optional(spec("p", 2, 1)).check(in), {{50016, 4, "p"}}));
    EXPECT_TRUE(hasReasons(optional(spec("p", 2, 2)).check(in, out), {{50016, 5, "p"}}));
    EXPECT_EQ(0, out.count());
}

TEST(SSPParamSpecCheck, DirectionsShareOrCopyValues) {
    SSP_Parameters in, out;
    ASSERT_FALSE(in.insert(SSP_Variable("a", integer(1))).error());
    ASSERT_FALSE(in.insert(SSP_Variable("c", integer(3))).error());
    // One parameter for each direction: a is in, b is out and c is inout. The caller supplies a
    // and c but not b.
    SSP_ParamSpec a = spec("a", 2, 0), b = spec("b", 2, 1), c = spec("c", 2, 2);
    a.order(3);
    b.order(1);
    c.order(2);
    ASSERT_FALSE(a.check(in, out).error());
    ASSERT_FALSE(b.check(in, out).error());
    ASSERT_FALSE(c.check(in, out).error());

    // in: the function works on its own copy.
    ASSERT_FALSE(out.setValue("a", SSP_Value_Integer(10)).error());
    SSP_Value_Integer read;
    ASSERT_FALSE(in.getValue("a", read).error());
    EXPECT_EQ(1, read.value());
    // out: entered into both lists, sharing one fresh value.
    ASSERT_TRUE(in.contains("b"));
    // The caller never supplied b. The check created the entry, and what the function writes there
    // reaches the caller.
    ASSERT_FALSE(out.setValue("b", SSP_Value_Integer(20)).error());
    ASSERT_FALSE(in.getValue("b", read).error());
    EXPECT_EQ(20, read.value());
    // inout: the caller's value itself.
    ASSERT_FALSE(out.setValue("c", SSP_Value_Integer(30)).error());
    ASSERT_FALSE(in.getValue("c", read).error());
    EXPECT_EQ(30, read.value());
    SSP_Variable v;
    ASSERT_FALSE(out.get("a", v).error());
    // The order number of the definition is carried over to the variable that the function
    // receives.
    EXPECT_EQ(3, v.order());
}

TEST(SSPParamSpecCheck, OptionalInGetsACopyOfTheDefault) {
    SSP_ParamSpec s = optional(spec("p", 2));
    const SSP_ValuePtr five = integer(5);
    s.def(SSP_DefaultSpec(five));
    SSP_Parameters in, out;
    // An entry that has a name but no value counts as an argument not given, so the default
    // applies.
    ASSERT_FALSE(in.insert(SSP_Variable("p", SSP_ValuePtr())).error());
    ASSERT_FALSE(s.check(in, out).error());
    EXPECT_FALSE(in.contains("p"));  // the entry without value was removed
    SSP_Variable v;
    ASSERT_FALSE(out.get("p", v).error());
    EXPECT_EQ(5, intOf(v.value()));
    // The addresses must differ: if the function changed a shared value, it would change the
    // default for later calls.
    EXPECT_NE(five.get(), v.value().get());
    // Without a default the parameter is simply absent.
    SSP_Parameters in2, out2;
    ASSERT_FALSE(optional(spec("q", 2)).check(in2, out2).error());
    EXPECT_EQ(0, out2.count());
}

TEST(SSPParamSpecMatch, ComparesTypeNameValuesRangeAndDefault) {
    SSP_ParamSpec a = spec("p", 2), b = spec("p", 2);
    // Captions and order numbers are set on one side only, and the two parameters must still
    // match.
    SSP_CaptionSpec captions;
    ASSERT_FALSE(captions.add(SSP_Caption("en", "P")).error());
    b.captions(captions);
    b.order(9);
    EXPECT_FALSE(SSP_ParamSpec::match(a, b).error());
    EXPECT_TRUE(hasReasons(SSP_ParamSpec::match(a, spec("q", 2)), {{50060, 1}}));
    EXPECT_TRUE(hasReasons(SSP_ParamSpec::match(a, spec("p", 1)), {{50017, 3}}));
    a.def(SSP_DefaultSpec(integer(1)));
    // A default on one side only is a mismatch, and so are two different defaults. Equal values in
    // separate objects match, so the comparison is by value.
    EXPECT_TRUE(hasReasons(SSP_ParamSpec::match(a, b), {{50016, 16}}));
    b.def(SSP_DefaultSpec(integer(2)));
    EXPECT_TRUE(hasReasons(SSP_ParamSpec::match(a, b), {{50016, 16}}));
    b.def(SSP_DefaultSpec(integer(1)));
    EXPECT_FALSE(SSP_ParamSpec::match(a, b).error());
    // The type, name and default agree again here; the allowed values on one side alone bring the
    // mismatch back.
    b.values(enumOf(2, {integer(1)}));
    EXPECT_TRUE(hasReasons(SSP_ParamSpec::match(a, b), {{50016, 16}}));
}

// --- the ordered list -------------------------------------------------

std::vector<std::string> order(const SSP_ParamSpecs& specs) {
    std::vector<std::string> names;
    SSP_ParamSpec s;
    for (int i = 0; specs.get(i, s); ++i) names.push_back(s.name().c_str());
    return names;
}

// Each pair gives a name and an order number. Every entry is an integer out parameter, so only
// names and order numbers vary between lists.
SSP_ParamSpecs listOf(std::initializer_list<std::pair<const char*, int>> specs) {
    SSP_ParamSpecs list;
    for (const auto& entry : specs) {
        SSP_ParamSpec s = spec(entry.first, 2, 1);
        s.order(entry.second);
        EXPECT_FALSE(list.add(s).error());
    }
    return list;
}

TEST(SSPParamSpecs, AddGetAndSort) {
    SSP_ParamSpecs list = listOf({{"a", 3}, {"b", 1}, {"c", 2}});
    EXPECT_TRUE(hasReasons(list.add(spec("a", 2)).impl_(), {{50018, 1, "a"}}));
    // Names differ by case here as well, so "A" is accepted beside "a" and brings the count to 4.
    EXPECT_FALSE(list.add(spec("A", 2)).error());
    EXPECT_EQ(4, list.count());
    SSP_ParamSpec untouched = spec("kept", 1);
    EXPECT_FALSE(list.get(-1, untouched));
    EXPECT_FALSE(list.get(list.count(), untouched));
    EXPECT_STREQ("kept", untouched.name().c_str());

    SSP_ParamSpecs sorted = listOf({{"a", 3}, {"b", 1}, {"c", 2}});
    sorted.sort();
    EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), order(sorted));
    // Equal orders are not kept in declaration order.
    SSP_ParamSpecs three = listOf({{"A", 0}, {"B", 0}, {"C", 0}});
    three.sort();
    // The exact order after sorting is pinned, not just some order: A, B, C with equal numbers
    // gives C, A, B; four entries give C, D, A, B; two stay as they were. A stable sort would fail
    // these lines.
    EXPECT_EQ((std::vector<std::string>{"C", "A", "B"}), order(three));
    SSP_ParamSpecs four = listOf({{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}});
    four.sort();
    EXPECT_EQ((std::vector<std::string>{"C", "D", "A", "B"}), order(four));
    SSP_ParamSpecs two = listOf({{"A", 0}, {"B", 0}});
    two.sort();
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), order(two));

    SSP_ParamSpecs copy(sorted);
    // Removing from the copy must leave the source alone, which still has 3 entries below. The
    // second removal returns false because the name is gone.
    EXPECT_TRUE(copy.remove("c"));
    EXPECT_FALSE(copy.remove("c"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), order(copy));
    EXPECT_EQ(3, sorted.count());
}

TEST(SSPParamSpecs, CheckReportsEveryUnknownNameFirst) {
    SSP_ParamSpecs list;
    ASSERT_FALSE(list.add(spec("x", 2)).error());
    ASSERT_FALSE(list.add(spec("y", 2)).error());
    SSP_Parameters in;
    ASSERT_FALSE(in.insert(SSP_Variable("u", integer(1))).error());
    ASSERT_FALSE(in.insert(SSP_Variable("v", integer(1))).error());
    // The arguments x and y are missing too, but with one list the unknown names are all that is
    // reported.
    EXPECT_TRUE(hasReasons(list.check(in).impl_(), {{50018, 2, "u"}, {50018, 2, "v"}}));
    // With out: only the first parameter is checked after an unknown name.
    SSP_Parameters out;
    // Only the missing x is added to the reasons; y is missing as well and goes unmentioned.
    EXPECT_TRUE(hasReasons(list.check(in, out).impl_(),
                           {{50018, 2, "u"}, {50018, 2, "v"}, {50016, 8, "x"}}));

    SSP_Parameters good, received;
    ASSERT_FALSE(good.insert(SSP_Variable("x", integer(1))).error());
    ASSERT_FALSE(good.insert(SSP_Variable("y", integer(2))).error());
    EXPECT_FALSE(list.check(good).error());
    EXPECT_FALSE(list.check(good, received).error());
    EXPECT_EQ(2, received.count());
}

TEST(SSPParamSpecs, Match) {
    EXPECT_FALSE(SSP_ParamSpecs().match(SSP_ParamSpecs()).error());
    // Parameters are paired by name, so the order in which they were added does not matter.
    EXPECT_FALSE(listOf({{"a", 1}, {"b", 2}}).match(listOf({{"b", 2}, {"a", 1}})).error());
    EXPECT_TRUE(
        hasReasons(listOf({{"a", 1}}).match(listOf({{"a", 1}, {"b", 2}})).impl_(), {{50018, 3}}));
    EXPECT_TRUE(hasReasons(listOf({{"a", 1}}).match(listOf({{"b", 1}})).impl_(), {{50018, 3}}));
    SSP_ParamSpecs text;
    ASSERT_FALSE(text.add(spec("a", 1, 1)).error());
    // The parameter's own mismatch comes first, followed by the reason for the list as a whole.
    EXPECT_TRUE(hasReasons(listOf({{"a", 1}}).match(text).impl_(), {{50017, 3}, {50018, 3}}));
}

// --- method signatures ------------------------------------------------

SSP_LanguageProps language(const char* name, const char* version = "", const char* context = "") {
    SSP_LanguageProps props(name);
    props.setVersion(version);
    props.setContext(context);
    return props;
}

// The signatures are compared in a fixed order: class, method name, language, context, then
// parameters. Each expected result holds only the first difference, so moving a comparison would
// change the reasons.
TEST(DCMethodSignature, MatchOrder) {
    const SSP_ParamSpecs params = listOf({{"a", 1}});
    const DC_MethodSignature base("A", "m", language("javascript", "1.3"), params);
    // The versions 1.3 and 1.5 differ and the signatures still match: the version takes no part in
    // the comparison.
    EXPECT_FALSE(
        base.match(DC_MethodSignature("A", "m", language("javascript", "1.5"), params)).error());
    // Class, method and language all differ here, and only the class is reported.
    EXPECT_TRUE(hasReasons(base.match(DC_MethodSignature("B", "n", language("builtin"), params)),
                           {{50078, 1, "A", "B"}}));
    EXPECT_TRUE(hasReasons(base.match(DC_MethodSignature("A", "n", language("javascript"), params)),
                           {{50078, 2, "m", "n"}}));
    EXPECT_TRUE(hasReasons(base.match(DC_MethodSignature("A", "m", language("builtin"), params)),
                           {{50078, 3, "javascript", "builtin"}}));
    // The base signature names no context and is reported as "core", so it does not match one
    // written for "qdjs".
    EXPECT_TRUE(hasReasons(
        base.match(DC_MethodSignature("A", "m", language("javascript", "", "qdjs"), params)),
        {{50078, 4, "core", "qdjs"}}));
    EXPECT_TRUE(
        base.match(DC_MethodSignature("A", "m", language("javascript"), SSP_ParamSpecs())).error());
}

// A function that is never run: the signature needs only its definition.
struct NoBody : SSP_Function {
    using SSP_Function::SSP_Function;
    ErrorPrivate execute_(DC_API_Private&, SSP_ParametersPtr&) override { return ErrorPrivate(); }
};

// Puts itself into the committed state in its constructor, without going through commit(), so the
// signature test needs neither a superclass nor any members.
struct CommittedClass : DC_ClassDefinition {
    explicit CommittedClass(const RString& name) : DC_ClassDefinition(name) {
        state_set_(COMMITTED);
    }
};

TEST(DCMethodSignature, FromAMethodOfACommittedClass) {
    SSP_FunctionDefinitionPtr definition = new SSP_FunctionDefinition;
    definition->setLanguage(language("javascript", "1.3", "qdjs"))
        .setParamSpecs(listOf({{"a", 1}}));
    DC_Method method("show", DC_AccessSpec::PUBLIC, new NoBody(definition), SSP_CaptionSpec(),
                     false);
    CommittedClass owner("Document");
    // This has to come before the signature is built, which takes its class name from the method's
    // class.
    method.set_class_(&owner);
    const DC_MethodSignature signature(method);
    EXPECT_STREQ("Document", signature.className().c_str());
    EXPECT_STREQ("show", signature.methodName().c_str());
    EXPECT_STREQ("1.3", signature.version().c_str());
    EXPECT_STREQ("qdjs", signature.context().c_str());
    EXPECT_EQ(1, signature.paramSpecs().count());
    // The definition's only parameter is a, with none for an instance, and the method counts as
    // static.
    EXPECT_TRUE(method.isStatic());
}

}  // namespace
