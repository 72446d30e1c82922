/*
 * Pins the command line of the two uploaders: the options each one takes, how prefixes resolve,
 * which values are accepted, which environment variables give defaults, and what a failure returns
 * and prints. The fixture's parse() runs a ToolParser over a list of words with one program's id
 * list; the outcome lands in the shared ToolSettings and in errors_. Each such call starts from
 * reset settings, so results have to be read before the next one. The last test holds the options
 * page of the documentation against the same tables, so a new option needs its row there too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/utils/verbose.h"
#include "tools/upload/tooloptions.h"

namespace {

// Variables that can change a parse. They are unset before and after each test, so the shell that
// starts the tests has no influence on the results.
const char* const kVariables[] = {"QDUSER",     "QDHOST",   "QDPORT",
                                  "QDLANGUAGE", "QDPARENT", "QDVERBOSE"};

class ToolParserTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kVariables) ::unsetenv(name);
        ToolSettings::reset();
    }
    void TearDown() override {
        for (const char* name : kVariables) ::unsetenv(name);
        ToolSettings::reset();
    }

    // Parses the words after the program name; the result, and what was
    // written to standard error in errors_.
    int parse(std::vector<std::string> words, const int32_t* ids = kQdUploadOptions) {
        // The settings are shared and keep what an earlier parse stored, so they go back to their
        // defaults first. The environment is left alone: what a test has set with setenv applies
        // to this parse.
        ToolSettings::reset();
        // The program name is the same for both uploaders; the id list alone decides which options
        // exist.
        words.insert(words.begin(), "qdupload");
        std::vector<char*> argv;
        // The pointers are taken after the insertion above, which may move the strings.
        for (std::string& word : words) argv.push_back(&word[0]);
        // The null pointer closes the array as it does for main, and is not counted in the size
        // passed below.
        argv.push_back(nullptr);
        ToolParser parser(int(words.size()), argv.data(), ids, false);
        testing::internal::CaptureStderr();
        const int result = parser.parse();
        // Replaced on each call, so it is empty after a parse that printed nothing.
        errors_ = testing::internal::GetCapturedStderr();
        return result;
    }
    static ToolSettings& settings() { return toolSettings(); }
    static int32_t idOf(const char* name) {
        // The table ends at a row with a null name. The match is exact, trailing blanks included,
        // and an unknown name gives 0, the value that also ends an id list.
        for (const ToolOptionRow* row = toolOptionTable(); row->name; ++row)
            if (std::string(row->name) == name) return row->id;
        return 0;
    }

    std::string errors_;
};

TEST_F(ToolParserTest, TheTables) {
    int rows = 0;
    // Ids start at 1 and serve as the index, hence one slot more than the highest id.
    std::vector<int> seen(kOptMaxId + 1, 0);
    for (const ToolOptionRow* row = toolOptionTable(); row->name; ++row, ++rows)
        ++seen[size_t(row->id)];
    EXPECT_EQ(rows, 150);
    // Each id up to the maximum belongs to exactly one row, so finding a row by its id is
    // unambiguous. A new row needs an id of its own and changes the count of 150 above.
    for (int id = 1; id <= kOptMaxId; ++id) EXPECT_EQ(seen[size_t(id)], 1) << id;
    struct Program {
        const int32_t* ids;
        int rows;
    } programs[] = {{kQdUploadOptions, 45}, {kQdWebloadOptions, 42}};
    for (const Program& program : programs) {
        // The built table keeps the order of the id list and ends with a null name. The array
        // belongs to the caller, who releases it with delete[].
        const CommandLineParser::Option* table = buildOptionTable(program.ids);
        int n = 0;
        while (table[n].name) {
            EXPECT_EQ(table[n].id, program.ids[n]);
            ++n;
        }
        EXPECT_EQ(n, program.rows);
        delete[] table;
    }
    // The name in the table ends with a blank. The word -sound still selects the row, because a
    // prefix of a name is enough.
    EXPECT_EQ(idOf("-sound "), 82);
}

TEST_F(ToolParserTest, DefaultsAndFailuresBeforeParsing) {
    ::setenv("QDHOST", "envhost", 1);
    EXPECT_EQ(parse({}), -4);
    EXPECT_EQ(errors_, "Parser: no arguments specified!\n");
    EXPECT_STREQ(settings().string(kOptQdHost).c_str(),
                 "localhost");  // the environment is not read
    // The parse failed before storing anything, so these are the defaults that reset leaves.
    EXPECT_EQ(settings().integer(kOptQdPort), 418);
    EXPECT_STREQ(settings().string(kOptLanguage).c_str(), "en");
    EXPECT_EQ(settings().integer(kOptProxyPort), 0);
    EXPECT_FALSE(settings().flag(kOptVerbose));
    // A list with only its end mark offers no options, which has a code of its own, apart from the
    // -4 for an empty command line.
    const int32_t none[] = {0};
    EXPECT_EQ(parse({"-x"}, none), -5);
    EXPECT_EQ(errors_, "Parser: no options specified!\n");
}

TEST_F(ToolParserTest, PrefixesAndMessages) {
    // The results are 0 for a line that is taken, 1 and 2 for -help and -version, -1 for an
    // unknown option, -2 for an ambiguous prefix, -4 for a missing argument and -6 for a stray
    // word at the end. A stray word with an option after it is passed over, as "foo" and "bar"
    // show. The first decisive word settles the result: -help before -unknown gives 1, the other
    // way round gives -1.
    struct Case {
        std::vector<std::string> words;
        int result;
        const char* errors;
    } cases[] = {
        {{"-repl"}, 0, ""},
        {{"-magic"}, 0, ""},
        {{"-sound"}, 0, ""},
        {{"-commitversion"}, -1, "Parser: unknown option: -commitversion\n"},
        {{"-h"}, -2, "Parser: ambiguous option: -h; possible values: -help -hopo -html \n"},
        {{"-help", "-unknown"}, 1, ""},
        {{"-version", "-h"}, 2, ""},
        {{"-unknown", "-help"}, -1, "Parser: unknown option: -unknown\n"},
        {{"-statistics", "foo"}, -6, "Parser: no more unprocessed arguments!\n"},
        {{"foo", "-statistics", "bar", "-nodot"}, 0, ""},
        {{"-parent", "-nodot"}, -4, "Parser: no argument for -parent\n"},
        {{"-par", "-nod"}, -4, "Parser: no argument for -par\n"},
        {{"-parent", "-"}, -4, "Parser: no argument for -parent\n"},  // "-" begins every name
        {{"-noautocommit"}, -1, "Parser: unknown option: -noautocommit\n"},
        {{"-proxy", "p", "-proxyport", "8080"}, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.words), c.result) << c.words[0];
        // Compared in full, so a line that is taken must also print nothing.
        EXPECT_EQ(errors_, c.errors) << c.words[0];
    }
    // A prefix sets the same flag as the full name: -repl turns on kOptReplaceDocs.
    EXPECT_EQ(parse({"-repl", "-magic", "-sound", "-nodot"}), 0);
    EXPECT_TRUE(settings().flag(kOptReplaceDocs));
    EXPECT_TRUE(settings().flag(kOptMagicNumTest));
    EXPECT_TRUE(settings().flag(kOptSound));
    EXPECT_TRUE(settings().flag(kOptNoDot));
    EXPECT_FALSE(settings().flag(kOptStatistics));
    EXPECT_EQ(parse({"-proxy", "p", "-proxyport", "8080"}), 0);
    EXPECT_STREQ(settings().string(kOptProxy).c_str(), "p");
    EXPECT_EQ(settings().integer(kOptProxyPort), 8080);

    // qdwebload knows -noautocommit and none of the protocol options.
    EXPECT_EQ(parse({"-noauto", "-checkin"}, kQdWebloadOptions), 0);
    EXPECT_TRUE(settings().flag(kOptNoAutoCommit));
    EXPECT_EQ(parse({"-qdtp"}, kQdWebloadOptions), -1);
    EXPECT_EQ(parse({"-h"}, kQdWebloadOptions), -2);
    EXPECT_EQ(errors_, "Parser: ambiguous option: -h; possible values: -help -hopo -html \n");
}

TEST_F(ToolParserTest, ArgumentsByKind) {
    // An empty word is a value, not a missing one: it replaces the default "localhost".
    EXPECT_EQ(parse({"-qdhost", ""}), 0);
    EXPECT_STREQ(settings().string(kOptQdHost).c_str(), "");
    EXPECT_EQ(parse({"-addtype", "dtd|text|text/plain", "-addtype", "dtd|text|text/plain",
                     "-addtype", "avif|Image"}),
              0);
    // -addtype collects a set: of three entries the repeated one is kept once, and avif comes
    // before dtd although it was given last.
    ASSERT_EQ(settings().set(kOptAddType).count(), 2);
    EXPECT_STREQ(settings().set(kOptAddType)[0].c_str(), "avif|Image");
    // -logfile holds a single value, so the later one wins.
    EXPECT_EQ(parse({"-logfile", "a", "-logfile", "b", "-defaulttype", "text|text/plain"}), 0);
    EXPECT_STREQ(settings().string(kOptLogFile).c_str(), "b");
    EXPECT_STREQ(settings().string(kOptDefaultType).c_str(), "text|text/plain");

    // The value of -identify is optional, and an option after it is not taken for one. The flag
    // tells -identify without a value from no -identify at all, as the string is empty in both
    // cases.
    EXPECT_EQ(parse({"-identify", "-statistics"}), 0);
    EXPECT_TRUE(settings().flag(kOptIdentify));
    EXPECT_STREQ(settings().string(kOptIdentify).c_str(), "");
    EXPECT_TRUE(settings().flag(kOptStatistics));
    EXPECT_EQ(parse({"-identify", "me secret"}), 0);
    EXPECT_STREQ(settings().string(kOptIdentify).c_str(), "me secret");
    EXPECT_EQ(parse({"-identify"}), 0);
    EXPECT_TRUE(settings().flag(kOptIdentify));

    EXPECT_EQ(parse({"-vlevel", "QDUPLOADTEST"}), 0);
    // The parse itself switches the name on in the shared Verbose instance; it is not merely
    // stored in the settings.
    EXPECT_TRUE(Verbose::instance().isOn("QDUPLOADTEST", 0));
}

TEST_F(ToolParserTest, EnvironmentDefaults) {
    ::setenv("QDHOST", "envhost", 1);
    ::setenv("QDPORT", "123", 1);
    ::setenv("QDUSER", "", 1);
    ::setenv("QDLANGUAGE", "ge", 1);
    ::setenv("QDPARENT", "0x00000001", 1);
    ::setenv("QDVERBOSE", "yes", 1);
    EXPECT_EQ(parse({"-qdhost", "cmdhost", "-nodot"}), 0);
    EXPECT_STREQ(settings().string(kOptQdHost).c_str(), "cmdhost");  // the command line wins
    EXPECT_EQ(settings().integer(kOptQdPort), 123);
    EXPECT_STREQ(settings().string(kOptUser).c_str(), "");
    EXPECT_STREQ(settings().string(kOptLanguage).c_str(), "ge");
    EXPECT_STREQ(settings().string(kOptParent).c_str(), "0x00000001");
    // "yes" is not among the values that switch verbose on.
    EXPECT_FALSE(settings().flag(kOptVerbose));
    // Only what the command line gave counts as given.
    EXPECT_TRUE(settings().given(kOptQdHost));
    EXPECT_TRUE(settings().given(kOptNoDot));
    for (const int id : {kOptQdPort, kOptUser, kOptLanguage, kOptParent, kOptVerbose})
        EXPECT_FALSE(settings().given(id)) << id;
    // Of these values only "1" and a lower-case "true" count; the others leave the flag off
    // without an error.
    struct Case {
        const char* value;
        bool verbose;
    } cases[] = {{"1", true}, {"true", true}, {"TRUE", false}, {"0", false}, {"", false}};
    for (const Case& c : cases) {
        ::setenv("QDVERBOSE", c.value, 1);
        EXPECT_EQ(parse({"-nodot"}), 0);
        EXPECT_EQ(settings().flag(kOptVerbose), c.verbose) << c.value;
    }
    ::setenv("QDVERBOSE", "1", 1);
    // The option and the variable together leave the flag on; one does not cancel the other.
    EXPECT_EQ(parse({"-verbose"}), 0);
    EXPECT_TRUE(settings().flag(kOptVerbose));
}

// A port is a decimal number from 1 to 65535; anything else ends the parse
// with a message that names the option and the value, for every option
// that takes a port and for the QDPORT default.
TEST_F(ToolParserTest, PortsOutsideTheRangeOrNotNumbersAreRefused) {
    // Zero can mark a refusal because it is no valid port itself. A text must be plain digits
    // without sign, blank or leading zeros: "000080" is refused although its value is 80.
    // 4294967297 is 2 to the 32nd plus 1 and would wrap to 1 in 32 bits, so the range has to be
    // checked before the value is narrowed.
    const struct {
        const char* text;
        int32_t port;  // 0: refused
    } cases[] = {{"1", 1},   {"65535", 65535}, {"418", 418}, {"0", 0},      {"65536", 0},
                 {"-5", 0},  {"abc", 0},       {"99999", 0}, {"", 0},       {"0x10", 0},
                 {"80x", 0}, {" 80", 0},       {"+80", 0},   {"000080", 0}, {"4294967297", 0}};
    for (const auto& c : cases) {
        for (const char* option : {"-qdport", "-proxyport"}) {
            const int32_t id = idOf(option);
            const int result = parse({option, c.text});
            if (c.port != 0) {
                EXPECT_EQ(result, 0) << option << " " << c.text << errors_;
                EXPECT_EQ(settings().integer(id), c.port) << option << " " << c.text;
                EXPECT_EQ(errors_, "");
                continue;
            }
            EXPECT_EQ(result, -1) << option << " '" << c.text << "'";
            EXPECT_EQ(errors_, std::string("Parser: ") + option +
                                   " is not a port (1 to 65535): \"" + c.text + "\"\n");
        }
        // qdwebload parses its port the same way.
        EXPECT_EQ(parse({"-qdport", c.text}, kQdWebloadOptions), c.port != 0 ? 0 : -1) << c.text;
    }
    // The option at the end of the line has no value at all.
    EXPECT_EQ(parse({"-qdport"}), -4);
    EXPECT_EQ(errors_, "Parser: no argument for -qdport\n");
    // The message repeats the word as typed, here the prefix -qdp, and not the full name.
    EXPECT_EQ(parse({"-qdp", "99999"}), -1);
    EXPECT_EQ(errors_, "Parser: -qdp is not a port (1 to 65535): \"99999\"\n");
    // Neither uploader takes -port, so a list with that row alone shows that its value is checked
    // as well.
    const int32_t portRow[] = {idOf("-port"), 0};
    EXPECT_EQ(parse({"-port", "0"}, portRow), -1);

    // The environment's default: refused unless the command line gives
    // the port; an empty variable is no value.
    const struct {
        const char* value;
        std::vector<std::string> words;
        int result;
        int32_t port;
    } environment[] = {{"99999", {"-nodot"}, -1, 418},
                       {"abc", {"-nodot"}, -1, 418},
                       {"0", {"-nodot"}, -1, 418},
                       {"65535", {"-nodot"}, 0, 65535},
                       {"1", {"-nodot"}, 0, 1},
                       {"", {"-nodot"}, 0, 418},
                       {"99999", {"-qdport", "2000"}, 0, 2000},
                       {"99999", {"-qdport", "2000", "-proxyport", "1"}, 0, 2000}};
    for (const auto& c : environment) {
        ::setenv("QDPORT", c.value, 1);
        EXPECT_EQ(parse(c.words), c.result) << c.value;
        EXPECT_EQ(settings().integer(kOptQdPort), c.port) << c.value;
        if (c.result != 0) {
            EXPECT_EQ(errors_, std::string("Parser: QDPORT is not a port (1 to 65535): \"") +
                                   c.value + "\"\n");
        }
    }
}

// -hopo is the host and port of the web server the page addresses are
// made for ("http://" HOPO "/..."): HOST or HOST:PORT, or empty for none,
// in both programs, anything else refused with the form it takes, a port pinned at its ends.
TEST_F(ToolParserTest, HopoIsAHostOrAHostAndPort) {
    const struct {
        const char* text;
        bool taken;
        const char* alone = nullptr;  // a web address's host, which its line names
    } cases[] = {{"www.example.org", true},
                 {"www.example.org:8080", true},
                 {"localhost:1", true},
                 {"localhost:65535", true},
                 {"127.0.0.1:80", true},
                 {"my_host-2", true},
                 {"[::1]", true},
                 {"[2001:db8::7]:8080", true},
                 // Empty is none, the walk's QDHOST or "localhost": a caller's
                 // -hopo "$HOST" with HOST unset was always taken.
                 {"", true},
                 {"www.example.org:abc", false},
                 {"localhost:0", false},
                 {"localhost:65536", false},
                 {"localhost:", false},
                 {"localhost:80:81", false},
                 {"http://www.example.org/", false, "www.example.org"},
                 {"www.example.org/docs", false, "www.example.org"},
                 {"https://www.example.org:8080/a?b", false, "www.example.org:8080"},
                 {"text|text/plain", false},
                 {"user@www.example.org", false},
                 {"www example.org", false},
                 {"www.example.org ", false},
                 {":8080", false},
                 {"[::1", false},
                 {"[]:80", false},
                 {"[::g]", false},
                 {"[::1]80", false}};
    for (const auto& c : cases) {
        for (const int32_t* ids : {kQdUploadOptions, kQdWebloadOptions}) {
            const int result = parse({"-hopo", c.text}, ids);
            if (c.taken) {
                EXPECT_EQ(result, 0) << c.text << errors_;
                // The value is stored as typed; a port is checked but not split off.
                EXPECT_STREQ(settings().string(kOptHopo).c_str(), c.text);
                EXPECT_EQ(errors_, "");
                continue;
            }
            EXPECT_EQ(result, -1) << "'" << c.text << "'";
            if (c.alone) {
                EXPECT_EQ(errors_, std::string("Parser: -hopo ") + c.text +
                                       " is a web address: give the host alone (-hopo " + c.alone +
                                       ")\n");
                continue;
            }
            EXPECT_EQ(errors_, std::string("Parser: -hopo is not HOST or HOST:PORT (a port 1 to "
                                           "65535): \"") +
                                   c.text + "\"\n");
        }
    }
}

// -addtype and -defaulttype are read alike by both uploaders: every "|"
// separates two fields, so none moves into another's place; a type a file
// cannot be stored as, a MIME type that is none and an extension the
// built-in table types otherwise are refused before the run, with a line
// that lists the types.
TEST_F(ToolParserTest, TypeEntriesAreReadAlikeOrRefused) {
    // The order is the one in which the message lists the types, and the text ends with the quote
    // that opens the rejected entry. CGI and Remote are missing on purpose of the check: -type
    // knows them, but an entry with either is refused.
    const char* const kTypes =
        "with a TYPE of Html, Image, Movie, Sound, Scene, text, PostScript, Program, Generic: \"";
    // A null extension marks a refusal, while an empty one belongs to -defaulttype, which has no
    // such field; that is why the loop tests the pointer and not the text.
    const struct {
        const char* option;
        const char* text;
        const char* extension;  // as read; nullptr: refused
        const char* type;
        const char* mime;
        const char* why;  // the end of the refusal's line
    } cases[] = {
        {"-addtype", "xyz|Generic|application/x-xyz", "xyz", "Generic", "application/x-xyz", ""},
        {"-addtype", "shtml|text|text/html", "shtml", "text", "text/html", ""},
        {"-addtype", "wrl|Scene", "wrl", "Scene", "", ""},
        {"-addtype", "XYZ|Image", "xyz", "Image", "", ""},
        {"-addtype", "gif|Image", "gif", "Image", "", ""},
        {"-addtype", "gif|Image|image/gif", "gif", "Image", "image/gif", ""},
        {"-addtype", "html|text|text/html", "html", "text", "text/html", ""},
        {"-addtype", "Bogus|css|text/css", nullptr, "", "", "(\"css\" is not one of the types)"},
        {"-addtype", "xyz|Bogus", nullptr, "", "", "(\"Bogus\" is not one of the types)"},
        {"-addtype", "xyz|image", nullptr, "", "", "(\"image\" is not one of the types)"},
        {"-addtype", "xyz|Remote", nullptr, "", "", "(\"Remote\" is not one of the types)"},
        {"-addtype", "xyz|CGI", nullptr, "", "", "(\"CGI\" is not one of the types)"},
        {"-addtype", "|Image|x/y", nullptr, "", "", "(no extension before the first \"|\")"},
        {"-addtype", "xyz||Image", nullptr, "", "", "(\"\" is not one of the types)"},
        {"-addtype", "xyz", nullptr, "", "", "(two or three fields between \"|\")"},
        {"-addtype", "", nullptr, "", "", "(two or three fields between \"|\")"},
        {"-addtype", "x|Image|a/b|c", nullptr, "", "", "(two or three fields between \"|\")"},
        {"-addtype", "tar.gz|Generic", nullptr, "", "",
         "(an extension is the text after a file name's last \".\")"},
        {"-addtype", "xyz|Generic|plain", nullptr, "", "",
         "(\"plain\" is not a MIME type (kind/subtype))"},
        {"-addtype", "xyz|Generic|text/", nullptr, "", "",
         "(\"text/\" is not a MIME type (kind/subtype))"},
        {"-addtype", "xyz|Generic|a b/c", nullptr, "", "",
         "(\"a b/c\" is not a MIME type (kind/subtype))"},
        {"-addtype", "rst|text|text/x-rst", nullptr, "", "",
         "(a text document takes only text/plain or text/html)"},
        {"-addtype", "rst|text|Text/Plain", "rst", "text", "Text/Plain", ""},
        {"-defaulttype", "text|text/markdown", nullptr, "", "",
         "(a text document takes only text/plain or text/html)"},
        {"-addtype", "css|Generic|text/css", nullptr, "", "",
         "(css has a type of its own: Generic text/x-css)"},
        {"-addtype", "gif|Image|image/png", nullptr, "", "",
         "(gif has a type of its own: Image image/gif)"},
        {"-addtype", "png|Generic", nullptr, "", "", "(png has a type of its own: Image)"},
        {"-defaulttype", "Generic|application/octet-stream", "", "Generic",
         "application/octet-stream", ""},
        {"-defaulttype", "Generic", "", "Generic", "", ""},
        {"-defaulttype", "text|", "", "text", "", ""},
        {"-defaulttype", "Bogus|x/y", nullptr, "", "", "(\"Bogus\" is not one of the types)"},
        {"-defaulttype", "|Generic", nullptr, "", "", "(\"\" is not one of the types)"},
        {"-defaulttype", "Generic|x/y|z", nullptr, "", "", "(one or two fields between \"|\")"},
        {"-defaulttype", "Generic|octets", nullptr, "", "",
         "(\"octets\" is not a MIME type (kind/subtype))"},
    };
    // The rows fix how case is treated: an extension is lowered, so "XYZ" is read as "xyz"; a type
    // must match exactly, so "image" is refused; a MIME type is compared without regard to case
    // but kept as typed. An empty field still counts, so "xyz||Image" has the type "". An
    // extension with a built-in type may be repeated, as in "gif|Image", but not changed, as in
    // "png|Generic".
    for (const auto& c : cases) {
        // Adds the row to the failure messages of the checks below, which do not name it
        // themselves.
        SCOPED_TRACE(std::string(c.option) + " '" + c.text + "'");
        const bool addtype = std::string(c.option) == "-addtype";
        for (const int32_t* ids : {kQdUploadOptions, kQdWebloadOptions}) {
            const int result = parse({c.option, c.text}, ids);
            ToolTypeEntry entry;
            RString why;
            // The direct call must agree with the command line, so code that reads a stored entry
            // later sees the same fields that the parser accepted.
            const bool read = toolParseTypeEntry(c.text, addtype, entry, why);
            if (c.extension) {
                EXPECT_EQ(result, 0) << errors_;
                EXPECT_EQ(errors_, "");
                // Asserted, because the fields of entry are worth comparing only after a
                // successful read.
                ASSERT_TRUE(read) << why;
                EXPECT_STREQ(entry.extension.c_str(), c.extension);
                EXPECT_STREQ(entry.type.c_str(), c.type);
                EXPECT_STREQ(entry.mimeType.c_str(), c.mime);
                continue;
            }
            EXPECT_EQ(result, -1);
            EXPECT_FALSE(read);
            // The whole line is compared: the option, the form it takes, the list of types, the
            // entry as typed and the reason. For "xyz|Bogus" it ends with: "xyz|Bogus" ("Bogus" is
            // not one of the types).
            EXPECT_EQ(errors_, std::string("Parser: ") + c.option + " is not " +
                                   (addtype ? "EXTENSION|TYPE[|MIMETYPE] " : "TYPE[|MIMETYPE] ") +
                                   kTypes + c.text + "\" " + c.why + "\n");
        }
    }
    // An empty -defaulttype gives none, as it always did.
    EXPECT_EQ(parse({"-defaulttype", ""}), 0);
    EXPECT_STREQ(settings().string(kOptDefaultType).c_str(), "");
}

// Whether an option of that kind takes a value after it.
bool takesValue(ToolOptionKind kind) {
    // -identify is left out because its value is optional, so a missing one is no error. A new
    // kind counts as taking a value unless it is named here, and the test below then needs a
    // sample value that suits it.
    return kind != kHelp && kind != kVersion && kind != kFlag && kind != kIdentify;
}

// Whether the word is the whole name of a program's option other than id.
bool namesAnother(const int32_t* ids, const std::string& word, int32_t id) {
    // A prefix can be the full name of a shorter option, and then it selects that one without
    // being ambiguous. -proxy is a prefix of -proxyport in this way, so the result of a parse
    // alone would not show that it names the wrong option. Only names in the program's own list
    // matter.
    for (const int32_t* other = ids; *other; ++other)
        for (const ToolOptionRow* row = toolOptionTable(); row->name; ++row)
            if (row->id == *other && *other != id && word == row->name) return true;
    return false;
}

// Every option of both uploaders that takes a value is refused alike when
// it stands last and when another option follows it, by its full name and
// by a prefix, with the word as typed; given its value it is taken.
TEST_F(ToolParserTest, AnOptionWithoutItsValueIsRefusedWhereverItStands) {
    // Counts the options tried in both programs, so a table or a kind that drops some of them
    // cannot pass unnoticed.
    int checked = 0;
    for (const int32_t* ids : {kQdUploadOptions, kQdWebloadOptions}) {
        for (const int32_t* id = ids; *id; ++id) {
            const ToolOptionRow* row = toolOptionTable();
            while (row->name && row->id != *id) ++row;
            // The search stops at the end row when no row has the id, and that row has no option
            // to test.
            ASSERT_NE(row->name, nullptr) << *id;
            if (!takesValue(row->kind)) continue;
            ++checked;
            const std::string name = row->name;
            // The shortest prefix that names this option alone.
            std::string prefix;
            // Begins with the dash and one letter and grows until the parse no longer reports an
            // ambiguity. For -proxyport it must get past -proxy, the name of another option, to at
            // least -proxyp. If no shorter text will do, the last pass leaves the full name.
            for (size_t length = 2; length <= name.size(); ++length) {
                prefix = name.substr(0, length);
                if (!namesAnother(ids, prefix, *id) && parse({prefix, "-nodot"}, ids) != -2) break;
            }
            for (const std::string& word : {name, prefix}) {
                const std::string refused = "Parser: no argument for " + word + "\n";
                EXPECT_EQ(parse({word}, ids), -4) << word;
                EXPECT_EQ(errors_, refused);
                EXPECT_EQ(parse({"-nodot", word}, ids), -4) << word;
                EXPECT_EQ(errors_, refused);
                // -nodot names an option, so it is not swallowed as the value.
                EXPECT_EQ(parse({word, "-nodot"}, ids), -4) << word;
                EXPECT_EQ(errors_, refused);
            }
            // Kinds that check their value need one that is valid for them. The last text suits
            // -defaulttype and also passes for the options that take any string.
            const char* value = row->kind == kPort       ? "2000"
                                : row->kind == kVlevel   ? "QDUPLOADTEST"
                                : row->kind == kHostPort ? "www.example.org:8080"
                                : row->kind == kAddType  ? "dtd|text|text/plain"
                                                         : "text|text/plain";
            EXPECT_EQ(parse({name, value}, ids), 0) << name << errors_;
        }
    }
    // -qdhost -qdport -user -parent -language -basedir -startdir -addtype
    // -logfile -prefix -hopo -tarfile -defaulttype, and -proxy, -proxyport
    // and -vlevel for qdupload only.
    EXPECT_EQ(checked, 16 + 13);
}

// The rows neither uploader accepts, through a program list of their own.
TEST_F(ToolParserTest, OtherRows) {
    // The rows are found by name, and the closing 0 ends the list. An idOf that found nothing
    // would also give 0 and cut the list short at that place.
    const int32_t ids[] = {idOf("-type"),
                           idOf("-move"),
                           idOf("-name"),
                           idOf("-oid"),
                           idOf("-accountattr"),
                           idOf("-base"),
                           idOf("-attributes"),
                           kOptHtml,
                           0};
    // A short form is stored as the full name: "I" becomes "Image" and "3D" becomes "Scene". Case
    // matters, so "image" is unknown.
    EXPECT_EQ(parse({"-type", "I"}, ids), 0);
    EXPECT_STREQ(settings().string(idOf("-type")).c_str(), "Image");
    EXPECT_EQ(parse({"-type", "3D"}, ids), 0);
    EXPECT_STREQ(settings().string(idOf("-type")).c_str(), "Scene");
    EXPECT_EQ(parse({"-type", "Program"}, ids), 0);
    EXPECT_EQ(parse({"-type", "image"}, ids), -1);
    EXPECT_EQ(
        errors_,
        "Parser: unknown doctype image\n"
        "Known types: CGI Generic Image Movie PostScript Program Remote Scene Sound text \n\n");
    // -move takes two words, which have accessors of their own instead of a string setting.
    EXPECT_EQ(parse({"-move", "from", "to"}, ids), 0);
    EXPECT_STREQ(settings().moveSource().c_str(), "from");
    EXPECT_STREQ(settings().moveDestination().c_str(), "to");
    // -name is an option in this list, so it cannot be the second word; the result is the same as
    // when the line ends after the first.
    EXPECT_EQ(parse({"-move", "from", "-name", "x"}, ids), -4);
    EXPECT_EQ(errors_, "Parser: only one argument for -move \n");
    EXPECT_EQ(parse({"-move", "from"}, ids), -4);
    EXPECT_EQ(errors_, "Parser: only one argument for -move \n");
    // The value of -name is split at blanks into a set: "b  a b" gives a and b, with no empty
    // entry for the double blank and b kept once. -oid is read as hexadecimal, so ff is 255, and
    // -accountattr takes 010 as octal, which is 8.
    EXPECT_EQ(parse({"-name", "b  a b", "-oid", "ff", "-accountattr", "010"}, ids), 0);
    ASSERT_EQ(settings().set(idOf("-name")).count(), 2);
    EXPECT_STREQ(settings().set(idOf("-name"))[0].c_str(), "a");
    EXPECT_EQ(settings().integer(idOf("-oid")), 255);
    EXPECT_EQ(settings().integer(idOf("-accountattr")), 8);
    // -attributes takes the next word even when it is an option's name, unlike the options tested
    // above, so only the end of the line leaves it without a value. The html flag is on although
    // -html is not on this line.
    EXPECT_EQ(parse({"-base", "http://h/", "-attributes", "-name"}, ids), 0);
    EXPECT_TRUE(settings().flag(kOptHtml));
    EXPECT_STREQ(settings().string(idOf("-attributes")).c_str(), "-name");
    EXPECT_EQ(parse({"-attributes"}, ids), -4);
    EXPECT_EQ(errors_, "Parser: no argument for -attributes\n");
}

// The cells of a Markdown table row, trimmed; "\\|" is a bar inside a cell.
std::vector<std::string> tableCells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    // Starts after the opening bar, so there is a character before each one examined. A cell is
    // stored when its closing bar is met; text after the last bar is dropped.
    for (size_t at = 1; at < row.size(); ++at) {
        // An escaped bar stays in the cell together with its backslash: from "| a\|b | x |" come
        // the cells "a\|b" and "x".
        if (row[at] != '|' || row[at - 1] == '\\') {
            cell += row[at];
            continue;
        }
        const size_t first = cell.find_first_not_of(' ');
        // A cell of nothing but blanks becomes an empty string and keeps its place, so the cells
        // after it do not move up.
        cells.push_back(first == std::string::npos
                            ? ""
                            : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
        cell.clear();
    }
    return cells;
}

}  // namespace

// docs/options.md is where every option is described, since -help leaves
// some out: each option a program takes has a row there naming that
// program, and the page names no option a program does not take.
TEST(ToolOptionsPage, DescribesEveryOptionOfEachProgram) {
    std::ifstream page(QD_SOURCE_DIR "/docs/options.md");
    ASSERT_TRUE(page.is_open());
    std::map<std::string, std::string> programsOf;  // option name -> programs cell
    std::string line;
    while (std::getline(page, line)) {
        // Only lines that open with a bar, a blank and a backquote are option rows; headings,
        // rulers and prose are passed over. An option whose row is written otherwise is reported
        // as missing below.
        if (line.compare(0, 3, "| `") != 0) continue;
        const std::vector<std::string> cells = tableCells(line);
        // The third cell, which names the programs, is read below, so a shorter row ends the test
        // here.
        ASSERT_GE(cells.size(), 3u) << line;
        // The first cell names the option, with the prefix -help shows in
        // parentheses, or several options separated by commas.
        const std::string names = cells[0].substr(0, cells[0].find(" ("));
        // Each pair of backquotes encloses one name, and the names of a shared row all get its
        // programs cell. A name that appears in a second row takes the cell of the later one.
        for (size_t open = names.find('`'); open != std::string::npos;) {
            const size_t close = names.find('`', open + 1);
            ASSERT_NE(close, std::string::npos) << line;
            programsOf[names.substr(open + 1, close - open - 1)] = cells[2];
            open = names.find('`', close + 1);
        }
    }
    struct Program {
        const char* name;
        const int32_t* ids;
    } programs[] = {{"qdupload", kQdUploadOptions}, {"qdwebload", kQdWebloadOptions}};
    // Counts the programs that take each option, 1 or 2, for the comparison with "both" at the
    // end.
    std::map<std::string, int> taken;
    for (const Program& program : programs) {
        for (const int32_t* id = program.ids; *id; ++id) {
            // The name is copied so that trailing blanks can be cut: the table has "-sound " where
            // the page has no blank.
            std::string name;
            for (const ToolOptionRow* row = toolOptionTable(); row->name; ++row)
                if (row->id == *id) name = row->name;
            while (!name.empty() && name.back() == ' ') name.pop_back();
            ++taken[name];
            // Checked before the look-up with [], which would insert an empty entry for a missing
            // name.
            ASSERT_TRUE(programsOf.count(name)) << program.name << " " << name;
            const std::string& cell = programsOf[name];
            EXPECT_TRUE(cell == "both" || cell == program.name) << name << ": " << cell;
        }
    }
    // The other direction: a name on the page must belong to at least one program.
    for (const auto& [name, cell] : programsOf) {
        ASSERT_TRUE(taken.count(name)) << name << " is no option of either program";
        // The check above lets "both" pass for an option that only one program takes. Here the
        // cell must say "both" exactly when the count is 2.
        EXPECT_EQ(cell == "both", taken[name] == 2) << name << ": " << cell;
    }
}
