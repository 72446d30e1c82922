// The files of a manual's tree as the generators write them (SVG figures,
// WebP pictures, icons, web fonts, JSON indexes, ES modules, source maps,
// sitemaps, compressed indexes, Python and CSV downloads, Markdown notes),
// through both uploaders, from the disk and from a tar archive: each is
// stored with the type a web server gives it, alike in every mode, or left
// out under FilesNotKnown. The options that type files are read alike, or
// refused before the run; an IPv6 web server's pages keep their links; a
// compressed archive is named for what it is; a symbolic link out of an
// archive is counted as the disk run counts one whose target is not there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::statistic;
using uploadmode::Mode;

// The source anchors of a stored page; -1 when it holds none or is not there.
int anchorsOf(QD_API& api, const std::string& name) {
    QD_API_srcAnchors_In anchors;
    anchors.objectIdentifier = name.c_str();
    const QD_API_srcAnchors_Out out = api.srcAnchors(anchors);
    return out.error.error() ? -1 : out.objects.count();
}

class ManualTrees : public UploadProgramDir {
  protected:
    // The name an object of the tree www gets in the mode: an archive of
    // the folder names it with the folder.
    static std::string stored(const Mode& mode, const std::string& name) {
        return (mode.tar ? "www/" : "") + name;
    }
    // The run of the mode over www (or www.tar) with more arguments.
    static std::vector<std::string> command(const Mode& mode, int port,
                                            const std::vector<std::string>& more) {
        std::vector<std::string> args = uploadmode::programArguments(mode, port);
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

// One file of a manual's tree, with what a web server serves it as.
struct ServedFile {
    const char* name;
    std::string bytes;
    const char* type;  // DocumentType as stored
    const char* mime;  // MimeType as stored, "" for none
};

std::vector<ServedFile> servedFiles() {
    const std::string gzip(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00",
        20);
    return {
        {"figure.svg",
         "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>\n",
         "Image", "image/svg+xml"},
        {"plain.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n", "Image", "image/svg+xml"},
        {"pic.webp", std::string("RIFF\x1a\0\0\0WEBPVP8 ", 16) + std::string(14, '\0'), "Image",
         "image/webp"},
        {"favicon.ico", std::string("\0\0\1\0\1\0\x10\x10", 8), "Image",
         "image/vnd.microsoft.icon"},
        {"fonts/lato.woff2", "wOF2\0\1\0\0", "Generic", "font/woff2"},
        {"fonts/lato.woff", "wOFF\0\1\0\0", "Generic", "font/woff"},
        {"fonts/lato.ttf", std::string("\0\1\0\0\0\x0c", 6), "Generic", "font/ttf"},
        {"fonts/lato.otf", "OTTO\0\x0c", "Generic", "font/otf"},
        {"fonts/lato.eot", std::string("\x40\0\0\0\x02\0\x02\0", 8), "Generic",
         "application/vnd.ms-fontobject"},
        {"search_index.json", "{\"docs\": [{\"location\": \"<b>x</b>\"}]}\n", "Generic",
         "application/json"},
        {"search.mjs", "export const a = 1;\n", "Generic", "text/javascript"},
        {"theme.js.map", "{\"version\":3,\"sources\":[],\"mappings\":\"\"}\n", "Generic", ""},
        {"sitemap.xml", "<?xml version=\"1.0\"?>\n<urlset><url><loc>x</loc></url></urlset>\n",
         "Generic", "text/xml"},
        {"sitemap.xml.gz", gzip, "Generic", "application/gzip"},
        {"example.py", "print('hello')\n", "Generic", "text/x-python"},
        {"data.csv", "a,b\n1,2\n", "Generic", "text/csv"},
        {"data.tsv", "a\tb\n1\t2\n", "Generic", "text/tab-separated-values"},
        {"notes.etx", "Notes\n=====\n", "Generic", "text/x-setext"},
        {"NOTES.md", "# Notes\n", "Generic", "text/markdown"},
        {"LICENSE.txt", "MIT\n", "text", "text/plain"},
    };
}

// The files of no type a web server knows, which no mode stores.
const std::vector<std::string> kUnknown = {"objects.inv", "diagram.puml"};

TEST_F(ManualTrees, EveryFileIsStoredWithTheTypeAWebServerGivesItAlikeInEveryMode) {
    makeDir("www");
    makeDir("www/fonts");
    writeFile("www/index.html",
              "<html><head><title>Manual</title><link rel=\"icon\" href=\"favicon.ico\"></head>"
              "<body><object data=\"figure.svg\"></object><img src=\"pic.webp\">"
              "<a href=\"example.py\">example</a></body></html>\n");
    for (const ServedFile& file : servedFiles())
        writeFile(std::string("www/") + file.name, file.bytes);
    writeFile("www/objects.inv", "# Sphinx inventory version 2\n# Project: x\n");
    writeFile("www/diagram.puml", "@startuml\nA -> B\n@enduml\n");
    mustRun("tar -cf www.tar www");

    for (const Mode& mode : uploadmode::kModes) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(uploadmode::programArguments(mode, server.port()), dir_);
        ASSERT_EQ(run.wait(), 0) << run.err();
        const std::string all = run.out() + run.err();
        EXPECT_EQ(statistic(run.out(), "errors"), 0) << all;
        for (const std::string& name : kUnknown)
            EXPECT_EQ(occurrences(run.out(), "\nFilesNotKnown=" + name + "\n"), 1) << all;
        EXPECT_EQ(occurrences(run.out(), "\nFilesNotKnown="), int(kUnknown.size())) << all;
        const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        for (const ServedFile& file : servedFiles()) {
            SCOPED_TRACE(file.name);
            const std::string name = stored(mode, file.name);
            EXPECT_EQ(storeclient::valuesOf(*api, name, "DocumentType"),
                      std::string(file.type) + "\n");
            EXPECT_EQ(storeclient::valuesOf(*api, name, "MimeType"),
                      file.mime[0] ? std::string(file.mime) + "\n" : "");
            EXPECT_EQ(storeclient::contentOf(*api, name), file.bytes);
        }
        for (const std::string& name : kUnknown)
            EXPECT_EQ(storeclient::valuesOf(*api, stored(mode, name), "Name"),
                      storeclient::kNoObject);
    }
}

// -defaulttype stores the files of no known type, -addtype gives a new
// extension its type, in every mode alike.
TEST_F(ManualTrees, TheTypeOptionsTypeTheRestAlikeInEveryMode) {
    makeDir("www");
    writeFile("www/index.html", "<html><title>Manual</title><body>here</body></html>\n");
    writeFile("www/objects.inv", "# Sphinx inventory version 2\n");
    writeFile("www/diagram.puml", "@startuml\n@enduml\n");
    mustRun("tar -cf www.tar www");
    for (const Mode& mode : uploadmode::kModes) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(command(mode, server.port(),
                             {"-addtype", "PUML|Generic|text/x-plantuml", "-defaulttype",
                              "Generic|application/octet-stream"}),
                     dir_);
        ASSERT_EQ(run.wait(), 0) << run.err();
        const std::string all = run.out() + run.err();
        EXPECT_EQ(statistic(run.out(), "errors"), 0) << all;
        EXPECT_EQ(occurrences(run.out(), "FilesNotKnown"), 0) << all;
        const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        EXPECT_EQ(storeclient::valuesOf(*api, stored(mode, "diagram.puml"), "DocumentType"),
                  "Generic\n");
        EXPECT_EQ(storeclient::valuesOf(*api, stored(mode, "diagram.puml"), "MimeType"),
                  "text/x-plantuml\n");
        EXPECT_EQ(storeclient::valuesOf(*api, stored(mode, "objects.inv"), "DocumentType"),
                  "Generic\n");
        EXPECT_EQ(storeclient::valuesOf(*api, stored(mode, "objects.inv"), "MimeType"),
                  "application/octet-stream\n");
    }
}

