#ifndef QD_TESTS_COMMON_RESREP_RES_TEST_SUPPORT_H
#define QD_TESTS_COMMON_RESREP_RES_TEST_SUPPORT_H

// Shared pieces of the resource repository tests: reasons as short texts,
// an in-memory fetcher that counts its reads, and a scratch directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "api/cplusplus/private/error_private.h"
#include "common/resrep/res_fetcher.h"
#include "common/utils/dir.h"
#include "support/bytes.h"

// "source/code" for errors, "source/code w" for warnings, with ":line"
// when the reason carries a line.
inline std::vector<std::string> reasonsOf(const ErrorPrivate& error) {
    std::vector<std::string> out;
    for (const UniversalErrorEntry& entry : error.reasons()) {
        std::string text = std::to_string(entry.source()) + "/" + std::to_string(entry.code());
        if (entry.line() != 0) text += ":" + std::to_string(entry.line());
        if (entry.type() == UniversalErrorEntry::WARNING) text += " w";
        out.push_back(text);
    }
    return out;
}

typedef std::vector<std::string> Reasons;

class StringFetcher : public Fetcher {
  public:
    explicit StringFetcher(const std::string& text) : text_(text) {}
    ErrorPrivate read(RString& buff) override {
        ++reads;
        buff += rs(text_);
        return ErrorPrivate();
    }
    void setText(const std::string& text) { text_ = text; }
    int reads = 0;

  private:
    std::string text_;
};

class ScratchDir {
  public:
    ScratchDir() {
        char pattern[] = "/tmp/resrep-test-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~ScratchDir() { QDDirectory::removeTree(path_.c_str()); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream out(*this / name, std::ios::binary);
        out << text;
    }
    void mkdir(const std::string& name) const { ::mkdir((*this / name).c_str(), 0755); }
    void symlink(const std::string& target, const std::string& name) const {
        ASSERT_EQ(::symlink(target.c_str(), (*this / name).c_str()), 0);
    }

  private:
    std::string path_;
};

#endif
