#ifndef QD_TESTS_TOOLS_QDUPLOAD_PROGRAMFIXTURE_H
#define QD_TESTS_TOOLS_QDUPLOAD_PROGRAMFIXTURE_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "support/manualtree.h"
#include "support/peerprocess.h"
#include "tools/upload/uploadtest.h"

// The qdupload program run whole, in a fresh directory, with a fixed
// environment; its exit status, output and statistics.
namespace qduploadtest {

const std::string kProgram = QD_BINARY_DIR "/src/tools/qdupload/qdupload";

struct ProgramRun {
    int status = -1;  // the exit status as the shell sees it (0 to 255)
    std::string out, err;
    std::map<std::string, std::string> statistics;  // key to its values, joined by ","
};

// The environment the program reads, fixed for every run.
inline void quietEnvironment() {
    for (const char* name : {"QDUSER", "QDHOST", "QDPORT", "QDLANGUAGE", "QDPARENT", "QDVERBOSE"})
        unsetenv(name);
    setenv("HOME", "/nonexistent", 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
}

class QdUploadProgram : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        quietEnvironment();
        // The records of the objects on their way go to the test's folder
        // (HOME is a folder that does not exist).
        setenv("XDG_STATE_HOME", path("state").c_str(), 1);
    }

    // Runs qdupload with the arguments (shell words), standard input empty;
    // launcher (shell words) goes in front of the program.
    ProgramRun qdupload(const std::string& arguments, const std::string& launcher = "") {
        ProgramRun result;
        const std::string command = "cd '" + dir_ + "' && " + launcher + " '" + kProgram + "' " +
                                    arguments + " < /dev/null > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile("out.txt");
        result.err = readFile("err.txt");
        std::istringstream lines(result.out);
        std::string line;
        bool inStatistics = false;
        while (std::getline(lines, line)) {
            if (line == "Statistics:") inStatistics = true;
            const size_t equals = line.find('=');
            if (!inStatistics || equals == std::string::npos) continue;
            std::string& values = result.statistics[line.substr(0, equals)];
            values += (values.empty() ? "" : ",") + line.substr(equals + 1);
        }
        return result;
    }
    static int count(const ProgramRun& run, const char* key) {
        auto it = run.statistics.find(key);
        return it == run.statistics.end() ? -1 : std::atoi(it->second.c_str());
    }

    // A copy of part of the documentation tree, with symbolic links inside
    // it: a directory link and a file link, both absolute.
    std::string documentationTree() {
        const std::string tree = path("www");
        makeDir("www");
        manualtree::write(tree, 2);
        writeFile("www/copyright.html",
                  "<html><title>Copyright</title><body><a href=\"index.html\">top</a></body>"
                  "</html>\n");
        manualtree::write(tree + "/howto", 6);
        manualtree::write(tree + "/faq", 5);
        writeFile("www/faq/general.html",
                  "<html><title>General</title><body><a href=\"index.html#part-0\">faq</a> "
                  "<a href=\"../howto/node-2.html\">howto</a></body></html>\n");
        manualtree::write(tree + "/tutorial", 8);
        manualtree::write(tree + "/_images", 1, "figure.png");
        mustRun("ln -s '" + tree + "/howto' www/guide");
        mustRun("ln -s '" + tree + "/faq/general.html' www/tutorial/faq-general.html");
        return tree;
    }
    int filesIn(const std::string& tree, const std::string& test) {
        return std::atoi(run("find '" + tree + "' " + test + " | wc -l").c_str());
    }
};

}  // namespace qduploadtest

#endif