// A type none of a tree's files can be stored as, a field out of its
// place, an extension that has a type already: refused by both programs
// before they connect, with status 1 and one line that lists the types.
TEST_F(ManualTrees, TypeOptionsOutsideTheListAreRefusedBeforeTheRun) {
    makeDir("www");
    writeFile("www/index.html", "<html><title>Manual</title><body>here</body></html>\n");
    mustRun("tar -cf www.tar www");
    const std::string types =
        " with a TYPE of Html, Image, Movie, Sound, Scene, text, PostScript, Program, Generic: \"";
    const struct {
        const char* option;
        const char* value;
        const char* why;
    } refused[] = {
        {"-addtype", "Bogus|css|text/css", "(\"css\" is not one of the types)"},
        {"-addtype", "xyz|image", "(\"image\" is not one of the types)"},
        {"-addtype", "|Image|x/y", "(no extension before the first \"|\")"},
        {"-addtype", "css|Generic|text/css", "(css has a type of its own: Generic text/x-css)"},
        {"-defaulttype", "Bogus|x/y", "(\"Bogus\" is not one of the types)"},
        {"-defaulttype", "Generic|octets", "(\"octets\" is not a MIME type (kind/subtype))"},
    };
    for (const Mode& mode : uploadmode::kModes) {
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        for (const auto& c : refused) {
            SCOPED_TRACE(std::string(mode.name) + " " + c.option + " " + c.value);
            GroupRun run(command(mode, server.port(), {c.option, c.value}), dir_);
            EXPECT_EQ(run.wait(), 1) << run.err();
            const bool addtype = std::string(c.option) == "-addtype";
            EXPECT_EQ(run.err(), std::string("Parser: ") + c.option + " is not " +
                                     (addtype ? "EXTENSION|TYPE[|MIMETYPE]" : "TYPE[|MIMETYPE]") +
                                     types + c.value + "\" " + c.why + "\nTry -help\n");
            EXPECT_EQ(run.out(), "");
        }
        // Not one of the runs came to the server.
        EXPECT_EQ(server.events("accepted", 0).size(), 0u);
    }
}

