#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/ordale/odwhat.h"
#include "common/utils/posixregexp.h"

TEST(ODWhat, TakesTheInterpretersWhatStringApart) {
    ODWhat what("@(#)[Quendle] [javascript] qdjs\t 2.07 [javascript] [Development Team]");
    ASSERT_TRUE(what.valid);
    EXPECT_EQ(what.product, "Quendle");
    EXPECT_EQ(what.module, "javascript");
    EXPECT_EQ(what.name, "qdjs");
    EXPECT_EQ(what.version, "2.07");
    EXPECT_EQ(what.versionSuffix, "");
    EXPECT_EQ(what.description, "javascript");
    EXPECT_EQ(what.authors, "Development Team");
}

TEST(ODWhat, Forms) {
    struct Case {
        const char* text;
        const char* module;
        const char* name;
        const char* version;
        const char* suffix;
        const char* description;
        const char* authors;
    } cases[] = {
        {"@(#)[Quendle] [TKV] qdupload\t3.04 [API] [Development Team]", "TKV", "qdupload", "3.04",
         "", "API", "Development Team"},
        {"prefix @(#)[Ordale]\t[lib-x_y] lib.name(x)\\y 1.2beta 3 [a/b, c&d; e.f] [me@host] tail",
         "lib-x_y", "lib.name(x)\\y", "1.2", "beta 3", "a/b, c&d; e.f", "me@host"},
    };
    for (const Case& c : cases) {
        ODWhat what(c.text);
        EXPECT_EQ(what.text, c.text);
        ASSERT_TRUE(what.valid) << c.text;
        EXPECT_EQ(what.module, c.module);
        EXPECT_EQ(what.name, c.name);
        EXPECT_EQ(what.version, c.version);
        EXPECT_EQ(what.versionSuffix, c.suffix);
        EXPECT_EQ(what.description, c.description);
        EXPECT_EQ(what.authors, c.authors);
    }
    const char* const invalid[] = {
        "@(#)[LIBTAG] [javascript] qdjs 2.07 [javascript] [Team]",
        "@(#)[Quendle] [javascript] qdjs 207 [javascript] [Team]",
        "@(#)[Quendle] [javascript] qdjs 2.07 [javascript]",
        "[Quendle] [javascript] qdjs 2.07 [javascript] [Team]",
        "",
    };
    for (const char* text : invalid) {
        ODWhat what(text);
        EXPECT_EQ(what.text, text);
        ASSERT_FALSE(what.valid) << text;
        EXPECT_TRUE(what.product.isEmpty() && what.module.isEmpty() && what.name.isEmpty() &&
                    what.version.isEmpty() && what.authors.isEmpty());
    }
}

template <size_t size>
std::string withNul(const char (&text)[size]) {
    return std::string(text, size - 1);
}

// Where the form's runs meet: blanks inside the version's suffix, a second
// dot, several what-strings of which only a later one is whole, a NUL byte.
TEST(ODWhat, RunsThatMeet) {
    struct Case {
        std::string text;
        bool valid;
        const char* version;
        const char* suffix;
        const char* description;
    } cases[] = {
        {"@(#)[Quendle] [m] n 1.2 \t [d] [a]", true, "1.2", " \t", "d"},
        {"@(#)[Quendle] [m] n 1.2.3 rc 1  [d e] [a]", true, "1.2", ".3 rc 1 ", "d e"},
        {"@(#)[Quendle] [m] n 1.2[d] [a]", false, "", "", ""},
        {"@(#)[Quendle] [m] n 1. [d] [a]", false, "", "", ""},
        {"@(#)[Quendle] [m] n .2 [d] [a]", false, "", "", ""},
        {"@(#)[Quendle] [m] n 1.2 [] [a]", false, "", "", ""},
        {"@(#)[Quendle] [m] n 1.2 [d] []", false, "", "", ""},
        {"@(#)[Quendle] [] n 1.2 [d] [a]", false, "", "", ""},
        {"@(#)[Quendle] [m]n 1.2 [d] [a]", false, "", "", ""},
        {"@(#)[Quendle][m] n 1.2 [d] [a]", false, "", "", ""},
        {"@(#)[Quendle] [m] n 1.2 [d][a]", false, "", "", ""},
        {"@(#)[quendle] [m] n 1.2 [d] [a]", false, "", "", ""},
        {"@(#)[Quendle] [m] n 1.2 [d] [a", false, "", "", ""},
        {"@(#)[Quendle] [m] n 1.2 [d] [x] @(#)[Ordale] [m] n 3.4 [e] [a]", true, "1.2", "", "d"},
        {"@(#)[Quendle] [m] n 1.2 [d] @(#)[Ordale] [m] n 3.4 [e] [a]", true, "3.4", "", "e"},
        {"@@(#)[Quendle] [m] n 1.2 [d] [a]", true, "1.2", "", "d"},
        {withNul("@(#)[Quendle] [m] n 1.2 [d\0e] [a]"), false, "", "", ""},
        {withNul("x\0@(#)[Quendle] [m] n 1.2 [d] [a]"), true, "1.2", "", "d"},
    };
    for (const Case& c : cases) {
        ODWhat what(RString(c.text.data(), static_cast<int>(c.text.size())));
        EXPECT_EQ(what.valid, c.valid) << c.text;
        EXPECT_EQ(what.version, c.version) << c.text;
        EXPECT_EQ(what.versionSuffix, c.suffix) << c.text;
        EXPECT_EQ(what.description, c.description) << c.text;
    }
}

