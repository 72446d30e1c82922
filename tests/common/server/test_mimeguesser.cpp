/*
 * Builds small byte samples of several formats and checks which MIME type and encoding MimeGuesser
 * gives for them. The type name passed along selects the formats considered and the fallback; the
 * leading bytes then decide within that group and reveal compression. The Samples fixture writes
 * the bytes to a temporary directory, so that gzip and compress can pack them and the file program
 * can give a second opinion, which each case must match or expressly contradict. The other tests
 * need no files: they try short and damaged input, the different forms of guess() and a replaced
 * shared instance.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/server/mimeguesser.h"
#include "support/bytes.h"

namespace {

struct Guess {
    std::string mime;
    std::string encoding;
};

Guess guess(const std::string& bytes, const char* typeName) {
    // Both results start with a value that no case expects, so a guess that left one of them unset
    // would fail, even where the encoding should come back empty.
    RString mime("stale"), encoding("stale");
    EXPECT_TRUE(MimeGuesser::instance().guess(rs(bytes), typeName, mime, encoding));
    return {str(mime), str(encoding)};
}

// Writes the low byte first on every host, as RIFF files need: 16 becomes 10 00 00 00 in hex.
std::string le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
    return out;
}
// The braces build a string of exactly two characters, zero bytes included: 8000 is 0x1f40 and
// gives 40 1f.
std::string le16(uint16_t v) {
    return std::string{char(v & 0xff), char(v >> 8)};
}

// Small but well-formed samples of the formats, as their programs write them.
std::string jfifJpeg() {
    // The lengths are given because the literals contain zero bytes, at which a plain conversion
    // to std::string would stop. A wrong count would cut the sample or read past the literal.
    // "JFIF" stands at byte 6, where the guesser looks for it.
    return std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
           std::string("\xff\xdb\x00\x43\x00", 5) + std::string(64, '\x01') +
           std::string("\xff\xd9", 2);
}
std::string exifJpeg() {
    // The literal is broken before "Exif" because a hex escape takes in every hex digit that
    // follows, and 'E' is one: "\x16E" would be a single escape.
    return std::string(
               "\xff\xd8\xff\xe1\x00\x16"
               "Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00",
               26) +
           std::string("\xff\xd9", 2);
}
std::string gif(const char* version) {
    // version is the whole signature of six characters; the two numbers after it are width and
    // height.
    return std::string(version) + le16(1) + le16(1) +
           std::string("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9) +
           std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 16);
}
std::string tiff(bool bigEndian) {
    // The first two letters state the byte order, and the number 42 after them is stored in that
    // order: 00 2a for MM, 2a 00 for II.
    return bigEndian ? std::string("MM\x00\x2a\x00\x00\x00\x08\x00\x00", 10)
                     : std::string("II\x2a\x00\x08\x00\x00\x00\x00\x00", 10);
}
std::string png() {
    return std::string(
        "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00",
        29);
}
std::string wav() {
    const std::string fmt =
        "fmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8);
    const std::string data = "data" + le32(4) + std::string(4, '\x80');
    // A RIFF size leaves out its own eight bytes of tag and size. Here it is 4 for "WAVE", 24 for
    // the format chunk and 12 for the data, so 40 in a file of 48 bytes.
    return "RIFF" + le32(uint32_t(4 + fmt.size() + data.size())) + "WAVE" + fmt + data;
}
std::string avi() {
    // The sizes nest: the chunk takes 8 + 56 = 64 bytes, its list states 4 + 64 = 68, and the
    // outer size is 4 + 76 = 80.
    const std::string avih = "avih" + le32(56) + std::string(56, '\0');
    const std::string hdrl = "LIST" + le32(uint32_t(4 + avih.size())) + "hdrl" + avih;
    return "RIFF" + le32(uint32_t(4 + hdrl.size())) + "AVI " + hdrl;
}
std::string au() {
    return std::string(
               ".snd\x00\x00\x00\x18\x00\x00\x00\x04\x00\x00\x00\x02\x00\x00\x1f\x40\x00\x00\x00"
               "\x01",
               24) +
           "abcd";
}
const char* kPostScript =
    "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\nnewpath 0 0 moveto 10 10 lineto stroke\nshowpage\n";
const char* kVrml = "#VRML V2.0 utf8\nShape { geometry Box { } }\n";
const char* kPdf =
    "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
const char* kHtml =
    "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>Hello</p></body></html>\n";
const char* kText = "Plain words of text, several lines of them.\nAnother line.\n";

// Every test of this fixture gets a directory of its own, removed with its contents afterwards.
class Samples : public ::testing::Test {
  protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp() writes the final name over
        // the X's.
        char pattern[] = "/tmp/qd_mime_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before another program opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The file compressed by a real gzip or compress.
    std::string squeezed(const std::string& path, const char* program, const char* suffix) {
        // With -c the program writes to its standard output and leaves the input in place, so one
        // sample can be packed twice and also be tested unpacked. A missing program shows up as a
        // nonzero status.
        const std::string out = path + suffix;
        EXPECT_EQ(
            std::system((std::string(program) + " -c '" + path + "' > '" + out + "'").c_str()), 0);
        return out;
    }
    static std::string fileSays(const std::string& path) {
        // With these options the output is the bare type and a line end, which is stripped below
        // so that the strings can be compared.
        FILE* pipe = popen(("file --brief --mime-type '" + path + "'").c_str(), "r");
        if (!pipe) return "popen failed";
        char line[256] = {};
        const bool got = fgets(line, sizeof line, pipe) != nullptr;
        pclose(pipe);
        std::string out = got ? line : "";
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

    std::string dir_;
};

TEST_F(Samples, AgreesWithFileExceptWhereTheTypeNameDecides) {
    // These two are written ahead of the table because several rows use their paths, both plain
    // and packed.
    const std::string ps = write("a.ps", kPostScript);
    const std::string vrml = write("a.wrl", kVrml);
    struct Case {
        std::string path;
        const char* typeName;
        std::string mime, encoding;
        // Empty: file names the same type. Else why ours differs.
        const char* differs;
    };
    // The files are created while the table is being filled. They share one directory, so each
    // name must be used once.
    const Case cases[] = {
        {write("a.jpg", jfifJpeg()), "Image", "image/jpeg", "", ""},
        {write("a.gif", gif("GIF89a")), "Image", "image/gif", "", ""},
        {write("b.gif", gif("GIF87a")), "Image", "image/gif", "", ""},
        {write("le.tif", tiff(false)), "Image", "image/tiff", "", ""},
        {write("be.tif", tiff(true)), "Image", "image/tiff", "", ""},
        {ps, "PostScript", "application/postscript", "", ""},
        {write("a.wav", wav()), "Sound", "audio/x-wav", "", ""},
        {write("a.avi", avi()), "Movie", "video/x-msvideo", "", ""},
        {write("exif.jpg", exifJpeg()), "Image", "application/octet-stream", "",
         "only JFIF JPEGs are recognised; an Exif JPEG has no JFIF at byte 6"},
        {write("a.png", png()), "Image", "application/octet-stream", "",
         "PNG is not among the image formats"},
        {squeezed(ps, "gzip", ".gz"), "PostScript", "application/postscript", "x-gzip",
         "the compression is the encoding, the type stays PostScript"},
        {squeezed(ps, "compress", ".Z"), "PostScript", "application/postscript", "x-compress",
         "the compression is the encoding, the type stays PostScript"},
        {write("a.pdf", kPdf), "PostScript", "application/postscript", "",
         "every PostScript document is PostScript whatever its bytes"},
        {vrml, "Scene", "x-world/x-vrml", "", "the older name of the VRML type"},
        {squeezed(vrml, "gzip", ".gz"), "Scene", "x-world/x-vrml", "x-gzip",
         "the compression is the encoding"},
        {write("a.au", au()), "Sound", "audio/basic", "", ""},
        {write("a.html", kHtml), "Image", "application/octet-stream", "", "HTML is no image"},
        {write("a.txt", kText), "Scene", "x-world/x-sdf", "",
         "a scene without the VRML mark is SDF"},
        {write("b.txt", kText), "Movie", "video/mpeg", "", "a movie that is no AVI is MPEG"},
    };
    for (const Case& c : cases) {
        // Only the bytes and the type name go in, not the path, so the suffix cannot influence the
        // answer.
        const Guess g = guess(read(c.path), c.typeName);
        const std::string fromFile = fileSays(c.path);
        EXPECT_EQ(g.mime, c.mime) << c.path;
        EXPECT_EQ(g.encoding, c.encoding) << c.path;
        // A listed difference must be real: if file names the same type as the guesser, the row
        // fails and its reason has to go.
        if (*c.differs) {
            EXPECT_NE(fromFile, g.mime) << c.path << ": listed as differing (" << c.differs << ")";
        } else {
            EXPECT_EQ(fromFile, g.mime) << c.path;
        }
    }
}

// The rows show the fallbacks: audio/basic for Sound, video/mpeg for Movie,
// application/octet-stream for Image and for type names without formats of their own. "MM" is
// enough for a TIFF, but "GIF89" lacks the last letter of its signature. A compression mark counts
// only at the very start, so "%!" in front of it leaves the encoding empty. A compressed Scene is
// taken as VRML, without a look at what is packed inside.
TEST(MimeGuesserTest, EdgeCases) {
    struct Case {
        std::string bytes;
        const char* typeName;
        std::string mime, encoding;
    };
    const Case cases[] = {
        {jfifJpeg(), "image", "application/octet-stream", ""},  // type names are case-sensitive
        {jfifJpeg(), "Text", "application/octet-stream", ""},
        {"RIF", "Sound", "audio/basic", ""},  // too short for any test
        {"", "Image", "application/octet-stream", ""},
        {std::string("\xff\xd8\xff\xe0\x00\x10JFI", 9), "Image", "application/octet-stream",
         ""},  // JFIF cut short
        {"GIF89", "Image", "application/octet-stream", ""},
        {"MM", "Image", "image/tiff", ""},
        {"\x1f\x8b", "Scene", "x-world/x-vrml", "x-gzip"},
        {"\x1f\x9d", "Scene", "x-world/x-vrml", "x-compress"},
        {"%!\x1f\x8b", "PostScript", "application/postscript", ""},
        {"whatever", "PostScript", "application/postscript", ""},
        {std::string("RIFF\0\0\0\0AVI", 11), "Movie", "video/mpeg", ""},  // "AVI" without its blank
    };
    for (const Case& c : cases) {
        const Guess g = guess(c.bytes, c.typeName);
        EXPECT_EQ(g.mime, c.mime) << c.typeName << " " << c.bytes;
        EXPECT_EQ(g.encoding, c.encoding) << c.typeName << " " << c.bytes;
    }
}

TEST(MimeGuesserTest, DataBlocksAndAReplacedInstance) {
    const std::string bytes = gif("GIF87a");
    RString mime, encoding;
    MimeGuesser::instance().guess(Data::copyOf(bytes.data(), int(bytes.size())), "Image", mime,
                                  encoding);
    EXPECT_EQ(str(mime), "image/gif");
    // A null block is treated like empty data. mime still holds "image/gif" from the call before,
    // so the fallback must overwrite it.
    MimeGuesser::instance().guess(DataPtr(), "Image", mime, encoding);
    EXPECT_EQ(str(mime), "application/octet-stream");

    struct Fixed : MimeGuesser {
        // Overrides only the form that takes a pointer and a length. The call below passes an
        // RString and still gets the fixed answer, so that form ends up here; a subclass needs to
        // replace just this one.
        bool guess(const char*, int, const RString&, RString& mime, RString& encoding) override {
            mime = "fixed/type";
            encoding = RString();
            return true;
        }
    };
    MimeGuesser::setInstance(new Fixed);
    MimeGuesser::instance().guess(RString("GIF87a"), "Image", mime, encoding);
    EXPECT_EQ(str(mime), "fixed/type");
    // The instance is shared by the whole program. Without a plain guesser put back, tests that
    // run later would get "fixed/type".
    MimeGuesser::setInstance(new MimeGuesser);
}

}  // namespace
