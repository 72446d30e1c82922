#include <gtest/gtest.h>

#include "common/ordale/qdlanguage.h"

TEST(QDLanguage, LegacyCodesMapToTheirStandardCodes) {
    struct Case {
        const char* text;
        const char* code;
    } cases[] = {
        {"de", "de"},
        {"ge", "de"},
        {"jp", "ja"},
        {"sp", "es"},
        {"kr", "ko"},
        {"ja", "ja"},
        {"zh", "zh"},
        {"zu", "zu"},
        {"aa", "aa"},
        // Not a language: wrong case, wrong length, unknown, empty, null.
        {"DE", ""},
        {"GE", ""},
        {"eng", ""},
        {"e", ""},
        {"", ""},
        {nullptr, ""},
        {"xx", ""},
        {"st", "st"},  // Sesotho in the ISO table
    };
    for (const Case& c : cases) {
        QDLanguage language(c.text);
        EXPECT_EQ(language.code(), c.code) << (c.text ? c.text : "(null)");
        EXPECT_EQ(QDLanguage::isValid(c.text), *c.code != '\0') << (c.text ? c.text : "(null)");
    }
}

TEST(QDLanguage, NamesComeFromTheTable) {
    EXPECT_EQ(QDLanguage("ge").name(), "German");
    EXPECT_EQ(QDLanguage("zh").name(), "Chinese");
    EXPECT_EQ(QDLanguage("ps").name(), "Pashto, Pushto");
    EXPECT_EQ(QDLanguage("gd").name(), "Scots Gaelic");
    EXPECT_EQ(QDLanguage().name(), "");
}

TEST(QDLanguage, IsoCodesWithoutLegacyMapping) {
    for (const char* legacy : {"ge", "jp", "sp", "kr"}) EXPECT_FALSE(QDLanguage::isISOCode(legacy));
    for (const char* iso : {"de", "ja", "es", "ko"}) EXPECT_TRUE(QDLanguage::isISOCode(iso));
    EXPECT_EQ(QDLanguage::canonical("kr"), "ko");
    EXPECT_EQ(QDLanguage::canonical("fr"), "fr");
    EXPECT_EQ(QDLanguage::canonical("whatever"), "whatever");
}

TEST(QDLanguage, PredefinedLanguagesOfTheLanguageNumbers) {
    const char* expected[] = {"en", "de", "de", "fr", "it", "es", "ko", "ja", "hu"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(QDLanguage::predefined(i).code(), expected[i]) << i;
    EXPECT_TRUE(QDLanguage::predefined(9).isEmpty());
    EXPECT_TRUE(QDLanguage::predefined(-1).isEmpty());
}

TEST(QDLanguageArray, ReadsListsIntoASortedSet) {
    QDLanguageArray set("fr, en\tge,, xx en");
    ASSERT_EQ(set.count(), 3);
    EXPECT_EQ(set[0].code(), "de");
    EXPECT_EQ(set[1].code(), "en");
    EXPECT_EQ(set[2].code(), "fr");

    set.remove("ge");
    ASSERT_EQ(set.count(), 2);
    EXPECT_EQ(set[0].code(), "en");
    EXPECT_EQ(set[1].code(), "fr");

    set.add("kr");
    EXPECT_TRUE(set.contains("kr"));
    EXPECT_TRUE(set.contains("ko"));
    EXPECT_TRUE(set.contains(QDLanguage("ko")));
    EXPECT_FALSE(set.contains("de"));
    EXPECT_EQ(QDLanguageArray("").count(), 0);
    EXPECT_EQ(QDLanguageArray(" , \t").count(), 0);
}