// The form as a POSIX basic expression: the parse takes the same fields as
// the expression's groups, on texts made of the form's pieces, each kept,
// dropped or changed at random (the seed is fixed: the run is always the same).
TEST(ODWhat, AgreesWithTheFormAsAnExpression) {
    POSIXRegexp form(
        "@(#)\\[\\(Ordale\\|Quendle\\)\\][ \t]\\{1,\\}\\[\\([-A-Za-z_]\\{1,\\}\\)\\][ \t]\\{1,\\}"
        "\\([-A-Za-z_().\\]\\{1,\\}\\)[ \t]\\{1,\\}\\([0-9]\\{1,\\}\\.[0-9]\\{1,\\}\\)"
        "\\([ A-Za-z0-9.\\\t]*\\)[ \t]\\{1,\\}\\[\\([-&,;A-Za-z0-9_ \t.\\/]\\{1,\\}\\)\\]"
        "[ \t]\\{1,\\}\\[\\([-&,;A-Za-z0-9_ \t.\\/@]\\{1,\\}\\)\\]");
    ASSERT_TRUE(form.ok());
    const std::vector<std::string> pieces = {"@(#)",
                                             "[",
                                             "Quendle",
                                             "Ordale",
                                             "]",
                                             " ",
                                             "\t",
                                             "  ",
                                             "m-o_d",
                                             "na(m)e.\\",
                                             "12",
                                             ".",
                                             "07",
                                             "b",
                                             "9",
                                             "[",
                                             "]",
                                             "de, s;c&r/i\\p",
                                             "me@host",
                                             "x",
                                             "@",
                                             "(#)",
                                             "[Q",
                                             "1.",
                                             std::string(1, '\0'),
                                             "]]",
                                             "\n"};
    const std::vector<std::string> skeleton = {
        "@(#)",      "[", "Quendle", "]",       " ",  "[", "m-o_d", "]", " ",
        "na(m)e.\\", " ", "12",      ".",       "07", "b", " ",     "[", "de, s;c&r/i\\p",
        "]",         " ", "[",       "me@host", "]"};
    std::mt19937 random(20261230);
    int valid = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (const std::string& piece : skeleton) {
            const unsigned choice = random() % 48;
            if (choice == 0) continue;
            text += choice == 1 ? pieces[random() % pieces.size()] : piece;
            if (choice == 2) text += pieces[random() % pieces.size()];
        }
        if (random() % 4 == 0) text = pieces[random() % pieces.size()] + text;
        const RString subject(text.data(), static_cast<int>(text.size()));
        POSIXRegMatches groups(7);
        const bool matched = form.match(subject, groups) == 0;
        ODWhat what(subject);
        ASSERT_EQ(what.valid, matched) << text;
        if (!matched) continue;
        ++valid;
        const RString* fields[] = {&what.product, &what.module,        &what.name,
                                   &what.version, &what.versionSuffix, &what.description,
                                   &what.authors};
        for (int i = 0; i < 7; ++i) ASSERT_EQ(*fields[i], groups.match(i + 1)) << i << ": " << text;
    }
    // Both outcomes are common enough to compare.
    EXPECT_GT(valid, 2000);
    EXPECT_LT(valid, 18000);
}
