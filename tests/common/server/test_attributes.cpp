/*
 * Checks the attribute list and its entries mostly through text: a record of "Name=value" lines is
 * parsed, an operation is applied, and the result is compared either with describe(), which shows
 * the entries in list order, or with toRecord(), which gives the form written back. The two views
 * can differ, since writing has an order and a selection of its own for TType. Several tests run
 * tables of cases and attach the case's reason or name to a failure. The closing test covers the
 * array that orders whole lists by their SelPos value.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "common/server/attributes.h"
#include "support/bytes.h"

namespace {

// "A: 1,2; B: 3" - names in list order, values in set order.
std::string describe(const Attributes& list) {
    // The blank belongs to the first value, not to the colon, so an entry without values shows as
    // "A:" while an entry holding one empty value shows as "A: ". The expectations with trailing
    // blanks depend on this.
    std::string out;
    for (int i = 0; i < list.count(); ++i) {
        const AttributeEntry& e = list.entry(i);
        if (i) out += "; ";
        out += str(e.name()) + ":";
        for (int j = 0; j < e.count(); ++j) out += (j ? "," : " ") + str(e.value(j));
    }
    return out;
}

// Takes a std::string rather than a char pointer so that a case can hand over a record with a NUL
// byte in it.
Attributes make(const std::string& record) {
    return Attributes::parse(rs(record));
}

TEST(AttributesTest, RecordsReadAndWriteBack) {
    // entries is the describe() form of the parsed list; written is the toRecord() form, which is
    // empty when no line of the record had an "=".
    struct Case {
        const char* why;
        std::string record;
        std::string entries;
        std::string written;
    };
    // Two cases need care when edited. In the TType case the list order is Author, TType, yet the
    // written record puts TType first and drops its larger value b. The NUL case passes its
    // length, 12 bytes in three lines of four, because the literal would otherwise end at the NUL;
    // parsing stops there, so B keeps an empty value and C is not seen.
    const Case cases[] = {
        {"repeated values are kept once", "A=1\nA=1\nA=2\n", "A: 1,2", "A=1\nA=2\n"},
        {"no final line feed; names sorted", "Zeta=z\nAlpha=a", "Alpha: a; Zeta: z",
         "Alpha=a\nZeta=z\n"},
        {"empty lines and CR LF", "\n\nA=1\r\n\n\nB=2\n\n", "A: 1; B: 2", "A=1\nB=2\n"},
        {"first = splits", "A=b=c\n", "A: b=c", "A=b=c\n"},
        {"empty value", "A=\n", "A: ", "A=\n"},
        {"empty name", "=x\n", ": x", "=x\n"},
        {"no = at all", "nothing here", "", ""},
        {"line without = skipped", "A=1\njunk\nB=2", "A: 1; B: 2", "A=1\nB=2\n"},
        {"empty text", "", "", ""},
        {"values in byte order, prefix first", "K=b\nK=ab\nK=a\nK=\xe9\n", "K: a,ab,b,\xe9",
         "K=a\nK=ab\nK=b\nK=\xe9\n"},
        {"TType first, smallest value only", "Author=x\nTType=b\nTType=a\n",
         "Author: x; TType: a,b", "TType=a\nAuthor=x\n"},
        {"CR inside a value dropped, name kept", "N\r=v\ra\n", "N\r: va", "N\r=va\n"},
        {"a NUL byte ends the record", std::string("A=1\nB=\0\nC=3\n", 12),
         "A: 1; B: ", "A=1\nB=\n"},
    };
    for (const Case& c : cases) {
        const Attributes list = make(c.record);
        EXPECT_EQ(describe(list), c.entries) << c.why;
        // Compared as text and not by entries, because writing can lose values: after the TType
        // case a second parse holds TType=a without b.
        EXPECT_EQ(str(list.toRecord()), c.written) << c.why;
        // What was written reads back to the same list.
        EXPECT_EQ(str(make(c.written).toRecord()), c.written) << c.why;
    }
}

// Records that arrive as wire objects are not cut at a NUL byte: a name
// that continues after a NUL is another name than its prefix, and the two
// stay apart however the values arrive.
TEST(AttributesTest, NameWithANulAfterAnotherNameStaysApart) {
    // The length 6 counts the four letters, the NUL and the I; without it the constructor would
    // have no way to tell that the name goes on after the NUL.
    const RString name("Name"), longer("Name\0I", 6);
    Attributes list;
    list.add(name, "x");
    list.add(longer, "y");
    list.add(name, "z");
    list.add(longer, "w");
    // The shorter name sorts first as a prefix of the longer one. The 22 bytes are 11 for "Name:
    // x,z; " and 11 for the second entry with its NUL.
    EXPECT_EQ(describe(list), std::string("Name: x,z; Name\0I: w,y", 22));
    // The same four pairs in another order, starting with the longer name, must give the same
    // record.
    Attributes again;
    again.add(longer, "y");
    again.add(name, "z");
    again.add(longer, "w");
    again.add(name, "x");
    EXPECT_EQ(str(again.toRecord()), str(list.toRecord()));
}

// The usual names (Name, Title, TimeModified, ...) share one string each,
// which a record's line of that name takes: the entry's name is still
// exactly the line's bytes, names that differ from a usual one by a letter
// (inside or at an end), its case, a byte more or less are their own, and
// a copy of a shared name that is changed leaves the name of every other
// record as it came.
TEST(AttributesTest, UsualNamesReadAsTheyCame) {
    const char* const names[] = {
        "Name",
        "Title",
        "TimeModified",
        "TimeCreated",
        "ObjectID",
        "QD_VersionComment",
        "Dest",
        "Uid",
        "Keyword",
        "Account",
        "SelPos",
        "Hint",
        "Nam",
        "Names",
        "name",
        "NAME",
        "Titl",
        "Title2",
        "Tytle",
        "XTitle",
        "TimeModifie",
        "TimeModifiedX",
        "T",
        "QD_VersionComent",
        // The length and the first and last bytes of a usual name.
        "Nome",
        "Tixle",
        "TimeXodified",
        "QD_VersionComxent",
    };
    // Collects one line for each name. If two of the spellings were taken for the same name, the
    // entry count at the end would fall short of the table's size.
    Attributes all;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Attributes one = make(std::string(name) + "=v\n");
        ASSERT_EQ(one.count(), 1);
        EXPECT_EQ(str(one.entry(0).name()), name);
        EXPECT_EQ(str(one.entry(0).value(0)), "v");
        // As the second line of a record, which takes the path that appends.
        const Attributes two = make(std::string("A=1\n") + name + "=w\n");
        // "A" sorts before every name in the table, Account included, so the name under test is at
        // index 1. The assertion ends the test before an entry that is not there would be read.
        ASSERT_EQ(two.count(), 2);
        EXPECT_EQ(str(two.entry(1).name()), name);
        all.addRecord(rs(std::string(name) + "=x\n"));
    }
    EXPECT_EQ(all.count(), int(sizeof names / sizeof names[0]));
    // Both changes are made in place on a copy of the name; the fresh parses below would show
    // "titles" if the copy still shared its bytes with the common string.
    RString changed = make("Title=a\n").entry(0).name();
    changed.toLower();
    changed += "s";
    EXPECT_EQ(str(changed), "titles");
    EXPECT_EQ(str(make("Title=b\n").entry(0).name()), "Title");
    EXPECT_EQ(str(make("Title=b\n").toRecord()), "Title=b\n");
}

TEST(AttributesTest, ParseAgreesWithAnOrderedMapOnRandomRecords) {
    // The fixed seed makes each run produce the same records, so a failure can be repeated. Six
    // names and five values over at most 19 lines make duplicates frequent, and a round may also
    // have no lines at all.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::map<std::string, std::set<std::string>> expected;
        std::string record;
        const int lines = int(random() % 20);
        for (int i = 0; i < lines; ++i) {
            std::string name(1, char('A' + random() % 6));
            std::string value = std::to_string(random() % 5);
            expected[name].insert(value);
            record += name + "=" + value + "\n";
        }
        // The map and its sets iterate in byte order and drop duplicates, which is the order and
        // uniqueness expected of toRecord(). The single-letter names avoid TType, whose special
        // place the model does not know.
        std::string written;
        for (const auto& [name, values] : expected)
            for (const auto& value : values) written += name + "=" + value + "\n";
        EXPECT_EQ(str(make(record).toRecord()), written) << record;
    }
}

TEST(AttributesTest, Lookups) {
    const Attributes list = make("K=b\nK=a\nL=ccc\nL=dd\nL=ee\nE=\n");
    // Starts with a recognisable name so that a failed lookup can be seen to leave the output
    // argument alone.
    AttributeEntry out("untouched", "v");
    EXPECT_FALSE(list.lookup("X", out));
    EXPECT_EQ(str(out.name()), "untouched");
    EXPECT_TRUE(list.lookup("K", out));
    EXPECT_EQ(out.count(), 2);

    const AttributeEntry absent = list.attribute("X");
    EXPECT_EQ(str(absent.name()), "");
    EXPECT_EQ(absent.count(), 0);

    RString value("kept");
    EXPECT_FALSE(list.value("X", value));
    EXPECT_EQ(str(value), "kept");
    // The single value handed out is the first in set order, so a comes back although b was in the
    // record first.
    EXPECT_TRUE(list.value("K", value));
    EXPECT_EQ(str(value), "a");
    EXPECT_EQ(str(list.value("X")), "");
    EXPECT_EQ(str(list.shortestValue("L")), "dd");  // first of the equally short dd, ee
    EXPECT_EQ(str(list.shortestValue("X")), "");
    // An attribute with an empty value counts as found: the call succeeds and overwrites the a
    // left from the lookup of K.
    EXPECT_TRUE(list.value("E", value));
    EXPECT_EQ(str(value), "");

    int index = -1;
    // The list order is E, K, L, which puts K at 1. The failed search for F afterwards must leave
    // that index as it is.
    EXPECT_TRUE(list.findName("K", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.findName("F", index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(list.contains("L"));
    EXPECT_FALSE(list.contains("l"));
}

TEST(AttributesTest, Changes) {
    Attributes list;
    // CR and LF are dropped from values on the way in, here and in set() and replaceValue() below,
    // since a line feed inside a value would split the line in a written record.
    list.add("A", "x\r\ny");
    list.add("A", "z");
    EXPECT_EQ(describe(list), "A: xy,z");
    list.set("A", "new\n");
    EXPECT_EQ(describe(list), "A: new");
    list.replaceValue("A", "new", "newer");
    // Replacing under a name the list does not have adds the attribute with the new value.
    list.replaceValue("B", "absent", "b\r");
    EXPECT_EQ(describe(list), "A: newer; B: b");
    list.insert(AttributeEntry("A", "other"));
    EXPECT_EQ(describe(list), "A: newer,other; B: b");
    EXPECT_TRUE(list.remove("A"));
    EXPECT_FALSE(list.remove("A"));
    EXPECT_EQ(describe(list), "B: b");
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(str(list.toRecord()), "");

    AttributeEntry entry("T");
    EXPECT_EQ(str(entry.firstValue()), "");
    RString out("x");
    // Unlike the failed lookups on a list, which keep the caller's value, this failure empties the
    // output string.
    EXPECT_FALSE(entry.shortestValue(out));
    EXPECT_EQ(str(out), "");
}

TEST(AttributesTest, SetOperations) {
    Attributes a = make("A=1\n");
    // Merging goes by name: A is already there and keeps just its 1, while B is copied whole.
    a.merge(make("A=2\nB=3\n"));
    EXPECT_EQ(describe(a), "A: 1; B: 3");

    // The result is what the second list has beyond the first: b is in both and a is in the first
    // alone, so c and the new name N remain.
    EXPECT_EQ(describe(Attributes::difference(make("K=a\nK=b\n"), make("K=b\nK=c\nN=x\n"))),
              "K: c; N: x");
    EXPECT_EQ(describe(Attributes::difference(make("K=a\n"), make("K=a\n"))), "");

    Attributes i = make("K=a\nK=b\nM=m\nZ=z\n");
    // M is in both lists but shares no value, so its entry disappears instead of staying behind
    // empty; Z and Q each lack a partner.
    i.intersectValues(make("K=b\nK=c\nM=n\nQ=q\n"));
    EXPECT_EQ(describe(i), "K: b");

    Attributes s = make("K=a\nK=b\nM=m\nZ=z\n");
    // M loses its last value and goes with it. Z is untouched, and Q, which the list does not
    // have, changes nothing.
    s.subtractValues(make("K=b\nM=m\nQ=q\n"));
    EXPECT_EQ(describe(s), "K: a; Z: z");

    // The inherited comparison looks at names only.
    EXPECT_TRUE(make("A=1\n") == make("A=2\n"));
    EXPECT_FALSE(make("A=1\n") == make("B=1\n"));
}

TEST(AttributesTest, NameClasses) {
    struct Case {
        const char* name;
        bool system, single, sql, author;
    };
    // The classes may overlap, as Author shows by being both single-valued and an author name. The
    // last three rows pin exact matching: another case, a trailing blank or an empty name belongs
    // to no class.
    const Case cases[] = {
        {"ObjectID", true, false, false, false},
        {"Dest", true, false, false, false},
        {"Score", true, false, false, false},
        {"TType", true, false, false, false},
        {"Author", false, true, false, true},
        {"Account", false, false, false, true},
        {"Path", false, true, false, false},
        {"Uid", false, true, false, false},
        {"QD_BirthTimeCreated", false, true, false, false},
        {"Title", false, false, true, false},
        {"SQLStmt", false, false, true, false},
        {"Keyword", false, false, true, false},
        {"objectid", false, false, false, false},
        {"ObjectID ", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const Case& c : cases) {
        const AttributeEntry e(c.name);
        EXPECT_EQ(e.isSystem(), c.system) << c.name;
        EXPECT_EQ(e.isSingleValued(), c.single) << c.name;
        EXPECT_EQ(e.isSQL(), c.sql) << c.name;
        EXPECT_EQ(e.isAuthorOrAccount(), c.author) << c.name;
    }
}

TEST(AttributesTest, FilterForUpdate) {
    const std::string record =
        "ObjectID=0x1\nType=Document\nGOid=x\nScore=1\nTType=t\nAuthor=me\nAccount=acc\n"
        "Path=/b\nPath=/a\nTimeModified=now\nTitle=en:Zeta\nTitle=en:Alpha\nTitle=de:Titel\n"
        "Keyword=k1\nKeyword=k2\nSecret=s\nDescription=d2\nDescription=d1\n";
    // Secret is an ordinary attribute that goes because it is listed here; with the empty set
    // further down it survives.
    SortedArray<RString> excluded;
    excluded.insert("Secret");

    Attributes all = make(record);
    all.filterForUpdate(excluded, false, false, false, false);
    EXPECT_EQ(describe(all), "Description: d1; Keyword: k1,k2; Title: de:Titel,en:Alpha");

    Attributes kept = make(record);
    // Even with all four flags set, ObjectID, Type, GOid, Score and TType are removed. Path and
    // Description are cut to their smallest value, /a and d1, while Keyword and Title keep all of
    // theirs.
    kept.filterForUpdate(SortedArray<RString>(), true, true, true, true);
    EXPECT_EQ(describe(kept),
              "Account: acc; Author: me; Description: d1; Keyword: k1,k2; Path: /a; Secret: s; "
              "TimeModified: now; Title: de:Titel,en:Alpha");

    // Author may change but is not kept: only Author goes.
    Attributes author = make(record);
    author.filterForUpdate(excluded, true, false, true, true);
    EXPECT_FALSE(author.contains("Author"));
    EXPECT_TRUE(author.contains("Account"));
}

TEST(AttributesTest, MergeForUpdate) {
    struct Case {
        const char* why;
        std::string wanted, current;
        bool replace;
        std::string result;
    };
    // The wanted list is changed in place and wins over the current one. Replacing affects just
    // the attributes it mentions, so B=2 is copied either way. Titles are matched by language
    // prefix: en:New supersedes en:Old and de:Alt is carried over, unless replacing, when de:Alt
    // goes too.
    const Case cases[] = {
        {"values are added", "Keyword=c\n", "Keyword=a\nKeyword=b\n", false, "Keyword: a,b,c"},
        {"replace keeps the wanted", "Keyword=c\n", "Keyword=a\nKeyword=b\n", true, "Keyword: c"},
        {"single-valued keeps the wanted", "Description=new\n", "Description=old\n", false,
         "Description: new"},
        {"unmentioned attribute copied", "A=1\n", "B=2\n", false, "A: 1; B: 2"},
        {"unmentioned attribute copied on replace", "A=1\n", "B=2\n", true, "A: 1; B: 2"},
        {"name spelling follows the wanted", "Name=index.html\n", "Name=Index.html\n", false,
         "Name: index.html"},
        {"accents compare equal", "Name=\xe4pfel\n", "Name=Aepfel\n", false, "Name: \xe4pfel"},
        {"different names both stay", "Name=b.html\n", "Name=a.html\n", false,
         "Name: a.html,b.html"},
        {"title per language", "Title=en:New\n", "Title=en:Old\nTitle=de:Alt\n", false,
         "Title: de:Alt,en:New"},
        {"title replaced whole", "Title=en:New\n", "Title=en:Old\nTitle=de:Alt\n", true,
         "Title: en:New"},
    };
    for (const Case& c : cases) {
        Attributes wanted = make(c.wanted);
        wanted.mergeForUpdate(make(c.current), c.replace);
        EXPECT_EQ(describe(wanted), c.result) << c.why;
    }
}

TEST(AttributesTest, Printing) {
    std::ostringstream out;
    out << make("B=2\nA=1\nA=0\n");
    // The blanks matter: one follows each value, and another follows each entry's closing line
    // feed, which is why B is indented and the output ends with a blank before the last line feed.
    EXPECT_EQ(out.str(), "A\n0 1 \n B\n2 \n \n");
}

TEST(AttributesArrayTest, OrderedByFirstSelPosAsText) {
    AttributesArray array;
    EXPECT_TRUE(array.insert(make("SelPos=9\nX=nine\n")));
    EXPECT_TRUE(array.insert(make("SelPos=10\nX=ten\n")));
    // A second list with the same SelPos is refused whatever else it holds, and the first stays,
    // as the later check for "ten" confirms.
    EXPECT_FALSE(array.insert(make("SelPos=10\nX=other\n")));
    EXPECT_TRUE(array.insert(make("X=none\n")));   // no SelPos counts as ""
    EXPECT_FALSE(array.insert(make("Y=none\n")));  // ... and again
    ASSERT_EQ(array.count(), 3);
    // As text "" comes before "10" and "10" before "9", so the numerically larger position stands
    // ahead of 9.
    EXPECT_EQ(str(array[0].value("X")), "none");
    EXPECT_EQ(str(array[1].value("X")), "ten");
    EXPECT_EQ(str(array[2].value("X")), "nine");
    // The probe has no X, yet it is found, because membership is decided by SelPos.
    EXPECT_TRUE(array.contains(make("SelPos=9\n")));
    array.clear();
    EXPECT_EQ(array.count(), 0);
}

}  // namespace
