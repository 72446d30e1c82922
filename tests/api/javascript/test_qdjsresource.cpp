// resdef and lrc over resource files in a temporary resource directory, at
// both warn levels: the language fallback, variables, and what is reported
// and what passes silently.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "api/javascript/qdjsresource.h"
#include "common/resrep/res_init.h"
#include "valueclass_fixture.h"

namespace {

std::string str(const RString& text) {
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// The resource directory of this process (the repository starts once),
// removed when the process ends.
class ResourceDirectory {
  public:
    ResourceDirectory() {
        char name[] = "/tmp/qdjs-resources-XXXXXX";
        if (!mkdtemp(name)) return;
        path = name;
        mkdir((path + "/app").c_str(), 0700);
        write("app/texts.en.lrc",
              "<res name=greeting>Hello %name%</res>\n<res name=only_en>English</res>\n"
              "<res name=empty></res>\n");
        write("app/texts.ge.lrc", "<res name=greeting>Hallo %name%</res>\n");
        write("app/other.en.lrc", "<res name=greeting>Other</res>\n");
        write("app/dup.en.lrc", "<res name=a>1</res>\n<res name=a>2</res>\n");
        repository_ = new ResInit();
        ResInit::instance(repository_.get());
        repository_->init(RString(path.c_str()), "en");
    }
    ~ResourceDirectory() {
        for (const std::string& file : files_) unlink((path + "/" + file).c_str());
        rmdir((path + "/app").c_str());
        rmdir(path.c_str());
    }

    std::string path;

  private:
    void write(const std::string& file, const std::string& text) {
        std::ofstream(path + "/" + file, std::ios::binary) << text;
        files_.push_back(file);
    }

    std::vector<std::string> files_;
    ResInitPtr repository_;
};

const std::string& resourceRoot() {
    static ResourceDirectory directory;
    return directory.path;
}

class ResourceFunctionTest : public qdtest::ValueClassTest {
  protected:
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        setenv("TZ", "UTC", 1);
        qdtest::ValueClassTest::SetUp();
        QDJS_Res::setResDir(RString(resourceRoot().c_str()));
        QDJS_Res::setWarnlevel(0);
        QDJS_Res::setActLanguage("en");
    }
    void TearDown() override {
        QDJS_Res::setWarnlevel(0);
        QDJS_Res::setActLanguage("en");
        qdtest::ValueClassTest::TearDown();
    }

    // Script text that must fail without any report.
    void expectSilentFailure(const std::string& text) {
        reports.clear();
        EXPECT_FALSE(run(text)) << text;
        EXPECT_TRUE(reports.empty()) << text << ": " << reportTexts();
    }
};

TEST_F(ResourceFunctionTest, ArgumentChecks) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"resdef('a')", "Illegal # of arguments; usage: resdef(path/res. file, scope)"},
        {"resdef('a', 'b', 'c')", "Illegal # of arguments; usage: resdef(path/res. file, scope)"},
        {"lrc('a', 'b')", "Illegal # of arguments; usage: lrc(identifier, scope, [obj,] text)"},
        {"lrc('a', 'b', {}, 'c', 'd')",
         "Illegal # of arguments; usage: lrc(identifier, scope, [obj,] text)"},
        {"lrc(1, 'b', 'c')", "Parameter 1 (identifier) has to be a string!"},
        {"lrc('a', 2, 'c')", "Parameter 2 (scope) has to be a string!"},
        {"lrc('a', 'b', 3)", "Parameter 3 (default text) has to be a string!"},
        {"lrc('a', 'b', null, 'text')", "Parameter 3 (variables) has to be a JS object!"},
        {"lrc('a', 'b', 'x', 'text')", "Parameter 3 (variables) has to be a JS object!"},
        {"lrc('a', 'b', {}, 4)", "Parameter 4 (default text) has to be a string!"},
    };
    for (const auto& c : cases) expectOneReport(c.call, c.message);
}

