/*
 * Exercises the client API's value classes on their own, with no connection: strings, sorted
 * string sets, language strings, attributes, and errors with their reasons. Most tests build a
 * value, change a copy of it and then look at both, since copies must behave as independent values
 * even where they share storage. Errors are put together from private reason lists and handed to
 * the public class through fromPrivate_, so both layers are checked against each other. Misuse
 * that ends the process is checked with death tests, whose statement runs in a child process and
 * leaves the test's own objects as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/public/qd_api_attribute.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_languagestring.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"

namespace {

// Reads by index until string() returns false, so it relies on an index past the end being
// refused. Taking length() along with the pointer keeps bytes behind an embedded NUL, which a
// plain C string conversion would lose.
std::vector<std::string> contents(const QD_API_StringArray& set) {
    std::vector<std::string> out;
    QD_API_String s;
    for (int i = 0; set.string(i, s); ++i) out.emplace_back(s.string(), s.length());
    return out;
}

}  // namespace

// An explicit length wins over the text: "abc" with 0 is empty, and "a\0b" with 3 keeps the NUL
// and the byte after it. A null pointer counts as empty text.
TEST(QD_API_String, LengthsAndEmbeddedNul) {
    EXPECT_EQ(QD_API_String(nullptr).length(), 0);
    EXPECT_EQ(QD_API_String("abc", 0).length(), 0);
    EXPECT_EQ(QD_API_String("abc").length(), 3);
    const QD_API_String withNul("a\0b", 3);
    EXPECT_EQ(withNul.length(), 3);
    EXPECT_EQ(withNul.compare("a"), 0);  // comparison stops at the NUL
}

// The result is the difference of the first bytes that differ, not just a sign: 'B' is 0x42 and
// 'a' is 0x61, which gives -31. A text that is a prefix of the other sorts first.
TEST(QD_API_String, ComparesUnsignedBytes) {
    EXPECT_LT(QD_API_String("B").compare("a"), 0);
    EXPECT_EQ(QD_API_String("B").compare("a"), 0x42 - 0x61);
    EXPECT_LT(QD_API_String("ab").compare("abc"), 0);
    // 0xE4 is 228 as an unsigned byte and so sorts after 'z' (122); read as a signed char it would
    // be -28 and sort before it.
    EXPECT_GT(QD_API_String("\xE4").compare("z"), 0);
    EXPECT_EQ(QD_API_String::compare("same", QD_API_String("same")), 0);
}

// Each way of extending b must leave a alone, though b began as its copy. The length given to
// append cuts the text, so only 'x' of "xy" arrives, and adding a null pointer changes nothing.
TEST(QD_API_String, CopiesAreIndependentAfterChange) {
    QD_API_String a("base");
    QD_API_String b(a);
    b += "-more";
    b += '!';
    b.append("xy", 1);
    EXPECT_STREQ(a.string(), "base");
    EXPECT_STREQ(b.string(), "base-more!x");
    a += static_cast<const char*>(nullptr);
    EXPECT_STREQ(a.string(), "base");
    EXPECT_STREQ((QD_API_String("ab") + QD_API_String("cd")).string(), "abcd");
    QD_API_String& same = a;  // a self-assignment, as code reaches one
    a = same;
    EXPECT_STREQ(a.string(), "base");
}

// insert and remove report whether the set changed: false for a duplicate and for a missing
// element. The elements come back sorted, here "a" before the earlier inserted "b".
TEST(QD_API_StringArray, SetSemantics) {
    QD_API_StringArray set;
    EXPECT_TRUE(set.insert("b"));
    EXPECT_TRUE(set.insert("a"));
    EXPECT_FALSE(set.insert("b"));
    EXPECT_EQ(contents(set), (std::vector<std::string>{"a", "b"}));

    // Both ends of the index range are refused, -1 and count(), and a refused read must not touch
    // the output string.
    QD_API_String out("untouched");
    EXPECT_FALSE(set.string(-1, out));
    EXPECT_FALSE(set.string(set.count(), out));
    EXPECT_STREQ(out.string(), "untouched");

    EXPECT_FALSE(set.remove("zz"));
    EXPECT_TRUE(set.remove("a"));
    EXPECT_EQ(contents(set), (std::vector<std::string>{"b"}));
}

// A list ends at its null pointer. Its second "a" is dropped, and the order is by byte: "B" (0x42)
// before "a" (0x61), and "ab" before "abc".
TEST(QD_API_StringArray, OrderListUnionAndEquality) {
    const char* const list[] = {"abc", "a", "B", "ab", "a", nullptr};
    const QD_API_StringArray fromList(list);
    EXPECT_EQ(contents(fromList), (std::vector<std::string>{"B", "a", "ab", "abc"}));

    const char* const ac[] = {"a", "c", nullptr};
    const char* const bc[] = {"b", "c", nullptr};
    // The union holds "c" once although both operands have it, so the count is 3 and not 4.
    const QD_API_StringArray joined = QD_API_StringArray(ac) + QD_API_StringArray(bc);
    EXPECT_EQ(contents(joined), (std::vector<std::string>{"a", "b", "c"}));

    QD_API_StringArray copy(joined);
    EXPECT_TRUE(copy == joined);
    copy.insert("d");
    EXPECT_FALSE(copy == joined);
    EXPECT_EQ(joined.count(), 3);
}

// A language is reported under one fixed code whichever alias was given: "de" becomes "ge" and
// "jp" becomes "ja". Unknown codes and three-letter ones report an empty language.
TEST(QD_API_LanguageString, CodesAndLegacyNames) {
    struct Case {
        const char* given;
        const char* reported;
    } cases[] = {{"de", "ge"}, {"ge", "ge"}, {"jp", "ja"}, {"en", "en"}, {"xx", ""}, {"eng", ""}};
    for (const Case& c : cases) {
        EXPECT_STREQ(QD_API_LanguageString(c.given, "t").language().string(), c.reported)
            << c.given;
    }
    EXPECT_STREQ(QD_API_LanguageString().language().string(), "en");
    // Equality works on the reported code, so "de" and "ge" with the same text are equal; a
    // different text still separates them.
    EXPECT_TRUE(QD_API_LanguageString("de", "Haus") == QD_API_LanguageString("ge", "Haus"));
    EXPECT_FALSE(QD_API_LanguageString("de", "Haus") == QD_API_LanguageString("ge", "Maus"));
}

// A refused code leaves the old language in place. An accepted alias is stored under its reported
// code, "sp" as "es".
TEST(QD_API_LanguageString, SetLanguage) {
    QD_API_LanguageString s("fr", "texte");
    EXPECT_FALSE(s.setLanguage("english"));
    EXPECT_STREQ(s.language().string(), "fr");
    EXPECT_TRUE(s.setLanguage("sp"));
    EXPECT_STREQ(s.language().string(), "es");
    EXPECT_TRUE(s.setString("neu"));
    EXPECT_STREQ(s.string().string(), "neu");
}

namespace {

// Makes an error with one reason per given type (0 error, 1 warning, 2 message). Codes count up
// from 1, so a code tells a reason's position: {1, 0} gives a warning with code 1, then an error
// with code 2.
QD_API_Error errorOf(std::initializer_list<int> types) {
    ErrorPrivate reasons;
    int code = 1;
    for (int type : types) {
        UniversalErrorEntry entry;
        entry.setSource(50001).setCode(code++).setType(type);
        reasons.add(entry);
    }
    return QD_API_Error::fromPrivate_(reasons);
}

}  // namespace

// Only the final reason makes an error. {0, 1} ends in a warning, so error() and lastReason() are
// both false although an error came first; reason() still reaches that one by index.
TEST(QD_API_Error, LastReasonDecides) {
    // Starts with values that none of the reasons below has, so what is read after a successful
    // call can't be left over from here.
    QD_API_Reason r(2, 9, 9);
    const QD_API_Error empty;
    EXPECT_EQ(empty.count(), 0);
    EXPECT_FALSE(empty.error());
    EXPECT_FALSE(empty.lastReason(r));
    EXPECT_FALSE(empty.reason(0, r));

    const QD_API_Error errorThenWarning = errorOf({0, 1});
    EXPECT_FALSE(errorThenWarning.error());
    EXPECT_FALSE(errorThenWarning.lastReason(r));
    EXPECT_EQ(errorThenWarning.count(), 2);
    ASSERT_TRUE(errorThenWarning.reason(0, r));
    EXPECT_EQ(r.type(), 0);
    EXPECT_EQ(r.code(), 1);

    const QD_API_Error warningThenError = errorOf({1, 0});
    EXPECT_TRUE(warningThenError.error());
    ASSERT_TRUE(warningThenError.lastReason(r));
    EXPECT_EQ(r.code(), 2);
    EXPECT_TRUE(warningThenError.isSuchError(50001, 2));
    EXPECT_FALSE(warningThenError.isSuchError(50001, 1));
    EXPECT_FALSE(errorOf({1}).isSuchError(50001, 1));  // a warning is no error
}

// A copy shares the reason list until one side adds to it, which the equal addresses show. The add
// must split the list first, or the original would count 2 as well.
TEST(QD_API_Error, CopiesShareUntilAdd) {
    QD_API_Error original = QD_API_Error::fromPrivate_(makeApiError(7));
    QD_API_Error copy(original);
    EXPECT_EQ(&original.impl_().impl(), &copy.impl_().impl());  // shared list
    copy.add(QD_API_Error(QD_API_String("more")));
    EXPECT_EQ(original.count(), 1);
    EXPECT_EQ(copy.count(), 2);
    EXPECT_TRUE(original.isSuchError(50001, 7));
    EXPECT_TRUE(copy.isSuchError(20021, 1));

    // An error added to itself holds its reasons twice, in order.
    QD_API_Error self = QD_API_Error::fromPrivate_(makeApiError(1));
    self.add(QD_API_Error(QD_API_String("x")));
    self.add(self);
    // Two reasons doubled give the sources 50001, 20021, 50001, 20021; the indexes 2 and 3 are the
    // appended half.
    ASSERT_EQ(self.count(), 4);
    QD_API_Reason r;
    ASSERT_TRUE(self.reason(2, r));
    EXPECT_EQ(r.source(), 50001);
    ASSERT_TRUE(self.reason(3, r));
    EXPECT_EQ(r.source(), 20021);
}

// An error made from text holds a single reason of type 0 with source 20021 and code 1, and the
// text itself is its quote.
TEST(QD_API_Error, FromText) {
    const QD_API_Error e(QD_API_String("broken"));
    QD_API_Reason r;
    ASSERT_TRUE(e.lastReason(r));
    EXPECT_EQ(r.source(), 20021);
    EXPECT_EQ(r.code(), 1);
    EXPECT_EQ(r.type(), 0);
    EXPECT_STREQ(r.quote().string(), "broken");
}

// A handle can be bound to reasons just once; a second set_impl_ ends the process rather than
// replace them.
TEST(QD_API_Error, SecondBindingIsFatal) {
    QD_API_Error bound = QD_API_Error::fromPrivate_(makeApiError(1));
    EXPECT_DEATH(bound.set_impl_(ErrorPrivate()),
                 "QD_API_Error::set_impl_\\(\\): already have one");
    // A list without reasons leaves the handle as it was: empty, and free
    // to be bound to reasons after all.
    QD_API_Error empty = QD_API_Error::fromPrivate_(ErrorPrivate());
    EXPECT_EQ(empty.count(), 0);
    empty.set_impl_(makeApiError(2));
    EXPECT_TRUE(empty.isSuchError(50001, 2));
}

// An operation's output is made with an empty error and gets its reasons
// moved in: the moved reasons are the target's alone, a target's own
// reasons go, and the source is left empty.
TEST(QD_API_Error, MovesTakeTheReasonsOver) {
    QD_API_Error target;
    EXPECT_FALSE(target.error());
    EXPECT_EQ(target.count(), 0);
    target = QD_API_Error::fromPrivate_(makeApiError(3));
    EXPECT_TRUE(target.isSuchError(50001, 3));

    QD_API_Error source = QD_API_Error::fromPrivate_(makeApiError(4));
    // The target held code 3 before this; a count of 1 with code 4 shows that its own reasons were
    // replaced and not added to.
    target = std::move(source);
    EXPECT_EQ(target.count(), 1);
    EXPECT_TRUE(target.isSuchError(50001, 4));
    EXPECT_EQ(source.count(), 0);  // NOLINT(bugprone-use-after-move): left empty
    EXPECT_FALSE(source.error());

    QD_API_Error built(std::move(target));
    EXPECT_TRUE(built.isSuchError(50001, 4));
    EXPECT_EQ(target.count(), 0);  // NOLINT(bugprone-use-after-move)
    // A moved-from error takes reasons again, and a copy of an empty one
    // is empty.
    target.add(QD_API_Error(QD_API_String("again")));
    EXPECT_TRUE(target.isSuchError(20021, 1));
    const QD_API_Error emptyCopy(source);
    EXPECT_EQ(emptyCopy.count(), 0);
    // Moving an error onto itself keeps its reasons.
    QD_API_Error& same = built;
    // Goes through a reference because compilers warn of a self-move written directly.
    built = std::move(same);
    EXPECT_TRUE(built.isSuchError(50001, 4));
}

// The constructor takes type, source, code in that order and ends the process for a type outside 0
// to 2. Assigning to the copy leaves the first reason unchanged.
TEST(QD_API_Reason, TypesAndCopies) {
    for (int type : {0, 1, 2}) EXPECT_EQ(QD_API_Reason(type, 5, 6).type(), type);
    EXPECT_DEATH(QD_API_Reason(3, 1, 1), "unknown reason type: 3");
    QD_API_Reason a(1, 50002, 4);
    QD_API_Reason b(a);
    b = QD_API_Reason(0, 1, 2);
    EXPECT_EQ(a.source(), 50002);
    EXPECT_EQ(b.source(), 1);
}

// The reason texts must be set up before a description is asked for; without that the call ends
// the process instead of returning an empty text.
TEST(QD_API_Reason, DescriptionNeedsInit) {
    EXPECT_DEATH(QD_API_Reason(0, 1, 1).description("en"), "Reason not initialized");
}

// The maker's name fixes source and type, and the caller gives just code and quote. Api, Content
// and Reader stand for 50001, 50002 and 50003; Reason, Warning and Message for the types 0, 1 and
// 2. The Error makers wrap one type 0 reason in a list, and the table copies it out because that
// list is a temporary.
TEST(ReasonMakers, ModulesTypesAndQuotes) {
    struct Case {
        UniversalErrorEntry entry;
        int source, type, code;
        const char* quote;
    } cases[] = {
        {makeApiReason(3), 50001, 0, 3, ""},
        {makeApiReason(3, "q"), 50001, 0, 3, "q"},
        {makeApiWarning(76), 50001, 1, 76, ""},
        {makeApiWarning(76, "w"), 50001, 1, 76, "w"},
        {makeApiMessage(4), 50001, 2, 4, ""},
        {makeContentReason(1, "gone"), 50002, 0, 1, "gone"},
        {makeContentWarning(2), 50002, 1, 2, ""},
        {makeContentMessage(5), 50002, 2, 5, ""},
        {makeReaderReason(8), 50003, 0, 8, ""},
        {makeReaderWarning(9, "r"), 50003, 1, 9, "r"},
        {makeReaderMessage(6), 50003, 2, 6, ""},
        {makeApiError(11, "x").reasons()[0], 50001, 0, 11, "x"},
        {makeContentError(12).reasons()[0], 50002, 0, 12, ""},
        {makeReaderError(13, "y").reasons()[0], 50003, 0, 13, "y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry.source(), c.source);
        EXPECT_EQ(c.entry.type(), c.type);
        EXPECT_EQ(c.entry.code(), c.code);
        EXPECT_STREQ(c.entry.quote().c_str(), c.quote);
        EXPECT_TRUE(c.entry.sourceName().isEmpty());
    }
    // Native errors differ from those above: their source is 1 and they carry a source name, which
    // the other makers leave empty.
    const ErrorPrivate native = makeNativeError(5);
    ASSERT_EQ(native.reasons().count(), 1);
    EXPECT_EQ(native.reasons()[0].source(), 1);
    EXPECT_STREQ(native.reasons()[0].sourceName().c_str(), "Quendle Interface");
    EXPECT_EQ(native.reasons()[0].code(), 5);
    EXPECT_TRUE(native.error());
}

// The constructor that takes a text drops CR and LF, so "a\nb\r" becomes "ab", while the one that
// takes a set keeps its elements byte for byte. An attribute without values reads as empty.
TEST(QD_API_Attribute, ValuesAndLineBreaks) {
    EXPECT_STREQ(QD_API_Attribute("k", "a\nb\r").value().string(), "ab");
    QD_API_StringArray raw;
    raw.insert("a\nb");
    EXPECT_STREQ(QD_API_Attribute("k", raw).value().string(), "a\nb");
    EXPECT_STREQ(QD_API_Attribute("k").value().string(), "");
    EXPECT_STREQ(QD_API_Attribute("k").langDepValue("en").string(), "");
    EXPECT_STREQ(QD_API_Attribute("key", "v").key().string(), "key");
}

// value() gives the first element in sorted order with its prefix, here "en:Hello" although it was
// inserted second. langDepValue() picks by prefix and cuts the prefix off.
TEST(QD_API_Attribute, LanguageDependentValue) {
    QD_API_StringArray values;
    values.insert("ge:Hallo");
    values.insert("en:Hello");
    const QD_API_Attribute greeting("Title", values);
    EXPECT_STREQ(greeting.value().string(), "en:Hello");
    // Languages are separated by blanks and tried in order: "fr ge" passes over the absent "fr"
    // and finds "Hallo". A code must match whole, so neither "g" nor "english" selects a value by
    // likeness. Without a match the result is "Hello", which here is both the first and the
    // English value.
    struct Case {
        const char* languages;
        const char* expected;
    } cases[] = {{"ge", "Hallo"},    {"fr ge", "Hallo"}, {"fr", "Hello"},      {"", "Hello"},
                 {"en,ge", "Hello"}, {"ge en", "Hallo"}, {"english", "Hello"}, {"g", "Hello"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(greeting.langDepValue(c.languages).string(), c.expected) << c.languages;
    }
    // A value without a language prefix comes back whole, and one that is nothing but a prefix
    // gives an empty text.
    EXPECT_STREQ(QD_API_Attribute("T", "plain").langDepValue("en").string(), "plain");
    EXPECT_STREQ(QD_API_Attribute("T", "en:").langDepValue("en").string(), "");
}
