#ifndef QD_TESTS_TOOLS_UPLOAD_UPLOADTEST_H
#define QD_TESTS_TOOLS_UPLOAD_UPLOADTEST_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// A fresh directory under /tmp for one test, removed afterwards, with small
// helpers for files and for running real programs (GNU tar, file) in it.
class UploadTempDir : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qd_upload_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    void writeFile(const std::string& name, const std::string& content) {
        std::ofstream out(path(name), std::ios::binary);
        out << content;
        ASSERT_TRUE(out.good()) << name;
    }
    std::string readFile(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void makeDir(const std::string& name) {
        ASSERT_EQ(::mkdir(path(name).c_str(), 0755), 0) << name;
    }

    // A tree "www" of pages whose names need escapes in links: "a#b.html",
    // "100%.html" (linking to "sub/q%3F.html") and "sub/q?.html" (linking up
    // to both, the second with a fragment).
    void writeEscapedNamePages() {
        makeDir("www");
        makeDir("www/sub");
        writeFile("www/a#b.html", "<html><title>Hash</title><body>h</body></html>\n");
        writeFile("www/100%.html",
                  "<html><title>Percent</title><body><a href=\"sub/q%3F.html\">"
                  "q</a></body></html>\n");
        writeFile("www/sub/q?.html",
                  "<html><title>Query</title><body><a href=\"../100%25.html\">up</a> "
                  "<a href=\"../a%23b.html#part\">hash</a></body></html>\n");
    }

    // Runs a shell command in the directory; its standard output, and the
    // exit status in status.
    std::string run(const std::string& command, int* status = nullptr) const {
        std::string full = "cd '" + dir_ + "' && " + command;
        FILE* pipe = ::popen(full.c_str(), "r");
        std::string out;
        char piece[4096];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, pipe)) > 0) out.append(piece, n);
        int result = ::pclose(pipe);
        if (status) *status = result;
        return out;
    }
    void mustRun(const std::string& command) const {
        int status = -1;
        std::string out = run(command + " 2>&1", &status);
        ASSERT_EQ(status, 0) << command << ": " << out;
    }

    std::string dir_;
};

#endif
