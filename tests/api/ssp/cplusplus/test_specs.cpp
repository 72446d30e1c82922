#include <gtest/gtest.h>

#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/defaultspec.h"
#include "api/ssp/cplusplus/enumspec.h"
#include "api/ssp/cplusplus/paramvocab.h"
#include "api/ssp/cplusplus/rangespec.h"
#include "api/ssp/cplusplus/ssp_test_util.h"
#include "api/ssp/cplusplus/typespec.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_scalars.h"

namespace {

SSP_ValuePtr integer(int v) {
    return new SSP_Value_Integer(v);
}
SSP_ValuePtr text(const char* v) {
    return new SSP_Value_String(RString(v));
}

// --- types ------------------------------------------------------------

TEST(SSPTypeSpec, MatchReasonsByOwnType) {
    // Reason code by own type: 1..10 give code+1, the language string 21,
    // 12..17 give code.
    const int expected[18] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 21, 12, 13, 14, 15, 16, 17};
    for (int own = 1; own <= 17; ++own) {
        const int other = own == 2 ? 3 : 2;
        EXPECT_TRUE(hasReasons(SSP_TypeSpec::match(own, other), {{50017, expected[own]}})) << own;
        EXPECT_FALSE(SSP_TypeSpec::match(own, own).error()) << own;
    }
    EXPECT_TRUE(hasReasons(SSP_TypeSpec::match(11, 2), {{50017, 21}}));
    EXPECT_TRUE(hasReasons(SSP_TypeSpec::match(2, 11), {{50017, 3}}));
}

TEST(SSPTypeSpec, ClassNamesOfPointers) {
    const SSP_TypeSpec collection(12, "Collection"), document(12, "Document");
    EXPECT_TRUE(hasReasons(SSP_TypeSpec::match(collection, document), {{50017, 18}}));
    EXPECT_FALSE(SSP_TypeSpec::match(collection, SSP_TypeSpec(12, "Collection")).error());
    // Different codes: no class-name reason on top.
    EXPECT_TRUE(
        hasReasons(SSP_TypeSpec::match(collection, SSP_TypeSpec(2, "Document")), {{50017, 12}}));
    EXPECT_FALSE(SSP_TypeSpec(12).validate().error());
    EXPECT_FALSE(collection.validate().error());
    EXPECT_TRUE(hasReasons(SSP_TypeSpec(1, "Collection").validate(),
                           {{50017, 19, "string", "Collection"}}));
    EXPECT_TRUE(collection == SSP_TypeSpec(12, "Collection"));
    EXPECT_FALSE(collection == document);
}

TEST(SSPTypeSpec, FactoryMakesAFreshDefaultEachTime) {
    const SSP_TypeSpec spec(2);
    const SSP_ValuePtr a = spec.value(), b = spec.value();
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(0, static_cast<SSP_Value_Integer&>(*a).value());
    EXPECT_STREQ("", static_cast<SSP_Value_String&>(*SSP_TypeSpec(1).value()).value().c_str());
    EXPECT_FALSE(static_cast<SSP_Value_Boolean&>(*SSP_TypeSpec(4).value()).value());
    EXPECT_EQ(0.0, static_cast<SSP_Value_Float&>(*SSP_TypeSpec(3).value()).value());
    EXPECT_FALSE(static_cast<SSP_Value_QD_API_Error&>(*SSP_TypeSpec(9).value()).value().error());
}

TEST(SSPTypeSpecDeath, UndefinedIsFatal) {
    EXPECT_DEATH(SSP_TypeSpec().value(),
                 "SSP_TypeSpec::value\\(\\): cannot create a value of undefined type");
    EXPECT_DEATH(SSP_TypeSpec(18).value(), "SSP_TypeSpec::value\\(\\): should not get here");
    EXPECT_DEATH(SSP_TypeSpec::match(SSP_TypeSpec(), SSP_TypeSpec(2)),
                 "\\(SSP_TypeSpec::\\)_match\\(\\): UNDEF is not a valid type here");
}

// --- captions ---------------------------------------------------------

TEST(SSPCaptionSpec, OnePerLanguageInCodeOrder) {
    SSP_CaptionSpec captions;
    EXPECT_FALSE(captions.add(SSP_Caption("en", "Title")).error());
    EXPECT_FALSE(captions.add(SSP_Caption("de", "Titel")).error());
    EXPECT_FALSE(captions.add(SSP_Caption("fr", "Titre")).error());
    EXPECT_TRUE(hasReasons(captions.add(SSP_Caption("en", "Other")), {{50026, 1, "en"}}));
    ASSERT_EQ(3, captions.count());
    const char* order[] = {"de", "en", "fr"};
    for (int i = 0; i < 3; ++i) {
        SSP_Caption c;
        ASSERT_TRUE(captions.element(i, c));
        EXPECT_STREQ(order[i], c.language.c_str());
    }
    SSP_Caption untouched("xx", "kept");
    EXPECT_FALSE(captions.element(3, untouched));
    EXPECT_FALSE(captions.element(-1, untouched));
    EXPECT_STREQ("kept", untouched.text.c_str());
    SSP_Caption en;
    ASSERT_TRUE(captions.get(QDLanguage("en"), en));
    EXPECT_STREQ("Title", en.text.c_str());
    EXPECT_FALSE(captions.contains(QDLanguage("it")));

    SSP_CaptionSpec copy(captions);
    EXPECT_FALSE(copy.add(SSP_Caption("it", "Titolo")).error());
    EXPECT_EQ(4, copy.count());
    EXPECT_EQ(3, captions.count());
}

