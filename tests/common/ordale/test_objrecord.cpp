#include <gtest/gtest.h>

#include "common/ordale/objrecord.h"
#include "common/utils/environ.h"

TEST(ObjectRecord, FindValueTakesTheFirstLineThatStartsWithTheKey) {
    const RString record("ObjectID=0x1\nTitle=en:A\nTitle=de:B");
    RString value("untouched");
    EXPECT_TRUE(findValue(record, TITLE_KEY, value));
    EXPECT_EQ(value, "en:A");
    EXPECT_TRUE(findValue(record, OBJECTID_KEY, value));  // at the very start
    EXPECT_EQ(value, "0x1");

    struct Case {
        const char* record;
        bool found;
        const char* value;
    } cases[] = {
        {"SubTitle=x\nTitle=y", true, "y"},
        {"Name=a Title=b", false, "untouched"},
        {"Name=Title=c\nTitle=d\n", true, "d"},
        {"Hint=\nTitle=", true, ""},  // last line, no line feed, empty value
        {"Title=last line", true, "last line"},
        {"", false, "untouched"},
    };
    for (const Case& c : cases) {
        RString v("untouched");
        EXPECT_EQ(findValue(c.record, TITLE_KEY, v), c.found) << c.record;
        EXPECT_EQ(v, c.value) << c.record;
    }
}

TEST(ObjectRecord, FindAllValuesAddsToTheSet) {
    SortedArray<RString> values;
    EXPECT_EQ(findAllValues("ObjectID=0x1\nTitle=en:A\nTitle=de:B", TITLE_KEY, values), 2);
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values[0], "de:B");
    EXPECT_EQ(values[1], "en:A");

    SortedArray<RString> kept;
    kept.insert("zz");
    EXPECT_EQ(findAllValues("Keyword=a\nKeyword=a\nXKeyword=b", KEYWORD_KEY, kept), 2);
    EXPECT_EQ(kept[0], "a");
    EXPECT_EQ(kept[1], "zz");
}

TEST(ObjectRecord, NextKeyValueStopsAtTheFirstLineWithoutEquals) {
    const RString record("\n\nA=1\nB\nC=3");
    int position = 0;
    RString name, value;
    ASSERT_TRUE(nextKeyValue(record, position, name, value));
    EXPECT_EQ(name, "A");
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(nextKeyValue(record, position, name, value));

    position = 0;
    ASSERT_TRUE(nextKeyValue("=v\nk=\nx=a=b", position, name, value));
    EXPECT_EQ(name, "");
    EXPECT_EQ(value, "v");
    ASSERT_TRUE(nextKeyValue("=v\nk=\nx=a=b", position, name, value));
    EXPECT_EQ(name, "k");
    EXPECT_EQ(value, "");
    ASSERT_TRUE(nextKeyValue("=v\nk=\nx=a=b", position, name, value));
    EXPECT_EQ(value, "a=b");
    EXPECT_FALSE(nextKeyValue("=v\nk=\nx=a=b", position, name, value));
    position = -1;
    EXPECT_FALSE(nextKeyValue("A=1", position, name, value));
}

TEST(ObjectRecord, TimeAttributesAreConverted) {
    const char* created = "1999/03/04 17:05:09";
    const char* opened = "2001/12/31 23:59:59";
    RString record =
        RString("Title=en:x\nTimeCreated=") + created + "\nno equals\n\nTimeOpen=" + opened;
    recordTimesToUTC(record);
    EXPECT_EQ(record, RString("Title=en:x\nTimeCreated=") + Environ::localToUTC(created) +
                          "\nTimeOpen=" + Environ::localToUTC(opened));
    RString back = RString("TimeModified=") + created + "\nAuthor=me\n";
    recordTimesToLocal(back);
    EXPECT_EQ(back, RString("TimeModified=") + Environ::utcToLocal(created) + "\nAuthor=me");
}

TEST(ObjectRecord, KeyConstants) {
    EXPECT_EQ(OBJECTID_KEY, "ObjectID=");
    EXPECT_EQ(GOID_KEY, "GOid=");
    EXPECT_EQ(DOCUMENTTYPE_KEY, "DocumentType=");
    EXPECT_EQ(TITLE_DOT, "Title.");
    EXPECT_EQ(COLLECTION_VALUE, "collection");
    EXPECT_EQ(CLUSTER_VALUE, "Cluster");
}
