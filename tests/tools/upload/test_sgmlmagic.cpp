#include <cstdio>
#include <sstream>
#include <string>

#include "tools/upload/sgmlmagic.h"
#include "uploadtest.h"

namespace {

class SgmlMagicTest : public UploadTempDir {
  protected:
    // The classifier of the section, and the first line left after it.
    std::unique_ptr<SgmlMagic> load(const std::string& section, std::string* rest = nullptr) {
        writeFile("section", section);
        FILE* file = std::fopen(path("section").c_str(), "r");
        auto magic = std::make_unique<SgmlMagic>(file);
        char line[200] = "";
        if (rest) *rest = std::fgets(line, sizeof line, file) ? line : "";
        std::fclose(file);
        return magic;
    }
    static std::string kind(SgmlMagic& magic, const std::string& text) {
        return magic.classify(RString(text.c_str(), int(text.size())), "UnknownType").c_str();
    }
};

TEST_F(SgmlMagicTest, KindsByTheirTags) {
    std::string rest;
    auto magic = load(
        ">a one\n>b one\n>c one\n>d one two\n>e two\n# note\n\r\n>F three\n"
        ">/end one\n>lonely\n4 string next rule\n>after no\n",
        &rest);
    EXPECT_EQ(rest, "4 string next rule\n");
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"<a><d>", "one"},
        {"<d>", "one"},
        {"<a><e>", "UnknownType"},  // independent support for two kinds
        {"plain text", "UnknownType"},
        {"<A><D>", "one"},
        {"< a>", "UnknownType"},  // a blank after '<' starts no tag
        {"<f>", "three"},
        {"<e\tattr><d>", "one"},   // a tab does not end a name: "e\tattr" is unknown
        {"<e attr=1><d>", "two"},  // tie of one and two: the lower number, then e stays
        {"</end>", "one"},
        {"<lonely>", "UnknownType"},
        {"<after>", "UnknownType"},
        {"<a", "one"},
        {"<", "UnknownType"},
    };
    for (const Case& c : cases) EXPECT_EQ(kind(*magic, c.text), c.expected) << c.text;
    // The text ends at a NUL.
    EXPECT_EQ(kind(*magic, std::string("x\0<a>", 5)), "UnknownType");
}

TEST_F(SgmlMagicTest, LongNamesAndTheKindLimit) {
    const std::string eighty(80, 'n');
    std::string section = ">" + eighty + " long\n>t0";
    for (int i = 0; i < 16; ++i) section += " k" + std::to_string(i);
    section += "\n>t15 k15\n>t14 k14\n>t13 k13\n";
    auto magic = load(section);
    EXPECT_EQ(magic->kindCount(), 15);
    EXPECT_EQ(kind(*magic, "<" + eighty + ">"), "long");
    EXPECT_EQ(kind(*magic, "<" + eighty + "xyz>"), "long");  // characters past 80 are not part
    EXPECT_EQ(kind(*magic, "<" + std::string(79, 'n') + ">"), "UnknownType");
    // long is kind 0 and k0 to k13 the next fourteen: k14 and k15 set no bit.
    EXPECT_EQ(kind(*magic, "<t15>"), "UnknownType");
    EXPECT_EQ(kind(*magic, "<t14>"), "UnknownType");
    EXPECT_EQ(kind(*magic, "<t13>"), "k13");
    EXPECT_EQ(kind(*magic, "<t13><t14><t15>"), "k13");
    std::ostringstream out;
    magic->print(out);
    EXPECT_NE(out.str().find("Number of Words= 5\n"), std::string::npos);
    EXPECT_NE(out.str().find("k15 int =-1\n"), std::string::npos);
}

}  // namespace
