/*
 * Parses objects from "Name=value" lines and checks access, editability, titles by language and,
 * for the larger part, sorting. Sorting has two steps: a sort order string turns an object's
 * attributes into one byte string, its key, and objects then compare by that key alone. The golden
 * table pins keys byte for byte, while the Sorting tests go through the array and read names back
 * in their new order. Sort order, languages and type information can come from the array or from
 * the caller, and the later tests check which one wins.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/private/objectfield_private.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_objectarray.h"
#include "support/bytes.h"

namespace {

QD_API_Object parsed(const char* text, bool keepSynthetic = false) {
    return QD_API_Object(QD_Private_Object(RString(text), keepSynthetic));
}

std::string valueOf(const QD_API_Object& object, const char* name) {
    QD_API_String value("<none>");
    object.value(name, value);
    return value.string();
}

}  // namespace

TEST(QD_API_Object, ParsingSkipsBadLinesAndMergesValues) {
    // Blank lines and "C", which has no "=", are dropped. "B=x=y" splits at its first "=", and the
    // second A adds a value to the first. That leaves the empty name, A and B. The empty name
    // counts and takes index 0 but can be fetched by name alone, so a loop over the indexes must
    // not stop at the first false.
    const QD_API_Object object = parsed("A=1\n\n\nB=x=y\nC\n=4\nA=0\n");
    EXPECT_EQ(object.count(), 3);
    QD_API_Attribute attribute;
    EXPECT_FALSE(object.attribute(0, attribute));  // the entry with the empty name
    ASSERT_TRUE(object.attribute(1, attribute));
    EXPECT_STREQ(attribute.key().string(), "A");
    EXPECT_EQ(attribute.values().count(), 2);
    EXPECT_EQ(valueOf(object, "A"), "0");
    EXPECT_EQ(valueOf(object, "B"), "x=y");
    ASSERT_TRUE(object.attribute("", attribute));
    EXPECT_STREQ(attribute.value().string(), "4");
    EXPECT_FALSE(object.attribute(-1, attribute));
    EXPECT_FALSE(object.attribute(object.count(), attribute));
}

TEST(QD_API_Object, SyntheticAttributes) {
    const RString text("ObjectID=0x0001 0x0002\nParent=0x01\nName=x\n");
    // ObjectID and Parent are dropped by default, which leaves Name. The flag keeps both, and a
    // selector keeps just the synthetic names it lists, here ObjectID beside the ordinary Name.
    EXPECT_EQ(QD_API_Object(QD_Private_Object(text)).count(), 1);
    EXPECT_EQ(QD_API_Object(QD_Private_Object(text, true)).count(), 3);
    SortedArray<RString> selector;
    selector.insert("ObjectID");
    const QD_API_Object selected(QD_Private_Object(text, selector));
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(valueOf(selected, "ObjectID"), "0x0001 0x0002");
    EXPECT_EQ(valueOf(selected, "Parent"), "<none>");
}

TEST(QD_API_Object, CarriageReturnsAndEmptyValues) {
    const QD_API_Object object = parsed("Name=x\r\nRights=\n");
    EXPECT_EQ(valueOf(object, "Name"), "x");
    QD_API_String value("kept");
    // An empty value counts as no value: the call fails and leaves its argument alone, although
    // the attribute itself exists.
    EXPECT_FALSE(object.value("Rights", value));
    EXPECT_STREQ(value.string(), "kept");
    QD_API_Attribute rights;
    EXPECT_TRUE(object.attribute("Rights", rights));
}

TEST(QD_API_Object, InsertRemoveAndDeepCopies) {
    QD_API_Object object;
    object.insert(QD_API_Attribute("Name", "a"));
    object.insert(QD_API_Attribute("Name", "b"));
    QD_API_Object copy(object);
    copy.insert(QD_API_Attribute("Extra", "e"));
    EXPECT_EQ(object.count(), 1);
    EXPECT_EQ(copy.count(), 2);
    QD_API_Attribute name;
    ASSERT_TRUE(object.attribute("Name", name));
    EXPECT_EQ(name.values().count(), 2);
    EXPECT_TRUE(copy.remove("Extra"));
    EXPECT_FALSE(copy.remove("Extra"));
}

TEST(QD_API_Object, Editability) {
    struct Case {
        const char* text;
        const char* key;
        const char* user;
        // Lifts the author check, so bob may edit the Rights of ann's object, but not the refusals
        // for Path in a text document, DC_Member, TimeModified and Position.
        bool force;
        bool editable;
    } cases[] = {
        {"DocumentType=Remote\n", "Path", "u", false, true},
        {"DocumentType=CGI\n", "Path", "u", false, true},
        {"DocumentType=text\n", "Path", "u", true, false},
        {"Author=ann\n", "Rights", "ann", false, true},
        {"Author=ann\n", "Rights", "bob", false, false},
        {"Author=ann\n", "Rights", "bob", true, true},
        {"", "Author", "u", true, true},
        {"", "Account", "u", false, false},
        {"", "DC_Member", "u", true, false},
        {"", "TimeModified", "u", true, false},
        {"", "Position", "u", true, false},
        {"", "Title", "u", false, true},
    };
    for (const Case& c : cases) {
        const QD_API_Object object = parsed(c.text);
        EXPECT_EQ(object.attributeEditable(c.key, c.user, c.force), c.editable)
            << c.key << " " << c.text;
        EXPECT_EQ(object.attributeEditable(QD_API_Attribute(c.key), c.user, c.force), c.editable);
    }
}

TEST(QD_API_Object, TitleByLanguage) {
    const QD_API_Object two = parsed("Title=de:Haus\nTitle=en:House\n");
    // The languages are tried in order: there is no "fr" title, so "en" decides. An empty list
    // gives the "de" title, and a title without a prefix is returned whole.
    EXPECT_STREQ(two.title("fr en").string(), "House");
    EXPECT_STREQ(two.title("").string(), "Haus");
    EXPECT_STREQ(two.title("en,de").string(), "House");
    EXPECT_STREQ(parsed("Title=plain\n").title("en").string(), "plain");
    EXPECT_STREQ(parsed("Title=en:\n").title("en").string(), "");
    EXPECT_STREQ(parsed("Name=x\n").title("en").string(), "");
}

TEST(QD_Private_Object, LanguageWords) {
    // The byte 0xE4 separates words just as the comma, blank and colon do. Repeated words stay
    // here, while splitLanguageList drops them, so "en de en" counts 2.
    const Array<RString> words = QD_Private_Object::splitLanguageWords("en, de:fr\xE4it en");
    std::vector<std::string> got;
    for (const RString& w : words) got.emplace_back(w.c_str());
    EXPECT_EQ(got, (std::vector<std::string>{"en", "de", "fr", "it", "en"}));
    EXPECT_EQ(QD_Private_Object::splitLanguageList("en de en").count(), 2);
}

TEST(QD_Private_Object, ComparesByKeyAlone) {
    QD_Private_Object a(RString("Name=a\n")), b(RString("Name=b\n"));
    EXPECT_TRUE(a == b);
    a.setKey("k");
    b.setKey("k");
    EXPECT_TRUE(a == b);
    // The byte 0x80 has to rank above the end of a key. Bytes must therefore compare as unsigned,
    // because descending terms consist of bytes from 0x80 up.
    b.setKey("k\x80");
    EXPECT_TRUE(a < b);
}

// ------------------------------------------------------------------ sorting

namespace {

QD_Private_Object make(const char* text) {
    return QD_Private_Object(RString(text));
}

std::string keyOf(const char* text, const char* order, const char* languages = "",
                  const Attributes& typeInfo = Attributes()) {
    QD_Private_Object object(RString(text), true);  // keeps Parent
    object.MainKey(order, QD_Private_Object::splitLanguageWords(languages), typeInfo);
    return str(object.key());
}

std::vector<std::string> sortedNames(const std::vector<const char*>& texts, const char* order,
                                     const Attributes& typeInfo = Attributes(),
                                     const char* languages = "") {
    QD_API_ObjectArray array;
    for (const char* text : texts) array.insert(QD_API_Object(make(text)));
    QD_API_SortParams params;
    // Weak parameters are enough here, since nothing strong has been set on the new array.
    params.setSortOrder(order, false);
    params.setLanguages(languages, false);
    if (typeInfo.count() > 0) params.setTypeInfo(QD_API_Object(QD_Private_Object(typeInfo)), false);
    array.sort(params);
    std::vector<std::string> names;
    QD_API_Object object;
    for (int i = 0; array.object(i, object); ++i) names.push_back(valueOf(object, "Name"));
    return names;
}

}  // namespace

// A term normally closes with \x01, which ranks below printable characters, so a short text sorts
// before a longer one that starts with it. A "-" reverses the letter after it by negating its
// bytes: "1" is 0x31 and becomes 0xCF (0x100 - 0x31), and the term closes with \xAD. A negative
// Sequence keeps its minus sign, which ranks below "0", and negates its digits, so -10 comes
// before -3.
TEST(SortKey, GoldenKeys) {
    struct Case {
        // Two-digit years get "19" in front, so 01/05/06 means 1901, but a TimeModified under "M"
        // stays as written; without one, "M" falls back on TimeCreated. "$" reads each part of a
        // version in C notation and pads it to 8 digits: 0x1A.010 gives 26 and 8. The word
        // "experimental" stays as it is.
        const char* text;
        // A term in parentheses reads (name:type:order). One without a name, with an unknown type
        // or order, or without its closing parenthesis adds nothing to the key, not even the
        // closing byte. A "-" in front of it passes over it to the next letter: -(Size:I:+)N
        // leaves Size ascending and reverses N.
        const char* order;
        // Integers shift by 0x80000000 and print as 8 hex digits, so text order matches number
        // order: -2 gives 7FFFFFFE and 5 gives 80000005. Descending flips all bits, so 5 gives
        // 7FFFFFFA. An E term gives the position in its list, counted from 0, so medium is 0001;
        // an unlisted value gives FFFF and sorts last.
        std::string key;
    } cases[] = {
        {"Sequence=10\n", "#", std::string("00000010\x01")},
        {"", "#", std::string("00000000\x01")},
        {"Sequence=-3\n", "#", std::string("-\xD0\xD0\xD0\xD0\xD0\xD0\xD0\xCD\x01")},
        {"Sequence=10\n", "-#", std::string("\xD0\xD0\xD0\xD0\xD0\xD0\xCF\xD0\xAD")},
        {"Author=ANN\nName=n\n", "AN", std::string("ann\x01n\x01")},
        {"Author=ANN\nName=n\n", "A,N", std::string("ann\x01\x01n\x01")},
        {"Author=ANN\nName=n\n", "-,N",
         std::string("\xAD"
                     "n\x01")},
        {"TimeCreated=98/01/02 10:11:12\n", "C", std::string("1998/01/02 10:11:12\x01")},
        {"TimeCreated=98/01/02 10:11:12\n", "M", std::string("1998/01/02 10:11:12\x01")},
        {"TimeModified=98/01/02 10:11:12\n", "M", std::string("98/01/02 10:11:12\x01")},
        {"TimeExpire=99\n", "E", std::string("1999\x01")},
        {"TimeOpen=01/05/06\n", "O", std::string("1901/05/06\x01")},
        {"Parent=AbC\nScore=9\n", "PS",
         std::string("abc\x01"
                     "9\x01")},
        {"Title=en:Big\nTitle=de:Gro&szlig;\n", "T", std::string("gross\x01")},
        {"Title=en:Big\nTitle=fr:Gross\n", "T", std::string("big\x01")},
        {"TType=Group\nUGroup=staff\n", "%", std::string("Bstaff\x01")},
        {"TType=user\nUName=ann\n", "%", std::string("Aann\x01")},
        {"TType=anchor\n", "%", std::string("\x01")},
        {"QD_Version=1.10\n", "$", std::string("0000000100000010\x01")},
        {"QD_Version=0x1A.010\n", "$", std::string("0000002600000008\x01")},
        {"QD_Version=experimental\n", "$", std::string("experimental\x01")},
        {"DocumentType=Image\n", "@", std::string("A\x01")},
        {"DocumentType=collection\nCollectionType=Cluster\n", "@", std::string("C\x01")},
        {"DocumentType=collection\n", "@t",
         std::string("D\x01"
                     "A\x01")},
        {"DocumentType=text\n", "@t",
         std::string("B\x01"
                     "T\x01")},
        {"", "t", std::string("\x01")},
        {"Size=5\n", "(Size:I:+)", std::string("80000005\x01")},
        {"Size=5\n", "(Size:I:-)", std::string("7FFFFFFA\x01")},
        {"Size=-2\n", "(Size:I:+)", std::string("7FFFFFFE\x01")},
        {"Size=3\nSize=12\n", "(Size:I:+)", std::string("8000000C\x01")},
        {"Size=5\n", "(Size:I)", std::string()},
        {"Size=5\n", "(:I:+)", std::string()},
        {"Size=5\n", "(Size:X:+)", std::string()},
        {"Size=5\n", "(Size:I:*)", std::string()},
        {"Size=5\n", "(Size:I:+", std::string()},
        {"Size=5\nName=n\n", "-(Size:I:+)N", std::string("80000005\x01\x92\xAD")},
        {"Name=Abc\n", "( Name : s : - )", std::string("\x9F\x9E\x9D\xFF")},
        {"Priority=medium-ish\n", "(Priority:E:high;medium;low)", std::string("0001\x01")},
        {"Priority=none\n", "(Priority:E:high;medium;low)", std::string("FFFF\x01")},
        {"Due=98/01/01\nDue=02/03/04\n", "(Due:D:+)", std::string("1998/01/01\x01")},
        {"Title=en:Zebra\nTitle=de:Affe\n", "(Title:L:+)", std::string("zebra\x01")},
        {"Size=3\nSize=12\n", "(Size:I:+)(Size:S:+)",
         std::string("8000000C\x01"
                     "12\x01")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyOf(c.text, c.order), c.key) << c.order << " on " << c.text;
}

TEST(SortKey, TypeFromTypeInformationAndLanguageEntries) {
    Attributes typeInfo;
    typeInfo.add("Size", "Integer");
    // An empty type is looked up in the type information; without an entry there the value sorts
    // as text.
    EXPECT_EQ(keyOf("Size=5\n", "(Size::+)", "", typeInfo), std::string("80000005\x01"));
    EXPECT_EQ(keyOf("Size=5\n", "(Size::+)"), std::string("5\x01"));
    // %lang stands for the caller's languages, so "de" is entry 1 of "en de".
    EXPECT_EQ(keyOf("Title=de:Haus\n", "(Title:E:%lang)", "en de"), std::string("0001\x01"));
}

TEST(Sorting, SortOrderExamples) {
    const std::vector<const char*> sequences = {"Name=ten\nSequence=10\n", "Name=two\nSequence=2\n",
                                                "Name=none\n", "Name=minus\nSequence=-3\n"};
    // An object without a Sequence counts as 0 and lands between -3 and 2.
    EXPECT_EQ(sortedNames(sequences, "#"),
              (std::vector<std::string>{"minus", "none", "two", "ten"}));
    EXPECT_EQ(sortedNames(sequences, "-#"),
              (std::vector<std::string>{"ten", "two", "none", "minus"}));

    const std::vector<const char*> titles = {"Name=3\nTitle=zoo\n", "Name=1\nTitle=\xC4pfel\n",
                                             "Name=2\nTitle=AEPFEL\n"};
    // Upper case and the umlaut fold together: 1 and 2 tie, the tie is
    // resolved by the merge order.
    EXPECT_EQ(sortedNames(titles, "#T"), (std::vector<std::string>{"2", "1", "3"}));
    EXPECT_EQ(keyOf("Title=\xC4pfel\n", "T"), keyOf("Title=aepfel\n", "T"));

    const std::vector<const char*> sizes = {"Name=5\nSize=5\n", "Name=40\nSize=40\n",
                                            "Name=-2\nSize=-2\n"};
    EXPECT_EQ(sortedNames(sizes, "(Size:I:-)"), (std::vector<std::string>{"40", "5", "-2"}));
    EXPECT_EQ(sortedNames(sizes, "(Size:I:+)"), (std::vector<std::string>{"-2", "5", "40"}));

    const std::vector<const char*> priorities = {
        "Name=other\nPriority=zzz\n", "Name=low\nPriority=low\n", "Name=high\nPriority=high\n",
        "Name=med\nPriority=medium\n"};
    EXPECT_EQ(sortedNames(priorities, "(Priority:E:high;medium;low)"),
              (std::vector<std::string>{"high", "med", "low", "other"}));

    Attributes typeInfo;
    typeInfo.add("Size", "Integer");
    const std::vector<const char*> texts = {"Name=9\nSize=9\n", "Name=10\nSize=10\n"};
    EXPECT_EQ(sortedNames(texts, "(Size::+)", typeInfo), (std::vector<std::string>{"9", "10"}));
    // As text "10" comes before "9", because "1" ranks below "9".
    EXPECT_EQ(sortedNames(texts, "(Size::+)"), (std::vector<std::string>{"10", "9"}));
}

TEST(Sorting, EqualKeysFollowTheMergeOrder) {
    // Equal keys do not keep their order of insertion: the third object comes out first, while two
    // objects stay as they were.
    EXPECT_EQ(sortedNames({"Name=a\n", "Name=b\n", "Name=c\n"}, "#"),
              (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(sortedNames({"Name=a\n", "Name=b\n"}, "#"), (std::vector<std::string>{"a", "b"}));
}

// The caller's order wins unless the array's is strong and the caller's weak; an empty caller
// order gives way even when marked strong. "N" puts a first and "#" puts b first, so the first
// name shows which order was used.
TEST(Sorting, StrongAndWeakParameters) {
    struct Case {
        const char* arrayOrder;
        bool arrayStrong;
        const char* callerOrder;
        bool callerStrong;
        const char* used;
    } cases[] = {
        {"#", false, "N", false, "N"},
        {"#", true, "N", false, "#"},
        {"#", true, "N", true, "N"},
        {"#", false, "", true, "#"},
    };
    for (const Case& c : cases) {
        QD_API_ObjectArray array;
        array.insert(QD_API_Object(make("Name=b\nSequence=1\n")));
        array.insert(QD_API_Object(make("Name=a\nSequence=2\n")));
        array.impl_().params.setSortOrder(c.arrayOrder, c.arrayStrong);
        QD_API_SortParams params;
        params.setSortOrder(c.callerOrder, c.callerStrong);
        EXPECT_TRUE(array.sort(params));
        QD_API_Object first;
        ASSERT_TRUE(array.object(0, first));
        EXPECT_EQ(valueOf(first, "Name"), std::string(c.used) == "N" ? "a" : "b")
            << c.arrayOrder << c.callerOrder;
        EXPECT_EQ(array.impl_().params.sortOrder(),
                  RString(c.arrayOrder));  // own parameters unchanged
    }
}

TEST(Sorting, LanguagesAndTypeInformationFollowTheSameRule) {
    QD_Private_SortParams own;
    Array<RString> de;
    de.append("de");
    own.setLanguages(de, true);
    Attributes ownTypes;
    ownTypes.add("Size", "Integer");
    own.setTypeInfo(ownTypes, false);

    QD_Private_SortParams caller;
    Array<RString> en;
    en.append("en");
    caller.setLanguages(en, false);
    Attributes callerTypes;
    callerTypes.add("Size", "Float");
    caller.setTypeInfo(callerTypes, false);

    const QD_Private_SortParams used = own.effective(caller);
    // Strength is judged for each setting by itself: the array's strong languages beat the
    // caller's weak ones, while its weak type information gives way in the same call.
    EXPECT_EQ(used.languages()[0], RString("de"));
    EXPECT_EQ(used.typeInfo().value("Size"), RString("Float"));
}

TEST(QD_API_ObjectArray, AccessAndCopies) {
    QD_API_ObjectArray array;
    array.insert(QD_API_Object(make("Name=x\n")));
    QD_API_ObjectArray copy(array);
    copy.insert(QD_API_Object(make("Name=y\n")));
    EXPECT_EQ(array.count(), 1);
    EXPECT_EQ(copy.count(), 2);
    QD_API_Object object = parsed("Name=kept\n");
    EXPECT_FALSE(array.object(-1, object));
    EXPECT_FALSE(array.object(1, object));
    EXPECT_EQ(valueOf(object, "Name"), "kept");
}
