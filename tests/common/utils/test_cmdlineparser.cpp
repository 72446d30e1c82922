/*
 * Drives CommandLineParser over small argument vectors and checks the ids, status codes and texts
 * it hands back. Arguments builds the count and pointer array that a main function would receive,
 * and an option table closed by a null name says which options exist. option() moves on to the
 * next argument that starts with a dash, parameter() takes the argument after it, and error()
 * keeps the last failure. The order of calls within a test is therefore part of what it checks.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/utils/cmdlineparser.h"

namespace {

// The ids are positive because option() returns them through the same int as its status codes, and
// OptionsMatchByUniquePrefix tells the two apart by sign.
enum { kVerbose = 10, kVersion = 11, kLevel = 12, kRes = 20, kResLang = 21 };

// "-v" begins three of these names, "-ver" two and "-vl" one, so a single table yields both
// ambiguous and unique prefixes. The entry with the null name ends the table.
const CommandLineParser::Option kVerboseTable[] = {
    {"-verbose", kVerbose}, {"-version", kVersion}, {"-vlevel", kLevel}, {nullptr, 0}};
// One name is the whole beginning of the other, so "-res" matches both and shows whether an exact
// match beats a longer candidate.
const CommandLineParser::Option kResTable[] = {
    {"-res", kRes}, {"-reslang", kResLang}, {nullptr, 0}};
const CommandLineParser::Option kEmptyTable[] = {{nullptr, 0}};

// An argument vector that owns its strings, with the program name first.
class Arguments {
  public:
    // The pointers are taken in a second loop, after the last string is in place: a growing vector
    // moves its strings, and short strings carry their characters inside the object, so earlier
    // pointers would dangle. The closing null mirrors argv[argc].
    Arguments(std::initializer_list<const char*> arguments) {
        strings_.emplace_back("prog");
        for (const char* argument : arguments) strings_.emplace_back(argument);
        for (std::string& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    // Counts the program name but not the closing null, so Arguments{"-x"} gives 2.
    int count() const { return static_cast<int>(strings_.size()); }
    // The pointers lead into strings_ and are valid only as long as this object lives.
    char** vector() { return pointers_.data(); }

  private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

TEST(CommandLineParserTest, OptionsMatchByUniquePrefix) {
    struct Case {
        const CommandLineParser::Option* table;
        const char* argument;
        int result;
        // The names the argument could stand for, in table order, each followed by a blank. A
        // unique match lists its one name too; no match gives an empty text.
        const char* candidates;
    };
    const Case cases[] = {
        {kVerboseTable, "-verbose", kVerbose, "-verbose "},
        {kVerboseTable, "-version", kVersion, "-version "},
        {kVerboseTable, "-vl", kLevel, "-vlevel "},
        {kVerboseTable, "-vlevel", kLevel, "-vlevel "},
        {kVerboseTable, "-ver", CommandLineParser::ambiguousOption, "-verbose -version "},
        {kVerboseTable, "-v", CommandLineParser::ambiguousOption, "-verbose -version -vlevel "},
        {kVerboseTable, "-", CommandLineParser::ambiguousOption, "-verbose -version -vlevel "},
        {kVerboseTable, "-x", CommandLineParser::unknownOption, ""},
        {kVerboseTable, "-VLEVEL", CommandLineParser::unknownOption, ""},
        {kVerboseTable, "-vlevelx", CommandLineParser::unknownOption, ""},
        {kResTable, "-res", kRes, "-res "},  // the exact name wins
        {kResTable, "-resl", kResLang, "-reslang "},
        {kResTable, "-re", CommandLineParser::ambiguousOption, "-res -reslang "},
    };
    // A new parser for each case keeps the status of one case out of the next.
    for (const Case& c : cases) {
        Arguments arguments{c.argument};
        CommandLineParser parser(arguments.count(), arguments.vector(), c.table);
        EXPECT_EQ(parser.option(), c.result) << c.argument;
        EXPECT_EQ(parser.ambiguous(), c.candidates) << c.argument;
        // A negative result is itself the status error() must report; an id such as kLevel expects
        // 0, because a successful match records no failure.
        const int status = c.result < 0 ? c.result : 0;
        EXPECT_EQ(parser.error(), status) << c.argument;
    }
}

TEST(CommandLineParserTest, DuplicateNamesInTheTable) {
    const CommandLineParser::Option twice[] = {{"-a", 1}, {"-ab", 2}, {"-a", 3}, {nullptr, 0}};
    struct Case {
        const char* argument;
        int result;
    };
    const Case cases[] = {
        {"-ab", 2},
        // "-a" twice counts once, its last occurrence decides the id; two exact
        // matches do not single it out against "-ab".
        {"-a", CommandLineParser::ambiguousOption},
    };
    for (const Case& c : cases) {
        Arguments arguments{c.argument};
        CommandLineParser parser(arguments.count(), arguments.vector(), twice);
        EXPECT_EQ(parser.option(), c.result) << c.argument;
    }

    // Both entries bear the same name, so "-q" has one candidate and is not ambiguous. The name is
    // listed once and the later entry supplies the id, 2.
    const CommandLineParser::Option same[] = {{"-q", 1}, {"-q", 2}, {nullptr, 0}};
    Arguments arguments{"-q"};
    CommandLineParser parser(arguments.count(), arguments.vector(), same);
    EXPECT_EQ(parser.option(), 2);
    EXPECT_EQ(parser.ambiguous(), "-q ");
}

TEST(CommandLineParserTest, TypicalWalkWithAParameter) {
    Arguments arguments{"file", "-vlevel", "ALL"};
    CommandLineParser parser(arguments.count(), arguments.vector(), kVerboseTable);
    EXPECT_STREQ(parser.programName(), "prog");
    // Until the first call of option() the walk stands on the program name.
    EXPECT_STREQ(parser.current(), "prog");
    EXPECT_TRUE(parser.more());

    EXPECT_EQ(parser.option(), kLevel);  // "file" is skipped
    EXPECT_STREQ(parser.current(), "-vlevel");
    EXPECT_TRUE(parser.more());
    EXPECT_FALSE(parser.nextIsOption());
    // parameter() moves the walk onto "ALL", which is why more() turns false right after it.
    EXPECT_EQ(parser.parameter(), "ALL");
    EXPECT_FALSE(parser.more());

    EXPECT_EQ(parser.option(), CommandLineParser::endOfArguments);
    // The end is a lasting state: asking again neither fails differently nor runs past the vector.
    EXPECT_EQ(parser.option(), CommandLineParser::endOfArguments);
    EXPECT_EQ(parser.error(), CommandLineParser::endOfArguments);
    EXPECT_FALSE(parser.nextIsOption());
}

TEST(CommandLineParserTest, ParameterAtTheEndIsEmpty) {
    Arguments arguments{"-vlevel"};
    CommandLineParser parser(arguments.count(), arguments.vector(), kVerboseTable);
    EXPECT_EQ(parser.option(), kLevel);
    EXPECT_FALSE(parser.more());
    // Repeated calls must not move beyond the closing null. Since the returned text is empty, a
    // caller tells a lacking value from an empty one by error() or by asking more() beforehand.
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(parser.parameter(), "");
        EXPECT_EQ(parser.error(), CommandLineParser::endOfArguments);
        EXPECT_EQ(parser.current(), nullptr);
    }
    EXPECT_EQ(parser.option(), CommandLineParser::endOfArguments);
}

// parameter() does not look at the dash or the table, so a following option is swallowed as the
// value. A caller that minds has to ask nextIsOption() first.
TEST(CommandLineParserTest, ParameterTakesWhateverFollows) {
    Arguments arguments{"-vlevel", "-verbose"};
    CommandLineParser parser(arguments.count(), arguments.vector(), kVerboseTable);
    EXPECT_EQ(parser.option(), kLevel);
    EXPECT_TRUE(parser.nextIsOption());  // the caller would report a missing value
    EXPECT_EQ(parser.parameter(), "-verbose");
}

// A failed match still uses up its argument, so the next option() call looks at the one after it.
// A success in between does not clear error(): it stays unknownOption past "-verbose" and changes
// when "-ver" proves ambiguous.
TEST(CommandLineParserTest, UnknownAndAmbiguousOptionsLetTheWalkGoOn) {
    Arguments arguments{"-x", "-verbose", "-ver", "-vl"};
    CommandLineParser parser(arguments.count(), arguments.vector(), kVerboseTable);
    EXPECT_EQ(parser.option(), CommandLineParser::unknownOption);
    EXPECT_EQ(parser.option(), kVerbose);
    EXPECT_EQ(parser.error(), CommandLineParser::unknownOption);  // kept until the next failure
    EXPECT_EQ(parser.option(), CommandLineParser::ambiguousOption);
    EXPECT_EQ(parser.option(), kLevel);
    EXPECT_EQ(parser.error(), CommandLineParser::ambiguousOption);
    EXPECT_EQ(parser.option(), CommandLineParser::endOfArguments);
}

TEST(CommandLineParserTest, NextIsOption) {
    struct Case {
        const char* next;
        bool isOption;
    };
    // The answer comes from the table and not from the dash alone: "-x" is no option, while "-"
    // and "-ve" count although several names begin with them. "-vlevels" is longer than the name
    // it resembles, and case matters.
    const Case cases[] = {
        {"-verbose", true}, {"-ve", true},    {"-", true}, {"-vlevels", false},
        {"-x", false},      {"value", false}, {"", false}, {"-VERBOSE", false},
    };
    for (const Case& c : cases) {
        Arguments arguments{c.next};
        CommandLineParser parser(arguments.count(), arguments.vector(), kVerboseTable);
        EXPECT_EQ(parser.nextIsOption(), c.isOption) << "'" << c.next << "'";
    }
}

TEST(CommandLineParserTest, EmptyArgumentsAndTables) {
    struct Case {
        int extraArguments;
        const CommandLineParser::Option* table;
        CommandLineParser::Error status;
    };
    const Case cases[] = {
        {0, kVerboseTable, CommandLineParser::noArguments},
        {2, kEmptyTable, CommandLineParser::emptyTable},
        {2, nullptr, CommandLineParser::emptyTable},
        {0, kEmptyTable, CommandLineParser::noArguments},  // no arguments wins
        {2, kVerboseTable, CommandLineParser::noError},
    };
    for (const Case& c : cases) {
        // Arguments{} still contains the program name, so "no arguments" here means a count of 1,
        // not 0.
        Arguments arguments = c.extraArguments == 0 ? Arguments{} : Arguments{"a", "b"};
        CommandLineParser parser(arguments.count(), arguments.vector(), c.table);
        EXPECT_EQ(parser.error(), c.status);
        // The remaining checks expect the status to come back from option() on every call, which
        // holds for the failed set-ups but not for a usable one.
        if (c.status == CommandLineParser::noError) continue;
        EXPECT_EQ(parser.option(), c.status);
        EXPECT_EQ(parser.option(), c.status);
        EXPECT_FALSE(parser.nextIsOption());
    }
}

// The empty string has no first character to compare with a dash and must be passed over like any
// other plain word.
TEST(CommandLineParserTest, OnlyNonOptionArgumentsReachTheEnd) {
    Arguments arguments{"one", "two", ""};
    CommandLineParser parser(arguments.count(), arguments.vector(), kVerboseTable);
    EXPECT_EQ(parser.option(), CommandLineParser::endOfArguments);
}

TEST(CommandLineParserTest, InitStartsOver) {
    Arguments first{"-x"};
    Arguments second{"-vl"};
    CommandLineParser parser;
    parser.init(first.count(), first.vector(), kVerboseTable);
    EXPECT_EQ(parser.option(), CommandLineParser::unknownOption);
    EXPECT_EQ(parser.option(), CommandLineParser::endOfArguments);
    // The first walk has ended with a failure behind it, so init() has to reset the position and
    // the error as well as exchange the vector and the table.
    parser.init(second.count(), second.vector(), kResTable);
    EXPECT_EQ(parser.error(), CommandLineParser::noError);
    EXPECT_EQ(parser.option(), CommandLineParser::unknownOption);  // the new table
    parser.init(second.count(), second.vector(), kVerboseTable);
    EXPECT_EQ(parser.option(), kLevel);
}

}  // namespace
