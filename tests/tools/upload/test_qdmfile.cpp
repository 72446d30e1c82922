/*
 * Checks that Quendle meta information files and the file streams behave the same on disk and
 * inside a tar archive. An empty TarPtr sends a call to the file system, a filled one to an entry
 * of that archive. The tests write through one side and check through another: raw bytes, the
 * system's tar, or the matching reader. Archives are written inside a block of their own, so the
 * writing handle is gone before anything reads the file.
 */
#include <fcntl.h>

#include <string>

#include "tools/upload/qdmfile.h"
#include "tools/upload/tfilestream.h"
#include "uploadtest.h"

namespace {

// The empty line is part of the header: without it a file is refused, even when its first line is
// right.
const std::string kHeader = "Quendle Meta Information/1.0\n\n";

// Copies in index order, so the comparisons below also check the sorting and that near-duplicates
// are kept.
std::vector<std::string> items(const SortedArray<RString>& set) {
    std::vector<std::string> out;
    for (int i = 0; i < set.count(); ++i) out.push_back(set[i].c_str());
    return out;
}

class QdmTest : public UploadTempDir {};

TEST_F(QdmTest, ReadsTheTextAfterTheHeader) {
    struct Case {
        const char* name;
        std::string content;
        bool ok;
        const char* text;
    } cases[] = {
        {"records", kHeader + "Title=en:Home\nAuthor=me\n", true, "Title=en:Home\nAuthor=me\n"},
        {"header only", kHeader, true, ""},
        {"crlf", "Quendle Meta Information/1.0\r\n\r\nA=1\r\nB=x\ry\r\n", true, "A=1\nB=x\ry\n"},
        {"no empty line", "Quendle Meta Information/1.0\nA=1\n", false, "unchanged"},
        {"other case", "quendle Meta Information/1.0\n\nA=1\n", false, "unchanged"},
        {"trailing blank", "Quendle Meta Information/1.0 \n\nA=1\n", false, "unchanged"},
        {"empty file", "", false, "unchanged"},
    };
    for (const Case& c : cases) {
        writeFile("f.qdm", c.content);
        // Set afresh for each case: a refused file must leave the caller's text alone, while a
        // bare header must replace it with an empty one. In the crlf case only a CR before a LF
        // goes, so "x\ry" keeps its own.
        RString text = "unchanged";
        EXPECT_EQ(readQdm(path("f.qdm").c_str(), text, TarPtr()), c.ok) << c.name;
        EXPECT_STREQ(text.c_str(), c.text) << c.name;
    }
    RString text;
    EXPECT_FALSE(readQdm(path("missing.qdm").c_str(), text, TarPtr()));
}

TEST_F(QdmTest, SplitsRecords) {
    SortedArray<RString> records;
    // The empty line that ends a record stays with it. So the first B=1 is "B=1\n\n" and the last,
    // at the end of the file, is "B=1\n": two different records, the shorter sorted first.
    writeFile("l.qdm", kHeader + "B=1\n\nA=2\n\nB=1\n");
    ASSERT_TRUE(readQdmList(path("l.qdm").c_str(), records, TarPtr()));
    EXPECT_EQ(items(records), (std::vector<std::string>{"A=2\n\n", "B=1\n", "B=1\n\n"}));
    records.clear();
    // A run of empty lines makes no empty records: one stays with A=1, the others are dropped.
    writeFile("l.qdm", kHeader + "A=1\n\n\n\nB=2\n");
    ASSERT_TRUE(readQdmList(path("l.qdm").c_str(), records, TarPtr()));
    EXPECT_EQ(items(records), (std::vector<std::string>{"A=1\n\n", "B=2\n"}));
    records.clear();
    // A list without records is a valid file, so the read succeeds with a count of 0.
    writeFile("l.qdm", kHeader);
    ASSERT_TRUE(readQdmList(path("l.qdm").c_str(), records, TarPtr()));
    EXPECT_EQ(records.count(), 0);
}

TEST_F(QdmTest, WritesAndReadsBackOnDiskAndInAnArchive) {
    SortedArray<RString> records;
    records.insert("Name=a\nTitle=en:A\n");
    records.insert("Name=b\n");
    {
        TarPtr tar(new Tar(path("m.tar").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
        EXPECT_TRUE(writeQdm("doc.html.qdm", "Title=en:Doc\n", tar));
        EXPECT_TRUE(writeQdm("bad.qdm", "x", tar));
        EXPECT_TRUE(writeQdmList("list.qdm", records, tar));
        // Entries written from here on get the folder in their name: in.qdm unpacks as sub/in.qdm.
        tar->chdir("sub");
        EXPECT_TRUE(writeQdm("in.qdm", "A=1\n", tar));
    }
    EXPECT_TRUE(writeQdmList(path("list.qdm").c_str(), records, TarPtr()));
    // The writer puts an empty line between records but none after the last.
    EXPECT_EQ(readFile("list.qdm"), kHeader + "Name=a\nTitle=en:A\n\nName=b\n");
    mustRun("mkdir out && tar -xf m.tar -C out");
    EXPECT_EQ(readFile("out/doc.html.qdm"), kHeader + "Title=en:Doc\n");
    EXPECT_EQ(readFile("out/list.qdm"), readFile("list.qdm"));
    EXPECT_EQ(readFile("out/sub/in.qdm"), kHeader + "A=1\n");

    // A bad side file in the archive leaves the archive usable for the next.
    writeFile("bad.qdm", "no header\n");
    writeFile("good.qdm", kHeader + "G=1\n");
    mustRun("tar -cf r.tar bad.qdm good.qdm list.qdm");
    // One handle serves all the lookups below, including those after a refused entry and after a
    // name that is not there.
    TarPtr tar(new Tar(path("r.tar").c_str(), O_RDONLY, 0));
    RString text;
    EXPECT_FALSE(readQdm("bad.qdm", text, tar));
    EXPECT_TRUE(readQdm("good.qdm", text, tar));
    EXPECT_STREQ(text.c_str(), "G=1\n");
    EXPECT_FALSE(readQdm("missing.qdm", text, tar));
    SortedArray<RString> back;
    EXPECT_TRUE(readQdmList("list.qdm", back, tar));
    // Reading back is not an exact inverse of the insert: the first record now carries the
    // separating empty line.
    EXPECT_EQ(items(back), (std::vector<std::string>{"Name=a\nTitle=en:A\n\n", "Name=b\n"}));
}

class StreamTest : public UploadTempDir {};

TEST_F(StreamTest, InStreamSamplesOnlyWhatIsAsked) {
    writeFile("small", std::string(100, 's'));
    // The letter changes at byte 512, so a sample that is one byte too long would show a 'b'.
    writeFile("large", std::string(512, 'a') + std::string(1488, 'b'));
    writeFile("empty", "");
    {
        TFileInStream in(path("small").c_str(), TarPtr(), false, 512);
        EXPECT_TRUE(in.good());
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, std::string(100, 's'));
        // The iterators above read the buffer directly and set no state on the stream; it is this
        // get() that sets eof.
        EXPECT_EQ(in.get(), EOF);
        EXPECT_TRUE(in.eof());
    }
    {
        TFileInStream in(path("large").c_str(), TarPtr(), false, 512);
        EXPECT_TRUE(in.good());
        EXPECT_EQ(in.content(), std::string(512, 'a'));
    }
    {
        TFileInStream in(path("large").c_str(), TarPtr(), false);
        EXPECT_EQ(in.content().size(), 2000u);
    }
    {
        // An empty file is good with no content, unlike a missing one, which fails.
        TFileInStream in(path("empty").c_str(), TarPtr(), false, 512);
        EXPECT_TRUE(in.good());
        EXPECT_EQ(in.content(), "");
    }
    TFileInStream missing(path("missing").c_str(), TarPtr(), false, 512);
    EXPECT_TRUE(missing.fail());
}

// A FIFO is no side file and has no content to sample: both readers
// refuse it at once instead of waiting for a writer.
TEST_F(StreamTest, AFifoIsNeitherASideFileNorAContent) {
    ASSERT_EQ(::mkfifo(path("x.html.qdm").c_str(), 0644), 0);
    RString text = "unchanged";
    EXPECT_FALSE(readQdm(path("x.html.qdm").c_str(), text, TarPtr()));
    EXPECT_STREQ(text.c_str(), "unchanged");
    SortedArray<RString> records;
    EXPECT_FALSE(readQdmList(path("x.html.qdm").c_str(), records, TarPtr()));
    TFileInStream in(path("x.html.qdm").c_str(), TarPtr(), false, 512);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(in.content(), "");
}

TEST_F(StreamTest, ArchiveEntriesInAndOut) {
    {
        TarPtr tar(new Tar(path("s.tar").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
        { TFileOutStream nothing("zero", tar, true); }
        TFileOutStream six("six", tar, true);
        six << std::string(600, 'x');
        EXPECT_TRUE(six.close());
        // Only the first close() reports success; a second one returns false.
        EXPECT_FALSE(six.close());
        {
            // Left without close() on purpose: the destructor has to finish the entry, with its
            // size of 4, before the next one is added.
            TFileOutStream dropped("unclosed", tar, true);
            dropped << "kept";
        }
        EXPECT_EQ(tar->symlink("six", "ln"), 0);
        EXPECT_EQ(tar->mkdir("dir", 0755), 0);
    }
    const std::string archive = readFile("s.tar");
    // zero: one header; six: header and two data blocks, the second padded.
    EXPECT_EQ(archive.substr(512 + 124, 12), "       1130 ");
    // The header of zero takes bytes 0 to 511 and that of six 512 to 1023. Its 600 bytes (octal
    // 1130) end at 1624, and 424 zero bytes fill the second block up to 2048, where the next
    // header starts.
    EXPECT_EQ(archive.substr(1024, 600), std::string(600, 'x'));
    EXPECT_EQ(archive.substr(1624, 424), std::string(424, '\0'));
    EXPECT_EQ(archive.substr(2048, 8), std::string("unclosed", 8));
    EXPECT_EQ(run("tar -tvf s.tar | awk '{print $3, $6}'"),
              "0 zero\n600 six\n4 unclosed\n0 ln\n0 dir/\n");

    TarPtr tar(new Tar(path("s.tar").c_str(), O_RDONLY, 0));
    TFileInStream sample("six", tar, true, 512);
    EXPECT_TRUE(sample.good());
    EXPECT_EQ(sample.content(), std::string(512, 'x'));
    TFileInStream whole("unclosed", tar, true);
    EXPECT_EQ(whole.content(), "kept");
    // This entry lies before the two already read, so a lookup must also find what is behind the
    // current position.
    TFileInStream zero("zero", tar, true, 512);
    EXPECT_TRUE(zero.good());
    EXPECT_EQ(zero.content(), "");
    // The link and the folder exist in the archive but hold no data of their own, so they fail as
    // a missing name does.
    for (const char* name : {"missing", "ln", "dir/"}) {
        TFileInStream in(name, tar, true, 512);
        EXPECT_TRUE(in.fail()) << name;
    }
}

TEST_F(StreamTest, OutStreamOnDisk) {
    // The mode checked below depends on the process's umask, so it is fixed here and put back
    // afterwards.
    const mode_t old = ::umask(022);
    {
        TFileOutStream out(path("d.txt").c_str(), TarPtr(), false);
        out << "line\n";
    }
    ::umask(old);
    EXPECT_EQ(readFile("d.txt"), "line\n");
    struct stat status;
    ASSERT_EQ(::stat(path("d.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    // The folders do not exist; writing is still allowed, and close() is where the caller learns
    // of the failure.
    TFileOutStream nowhere(path("no/such/dir").c_str(), TarPtr(), false);
    nowhere << "x";
    EXPECT_FALSE(nowhere.close());
}

}  // namespace
