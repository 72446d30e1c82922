#include <gtest/gtest.h>

#include <string>

#include "common/ordale/langnames.h"

TEST(LangIndexFromCode, MatchesTheFirstTwoCharactersBeforeEndOrColon) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"en", 0},
        {"ge", 1},
        {"st", 2},
        {"fr", 3},
        {"fr:", 3},
        {"fr:Bonjour", 3},
        {"it", 4},
        {"sp", 5},
        {"kr", 6},
        {"jp:x", 7},
        {"hu:Szia", 8},
        // Fallback: too short, a third character other than ':', wrong case,
        // ISO codes that are not this system's own, null.
        {"e", -7},
        {"", -7},
        {"fra", -7},
        {"FR", -7},
        {"de", -7},
        {"ja:x", -7},
        {nullptr, -7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(langIndexFromCode(c.text, -7), c.expected) << (c.text ? c.text : "(null)");
}

TEST(LangIndexFromName, SearchesOnlyTheEnglishNamesIgnoringCase) {
    EXPECT_EQ(langIndexFromName("JAPANESE", -1), 7);
    EXPECT_EQ(langIndexFromName("styrian", -1), 2);
    EXPECT_EQ(langIndexFromName("Hungarian", -1), 8);
    EXPECT_EQ(langIndexFromName("Deutsch", -1), -1);
    EXPECT_EQ(langIndexFromName(nullptr, -2), -2);
}

TEST(LangNameOf, GivesEachLanguageInEachLanguage) {
    EXPECT_STREQ(langNameOf(1, 0), "German");
    EXPECT_STREQ(langNameOf(0, 1), "Englisch");
    EXPECT_STREQ(langNameOf(2, 2), "Stoasteirisch");
    EXPECT_STREQ(langNameOf(5, 5), "Espa\xF1ol");  // Latin-1
    EXPECT_STREQ(langNameOf(6, 3),
                 "Cor\xE9"
                 "en");
    EXPECT_STREQ(langNameOf(8, 8), "Magyar");
    EXPECT_EQ(std::string(langNameOf(6, 6)), "\xC7\xD1\xB1\xDB");          // EUC-KR
    EXPECT_EQ(std::string(langNameOf(1, 7)), "\xC4\xDE\xB2\xC2\x8C\xEA");  // Shift-JIS
    EXPECT_STREQ(langNameOf(8, 7), "Hungarian");
    EXPECT_EQ(langNameOf(9, 0), nullptr);
    EXPECT_EQ(langNameOf(0, 9), nullptr);
    for (unsigned language = 0; language < 9; ++language)
        for (unsigned in = 0; in < 9; ++in) EXPECT_NE(langNameOf(language, in), nullptr);
}