// --- defaults ---------------------------------------------------------

TEST(SSPDefaultSpec, LiteralOrSharedZero) {
    const SSP_DefaultSpec none;
    SSP_DefaultSpec member;
    member.fill_member("count");
    EXPECT_EQ(&none.value(), &member.value());
    EXPECT_EQ(0, static_cast<SSP_Value_Integer&>(none.value()).value());
    const SSP_ValuePtr five = integer(5);
    const SSP_DefaultSpec literal(five);
    EXPECT_EQ(five.get(), &literal.value());
    EXPECT_EQ(&literal.value(), &literal.value());
    const SSP_DefaultSpec copied(*five);
    EXPECT_NE(five.get(), &copied.value());

    // An empty name leaves it without default, so a fill may follow.
    SSP_DefaultSpec late;
    late.fill_member("");
    late.fill_member("count");
    EXPECT_STREQ("count", late.fillMember().c_str());
}

TEST(SSPDefaultSpecDeath, SecondFillIsFatal) {
    SSP_DefaultSpec spec;
    spec.fill_member("count");
    EXPECT_DEATH(spec.fill_system("Title"),
                 "SSP_DefaultSpec::fill_system\\(const RString&\\): already initialized with a "
                 "fill_member");
    SSP_DefaultSpec literal(integer(1));
    EXPECT_DEATH(literal.fill_member("x"),
                 "SSP_DefaultSpec::fill_member\\(const RString&\\): already initialized with a "
                 "value");
    EXPECT_DEATH(SSP_DefaultSpec{SSP_ValuePtr()}, "passed nil value");
}

// --- enumerations -----------------------------------------------------

SSP_EnumSpec integers(std::initializer_list<int> values) {
    SSP_EnumSpec spec(SSP_TypeSpec(2));
    for (int v : values) EXPECT_FALSE(spec.add(SSP_NamedValue(integer(v), {})).error());
    return spec;
}

TEST(SSPEnumSpec, AddElementAndMatch) {
    SSP_EnumSpec spec(SSP_TypeSpec(2));
    EXPECT_FALSE(spec.add(SSP_NamedValue(integer(1), {})).error());
    EXPECT_FALSE(spec.add(SSP_NamedValue(integer(2), {})).error());
    EXPECT_TRUE(hasReasons(spec.add(SSP_NamedValue(integer(2), {})), {{50029, 2}}));
    EXPECT_TRUE(hasReasons(spec.add(SSP_NamedValue(text("x"), {})), {{50029, 1, "string"}}));
    EXPECT_EQ(2, spec.count());

    bool found = true;
    EXPECT_FALSE(spec.element(*integer(3), found).error());
    EXPECT_FALSE(found);
    EXPECT_FALSE(spec.element(*integer(2), found).error());
    EXPECT_TRUE(found);
    // A comparison error stops the walk and is returned.
    EXPECT_TRUE(hasReasons(spec.element(*text("1"), found), {{50014, 2, "string"}}));
    EXPECT_FALSE(found);

    EXPECT_TRUE(integers({1, 2, 3}) == integers({3, 1, 2}));
    EXPECT_FALSE(integers({1, 2}) == integers({1, 2, 3}));
    EXPECT_FALSE(SSP_EnumSpec::match(integers({1, 2}), integers({2, 1})).error());
    EXPECT_TRUE(hasReasons(SSP_EnumSpec::match(integers({1, 2}), integers({1, 3})), {{50029, 3}}));
    SSP_EnumSpec strings(SSP_TypeSpec(1));
    EXPECT_TRUE(hasReasons(SSP_EnumSpec::match(integers({1}), strings), {{50017, 3}}));

    SSP_ValuePtr value;
    SSP_CaptionSpec captions;
    EXPECT_TRUE(spec.get(1, value, captions));
    EXPECT_EQ(2, static_cast<SSP_Value_Integer&>(*value).value());
    EXPECT_FALSE(spec.get(2, value, captions));
    EXPECT_FALSE(spec.get(-1, value, captions));
}

// --- ranges -----------------------------------------------------------

