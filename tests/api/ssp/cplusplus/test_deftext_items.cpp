/*
 * Runs the readers and writers for the single items of a definition text, such as types, names,
 * captions, defaults, values and ranges, against tables of small texts. A typical test gives a
 * reader a target object, lets readChain drive it over one text, and compares the returned error
 * chain, the target and sometimes the text left over. An empty chain means success; otherwise the
 * links stand innermost first, each as code/number@position with optional arguments in brackets
 * and braces. Several targets are preset to a recognisable value, so a failed read that touched
 * them shows up. Values are also written and read back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/ssp/cplusplus/deftext_util.h"
#include "api/ssp/cplusplus/read_scalars.h"
#include "api/ssp/cplusplus/read_spec.h"
#include "api/ssp/cplusplus/read_value.h"
#include "api/ssp/cplusplus/read_valuespecs.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "api/ssp/cplusplus/write_value.h"

namespace {

const SSP_TypeSpec kInteger(SSP_Type::T_INTEGER);
const SSP_TypeSpec kString(SSP_Type::T_STRING);
const SSP_TypeSpec kBoolean(SSP_Type::T_BOOLEAN);
const SSP_TypeSpec kFloat(SSP_Type::T_FLOAT);

// The text of a scalar value as the item writers write it (mode 1).
std::string textOf(const SSP_ValuePtr& value) {
    // An unset pointer prints as nil without quotes, while a string value nil would print with
    // quotes in mode 1, so the tables can tell the two apart.
    if (!value.ok()) return "nil";
    RString out;
    EXPECT_FALSE(SSP_ValueWriter(*value, 1).write(out).error());
    return str(out);
}

TEST(QDTagWriter, WritesOnlyWhatReadsBackAsTheSameTag) {
    // The < is there beforehand to show that write appends and that a refused tag adds nothing.
    // "9a" is refused at 0 for its leading digit, "a b" at 1, the index of the blank.
    RString out("<");
    EXPECT_EQ("", chainOf(QDTagWriter("en").write(out)));
    EXPECT_EQ("<en", str(out));
    EXPECT_EQ("50004/1@0", chainOf(QDTagWriter("").write(out)));
    EXPECT_EQ("50004/2@0", chainOf(QDTagWriter("9a").write(out)));
    EXPECT_EQ("50004/2@1", chainOf(QDTagWriter("a b").write(out)));
    EXPECT_EQ("50004/2@1", chainOf(QDTagWriter("a)(Name: b").write(out)));
    EXPECT_EQ("<en", str(out));
}

TEST(SSP_SpecReader, FramingAndItsFaults) {
    struct Case {
        const char* text;
        // An empty expected tag switches the tag comparison off, which the row with Anything
        // relies on.
        const char* expected;
        const char* chain;
        const char* tag;
        const char* rest;
    };
    // Blanks are skipped inside the parentheses, but one before the opening parenthesis is an
    // error. Positions are indexes into the text: "(Type x" lacks its colon at 6, where x stands.
    // A wrong tag is the exception: "(type: string)" gives 4, the index of the tag's last letter,
    // although the stream already stands at the colon, index 5.
    const Case cases[] = {
        {"(Anything: value)x", "", "", "Anything", "x"},
        {"(Type: string )", "Type", "", "Type", ""},
        {"( Type :string)", "Type", "", "Type", ""},
        {"(Type:\tstring\n)", "Type", "", "Type", ""},
        {"(type: string)", "Type", "50006/5@4[type]{Type}", "type", ": string)"},
        {" (Type: string)", "", "50006/2@0", "", "(Type: string)"},
        {"", "", "50006/1@0", "", ""},
        {"(", "", "50004/1@1 50006/6@1", "", ""},
        {"(1", "", "50004/2@1 50006/6@1", "", ""},
        {"(Type", "", "50006/1@5", "Type", ""},
        {"(Type x", "", "50006/3@6", "Type", ""},
        {"(Type: )", "", "50004/2@7 50006/7@0", "Type", ""},
        {"(Type: string", "", "50006/4@13", "Type", ""},
        {"(Type: string x", "", "50006/4@14", "Type", ""},
    };
    for (const Case& c : cases) {
        RString tag;
        RString value;
        QDTagReader valueReader(value);
        SSP_SpecReader reader(tag, valueReader, c.expected);
        QDParseStream left;
        EXPECT_EQ(c.chain, readChain(reader, c.text, &left)) << c.text;
        // The tag is stored before the rest of the frame is judged, so "(Type x" fails and still
        // leaves Type here.
        EXPECT_EQ(c.tag, str(tag)) << c.text;
        EXPECT_EQ(c.rest, restOf(left)) << c.text;
    }
}

TEST(SSP_TypeNameReader, EveryTypeNameAndTheQualifier) {
    // The loop needs codes that run without gaps from 1 to kLastCode, each with a name the reader
    // knows.
    for (int32_t code = 1; code <= SSP_Type::kLastCode; ++code) {
        SSP_TypeSpec type;
        SSP_TypeNameReader reader(type);
        EXPECT_EQ("", readChain(reader, str(SSP_Type::string(code)))) << code;
        EXPECT_EQ(code, type.type().code());
    }
    SSP_TypeSpec type(SSP_Type::T_FLOAT);
    SSP_TypeNameReader reader(type);
    QDParseStream left;
    // The class name is optional. After the bare type name the reader skips the blank to look for
    // a parenthesis, finds x instead and leaves just that.
    EXPECT_EQ("", readChain(reader, "QD_DC_API_Pointer x", &left));
    EXPECT_EQ("x", restOf(left));
    EXPECT_TRUE(type == SSP_TypeSpec(SSP_Type::T_QD_DC_API_POINTER));
    EXPECT_EQ("", readChain(reader, "QD_DC_API_Pointer ( Folder ))", &left));
    EXPECT_EQ(")", restOf(left));
    EXPECT_TRUE(type == SSP_TypeSpec(SSP_Type::T_QD_DC_API_POINTER, "Folder"));

    // Type names are compared with their case. An unclosed qualifier is reported at 24, the end of
    // the text: 17 characters of type name plus 7 for "(Folder". A qualifier on integer parses
    // well and is refused afterwards as a combination, hence position 0.
    EXPECT_EQ("50500/3@9[undefined]", readChain(reader, "undefined"));
    EXPECT_EQ("50500/3@6[String]", readChain(reader, "String"));
    EXPECT_EQ("50500/2@24", readChain(reader, "QD_DC_API_Pointer(Folder"));
    EXPECT_EQ("50500/2@25", readChain(reader, "QD_DC_API_Pointer(Folder x)"));
    EXPECT_EQ("50017/19@0[integer]{Folder}", readChain(reader, "integer(Folder)"));
    // After five failed reads the type from the last good one is still there, so the target is set
    // only when the whole type has been accepted.
    EXPECT_TRUE(type == SSP_TypeSpec(SSP_Type::T_QD_DC_API_POINTER, "Folder"));
}

TEST(SSP_TypeSpecReader, ReasonChains) {
    // The outermost link carries the stream's position, which helps when the inner link has only
    // 0: for integer(Folder) it is 21, the index of the parenthesis closing the qualifier. In
    // these rows it ends in /1 when the tag is a different one, and in /2 when the tag fits but
    // something after it fails.
    const struct {
        const char* text;
        const char* chain;
    } cases[] = {
        {"(Type: integer)", ""},
        {"(Type: QD_DC_API_Pointer(7))", "50004/2@25 50500/1@25 50006/7@0 50007/2@25"},
        {"(Type: integer(Folder))", "50017/19@0[integer]{Folder} 50006/7@0 50007/2@21"},
        {"(Type: String)", "50500/3@12[String] 50006/7@0 50007/2@12"},
        {"(type: string)", "50006/5@4[type]{Type} 50007/1@4"},
        {"(Type: integer", "50006/4@14 50007/2@14"},
    };
    for (const auto& c : cases) {
        SSP_TypeSpec type;
        SSP_TypeSpecReader reader(type);
        EXPECT_EQ(c.chain, readChain(reader, c.text)) << c.text;
    }
}

TEST(TaggedSpecReaders, NamePromptInOutNecessityOrder) {
    RString name("old");
    SSP_NameSpecReader nameReader(name);
    EXPECT_EQ("", readChain(nameReader, "( Name : count )"));
    EXPECT_EQ("count", str(name));
    EXPECT_EQ("50004/2@7 50006/7@0 50008/2@0", readChain(nameReader, "(Name: 1x)"));
    // A different tag gives a single link here, whereas the type and InOut readers put the framing
    // link 50006/5 in front of theirs.
    EXPECT_EQ("50008/1@4", readChain(nameReader, "(name: count)"));
    EXPECT_EQ("count", str(name));

    bool prompt = true;
    SSP_PromptSpecReader promptReader(prompt);
    EXPECT_EQ("", readChain(promptReader, "(Prompt: 0)"));
    EXPECT_FALSE(prompt);
    EXPECT_EQ("", readChain(promptReader, "(Prompt:true)"));
    EXPECT_TRUE(prompt);
    EXPECT_EQ("50025/1@11 50006/7@0", readChain(promptReader, "(Prompt: yes)"));
    EXPECT_EQ("50011/1@5", readChain(promptReader, "(Order: 1)"));
    EXPECT_TRUE(prompt);

    const struct {
        const char* text;
        const char* chain;
        int32_t direction;
    } inouts[] = {
        {"(InOut: OUT)", "", 1},
        {"(InOut: inOut)", "", 2},
        {"(InOut:in)", "", 0},
        {"(InOut: both)", "50009/2@12", 7},
        {"(inout: in)", "50006/5@5[inout]{InOut} 50009/1@5", 7},
    };
    for (const auto& c : inouts) {
        SSP_InOutSpec inout;
        // The keywords give 0, 1 or 2, so a 7 that survives proves that the failed read stored
        // nothing. Keywords ignore case, as inOut shows, while the tag in front of them does not.
        inout.direction = 7;
        SSP_InOutSpecReader reader(inout);
        EXPECT_EQ(c.chain, readChain(reader, c.text)) << c.text;
        EXPECT_EQ(c.direction, inout.direction) << c.text;
    }

    SSP_NecessitySpec necessity;
    SSP_NecessitySpecReader necessityReader(necessity);
    EXPECT_EQ("50011/2@17", readChain(necessityReader, "(Necessity: maybe)"));
    EXPECT_FALSE(necessity.given);
    EXPECT_EQ("50011/1@5", readChain(necessityReader, "(Order: 1)"));
    EXPECT_EQ("", readChain(necessityReader, "(Necessity: Optional)"));
    EXPECT_TRUE(necessity.given);
    EXPECT_EQ(SSP_NecessitySpec::OPTIONAL, necessity.necessity);
    EXPECT_EQ("", readChain(necessityReader, "(Necessity: REQUIRED)"));
    EXPECT_EQ(SSP_NecessitySpec::REQUIRED, necessity.necessity);

    int32_t order = 0;
    SSP_OrderSpecReader orderReader(order);
    EXPECT_EQ("", readChain(orderReader, "(Order: -1)"));
    EXPECT_EQ(-1, order);
    EXPECT_EQ("50021/2@7 50006/7@0 20020/2@0", readChain(orderReader, "(Order: x)"));
    EXPECT_EQ("20020/1@4", readChain(orderReader, "(Name: a)"));
    EXPECT_EQ(-1, order);
    // The number is stored before the closing parenthesis is looked for.
    EXPECT_EQ("50006/4@10 20020/2@0", readChain(orderReader, "(Order: 3 x"));
    // Here a failed read has changed its target, so an error from this reader does not mean that
    // the old order was kept.
    EXPECT_EQ(3, order);
}

TEST(CaptionReaders, ItemsListsAndSpecs) {
    SSP_Caption caption(QDLanguage("fr"), "old");
    SSP_CaptionReader itemReader(caption);
    EXPECT_EQ("", readChain(itemReader, "( en : \"Title\" )"));
    EXPECT_EQ("en", str(caption.language.code()));
    EXPECT_EQ("Title", str(caption.text));
    // The language ge is stored as de, and \x5f in the text is decoded to an underscore.
    EXPECT_EQ("", readChain(itemReader, "(ge: c:\"T\\x5f\")"));
    EXPECT_EQ("de", str(caption.language.code()));
    EXPECT_EQ("T_", str(caption.text));
    // The language is judged after the quoted text has been read, hence 8, the index of the
    // closing parenthesis, and not 1.
    EXPECT_EQ("50027/1@8[xx]", readChain(itemReader, "(xx: \"T\")"));
    EXPECT_EQ("50003/1@10 50006/7@0", readChain(itemReader, "(en: Title)"));
    EXPECT_EQ("de", str(caption.language.code()));

    Array<SSP_Caption> list;
    SSP_CaptionListReader listReader(list);
    QDParseStream left;
    // The list ends without an error at the first character that opens no item. The blanks before
    // it are already consumed, so x alone is left.
    EXPECT_EQ("", readChain(listReader, " (en: \"A\")\n(fr:\"B\")  x", &left));
    EXPECT_EQ(2, list.count());
    EXPECT_EQ("x", restOf(left));

    SSP_CaptionSpec captions;
    SSP_CaptionSpecReader specReader(captions);
    EXPECT_EQ("", readChain(specReader, "(Caption: )"));
    EXPECT_EQ(0, captions.count());
    EXPECT_EQ("50028/1@5", readChain(specReader, "(Title: (en: \"A\"))"));
    EXPECT_EQ("", readChain(specReader, "(Caption: (en: \"A\") (de: \"B\"))"));
    EXPECT_EQ(2, captions.count());
    SSP_CaptionSpec twice;
    SSP_CaptionSpecReader twiceReader(twice);
    // Captions are added one by one, so the failed read leaves the first en caption in the target.
    // The second one does not replace it.
    EXPECT_EQ("50026/1@0[en]", readChain(twiceReader, "(Caption: (en: \"A\")(en: \"B\"))"));
    SSP_Caption first;
    ASSERT_TRUE(twice.get(QDLanguage("en"), first));
    EXPECT_EQ("A", str(first.text));
}

// Where chain is not empty, the last three columns are not looked at, because the test then checks
// only that the preset default survived.
struct DefaultCase {
    SSP_TypeSpec type;
    const char* text;
    const char* chain;
    const char* literal;  // text of the literal, "nil" for none
    const char* member;
    const char* system;
};

TEST(SSP_DefaultSpecReader, LiteralAndFillForms) {
    const SSP_TypeSpec object(SSP_Type::T_QD_API_OBJECT);
    // Double percent signs name a member and double at signs a system value, also for the object
    // type, which has no literal form. In "(Default: %count%%)" the value starts at 10, so the
    // missing second sign is reported at 11; in "%%count%" the closing pair breaks off at 18. A
    // text that ends inside the value gives 50079/1 at its length, such as 13 for the row ending
    // in "@@x".
    const DefaultCase cases[] = {
        {kInteger, "(Default: 5)", "", "5", "", ""},
        {kString, "(Default: \"abc\")", "", "\"abc\"", "", ""},
        {kString, "(Default: c:\"abc\")", "", "\"abc\"", "", ""},
        {kBoolean, "(Default: true)", "", "true", "", ""},
        {kInteger, "(Default: %%count%%)", "", "nil", "count", ""},
        {kInteger, "(Default: @@Title@@)", "", "nil", "", "Title"},
        {kInteger, "( Default : @@count@@ )", "", "nil", "", "count"},
        {object, "(Default: %%m%%)", "", "nil", "m", ""},
        {kString, "(Default: abc)", "50003/1@13 50006/7@0", "", "", ""},
        {kInteger, "(Default: %count%%)", "50079/3@11 50006/7@0", "", "", ""},
        {kInteger, "(Default: %%count%)", "50079/5@18 50006/7@0", "", "", ""},
        {kInteger, "(Default: %%count)", "50079/4@17 50006/7@0", "", "", ""},
        {kInteger, "(Default: %%1%%)", "50004/2@12 50079/2@0 50006/7@0", "", "", ""},
        {kInteger, "(Default: @count@@)", "50079/7@11 50006/7@0", "", "", ""},
        {kInteger, "(Default: @@count)", "50079/8@17 50006/7@0", "", "", ""},
        {kInteger, "(Default: @@count@)", "50079/9@18 50006/7@0", "", "", ""},
        {kInteger, "(Default: @@ count@@)", "50004/2@12 50079/6@0 50006/7@0", "", "", ""},
        {kInteger, "(Default: %", "50079/1@11 50006/7@0", "", "", ""},
        {kInteger, "(Default: @@x", "50079/1@13 50006/7@0", "", "", ""},
        {kInteger, "(Default: %%x%", "50079/1@14 50006/7@0", "", "", ""},
        {kInteger, "(Default: ", "50079/1@10 50006/7@0", "", "", ""},
        {object, "(Default: 5)", "50020/1@0[QD_API_Object] 50006/7@0", "", "", ""},
        {kInteger, "(Value: 5)", "50019/1@5", "", "", ""},
    };
    for (const DefaultCase& c : cases) {
        // No row contains 99. A failed read has to leave it alone, and a fill form has to clear
        // it, so that the literal prints as nil.
        SSP_DefaultSpec def(SSP_ValuePtr(new SSP_Value_Integer(99)));
        SSP_DefaultSpecReader reader(def, c.type);
        EXPECT_EQ(c.chain, readChain(reader, c.text)) << c.text;
        if (*c.chain != '\0') {
            EXPECT_EQ("99", textOf(def.literal())) << c.text;
            continue;
        }
        EXPECT_EQ(c.literal, textOf(def.literal())) << c.text;
        EXPECT_EQ(c.member, str(def.fillMember())) << c.text;
        EXPECT_EQ(c.system, str(def.fillSystem())) << c.text;
    }
}

std::string enumText(const SSP_EnumSpec& values) {
    std::string text;
    SSP_ValuePtr value;
    SSP_CaptionSpec captions;
    // get returns false past the last index, which ends the loop. It must also overwrite captions
    // each time, or the 2 in "1+c 2" would carry the mark of the 1.
    for (int i = 0; values.get(i, value, captions); ++i)
        text += (i ? " " : "") + textOf(value) + (captions.count() ? "+c" : "");
    return text;
}

TEST(SSP_EnumSpecReader, ItemsAndTheirFaults) {
    // Items are added as they are read, so a repeated 1 fails but the first stays. A character
    // that opens no item ends the list, and the frame then misses its closing parenthesis:
    // "(Values: 1)" gives 50006/4 at 9. A faulty caption inside an item is reported as 50031/3 at
    // index 12, its opening parenthesis, without the caption reader's own reason.
    const struct {
        SSP_TypeSpec type;
        const char* text;
        const char* chain;
        const char* values;
    } cases[] = {
        {kInteger, "(Values:)", "", ""},
        {kInteger, "(Values: (1) (2)(3))", "", "1 2 3"},
        {kInteger, "(Values: ( 1 ))", "", "1"},
        {kString, "(Values: (\"a\")(c:\"b\"))", "", "\"a\" \"b\""},
        {kInteger, "(Values: (1 (Caption: (en: \"One\"))) (2))", "", "1+c 2"},
        {kInteger, "(Values: (1) (1))", "50029/2@0", "1"},
        {kInteger, "(Values: 1)", "50006/4@9", ""},
        {kInteger, "(Values: (1 x))", "50031/3@12 50006/7@0", ""},
        {kInteger, "(Values: (x))", "50021/2@9 50006/7@0", ""},
        {kInteger, "(Values: (1", "50031/1@11 50006/7@0", ""},
        {kInteger, "(Values: (1 (Title: (en: \"A\"))))", "50031/3@12 50006/7@0", ""},
        {kInteger, "(Values: (1 (Caption: (xx: \"A\"))))", "50031/3@12 50006/7@0", ""},
        {kInteger, "(Enum: (1))", "50030/1@4", ""},
    };
    for (const auto& c : cases) {
        SSP_EnumSpec values(c.type);
        SSP_EnumSpecReader reader(values);
        EXPECT_EQ(c.chain, readChain(reader, c.text)) << c.text;
        EXPECT_EQ(c.values, enumText(values)) << c.text;
    }
}

TEST(SSP_RangeReader, BoundsKeywordsAndFaults) {
    // The first minus after the lower bound is the separator, so "-5--1" splits into -5 and -1. A
    // lower bound that starts with a letter is taken for a keyword, which is why true and c: are
    // refused there and Boolean bounds are given as 0 and 1. maxneg fits only below and maxpos
    // only above; both ignore case and leave their bound unset.
    const struct {
        SSP_TypeSpec type;
        const char* text;
        const char* chain;
        const char* lower;
        const char* upper;
    } cases[] = {
        {kInteger, "1-10", "", "1", "10"},
        {kInteger, " 1 - 10", "", "1", "10"},
        {kInteger, "1 -10", "", "1", "10"},
        {kInteger, "-5--1", "", "-5", "-1"},
        {kFloat, "1.5-2.5", "", "1.500000", "2.500000"},
        {kInteger, "maxneg-0", "", "nil", "0"},
        {kInteger, "0-maxpos", "", "0", "nil"},
        {kInteger, "MaxNeg-MAXPOS", "", "nil", "nil"},
        {kBoolean, "0-1", "", "false", "true"},
        {kString, "\"a\"-\"z\"", "", "\"a\"", "\"z\""},
        {kInteger, "maxpos-0", "50056/1@0[maxpos]{maxneg}", "x", "x"},
        {kInteger, "0-maxneg", "50056/4@0[maxneg]{maxpos}", "x", "x"},
        {kInteger, "1", "50056/2@0", "x", "x"},
        {kInteger, "1+2", "50056/3@0", "x", "x"},
        {kInteger, "1-", "50021/1@2", "x", "x"},
        {kInteger, "abc-10", "50056/1@0[abc]{maxneg}", "x", "x"},
        {kBoolean, "true-false", "50056/1@0[true]{maxneg}", "x", "x"},
        {kString, "c:\"a\"-\"z\"", "50056/1@0[c]{maxneg}", "x", "x"},
    };
    for (const auto& c : cases) {
        // Both bounds start with a value that no row produces. "0-maxneg" must leave it in lower
        // too, so neither bound is stored until both have been read.
        SSP_ValuePtr marker(new SSP_Value_String("x"));
        SSP_ValuePtr lower = marker;
        SSP_ValuePtr upper = marker;
        SSP_RangeReader reader(lower, upper, c.type);
        EXPECT_EQ(c.chain, readChain(reader, c.text)) << c.text;
        const std::string expectLower = c.lower, expectUpper = c.upper;
        EXPECT_EQ(expectLower == "x" ? "\"x\"" : expectLower, textOf(lower)) << c.text;
        EXPECT_EQ(expectUpper == "x" ? "\"x\"" : expectUpper, textOf(upper)) << c.text;
    }
}

TEST(SSP_RangeSpecReader, SetsValidatesOrDeclines) {
    SSP_RangeSpec open(kInteger);
    SSP_RangeSpecReader openReader(open);
    EXPECT_EQ("", readChain(openReader, "(Range: maxneg-maxpos)"));
    EXPECT_FALSE(open.hasBound());

    SSP_RangeSpec range(kInteger);
    SSP_RangeSpecReader reader(range);
    EXPECT_EQ("", readChain(reader, "(Range: -5 - 5)"));
    EXPECT_EQ("-5", textOf(range.lower()));
    EXPECT_EQ("5", textOf(range.upper()));

    SSP_RangeSpec reversed(kInteger);
    SSP_RangeSpecReader reversedReader(reversed);
    const std::string chain = readChain(reversedReader, "(Range: 10-1)");
    // Just the leading code and number are compared; the position and arguments are left open.
    EXPECT_EQ("50054/1", chain.substr(0, 7)) << chain;

    SSP_RangeSpec other(kInteger);
    SSP_RangeSpecReader otherReader(other);
    EXPECT_EQ("50055/1@6", readChain(otherReader, "(Values: 1)"));
    EXPECT_EQ("50056/1@0[abc]{maxneg} 50006/7@0", readChain(otherReader, "(Range: abc-10)"));
}

TEST(SSP_ValueReader, FormsAndTypes) {
    const SSP_TypeSpec language(SSP_Type::T_QD_API_LANGUAGESTRING);
    const struct {
        SSP_TypeSpec type;
        // Form 1 takes quoted text only, form 0 also the c: prefix, and form 2 the whole text
        // without quotes, still decoding escapes, so \x22 becomes a quotation mark. An integer in
        // form 0 stops at the first character that does not belong to it and leaves the rest, here
        // abc.
        int form;
        const char* text;
        const char* chain;
        const char* value;
        const char* rest;
    } cases[] = {
        {kString, 1, "\"a\\x2db\"", "", "\"a\\x2db\"", ""},
        {kString, 0, "c:\"a\"", "", "\"a\"", ""},
        {kString, 1, "c:\"a\"", "50002/5@0", "nil", ""},
        {kString, 2, "a)b \\x22", "", "\"a)b \\\"\"", ""},
        {kInteger, 0, "12abc", "", "12", "abc"},
        {kFloat, 2, "0.1", "", "0.100000", ""},
        {kBoolean, 0, "1", "", "true", ""},
        {kBoolean, 0, "yes", "50025/1@3", "nil", ""},
        {language, 0, "\"en:Hello\"", "", "\"en:Hello\"", ""},
        {language, 2, "fr:x y", "", "\"fr:x y\"", ""},
        {language, 0, "\"en\"", "70021/1@0", "nil", ""},
        {SSP_TypeSpec(SSP_Type::T_QD_API_OBJECT), 0, "5", "50020/1@0[QD_API_Object]", "nil", ""},
        {SSP_TypeSpec(SSP_Type::T_QD_DC_API_POINTER, "A"), 2, "", "50020/1@0[QD_DC_API_Pointer]",
         "nil", ""},
    };
    for (const auto& c : cases) {
        SSP_ValuePtr value;
        SSP_ValueReader reader(value, c.type, c.form);
        QDParseStream left;
        EXPECT_EQ(c.chain, readChain(reader, c.text, &left)) << c.text;
        EXPECT_EQ(c.value, textOf(value)) << c.text;
        if (*c.chain == '\0') {
            EXPECT_EQ(c.rest, restOf(left)) << c.text;
        }
    }
}

TEST(SSP_ValueWriter, ModesAndRoundTrips) {
    RString out;
    SSP_ValueWriter(SSP_Value_String("say \"x\""), 0).write(out);
    EXPECT_EQ("say \\\"x\\\"", str(out));

    // The length 5 is passed because the string holds a zero byte, at which a plain C string would
    // end.
    const std::vector<SSP_ValuePtr> values = {
        new SSP_Value_String(RString("a-b\0\xff", 5)),
        new SSP_Value_Integer(INT32_MIN),
        new SSP_Value_Float(-2.5),
        new SSP_Value_Boolean(false),
        new SSP_Value_QD_API_LanguageString(
            QD_API_LanguageString(QD_API_String("de"), QD_API_String("\"(x)\""))),
    };
    for (const SSP_ValuePtr& value : values) {
        for (int mode : {1, 0}) {
            RString text;
            EXPECT_FALSE(SSP_ValueWriter(*value, mode).write(text).error());
            SSP_ValuePtr back;
            // Modes and forms are numbered differently: the quoted output of mode 1 is read with
            // form 0, the bare output of mode 0 with form 2.
            SSP_ValueReader reader(back, SSP_TypeSpec(value->type()), mode == 1 ? 0 : 2);
            EXPECT_EQ("", readChain(reader, str(text))) << str(text);
            ASSERT_TRUE(back.ok()) << str(text);
            bool same = false;
            // equal returns errors as its result and the answer through same, so both need a
            // check.
            EXPECT_FALSE(back->equal(same, *value).error());
            EXPECT_TRUE(same) << str(text);
        }
    }
}

TEST(SpecReadersDeath, CallerErrorsAreFatal) {
    SSP_ValuePtr value;
    // An undefined type counts as the caller's mistake and ends the process instead of giving a
    // chain. EXPECT_DEATH runs the read in a child process, so the test program itself goes on.
    SSP_ValueReader reader(value, SSP_TypeSpec(), 0);
    QDParseStream stream(RString("1"));
    EXPECT_DEATH(reader.read(stream), "UNDEF is not a valid type here");
}

}  // namespace
