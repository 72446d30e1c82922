// The magic file that ships with the uploaders, judged against file(1) on
// real files: archives and compressed files made by their own programs,
// and images, documents and pages that Debian packages install.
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
    // Copies the first file of a system tree with that extension, at least
    // 1 KiB large; false when the system has none.
    bool copySystemFile(const std::string& extension, const std::string& name) {
        const std::string found =
            run("find /usr/share -name '*." + extension +
                "' -type f -size +1k 2>/dev/null | sort | head -1 | tr -d '\\n'");
        if (found.empty()) return false;
        mustRun("cp '" + found + "' '" + name + "'");
        return true;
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
    const Sample system[] = {{"png", "Image"},     {"gif", "Image"},   {"jpg", "Image"},
                             {"xpm", "Image"},     {"pdf", "Generic"}, {"ps", "PostScript"},
                             {"class", "Program"}, {"html", "text"}};
    int systemFiles = 0;
    for (const Sample& s : system) {
        const std::string name = "system." + s.name;
        if (!copySystemFile(s.name, name)) continue;
        samples.push_back({name, s.type});
        ++systemFiles;
    }
    // A Debian system with its documentation holds most of them.
    EXPECT_GE(systemFiles, 5);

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

// The real files of the Python documentation, when it is installed: its
// glossary data, scripts, style sheets, images and pages.
TEST_F(MagicFile, TypesThePythonDocumentation) {
    const std::string docs = "/usr/share/doc/python3-doc/html";
    if (access((docs + "/_static/glossary.json").c_str(), R_OK) != 0)
        GTEST_SKIP() << "no " << docs << "/_static/glossary.json";
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"_static/glossary.json", "Generic;application/json"},
        {"_static/py.svg", "Image;image/svg+xml"},
        {"_static/opensearch.xml", "Generic;text/xml"},
        {"_static/doctools.js", ""},
        {"_static/copybutton.js", ""},
        {"_static/basic.css", ""},
        {"_static/pygments.css", ""},
        {"index.html", "text;text/html"},
        {"glossary.html", "text;text/html"},
    };
    MagicNumberTest tester(kMagicFile.c_str());
    for (const auto& c : cases)
        EXPECT_EQ(describeFile(tester, docs + "/" + c.name), c.type) << c.name;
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
