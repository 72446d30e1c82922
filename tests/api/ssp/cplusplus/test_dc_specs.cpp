/*
 * Checks the read-only handles through which a caller sees parameter specs, member specs, methods,
 * classes and class pointers. Specs are built either directly from the internal model or by
 * parsing texts such as "(Type: integer)(Name: n)", and are then read back through the public
 * getters. Small helpers turn a spec or a list into one string, so that a state can be compared
 * before and after a call. The class tests share one hierarchy of three classes and compare raw
 * pointers to tell a shared object from a copy. Throughout, an empty handle must answer with
 * neutral values, and a refused look-up must leave the caller's variable as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/qd_dc_api_classes.h"
#include "api/ssp/cplusplus/qd_dc_api_paramspecs.h"
#include "api/ssp/cplusplus/qd_dc_api_pointer.h"
#include "api/ssp/cplusplus/qd_dc_api_specs.h"
#include "api/ssp/cplusplus/ssp_test_util.h"
#include "api/ssp/cplusplus/value_scalars.h"

namespace {

// Unwraps the public error into the internal one, which is the form hasReasons() compares.
ErrorPrivate errorOf(const QD_API_Error& error) {
    return error.impl_();
}

// Starts from -1, so a getter that refuses and leaves its target alone shows up as -1 in the
// caller's comparison as well as in the expectation here.
int intOf(const QD_DC_API_Value& value) {
    int n = -1;
    EXPECT_FALSE(value.get(n).error());
    return n;
}

// --- captions, allowed values, defaults and ranges -----------------------

TEST(DCCaptionSpec, LanguageOrderBoundsAndLegacyCodes) {
    // English is added first, yet German comes out at index 0: elements are ordered by language
    // code ("de" before "en"), not by insertion.
    SSP_CaptionSpec captions;
    captions.add(SSP_Caption(QDLanguage("en"), "Count"));
    captions.add(SSP_Caption(QDLanguage("de"), "Anzahl"));
    const QD_DC_API_CaptionSpec spec(captions);
    ASSERT_EQ(2, spec.count());
    QD_DC_API_CaptionElement e;
    ASSERT_TRUE(spec.element(0, e));
    EXPECT_STREQ("de", e.language().string());
    EXPECT_STREQ("Anzahl", e.text().string());
    ASSERT_TRUE(spec.element(1, e));
    EXPECT_STREQ("en", e.language().string());
    // Index 2 equals the count and is already out of range. After both refusals e must still hold
    // the English caption read from index 1.
    EXPECT_FALSE(spec.element(2, e));
    EXPECT_FALSE(spec.element(-1, e));
    EXPECT_STREQ("en", e.language().string());

    // No caption was added under "ge"; the look-up treats it as an older code for German and finds
    // the "de" entry.
    EXPECT_TRUE(spec.contains("ge"));
    ASSERT_TRUE(spec.element("ge", e));
    EXPECT_STREQ("Anzahl", e.text().string());
    EXPECT_FALSE(spec.contains("xx"));
    EXPECT_FALSE(spec.element("xx", e));
    // An empty code and a language without a caption are plain misses; neither falls back to
    // another language.
    EXPECT_FALSE(spec.contains(""));
    EXPECT_FALSE(spec.contains("fr"));
    EXPECT_EQ(0, QD_DC_API_CaptionSpec().count());
}

// Builds an internal integer enum in which each value carries an English caption made from its
// number, so 6 gets "v6". Tests can therefore check that value and caption stay paired.
SSP_EnumSpec integerEnum(std::initializer_list<int> values) {
    SSP_EnumSpec spec{SSP_TypeSpec(SSP_Type::T_INTEGER)};
    for (int v : values) {
        SSP_CaptionSpec captions;
        captions.add(SSP_Caption(QDLanguage("en"), ("v" + std::to_string(v)).c_str()));
        spec.add(SSP_NamedValue(new SSP_Value_Integer(v), captions));
    }
    return spec;
}

TEST(DCEnumSpec, ElementsMembershipAndEmptySpecs) {
    // A spec built from nothing is undefined, and even index 0 is refused.
    const QD_DC_API_EnumSpec none;
    EXPECT_FALSE(none.defined());
    QD_DC_API_NamedValue nv;
    EXPECT_FALSE(none.element(0, nv));

    const QD_DC_API_EnumSpec spec(integerEnum({5, 6}));
    EXPECT_TRUE(spec.defined());
    EXPECT_EQ(QD_DC_API_T_INTEGER, spec.type());
    EXPECT_EQ(2, spec.count());
    ASSERT_TRUE(spec.element(1, nv));
    EXPECT_EQ(6, intOf(nv.value()));
    QD_DC_API_CaptionElement caption;
    ASSERT_TRUE(nv.captionspec().element("en", caption));
    EXPECT_STREQ("v6", caption.text().string());
    // Both ends are refused, and nv keeps the value 6 from the last successful read.
    EXPECT_FALSE(spec.element(2, nv));
    EXPECT_FALSE(spec.element(-1, nv));
    EXPECT_EQ(6, intOf(nv.value()));

    // Membership has two results: the returned error says whether the comparison could be made,
    // and isElement holds the answer. With {5, 6}, the value 5 gives no error and true, while 7
    // gives no error and false.
    bool isElement = false;
    EXPECT_FALSE(spec.element(QD_DC_API_Value(5), isElement).error());
    EXPECT_TRUE(isElement);
    EXPECT_FALSE(spec.element(QD_DC_API_Value(7), isElement).error());
    EXPECT_FALSE(isElement);
    // A comparison that fails is reported and leaves the answer alone.
    isElement = true;
    // The string "5" cannot be compared with integer elements. Having set isElement to true
    // beforehand tells an untouched answer from one written as false.
    EXPECT_TRUE(spec.element(QD_DC_API_Value("5"), isElement).error());
    EXPECT_TRUE(isElement);
    // No value (the undefined value of a default without literal) is no
    // element, and never reaches the comparisons.
    EXPECT_FALSE(spec.element(QD_DC_API_DefaultSpec().value(), isElement).error());
    // The flag was still true from the step before, so false here proves that the answer was
    // written.
    EXPECT_FALSE(isElement);
}

TEST(DCNamedValue, ValueIsAFreshCopyAndUndefinedWhenThereIsNone) {
    const QD_DC_API_EnumSpec spec(integerEnum({5}));
    QD_DC_API_NamedValue nv;
    // A named value that was never filled reports the undefined type instead of failing.
    EXPECT_EQ(QD_DC_API_T_UNDEF, nv.value().type());
    ASSERT_TRUE(spec.element(0, nv));
    QD_DC_API_Value first = nv.value();
    // Assigning to the value taken out must not reach back into the named value, which still
    // answers 5.
    first = QD_DC_API_Value(9);
    EXPECT_EQ(5, intOf(nv.value()));
    // Both temporaries live until the comparison is done, so the second cannot reuse the address
    // of the first; different addresses really mean two copies.
    EXPECT_NE(nv.value().impl_().get(), nv.value().impl_().get());
}

// Parses a text that is expected to be good. The check cannot be an ASSERT because the function
// returns a value, so after a failure the test goes on with a spec still in its default state, and
// the message shows the text and the reasons.
QD_DC_API_ParamSpec parsed(const char* text) {
    QD_DC_API_ParamSpec spec;
    const QD_API_Error result = spec.parse(text);
    EXPECT_FALSE(result.error()) << text << ": " << describe(result.impl_());
    return spec;
}

TEST(DCDefaultSpec, LiteralFillsAndNone) {
    // The literal is read according to the declared type, so "5" becomes the integer 5 and not a
    // string.
    const QD_DC_API_DefaultSpec literal =
        parsed("(Type: integer)(Name: n)(Default: 5)").defaultspec();
    EXPECT_TRUE(literal.defined());
    EXPECT_EQ(QD_DC_API_T_INTEGER, literal.value().type());
    EXPECT_EQ(5, intOf(literal.value()));
    QD_DC_API_Value taken = literal.value();
    taken = QD_DC_API_Value(1);
    EXPECT_EQ(5, intOf(literal.value()));

    // Texts of these two forms parse without error but are no literals: defined() is false and the
    // value has the undefined type. A caller must check this before reading the value.
    for (const char* fill : {"%%owner%%", "@@Title@@"}) {
        const std::string text = std::string("(Type: string)(Name: s)(Default: ") + fill + ")";
        const QD_DC_API_DefaultSpec d = parsed(text.c_str()).defaultspec();
        EXPECT_FALSE(d.defined()) << fill;
        EXPECT_EQ(QD_DC_API_T_UNDEF, d.value().type()) << fill;
    }
    EXPECT_FALSE(QD_DC_API_DefaultSpec().defined());
    EXPECT_EQ(QD_DC_API_T_UNDEF, QD_DC_API_DefaultSpec().value().type());
}

TEST(DCRangeSpec, OpenSidesAreUndefined) {
    // "maxpos" leaves the upper side open. The range as a whole still counts as defined, but
    // upper() gives an undefined value and not some largest integer, so each side has to be
    // checked on its own.
    const QD_DC_API_RangeSpec lowerOnly =
        parsed("(Type: integer)(Name: n)(Range: 1-maxpos)").rangespec();
    EXPECT_TRUE(lowerOnly.defined());
    EXPECT_EQ(QD_DC_API_T_INTEGER, lowerOnly.type());
    EXPECT_EQ(1, intOf(lowerOnly.lower()));
    EXPECT_EQ(QD_DC_API_T_UNDEF, lowerOnly.upper().type());
    const QD_DC_API_RangeSpec both = parsed("(Type: integer)(Name: n)(Range: 2-9)").rangespec();
    EXPECT_EQ(2, intOf(both.lower()));
    EXPECT_EQ(9, intOf(both.upper()));

    // A range without bounds keeps its type while defined() is false; type() alone does not tell
    // whether there is anything to check against.
    SSP_RangeSpec strings{SSP_TypeSpec(SSP_Type::T_STRING)};
    EXPECT_EQ(QD_DC_API_T_STRING, QD_DC_API_RangeSpec(strings).type());
    EXPECT_FALSE(QD_DC_API_RangeSpec(strings).defined());
    EXPECT_EQ(QD_DC_API_T_UNDEF, QD_DC_API_RangeSpec().lower().type());
}

// --- parameter specs ----------------------------------------------------

// Every getter's answer, for comparing a spec before and after.
std::string answers(const QD_DC_API_ParamSpec& s) {
    // The last block packs five answers without separators: default defined, number of enum
    // values, range defined, number of captions, prompt. "12010" therefore means a default, two
    // values, no range, one caption and no prompt. This stays readable as long as both counts have
    // one digit.
    return std::to_string(s.type()) + "|" + s.name().string() + "|" +
           std::to_string(s.necessity()) + s.necessityString().string() + "|" +
           std::to_string(s.inout()) + s.inoutString().string() + "|" +
           std::to_string(s.defaultspec().defined()) + std::to_string(s.enumspec().count()) +
           std::to_string(s.rangespec().defined()) + std::to_string(s.captionspec().count()) +
           std::to_string(s.prompt());
}

TEST(DCParamSpec, DefaultStateAndPublicTypeCodes) {
    const QD_DC_API_ParamSpec none;
    // An untouched spec is required, an input and prompted for; the final 1 is the prompt flag,
    // which is on unless a text turns it off.
    EXPECT_EQ("0||0required|0in|00001", answers(none));
    EXPECT_EQ(QD_DC_API_T_UNDEF, none.enumspec().type());
    EXPECT_EQ(QD_DC_API_T_UNDEF, none.rangespec().type());

    const QD_DC_API_ParamSpec full = parsed(
        "(Type: integer)(Name: count)(Necessity: optional)(InOut: in)(Default: 5)"
        "(Values: (5)(6))(Caption: (en: \"Count\"))(Prompt: false)");
    // Necessity and direction appear as code and word together, "1optional" and "0in", so a
    // mismatch between the two getters would show.
    EXPECT_EQ("1|count|1optional|0in|12010", answers(full));
    EXPECT_EQ(QD_DC_API_T_STRING, parsed("(Type: string)(Name: s)").type());
    EXPECT_EQ(QD_DC_API_OUT, parsed("(Type: string)(Name: s)(InOut: out)").inout());
    EXPECT_STREQ("inout", parsed("(Type: string)(Name: s)(InOut: inout)").inoutString().string());
}

TEST(DCParamSpec, AFailedParseKeepsThePreviousSpec) {
    QD_DC_API_ParamSpec spec = parsed("(Type: integer)(Name: count)(Default: 5)");
    // The whole state is captured as one string, which lets a single comparison catch a change to
    // any of the listed getters.
    const std::string before = answers(spec);
    // The texts fail in different ways: nothing at all, no Name, leftover text after the last
    // clause, and a default that is no integer. The last one goes wrong only in its final clause,
    // so a parser writing straight into the spec would already have changed the name.
    for (const char* bad : {"", "(Type: integer)", "(Type: integer)(Name: a) x",
                            "(Type: integer)(Name: a)(Default: x)"}) {
        EXPECT_TRUE(spec.parse(bad).error()) << bad;
        EXPECT_EQ(before, answers(spec)) << bad;
    }
    // A good parse replaces everything.
    EXPECT_FALSE(spec.parse("(Type: string)(Name: s)").error());
    // Nothing of the earlier integer spec survives: the default of 5 is gone, and type 4 is the
    // public code for string.
    EXPECT_EQ("4|s|0required|0in|00001", answers(spec));
}

// Joins the names in list order. The loop needs no count, because paramspec() returns false for
// the first index past the end.
std::string namesOf(const QD_DC_API_ParamSpecs& specs) {
    std::string names;
    QD_DC_API_ParamSpec spec;
    for (int i = 0; specs.paramspec(i, spec); ++i) names += spec.name().string();
    return names;
}

QD_API_StringArray texts(std::initializer_list<const char*> list) {
    QD_API_StringArray array;
    for (const char* t : list) array.insert(t);
    return array;
}

TEST(DCParamSpecs, ParseReadsInByteOrderThenSortsByOrder) {
    QD_DC_API_ParamSpecs specs;
    ASSERT_FALSE(specs
                     .parse(texts({"(Type: integer)(Name: a)", "(Type: integer)(Name: b)",
                                   "(Type: integer)(Name: c)"}))
                     .error());
    // Equal Orders: the merge takes the later half first.
    EXPECT_EQ("cab", namesOf(specs));
    // With two equal Orders the result is "ab", while three gave "cab". Callers that care about
    // the order of parameters have to set distinct Orders.
    ASSERT_FALSE(
        specs.parse(texts({"(Type: integer)(Name: a)", "(Type: integer)(Name: b)"})).error());
    EXPECT_EQ("ab", namesOf(specs));
    // Distinct Orders decide alone: b has 1 and a has 2, so b comes first although a was read
    // first.
    ASSERT_FALSE(specs
                     .parse(texts({"(Type: integer)(Name: a)(Order: 2)",
                                   "(Type: integer)(Name: b)(Order: 1)"}))
                     .error());
    EXPECT_EQ("ba", namesOf(specs));
    // An empty array is a good parse that yields an empty list, unlike a failing one, which keeps
    // the old entries.
    ASSERT_FALSE(specs.parse(QD_API_StringArray()).error());
    EXPECT_EQ(0, specs.count());
}

TEST(DCParamSpecs, AFailedParseKeepsThePreviousList) {
    QD_DC_API_ParamSpecs specs;
    ASSERT_FALSE(specs.parse(texts({"(Type: integer)(Name: keep)"})).error());
    // Two specs named x clash even though their types differ. The expected reason lists its
    // source, its code and the quoted name.
    EXPECT_TRUE(hasReasons(
        errorOf(specs.parse(texts({"(Type: integer)(Name: x)", "(Type: string)(Name: x)"}))),
        {{50018, 1, "x"}}));
    EXPECT_EQ("keep", namesOf(specs));
    // The first text is fine and only the second fails, so y must not slip into the list: the
    // parse takes effect completely or not at all.
    EXPECT_TRUE(
        specs.parse(texts({"(Type: integer)(Name: y)", "(Type: nonsense)(Name: z)"})).error());
    EXPECT_EQ("keep", namesOf(specs));
}

TEST(DCParamSpecs, LookupsAndPrivateCopies) {
    QD_DC_API_ParamSpecs specs;
    ASSERT_FALSE(specs
                     .parse(texts({"(Type: integer)(Name: a)(Order: 1)",
                                   "(Type: string)(Name: b)(Order: 2)"}))
                     .error());
    // A recognisable spec as the target shows that the three refusals below do not write to it.
    // The count, 2, is the first bad index, and "A" misses because names are case-sensitive.
    QD_DC_API_ParamSpec out = parsed("(Type: float)(Name: untouched)");
    EXPECT_FALSE(specs.paramspec(-1, out));
    EXPECT_FALSE(specs.paramspec(2, out));
    EXPECT_FALSE(specs.paramspec("A", out));
    EXPECT_STREQ("untouched", out.name().string());
    ASSERT_TRUE(specs.paramspec(1, out));
    EXPECT_STREQ("b", out.name().string());
    ASSERT_TRUE(specs.paramspec("a", out));
    EXPECT_EQ(QD_DC_API_T_INTEGER, out.type());

    // What comes out is a copy: changing it changes neither the list nor a
    // copy of the list, and changing the copied list leaves the first.
    out.parse("(Type: string)(Name: a)");
    QD_DC_API_ParamSpec again;
    ASSERT_TRUE(specs.paramspec("a", again));
    EXPECT_EQ(QD_DC_API_T_INTEGER, again.type());
    QD_DC_API_ParamSpecs copy(specs);
    copy.parse(texts({"(Type: integer)(Name: z)"}));
    EXPECT_EQ("ab", namesOf(specs));
    EXPECT_EQ("z", namesOf(copy));
    // Self-assignment goes through a reference; an assignment that cleared its target before
    // copying would lose both entries here.
    QD_DC_API_ParamSpecs& alias = specs;
    specs = alias;
    EXPECT_EQ("ab", namesOf(specs));
}

// --- member specs, methods and classes ------------------------------------

TEST(DCMemberSpecArray, LookupsByIndexAndCaseSensitiveName) {
    // "Title" is entered twice with different types, so the type that comes back tells which entry
    // a look-up by name found: string means the first one.
    QD_DC_API_MemberSpecArray members;
    DC_MemberSpec title = memberOf("Title", SSP_Type::T_STRING, DC_AccessSpec::PROTECTED);
    title.def(SSP_DefaultSpec(SSP_ValuePtr(new SSP_Value_String("untitled"))));
    members.append(QD_DC_API_MemberSpec(title));
    members.append(QD_DC_API_MemberSpec(memberOf("Size", SSP_Type::T_INTEGER)));
    members.append(QD_DC_API_MemberSpec(memberOf("Title", SSP_Type::T_INTEGER)));
    QD_DC_API_MemberSpec out;
    EXPECT_FALSE(members.memberspec(-1, out));
    EXPECT_FALSE(members.memberspec(3, out));
    EXPECT_FALSE(members.memberspec("title", out));
    // After three refusals out is still in its default state.
    EXPECT_EQ(QD_DC_API_T_UNDEF, out.type());
    ASSERT_TRUE(members.memberspec("Title", out));
    EXPECT_EQ(QD_DC_API_T_STRING, out.type());
    EXPECT_EQ(QD_DC_API_PROTECTED, out.access());
    EXPECT_TRUE(out.defaultspec().defined());
    ASSERT_TRUE(members.memberspec(1, out));
    EXPECT_STREQ("Size", out.name().string());
    EXPECT_EQ(QD_DC_API_T_INTEGER, out.type());
    // Without a model behind it, a member spec reports the most restrictive access.
    EXPECT_EQ(QD_DC_API_PRIVATE, QD_DC_API_MemberSpec().access());
}

TEST(DCNames, AccessAndTypeNames) {
    EXPECT_STREQ("public", access2string(QD_DC_API_PUBLIC).string());
    EXPECT_STREQ("protected", access2string(QD_DC_API_PROTECTED).string());
    EXPECT_STREQ("private", access2string(QD_DC_API_PRIVATE).string());
    EXPECT_STREQ("integer", type2string(QD_DC_API_T_INTEGER).string());
    EXPECT_STREQ("string", type2string(QD_DC_API_T_STRING).string());
    EXPECT_STREQ("undefined", type2string(QD_DC_API_T_UNDEF).string());
    EXPECT_STREQ("QD_DC_API_Pointer", type2string(QD_DC_API_T_POINTER).string());
    // The text names the array type, not the enumerator, so it cannot be derived from the
    // constant's spelling.
    EXPECT_STREQ("QD_DC_API_ParamSpecArray", type2string(QD_DC_API_T_PARAMSPECS).string());
    // The cast picks the overload: one maps the internal code to the public one, the other goes
    // back. Both numberings agree for 0 to 2, hence the same expected code.
    for (int code = 0; code <= 2; ++code) {
        EXPECT_EQ(code, access2access(static_cast<DC_AccessSpec::Code>(code)));
        EXPECT_EQ(code, access2access(static_cast<QD_DC_API_Access>(code)));
    }
}

TEST(DCNamesDeath, AccessOutsideTheTableIsFatal) {
    // The statement runs in a child process whose error output must match the pattern, which is
    // why the parentheses are escaped. One overload is tried just above the table and the other
    // just below it.
    EXPECT_DEATH(access2access(static_cast<QD_DC_API_Access>(3)),
                 "access2access\\(\\): forgot one");
    EXPECT_DEATH(access2access(static_cast<DC_AccessSpec::Code>(-1)),
                 "access2access\\(\\): forgot one");
}

// Object (built-in root) <- Item <- Folder; each of Item and Folder has a
// method "m", Item also "n".
struct Hierarchy {
    DC_ClassDefinitionPtr root = builtinObject("Root");
    DC_ClassDefinitionPtr item;
    DC_ClassDefinitionPtr folder;
    Hierarchy() {
        item = new DC_ClassDefinition("Item");
        item->add(root);
        item->add(memberOf("size", SSP_Type::T_INTEGER));
        // The this parameter is what makes m an instance method; n has an empty parameter list and
        // therefore counts as static.
        item->add(methodOf("m", specsOf({dc_thisSpec()})));
        item->add(methodOf("n", specsOf({})));
        item->commit();
        folder = new DC_ClassDefinition("Folder");
        folder->add(item);
        folder->add(memberOf("title", SSP_Type::T_STRING));
        // Folder's m differs from Item's in access, parameters, language and context, so tests can
        // tell which of the two they were given.
        folder->add(methodOf(
            "m",
            specsOf({dc_thisSpec(), param(SSP_Type::T_INTEGER, "count", SSP_NecessitySpec::REQUIRED,
                                          SSP_InOutSpec::S_OUT)}),
            DC_AccessSpec::PROTECTED, languageOf("JavaScript", "qdjs")));
        folder->commit();
        // A constructor cannot use ASSERT, so a failed commit is reported with its reasons and the
        // test carries on.
        EXPECT_EQ(DC_ClassDefinition::COMMITTED, folder->state()) << reasonsOf(folder->error());
    }
    // The class's own method of that name.
    QD_DC_API_Method own(const DC_ClassDefinitionPtr& cls, const char* name) const {
        // methods() covers only what the class itself declares. Asking for an inherited method,
        // such as n on Folder, would fail the expectation and return an empty handle.
        QD_DC_API_Method out;
        EXPECT_TRUE(QD_DC_API_ClassDefinition(cls).methods().method(name, out)) << name;
        return out;
    }
};

TEST(DCMethod, EmptyHandleAnswersEmpty) {
    const QD_DC_API_Method none;
    EXPECT_STREQ("", none.name().string());
    EXPECT_STREQ("", none.signature().string());
    EXPECT_EQ(QD_DC_API_PRIVATE, none.access());
    EXPECT_EQ(0, none.params().count());
    EXPECT_EQ(0, none.captionspec().count());
    EXPECT_FALSE(none.isStatic());
    EXPECT_STREQ("", none.language().string());
    EXPECT_STREQ("", none.context().string());
    EXPECT_FALSE(none.classDefinition().impl_().ok());
    // This overload writes into its argument. For an empty handle it succeeds and replaces "x"
    // with the empty string, rather than leaving the target alone.
    QD_API_String text("x");
    EXPECT_FALSE(none.signature(text).error());
    EXPECT_STREQ("", text.string());
}

TEST(DCMethod, ReadsTheModel) {
    const Hierarchy h;
    const QD_DC_API_Method m = h.own(h.folder, "m");
    EXPECT_STREQ("m", m.name().string());
    EXPECT_EQ(QD_DC_API_PROTECTED, m.access());
    EXPECT_FALSE(m.isStatic());
    EXPECT_TRUE(h.own(h.item, "n").isStatic());
    EXPECT_STREQ("JavaScript", m.language().string());
    EXPECT_STREQ("qdjs", m.context().string());
    // A method declared without a language reports the context "core".
    EXPECT_STREQ("core", h.own(h.item, "n").context().string());
    const QD_DC_API_ParamSpecs params = m.params();
    QD_DC_API_ParamSpec count;
    ASSERT_TRUE(params.paramspec("count", count));
    EXPECT_EQ(QD_DC_API_OUT, count.inout());
    // The this parameter is listed among the others under the name qd_this, so code that walks the
    // parameters will meet it.
    EXPECT_TRUE(params.paramspec("qd_this", count));
    EXPECT_EQ(signatureText(*m.impl_()), m.signature().string());
    // Position 0 means that the signature begins with the class and method names.
    EXPECT_EQ(0u, signatureText(*m.impl_()).find("(Class: Folder)(Method: m)"));

    // The class definition is a separate copy that compares equal by name.
    const QD_DC_API_ClassDefinition copy = m.classDefinition();
    EXPECT_NE(h.folder.get(), copy.impl_().get());
    EXPECT_STREQ("Folder", copy.name().string());
    EXPECT_EQ(h.folder->members().count(), copy.members().count());
    EXPECT_EQ(h.folder->ownMethods().count(), copy.methods().count());
    EXPECT_TRUE(copy.isa(QD_DC_API_ClassDefinition(h.folder)));
    EXPECT_TRUE(QD_DC_API_ClassDefinition(h.folder).isa(copy));
}

TEST(DCMethodArray, LookupsByIndexAndFirstOfAName) {
    const Hierarchy h;
    QD_DC_API_MethodArray methods;
    // The order matters: Folder's m stands before Item's, so the look-up by name must give the
    // former, while index 2 reaches the latter. Comparing pointers tells the two apart where names
    // cannot.
    methods.append(h.own(h.folder, "m"));
    methods.append(h.own(h.item, "n"));
    methods.append(h.own(h.item, "m"));
    QD_DC_API_Method out;
    EXPECT_FALSE(methods.method(-1, out));
    EXPECT_FALSE(methods.method(3, out));
    EXPECT_FALSE(out.impl_().ok());
    ASSERT_TRUE(methods.method("m", out));
    EXPECT_EQ(h.own(h.folder, "m").impl_().get(), out.impl_().get());
    ASSERT_TRUE(methods.method(2, out));
    EXPECT_EQ(h.own(h.item, "m").impl_().get(), out.impl_().get());
    // An empty entry never matches, not even the empty name.
    methods.append(QD_DC_API_Method());
    EXPECT_FALSE(methods.method("absent", out));
    EXPECT_FALSE(methods.method("", out));
    // The empty entry still takes a slot and is counted, even though no look-up by name finds it.
    EXPECT_EQ(4, methods.count());
}

TEST(DCClassDefinition, OwnAndInheritedMembersMethodsAndIsa) {
    const Hierarchy h;
    const QD_DC_API_ClassDefinition folder(h.folder);
    EXPECT_STREQ("Folder", folder.name().string());
    EXPECT_TRUE(folder.derivable());
    EXPECT_STREQ("Item", folder.superclass().name().string());
    QD_DC_API_MemberSpec member;
    // members() and methods() stop at the class itself: "title" is found, while "size" and n
    // belong to Item and are not.
    EXPECT_TRUE(folder.members().memberspec("title", member));
    EXPECT_FALSE(folder.members().memberspec("size", member));
    QD_DC_API_Method method;
    EXPECT_FALSE(folder.methods().method("n", method));

    // methodsByName() also looks through the superclasses, nearest first: Folder's m comes before
    // Item's, and n is found although Folder does not declare it.
    const QD_DC_API_MethodArray ms = folder.methodsByName("m");
    ASSERT_EQ(2, ms.count());
    ASSERT_TRUE(ms.method(0, method));
    EXPECT_EQ(h.own(h.folder, "m").impl_().get(), method.impl_().get());
    ASSERT_TRUE(ms.method(1, method));
    EXPECT_EQ(h.own(h.item, "m").impl_().get(), method.impl_().get());
    EXPECT_EQ(1, folder.methodsByName("n").count());

    // A class counts as its own kind, and the relation runs upward only: Folder is an Item, but
    // Item is no Folder.
    EXPECT_TRUE(folder.isa(folder));
    EXPECT_TRUE(folder.isa("Root"));
    EXPECT_TRUE(folder.isa(QD_DC_API_ClassDefinition(h.root)));
    EXPECT_FALSE(QD_DC_API_ClassDefinition(h.item).isa(folder));
    EXPECT_FALSE(folder.isa(QD_DC_API_ClassDefinition()));
    EXPECT_FALSE(folder.isa("root"));

    const QD_DC_API_ClassDefinition root(h.root);
    // Above the root comes an empty handle, and its name is the empty string, so a walk up the
    // superclasses can end without a null check.
    EXPECT_FALSE(root.superclass().impl_().ok());
    EXPECT_STREQ("", root.superclass().name().string());
}

TEST(DCClassDefinition, EmptyHandleAnswersEmpty) {
    const QD_DC_API_ClassDefinition none;
    EXPECT_STREQ("", none.name().string());
    EXPECT_FALSE(none.superclass().impl_().ok());
    EXPECT_EQ(0, none.members().count());
    EXPECT_EQ(0, none.methods().count());
    EXPECT_FALSE(none.derivable());
    // An empty handle is of no kind, not even its own, and its empty name does not match the empty
    // string either.
    EXPECT_FALSE(none.isa(none));
    EXPECT_FALSE(none.isa(""));
    EXPECT_EQ(0, none.methodsByName("m").count());
}

TEST(DCPointer, EmptyAndSharedClass) {
    const QD_DC_API_Pointer none;
    EXPECT_FALSE(none.defined());
    EXPECT_STREQ("", none.classDefinition().name().string());
    const Hierarchy h;
    const QD_DC_API_Pointer folder(new DC_Ptr(h.folder));
    EXPECT_TRUE(folder.defined());
    // Here the handle refers to the very class object, whereas the class definition obtained from
    // a method is a separate copy.
    EXPECT_EQ(h.folder.get(), folder.classDefinition().impl_().get());
    EXPECT_STREQ("Folder", folder.classDefinition().name().string());
}

}  // namespace
