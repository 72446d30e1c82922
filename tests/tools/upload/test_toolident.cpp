/*
 * Checks how an uploader settles which user it acts as, how a name or an id becomes an object, and
 * which text goes with an error code. A fake connection takes the place of a server: toolIdentify
 * works from the parsed settings, calls identify_ and reads the outcome from user(), while the
 * fake records the calls for comparison. The settings are shared, so the fixture resets them
 * before each parse and after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/upload/toolident.h"
#include "tools/upload/tooloptions.h"

namespace {

// A native connection as far as identification and look-ups go: users with
// their passwords and rights; the shift is granted to a system user who
// gives the shift password.
class FakeStub : public ToolStub {
  public:
    struct Account {
        std::string password;
        bool system;
    };
    std::map<std::string, Account> accounts = {
        {"root", {"rootpw", true}}, {"alice", {"alicepw", false}}, {"bob", {"bobpw", false}}};
    // identify_ returns nothing, so this user, read through user(), is the sign of whether it
    // worked; a refused attempt leaves it and currentSystem unchanged.
    std::string current = "anonymous";
    bool currentSystem = false;
    std::string typedPassword;  // what the terminal prompt would read
    std::vector<std::string> calls;
    std::string expectedShiftPassword = "WINDLOCK";

    // Takes the user's own password, or the shift password while the current user has system
    // rights. The call is recorded before any check, so refused attempts appear in calls too.
    void identify_(bool flag, const RString& user, const RString& password) override {
        std::string given = password.c_str();
        // An empty password falls back on typedPassword, and the record shows the one used: "bob"
        // without a password is logged as "identify bob bobpw 0".
        if (given.empty()) given = typedPassword;
        calls.push_back(std::string("identify ") + user.c_str() + " " + given +
                        (flag ? " 1" : " 0"));
        auto account = accounts.find(user.c_str());
        if (account == accounts.end()) return;
        if (given == account->second.password ||
            (currentSystem && given == expectedShiftPassword)) {
            current = user.c_str();
            currentSystem = account->second.system;
        }
    }
    // System rights show as a suffix, as in "root(system)", which toolIdentify has to cut off to
    // return "root".
    RString user() const override { return (current + (currentSystem ? "(system)" : "")).c_str(); }
    bool idsByQuery(const RString& query, ObjIdArray& ids) override {
        calls.push_back(std::string("query ") + query.c_str());
        if (query == "Name=home page") {
            // The ids go in as 7, then 3, and the look-up by name is expected to give 3, so the
            // answer is not simply the first one inserted.
            ids.insert(ObjectID(uint32_t(7)));
            ids.insert(ObjectID(uint32_t(3)));
        }
        // A query without a hit still succeeds and leaves ids empty.
        return true;
    }
    ObjectID mapId(ObjectID first, ObjectID second) override {
        calls.push_back("map " + std::string(first.string().c_str()) + " " +
                        second.string().c_str());
        // Only 0x2a maps to an object, 0x99; other ids give the zero id, which the look-up hands
        // on.
        return second == ObjectID(uint32_t(0x2a)) ? ObjectID(uint32_t(0x99))
                                                  : ObjectID(uint32_t(0));
    }
};

class ToolIdentifyTest : public testing::Test {
  protected:
    void TearDown() override {
        ::unsetenv("QD_SHIFT_PASSWORD");
        // Settings and environment outlive a test, so both are put back for the next one.
        ToolSettings::reset();
    }
    // Parses words as a qdwebload command line. QDUSER is unset because it would supply a default
    // for -user.
    void options(std::vector<std::string> words) {
        ::unsetenv("QDUSER");
        ToolSettings::reset();
        words.insert(words.begin(), "qdwebload");
        // A line without words would fail with "no arguments specified", so -nodot is added to
        // make even an empty list parse.
        words.push_back("-nodot");
        std::vector<char*> argv;
        // The pointers lead into words, which must not change until the parser is done.
        for (std::string& word : words) argv.push_back(&word[0]);
        ToolParser parser(int(words.size()), argv.data(), kQdWebloadOptions, false);
        ASSERT_EQ(parser.parse(), 0);
    }
    // typed is what a user would enter at the prompt. The messages are the result, and the name
    // that toolIdentify returns goes to returned_.
    std::string identify(const std::string& typed = "") {
        std::istringstream in(typed);
        std::ostringstream err;
        returned_ = toolIdentify(stub_, in, err).c_str();
        return err.str();
    }
    FakeStub stub_;
    std::string returned_;
};

TEST_F(ToolIdentifyTest, IdentifiesWithWhatIsGivenAndPromptsForTheRest) {
    // The value holds a user and a password; the third word reaches no call.
    options({"-identify", "alice alicepw extra"});
    EXPECT_EQ(identify(), "You are identified as user alice\n\n");
    EXPECT_EQ(returned_, "alice");
    EXPECT_EQ(stub_.calls, std::vector<std::string>{"identify alice alicepw 0"});

    stub_ = FakeStub();
    stub_.typedPassword = "bobpw";
    options({"-identify", "bob"});
    EXPECT_EQ(identify(), "You are identified as user bob\n\n");
    EXPECT_EQ(stub_.calls, std::vector<std::string>{"identify bob bobpw 0"});

    stub_ = FakeStub();
    stub_.typedPassword = "rootpw";
    options({"-identify"});
    // Without a value the user's name is read from the input, of which only the first line counts.
    // The prompt ends without a newline, so the next message follows on the same line.
    EXPECT_EQ(identify("root\nignored\n"), "Username:You are identified as user root(system)\n\n");
    EXPECT_EQ(returned_, "root");

    stub_ = FakeStub();
    // Tabs separate words just as blanks do, leading ones included, so this is the user alice with
    // the password "wrong".
    options({"-identify", "\talice\t wrong"});
    EXPECT_EQ(identify(),
              "Identification as user alice not sucessful\n"
              "You are identified as user anonymous\n\n");
    EXPECT_EQ(returned_, "anonymous");
}

TEST_F(ToolIdentifyTest, WithoutOptionsOnlyTheUserIsNamed) {
    options({});
    stub_.current = "guest";
    EXPECT_EQ(identify(), "You are identified as user guest\n\n");
    EXPECT_TRUE(stub_.calls.empty());
    stub_.current = "";
    stub_.currentSystem = true;
    EXPECT_EQ(identify(), "You are identified as user (system)\n\n");
    // With no name before the suffix, the result is the word inside the parentheses instead of an
    // empty string.
    EXPECT_EQ(returned_, "system");
}

TEST_F(ToolIdentifyTest, ShiftsIdentificationForSystemUsers) {
    // Two steps: root identifies with his own password, then the shift to bob is made with the
    // shift password, so bob's own is not needed.
    options({"-identify", "root rootpw", "-user", "bob"});
    EXPECT_EQ(identify(), "You are identified as user bob\n\n");
    EXPECT_EQ(returned_, "bob");
    ASSERT_EQ(stub_.calls.size(), 2u);
    EXPECT_EQ(stub_.calls[1], "identify bob WINDLOCK 0");

    // The shift password comes from the environment when set.
    ::setenv("QD_SHIFT_PASSWORD", "OTHERKEY", 1);
    EXPECT_STREQ(toolShiftPassword().c_str(), "OTHERKEY");
    stub_ = FakeStub();
    // The stub no longer grants a shift for WINDLOCK, so becoming alice shows that the value from
    // the environment was sent.
    stub_.expectedShiftPassword = "OTHERKEY";
    options({"-identify", "root rootpw", "-user", "alice"});
    EXPECT_EQ(identify(), "You are identified as user alice\n\n");
    ::unsetenv("QD_SHIFT_PASSWORD");
    EXPECT_STREQ(toolShiftPassword().c_str(), "WINDLOCK");

    stub_ = FakeStub();
    // alice has no system rights, so the shift is not even attempted and only her own
    // identification is recorded.
    options({"-identify", "alice alicepw", "-user", "bob"});
    EXPECT_EQ(identify(),
              "user alice has no system rights (no shifting of identification possible)\n"
              "You are identified as user alice\n\n");
    EXPECT_EQ(stub_.calls.size(), 1u);

    // A shift the server refuses leaves a system user named anonymous.
    stub_ = FakeStub();
    stub_.accounts["anonymous"] = {"", false};
    stub_.current = "anonymous";
    stub_.currentSystem = true;
    stub_.expectedShiftPassword = "refused";
    // nobody has no account, so identify_ returns early and the user stays as he was, rights
    // included.
    options({"-user", "nobody"});
    EXPECT_EQ(identify(),
              "Error: cannot change identity to nobody\n"
              "You are identified as user anonymous(system)\n\n");
    EXPECT_EQ(returned_, "anonymous");
    stub_.expectedShiftPassword = "WINDLOCK";
    stub_.accounts["anonymous"] = {"y", false};
    // This time the stub grants the shift, which costs the user the system suffix; ending up as
    // anonymous still counts as a failure, even though that name was asked for.
    options({"-user", "anonymous"});
    EXPECT_EQ(identify(),
              "Error: cannot change identity to anonymous\n"
              "You are identified as user anonymous\n\n");
}

TEST_F(ToolIdentifyTest, ObjectByNameOrId) {
    EXPECT_EQ(toolObjectByNameOrId(stub_, "0x0000002a"), ObjectID(uint32_t(0x99)));
    EXPECT_EQ(toolObjectByNameOrId(stub_, "0x2b"), ObjectID(uint32_t(0)));
    EXPECT_EQ(toolObjectByNameOrId(stub_, "home page"), ObjectID(uint32_t(3)));
    // The prefix is case-sensitive: "0X2a" is looked up as a name, and no hit gives the zero id.
    EXPECT_EQ(toolObjectByNameOrId(stub_, "0X2a"), ObjectID(uint32_t(0)));
    EXPECT_EQ(stub_.calls,
              (std::vector<std::string>{"map 0x00000000 0x0000002a", "map 0x00000000 0x0000002b",
                                        "query Name=home page", "query Name=0X2a"}));
}

TEST(ToolErrorText, Table) {
    // Codes without a text of their own share one fallback, zero and positive codes included. -16
    // lies between two known codes and -28 just past one, so texts shifted by one place would
    // show.
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {-1, "Error in command-line arguments\nTry -help!"},
        {-5, "More than one object found and option -mult not used"},
        {-15, "qdupload failed"},
        {-16, "no description for this error available"},
        {-17, "More than one parent exist (Specifiy a parent or use multiple)"},
        {-27, "Document is already version-controlled"},
        {-28, "no description for this error available"},
        {0, "no description for this error available"},
        {1, "no description for this error available"},
    };
    for (const Case& c : cases) EXPECT_STREQ(toolErrorText(c.code).c_str(), c.text) << c.code;
}

}  // namespace