SSP_RangeSpec integerRange(const SSP_ValuePtr& lower, const SSP_ValuePtr& upper) {
    SSP_RangeSpec range(SSP_TypeSpec(2));
    if (lower.ok()) {
        EXPECT_FALSE(range.setLower(lower).error());
    }
    if (upper.ok()) {
        EXPECT_FALSE(range.setUpper(upper).error());
    }
    return range;
}

TEST(SSPRangeSpec, ValidationAndInclusiveMembership) {
    EXPECT_TRUE(hasReasons(integerRange(integer(5), integer(3)).validate(), {{50054, 1}}));
    EXPECT_FALSE(integerRange(integer(3), integer(3)).validate().error());
    EXPECT_FALSE(integerRange(integer(3), nullptr).validate().error());
    EXPECT_TRUE(hasReasons(SSP_RangeSpec(SSP_TypeSpec(7)).validate(),
                           {{50050, 5}, {50054, 2, "QD_API_Content"}}));
    EXPECT_TRUE(
        hasReasons(SSP_RangeSpec(SSP_TypeSpec(4)).validate(), {{50024, 4}, {50054, 2, "boolean"}}));

    const SSP_RangeSpec oneToTen = integerRange(integer(1), integer(10));
    const struct {
        int value;
        bool inside;
    } cases[] = {{0, false}, {1, true}, {10, true}, {11, false}, {5, true}};
    for (const auto& c : cases) {
        bool inside = !c.inside;
        EXPECT_FALSE(oneToTen.element(*integer(c.value), inside).error());
        EXPECT_EQ(c.inside, inside) << c.value;
    }
    bool inside = false;
    EXPECT_FALSE(integerRange(integer(1), nullptr).element(*integer(2000000000), inside).error());
    EXPECT_TRUE(inside);
    EXPECT_FALSE(integerRange(nullptr, integer(1)).element(*integer(-7), inside).error());
    EXPECT_TRUE(inside);
    // A comparison error keeps the flag as it was.
    inside = true;
    EXPECT_TRUE(oneToTen.element(*text("5"), inside).error());
    EXPECT_TRUE(inside);
}

TEST(SSPRangeSpec, Match) {
    EXPECT_FALSE(SSP_RangeSpec::match(integerRange(integer(1), integer(2)),
                                      integerRange(integer(1), integer(2)))
                     .error());
    EXPECT_TRUE(hasReasons(SSP_RangeSpec::match(integerRange(integer(1), integer(2)),
                                                integerRange(integer(1), nullptr)),
                           {{50054, 4}}));
    EXPECT_TRUE(hasReasons(
        SSP_RangeSpec::match(integerRange(integer(1), nullptr), integerRange(integer(2), nullptr)),
        {{50054, 4}}));
    EXPECT_TRUE(hasReasons(
        SSP_RangeSpec::match(integerRange(nullptr, nullptr), SSP_RangeSpec(SSP_TypeSpec(1))),
        {{50017, 3}, {50054, 4}}));
}

TEST(SSPRangeSpecDeath, BoundsOfAnotherTypeAreFatal) {
    SSP_RangeSpec range(SSP_TypeSpec(2));
    EXPECT_DEATH(range.setLower(text("a")),
                 "SSP_RangeSpec::setLower\\(\\): bad type \"string\" \\(mine is \"integer\"\\)");
    EXPECT_DEATH(SSP_RangeSpec{SSP_TypeSpec()},
                 "SSP_RangeSpec::SSP_RangeSpec\\(\\): type is undefined");
}

// --- vocabulary -------------------------------------------------------

TEST(SSPVocabulary, KeywordsAndNameMatch) {
    SSP_InOutSpec inout;
    const char* words[] = {"in", "out", "inout"};
    for (int d = 0; d < 3; ++d) {
        inout.direction = d;
        EXPECT_STREQ(words[d], inout.string().c_str());
    }
    SSP_NecessitySpec necessity;
    EXPECT_FALSE(necessity.given);
    EXPECT_STREQ("required", necessity.string().c_str());
    necessity.necessity = 1;
    EXPECT_STREQ("optional", necessity.string().c_str());
    EXPECT_TRUE(
        hasReasons(SSP_NameSpec::match({"objectidentifier"}, {"OBJECTIDENTIFIER"}), {{50060, 1}}));
    EXPECT_FALSE(SSP_NameSpec::match({""}, {""}).error());
}

TEST(SSPVocabularyDeath, UnknownCodesAreFatal) {
    SSP_InOutSpec inout;
    inout.direction = 3;
    EXPECT_DEATH(inout.string(), "SSP_InOutSpec::string\\(\\): forgot one \\(3\\)");
    SSP_NecessitySpec necessity;
    necessity.necessity = -1;
    EXPECT_DEATH(necessity.string(), "SSP_NecessitySpec::string\\(\\): forgot one \\(-1\\)");
}

}  // namespace