// -hopo with an IPv6 address in brackets, with a port and without, as with
// a name: the pages' base names the server as a browser writes it, so
// their links (relative, rooted and absolute to the same server) become
// anchors.
TEST_F(ManualTrees, AnIpv6WebServerKeepsThePagesLinks) {
    makeDir("www");
    makeDir("www/sub");
    const std::vector<std::string> hosts = {"www.example.org", "[::1]:8080", "[::1]",
                                            "[2001:db8::7]:443"};
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host);
        writeFile("www/index.html",
                  "<html><title>Index</title><body><a href=\"other.html\">o</a> "
                  "<a href=\"http://" +
                      host +
                      "/sub/x.html\">x</a> <a href=\"/sub/x.html#part\">y</a></body></html>\n");
        writeFile("www/other.html", "<html><title>Other</title><body>o</body></html>\n");
        writeFile("www/sub/x.html",
                  "<html><title>X</title><body><a name=\"part\">x</a><a href=\"../index.html\">"
                  "up</a></body></html>\n");
        mustRun("rm -f www.tar && tar -cf www.tar www");
        for (const Mode& mode : uploadmode::kModes) {
            SCOPED_TRACE(mode.name);
            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            GroupRun run(command(mode, server.port(), {"-hopo", host}), dir_);
            ASSERT_EQ(run.wait(), 0) << run.err();
            const std::string all = run.out() + run.err();
            EXPECT_EQ(statistic(run.out(), "errors"), 0) << all;
            EXPECT_EQ(occurrences(all, "does not parse"), 0) << all;
            EXPECT_EQ(occurrences(all, "base of the HTML document"), 0) << all;
            EXPECT_EQ(statistic(run.out(), "inserted"), mode.tar ? 5 : 4) << all;
            const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
            EXPECT_EQ(storeclient::valuesOf(*api, stored(mode, "index.html"), "Name"),
                      stored(mode, "index.html") + "\n");
            // The test server's QDTP module answers no page's anchors.
            if (mode.qdtp) continue;
            EXPECT_EQ(anchorsOf(*api, stored(mode, "index.html")), 3);
            EXPECT_EQ(anchorsOf(*api, stored(mode, "sub/x.html")), 1);
        }
    }
}

// An archive compressed as a whole: qdwebload names the compressor and the
// command that unpacks it, before it connects.
TEST_F(ManualTrees, ACompressedArchiveIsNamedWithWhatUnpacksIt) {
    makeDir("www");
    writeFile("www/index.html", "<html><title>Manual</title><body>here</body></html>\n");
    mustRun("tar -cf www.tar www");
    const struct {
        const char* program;
        const char* pack;  // writes the packed archive to standard output
        const char* name;
        const char* compressor;
        const char* unpack;
    } cases[] = {
        {"gzip", "gzip -c www.tar", "site.tar.gz", "gzip", "gunzip -k site.tar.gz"},
        {"gzip", "gzip -c www.tar", "site.tgz", "gzip", "gunzip -k site.tgz"},
        {"gzip", "gzip -c www.tar", "site.archive", "gzip", "gzip -dc site.archive > site.tar"},
        {"bzip2", "bzip2 -c www.tar", "site.tar.bz2", "bzip2", "bunzip2 -k site.tar.bz2"},
        {"xz", "xz -c www.tar", "site.tar.xz", "xz", "unxz -k site.tar.xz"},
        {"zstd", "zstd -q -c www.tar", "site.tar.zst", "zstd", "unzstd site.tar.zst"},
        {"zstd", "zstd -q -c www.tar", "site.tar", "zstd", "zstd -dc site.tar > site.tar"},
    };
    TestServer server({"native"});
    ASSERT_TRUE(server.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (::access((std::string("/usr/bin/") + c.program).c_str(), X_OK) != 0) {
            ADD_FAILURE() << c.program << " is missing (scripts/setup.sh installs it)";
            continue;
        }
        mustRun(std::string(c.pack) + " > " + c.name);
        GroupRun run({uploadmode::kQdwebload, "-qdhost", "127.0.0.1", "-qdport",
                      std::to_string(server.port()), "-tarfile", c.name},
                     dir_);
        EXPECT_EQ(run.wait(), 241) << run.err();
        EXPECT_EQ(occurrences(run.err(), std::string("Fatal error: the file ") + c.name +
                                             " is compressed with " + c.compressor +
                                             ": qdwebload reads plain tar; unpack it first, e.g. " +
                                             c.unpack + "\n"),
                  1)
            << run.err();
        mustRun(std::string("rm -f ") + c.name);
    }
    EXPECT_EQ(server.events("accepted", 0).size(), 0u);
}

