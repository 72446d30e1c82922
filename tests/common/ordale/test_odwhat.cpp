#include <gtest/gtest.h>

#include "common/ordale/odwhat.h"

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
