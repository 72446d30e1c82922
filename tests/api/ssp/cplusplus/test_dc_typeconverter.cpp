/*
 * Checks how call arguments are turned into the types that a method's parameter specs ask for. The
 * first test drives the plain text parsers for integers, floats and booleans. The others pass
 * whole argument lists through DC_TypeConverter::convert(), which produces a new list and reports
 * failures as reasons with source 70019. Strings and content streams are read as text and
 * converted, values that already have the wanted type are passed on unchanged, and other
 * combinations are refused. A failure ends the conversion, and the entries finished before it stay
 * in the output list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_typeconverter.h"
#include "api/ssp/cplusplus/fake_classserver.h"
#include "api/ssp/cplusplus/ssp_test_util.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_scalars.h"

namespace {

// Conversions other than to instance pointers never reach the connection.
struct Converter : ::testing::Test {
    // The test framework builds a new fixture, and with it a new engine, for each test.
    SmartPtr<DC_API_Private> engine = new DC_API_Private(new QD_APIHolder(nullptr, false));

    // Converts one argument "a" for a parameter "a" of the type.
    ErrorPrivate convertOne(int32_t type, const SSP_ValuePtr& argument, SSP_ValuePtr& result) {
        // The output list must exist even when the conversion fails. The caller's result is
        // assigned only if "a" was converted; otherwise it keeps its old value, so a test that
        // reuses the variable has to clear it before checking for "no value".
        SSP_ParametersPtr in = new SSP_Parameters;
        in->insert(SSP_Variable("a", argument));
        SSP_ParametersPtr out;
        const ErrorPrivate error =
            DC_TypeConverter::convert(*engine, specsOf({param(type, "a")}), in, out);
        EXPECT_TRUE(out.ok());
        SSP_Variable entry;
        if (!out->get("a", entry).error()) result = entry.value();
        return error;
    }
};

TEST(DCTypeConverterScalars, IntegerFloatAndBooleanTexts) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Prefixes follow the C rules: 0x1A is 16 + 10 = 26, and 017 is 8 + 7 = 15. Blanks around the
    // number are ignored and a blank text counts as 0, but anything else after the digits is
    // refused. The smallest int is written as a subtraction because 2147483648 itself does not fit
    // an int.
    const Case integers[] = {{"42", true, 42},
                             {"0x1A", true, 26},
                             {"017", true, 15},
                             {"42 ", true, 42},
                             {" -7\t\n", true, -7},
                             {"", true, 0},
                             {"  ", true, 0},
                             {"42abc", false, 0},
                             {"4 2", false, 0},
                             {"2147483647", true, 2147483647},
                             {"2147483648", false, 0},  // one beyond int: refused, not cut
                             {"-2147483648", true, -2147483647 - 1},
                             {"-2147483649", false, 0}};
    for (const Case& c : integers) {
        // 99 is none of the expected values, so finding it afterwards shows that a refused text
        // did not touch the target.
        int value = 99;
        EXPECT_EQ(c.ok, DC_TypeConverter::string2integer(c.text, value)) << '"' << c.text << '"';
        EXPECT_EQ(c.ok ? c.value : 99, value) << '"' << c.text << '"';
    }

    double d = 9.5;
    EXPECT_TRUE(DC_TypeConverter::string2float("2.5 ", d));
    EXPECT_EQ(2.5, d);
    // As with integers, the empty text reads as zero and is no error.
    EXPECT_TRUE(DC_TypeConverter::string2float("", d));
    EXPECT_EQ(0.0, d);
    d = 9.5;
    EXPECT_FALSE(DC_TypeConverter::string2float("2.5x", d));
    EXPECT_EQ(9.5, d);

    struct Word {
        const char* text;
        bool ok;
        bool value;
    };
    // Booleans are stricter than numbers: just these six spellings count, mixed case is refused,
    // blanks are not trimmed, and the empty text is an error instead of a default.
    const Word words[] = {{"true", true, true},   {"TRUE", true, true},    {"1", true, true},
                          {"false", true, false}, {"FALSE", true, false},  {"0", true, false},
                          {"True", false, false}, {" true", false, false}, {"true ", false, false},
                          {"", false, false},     {"yes", false, false}};
    for (const Word& w : words) {
        // Starting from the opposite value means that a success must really write. For the refused
        // rows the target starts as true and has to stay so.
        bool value = !w.value;
        const bool before = value;
        EXPECT_EQ(w.ok, DC_TypeConverter::string2boolean(w.text, value)) << '"' << w.text << '"';
        EXPECT_EQ(w.ok ? w.value : before, value) << '"' << w.text << '"';
    }
}

TEST_F(Converter, StringArgumentsByWantedType) {
    struct Case {
        int32_t type;
        const char* text;
        std::vector<ExpectedReason> reasons;
        int32_t resultType;  // -1: no value
    };
    // The code in the reason depends on the wanted type: 1 integer, 2 float, 3 boolean, 5 language
    // string; 4 means that the held type does not fit and quotes both types. A language string
    // needs a colon after a two-letter code, and the text behind it may be empty. An empty string
    // is accepted for an object or a parameter spec array, while "x" for an object is refused.
    const Case cases[] = {
        {SSP_Type::T_INTEGER, "42", {}, SSP_Type::T_INTEGER},
        {SSP_Type::T_INTEGER, "42abc", {{70019, 1, "42abc"}}, -1},
        {SSP_Type::T_FLOAT, "1e3", {}, SSP_Type::T_FLOAT},
        {SSP_Type::T_FLOAT, "one", {{70019, 2, "one"}}, -1},
        {SSP_Type::T_BOOLEAN, "TRUE", {}, SSP_Type::T_BOOLEAN},
        {SSP_Type::T_BOOLEAN, "True", {{70019, 3, "True"}}, -1},
        {SSP_Type::T_STRING, "x", {}, SSP_Type::T_STRING},
        {SSP_Type::T_QD_API_LANGUAGESTRING, "en:Hello", {}, SSP_Type::T_QD_API_LANGUAGESTRING},
        {SSP_Type::T_QD_API_LANGUAGESTRING, "en:", {}, SSP_Type::T_QD_API_LANGUAGESTRING},
        {SSP_Type::T_QD_API_LANGUAGESTRING, "en", {{70019, 5, "en"}}, -1},
        {SSP_Type::T_QD_API_LANGUAGESTRING, "e:nglish", {{70019, 5, "e:nglish"}}, -1},
        {SSP_Type::T_QD_API_CONTENT, "body", {}, SSP_Type::T_QD_API_CONTENT},
        {SSP_Type::T_QD_API_OBJECT, "", {}, SSP_Type::T_QD_API_OBJECT},
        {SSP_Type::T_QD_API_OBJECT, "x", {{70019, 4, "string", "QD_API_Object"}}, -1},
        {SSP_Type::T_QD_DC_API_PARAMSPECARRAY, "", {}, SSP_Type::T_QD_DC_API_PARAMSPECARRAY},
        {SSP_Type::T_QD_API_STRINGARRAY, "a", {{70019, 4, "string", "QD_API_StringArray"}}, -1},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a value from the row before cannot pass for the result
        // of this one.
        SSP_ValuePtr result;
        const ErrorPrivate error = convertOne(c.type, new SSP_Value_String(c.text), result);
        EXPECT_TRUE(hasReasons(error, c.reasons)) << c.type << " \"" << c.text << '"';
        EXPECT_EQ(c.resultType, result.ok() ? result->type().code() : -1)
            << c.type << " \"" << c.text << '"';
    }
}

TEST_F(Converter, ConvertedValuesHoldTheText) {
    SSP_ValuePtr result;
    convertOne(SSP_Type::T_INTEGER, new SSP_Value_String("0x1A"), result);
    EXPECT_EQ(26, static_cast<SSP_Value_Integer&>(*result).value());
    convertOne(SSP_Type::T_BOOLEAN, new SSP_Value_String("TRUE"), result);
    EXPECT_TRUE(static_cast<SSP_Value_Boolean&>(*result).value());
    convertOne(SSP_Type::T_QD_API_LANGUAGESTRING, new SSP_Value_String("en:Hello"), result);
    const QD_API_LanguageString& text =
        static_cast<SSP_Value_QD_API_LanguageString&>(*result).value();
    EXPECT_STREQ("en", text.language().string());
    EXPECT_STREQ("Hello", text.string().string());
    // The string is five characters long with a zero byte in the middle. The content ends at that
    // byte, so two bytes are read although the buffer has room for eight.
    convertOne(SSP_Type::T_QD_API_CONTENT, new SSP_Value_String(RString("ab\0cd", 5)), result);
    QD_API_Content content = static_cast<SSP_Value_QD_API_Content&>(*result).value();
    char buffer[8];
    EXPECT_EQ(2, content.read(buffer, sizeof buffer));
    // The length is given explicitly because the buffer is not initialised beyond the bytes that
    // were read.
    EXPECT_EQ("ab", std::string(buffer, 2));
}

TEST_F(Converter, SameTypePassesSharedOtherTypesAreRefused) {
    const SSP_ValuePtr seven = new SSP_Value_Integer(7);
    SSP_ValuePtr result;
    EXPECT_TRUE(hasReasons(convertOne(SSP_Type::T_INTEGER, seven, result), {}));
    // The same pointer comes out: a fitting value is shared with the input list, not copied.
    EXPECT_EQ(seven.get(), result.get());
    // Without this reset the integer from the step above would still be in result, since a refused
    // conversion does not assign it.
    result = nullptr;
    // Numbers are not turned into text. The reason quotes the held type first and the wanted type
    // second.
    EXPECT_TRUE(hasReasons(convertOne(SSP_Type::T_STRING, seven, result),
                           {{70019, 4, "integer", "string"}}));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(hasReasons(convertOne(SSP_Type::T_FLOAT, new SSP_Value_Boolean(true), result),
                           {{70019, 4, "boolean", "float"}}));
}

TEST_F(Converter, UndeclaredArgumentsAreDroppedAndTheFirstFailureStops) {
    // One undeclared argument, one good, one bad and one more good one behind it. The single entry
    // expected in the output shows that "later" was not reached once "bad" had failed.
    SSP_ParametersPtr in = new SSP_Parameters;
    in->insert(SSP_Variable("extra", new SSP_Value_String("x")));
    in->insert(SSP_Variable("n", new SSP_Value_String("5")));
    in->insert(SSP_Variable("bad", new SSP_Value_String("zz")));
    in->insert(SSP_Variable("later", new SSP_Value_String("6")));
    const SSP_ParamSpecs specs =
        specsOf({param(SSP_Type::T_INTEGER, "n"), param(SSP_Type::T_INTEGER, "bad"),
                 param(SSP_Type::T_INTEGER, "later")});
    SSP_ParametersPtr out;
    EXPECT_TRUE(hasReasons(DC_TypeConverter::convert(*engine, specs, in, out), {{70019, 1, "zz"}}));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(1, out->count());
    EXPECT_TRUE(out->contains("n"));

    // With the bad argument gone, "n" and "later" are converted. "extra" disappears without an
    // error, so a misspelt argument name is not reported at this stage.
    in->remove("bad");
    EXPECT_TRUE(hasReasons(DC_TypeConverter::convert(*engine, specs, in, out), {}));
    EXPECT_EQ(2, out->count());
    EXPECT_FALSE(out->contains("extra"));
    // Every converted entry has order 0.
    SSP_Variable entry;
    out->get("later", entry);
    EXPECT_EQ(0, entry.order());

    // No list at all: a new empty one.
    EXPECT_TRUE(
        hasReasons(DC_TypeConverter::convert(*engine, specs, SSP_ParametersPtr(), out), {}));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(0, out->count());
}

TEST_F(Converter, ContentArgumentsAreReadWholeInPieces) {
    // 3000 bytes: three reads of at most 1204.
    ContentImplPtr digits = new GeneratedContent(3000, false);
    SSP_ValuePtr result;
    const ErrorPrivate error = convertOne(
        SSP_Type::T_STRING,
        new SSP_Value_QD_API_Content(QD_API_Content(ContentPrivate(digits, nullptr))), result);
    EXPECT_TRUE(hasReasons(error, {}));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(3000, static_cast<SSP_Value_String&>(*result).value().length());
    // 1204 + 1204 + 592 = 3000, so the third read gets the rest and no further, empty read is
    // made.
    EXPECT_EQ(3, static_cast<GeneratedContent&>(*digits).reads);

    // Content wanted as a number goes through the same text rules as a string, including the
    // blanks around it.
    SSP_ValuePtr number;
    EXPECT_TRUE(hasReasons(
        convertOne(SSP_Type::T_INTEGER,
                   new SSP_Value_QD_API_Content(QD_API_Content(QD_API_String("  12\n"))), number),
        {}));
    ASSERT_TRUE(number.ok());
    EXPECT_EQ(12, static_cast<SSP_Value_Integer&>(*number).value());
}

TEST_F(Converter, AFailingContentStreamEndsTheConversion) {
    ContentImplPtr broken = new GeneratedContent(10, true);
    SSP_ValuePtr result;
    const ErrorPrivate error = convertOne(
        SSP_Type::T_STRING,
        new SSP_Value_QD_API_Content(QD_API_Content(ContentPrivate(broken, nullptr))), result);
    EXPECT_TRUE(error.error());
    // The converter adds its own reason at the end, so that one is checked and whatever the stream
    // reported before it is left open.
    EXPECT_EQ(70019, error.reasons()[error.reasons().count() - 1].source());
    EXPECT_EQ(6, error.reasons()[error.reasons().count() - 1].code());
    // Text read before the failure must not appear as a shortened value.
    EXPECT_FALSE(result.ok());
}

}  // namespace
