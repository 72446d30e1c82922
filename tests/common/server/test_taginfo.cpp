/*
 * Checks the descriptions of HTML tags and their attributes, first on small arrays built by hand
 * and then on the shared table that is filled with the real rows. Lookups go by exact name, from a
 * tag to its row and from the row through attrInfos to an attribute. The numeric types, kinds and
 * content modes are pinned as the table holds them.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/server/htmltagtable.h"
#include "common/server/taginfo.h"

namespace {

TEST(TagInfoTest, LaterDescriptionOfANameWins) {
    AttrInfoArray infos;
    infos.add("HREF", 0, "src", "");
    infos.add("HREF", 3, "HtmlAttr", "X");
    ASSERT_EQ(infos.count(), 1);
    // Adding a name again replaces the whole description and leaves the count at 1.
    EXPECT_EQ(infos.get("HREF").type, 3);
    // An unknown attribute yields an empty description with type 0, not an error, so a caller
    // needs contains to tell it from a real one of type 0.
    const AttrInfo missing = infos.get("SRC");
    EXPECT_TRUE(missing.name.isEmpty() && missing.addInfo1.isEmpty() && missing.addInfo2.isEmpty());
    EXPECT_EQ(missing.type, 0);
}

TEST(TagInfoTest, RowsDeriveTheirEventNames) {
    TagInfoArray tags;
    AttrInfoArray none;
    tags.add("PRE", &none, 4, 9, true);
    const TagInfo* pre = tags.find("PRE");
    ASSERT_NE(pre, nullptr);
    EXPECT_STREQ(pre->startName.c_str(), "PRE");
    // The end name is the tag name with "~" in front, derived by the row and not passed in.
    EXPECT_STREQ(pre->endName.c_str(), "~PRE");
    // Tag names are compared with their case, so a caller has to bring the name to upper case
    // first.
    EXPECT_EQ(tags.find("pre"), nullptr);
}

TEST(TagInfoTest, TextForms) {
    std::ostringstream out;
    out << AttrInfo("HREF", 0, "src", "");
    EXPECT_EQ(out.str(), "Name=HREF\nType=0\nAddInfo1=src\nAddInfo2=\n");
    std::ostringstream row;
    AttrInfoArray none;
    row << TagInfo("PRE", &none, 4, 9, true);
    EXPECT_EQ(row.str(), "TAG: PRE\n");
}

TEST(HTMLTagTableTest, RowsAndAttributeDescriptions) {
    const HTMLTagTable& table = HTMLTagTable::shared();
    EXPECT_EQ(table.count(), 27);
    // Raw text to a browser: their content is read as text.
    for (const char* raw : {"IFRAME", "NOEMBED", "TEMPLATE", "TEXTAREA"}) {
        // The assertion must come first, as the lines after it follow the pointer.
        ASSERT_NE(table.find(raw), nullptr) << raw;
        EXPECT_EQ(table.find(raw)->contentMode, 1) << raw;
        EXPECT_EQ(table.find(raw)->kind, 9) << raw;
        EXPECT_TRUE(table.find(raw)->keepTag) << raw;
    }
    EXPECT_FALSE(table.contains("a"));
    for (int i = 0; i < table.count(); ++i) EXPECT_NE(table[i].kind, 10);
    EXPECT_EQ(table.find("P"), nullptr);
    const TagInfo* ignored = table.find("IGNORED");
    ASSERT_NE(ignored, nullptr);
    EXPECT_EQ(ignored->kind, 9);
    EXPECT_TRUE(ignored->keepTag);

    const AttrInfoArray& a = *table.find("A")->attrInfos;
    EXPECT_FALSE(a.contains("TITLE"));
    EXPECT_EQ(a.get("QD_REM_ATTRS").type, 3);
    EXPECT_STREQ(a.get("QD_REM_ATTRS").addInfo2.c_str(), "HREF");
    EXPECT_EQ(table.find("IMG")->attrInfos->get("QD_REM_ATTRS").type, 4);
    EXPECT_EQ(table.find("AREA")->attrInfos->get("TARGET").type, 5);
    EXPECT_EQ(table.find("FORM")->attrInfos->get("TARGET").type, 5);
    EXPECT_STREQ(table.find("FORM")->attrInfos->get("TARGET").addInfo2.c_str(), "ACTION");
    EXPECT_EQ(table.find("BASE")->attrInfos->get("TARGET").type, 3);
    EXPECT_EQ(table.find("TITLE")->contentMode, 3);
    EXPECT_EQ(table.find("XMP")->contentMode, 1);
}

}  // namespace
