#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "tools/upload/tar.h"
#include "uploadtest.h"

namespace {

std::string readEntry(Tar& tar, const RString& name, unsigned piece = 100000) {
    EXPECT_TRUE(tar.open(name, false, 0)) << name.c_str();
    std::string out;
    std::vector<char> buffer(piece);
    int n;
    int rounds = 0;
    while ((n = tar.read(buffer.data(), piece)) > 0 && ++rounds < 100000)
        out.append(buffer.data(), size_t(n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(tar.close());
    return out;
}

std::vector<std::string> listing(Tar& tar, const RString& directory) {
    std::vector<std::string> names;
    if (!tar.openDir(directory)) return {"<not a directory>"};
    for (int i = 0; i < 1000; ++i) {
        RString name = tar.readDir();
        if (name.isEmpty()) break;
        names.push_back(name.c_str());
    }
    tar.closeDir();
    return names;
}

std::string problems(const Tar& tar) {
    std::string out;
    for (const RString& text : tar.problems()) out += std::string(text.c_str()) + "\n";
    return out;
}

class TarTest : public UploadTempDir {
  protected:
    TarPtr openArchive(const std::string& name) {
        return TarPtr(new Tar(path(name).c_str(), O_RDONLY, 0));
    }
    TarPtr createArchive(const std::string& name) {
        return TarPtr(new Tar(path(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
    }

    // A 512-byte header block in the old GNU layout with a correct checksum.
    static std::string header(const std::string& name, char type, const std::string& sizeOctal,
                              const std::string& link = "") {
        std::string block(512, '\0');
        block.replace(0, name.size(), name);
        block.replace(100, 7, "0000644");
        block.replace(124, sizeOctal.size(), sizeOctal);
        block[156] = type;
        block.replace(157, link.size(), link);
        block.replace(257, 8, std::string("ustar  \0", 8));
        fixChecksum(block);
        return block;
    }
    static void fixChecksum(std::string& block) {
        block.replace(148, 8, "        ");
        unsigned sum = 0;
        for (unsigned char c : block) sum += c;
        char text[9];
        std::snprintf(text, sizeof text, "%06o", sum);
        block.replace(148, 7, std::string(text, 6) + '\0');
    }
    static std::string data(const std::string& bytes) {
        std::string out = bytes;
        out.resize((bytes.size() + 511) / 512 * 512, '\0');
        return out;
    }
    static std::string endBlocks() { return std::string(1024, '\0'); }
};

// The tree every GNU tar format is asked to store.
const std::string kLongDir = std::string(60, 'd') + "/" + std::string(70, 'e');
const std::string kLongFile = kLongDir + "/" + std::string(90, 'f');

class GnuTarFormats : public TarTest, public testing::WithParamInterface<const char*> {};

TEST_P(GnuTarFormats, ReadsNamesTypesSizesAndBytes) {
    makeDir("d");
    writeFile("d/a.txt", "alpha\n");
    writeFile("empty", "");
    std::string big;
    for (int i = 0; i < 1300; ++i) big += char('a' + i % 26);
    writeFile("d/big", big);
    mustRun("mkdir -p " + kLongDir + " && printf long > " + kLongFile);
    mustRun("ln -s d/a.txt sym && ln d/a.txt hard");
    mustRun(std::string("tar --format=") + GetParam() + " -cf x.tar d empty hard sym " +
            kLongDir.substr(0, 60));

    TarPtr tar = openArchive("x.tar");
    EXPECT_EQ(listing(*tar, ""),
              (std::vector<std::string>{"d/", "empty", "hard", "sym", std::string(60, 'd') + "/"}))
        << problems(*tar);
    // GNU tar stores the directory's members in its own order.
    std::vector<std::string> members = listing(*tar, "d");
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string>{"a.txt", "big"}));
    EXPECT_TRUE(tar->isDir("d/"));
    EXPECT_FALSE(tar->isDir("d"));
    EXPECT_TRUE(tar->isFile("d/a.txt"));
    EXPECT_EQ(tar->size("d/big"), 1300);
    EXPECT_EQ(readEntry(*tar, "d/big"), big);
    EXPECT_EQ(readEntry(*tar, "d/a.txt"), "alpha\n");
    EXPECT_TRUE(tar->isFile("empty"));
    EXPECT_EQ(readEntry(*tar, "empty"), "");
    EXPECT_TRUE(tar->isFile(kLongFile.c_str())) << problems(*tar);
    EXPECT_EQ(readEntry(*tar, kLongFile.c_str()), "long");
    RString target;
    EXPECT_TRUE(tar->isLink("sym"));
    EXPECT_TRUE(tar->readlink("sym", target));
    EXPECT_STREQ(target.c_str(), "d/a.txt");
    // A hard link is a file of its own with its target's bytes.
    EXPECT_FALSE(tar->isLink("hard"));
    EXPECT_TRUE(tar->isFile("hard"));
    EXPECT_EQ(tar->size("hard"), 6);
    EXPECT_EQ(readEntry(*tar, "hard"), "alpha\n");
    EXPECT_FALSE(tar->open("sym", false, 0));
    EXPECT_FALSE(tar->open("d/", false, 0));
    EXPECT_EQ(problems(*tar), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, GnuTarFormats, testing::Values("gnu", "oldgnu", "ustar", "pax"));

TEST_F(TarTest, ReadsLongLinkTargetsOfGnuAndPax) {
    const std::string target = std::string(120, 't') + "/x";
    for (const char* format : {"gnu", "pax"}) {
        std::string name = std::string(format) + ".tar";
        mustRun("rm -f ln && ln -s " + target + " ln && tar --format=" + format + " -cf " + name +
                " ln");
        TarPtr tar = openArchive(name);
        EXPECT_EQ(listing(*tar, ""), std::vector<std::string>{"ln"}) << format;
        RString got;
        EXPECT_TRUE(tar->readlink("ln", got)) << format;
        EXPECT_EQ(std::string(got.c_str()), target) << format;
    }
}

TEST_F(TarTest, EntrySizesAroundTheBlock) {
    std::string archive;
    for (int size : {0, 1, 511, 512, 513, 1024}) {
        char octal[16];
        std::snprintf(octal, sizeof octal, "%011o", size);
        archive += header("f" + std::to_string(size), '0', octal) +
                   data(std::string(size_t(size), char('A' + size % 26)));
    }
    writeFile("s.tar", archive + endBlocks());
    TarPtr tar = openArchive("s.tar");
    EXPECT_EQ(listing(*tar, "").size(), 6u) << problems(*tar);
    for (int size : {0, 1, 511, 512, 513, 1024}) {
        RString name = ("f" + std::to_string(size)).c_str();
        EXPECT_EQ(tar->size(name), size);
        EXPECT_EQ(readEntry(*tar, name), std::string(size_t(size), char('A' + size % 26))) << size;
    }
}

TEST_F(TarTest, ReadingInPiecesWithQueriesBetweenGivesTheSameBytes) {
    std::string content;
    for (int i = 0; i < 3000; ++i) content += char(i * 7 % 251);
    writeFile("c", content);
    writeFile("other", "other bytes");
    mustRun("tar -cf p.tar c other");
    TarPtr tar = openArchive("p.tar");
    ASSERT_EQ(listing(*tar, "").size(), 2u);
    for (unsigned piece : {1u, 511u, 512u, 1000u}) {
        ASSERT_TRUE(tar->open("c", false, 0));
        std::string got;
        char buffer[1000];
        int n;
        for (int round = 0; round < 10000 && (n = tar->read(buffer, piece)) > 0; ++round) {
            got.append(buffer, size_t(n));
            EXPECT_TRUE(tar->isFile("other"));  // moves the descriptor
        }
        EXPECT_EQ(tar->read(buffer, piece), 0);
        tar->close();
        EXPECT_EQ(got, content) << piece;
    }
    // A longer buffer than what remains gives what remains.
    ASSERT_TRUE(tar->open("other", false, 0));
    char buffer[100];
    EXPECT_EQ(tar->read(buffer, 5), 5);
    EXPECT_FALSE(tar->open("c", false, 0));  // one entry at a time
    EXPECT_EQ(tar->read(buffer, 100), 6);
    EXPECT_EQ(std::string(buffer, 6), " bytes");
    EXPECT_TRUE(tar->close());
    EXPECT_FALSE(tar->close());
    EXPECT_EQ(tar->read(buffer, 1), -1);
}

TEST_F(TarTest, CurrentDirectoryWalk) {
    Tar tar;
    RString cwd;
    struct Step {
        const char* path;
        const char* expected;
    } steps[] = {
        {"..", ""},           {"a", "a/"}, {"b/../c", "a/c/"}, {"..", "a/"},  {"../..", ""},
        {"/x/./y", "x/./y/"}, {"/", ""},   {"a//b", "a//b/"},  {"/a/", "a/"}, {"./.", "a/"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(tar.chdir(step.path), 0);
        tar.getcwd(cwd);
        EXPECT_STREQ(cwd.c_str(), step.expected) << step.path;
    }
}

TEST_F(TarTest, ListingsQueriesAndDuplicateNames) {
    std::string archive = header("sub/", '5', "0") + header("sub/x", '0', "1") + data("1") +
                          header("sub/x", '0', "2") + data("22") + header("top", '0', "0") +
                          header("implied/deep/f", '0', "0");
    writeFile("l.tar", archive + endBlocks());
    TarPtr tar = openArchive("l.tar");
    // implied/ and implied/deep/ have no entries of their own: they are
    // listed where the path of f puts them.
    EXPECT_EQ(listing(*tar, ""), (std::vector<std::string>{"sub/", "top", "implied/"}));
    EXPECT_EQ(listing(*tar, "sub/"), std::vector<std::string>{"x"});
    EXPECT_EQ(listing(*tar, "implied"), std::vector<std::string>{"deep/"});
    EXPECT_EQ(listing(*tar, "implied/deep"), std::vector<std::string>{"f"});
    EXPECT_EQ(listing(*tar, "nothere"), std::vector<std::string>{"<not a directory>"});
    EXPECT_EQ(readEntry(*tar, "sub/x"), "22");  // the last of two
    EXPECT_TRUE(tar->currentIsFile());
    EXPECT_EQ(std::string(tar->name().c_str(), 100), "sub/x" + std::string(95, '\0'));
    EXPECT_EQ(std::string(tar->mode().c_str(), 8), std::string("0000644\0", 8));
    char small[3];
    EXPECT_EQ(tar->getcwd(small, 1), small);  // the root: only the NUL
    tar->chdir("sub");
    EXPECT_EQ(tar->getcwd(small, 4), nullptr);
    char* made = tar->getcwd(nullptr, 5);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made, "sub/");
    std::free(made);
    tar->chdir("/");
    EXPECT_TRUE(tar->exists("sub/"));
    EXPECT_FALSE(tar->exists("/sub/"));
    tar->chdir("sub");
    EXPECT_EQ(tar->size("x"), 2);
    EXPECT_EQ(tar->size("/top"), 0);
    EXPECT_TRUE(tar->isFile("/top"));
    EXPECT_FALSE(tar->isFile("top"));
    EXPECT_EQ(listing(*tar, ""), (std::vector<std::string>{"sub/", "top", "implied/"}));
    // A second listing cannot open while one is open.
    ASSERT_TRUE(tar->openDir("/sub"));
    EXPECT_FALSE(tar->openDir("/"));
    EXPECT_STREQ(tar->readDir().c_str(), "x");
    EXPECT_STREQ(tar->readDir().c_str(), "");
    EXPECT_STREQ(tar->readDir().c_str(), "");
    EXPECT_TRUE(tar->closeDir());
    EXPECT_EQ(problems(*tar), "");
}

// A name stored more than once (tar -r and -u append a changed file anew):
// listed once, where it first appears, and the last member counts for every
// query and for the bytes, as tar extracts it. A member tar cannot extract
// over what is there (a file over a directory that holds members, anything
// beneath a file) is left out and said so.
TEST_F(TarTest, TheLastMemberOfANameCounts) {
    const std::string file1 = header("x", '0', "1") + data("1");
    const std::string empty = header("x", '0', "0");
    std::string executable = header("x", '0', "3");
    executable.replace(100, 7, "0000755");
    fixChecksum(executable);
    executable += data("new");
    const std::string directory = header("x/", '5', "0");
    const std::string member = header("x/y", '0', "1") + data("y");
    const std::string link = header("x", '2', "0", "target");
    struct Case {
        const char* name;
        std::string members;
        std::vector<std::string> root;
        const char* kind;  // of x (or x/) as the last member leaves it
        std::string content;
        std::string problem;
    } cases[] = {
        {"a file, then it emptied", file1 + empty, {"x"}, "file", "", ""},
        {"a file, then it changed and made executable",
         file1 + executable + header("z", '0', "0"),
         {"x", "z"},
         "executable file",
         "new",
         ""},
        {"a file three times", file1 + executable + empty, {"x"}, "file", "", ""},
        {"a file, then a directory", file1 + directory + member, {"x/"}, "directory", "", ""},
        {"a file, then members beneath it",
         file1 + member,
         {"x"},
         "file",
         "1",
         "entry \"x/y\" lies under a name that is not a directory: skipped\n"},
        {"an empty directory, then a file", directory + file1, {"x"}, "file", "1", ""},
        {"a directory with members, then a file",
         directory + member + file1,
         {"x/"},
         "directory",
         "",
         "entry \"x\" would replace a directory that holds members: skipped\n"},
        {"an implied directory, then a file",
         member + file1,
         {"x/"},
         "directory",
         "",
         "entry \"x\" would replace a directory that holds members: skipped\n"},
        {"an implied directory, then its own entry",
         member + directory,
         {"x/"},
         "directory",
         "",
         ""},
        {"a file, then a link", file1 + link, {"x"}, "link", "", ""},
        {"a link, then a file", link + file1, {"x"}, "file", "1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("twice.tar", c.members + endBlocks());
        TarPtr tar = openArchive("twice.tar");
        EXPECT_EQ(listing(*tar, ""), c.root);
        EXPECT_EQ(problems(*tar), c.problem);
        const std::string kind = c.kind;
        if (kind == "directory") {
            EXPECT_TRUE(tar->isDir("x/"));
            EXPECT_FALSE(tar->isFile("x"));
            EXPECT_EQ(listing(*tar, "x/"), std::vector<std::string>{"y"});
            continue;
        }
        EXPECT_EQ(listing(*tar, "x/"), std::vector<std::string>{"<not a directory>"});
        EXPECT_FALSE(tar->isDir("x/"));
        EXPECT_EQ(tar->isLink("x"), kind == "link");
        EXPECT_EQ(tar->isFile("x"), kind != "link");
        if (kind == "link") {
            RString target;
            EXPECT_TRUE(tar->readlink("x", target));
            EXPECT_STREQ(target.c_str(), "target");
            continue;
        }
        // Size, mode and bytes all come from the same member, whatever was
        // asked before.
        EXPECT_EQ(tar->size("x"), long(c.content.size()));
        EXPECT_EQ(std::string(tar->mode().c_str(), 7),
                  kind == "executable file" ? "0000755" : "0000644");
        EXPECT_EQ(readEntry(*tar, "x"), c.content);
        EXPECT_EQ(tar->size("x"), long(c.content.size()));
    }
}

// A long name (an 'L' entry before the header) stored twice: once, the last.
// A hard link's target is a member's name from the archive's root, not a
// path beside the link: the link reads that member's bytes under its own
// name, whether the target comes before it or is appended after it; the
// member before the link counts when the target is stored again later, as
// tar links to what it extracted so far. A target the archive lacks leaves
// the link unreadable, and both are named.
TEST_F(TarTest, AHardLinkReadsItsTargetFromTheRoot) {
    const std::string oldA = header("./site/img/a.png", '0', "3") + data("old");
    const std::string newA = header("./site/img/a.png", '0', "4") + data("new!");
    const std::string link = header("./site/img/b.png", '1', "0", "./site/img/a.png");
    const std::string linkToLink = header("./site/c.png", '1', "0", "site/img/b.png");
    struct Case {
        const char* name;
        std::string members;
        const char* content;  // of site/img/b.png; null: unreadable
        std::string problem;
    } cases[] = {
        {"the target first, as tar writes it", oldA + link, "old", ""},
        {"the target appended after the link", link + newA, "new!", ""},
        {"the target stored again after the link", oldA + link + newA, "old", ""},
        {"a link to the link", oldA + link + linkToLink, "old", ""},
        // GNU tar stores a file named twice the second time as a link to
        // its own name.
        {"the target stored again as a link to itself",
         oldA + header("./site/img/a.png", '1', "0", "./site/img/a.png") + link, "old", ""},
        {"no target", link, nullptr,
         "entry \"site/img/b.png\" is a hard link to \"site/img/a.png\", which the archive "
         "does not hold\n"},
        {"a target beside the link, as a symbolic link's would be",
         header("site/img/a.png", '0', "3") + data("old") +
             header("site/img/b.png", '1', "0", "a.png"),
         nullptr,
         "entry \"site/img/b.png\" is a hard link to \"a.png\", which the archive does not "
         "hold\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("hard.tar", c.members + endBlocks());
        TarPtr tar = openArchive("hard.tar");
        tar->normaliseNames(true);
        EXPECT_FALSE(tar->isLink("site/img/b.png"));
        RString target;
        if (c.content) {
            EXPECT_TRUE(tar->isFile("site/img/b.png"));
            EXPECT_FALSE(tar->isSpecial("site/img/b.png"));
            EXPECT_FALSE(tar->missingHardLinkTarget("site/img/b.png", target));
            EXPECT_EQ(readEntry(*tar, "site/img/b.png"), c.content);
            EXPECT_EQ(tar->size("site/img/b.png"), long(std::strlen(c.content)));
            // Met in the listing, the link is current by its own name.
            ASSERT_TRUE(tar->openDir("site/img/"));
            RString name;
            while (!(name = tar->readDir()).isEmpty() && !(name == "b.png")) {
            }
            tar->closeDir();
            EXPECT_STREQ(tar->currentName().c_str(), "site/img/b.png");
        } else {
            EXPECT_FALSE(tar->isFile("site/img/b.png"));
            EXPECT_TRUE(tar->isSpecial("site/img/b.png"));
            EXPECT_FALSE(tar->open("site/img/b.png", false, 0));
            EXPECT_TRUE(tar->missingHardLinkTarget("site/img/b.png", target));
        }
        EXPECT_EQ(problems(*tar), c.problem);
    }
    writeFile("hard.tar", oldA + link + linkToLink + endBlocks());
    TarPtr tar = openArchive("hard.tar");
    tar->normaliseNames(true);
    EXPECT_EQ(readEntry(*tar, "site/c.png"), "old");
}

// Hard links that name further links before the file comes (members
// appended later, in either order): every link of the chain reads the
// file's bytes under its own name, however long the chain is.
TEST_F(TarTest, AChainOfHardLinksOfAnyLengthReadsTheFile) {
    // link i names link i + 1, the last names "file"; the file after them.
    const auto chain = [](int length, bool backwards) {
        std::string members;
        for (int n = 0; n < length; ++n) {
            const int i = backwards ? length - 1 - n : n;
            const std::string target = i + 1 == length ? "d/file" : "l" + std::to_string(i + 1);
            members += header("l" + std::to_string(i), '1', "0", target);
        }
        return members + header("d/file", '0', "5") + data("bytes");
    };
    for (const int length : {1, 4, 5, 6, 1000}) {
        for (const bool backwards : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (backwards ? " links, last first" : " links"));
            writeFile("chain.tar", chain(length, backwards) + endBlocks());
            TarPtr tar = openArchive("chain.tar");
            for (int i = 0; i < length; ++i) {
                const RString name = ("l" + std::to_string(i)).c_str();
                ASSERT_TRUE(tar->isFile(name)) << name.c_str() << "\n" << problems(*tar);
                EXPECT_EQ(tar->size(name), 5);
                EXPECT_EQ(readEntry(*tar, name), "bytes") << name.c_str();
            }
            EXPECT_EQ(problems(*tar), "");
        }
    }
    // A chain through folders: a, b, c, d/a, d/b, then e/f/a.
    writeFile("folders.tar", header("a", '1', "0", "b") + header("b", '1', "0", "c") +
                                 header("c", '1', "0", "d/a") + header("d/a", '1', "0", "d/b") +
                                 header("d/b", '1', "0", "e/f/a") + header("e/f/a", '0', "5") +
                                 data("bytes") + endBlocks());
    TarPtr tar = openArchive("folders.tar");
    for (const char* name : {"a", "b", "c", "d/a", "d/b", "e/f/a"})
        EXPECT_EQ(readEntry(*tar, name), "bytes") << name;
    EXPECT_EQ(problems(*tar), "");
}

// A chain of links that comes back to one of its links reads nothing: each
// of its links and each link into it is named with its target, and the rest
// of the archive is read as ever.
TEST_F(TarTest, HardLinksInACycleReadNothingAndAreNamed) {
    const std::string file = header("f", '0', "2") + data("ok");
    const std::string cycle =
        header("a", '1', "0", "b") + header("b", '1', "0", "c") + header("c", '1', "0", "a");
    const struct {
        const char* name;
        std::string members;
        std::vector<const char*> unreadable;
        std::string problem;
    } cases[] = {
        {"three links",
         file + cycle,
         {"a", "b", "c"},
         "entry \"a\" is a hard link to \"b\", which lies in a cycle of hard links\n"
         "entry \"b\" is a hard link to \"c\", which lies in a cycle of hard links\n"
         "entry \"c\" is a hard link to \"a\", which lies in a cycle of hard links\n"},
        // A link into the cycle is not in it, but reads nothing either.
        {"a link into them",
         header("x", '1', "0", "b") + cycle + file,
         {"x", "a", "b", "c"},
         "entry \"x\" is a hard link to \"b\", which lies in a cycle of hard links\n"
         "entry \"a\" is a hard link to \"b\", which lies in a cycle of hard links\n"
         "entry \"b\" is a hard link to \"c\", which lies in a cycle of hard links\n"
         "entry \"c\" is a hard link to \"a\", which lies in a cycle of hard links\n"},
        {"two links",
         header("a", '1', "0", "b") + header("b", '1', "0", "a") + file,
         {"a", "b"},
         "entry \"a\" is a hard link to \"b\", which lies in a cycle of hard links\n"
         "entry \"b\" is a hard link to \"a\", which lies in a cycle of hard links\n"},
        // Nothing of its name came before it.
        {"a link to itself",
         header("a", '1', "0", "a") + file,
         {"a"},
         "entry \"a\" is a hard link to \"a\", which lies in a cycle of hard links\n"},
        // A chain that ends at no file is no cycle.
        {"a chain to a missing file",
         header("a", '1', "0", "b") + header("b", '1', "0", "gone") + file,
         {"a", "b"},
         "entry \"a\" is a hard link to \"b\", which the archive does not hold\n"
         "entry \"b\" is a hard link to \"gone\", which the archive does not hold\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("cycle.tar", c.members + endBlocks());
        TarPtr tar = openArchive("cycle.tar");
        for (const char* name : c.unreadable) {
            EXPECT_TRUE(tar->isSpecial(name)) << name;
            EXPECT_FALSE(tar->open(name, false, 0)) << name;
            RString target;
            EXPECT_TRUE(tar->missingHardLinkTarget(name, target)) << name;
        }
        EXPECT_EQ(readEntry(*tar, "f"), "ok");
        EXPECT_EQ(problems(*tar), c.problem);
    }
}

// A directory member stored without its final "/" ("b", "./b", "/b") is
// a folder as "b/" is: it can be opened and listed, and what lies under
// it is found.
TEST_F(TarTest, AFolderStoredWithoutItsSlashIsAFolder) {
    for (const std::string name : {"b", "./b", "/b"}) {
        SCOPED_TRACE(name);
        for (const bool withMember : {false, true}) {
            writeFile("folder.tar",
                      header(name, '5', "0") +
                          (withMember ? header(name + "/x", '0', "1") + data("x") : std::string()) +
                          endBlocks());
            TarPtr tar = openArchive("folder.tar");
            tar->normaliseNames(true);
            EXPECT_EQ(listing(*tar, ""), std::vector<std::string>{"b"});
            EXPECT_TRUE(tar->isDir("b"));
            EXPECT_TRUE(tar->isDir("b/"));
            EXPECT_EQ(listing(*tar, "b"),
                      withMember ? std::vector<std::string>{"x"} : std::vector<std::string>{});
            EXPECT_EQ(problems(*tar), "");
        }
    }
}

TEST_F(TarTest, ALongNameStoredTwiceCountsOnce) {
    const std::string name = "d/" + std::string(150, 'n');
    {
        TarPtr tar = createArchive("long.tar");
        for (const std::string content : {"older, longer", "newer"}) {
            ASSERT_TRUE(tar->open(name.c_str(), true, long(content.size())));
            EXPECT_EQ(tar->write(content.c_str()), int(content.size()));
            tar->close();
        }
    }
    TarPtr tar = openArchive("long.tar");
    EXPECT_EQ(listing(*tar, "d"), std::vector<std::string>{std::string(150, 'n')});
    EXPECT_EQ(tar->size(name.c_str()), 5);
    EXPECT_EQ(readEntry(*tar, name.c_str()), "newer");
}

// Directories that only the paths of other entries name are there as tar
// makes them on extraction: listed once, directories to every query, their
// own entry taking the place of the implied one whenever it comes.
TEST_F(TarTest, DirectoriesThatPathsImplyAreListedOnce) {
    std::string archive = header("a/b/c/f", '0', "1") + data("f") + header("a/b/g", '0', "1") +
                          data("g") + header("a/b/", '5', "0") + header("a/h", '0', "0") +
                          endBlocks();
    writeFile("implied.tar", archive);
    TarPtr tar = openArchive("implied.tar");
    EXPECT_EQ(listing(*tar, ""), std::vector<std::string>{"a/"});
    EXPECT_EQ(listing(*tar, "a"), (std::vector<std::string>{"b/", "h"}));
    EXPECT_EQ(listing(*tar, "a/b"), (std::vector<std::string>{"c/", "g"}));
    EXPECT_EQ(listing(*tar, "a/b/c"), std::vector<std::string>{"f"});
    for (const char* directory : {"a/", "a/b/", "a/b/c/"}) {
        SCOPED_TRACE(directory);
        EXPECT_TRUE(tar->isDir(directory));
        EXPECT_TRUE(tar->exists(directory));
        EXPECT_FALSE(tar->isFile(directory));
        EXPECT_FALSE(tar->isLink(directory));
        EXPECT_EQ(tar->size(directory), 0);
        EXPECT_TRUE(tar->currentIsDirectory());
        EXPECT_STREQ(tar->currentName().c_str(), directory);
    }
    // An implied directory has no header: its fields hold its name alone.
    ASSERT_TRUE(tar->isDir("a/b/c/"));
    EXPECT_EQ(std::string(tar->name().c_str()), "a/b/c/");
    EXPECT_EQ(std::string(tar->mode().c_str()), "");
    // The listing makes each name current, implied or not.
    ASSERT_TRUE(tar->openDir("a/b"));
    EXPECT_STREQ(tar->readDir().c_str(), "c/");
    EXPECT_TRUE(tar->currentIsDirectory());
    EXPECT_STREQ(tar->readDir().c_str(), "g");
    EXPECT_TRUE(tar->currentIsFile());
    tar->closeDir();
    // The real entry of a/b/ came after its members: it is the one read.
    ASSERT_TRUE(tar->isDir("a/b/"));
    EXPECT_EQ(std::string(tar->mode().c_str(), 7), "0000644");
    EXPECT_EQ(readEntry(*tar, "a/b/c/f"), "f");
    EXPECT_FALSE(tar->open("a/b/", false, 0));
    EXPECT_EQ(problems(*tar), "");
}

// A name of a great many components (from a pax record) implies as many
// directories without the reader running out of stack.
TEST_F(TarTest, AVeryDeepImpliedPath) {
    std::string directory;
    for (int i = 0; i < 20000; ++i) directory += "d/";
    // A pax record counts its own length.
    const std::string body = " path=" + directory + "f\n";
    std::string length = std::to_string(body.size());
    while (std::to_string(body.size() + length.size()) != length)
        length = std::to_string(body.size() + length.size());
    const std::string record = length + body;
    char size[16];
    std::snprintf(size, sizeof size, "%o", unsigned(record.size()));
    writeFile("deep.tar", header("px", 'x', size) + data(record) + header("x", '0', "1") +
                              data("f") + endBlocks());
    TarPtr tar = openArchive("deep.tar");
    EXPECT_EQ(listing(*tar, ""), std::vector<std::string>{"d/"}) << problems(*tar);
    EXPECT_TRUE(tar->isDir(directory.c_str()));
    EXPECT_EQ(listing(*tar, directory.c_str()), std::vector<std::string>{"f"});
    EXPECT_EQ(readEntry(*tar, (directory + "f").c_str()), "f");
}

// A tree many levels deep, stored by GNU tar with long names: every
// directory lists what GNU tar lists beneath it, in the archive's order.
TEST_F(TarTest, ADeepTreeIsListedAsGnuTarListsIt) {
    std::string directory = "t";
    for (int depth = 0; depth < 120; ++depth) {
        directory += "/d" + std::to_string(depth % 10);
        if (depth % 40 == 0 || depth == 119) {
            mustRun("mkdir -p " + directory);
            writeFile(directory + "/f", std::to_string(depth));
        }
    }
    for (const char* format : {"gnu", "pax"}) {
        SCOPED_TRACE(format);
        const std::string name = std::string(format) + ".tar";
        mustRun(std::string("tar --format=") + format + " -cf " + name + " t");
        std::map<std::string, std::vector<std::string>> members;
        std::istringstream names(run("tar -tf " + name));
        for (std::string line; std::getline(names, line);) {
            const size_t cut = line.rfind('/', line.size() - 2);
            const size_t start = cut == std::string::npos ? 0 : cut + 1;
            members[line.substr(0, start)].push_back(line.substr(start));
        }
        ASSERT_EQ(members.size(), 122u);  // the root, t/ and its 120 levels
        TarPtr tar = openArchive(name);
        for (const auto& [parent, children] : members)
            EXPECT_EQ(listing(*tar, parent.c_str()), children) << parent;
        EXPECT_EQ(readEntry(*tar, (directory + "/f").c_str()), "119");
        EXPECT_EQ(problems(*tar), "");
    }
}

// A name splits at its last "/" short of the final character: the
// directory keeps that "/", the rest keeps a final one.
TEST_F(TarTest, SplitNameCutsAtTheLastInnerSlash) {
    const struct {
        const char* name;
        const char* directory;
        const char* component;
        bool endsInSlash;
    } cases[] = {
        {"", "", "", false},
        {"a", "", "a", false},
        {"/", "", "/", true},
        {"a/", "", "a/", true},
        {"ab/", "", "ab/", true},
        {"/a", "/", "a", false},
        {"//", "/", "/", true},
        {"a//", "a/", "/", true},
        {"a/b", "a/", "b", false},
        {"a/b/", "a/", "b/", true},
        {"a/bc", "a/", "bc", false},
        {"ab/c/d", "ab/c/", "d", false},
        {"a/b/c/", "a/b/", "c/", true},
        {"a//b", "a//", "b", false},
    };
    for (const auto& c : cases) {
        RString directory = "stale", component = "stale";
        EXPECT_EQ(Tar::splitName(c.name, directory, component), c.endsInSlash) << c.name;
        EXPECT_STREQ(directory.c_str(), c.directory) << c.name;
        EXPECT_STREQ(component.c_str(), c.component) << c.name;
    }
}

// Some old writers summed the header as signed bytes; the archive may also
// end without its end blocks.
TEST_F(TarTest, SignedChecksumAndNoEndBlock) {
    std::string signedHeader = header("\xe9t\xe9", '0', "2");
    signedHeader.replace(148, 8, "        ");
    int sum = 0;
    for (char c : signedHeader) sum += static_cast<signed char>(c);
    char text[9];
    std::snprintf(text, sizeof text, "%06o", sum);
    signedHeader.replace(148, 7, std::string(text, 6) + '\0');
    writeFile("signed.tar", signedHeader + data("ok"));
    TarPtr tar = openArchive("signed.tar");
    EXPECT_EQ(listing(*tar, ""), std::vector<std::string>{"\xe9t\xe9"}) << problems(*tar);
    EXPECT_EQ(readEntry(*tar, "\xe9t\xe9"), "ok");
    EXPECT_EQ(problems(*tar), "");
}

TEST_F(TarTest, AnArchiveWithoutEntries) {
    writeFile("e.tar", endBlocks());
    writeFile("z.tar", "");
    for (const char* name : {"e.tar", "z.tar"}) {
        TarPtr tar = openArchive(name);
        // The root is there, empty, as the folder tar extracts into.
        EXPECT_EQ(listing(*tar, ""), std::vector<std::string>{}) << name;
        EXPECT_TRUE(tar->openDir("/")) << name;
        tar->closeDir();
        EXPECT_FALSE(tar->exists("a")) << name;
        EXPECT_EQ(problems(*tar), "") << name;
    }
}

// A file begins as an archive with a header whose checksum holds or with a
// block of NULs, as GNU tar tells one; asking leaves the reader where it
// was.
TEST_F(TarTest, WhatBeginsAsAnArchive) {
    std::string badChecksum = header("a", '0', "1");
    badChecksum[0] = 'b';
    const struct {
        const char* name;
        std::string bytes;
        bool archive;
    } cases[] = {
        {"empty", "", false},
        {"text", "a text file\n", false},
        {"short NULs", std::string(511, '\0'), false},
        {"one block of NULs", std::string(512, '\0'), true},
        {"end blocks", endBlocks(), true},
        {"a block of text", std::string(512, 'x'), false},
        {"a header", header("a", '0', "1") + data("x") + endBlocks(), true},
        {"a header alone", header("a", '0', "0"), true},
        {"a bad checksum", badChecksum + data("x") + endBlocks(), false},
    };
    for (const auto& c : cases) {
        writeFile("f.tar", c.bytes);
        TarPtr tar = openArchive("f.tar");
        EXPECT_EQ(tar->startsAsArchive(), c.archive) << c.name;
        if (c.archive && c.bytes.size() > 1024) {
            EXPECT_EQ(listing(*tar, ""), std::vector<std::string>{"a"}) << c.name;
            EXPECT_EQ(tar->startsAsArchive(), c.archive) << c.name;
            EXPECT_EQ(readEntry(*tar, "a"), "x") << c.name;
        }
    }
    EXPECT_FALSE(Tar().startsAsArchive());
}

// Headers that lie give a clear problem and never a huge allocation; the
// entries before them stay readable.
TEST_F(TarTest, HostileHeaders) {
    const std::string good = header("good", '0', "3") + data("abc");
    std::string badChecksum = header("bad", '0', "0");
    badChecksum[0] = 'B';
    std::string negative = header("neg", '0', "");
    negative[124] = char(0xff);
    fixChecksum(negative);
    struct Case {
        const char* name;
        std::string tail;
        const char* problem;
    } cases[] = {
        {"bad checksum", badChecksum + header("after", '0', "0"), "bad header checksum"},
        {"huge size", header("huge", '0', "77777777777") + data("x"), "past the end"},
        {"size past the end", header("short", '0', "2000") + data("x"), "past the end"},
        {"negative base-256 size", negative, "unreadable size"},
        {"long name past the end", header("././@LongLink", 'L', "77777777777") + data("n"),
         "past the end"},
        {"long name chain",
         header("././@LongLink", 'L', "2") + data("a") + header("././@LongLink", 'L', "2") +
             data("b") + header("x", '0', "0"),
         "repeated"},
        {"extension at the end", header("././@LongLink", 'L', "2") + data("a"), "extension"},
        {"truncated header", std::string(100, 'x'), "truncated header"},
        {"bad pax record", header("pax", 'x', "12") + data("99 path=x\n\n") + header("x", '0', "0"),
         "malformed pax record"},
        {"endless global headers",
         [] {
             std::string chain;
             for (int i = 0; i < 12; ++i) chain += header("g", 'g', "0");
             return chain + header("x", '0', "0");
         }(),
         "repeated"},
        {"sparse entry", header("sp", 'S', "1") + data("s") + header("next", '0', "0"), "not read"},
    };
    for (const Case& c : cases) {
        writeFile("h.tar", good + c.tail);
        TarPtr tar = openArchive("h.tar");
        std::vector<std::string> names = listing(*tar, "");
        ASSERT_FALSE(names.empty()) << c.name;
        EXPECT_EQ(names[0], "good") << c.name;
        EXPECT_EQ(readEntry(*tar, "good"), "abc") << c.name;
        EXPECT_NE(problems(*tar).find(c.problem), std::string::npos)
            << c.name << ": " << problems(*tar);
    }
}

// Damaged copies of real archives: every byte the reader trusts is
// checked, so reading whatever it finds never crashes or over-allocates.
TEST_F(TarTest, DamagedArchivesNeverBreakTheReader) {
    makeDir("d");
    writeFile("d/f", std::string(700, 'f'));
    mustRun("ln -s " + std::string(150, 'l') + " d/ln && mkdir -p d/" + std::string(120, 'n'));
    mustRun("tar --format=gnu -cf gnu.tar d && tar --format=pax -cf pax.tar d");
    uint32_t state = 7;
    for (const char* name : {"gnu.tar", "pax.tar"}) {
        const std::string original = readFile(name);
        for (int round = 0; round < 150; ++round) {
            std::string damaged = original;
            for (int hits = 0; hits < 4; ++hits) {
                state = state * 1103515245u + 12345u;
                const size_t at = (state >> 8) % 4096;
                damaged[at] = char(state >> 24);
            }
            if (round % 10 == 0) damaged.resize((state >> 4) % damaged.size());
            writeFile("damaged.tar", damaged);
            TarPtr tar = openArchive("damaged.tar");
            for (const std::string& top : listing(*tar, "")) {
                tar->isFile(top.c_str());
                for (const std::string& member : listing(*tar, top.c_str())) {
                    const std::string full = top + member;
                    RString target;
                    tar->readlink(full.c_str(), target);
                    if (tar->isFile(full.c_str())) {
                        EXPECT_LE(readEntry(*tar, full.c_str()).size(), damaged.size());
                    }
                }
            }
        }
    }
}

TEST_F(TarTest, ExtensionOrderAndPaxRecords) {
    const std::string longName = std::string(150, 'n');
    const std::string longLink = std::string(140, 'k');
    std::string kFirst = header("././@LongLink", 'K', "215") + data(longLink + '\0') +
                         header("././@LongLink", 'L', "227") + data(longName + '\0') +
                         header("", '2', "0");
    std::string pax = "14 path=p/q.r\n";
    std::string paxSize = "9 size=4\n";
    std::string archive = kFirst + header("px", 'x', "27") + data(pax + paxSize) +
                          header("ignored", '0', "0") + data("data") + endBlocks();
    writeFile("k.tar", archive);
    TarPtr tar = openArchive("k.tar");
    EXPECT_EQ(listing(*tar, ""), (std::vector<std::string>{longName, "p/"})) << problems(*tar);
    RString target;
    EXPECT_TRUE(tar->readlink(longName.c_str(), target));
    EXPECT_EQ(std::string(target.c_str()), longLink);
    EXPECT_EQ(listing(*tar, "p"), std::vector<std::string>{"q.r"});
    EXPECT_EQ(readEntry(*tar, "p/q.r"), "data");
}

TEST_F(TarTest, NormalisedNamesLoseDotComponentsAndDotDotEntries) {
    std::string archive = header("./", '5', "0") + header("./a", '0', "1") + data("a") +
                          header("./d/./b", '0', "1") + data("b") + header("../up", '0', "1") +
                          data("u") + header("d/../c", '0', "1") + data("c") +
                          header("./z", '0', "1") + data("z") + endBlocks();
    writeFile("dot.tar", archive);
    TarPtr tar = openArchive("dot.tar");
    tar->normaliseNames(true);
    // "d" has no entry of its own: the path of b implies it.
    EXPECT_EQ(listing(*tar, ""), (std::vector<std::string>{"a", "d/", "z"}));
    EXPECT_EQ(listing(*tar, "/d/"), std::vector<std::string>{"b"});
    EXPECT_EQ(readEntry(*tar, "/d/b"), "b");
    EXPECT_EQ(readEntry(*tar, "/z"), "z");
    EXPECT_EQ(problems(*tar),
              "entry \"../up\" has a \"..\" component: skipped\n"
              "entry \"d/../c\" has a \"..\" component: skipped\n");
}

// When every member is left out, the root is there all the same, empty.
TEST_F(TarTest, AnArchiveOfSkippedNamesHasAnEmptyRoot) {
    for (const std::string name : {"../x", "a/../../x", "./"}) {
        SCOPED_TRACE(name);
        const bool directory = name == "./";
        writeFile("up.tar",
                  (directory ? header(name, '5', "0") : header(name, '0', "1") + data("u")) +
                      endBlocks());
        TarPtr tar = openArchive("up.tar");
        tar->normaliseNames(true);
        EXPECT_EQ(listing(*tar, "/"), std::vector<std::string>{});
        EXPECT_EQ(problems(*tar),
                  directory ? "" : "entry \"" + name + "\" has a \"..\" component: skipped\n");
    }
}

TEST_F(TarTest, NamesWithDotDotAreKeptAsStored) {
    std::string archive = header("../up", '0', "1") + data("u") + header("a/../b", '0', "1") +
                          data("b") + endBlocks();
    writeFile("dd.tar", archive);
    TarPtr tar = openArchive("dd.tar");
    // Each name is filed under its stored path, and the directories of
    // those paths are implied.
    EXPECT_EQ(listing(*tar, ""), (std::vector<std::string>{"../", "a/"}));
    EXPECT_EQ(listing(*tar, "/a/"), std::vector<std::string>{"../"});
    EXPECT_EQ(listing(*tar, "/../"), std::vector<std::string>{"up"});
    EXPECT_EQ(problems(*tar),
              "entry \"../up\" has a \"..\" component\n"
              "entry \"a/../b\" has a \"..\" component\n");
    EXPECT_EQ(listing(*tar, "/a/../"), std::vector<std::string>{"b"});
    EXPECT_EQ(readEntry(*tar, "/a/../b"), "b");
    EXPECT_FALSE(tar->exists("b"));
}

TEST_F(TarTest, WrittenArchiveLayout) {
    {
        TarPtr tar = createArchive("w.tar");
        ASSERT_TRUE(tar->writable());
        EXPECT_EQ(tar->mkdir("d", 511), 0);
        ASSERT_TRUE(tar->open("d/f", true, 3));
        EXPECT_EQ(tar->write("xyz", 3), 3);
        EXPECT_TRUE(tar->close());
    }
    const std::string archive = readFile("w.tar");
    ASSERT_EQ(archive.size(), 20u * 512);
    EXPECT_EQ(archive.substr(0, 3), std::string("d/\0", 3));
    EXPECT_EQ(archive[156], '5');
    EXPECT_EQ(archive.substr(100, 8), std::string("   777 \0", 8));
    EXPECT_EQ(archive.substr(512 + 124, 12), "          3 ");
    EXPECT_EQ(archive[512 + 156], '0');
    EXPECT_EQ(archive.substr(1024, 4), std::string("xyz\0", 4));
    EXPECT_EQ(archive.find_first_not_of('\0', 1027), std::string::npos);
    EXPECT_EQ(run("tar -tvf w.tar | awk '{print $1, $3, $6}'"),
              "drwxrwxrwx 0 d/\n-rw-r--r-- 3 d/f\n");
}

TEST_F(TarTest, WrittenChecksumAndSize) {
    {
        TarPtr tar = createArchive("abc.tar");
        ASSERT_TRUE(tar->open("abc", true, 3));
        EXPECT_EQ(tar->write("xyz", 3), 3);
    }  // destruction closes the entry and ends the archive
    const std::string archive = readFile("abc.tar");
    ASSERT_EQ(archive.size(), 10240u);
    EXPECT_EQ(archive.substr(148, 8), std::string("  5427\0 ", 8));
    EXPECT_EQ(archive.substr(100, 8), std::string("100644 \0", 8));
    EXPECT_EQ(archive.substr(108, 8), std::string("     0 \0", 8));
    EXPECT_EQ(archive.substr(257, 8), std::string("ustar  \0", 8));
}

TEST_F(TarTest, EndOfArchiveFillsToTwentyBlocks) {
    struct Case {
        int dataBlocks;  // of one file entry, plus its header
        size_t total;
    } cases[] = {{17, 20 * 512}, {18, 20 * 512}, {19, 40 * 512}};
    for (const Case& c : cases) {
        {
            TarPtr tar = createArchive("n.tar");
            ASSERT_TRUE(tar->open("f", true, 512L * c.dataBlocks));
            std::string bytes(size_t(512 * c.dataBlocks), 'q');
            tar->write(bytes.data(), int(bytes.size()));
        }
        EXPECT_EQ(readFile("n.tar").size(), c.total) << c.dataBlocks;
    }
    { TarPtr untouched = createArchive("empty.tar"); }
    EXPECT_EQ(readFile("empty.tar").size(), 0u);
    writeFile("ro.tar", "");
    ::chmod(path("ro.tar").c_str(), 0644);
    {
        TarPtr readOnly = openArchive("ro.tar");
        EXPECT_FALSE(readOnly->writable());
        EXPECT_FALSE(readOnly->open("x", true, 0));
        EXPECT_EQ(readOnly->mkdir("x", 0755), -1);
    }
    EXPECT_EQ(readFile("ro.tar").size(), 0u);
}

TEST_F(TarTest, WrittenLongNameEntries) {
    struct Case {
        size_t length;
        const char* size;
        size_t textBlocks;
    } cases[] = {{100, nullptr, 0},
                 {101, "        146 ", 1},
                 {511, "       1000 ", 1},
                 {512, "       1001 ", 2}};
    for (const Case& c : cases) {
        const std::string name(c.length, 'n');
        {
            TarPtr tar = createArchive("long.tar");
            ASSERT_TRUE(tar->open(name.c_str(), true, 0));
        }
        const std::string archive = readFile("long.tar");
        if (!c.size) {
            EXPECT_EQ(archive.substr(0, 100), name);  // no NUL, no 'L' entry
            EXPECT_EQ(archive[156], '0');
            continue;
        }
        std::string lheader = archive.substr(0, 512);
        EXPECT_EQ(lheader[156], 'L') << c.length;
        EXPECT_EQ(lheader.substr(124, 12), c.size) << c.length;
        for (size_t i : {size_t(0), size_t(100), size_t(257)}) EXPECT_EQ(lheader[i], '\0') << i;
        EXPECT_EQ(archive.substr(512, c.length + 1), name + '\0');
        const std::string own = archive.substr(512 * (1 + c.textBlocks), 512);
        EXPECT_EQ(own[0], '\0') << c.length;
        EXPECT_EQ(own[156], '0') << c.length;
        TarPtr tar = openArchive("long.tar");
        EXPECT_TRUE(tar->isFile(name.c_str())) << c.length << problems(*tar);
    }
}

// GNU tar extracts what the writer stored: long names at the 100-byte
// boundary and around the 'L' block sizes, long link targets.
TEST_F(TarTest, GnuTarExtractsTheWritersArchive) {
    std::map<std::string, std::string> files;
    for (size_t length : {99, 100, 101, 511, 512, 513}) {
        // Components stay below the file system's 255-byte limit.
        std::string name = "t/";
        while (name.size() + 100 < length) name += std::string(99, char('a' + length % 26)) + "/";
        name += std::string(length - name.size(), 'z');
        files[name] = "content " + std::to_string(length);
    }
    files["t/empty"] = "";
    files["t/six"] = std::string(600, 'x');
    const std::string target100 = std::string(100, 'p');
    const std::string target101 = std::string(101, 'q');
    {
        TarPtr tar = createArchive("g.tar");
        ASSERT_EQ(tar->mkdir("t", 0755), 0);
        for (const auto& [name, content] : files) {
            ASSERT_TRUE(tar->open(name.c_str(), true, long(content.size())));
            if (!content.empty()) {
                EXPECT_EQ(tar->write(content.c_str()), int(content.size()));
            }
            tar->close();
        }
        EXPECT_EQ(tar->symlink(target100.c_str(), "t/l100"), 0);
        EXPECT_EQ(tar->symlink(target101.c_str(), "t/l101"), 0);
    }
    makeDir("out");
    mustRun("tar -xf g.tar -C out");
    for (const auto& [name, content] : files) EXPECT_EQ(readFile("out/" + name), content) << name;
    EXPECT_EQ(run("readlink out/t/l100"), target100 + "\n");
    EXPECT_EQ(run("readlink out/t/l101"), target101 + "\n");
    // And the reader reads its own archive back.
    TarPtr tar = openArchive("g.tar");
    // t/empty, t/six, 3 short names, 2 links, and the directories of the 3
    // long names
    EXPECT_EQ(listing(*tar, "t").size(), 10u);
    for (const auto& [name, content] : files) EXPECT_EQ(readEntry(*tar, name.c_str()), content);
    RString target;
    EXPECT_TRUE(tar->readlink("t/l101", target));
    EXPECT_EQ(std::string(target.c_str()), target101);
}

}  // namespace
