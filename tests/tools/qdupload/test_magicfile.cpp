// The magic file that ships with the uploaders, judged against file(1) on
// real files: archives and compressed files made by their own programs,
// and small images, documents and pages written as their programs write
// them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/array.h"
#include "tools/upload/magictest.h"
#include "tools/upload/uploadtest.h"

namespace {

const std::string kMagicFile = QD_SOURCE_DIR "/src/tools/qdupload/magic";

class MagicFile : public UploadTempDir {
  protected:
    // The first parts of the named file's content, and the verdict.
    int test(MagicNumberTest& tester, const std::string& name, Array<RString>& parts) {
        std::ifstream in(path(name), std::ios::binary);
        char head[512];
        in.read(head, sizeof head);
        return tester.test(head, long(in.gcount()), parts);
    }
    // The description of the file at the full path; "" when no rule
    // matches.
    static std::string describeFile(MagicNumberTest& tester, const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        char head[512];
        in.read(head, sizeof head);
        EXPECT_GT(in.gcount(), 0) << file;
        RString description;
        const int result = tester.test(head, long(in.gcount()), description);
        EXPECT_TRUE(result == 0 || result == MagicNumberTest::kNoMatch) << file;
        return result == 0 ? description.c_str() : "";
    }
    std::string fileMimeType(const std::string& name) {
        std::string out = run("file -b --mime-type '" + name + "'");
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
};

TEST_F(MagicFile, LoadsWithoutRejectedLines) {
    MagicNumberTest tester(kMagicFile.c_str());
    EXPECT_EQ(tester.status(), 0) << tester.message();
    EXPECT_GT(tester.entryCount(), 40);
}

struct Sample {
    std::string name;
    std::string type;  // the document type the uploaders give it
};

TEST_F(MagicFile, AgreesWithFileOnRealFiles) {
    writeFile("plain.txt", "Some text, long enough to be compressed by every program.\n");
    mustRun("gzip -c plain.txt > plain.gz && bzip2 -c plain.txt > plain.bz2");
    mustRun("xz -c plain.txt > plain.xz && tar cf plain.tar plain.txt");
    mustRun("ar rc plain.a plain.txt");
    mustRun(
        "python3 -c \"import zipfile, wave\n"
        "z = zipfile.ZipFile('plain.zip', 'w'); z.writestr('a.txt', 'hi'); z.close()\n"
        "for kind in ('text', 'spreadsheet', 'presentation'):\n"
        "    z = zipfile.ZipFile('office.' + kind, 'w')\n"
        "    z.writestr(zipfile.ZipInfo('mimetype'), "
        "'application/vnd.oasis.opendocument.' + kind)\n"
        "    z.writestr('content.xml', '<x/>'); z.close()\n"
        "w = wave.open('sound.wav', 'wb'); w.setnchannels(1); w.setsampwidth(2)\n"
        "w.setframerate(8000); w.writeframes(bytes(200)); w.close()\"");
    writeFile("data.xml", "<?xml version=\"1.0\"?>\n<root><item/></root>\n");
    writeFile("page.htm", "<html><head><title>A page</title></head>\n<body><p>Text</p></body>\n");

    std::vector<Sample> samples = {
        {"plain.gz", "Generic"},
        {"plain.bz2", "Generic"},
        {"plain.xz", "Generic"},
        {"plain.tar", "Generic"},
        {"plain.a", "Generic"},
        {"plain.zip", "Generic"},
        {"office.text", "Generic"},
        {"office.spreadsheet", "Generic"},
        {"office.presentation", "Generic"},
        {"sound.wav", "Sound"},
        {"data.xml", "Generic"},
        {"page.htm", "text"},
    };
    if (run("command -v zstd") != "") {
        mustRun("zstd -q -c plain.txt > plain.zst");
        samples.push_back({"plain.zst", "Generic"});
    }
    // Small files of each kind as their programs write them, made here: the
    // machine's own files differ from one system to the next.
    mustRun(
        "python3 -c \"import zlib, struct\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + "
        "struct.pack('>I', zlib.crc32(t + d))\n"
        "header = struct.pack('>IIBBBBB', 2, 2, 8, 2, 0, 0, 0)\n"
        "rows = zlib.compress(bytes(1) + bytes([255, 0, 0]) * 2 + bytes(1) + bytes([0, 255, 0]) * "
        "2)\n"
        "open('own.png', 'wb').write(bytes([137]) + b'PNG' + bytes([13, 10, 26, 10]) + "
        "chunk(b'IHDR', header) + chunk(b'IDAT', rows) + chunk(b'IEND', b''))\n"
        "open('own.gif', 'wb').write(b'GIF89a' + bytes([1, 0, 1, 0, 128, 0, 0, 255, 255, 255, 0, "
        "0, 0, 44, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 68, 1, 0, 59]))\n"
        "open('own.jpg', 'wb').write(bytes([255, 216, 255, 224, 0, 16]) + b'JFIF' + bytes([0, 1, "
        "1, 0, 0, 1, 0, 1, 0, 0, 255, 219, 0, 67, 0]) + bytes(range(64)) + bytes([255, 217]))\n"
        "open('own.class', 'wb').write(bytes([202, 254, 186, 190, 0, 0, 0, 55]) + bytes(40))\"");
    writeFile("own.xpm",
              "/* XPM */\nstatic char * dot_xpm[] = {\n\"1 1 1 1\",\n\"a c #FF0000\",\n\"a\"};\n");
    writeFile("own.pdf",
              "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    writeFile("own.ps", "%!PS-Adobe-3.0\n%%Title: x\nnewpath 0 0 moveto showpage\n");
    writeFile("own.html",
              "<!DOCTYPE html>\n<html><head><title>A manual page</title></head>\n"
              "<body><h1>Intro</h1><p>Text</p></body></html>\n");
    for (const Sample& s : std::vector<Sample>{{"own.png", "Image"},
                                               {"own.gif", "Image"},
                                               {"own.jpg", "Image"},
                                               {"own.xpm", "Image"},
                                               {"own.pdf", "Generic"},
                                               {"own.ps", "PostScript"},
                                               {"own.class", "Program"},
                                               {"own.html", "text"}})
        samples.push_back(s);

    MagicNumberTest tester(kMagicFile.c_str());
    for (const Sample& s : samples) {
        Array<RString> parts;
        ASSERT_EQ(test(tester, s.name, parts), 0) << s.name << ": " << tester.message();
        ASSERT_EQ(parts.count(), 2) << s.name;
        EXPECT_EQ(parts[0].c_str(), s.type) << s.name;
        EXPECT_EQ(parts[1].c_str(), fileMimeType(s.name)) << s.name;
    }
}

// Web files by their content alone, from small copies of what a
// documentation tree holds. A text is markup only when it begins with a
// tag: JSON data, scripts, style sheets and notes that hold tags in their
// strings or prose are not HTML. A file declared as XML is a page when it
// has an html element and an image when it has an svg element; otherwise it
// is XML data, even when it has title and link elements (a feed).
TEST_F(MagicFile, TypesTheFilesOfAWebTree) {
    const struct {
        const char* name;
        const char* type;  // "type;MIME type", or "" for no match
    } cases[] = {
        {"page-doctype", "text;text/html"},
        {"page-plain", "text;text/html"},
        {"page-xhtml", "text;text/html"},
        {"page-xhtml-declared", "text;text/html"},
        {"search-xml", "Generic;text/xml"},
        {"feed-xml", "Generic;text/xml"},
        {"glossary-json", "Generic;application/json"},
        {"list-json", "Generic;application/json"},
        {"logo-svg", "Image;image/svg+xml"},
        {"logo-svg-declared", "Image;image/svg+xml"},
        {"notes-text", ""},
        {"style-css", ""},
        {"script-js", ""},
    };
    MagicNumberTest tester(kMagicFile.c_str());
    for (const auto& c : cases)
        EXPECT_EQ(describeFile(tester, QD_SOURCE_DIR "/tests/tools/qdupload/typedfiles/" +
                                           std::string(c.name)),
                  c.type)
            << c.name;

    // The same markup behind a byte-order mark and blank lines; JSON data
    // behind them is no markup either.
    const struct {
        std::string data;
        const char* type;
    } fronts[] = {{"\xef\xbb\xbf\n  <html><body><p>x</p></body></html>", "text;text/html"},
                  {"\r\n\t<!DOCTYPE html><title>x</title>", "text;text/html"},
                  {"\xef\xbb\xbf{\"a\": \"<p>x</p>\"}", ""},
                  {"x <p>one tag late</p>", ""},
                  {"{}", "Generic;application/json"},
                  {"[]", "Generic;application/json"},
                  {"[section]\nkey=<b>", ""},
                  {"{\\rtf1 <p>", "Generic;text/rtf"}};
    for (const auto& f : fronts) {
        RString description;
        const int result = tester.test(f.data.data(), long(f.data.size()), description);
        EXPECT_STREQ(result == 0 ? description.c_str() : "", f.type) << f.data;
    }
}

// The files of a Sphinx manual (Python's), as their first bytes read: its
// glossary data, scripts, style sheets, images and pages.
TEST_F(MagicFile, TypesAPythonManualsFiles) {
    const struct {
        const char* name;
        const char* head;
        const char* type;
    } cases[] = {
        {"glossary.json",
         "{\">>>\": {\"title\": \">>>\", \"body\": \"<main>\\n<dd><p>The default Python "
         "prompt.</p>\\n</dd>\\n</main>\\n\"}}",
         "Generic;application/json"},
        {"py.svg",
         "<svg width=\"16\" height=\"16\" viewBox=\"0 0 16 16\" fill=\"none\" "
         "xmlns=\"http://www.w3.org/2000/svg\">\n<path d=\"M7.9 0.0\"/>\n</svg>\n",
         "Image;image/svg+xml"},
        {"opensearch.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OpenSearchDescription "
         "xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">\n  <ShortName>Python</ShortName>\n"
         "</OpenSearchDescription>\n",
         "Generic;text/xml"},
        {"doctools.js",
         "/*\n * doctools.js\n * ~~~~~~~~~~~\n *\n * Base JavaScript utilities for all Sphinx "
         "HTML documentation.\n */\nconst x = \"<p>\";\n",
         ""},
        {"copybutton.js",
         "$(document).ready(function() {\n    /* Add a [>>>] button */\n    var div = "
         "$('.highlight-python .highlight,');\n});\n",
         ""},
        {"basic.css",
         "/*\n * basic.css\n * ~~~~~~~~~\n *\n * Sphinx stylesheet -- basic theme.\n */\n", ""},
        {"pygments.css", "pre { line-height: 125%; }\ntd.linenos .normal { color: inherit; }\n",
         ""},
        {"index.html",
         "\n<!DOCTYPE html>\n\n<html lang=\"en\">\n  <head>\n    <meta charset=\"utf-8\" />\n"
         "    <title>Python documentation</title>\n  </head><body></body></html>\n",
         "text;text/html"},
    };
    MagicNumberTest tester(kMagicFile.c_str());
    for (const auto& c : cases) {
        writeFile(c.name, c.head);
        EXPECT_EQ(describeFile(tester, path(c.name)), c.type) << c.name;
    }
}

// Text that file(1) calls plain text stays unclassified here, so that the
// uploader's default type decides.
TEST_F(MagicFile, LeavesPlainTextAlone) {
    writeFile("notes", "Remember the milk.\nAnd the bread.\n");
    ASSERT_EQ(fileMimeType("notes"), "text/plain");
    MagicNumberTest tester(kMagicFile.c_str());
    Array<RString> parts;
    EXPECT_EQ(test(tester, "notes", parts), MagicNumberTest::kNoMatch);
}

}  // namespace
