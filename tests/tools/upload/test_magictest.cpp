/*
 * Writes small rule files into a temporary folder, loads each into a MagicNumberTest and checks
 * which description it gives for chosen bytes. Rules are tried in file order and the first match
 * supplies the text; lines starting with ">" add to the match above them. The numbers expected
 * throughout are 0 for a match, 1 for a rule file that cannot be read, 6 for one with parse errors
 * and 7 for no match. Near the end the same rules language is compared with the system's file
 * program on real samples.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/upload/magictest.h"
#include "uploadtest.h"

namespace {

// Both helpers reduce a check to one string, so a table of cases can hold matches and failures
// alike: "#7" is a result, while "" is a match whose rule has no description.
class MagicTest : public UploadTempDir {
  protected:
    // Each call overwrites the same file "magic", so a test that loads twice keeps two testers but
    // only the later rules on disk.
    std::unique_ptr<MagicNumberTest> load(const std::string& rules) {
        writeFile("magic", rules);
        return std::make_unique<MagicNumberTest>(path("magic").c_str());
    }
    // The description, or "#<result>" when the test gives no description.
    static std::string describe(MagicNumberTest& magic, const std::string& data) {
        RString text;
        // The length is passed explicitly because many samples contain NUL bytes that must count
        // as data.
        int result = magic.test(data.data(), long(data.size()), text);
        return result == 0 ? std::string(text.c_str()) : "#" + std::to_string(result);
    }
};

TEST_F(MagicTest, LoadStatusAndMessages) {
    // A file of comments and empty lines is valid but holds no rules: loading gives 0, and then
    // any data ends in 7.
    auto comments = load("# one\n#two\n\n");
    EXPECT_EQ(comments->status(), 0);
    EXPECT_EQ(describe(*comments, "anything"), "#7");
    EXPECT_STREQ(comments->message().c_str(), "No match found in the magic file ");

    MagicNumberTest missing(path("none").c_str());
    EXPECT_EQ(missing.status(), 1);
    EXPECT_EQ(describe(missing, "x"), "#1");
    EXPECT_EQ(std::string(missing.message().c_str()), "Can't read magic file " + path("none"));

    // Leading blanks and tabs, a line of blanks, an unknown type and a sign.
    auto bad = load("0 string A a\n 0 string B b\n\t0 string C c\n   \n0 word x\n-1 byte 1 m\n");
    // Five of the six lines are errors: the leading blank, the leading tab, the line of blanks,
    // the type "word" and the sign. Only the rule for A is kept, yet testing "A" still gives 6,
    // since one bad line is enough to stop a tester from matching.
    EXPECT_EQ(bad->status(), 6);
    EXPECT_STREQ(bad->message().c_str(), "Parse error errs = 5");
    EXPECT_EQ(describe(*bad, "A"), "#6");
    EXPECT_EQ(bad->entryCount(), 1);
}

// Garbage as a magic file loads with errors and never breaks a test.
// Offsets at and past the data's end, up to the largest number a rule can
// name, match nothing (and compute no position past the data).
TEST_F(MagicTest, OffsetsAtTheDataEndAndBeyond) {
    // In "xxab" the rule at 3 sees only "b" and fails, so the one at 2 matches. In "xxxa" offset 3
    // leaves a single byte for a two-byte value. The huge offset is the largest signed 64-bit
    // number, where adding even a length of 1 would overflow.
    auto magic = load(
        "3 string ab at three\n"
        "2 string ab at two\n"
        "9223372036854775807 string ab far\n"
        "9223372036854775807 byte 0 far byte\n");
    EXPECT_EQ(magic->status(), 0);
    EXPECT_EQ(describe(*magic, "xxab"), "at two");
    EXPECT_EQ(describe(*magic, "xxxa"), "#7");
    EXPECT_EQ(describe(*magic, std::string(64, 'a')), "#7");
}

TEST_F(MagicTest, GarbageMagicFile) {
    std::string garbage;
    // A fixed seed and unsigned wraparound give the same garbage on every run, so a failure can be
    // repeated.
    uint32_t state = 12345;
    for (int i = 0; i < 65536; ++i) {
        state = state * 1103515245u + 12345u;
        const char pick = char(state >> 16);
        // The order of the choices matters: at 0, 77 and 91 the ">" wins over the line feed or
        // "%". The garbage thus starts with ">", which puts its first line inside the sgml section
        // opened just before it.
        garbage += (i % 7 == 0) ? '>' : (i % 11 == 0) ? '\n' : (i % 13 == 0) ? '%' : pick;
    }
    auto magic = load("0 sgml x X\n" + garbage);
    EXPECT_EQ(magic->status(), 6);
    EXPECT_LE(magic->message().length(), 79);
    EXPECT_EQ(describe(*magic, garbage.substr(0, 512)), "#6");
    // The value is 12 characters long, so the literal's NUL at offset 12 satisfies the
    // continuation. Both descriptions must come back as written, never run as formats.
    auto accepted = load("0 string %n%n%n%s%s%s %s%s%n\n>12 byte 0 %999d%n\n");
    EXPECT_EQ(describe(*accepted, std::string("%n%n%n%s%s%s\0", 13)), "%s%s%n;%999d%n");
}

TEST_F(MagicTest, TableHoldsTwoHundredFortyNineRules) {
    std::string rules;
    // Values repeat after 100 rules, so byte 7 fits r7, r107 and r207; the answer r7 shows that
    // the first one wins.
    for (int i = 0; i < 249; ++i)
        rules += "0 byte " + std::to_string(i % 100) + " r" + std::to_string(i) + "\n";
    auto full = load(rules);
    EXPECT_EQ(full->status(), 0);
    EXPECT_EQ(full->entryCount(), 249);
    EXPECT_EQ(describe(*full, std::string(1, char(7))), "r7");
    // The 250th rule is refused as one parse error and the table stays at 249, but the tester as a
    // whole now reports 6.
    auto over = load(rules + "0 byte 1 one too many\n");
    EXPECT_EQ(over->status(), 6);
    EXPECT_EQ(over->entryCount(), 249);
    EXPECT_STREQ(over->message().c_str(), "Parse error errs = 1");
}

TEST_F(MagicTest, NumbersAreLittleEndianAndSigned) {
    // 258 is 0x0102, stored as 02 01. In the last rule \x takes all the hex digits that follow, so
    // \x414 keeps the low byte 0x14; \101 is A, an escaped blank stays in the value, \q is plain
    // q, and \xg, having no digit, is xg.
    auto magic = load(
        "0 short 258 short258\n"
        "0 byte&0x80 high bit\n"
        "4 long 0x01020304 long at four\n"
        "0 byte <-100 very negative\n"
        "0 byte >100 large\n"
        "0 string \\x3a\\x414\\101\\t\\ \\q\\xg escapes\n");
    // Bytes are signed: 0x80 is -128 and would also pass "<-100", but the mask rule comes first.
    // 0x65 is 101 and passes ">100", 0x64 is exactly 100 and does not. With 7 bytes the long at 4
    // has only three left and cannot match. The ":\x14" literal is split so that the compiler does
    // not read the A as another hex digit.
    struct Case {
        std::string data;
        const char* expected;
    } cases[] = {
        {std::string("\x02\x01", 2), "short258"},
        {std::string("\x01\x02", 2), "#7"},
        {std::string("\x80", 1), "high bit"},
        {std::string("\xff", 1), "high bit"},
        {std::string("\x7f", 1), "large"},
        {std::string("\x00", 1), "#7"},
        {std::string("\x65", 1), "large"},
        {std::string("\x64", 1), "#7"},
        {std::string("\x00\x00\x00\x00\x04\x03\x02\x01", 8), "long at four"},
        {std::string("\x00\x00\x00\x00\x04\x03\x02", 7), "#7"},
        {std::string("\x00\x00\x00", 3), "#7"},
        {std::string(":\x14"
                     "A\t qxg",
                     8),
         "escapes"},
        {std::string(":\x14"
                     "A\t qyg",
                     8),
         "#7"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(*magic, c.data), c.expected) << c.data;
}

TEST_F(MagicTest, StringsAndRelations) {
    const std::string forty(40, 'L');
    // Of the forty L's, 31 are compared and eight head the description. The "=" is a relation and
    // not part of the value, so the message shows only the d's. The value "end\" ends in a lone
    // backslash, which is dropped.
    auto magic = load(
        "0\tstring\tGIF87\tGIF image\n"
        "0 string " +
        forty +
        " long value\n"
        "0 string >y after y\n"
        "0 string <B before B\n"
        "0 string &A never\n"
        "2 string end\\\n"
        "0 string =" +
        std::string(60, 'd') + "\n");
    // An over-long value is shortened with a message, not counted as an error, so the rules stay
    // usable.
    EXPECT_EQ(magic->status(), 0);
    // The message of the last over-long value stays.
    EXPECT_EQ(std::string(magic->message().c_str()), "String too long: " + std::string(60, 'd'));
    EXPECT_EQ(describe(*magic, "GIF87a..."), "GIF image");
    EXPECT_EQ(describe(*magic, "GIF8"), "#7");
    // Only the first 31 bytes of a longer value are compared; the rest of
    // the value becomes the description.
    EXPECT_EQ(describe(*magic, std::string(31, 'L') + "different"), "LLLLLLLL long value");
    EXPECT_EQ(describe(*magic, std::string(30, 'L')), "#7");
    EXPECT_EQ(describe(*magic, "z"), "after y");
    EXPECT_EQ(describe(*magic, "A"), "before B");
    // The rule at offset 2 matches without a description, hence an empty text and not "#7".
    EXPECT_EQ(describe(*magic, "BBend"), "");
    EXPECT_EQ(describe(*magic, "y"), "#7");  // y, neither greater nor less than itself
}

TEST_F(MagicTest, ContinuationsAndTheTextLimit) {
    const std::string fifty(50, 'F');
    auto magic = load(
        "0 string AB top\n"
        ">4 byte 1 one\n"
        ">5 byte 2 two\n"
        "0 string X " +
        fifty +
        "\n"
        ">1 byte 0 " +
        fifty +
        "\n"
        ">1 byte 0 " +
        fifty +
        "XX\n"
        "0 string Y " +
        std::string(40, 'y') +
        "\n"
        ">1 byte 0 " +
        std::string(40, 'z') +
        "\n"
        ">1 byte 0 " +
        std::string(40, 'w') + "\n");
    EXPECT_EQ(describe(*magic, std::string("AB..\x01\x02", 6)), "top;one;two");
    // Continuations are judged one by one: the first fails on byte 0, the second still adds its
    // text.
    EXPECT_EQ(describe(*magic, std::string("AB..\x00\x02", 6)), "top;two");
    EXPECT_EQ(describe(*magic, "AB.."), "top");
    // Descriptions are cut to 50; what does not fit into 99 is dropped.
    EXPECT_EQ(describe(*magic, std::string("X\0", 2)), fifty + ";;");
    // 40 + 1 + 40 + 1 makes 82 characters; another 40 would pass 99, so the text is left out but
    // its separator stays.
    EXPECT_EQ(describe(*magic, std::string("Y\0", 2)),
              std::string(40, 'y') + ";" + std::string(40, 'z') + ";");
    Array<RString> parts;
    // The array form lists just the descriptions that fit, so the dropped third one leaves no
    // empty entry.
    EXPECT_EQ(magic->test("Y\0", 2, parts), 0);
    ASSERT_EQ(parts.count(), 2);
    EXPECT_EQ(std::string(parts[1].c_str()), std::string(40, 'z'));
    // A failed test empties the array from the call before, and its result also becomes the
    // status.
    EXPECT_EQ(magic->test("", 0, parts), 7);
    EXPECT_EQ(parts.count(), 0);
    EXPECT_EQ(magic->status(), 7);
}

// Descriptions are formats only when they fit the value; hostile ones are
// printed as they stand.
TEST_F(MagicTest, DescriptionFormats) {
    // A description is formatted when it has one conversion that suits the value: %s for strings,
    // %d or %c for bytes. %s prints from the rule's offset up to the line feed, so the matched
    // "A1" appears again. Two conversions, a star, a length letter or a huge width leave the text
    // as it stands.
    auto magic = load(
        "0 string A1 v=%s!\n"
        "0 string A2 %s%s%s%n\n"
        "0 string A3 %d of a string\n"
        "0 byte 66 byte %d, hex %x\n"
        "0 byte 67 byte %03d at 100%%\n"
        "0 byte 68 %9999999d\n"
        "0 byte 69 %*d\n"
        "0 byte 70 %ld\n"
        "0 byte 71 %n\n"
        "0 byte 72 %s\n"
        "0 byte 73 100%%\n"
        "0 byte 74 trailing %\n"
        "99999999999 string x far away\n"
        "0 byte 75 %c!\n");
    struct Case {
        std::string data;
        const char* expected;
    } cases[] = {
        {"A1 text\nnext line", "v=A1 text!"},
        {"A2", "%s%s%s%n"},
        {"A3", "%d of a string"},
        {"B", "byte %d, hex %x"},
        {"C", "byte 067 at 100%"},
        {"D", "%9999999d"},
        {"E", "%*d"},
        {"F", "%ld"},
        {"G", "%n"},
        {"H", "%s"},
        {"I", "100%"},
        {"J", "trailing %"},
        {"K", "K!"},
        {"x", "#7"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(*magic, c.data), c.expected) << c.data;
}

TEST_F(MagicTest, SgmlAndIndexRules) {
    auto magic = load(
        "0 string %PDF PDF document\n"
        "0 sgml <x HTML\n"
        ">html html\n"
        "# a comment inside the section\n"
        ">head html\n"
        ">body html\n"
        "\n"
        ">chapter docbook\n"
        ">para docbook\n"
        "0 index {x Index file\n"
        "0 string %!PS PostScript\n");
    EXPECT_EQ(magic->status(), 0) << magic->message().c_str();
    // The tags of the sgml section are not entries of their own, and neither the comment nor the
    // empty line closes the section.
    EXPECT_EQ(magic->entryCount(), 4);
    // "<x" reads as the relation '<' and the value x.
    EXPECT_EQ(describe(*magic, "<HTML><BODY>hi</BODY></HTML>"), "x;html");
    // Two tags with the same description give it once; in the next check html and para disagree,
    // so nothing matches. Tag names are compared without regard to case.
    EXPECT_EQ(describe(*magic, "<chapter><para>x</para>"), "x;docbook");
    EXPECT_EQ(describe(*magic, "<html><para>"), "#7");
    // For an index rule the value itself is the answer and is not searched for in the data, as
    // "{xx" shows. White space around the brace is skipped.
    EXPECT_EQ(describe(*magic, "{ cat dog }"), "{x");
    EXPECT_EQ(describe(*magic, "\t{\n\r file"), "{x");
    EXPECT_EQ(describe(*magic, "{ dog }"), "#7");
    EXPECT_EQ(describe(*magic, "{xx"), "#7");
    EXPECT_EQ(describe(*magic, "{ "), "#7");
    EXPECT_EQ(describe(*magic, "%!PS-Adobe"), "PostScript");
}

TEST_F(MagicTest, ProcessWideTester) {
    writeFile("magic", "0 string QQ from the current directory\n");
    char* saved = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    // Dropping the shared tester makes the next call build a new one, which reads "magic" from the
    // current directory; that is why the test changes directory first.
    MagicNumberTest::instance(nullptr);
    MagicNumberTest* made = MagicNumberTest::instance();
    // The old directory is restored before any check that could leave the test early, so later
    // tests do not run from a temporary folder. The tester keeps working because its rules are
    // already loaded.
    EXPECT_EQ(::chdir(saved), 0);
    std::free(saved);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(MagicNumberTest::instance(), made);
    EXPECT_EQ(describe(*made, "QQ"), "from the current directory");
    auto* other = new MagicNumberTest(path("none").c_str());
    MagicNumberTest::instance(other);
    EXPECT_EQ(MagicNumberTest::instance()->status(), 1);
    // Clears the tester bound to this test's missing file so that it does not serve later callers
    // in the process.
    MagicNumberTest::instance(nullptr);
}

// The program file(1) as a second opinion on files made by real programs.
TEST_F(MagicTest, AgreesWithFileOnRealSamples) {
    // A tar header has "ustar" at offset 257, and byte 4 of an ELF file tells 32-bit from 64-bit.
    auto magic = load(
        "0 string \\037\\213 gzip compressed data\n"
        "257 string ustar tar archive\n"
        "0 string \\177ELF ELF\n"
        ">4 byte 1 32-bit\n"
        ">4 byte 2 64-bit\n"
        "0 string \\x89PNG PNG image data\n"
        "0 string %!PS PostScript document\n"
        "0 string #!/bin/sh shell script\n"
        "0 string PK\\003\\004 Zip archive\n"
        "0 sgml html text\n"
        ">html HTML\n"
        ">body HTML\n"
        ">head HTML\n");
    writeFile("page.html", "<html><head><title>t</title></head><body><p>x</p></body></html>\n");
    writeFile("doc.ps", "%!PS-Adobe-3.0\n%%Title: x\nshowpage\n");
    writeFile("script", "#!/bin/sh\necho hello\n");
    writeFile("plain.txt", "just some words\n");
    mustRun("gzip -c page.html > page.gz");
    mustRun("tar -cf sample.tar page.html");
    mustRun("cp /bin/true elf");
    // A picture of one grey pixel built by hand, with correct chunk checksums, so that no image
    // library is needed.
    mustRun(
        "python3 -c \"import zlib,struct\n"
        "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
        "raw=b'\\x00\\xff'\n"
        "png=b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',1,1,8,0,0,0,0))"
        "+chunk(b'IDAT',zlib.compress(raw))+chunk(b'IEND',b'')\n"
        "open('image.png','wb').write(png)\"");
    mustRun("python3 -c \"import zipfile; zipfile.ZipFile('z.zip','w').writestr('a','b')\"");
    // The sgml section returns its "HTML" in lower case after its own value, hence "html;html".
    struct Sample {
        const char* file;
        const char* ours;
        const char* theirs;
    } samples[] = {
        {"page.gz", "gzip compressed data", "gzip compressed data"},
        {"sample.tar", "tar archive", "tar archive"},
        {"elf", "ELF;64-bit", "ELF 64-bit"},
        {"image.png", "PNG image data", "PNG image data"},
        {"doc.ps", "PostScript document", "PostScript document"},
        {"script", "shell script", "shell script"},
        {"z.zip", "Zip archive", "Zip archive"},
        {"page.html", "html;html", "HTML document"},
        // No rule speaks for plain text: here the two must differ.
        {"plain.txt", "#7", "ASCII text"},
    };
    for (const Sample& s : samples) {
        // The first 512 bytes reach past every offset used by these rules, the tar mark included.
        const std::string content = readFile(s.file).substr(0, 512);
        EXPECT_EQ(describe(*magic, content), s.ours) << s.file;
        const std::string theirs = run(std::string("LC_ALL=C file -b ") + s.file);
        // Only a part of the other program's answer is looked for, since it adds details of its
        // own.
        EXPECT_NE(theirs.find(s.theirs), std::string::npos) << s.file << ": " << theirs;
    }
}

}  // namespace
