#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/ssp_test_util.h"
#include "api/ssp/cplusplus/typespec.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"

namespace {

TEST(SSPType, NamesAndKindsOfEveryCode) {
    const char* names[] = {"undefined",
                           "string",
                           "integer",
                           "float",
                           "boolean",
                           "QD_API_Object",
                           "QD_API_ObjectArray",
                           "QD_API_Content",
                           "QD_API_StringArray",
                           "QD_API_Error",
                           "QD_API_Attribute",
                           "QD_API_LanguageString",
                           "QD_DC_API_Pointer",
                           "QD_DC_API_ClassDefinition",
                           "QD_DC_API_MemberSpecArray",
                           "QD_DC_API_Method",
                           "QD_DC_API_MethodArray",
                           "QD_DC_API_ParamSpecArray"};
    const int kinds[] = {1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 2, 1, 1, 1, 1, 1};
    for (int code = 0; code <= 17; ++code) {
        EXPECT_STREQ(names[code], SSP_Type::string(code).c_str()) << code;
        EXPECT_EQ(kinds[code], SSP_Type::kind(code)) << code;
    }
    // The name is one constant for the life of the process.
    EXPECT_EQ(&SSP_Type::string(5), &SSP_Type::string(5));
    EXPECT_EQ(&SSP_Type::string(2), &dc_integer);
}

TEST(SSPTypeDeath, CodesOutsideTheTableAreFatal) {
    EXPECT_DEATH(SSP_Type::string(18), "SSP_Type::string\\(18\\): should never get here");
    EXPECT_DEATH(SSP_Type::string(-1), "SSP_Type::string\\(-1\\): should never get here");
    EXPECT_DEATH(SSP_Type::kind(18), "SSP_Type::kind\\(18\\)");
}

TEST(SSPError, RecordsCarryOnlyNumberReasonAndQuote) {
    EXPECT_TRUE(hasReasons(ssp_error(50015, 2, "a"), {{50015, 2, "a"}}));
    EXPECT_TRUE(ssp_error(50015, 2, "a").error());
    EXPECT_TRUE(hasReasons(ssp_error(50017, 19, "string", "Collection"),
                           {{50017, 19, "string", "Collection"}}));
    EXPECT_FALSE(ssp_no_error().error());
    EXPECT_EQ(0, ssp_no_error().reasons().count());
}

// ---------------------------------------------------------------------
// The acceptance matrix: every class against a value of every type.

SSP_ValuePtr sampleOf(int code) {
    return SSP_TypeSpec(code).value();
}

struct ClassRow {
    int code;
    int number;
    std::set<int> setAccepts;
    std::set<int> equalAccepts;
    std::set<int> lessAccepts;
    bool equalRefusesOwn;  // reason 4 with an empty quote
    bool lessRefusesOwn;   // reason 5 (4 for Booleans) with an empty quote
    bool setMismatchQuoted;
    bool lessMismatchQuoted;
};

const ClassRow kRows[] = {
    {1, 50013, {1}, {1}, {1}, false, false, true, true},
    {2, 50014, {2, 4}, {2, 3, 4}, {2, 3}, false, false, true, true},
    {3, 50022, {3, 2}, {3, 2}, {3, 2}, false, false, true, true},
    {4, 50024, {4, 2}, {4, 2}, {}, false, true, true, true},
    {5, 50050, {5}, {}, {}, true, true, true, true},
    {6, 50058, {6}, {}, {}, true, true, true, false},
    {7, 50050, {7}, {}, {}, true, true, true, true},
    {8, 50059, {8}, {}, {}, true, true, false, true},
    {9, 50050, {9}, {}, {}, true, true, true, true},
    {10, 50066, {10}, {}, {}, true, true, true, true},
    {11, 70020, {11}, {11}, {11}, false, false, true, true},
    {12, 50045, {12}, {}, {}, true, true, true, true},
    {13, 50071, {13}, {}, {}, true, true, true, true},
    {14, 50072, {14}, {}, {}, true, true, true, true},
    {15, 50075, {15}, {}, {}, true, true, true, true},
    {16, 50073, {16}, {}, {}, true, true, true, true},
    {17, 50074, {17}, {}, {}, true, true, true, true},
};

void expectOutcome(const ClassRow& row, int other, int reason, bool accepted, bool refusedOwn,
                   bool quoted, const std::function<ErrorPrivate(bool&)>& run) {
    bool result = false;
    const ErrorPrivate error = run(result);
    const std::string where = "class " + std::to_string(row.code) + " with " +
                              std::to_string(other) + " op " + std::to_string(reason);
    if (accepted) {
        EXPECT_FALSE(error.error()) << where << ": " << describe(error);
    } else if (refusedOwn && other == row.code) {
        const int code = (row.code == 4 && reason == 3) ? 4 : reason + 2;
        EXPECT_TRUE(hasReasons(error, {{row.number, code}})) << where;
    } else {
        const std::string quote = quoted ? SSP_Type::string(other).c_str() : "";
        EXPECT_TRUE(hasReasons(error, {{row.number, reason, quote}})) << where;
    }
}

TEST(SSPValueMatrix, EveryPairHasItsAcceptanceOrItsRecord) {
    for (const ClassRow& row : kRows) {
        for (int other = 1; other <= 17; ++other) {
            const SSP_ValuePtr mine = sampleOf(row.code);
            const SSP_ValuePtr theirs = sampleOf(other);
            expectOutcome(row, other, 1, row.setAccepts.count(other) > 0, false,
                          row.setMismatchQuoted, [&](bool&) { return mine->set(*theirs); });
            expectOutcome(row, other, 2, row.equalAccepts.count(other) > 0, row.equalRefusesOwn,
                          true, [&](bool& r) { return mine->equal(r, *theirs); });
            expectOutcome(row, other, 3, row.lessAccepts.count(other) > 0, row.lessRefusesOwn,
                          row.lessMismatchQuoted, [&](bool& r) { return mine->less(r, *theirs); });
            EXPECT_EQ(row.code, mine->type().code());
            EXPECT_TRUE(mine->isType(row.code));
            EXPECT_EQ(other == row.code, mine->isType(other));
        }
    }
}

TEST(SSPValueMatrix, FailuresLeaveValueAndResultUntouched) {
    SSP_Value_String text("kept");
    EXPECT_TRUE(hasReasons(text.set(SSP_Value_Integer(3)), {{50013, 1, "integer"}}));
    EXPECT_STREQ("kept", text.value().c_str());
    bool result = true;
    EXPECT_TRUE(SSP_Value_Boolean(true).less(result, SSP_Value_Boolean(false)).error());
    EXPECT_TRUE(result);
    result = false;
    EXPECT_TRUE(SSP_Value_Integer(1).less(result, SSP_Value_Boolean(true)).error());
    EXPECT_FALSE(result);
}

// ---------------------------------------------------------------------
// Conversions and comparisons of the scalars.

TEST(SSPScalars, ConversionsBetweenIntegerBooleanAndFloat) {
    SSP_Value_Integer i(7);
    EXPECT_FALSE(i.set(SSP_Value_Boolean(true)).error());
    EXPECT_EQ(1, i.value());
    EXPECT_FALSE(i.set(SSP_Value_Boolean(false)).error());
    EXPECT_EQ(0, i.value());
    SSP_Value_Boolean b(false);
    EXPECT_FALSE(b.set(SSP_Value_Integer(-5)).error());
    EXPECT_TRUE(b.value());
    EXPECT_FALSE(b.set(SSP_Value_Integer(0)).error());
    EXPECT_FALSE(b.value());
    SSP_Value_Float f;
    EXPECT_FALSE(f.set(SSP_Value_Integer(3)).error());
    EXPECT_EQ(3.0, f.value());
    EXPECT_FALSE(f.set(SSP_Value_Integer(INT32_MIN)).error());
    EXPECT_EQ(-2147483648.0, f.value());
}

struct Comparison {
    const char* what;
    SSP_ValuePtr a, b;
    bool equal, less;
};

TEST(SSPScalars, ComparisonTable) {
    const Comparison cases[] = {
        {"2 vs 2.0", new SSP_Value_Integer(2), new SSP_Value_Float(2.0), true, false},
        {"2 vs 2.5", new SSP_Value_Integer(2), new SSP_Value_Float(2.5), false, true},
        {"2.5 vs 2", new SSP_Value_Float(2.5), new SSP_Value_Integer(2), false, false},
        {"-1 vs 1", new SSP_Value_Integer(-1), new SSP_Value_Integer(1), false, true},
        {"2 vs true", new SSP_Value_Integer(2), new SSP_Value_Boolean(true), false, false},
        {"1 vs true", new SSP_Value_Integer(1), new SSP_Value_Boolean(true), true, false},
        {"true vs 1", new SSP_Value_Boolean(true), new SSP_Value_Integer(1), true, false},
        {"ab vs abc", new SSP_Value_String("ab"), new SSP_Value_String("abc"), false, true},
        {"B vs a", new SSP_Value_String("B"), new SSP_Value_String("a"), false, true},
        {"\\xe9 vs z", new SSP_Value_String("\xe9"), new SSP_Value_String("z"), false, false},
        {"z vs \\xe9", new SSP_Value_String("z"), new SSP_Value_String("\xe9"), false, true},
        {"NaN vs NaN", new SSP_Value_Float(NAN), new SSP_Value_Float(NAN), false, false},
        {"NaN vs 1", new SSP_Value_Float(NAN), new SSP_Value_Integer(1), false, false},
    };
    for (const Comparison& c : cases) {
        bool equal = !c.equal, less = !c.less;
        EXPECT_FALSE(c.a->equal(equal, *c.b).error()) << c.what;
        EXPECT_EQ(c.equal, equal) << c.what;
        // Booleans have no order, neither as subject nor as operand.
        if (c.a->type() != SSP_Type::T_BOOLEAN && c.b->type() != SSP_Type::T_BOOLEAN) {
            EXPECT_FALSE(c.a->less(less, *c.b).error()) << c.what;
            EXPECT_EQ(c.less, less) << c.what;
        }
    }
    bool equal = false;
    EXPECT_FALSE(SSP_Value_Boolean(true).equal(equal, SSP_Value_Boolean(true)).error());
    EXPECT_TRUE(equal);
    EXPECT_TRUE(hasReasons(SSP_Value_Integer(1).less(equal, SSP_Value_Boolean(true)),
                           {{50014, 3, "boolean"}}));
    EXPECT_TRUE(
        hasReasons(SSP_Value_Boolean(true).less(equal, SSP_Value_Boolean(true)), {{50024, 4}}));
}

SSP_ValuePtr languageString(const char* language, const char* text) {
    return new SSP_Value_QD_API_LanguageString(QD_API_LanguageString(language, text));
}

TEST(SSPScalars, LanguageStringsOrderByReportedCodeThenText) {
    bool less = false, equal = false;
    EXPECT_FALSE(languageString("en", "b")->less(less, *languageString("en", "c")).error());
    EXPECT_TRUE(less);
    // The German code reads "ge", which orders after "en".
    EXPECT_FALSE(languageString("en", "z")->less(less, *languageString("de", "a")).error());
    EXPECT_TRUE(less);
    EXPECT_FALSE(languageString("de", "a")->less(less, *languageString("en", "z")).error());
    EXPECT_FALSE(less);
    EXPECT_FALSE(languageString("en", "x")->equal(equal, *languageString("en", "x")).error());
    EXPECT_TRUE(equal);
    EXPECT_FALSE(languageString("en", "x")->equal(equal, *languageString("fr", "x")).error());
    EXPECT_FALSE(equal);
}

// ---------------------------------------------------------------------
// Copies: what a copy of the held value shares.

TEST(SSPValueCopies, ObjectsAreIndependentContentsShareTheirStream) {
    QD_API_Object object;
    object.insert(QD_API_Attribute("Title", "first"));
    SSP_Value_QD_API_Object original(object);
    SSP_ValuePtr copy = original.copy();
    original.value().remove("Title");
    original.value().insert(QD_API_Attribute("Title", "second"));
    QD_API_String title;
    ASSERT_TRUE(static_cast<SSP_Value_QD_API_Object&>(*copy).value().value("Title", title));
    EXPECT_STREQ("first", title.string());

    SSP_Value_QD_API_Content content(QD_API_Content(QD_API_String("abcdef")));
    SSP_ValuePtr sharing = content.copy();
    char buffer[4] = {};
    ASSERT_EQ(3, content.value().read(buffer, 3));
    EXPECT_STREQ("abc", buffer);
    ASSERT_EQ(3, static_cast<SSP_Value_QD_API_Content&>(*sharing).value().read(buffer, 3));
    EXPECT_STREQ("def", buffer);
}

TEST(SSPValueCopies, CopiesAreNewValuesOfTheSameClass) {
    for (int code = 1; code <= 17; ++code) {
        const SSP_ValuePtr value = SSP_TypeSpec(code).value();
        const SSP_ValuePtr copy = value->copy();
        EXPECT_NE(value.get(), copy.get());
        EXPECT_EQ(code, copy->type().code());
        EXPECT_EQ(1, copy->refcount());
    }
}

TEST(SSPValueDeath, UndefinedOperandsAreFatal) {
    // No value of type undefined exists; a class that lies about its type
    // stands in for the impossible state.
    struct Undefined : SSP_Value_Integer {
        SSP_Type type() const override { return SSP_Type::T_UNDEF; }
    };
    bool r;
    EXPECT_DEATH(SSP_Value_String().set(Undefined()),
                 "SSP_Value_String::set\\(\\): assignment from a value which has type UNDEF");
    EXPECT_DEATH(SSP_Value_Integer().equal(r, Undefined()),
                 "SSP_Value_Integer::equal\\(\\): eq-comparison with undefined");
    EXPECT_DEATH(SSP_Value_Boolean().less(r, Undefined()),
                 "SSP_Value_Boolean::less\\(\\): lt-comparison with a value of type undefined");
}

}  // namespace
