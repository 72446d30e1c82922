// Variable substitution and its escapes.

#include <gtest/gtest.h>

#include <string>

#include "common/resrep/res_variables.h"
#include "res_test_support.h"

namespace {

// Awkward entries on purpose: a value with a percent sign and backslashes shows that inserted text
// isn't scanned again, and the empty name makes "%%" a variable.
RString2RStringMap variables() {
    RString2RStringMap map;
    map.insert("name", "World");
    map.insert("raw", "50% \\off\\");
    map.insert("a\\b", "backslashed");
    map.insert("", "EMPTY");
    return map;
}

// A backslash escapes a percent sign or a quote but not another backslash. In \\%name% the first
// backslash is therefore copied, the second escapes the sign, "name" is plain text, and the last
// sign opens a variable that never closes and is dropped: \%name.
TEST(SubstituteVariablesTest, VariablesAndEscapes) {
    const struct {
        const char* text;
        const char* expected;
        int warnings;
    } cases[] = {
        {"", "", 0},
        {"Hello %name%!", "Hello World!", 0},
        {"%unknown% and %also%", "%unknown% and %also%", 2},
        {"%NAME%", "%NAME%", 1},
        {"100\\% sure", "100% sure", 0},
        {"\\%name%", "%name",
         0},  // the escaped sign opens nothing; the last one opens an unclosed variable
        {"a %name", "a ", 0},
        {"end\\", "end", 0},
        {"say \\\"hi\\\"", "say \"hi\"", 0},
        {"c:\\temp", "c:\\temp", 0},
        {"\\\\n", "\\\\n", 0},
        {"\\\\%name%", "\\%name", 0},
        {"%raw%", "50% \\off\\", 0},
        {"%a\\b%", "backslashed", 0},
        {"%%", "EMPTY", 0},
        {"100%", "100", 0},
    };
    SmartPtr<VariableObjectJS> source = new VariableObjectJS(variables());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RString out;
        ErrorPrivate result = source->substituteVariables(c.text, out);
        EXPECT_EQ(out, RString(c.expected));
        // One warning for each unknown name, which stays in the output with its signs.
        EXPECT_EQ(reasonsOf(result), Reasons(c.warnings, "100013/4 w"));
        EXPECT_FALSE(result.error());
    }
}

TEST(SubstituteVariablesTest, AppendsToTheOutputAndTakesNewMaps) {
    SmartPtr<VariableObjectJS> source = new VariableObjectJS();
    RString out = "kept ";
    // Without a map even the empty name is unknown, hence two warnings.
    EXPECT_EQ(reasonsOf(source->substituteVariables("%name% %%", out)), Reasons(2, "100013/4 w"));
    EXPECT_EQ(out, RString("kept %name% %%"));
    source->setVarmap(variables());
    out = RString();
    EXPECT_TRUE(reasonsOf(source->substituteVariables("%name%", out)).empty());
    EXPECT_EQ(out, RString("World"));
    // A new map replaces the old one entirely, so "name" is unknown again.
    source->setVarmap(RString2RStringMap());
    out = RString();
    source->substituteVariables("%name%", out);
    EXPECT_EQ(out, RString("%name%"));
}

}  // namespace
