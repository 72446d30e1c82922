/*
 * Exercises the readers, writers and validation of whole descriptions: parameters, parameter
 * lists, class members and method signatures. Reader tests pass a text through readChain and
 * compare the error chain, empty on success, with what the target then holds; describe flattens a
 * parameter into one line, so that one comparison covers many parts. Writer tests go through
 * writeWith, which shows the appended text and the chain. Small builders supply integer values,
 * ranges, enumerations and parameters. Later tests join both directions by writing a description,
 * reading it back and checking what survives.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/ssp/cplusplus/deftext_util.h"
#include "api/ssp/cplusplus/read_memberspec.h"
#include "api/ssp/cplusplus/read_paramspec.h"
#include "api/ssp/cplusplus/signature_text.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "api/ssp/cplusplus/write_specs.h"
#include "api/ssp/cplusplus/write_value.h"

namespace {

std::string textOf(const SSP_ValuePtr& value) {
    // An unset bound or default prints as nil, so a range that is open below and ends at 9 shows
    // as nil-9.
    if (!value.ok()) return "nil";
    RString out;
    SSP_ValueWriter(*value, 1).write(out);
    return str(out);
}

// Everything a parameter description holds, as one line.
std::string describe(const SSP_ParamSpec& p) {
    // The parts are joined without much separation. An exclamation mark before the necessity
    // number says that the text or the validation stated it, as in nec=!1. Fill names follow the
    // literal directly, so a default that fills from member m would print as def=nilm.
    std::ostringstream s;
    s << p.type().type().code() << ":" << p.type().className().c_str() << " " << p.name().c_str()
      << " nec=" << (p.necessity().given ? "!" : "") << p.necessity().necessity
      << " dir=" << p.inout().direction << " def=" << textOf(p.def().literal())
      << p.def().fillMember().c_str() << p.def().fillSystem().c_str()
      << " values=" << p.values().count() << " range=" << textOf(p.range().lower()) << "-"
      << textOf(p.range().upper()) << " captions=" << p.captions().count()
      << " prompt=" << p.prompt() << " order=" << p.order();
    return s.str();
}

std::string readParam(const std::string& text, const char* delimiters, SSP_ParamSpec& spec,
                      std::string* rest = nullptr) {
    // An empty delimiters string means that the description must reach to the end of the text;
    // otherwise it must stop before one of the given characters.
    SSP_ParamSpecReader reader(spec, delimiters);
    QDParseStream left;
    const std::string chain = readChain(reader, text, &left);
    if (rest != nullptr) *rest = restOf(left);
    return chain;
}

// This prefix is 24 characters long, 15 for the type and 9 for the name. The positions expected
// for texts built on it are counted from there.
const char* const kIntA = "(Type: integer)(Name: a)";

TEST(SSP_ParamSpecReader, EndsAtTheEndOrBeforeADelimiter) {
    SSP_ParamSpec spec;
    std::string rest;
    // The reader stops in front of the delimiter and leaves it in the stream, so the caller that
    // opened the parenthesis can consume it.
    EXPECT_EQ("", readParam("(Type: integer)(Name: a) (Order: 2))", ")", spec, &rest));
    EXPECT_EQ(")", rest);
    EXPECT_EQ(2, spec.order());
    EXPECT_EQ("", readParam("(Type:integer)(Name:n) \t", "", spec));
    EXPECT_EQ("n", str(spec.name()));
    // With no delimiter allowed, the first character that opens no spec is the error, reported at
    // its own index: x at 25 here, and the parenthesis at 24 in the next check.
    EXPECT_EQ("50010/10@25", readParam("(Type: integer)(Name: a) x", "", spec));
    EXPECT_EQ("50010/10@24", readParam("(Type: integer)(Name: a))", "", spec));
    // A missing delimiter at the end of the text is reported one past the end: the text has 24
    // characters and the link says 25.
    EXPECT_EQ("50010/12@25[)]", readParam(kIntA, ")", spec));
    // An unknown spec is given back whole, so the rest starts at its opening parenthesis, index
    // 24. The link says 23, one before it, as it also does for repeated specs.
    EXPECT_EQ("50010/10@23", readParam(std::string(kIntA) + "(Colour: red)", ")", spec, &rest));
    EXPECT_EQ("(Colour: red)", rest);
}

TEST(SSP_ParamSpecReader, TypeAndNameMustOpenTheText) {
    SSP_ParamSpec spec;
    spec.name("keep");
    // The name has to follow the type directly. Blanks are accepted between the later specs, but
    // the single one at index 15 already fails.
    EXPECT_EQ("50006/2@15 50008/2@0 50010/2@0", readParam("(Type: integer) (Name: n)", "", spec));
    EXPECT_EQ("50006/2@0 50007/2@0 50010/1@0", readParam(" (Type: integer)(Name: n)", "", spec));
    EXPECT_EQ("50017/19@0[integer]{Folder} 50006/7@0 50007/2@21 50010/1@0",
              readParam("(Type: integer(Folder))(Name: p)", "", spec));
    // The failures so far came before type and name were complete, and up to that point the target
    // is left as it was.
    EXPECT_EQ("keep", str(spec.name()));
    EXPECT_EQ("", readParam("(Type: QD_DC_API_Pointer ( Folder ))(Name: p)", "", spec));
    EXPECT_EQ("12:Folder p nec=0 dir=0 def=nil values=0 range=nil-nil captions=0 prompt=1 order=0",
              describe(spec));
}

TEST(SSP_ParamSpecReader, OptionalSpecsInAnyOrder) {
    SSP_ParamSpec spec;
    EXPECT_EQ("", readParam("(Type: integer)(Name: count) (Range: 0-maxpos)(Necessity: optional)\n"
                            "(Default: 5)(Caption: (en: \"Count\"))(Prompt: false)(Order: 3)"
                            "(InOut: in)(Values: (5)(6))",
                            "", spec));
    EXPECT_EQ("2: count nec=!1 dir=0 def=5 values=2 range=0-nil captions=1 prompt=0 order=3",
              describe(spec));
    // The same object is read into again, and the parts that this text does not mention are back
    // at their defaults: values go from 2 to 0, the order from 3 to 0 and prompt from 0 to 1.
    // Nothing of an earlier description shines through after a good read.
    EXPECT_EQ("", readParam("(Type: string)(Name: a)(Necessity: OPTIONAL)(InOut: IN)", "", spec));
    EXPECT_EQ("1: a nec=!1 dir=0 def=nil values=0 range=nil-nil captions=0 prompt=1 order=0",
              describe(spec));
}

TEST(SSP_ParamSpecReader, EachKindAtMostOnce) {
    // The position is one before the second occurrence. With "(Order: 1)", 10 characters long, the
    // repeat starts at 24 + 10 = 34 and is reported at 33. Each kind has its own number after
    // 50010/, so the chain tells which spec came twice.
    const struct {
        const char* spec;
        const char* chain;
    } kinds[] = {
        {"(Necessity: optional)", "50010/3@44"}, {"(InOut: in)", "50010/4@34"},
        {"(Default: 1)", "50010/5@35"},          {"(Values: (1))", "50010/6@36"},
        {"(Range: 0-9)", "50010/7@35"},          {"(Caption: (en: \"x\"))", "50010/8@43"},
        {"(Prompt: false)", "50010/9@38"},       {"(Order: 1)", "50010/13@33"},
    };
    for (const auto& k : kinds) {
        SSP_ParamSpec spec;
        const std::string once = std::string(kIntA) + k.spec;
        EXPECT_EQ("", readParam(once, "", spec)) << once;
        EXPECT_EQ(k.chain, readParam(once + k.spec, "", spec)) << k.spec;
    }
    SSP_ParamSpec spec;
    EXPECT_EQ("50010/9@38",
              readParam(std::string(kIntA) + "(Prompt: false)(Prompt: true)", "", spec));
    // Prompt is true by default, so false proves that the first spec had already reached the
    // target when the repeat failed. Once type and name are read, a failure can leave a partly
    // filled description behind.
    EXPECT_FALSE(spec.prompt());
}

TEST(SSP_ParamSpecReader, SubReaderFailuresAndValidation) {
    SSP_ParamSpec spec;
    // A known spec with a bad value passes its own reader's chain on without a link of the
    // parameter reader. A tag in the wrong case is not known at all and is reported like any other
    // unknown spec, as the next check shows.
    EXPECT_EQ("50011/2@45", readParam(std::string(kIntA) + "(Necessity: sometimes)", "", spec));
    EXPECT_EQ("50010/10@23", readParam(std::string(kIntA) + "(necessity: optional)", "", spec));
    EXPECT_EQ("50021/2@31 50006/7@0 20020/2@0",
              readParam(std::string(kIntA) + "(Order: x)", "", spec));
    // A default without a stated necessity makes the parameter optional.
    EXPECT_EQ("", readParam(std::string(kIntA) + "(Default: 5)", "", spec));
    EXPECT_EQ("2: a nec=!1 dir=0 def=5 values=0 range=nil-nil captions=0 prompt=1 order=0",
              describe(spec));
    const std::string outOptional =
        readParam(std::string(kIntA) + "(Necessity: optional)(InOut: out)", "", spec);
    EXPECT_EQ("50016/4", outOptional.substr(0, 7)) << outOptional;
    // The default stands before the range, so 50 cannot be judged against 1-9 until the range has
    // been read as well.
    const std::string outsideRange =
        readParam(std::string(kIntA) + "(Default: 50)(Range: 1-9)", "", spec);
    EXPECT_EQ("50016/10", outsideRange.substr(0, 8)) << outsideRange;
}

std::string namesOf(const SSP_ParamSpecs& specs) {
    std::string names;
    SSP_ParamSpec spec;
    // The names come in the order in which the list holds them, which is how the tests below see
    // the sorting.
    for (int i = 0; specs.get(i, spec); ++i) names += (i ? "," : "") + str(spec.name());
    return names;
}

TEST(SSP_ParamSpecsReader, ListsAndTheirFaults) {
    // The list has its own parentheses and so has each parameter in it. Blanks before the list are
    // skipped, those after it are left, as " x" shows. Parameters are added one at a time: when
    // the list breaks off, or when a second parameter repeats a name, the names read before stay.
    // A list that is read completely comes out sorted by order, so b with 2 and a with 1 give
    // "a,b".
    const struct {
        const char* text;
        const char* chain;
        const char* names;
        const char* rest;
    } cases[] = {
        {"()", "", "", ""},
        {" ( ) x", "", "", " x"},
        {"( ((Type: integer)(Name: a) ) ((Type: string)(Name: b)))", "", "a,b", ""},
        {"(((Type: integer)(Name: b)(Order: 2))((Type: integer)(Name: a)(Order: 1)))", "", "a,b",
         ""},
        {"", "50077/1@0", "", ""},
        {"(", "50077/1@1", "", ""},
        {"x", "50077/2@0[x]", "", ""},
        {"(x", "50077/2@1[x]", "", ""},
        {"( x", "50077/2@2[x]", "", ""},
        {"(((Type: integer)(Name: a))", "50077/1@27", "a", ""},
        {"(((Type: integer)(Name: a) x", "50010/10@27 50077/3@0", "", ""},
        {"(((Type: integer)(Name: a)", "50010/12@27[)] 50077/3@0", "", ""},
        {"(((Type: integer)(Name: a)(Name: b)))", "50010/10@25 50077/3@0", "", ""},
        {"(((Type: integer)(Name: a))((Type: string)(Name: a)))", "50018/1@0[a]", "a", ""},
    };
    for (const auto& c : cases) {
        SSP_ParamSpecs specs;
        SSP_ParamSpecsReader reader(specs);
        QDParseStream left;
        EXPECT_EQ(c.chain, readChain(reader, c.text, &left)) << c.text;
        EXPECT_EQ(c.names, namesOf(specs)) << c.text;
        // What remains in the stream after a failure is not compared.
        if (*c.chain == '\0') {
            EXPECT_EQ(c.rest, restOf(left)) << c.text;
        }
    }
}

TEST(SSP_ParamSpecsReader, ReadValuesOneSpecEachThenSorts) {
    Array<RString> values;
    // Each element holds one bare description without surrounding parentheses, so it has to reach
    // to the end of its string.
    values.append("(Type: integer)(Name: b)(Order: 2)");
    values.append("(Type: integer)(Name: a)(Order: 1)");
    SSP_ParamSpecs specs;
    EXPECT_EQ("", chainOf(SSP_ParamSpecsReader(specs).readValues(values)));
    EXPECT_EQ("a,b", namesOf(specs));

    // The surplus parenthesis stands at index 24, right after the 24 characters of a valid
    // description. Reading stops there, so d is never added, although it is well formed.
    values.append("(Type: integer)(Name: c))");
    values.append("(Type: integer)(Name: d)");
    SSP_ParamSpecs partial;
    EXPECT_EQ("50010/10@24", chainOf(SSP_ParamSpecsReader(partial).readValues(values)));
    // b was read before a, so even after the failure the list is in sorted order and not in
    // reading order.
    EXPECT_EQ("a,b", namesOf(partial));
}

DC_MemberSpec readMember(const std::string& text, std::string& chain) {
    DC_MemberSpec member;
    // The member is returned even when the read fails, so that a test can look at what was stored
    // before the error.
    DC_MemberSpecReader reader(member);
    chain = readChain(reader, text);
    return member;
}

TEST(DC_MemberSpecReader, TypeNameThenAccessDefaultCaptionOrder) {
    std::string chain;
    DC_MemberSpec title = readMember("(Type: string)(Name: title)", chain);
    EXPECT_EQ("", chain);
    EXPECT_EQ("title", str(title.name()));
    // Without an Access spec a member is private.
    EXPECT_EQ(DC_AccessSpec::PRIVATE, title.access());
    EXPECT_FALSE(title.def().hasLiteral());
    EXPECT_EQ(0, title.captions().count());

    // After type and name the specs may come in either order, with blanks between and behind them.
    for (const char* text : {"(Type: integer)(Name: n)(Order: 3)(Access: public)",
                             "(Type: integer)(Name: n) (Access: PUBLIC)\t(Order: 3) "}) {
        DC_MemberSpec n = readMember(text, chain);
        EXPECT_EQ("", chain) << text;
        EXPECT_EQ(3, n.order()) << text;
        EXPECT_EQ(DC_AccessSpec::PUBLIC, n.access()) << text;
    }
    DC_MemberSpec full = readMember(
        "(Type: integer)(Name: n)(Caption: (en: \"N\"))(Default: %%m%%)(Access: protected)", chain);
    EXPECT_EQ("", chain);
    EXPECT_EQ(DC_AccessSpec::PROTECTED, full.access());
    EXPECT_EQ("m", str(full.def().fillMember()));
    EXPECT_EQ(1, full.captions().count());
}

TEST(DC_MemberSpecReader, Faults) {
    // As with parameters, type and name must open the text without blanks, and a repeated or
    // unknown spec is reported one before its parenthesis: 14 + 9 = 23 characters come first,
    // which gives 22. There is no delimiter here, so a stray x is a framing error at its own
    // index, 24.
    const struct {
        const char* text;
        const char* chain;
    } cases[] = {
        {"(Type: string) (Name: title)", "50006/2@14 50008/2@0 50043/2@0"},
        {" (Type: string)(Name: title)", "50006/2@0 50007/2@0 50043/1@0"},
        {"(Type: string)(Name: a)(access: public)", "50043/6@22"},
        {"(Type: string)(Name: a)(Foo: 1)", "50043/6@22"},
        {"(Type: string)(Name: a)(Access: friend)", "50044/2@0[friend]"},
        {"(Type: string)(Name: a) x", "50006/2@24"},
        {"(Type: string)(Name: a)(Access: public)(Access: private)", "50043/3@38"},
        {"(Type: integer)(Name: a)(Default: 1)(Default: 2)", "50043/4@35"},
        {"(Type: integer)(Name: a)(Caption: )(Caption: )", "50043/5@34"},
        {"(Type: integer)(Name: a)(Order: 1)(Order: 2)", "50043/7@33"},
        {"(Type: integer)(Name: a)(Default: x)", "50021/2@33 50006/7@0"},
    };
    for (const auto& c : cases) {
        std::string chain;
        readMember(c.text, chain);
        EXPECT_EQ(c.chain, chain) << c.text;
    }
    std::string chain;
    DC_MemberSpec kept =
        readMember("(Type: string)(Name: a)(Access: public)(Access: private)", chain);
    // The first Access was stored before the repeat was found, and the repeat does not override
    // it.
    EXPECT_EQ(DC_AccessSpec::PUBLIC, kept.access());
}

TEST(DC_AccessSpecReader, KeywordConversion) {
    // The start value differs from the keyword read first, so the change to private is visible;
    // the two failures after it must then leave private in place.
    int32_t access = DC_AccessSpec::PUBLIC;
    EXPECT_EQ("", chainOf(DC_AccessSpecReader::access("Private", access)));
    EXPECT_EQ(DC_AccessSpec::PRIVATE, access);
    // Empty text fails with the same code as an unknown word, but without an argument in brackets.
    EXPECT_EQ("50044/2@0", chainOf(DC_AccessSpecReader::access("", access)));
    EXPECT_EQ("50044/2@0[PUBLICX]", chainOf(DC_AccessSpecReader::access("PUBLICX", access)));
    EXPECT_EQ(DC_AccessSpec::PRIVATE, access);
    DC_AccessSpecReader reader(access);
    EXPECT_EQ("50006/5@6[access]{Access} 50044/1@6", readChain(reader, "(access: public)"));
}

SSP_ValuePtr integer(int32_t v) {
    return new SSP_Value_Integer(v);
}

SSP_RangeSpec rangeOf(const SSP_ValuePtr& lower, const SSP_ValuePtr& upper) {
    // The extra parentheses make the argument an expression, so the line cannot be taken for the
    // declaration of a function.
    SSP_RangeSpec range((SSP_TypeSpec(SSP_Type::T_INTEGER)));
    // An unset pointer, also one made from nullptr, skips the setter, and the range stays open on
    // that side.
    if (lower.ok()) range.setLower(lower);
    if (upper.ok()) range.setUpper(upper);
    return range;
}

SSP_EnumSpec valuesOf(std::initializer_list<int32_t> values) {
    SSP_EnumSpec spec((SSP_TypeSpec(SSP_Type::T_INTEGER)));
    for (int32_t v : values) spec.add(SSP_NamedValue(integer(v), SSP_CaptionSpec()));
    return spec;
}

TEST(DC_MemberSpec, ValidateJudgesValuesRangeAndDefault) {
    DC_MemberSpec s(SSP_TypeSpec(SSP_Type::T_STRING), "s");
    // The enumeration is of integer type while the member is a string. The mismatch is found when
    // validate runs, and the argument names the type of the values, not that of the member.
    s.values(valuesOf({1}));
    EXPECT_EQ("50046/1@0[integer]", chainOf(s.validate()));

    DC_MemberSpec m(SSP_TypeSpec(SSP_Type::T_INTEGER), "m");
    m.def(SSP_DefaultSpec(integer(5)));
    EXPECT_EQ("", chainOf(m.validate()));
    // The default 5 lies outside 1-3 but passes with 1-5, so the bounds belong to the range. With
    // the upper bound unset it passes as well.
    m.range(rangeOf(integer(1), integer(3)));
    EXPECT_EQ("50046/4@0[m]", chainOf(m.validate()));
    m.range(rangeOf(integer(1), integer(5)));
    EXPECT_EQ("", chainOf(m.validate()));
    m.range(rangeOf(integer(1), SSP_ValuePtr()));
    EXPECT_EQ("", chainOf(m.validate()));
    // The range from 1 upwards is still set and admits 5, so this failure comes from the
    // enumeration alone: 5 is neither 1 nor 2.
    m.values(valuesOf({1, 2}));
    EXPECT_EQ("50046/3@0[m]", chainOf(m.validate()));

    DC_MemberSpec e(SSP_TypeSpec(SSP_Type::T_INTEGER), "e");
    e.range(rangeOf(integer(1), integer(5)));
    // The values are held against the range as well, even without a default: 7 exceeds 5, while 5
    // itself is allowed.
    e.values(valuesOf({1, 2, 7}));
    EXPECT_EQ("50046/5@0[e]", chainOf(e.validate()));
    e.values(valuesOf({1, 2, 5}));
    EXPECT_EQ("", chainOf(e.validate()));
}

// The rvalue reference lets a test pass a writer built in the call. Specs created in the same
// expression live until that expression ends, so they are still there while the writer works.
std::string writeWith(QDWriterBase&& writer, std::string* chain = nullptr) {
    // The < stands for text already in the buffer. A result of just "<" means that nothing was
    // appended, whether because the spec has nothing to say or because it failed; the chain tells
    // which.
    RString out("<");
    const std::string c = chainOf(writer.write(out));
    if (chain != nullptr) *chain = c;
    return str(out);
}

TEST(SpecWriters, WhatEachSpecWrites) {
    std::string chain;
    EXPECT_EQ("<(Name: count)", writeWith(SSP_NameSpecWriter("count")));
    // The opening "(Name: " must not remain when the value turns out to be unusable, so a failed
    // spec adds nothing at all.
    EXPECT_EQ("<", writeWith(SSP_NameSpecWriter(""), &chain));
    EXPECT_EQ("50004/1@0 50061/2@0[Name]", chain);
    QDTagWriter value("x");
    EXPECT_EQ("<", writeWith(SSP_SpecWriter("1x", value), &chain));
    // The outer link ends in /1 when the tag itself is invalid and in /2, as above, when writing
    // the value fails.
    EXPECT_EQ("50004/2@0 50061/1@0[1x]", chain);

    SSP_NecessitySpec necessity;
    // A necessity that was not given is left out and not written as its present value.
    EXPECT_EQ("<", writeWith(SSP_NecessitySpecWriter(necessity)));
    necessity.given = true;
    necessity.necessity = SSP_NecessitySpec::OPTIONAL;
    EXPECT_EQ("<(Necessity: optional)", writeWith(SSP_NecessitySpecWriter(necessity)));
    SSP_InOutSpec inout;
    inout.direction = SSP_InOutSpec::S_INOUT;
    EXPECT_EQ("<(InOut: inout)", writeWith(SSP_InOutSpecWriter(inout)));

    EXPECT_EQ("<(Default: 5)", writeWith(SSP_DefaultSpecWriter(SSP_DefaultSpec(integer(5)))));
    EXPECT_EQ("<(Default: \"abc\")",
              writeWith(SSP_DefaultSpecWriter(SSP_DefaultSpec(SSP_Value_String("abc")))));
    SSP_DefaultSpec fill;
    fill.fill_member("count");
    // A default that is filled from a member has no literal, and the writer leaves the whole spec
    // out.
    EXPECT_EQ("<", writeWith(SSP_DefaultSpecWriter(fill)));

    SSP_EnumSpec values = valuesOf({1, 5});
    SSP_CaptionSpec captions;
    captions.add(SSP_Caption(QDLanguage("en"), "Ten"));
    values.add(SSP_NamedValue(integer(10), captions));
    // The caption Ten of the value 10 is dropped; just the values are written.
    EXPECT_EQ("<(Values: (1)(5)(10))", writeWith(SSP_EnumSpecWriter(values)));
    EXPECT_EQ("<", writeWith(SSP_EnumSpecWriter(valuesOf({}))));

    // An unset bound is written as its keyword as long as the other one is set. With both unset,
    // the spec is left out.
    EXPECT_EQ("<(Range: 1-maxpos)", writeWith(SSP_RangeSpecWriter(rangeOf(integer(1), nullptr))));
    EXPECT_EQ("<(Range: maxneg-0)", writeWith(SSP_RangeSpecWriter(rangeOf(nullptr, integer(0)))));
    EXPECT_EQ("<(Range: -5--1)", writeWith(SSP_RangeSpecWriter(rangeOf(integer(-5), integer(-1)))));
    EXPECT_EQ("<", writeWith(SSP_RangeSpecWriter(rangeOf(nullptr, nullptr))));

    SSP_CaptionSpec two;
    two.add(SSP_Caption(QDLanguage("en"), "A_b"));
    two.add(SSP_Caption(QDLanguage("ge"), "Zahl"));
    // de comes first although en was added first. The language ge is written as de, and the
    // underscore as \x5f, which the caption reader decodes again.
    EXPECT_EQ("<(Caption: (de: \"Zahl\")(en: \"A\\x5fb\"))", writeWith(SSP_CaptionSpecWriter(two)));
    EXPECT_EQ("<", writeWith(SSP_CaptionSpecWriter(SSP_CaptionSpec())));
    SSP_PromptSpec prompt;
    prompt.prompt = false;
    EXPECT_EQ("<(Prompt: false)", writeWith(SSP_PromptSpecWriter(prompt)));
}

SSP_ParamSpec param(int32_t type, const char* name) {
    SSP_ParamSpec spec;
    spec.type(SSP_TypeSpec(type));
    spec.name(name);
    return spec;
}

TEST(SSP_ParamSpecWriter, CanonicalFormAndOptions) {
    SSP_ParamSpec count = param(SSP_Type::T_INTEGER, "count");
    SSP_NecessitySpec optional;
    optional.given = true;
    optional.necessity = SSP_NecessitySpec::OPTIONAL;
    count.necessity(optional);
    count.def(SSP_DefaultSpec(integer(1)));
    count.range(rangeOf(integer(1), nullptr));
    count.order(4);
    // InOut is written although it was not set, the open upper bound becomes maxpos, and the order
    // 4 does not appear.
    EXPECT_EQ(
        "<(Type: integer)(Name: count)(Necessity: optional)(InOut: in)(Default: 1)"
        "(Range: 1-maxpos)",
        writeWith(SSP_ParamSpecWriter(count, 0)));

    SSP_ParamSpec captioned = param(SSP_Type::T_STRING, "s");
    SSP_CaptionSpec captions;
    captions.add(SSP_Caption(QDLanguage("en"), "S"));
    captioned.captions(captions);
    captioned.prompt(false);
    SSP_DefaultSpec fill;
    fill.fill_system("Title");
    captioned.def(fill);
    // With options 0 the caption and the prompt are left out. The fill default is missing in both
    // outputs, since no option brings it back.
    EXPECT_EQ("<(Type: string)(Name: s)(InOut: in)", writeWith(SSP_ParamSpecWriter(captioned, 0)));
    EXPECT_EQ("<(Type: string)(Name: s)(InOut: in)(Caption: (en: \"S\"))(Prompt: false)",
              writeWith(SSP_ParamSpecWriter(captioned, 3)));
    // When prompt is asked for, it is written even at its default true, while an empty caption
    // spec still writes nothing.
    EXPECT_EQ("<(Type: integer)(Name: n)(InOut: in)(Prompt: true)",
              writeWith(SSP_ParamSpecWriter(param(SSP_Type::T_INTEGER, "n"), 3)));

    std::string chain;
    EXPECT_EQ("<", writeWith(SSP_ParamSpecWriter(param(SSP_Type::T_UNDEF, "u"), 0), &chain));
    EXPECT_EQ("50065/1@0", chain);
    SSP_ParamSpecs list;
    list.add(param(SSP_Type::T_INTEGER, "b"));
    list.add(param(SSP_Type::T_UNDEF, "u"));
    // b could be written, but the failure of u withdraws its text and the list's parenthesis too,
    // so the buffer is as before the call.
    EXPECT_EQ("<", writeWith(SSP_ParamSpecsWriter(list, 0), &chain));
    EXPECT_EQ("50065/1@0", chain);

    // An empty list still writes its parentheses, which the list reader accepts as a list without
    // parameters.
    EXPECT_EQ("<()", writeWith(SSP_ParamSpecsWriter(SSP_ParamSpecs(), 0)));
    SSP_ParamSpecs ba;
    ba.add(param(SSP_Type::T_INTEGER, "b"));
    ba.add(param(SSP_Type::T_STRING, "a"));
    EXPECT_EQ("<(((Type: integer)(Name: b)(InOut: in))((Type: string)(Name: a)(InOut: in)))",
              writeWith(SSP_ParamSpecsWriter(ba, 0)));
}

// Writer output reads back; the losses are the order, fill defaults, the
// captions of enumeration values, and captions and prompt unless asked for.
TEST(SSP_ParamSpecWriter, RoundTripLosesExactlyTheListedParts) {
    SSP_ParamSpec full = param(SSP_Type::T_INTEGER, "n");
    SSP_NecessitySpec optional;
    optional.given = true;
    optional.necessity = SSP_NecessitySpec::OPTIONAL;
    full.necessity(optional);
    SSP_EnumSpec values = valuesOf({1});
    SSP_CaptionSpec captions;
    captions.add(SSP_Caption(QDLanguage("en"), "One"));
    values.add(SSP_NamedValue(integer(2), captions));
    full.values(values);
    full.def(SSP_DefaultSpec(integer(2)));
    full.range(rangeOf(nullptr, integer(9)));
    full.captions(captions);
    full.prompt(false);
    full.order(5);

    // The options are bits: 1 adds the captions and 2 the prompt, so 0 to 3 cover every
    // combination of the two.
    for (int options : {0, 1, 2, 3}) {
        RString text;
        ASSERT_EQ("", chainOf(SSP_ParamSpecWriter(full, options).write(text)));
        SSP_ParamSpec back;
        EXPECT_EQ("", readParam(str(text), "", back)) << str(text);
        // A part that was not written comes back as the reader's default. Prompt was false, so
        // with options 1 it returns as 1, and with options 2 it stays 0. The order 5 is 0 in all
        // four rounds.
        const std::string expected =
            std::string("2: n nec=!1 dir=0 def=2 values=2 range=nil-9 captions=") +
            ((options & 1) ? "1" : "0") + " prompt=" + ((options & 2) ? "0" : "1") + " order=0";
        EXPECT_EQ(expected, describe(back)) << str(text);
        SSP_ValuePtr v;
        SSP_CaptionSpec c;
        // Index 1 is the value 2, the one that was given a caption; the value returns without it,
        // even when the parameter's own captions are asked for.
        ASSERT_TRUE(back.values().get(1, v, c));
        EXPECT_EQ(0, c.count());
    }
}

DC_MethodSignature signature(const char* method, const SSP_ParamSpecs& params) {
    SSP_LanguageProps props("javascript");
    // The version is set so that the tests can show that it does not survive writing and reading.
    props.setVersion("1.3");
    return DC_MethodSignature("A", method, props, params);
}

std::string writeSignature(const DC_MethodSignature& s, std::string* chain = nullptr) {
    // Cuts off the < that writeWith puts in front. After a failed write nothing follows it, so the
    // result is an empty string.
    return writeWith(DC_MethodSignatureWriter(s), chain).substr(1);
}

TEST(DC_MethodSignatureWriter, FourSpecsThenParametersWithoutCaptionsOrPrompt) {
    const std::string bare = writeSignature(signature("m", SSP_ParamSpecs()));
    EXPECT_EQ("(Class: A)(Method: m)(Language: javascript)(Context: core)", bare);
    DC_MethodSignature back = signature("x", SSP_ParamSpecs());
    DC_MethodSignatureReader reader(back);
    EXPECT_EQ("", readChain(reader, bare));
    EXPECT_EQ("A m javascript core 0", str(back.className()) + " " + str(back.methodName()) + " " +
                                           str(back.language()) + " " + str(back.context()) + " " +
                                           std::to_string(back.paramSpecs().count()));
    // back was created with version 1.3. The text has no version, so a successful read clears the
    // old one instead of leaving it.
    EXPECT_EQ("", str(back.version()));

    SSP_ParamSpecs params;
    SSP_ParamSpec p = param(SSP_Type::T_STRING, "t");
    SSP_CaptionSpec captions;
    captions.add(SSP_Caption(QDLanguage("en"), "T"));
    p.captions(captions);
    p.prompt(false);
    params.add(p);
    const std::string withParams = writeSignature(signature("m", params));
    EXPECT_EQ(
        "(Class: A)(Method: m)(Language: javascript)(Context: core)"
        "(Parameters: (((Type: string)(Name: t)(InOut: in))))",
        withParams);
    EXPECT_EQ("", readChain(reader, withParams));
    SSP_ParamSpec read;
    ASSERT_TRUE(back.paramSpecs().get("t", read));
    // The parameter had prompt false and a caption. Signatures are written without both, so the
    // reader's defaults appear here.
    EXPECT_TRUE(read.prompt());
    EXPECT_EQ(0, read.captions().count());

    std::string chain;
    // The class was fine and would come first, yet nothing is returned: a bad method name discards
    // the whole signature text.
    EXPECT_EQ("", writeSignature(signature("a b", params), &chain));
    EXPECT_EQ("50004/2@1 50061/2@0[Method]", chain);
}

TEST(DC_MethodSignatureReader, OrderOfSpecsAndFaults) {
    // Class, Method, Language and Context are required in this order, with blanks allowed before
    // and between them; Parameters may follow, and other text that opens no spec is left alone. A
    // spec in the wrong place is reported one before its parenthesis, so the first one, at index
    // 0, gives -1, and "(Params: ())" after 50 characters gives 49.
    const struct {
        const char* text;
        const char* chain;
    } cases[] = {
        {" (Class: A) (Method: m)\n(Language: javascript) (Context: core)", ""},
        {"(Class: A)(Method: m)(Language: js)(Context: core) trailing", ""},
        {"(Class: A)(Method: m)(Language: js)(Context: core)(Parameters: ( ))", ""},
        {"(Class: A)(Method: m)(Language: javascript)", "50006/1@43 50076/7@0"},
        {"(Method: x)(Class: A)", "50076/2@-1"},
        {"(Class: A) (Language: js)", "50076/4@10"},
        {"(Class: A)(Method: m)(Context: c)", "50076/6@20"},
        {"(Class: A)(Method: m)(Language: js)(Class: c)", "50076/8@34"},
        {"(Class: 1)", "50004/2@8 50006/7@0 50076/1@0"},
        {"(Class: A)(Method: m)(Language: js)(Context: core)(Params: ())", "50076/10@49"},
        {"(Class: A)(Method: m)(Language: js)(Context: core)(Parameters: (x))",
         "50077/2@64[x] 50006/7@0 50076/9@0"},
    };
    for (const auto& c : cases) {
        // Some rows read a valid method name m before they fail, and the target must still say
        // untouched. Unlike the parameter reader, this one changes its target only when the whole
        // text has been read.
        DC_MethodSignature target = signature("untouched", SSP_ParamSpecs());
        DC_MethodSignatureReader reader(target);
        EXPECT_EQ(c.chain, readChain(reader, c.text)) << c.text;
        if (*c.chain != '\0') {
            EXPECT_EQ("untouched", str(target.methodName())) << c.text;
        }
    }
}

// The built-in Base methods: name, then each parameter as name:type:
// direction (i, o, b for inout):necessity (r stated required, o optional,
// u required but not stated).
const char* const kBaseMethods[] = {
    "constructor qd_this:12:b:r object:5:i:r content:7:i:o parameters:5:i:o mode:2:i:o "
    "qd_requiredattributes:5:i:r",
    "qd_getSystem qd_this:12:i:r name:1:i:r attribute:10:o:r",
    "qd_setSystem qd_this:12:i:r attribute:10:i:r",
    "qd_api_insert qd_this:12:i:r object:5:b:r content:7:i:o parameters:5:i:o mode:2:i:o "
    "error:9:o:u",
    "qd_api_parents qd_this:12:i:r attributeselector:8:i:o objectquery:1:i:o error:9:o:r "
    "objects:6:o:r",
    "qd_api_move qd_this:12:i:r sourceparentidentifier:1:i:r error:9:o:r "
    "destinationparentidentifier:1:i:r",
    "qd_api_link qd_this:12:i:r destinationparentidentifier:1:i:r error:9:o:r",
    "qd_api_copy qd_this:12:i:r destinationparentidentifier:1:i:r error:9:o:r object:5:o:r",
    "qd_api_remove qd_this:12:i:r parentidentifier:1:i:o mode:2:i:o objectquery:1:i:o "
    "error:9:o:r",
    "qd_api_srcAnchors qd_this:12:i:r attributeselector:8:i:o mode:2:i:o objectquery:1:i:o "
    "error:9:o:r objects:6:o:r",
    "qd_api_dstAnchors qd_this:12:i:r attributeselector:8:i:o objectquery:1:i:o error:9:o:r "
    "objects:6:o:r",
    "qd_api_content qd_this:12:i:r parameters:5:i:o mode:2:i:o error:9:o:r content:7:o:r",
    "qd_api_lock qd_this:12:i:r mode:2:i:o objectquery:1:i:o error:9:o:r",
    "qd_api_unlock qd_this:12:i:r mode:2:i:o objectquery:1:i:o error:9:o:r",
    "qd_api_checkIn qd_this:12:i:r version:1:i:o comment:1:i:o mode:2:i:o objectquery:1:i:o "
    "error:9:o:r",
    "qd_api_checkOut qd_this:12:i:r mode:2:i:o objectquery:1:i:o version:1:i:o error:9:o:r",
    "qd_api_revert qd_this:12:i:r version:1:i:o mode:2:i:o objectquery:1:i:o error:9:o:r",
    "qd_api_history qd_this:12:i:r attributeselector:8:i:o objectquery:1:i:o error:9:o:r "
    "objects:6:o:r",
    "qd_api_linkVersion qd_this:12:i:r destinationparentidentifier:1:i:r version:1:i:r "
    "error:9:o:r",
    "qd_api_insertVersion qd_this:12:i:r version:1:i:r object:5:b:r content:7:i:o "
    "parameters:5:i:o comment:1:i:o attributeselector:8:i:o mode:2:i:o error:9:o:r",
    "qd_api_removeVersion qd_this:12:i:r version:1:i:r mode:2:i:o error:9:o:r",
    "qd_api_freeVersion qd_this:12:i:r version:1:i:r attributeselector:8:i:o object:5:o:r "
    "error:9:o:r",
    "qd_api_setCommittedVersion qd_this:12:i:r version:1:i:r attributeselector:8:i:o "
    "object:5:o:r error:9:o:r",
    "qd_api_dstOfSrcAnchor qd_this:12:i:r attributeselector:8:i:o error:9:o:r object:5:o:r",
    "qd_api_srcsOfDst qd_this:12:i:r attributeselector:8:i:o objectquery:1:i:o error:9:o:r "
    "objects:6:o:r",
    "qd_api_objectByAnchor qd_this:12:i:r attributeselector:8:i:o error:9:o:r object:5:o:r",
    "qd_gui_hints qd_this:12:i:r method:15:i:r hints:5:o:u",
    "qd_gui_hints qd_class:13:i:r method:15:i:r hints:5:o:u",
    "qd_gui_insertableTypes qd_this:12:i:r types:8:o:u",
    "qd_gui_creators qd_class:13:i:r methods:16:o:u",
    "qd_gui_show qd_this:12:i:r method:15:o:u",
    "qd_gui_edit qd_this:12:i:r method:15:o:u",
    "qd_methods qd_class:13:i:r methods:16:o:u",
    "qd_gui_methods qd_this:12:i:r methods:16:o:u",
    "qd_gui_publicMembers qd_class:13:i:r members:14:o:u",
    "qd_gui_icon qd_this:12:i:r size:2:i:o objectidentifier:1:o:u",
};

// Builds a signature from one row of the table above. The first word is the method, each further
// word one parameter: mode:2:i:o becomes the name mode, the type with code 2, direction in, and a
// stated necessity of optional.
DC_MethodSignature baseSignature(const std::string& row) {
    std::istringstream in(row);
    std::string method, item;
    in >> method;
    SSP_ParamSpecs params;
    while (in >> item) {
        std::istringstream fields(item);
        std::string name, type, direction, necessity;
        std::getline(fields, name, ':');
        std::getline(fields, type, ':');
        std::getline(fields, direction, ':');
        // No colon follows the last field, so this getline reads up to the end of the word.
        std::getline(fields, necessity, ':');
        SSP_ParamSpec spec = param(std::stoi(type), name.c_str());
        SSP_InOutSpec inout;
        // Letters other than i and o count as inout, so a mistyped direction in the table would
        // not be noticed here.
        inout.direction = direction == "i" ? 0 : direction == "o" ? 1 : 2;
        spec.inout(inout);
        // For u the necessity stays not given, and the writer then leaves the spec out. A stated r
        // is written, so the two remain distinct after reading back.
        if (necessity != "u") {
            SSP_NecessitySpec n;
            n.given = true;
            n.necessity =
                necessity == "o" ? SSP_NecessitySpec::OPTIONAL : SSP_NecessitySpec::REQUIRED;
            spec.necessity(n);
        }
        // The table has no column for defaults, so the one default used here, 0 for the icon size,
        // is added by hand. Its row marks the parameter as optional, in line with its having a
        // default.
        if (method == "qd_gui_icon" && name == "size") spec.def(SSP_DefaultSpec(integer(0)));
        // These checks do not stop the function: a bad row is reported with its text, and the
        // signature is still built from it.
        EXPECT_FALSE(spec.validate().error()) << row;
        EXPECT_FALSE(params.add(spec).error()) << row;
    }
    // No version is set, because the writer would drop it.
    SSP_LanguageProps props("builtin");
    return DC_MethodSignature("Base", method.c_str(), props, params);
}

TEST(DC_MethodSignatureWriter, BaseMethodTableReadsBackToEqualSignatures) {
    for (const char* row : kBaseMethods) {
        const DC_MethodSignature original = baseSignature(row);
        std::string chain;
        const std::string text = writeSignature(original, &chain);
        ASSERT_EQ("", chain) << row;
        // The target starts with another class, method and language, so a match can only come from
        // what was read.
        DC_MethodSignature back = signature("x", SSP_ParamSpecs());
        DC_MethodSignatureReader reader(back);
        ASSERT_EQ("", readChain(reader, text)) << text;
        // The match is asked from both sides, so the test does not depend on its being symmetric.
        EXPECT_EQ("", chainOf(original.match(back))) << text;
        EXPECT_EQ("", chainOf(back.match(original))) << text;
        // The loop below visits only the parameters of the original; a surplus one in back would
        // be missed without this count.
        EXPECT_EQ(original.paramSpecs().count(), back.paramSpecs().count()) << text;
        SSP_ParamSpec a, b;
        for (int i = 0; original.paramSpecs().get(i, a); ++i) {
            ASSERT_TRUE(back.paramSpecs().get(a.name(), b)) << text;
            // The whole line can be equal because the table uses none of the parts that writing
            // loses: no captions, no order, no fill defaults, and prompt at its default.
            // Parameters are looked up by name, so their sequence in the list is not compared.
            EXPECT_EQ(describe(a), describe(b)) << text;
        }
    }
}

}  // namespace
