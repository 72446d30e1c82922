// The document buffer: the memory maximum at n and n + 1, spill files and
// their removal, saveAs and slaughter, and both failures of the spill file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/doccache/utils/docbuf.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string pattern(int n) {
    std::string s(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) s[size_t(i)] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

class DocBufferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/qd-docbuf-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        DocBuffer::tmpDir(dir_.c_str());
    }
    void TearDown() override {
        DocBuffer::tmpDir(".");
        std::string command = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // Feeds the bytes in pieces of the given size.
    static bool writeAll(DocBuffer& buffer, const std::string& bytes, size_t piece) {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const size_t n = std::min(piece, bytes.size() - at);
            if (!buffer.write(bytes.data() + at, int(n))) return false;
        }
        return true;
    }
    std::string dir_;
};

TEST_F(DocBufferTest, MaximumStaysInMemoryOneMoreSpillsEverything) {
    {
        DocBuffer buffer(10240, 0);
        ASSERT_TRUE(writeAll(buffer, pattern(10240), 1000));
        EXPECT_FALSE(buffer.exceeded(0));
        EXPECT_TRUE(buffer.exceeded(1));
        EXPECT_TRUE(buffer.spillFileName().isEmpty());
        DataPtr out;
        ASSERT_TRUE(buffer.slaughter(out));
        EXPECT_EQ(std::string(out->bytes(), size_t(out->length())), pattern(10240));
    }
    DocBuffer buffer(10240, 0);
    const std::string bytes = pattern(10241);
    ASSERT_TRUE(writeAll(buffer, bytes, 1000));
    EXPECT_TRUE(buffer.exceeded(0));
    EXPECT_EQ(buffer.nwritten(), 10241);
    const std::string spill = buffer.spillFileName().c_str();
    EXPECT_EQ(spill.rfind(dir_ + "/dcs", 0), 0u) << spill;
    struct stat st;
    ASSERT_EQ(stat(spill.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(spill), bytes);
    DataPtr out;
    ASSERT_TRUE(buffer.slaughter(out));
    EXPECT_EQ(std::string(out->bytes(), size_t(out->length())), bytes);
    EXPECT_FALSE(exists(spill));
    EXPECT_TRUE(buffer.done());
}

TEST_F(DocBufferTest, NegativeMaximumNeverSpills) {
    DocBuffer buffer(-1, 16);
    ASSERT_TRUE(writeAll(buffer, pattern(200000), 4096));
    EXPECT_FALSE(buffer.exceeded(0));
    EXPECT_TRUE(buffer.spillFileName().isEmpty());
    DataPtr out;
    ASSERT_TRUE(buffer.slaughter(out));
    EXPECT_EQ(out->length(), 200000);
}

TEST_F(DocBufferTest, SpillFilesGetNewNamesAndSkipTakenOnes) {
    DocBuffer first(0, 0);
    ASSERT_TRUE(first.write("a", 1));
    const std::string firstName = first.spillFileName().c_str();
    const long counter = atol(firstName.substr(firstName.rfind("dcs") + 3).c_str());
    // Someone else holds the next two names (one a dangling link): both are
    // skipped, and the link is neither followed nor replaced.
    const std::string taken = dir_ + "/dcs" + std::to_string(counter + 1);
    const std::string link = dir_ + "/dcs" + std::to_string(counter + 2);
    std::ofstream(taken) << "theirs";
    ASSERT_EQ(symlink((dir_ + "/target").c_str(), link.c_str()), 0);
    DocBuffer second(0, 0);
    ASSERT_TRUE(second.write("b", 1));
    EXPECT_EQ(std::string(second.spillFileName().c_str()),
              dir_ + "/dcs" + std::to_string(counter + 3));
    EXPECT_EQ(readFile(taken), "theirs");
    EXPECT_FALSE(exists(dir_ + "/target"));
}

TEST_F(DocBufferTest, DestructorRemovesTheSpillFile) {
    std::string spill;
    {
        DocBuffer buffer(4, 0);
        ASSERT_TRUE(buffer.write(RString("more than four")));
        spill = buffer.spillFileName().c_str();
        EXPECT_TRUE(exists(spill));
    }
    EXPECT_FALSE(exists(spill));
}

TEST_F(DocBufferTest, SaveAsMovesTheSpillFileOrWritesTheMemory) {
    const std::string target = dir_ + "/saved";
    {
        DocBuffer buffer(4, 0);
        ASSERT_TRUE(buffer.write(RString("spilled bytes")));
        const std::string spill = buffer.spillFileName().c_str();
        ASSERT_TRUE(buffer.saveAs(target.c_str()));
        EXPECT_FALSE(exists(spill));
        EXPECT_TRUE(buffer.spillFileName().isEmpty());
        EXPECT_EQ(buffer.nwritten(), 13);
    }
    EXPECT_EQ(readFile(target), "spilled bytes");  // the destructor left it alone
    DocBuffer buffer(100, 0);
    ASSERT_TRUE(buffer.write(RString("short")));
    ASSERT_TRUE(buffer.saveAs(target.c_str()));
    EXPECT_EQ(readFile(target), "short");  // the longer old content is gone
}

TEST_F(DocBufferTest, LinkSpillFileAsNamesTheSpillFileWithoutReplacingOne) {
    const std::string target = dir_ + "/linked";
    const std::string taken = dir_ + "/taken";
    {
        std::ofstream(taken) << "keep me";
        DocBuffer memory(100, 0);
        ASSERT_TRUE(memory.write(RString("in memory")));
        errno = 0;
        EXPECT_FALSE(memory.linkSpillFileAs(target.c_str()));  // nothing spilled
        EXPECT_EQ(errno, EINVAL);
        EXPECT_FALSE(exists(target));

        DocBuffer buffer(4, 0);
        ASSERT_TRUE(buffer.write(RString("spilled bytes")));
        const std::string spill = buffer.spillFileName().c_str();
        errno = 0;
        EXPECT_FALSE(buffer.linkSpillFileAs(taken.c_str()));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(readFile(taken), "keep me");  // never replaced
        EXPECT_EQ(buffer.spillFileName().c_str(), spill);
        ASSERT_TRUE(buffer.linkSpillFileAs(target.c_str()));
        EXPECT_FALSE(exists(spill));
        EXPECT_TRUE(buffer.spillFileName().isEmpty());
        EXPECT_TRUE(buffer.done());
    }
    EXPECT_EQ(readFile(target), "spilled bytes");  // the destructor left it alone
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DocBufferTest, NothingWrittenGivesFalse) {
    DocBuffer buffer(10, 0);
    EXPECT_TRUE(buffer.write(RString()));
    EXPECT_EQ(buffer.nwritten(), 0);
    DataPtr out(Data::copyOf("x", 1));
    EXPECT_FALSE(buffer.slaughter(out));
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(buffer.saveAs((dir_ + "/never").c_str()));
    EXPECT_FALSE(exists(dir_ + "/never"));
    EXPECT_FALSE(buffer.done());
}

TEST_F(DocBufferTest, SpillFileThatCannotBeCreated) {
    DocBuffer::tmpDir((dir_ + "/missing").c_str());
    DocBuffer buffer(4, 0);
    ASSERT_TRUE(buffer.write("abcd", 4));
    EXPECT_FALSE(buffer.write("e", 1));
    EXPECT_EQ(buffer.error(), DocBuffer::CANNOT_CREATE);
    EXPECT_FALSE(buffer.ok());
    EXPECT_EQ(buffer.nwritten(), 4);
}

// A full disk, made with a file size limit: the write that does not fit
// fails the buffer instead of leaving a short document.
TEST_F(DocBufferTest, SpillFileThatCannotBeWritten) {
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit small = old;
    small.rlim_cur = 6000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    DocBuffer spillsLate(5000, 0);
    bool lateOk = writeAll(spillsLate, pattern(5000), 5000);
    bool lateFails = !spillsLate.write(pattern(2000).data(), 2000);
    DocBuffer spillsAtOnce(10, 0);
    bool earlyOk = spillsAtOnce.write("0123456789", 10);
    bool earlyFails = !writeAll(spillsAtOnce, pattern(7000), 7000);

    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_TRUE(lateOk);
    EXPECT_TRUE(lateFails);
    EXPECT_EQ(spillsLate.error(), DocBuffer::CANNOT_WRITE);
    EXPECT_EQ(spillsLate.nwritten(), 5000);
    EXPECT_TRUE(earlyOk);
    EXPECT_TRUE(earlyFails);
    EXPECT_EQ(spillsAtOnce.error(), DocBuffer::CANNOT_WRITE);
}

TEST(DocBufferDeath, MisuseEndsTheProgram) {
    const std::string ok(461, 'd');
    DocBuffer::tmpDir(ok.c_str());
    EXPECT_EQ(DocBuffer::tmpDir().length(), 461);
    DocBuffer::tmpDir(".");
    EXPECT_DEATH(DocBuffer::tmpDir(std::string(462, 'd').c_str()),
                 "DocBuffer::tmpDir\\(\\): path too long");
    EXPECT_DEATH(DocBuffer(10, -1), "DocBuffer::DocBuffer\\(\\) negative initmem");
    EXPECT_DEATH(
        {
            DocBuffer buffer(10, 0);
            buffer.write("x", 0);
        },
        "attempt to write zero or negative length");
    EXPECT_DEATH(
        {
            DocBuffer buffer(10, 0);
            buffer.write("x", 1);
            DataPtr out;
            buffer.slaughter(out);
            buffer.slaughter(out);
        },
        "DocBuffer::slaughter\\(\\): already saved or slaughtered");
}

}  // namespace
