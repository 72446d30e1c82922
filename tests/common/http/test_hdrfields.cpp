/*
 * Checks a collection of named fields, each holding a list of values, in which names match without
 * regard to case. The tests fill a collection, look names up in other spellings, and write the
 * whole out as text with chosen separators. Entries stay ordered by name, while the values of one
 * name keep the order in which they were added.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/http/hdrfields.h"
#include "support/bytes.h"

namespace {

const RString kSep(": ");
const RString kEnd("\r\n");

TEST(HeaderFields, AddKeepsFirstLetterCaseAndCollectsValues) {
    HeaderFields fields;
    fields.add("Content-Type", "a");
    fields.add("content-type", "b");
    ASSERT_EQ(fields.count(), 1);
    EXPECT_EQ(str(fields[0].name()), "Content-Type");
    EXPECT_EQ(fields.values("CONTENT-TYPE").count(), 2);
    EXPECT_EQ(str(fields.get("CONTENT-TYPE")), "a");
    EXPECT_EQ(str(fields.values("content-TYPE")[1]), "b");

    // Unlike add(), set() drops all earlier values and also takes over the new spelling of the
    // name.
    fields.set("content-type", "c");
    ASSERT_EQ(fields.count(), 1);
    EXPECT_EQ(str(fields[0].name()), "content-type");
    ASSERT_EQ(fields.values("Content-Type").count(), 1);
    EXPECT_EQ(str(fields.get("Content-Type")), "c");
}

TEST(HeaderFields, AddFieldAppendsAllItsValuesInOrder) {
    HeaderFields fields;
    HeaderField first("X");
    first.addValue("1");
    fields.add(first);
    HeaderField second("x");
    second.addValue("2");
    second.addValue("3");
    // The entry "X" already exists, so the values of "x" are appended to it and the first spelling
    // stays.
    fields.add(second);
    const Array<RString>& values = fields.values("X");
    ASSERT_EQ(values.count(), 3);
    EXPECT_EQ(str(values[0]) + str(values[1]) + str(values[2]), "123");
    EXPECT_EQ(str(fields.getField("x").name()), "X");
}

// Looking up an absent name is not an error: each getter gives something empty. remove() tells
// whether the name was there, so the second call returns false.
TEST(HeaderFields, AbsentNamesGiveSharedEmptyValues) {
    HeaderFields fields;
    fields.add("A", "1");
    EXPECT_FALSE(fields.contains(RString("B")));
    EXPECT_EQ(fields.get("B").length(), 0);
    EXPECT_EQ(fields.values("B").count(), 0);
    EXPECT_EQ(fields.getField("B").name().length(), 0);
    EXPECT_EQ(fields.shortest("B").length(), 0);
    EXPECT_TRUE(fields.remove(RString("a")));
    EXPECT_FALSE(fields.remove(RString("a")));
    EXPECT_EQ(fields.count(), 0);
}

TEST(HeaderFields, AllWritesEntriesInNameOrderIgnoringCase) {
    HeaderFields fields;
    fields.add("B", "1");
    fields.add("B", "2");
    fields.add("a", "3");
    const std::string expected = "a: 3\r\nB: 1\r\nB: 2\r\n\r\n";
    EXPECT_EQ(str(fields.all(kSep, kEnd, kEnd)), expected);
    // All() gives the length of the text that all() writes: three lines of 6 bytes and the closing
    // 2 make 20. Without fields only the closing line end remains.
    EXPECT_EQ(fields.All(kSep, kEnd, kEnd), static_cast<int>(expected.size()));

    HeaderFields empty;
    EXPECT_EQ(str(empty.all(kSep, kEnd, kEnd)), "\r\n");
    EXPECT_EQ(empty.All(kSep, kEnd, kEnd), 2);
}

TEST(HeaderFields, EntryWithoutValuesIsFoundButNotWritten) {
    HeaderFields fields;
    fields.add(HeaderField("Empty"));
    fields.add("Z", "z");
    // get() returns the same empty text for a missing name and for a field without values;
    // contains() tells them apart.
    EXPECT_TRUE(fields.contains(RString("empty")));
    EXPECT_EQ(fields.get("Empty").length(), 0);
    EXPECT_EQ(str(fields.all(kSep, kEnd, RString())), "Z: z\r\n");
    EXPECT_EQ(fields.All(kSep, kEnd, RString()), 6);
}

TEST(HeaderFields, ShortestIsTheFirstOfTheShortestValues) {
    HeaderFields fields;
    for (const char* value : {"three", "two", "one", "four"}) fields.add("N", value);
    // "two" and "one" both have three characters, and the one added first wins.
    EXPECT_EQ(str(fields.shortest("n")), "two");
}

TEST(HeaderFields, NamesCompareAsStrcasecmp) {
    // '_' (95) sorts after 'Z' (90) but before 'a' (97) once letters fold
    // to lower case, as strcasecmp orders them.
    HeaderFields fields;
    // Added out of order so that the sorting shows. Folding to upper case would instead put "Aa"
    // before "A_" and "_" after "b".
    for (const char* name : {"b", "A_", "Aa", "_"}) fields.add(name, "v");
    ASSERT_EQ(fields.count(), 4);
    EXPECT_EQ(str(fields[0].name()), "_");
    EXPECT_EQ(str(fields[1].name()), "A_");
    EXPECT_EQ(str(fields[2].name()), "Aa");
    EXPECT_EQ(str(fields[3].name()), "b");
}

}  // namespace