// Symbolic links whose targets are not in the tree (a manual's links to the
// system's script folder, packed without it): the disk run finds them
// missing, the archive run finds them outside; both name each link once,
// count the same errors and leave the same files out.
TEST_F(ManualTrees, LinksOutOfAnArchiveEndAsTheDiskRunEnds) {
    makeDir("www");
    makeDir("www/_static");
    writeFile(
        "www/index.html",
        "<html><title>Manual</title><body><a href=\"_static/jquery.js\">j</a></body></html>\n");
    writeFile("www/_static/basic.css", "body {}\n");
    mustRun("ln -s ../../../../javascript/sphinxdoc/1.0/jquery.js www/_static/jquery.js");
    mustRun("ln -s ../../../../javascript/sphinxdoc/1.0/doctools.js www/_static/doctools.js");
    mustRun("ln -s ../../../fonts-font-awesome/fonts www/_static/fonts");
    mustRun("tar -cf www.tar www");
    for (const Mode& mode :
         {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk, uploadmode::kQdwebloadTar}) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(uploadmode::programArguments(mode, server.port()), dir_);
        ASSERT_EQ(run.wait(), 0) << run.err();
        const std::string all = run.out() + run.err();
        EXPECT_EQ(statistic(run.out(), "errors"), 2) << all;
        EXPECT_EQ(occurrences(run.out(), "\nErrorsDocuments=jquery.js : "), 1) << all;
        EXPECT_EQ(occurrences(run.out(), "\nErrorsDocuments=doctools.js : "), 1) << all;
        EXPECT_EQ(occurrences(run.out(), "\nFilesNotKnown=fonts\n"), 1) << all;
        EXPECT_EQ(occurrences(all, "not followed"), 0) << all;
        if (mode.tar) {
            for (const char* link : {"jquery.js", "doctools.js"}) {
                const std::string line = std::string("cannot read file /www/_static/") + link +
                                         " (a symbolic link to ../../../../javascript/sphinxdoc/"
                                         "1.0/" +
                                         link +
                                         ", which leads out of the archive); nothing is stored "
                                         "for it\n";
                EXPECT_EQ(occurrences(run.err(), "Error: " + line), 1) << all;
            }
        }
        EXPECT_EQ(statistic(run.out(), "inserted"), mode.tar ? 4 : 3) << all;
    }
}

// A link out of the tree on the disk is told with where it leads: from a
// folder reached through a link, its ".." climb from the folder the link
// lies in, not from the path the walk reads it by.
TEST_F(ManualTrees, ALinkOutOfTheTreeIsToldWhereItLeads) {
    makeDir("www");
    makeDir("ext");
    makeDir("ext/deep");
    makeDir("ext/deep/docs");
    makeDir("lib");
    writeFile("www/index.html", "<html><title>Manual</title><body>here</body></html>\n");
    writeFile("lib/jquery.js", "jquery\n");
    mustRun("ln -s ../ext/deep/docs www/docs");
    mustRun("ln -s ../../../lib/jquery.js ext/deep/docs/jquery.js");
    for (const Mode& mode : uploadmode::kDiskModes) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(uploadmode::programArguments(mode, server.port()), dir_);
        ASSERT_EQ(run.wait(), 0) << run.err();
        const std::string all = run.out() + run.err();
        EXPECT_EQ(occurrences(all, "- link: docs -> " + path("ext/deep/docs") + "\n"), 1) << all;
        EXPECT_EQ(occurrences(all, "- link: jquery.js -> " + path("lib/jquery.js") + "\n"), 1)
            << all;
        EXPECT_EQ(statistic(run.out(), "errors"), 0) << all;
        const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        EXPECT_EQ(storeclient::contentOf(*api, "docs/jquery.js"), "jquery\n");
    }
}

}  // namespace