TEST_F(ResourceFunctionTest, ResdefFailuresAtBothWarnLevels) {
    const std::string root = resourceRoot();
    ASSERT_TRUE(run("resdef('app/texts.lrc', 'defs')")) << reportTexts();
    ASSERT_TRUE(run("resdef('app/texts.lrc', 'defs')")) << "the same path again changes nothing";
    for (int level : {0, 1}) {
        QDJS_Res::setWarnlevel(level);
        // Reported whatever the level.
        expectOneReport("resdef('app/other.lrc', 'defs')", "Scope 'defs' is already defined!");
        expectOneReport("resdef('nodir/x.lrc', 'n')",
                        "Path '" + root +
                            "nodir/x.lrc' couldn't be opened for scanning file "
                            "entries!");
    }
    // No files of the name: an error at level 0 only. Any value is a text.
    QDJS_Res::setWarnlevel(0);
    expectOneReport("resdef(1, 2)",
                    "Path '" + root + "1' doesn't contain any resourcefiles of this name!");
    QDJS_Res::setWarnlevel(1);
    reports.clear();
    EXPECT_TRUE(run("resdef('app/none.lrc', 'none')")) << reportTexts();

    // The message quotes the directory as configured, unexpanded.
    QDJS_Res::setResDir("$HOME/lumigate/");
    QDJS_Res::setWarnlevel(0);
    expectOneReport("resdef('app/none.lrc', 'none')",
                    "Path '$HOME/lumigate/app/none.lrc' doesn't contain any resourcefiles of "
                    "this name!");
}

TEST_F(ResourceFunctionTest, LrcLanguagesDefaultsAndVariables) {
    ASSERT_TRUE(run("resdef('app/texts.lrc', 'texts')")) << reportTexts();
    const struct {
        const char* language;
        const char* call;
        const char* result;
    } cases[] = {
        {"en", "lrc('greeting', 'texts', 'Hi')", "Hello %name%"},  // no variables
        {"en", "lrc('greeting', 'texts', {name: 'Ann'}, 'Hi')", "Hello Ann"},
        {"en", "lrc('greeting', 'texts', {name: 5}, 'Hi')", "Hello 5"},
        {"en", "lrc('greeting', 'texts', {other: 1}, 'Hi')", "Hello %name%"},  // kept
        {"ge", "lrc('greeting', 'texts', {name: 'Ann'}, 'Hi')", "Hallo Ann"},
        // The actual language's file lacks the name: the default text, even
        // though the default language's file has it.
        {"ge", "lrc('only_en', 'texts', {n: 'x'}, 'Default %n%')", "Default x"},
        // No file in the language: the default language's file.
        {"fr", "lrc('only_en', 'texts', 'Default')", "English"},
        {"fr", "lrc('greeting', 'texts', {name: 'Ann'}, 'Hi')", "Hello Ann"},
        {"en", "lrc('empty', 'texts', {v: 'w'}, 'was %v%')", "was w"},  // empty value
        {"en", "lrc('missing', 'texts', 'fallback \\\\%v\\\\%')", "fallback %v%"},
    };
    for (const auto& c : cases) {
        QDJS_Res::setActLanguage(c.language);
        EXPECT_EQ(evalBytes(c.call), c.result) << c.language << " " << c.call;
    }
    // An empty language keeps the current one.
    QDJS_Res::setActLanguage("ge");
    QDJS_Res::setActLanguage("");
    EXPECT_EQ(str(QDJS_Res::actLanguage()), "ge");
    QDJS_Res::setResDir("");
    EXPECT_EQ(str(QDJS_Res::resDir()), "");
}

TEST_F(ResourceFunctionTest, LrcFailuresAtBothWarnLevels) {
    ASSERT_TRUE(run("resdef('app/dup.lrc', 'dup')")) << reportTexts();
    expectOneReport("lrc('x', 'nope', 'd')", "Scope 'nope' was not found!");
    // The file holding a name twice is named by its real path.
    expectOneReport("lrc('a', 'dup', 'd')", "File: " + resourceRoot() +
                                                "/app/dup.en.lrc; identifier: a already found "
                                                "and can't be defined twice!");
    // A failure is caught like any script error.
    EXPECT_EQ(thrown("lrc('x', 'nope', 'd')"), "Scope 'nope' was not found!");

    QDJS_Res::setWarnlevel(1);
    expectSilentFailure("lrc('x', 'nope', 'd')");
    expectSilentFailure("lrc('a', 'dup', 'd')");
}

}  // namespace
