#ifndef QD_TESTS_API_JAVASCRIPT_QDJS_IO_FIXTURE_H
#define QD_TESTS_API_JAVASCRIPT_QDJS_IO_FIXTURE_H

// The engine with the program's every-global classes (File, Directory,
// HTMLJavaScriptParser among them), no access lists (as in qdjs) and a
// fresh temporary directory, known to scripts as `dir`.
//
// A test can run a script in a second process: runChild() starts this test
// program again (as another user when asked) with only the child test
// FileChildProcess.RunsTheParentsScript selected, which runs the script and
// passes when it gives the expected text.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/javascript/qdjsaccesslist.h"
#include "api/javascript/qdjsregistry.h"
#include "support/engine_fixture.h"

namespace qdtest {

class ScriptIOFixture : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        installClasses();
        char pattern[] = "/tmp/qd_jsio_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_TRUE(run("var dir = '" + dir + "';"));
    }
    void TearDown() override {
        EngineFixture::TearDown();
        fileAccessList = nullptr;
        directoryAccessList = nullptr;
        std::system(("chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'").c_str());
    }

    void installClasses() {
        fileAccessList = nullptr;
        directoryAccessList = nullptr;
        const char* failed = "none";
        ASSERT_TRUE(QDJS_Registry::install(cx, *global, QDJS_Registry::EVERY_GLOBAL, failed))
            << failed;
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    static std::string contentOf(const std::string& where) {
        std::ifstream in(where, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static bool exists(const std::string& where) {
        struct stat status;
        return ::lstat(where.c_str(), &status) == 0;
    }

    // Runs the script in another process of this program, as the user uid
    // when it is not -1, and returns the child's exit status (0: the script
    // gave `expected`).
    static int runChild(const std::string& script, const std::string& expected, uid_t uid = -1) {
        // Everything the child needs is made before the fork: the engine's
        // threads may hold locks that the child would wait for.
        std::vector<std::string> variables = {"QD_CHILD_SCRIPT=" + script,
                                              "QD_CHILD_EXPECT=" + expected};
        if (uid != uid_t(-1)) variables.push_back("QD_CHILD_UID=" + std::to_string(uid));
        std::vector<char*> environment;
        for (char** v = environ; *v; ++v) environment.push_back(*v);
        for (std::string& v : variables) environment.push_back(&v[0]);
        environment.push_back(nullptr);
        char program[] = "/proc/self/exe";
        char name[] = "child";
        char filter[] = "--gtest_filter=FileChildProcess.*";
        char* arguments[] = {name, filter, nullptr};
        pid_t child = ::fork();
        if (child == 0) {
            ::execve(program, arguments, environment.data());
            ::_exit(91);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string dir;
};

// The other side of runChild(): drops to the user it names before the
// engine starts. Its one test is in test_qdjsfile.cpp; the folder's test
// files are one program, so every file's runChild() finds it.
class FileChildProcess : public EngineFixture {
  protected:
    void SetUp() override {
        if (!std::getenv("QD_CHILD_SCRIPT")) GTEST_SKIP() << "runs only as a child";
        if (const char* uid = std::getenv("QD_CHILD_UID")) {
            const uid_t id = uid_t(std::atol(uid));
            ASSERT_EQ(::setgroups(0, nullptr), 0);
            ASSERT_EQ(::setgid(id), 0);
            ASSERT_EQ(::setuid(id), 0);
        }
        EngineFixture::SetUp();
        fileAccessList = nullptr;
        directoryAccessList = nullptr;
        const char* failed = "none";
        ASSERT_TRUE(QDJS_Registry::install(cx, *global, QDJS_Registry::EVERY_GLOBAL, failed));
    }
};

}  // namespace qdtest

#endif
