// qdwebload's -basedir and -startdir beside -tarfile, against the native
// test server: from archives GNU tar made both usual ways (of the folder,
// "tar -cf nested.tar site", and of its content, "tar -cf flat.tar -C site .",
// whose names begin with "./"), every way of writing a folder names the
// same folder of the archive, and the store holds every object by its whole
// archive path with its links resolved; a folder the archive lacks ends the
// run before it connects, naming the archive; an object whose parent is
// missing names the parent, saying "Error: " once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/nativelog.h"
#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::occurrences;

struct WebloadRun {
    int status = -1;
    std::string output;  // standard output and standard error
};

class ArchiveFolders : public UploadProgramDir {
  protected:
    void SetUp() override {
        UploadProgramDir::SetUp();
        // The archives are GNU tar's, as users make them.
        ASSERT_NE(run("tar --version").find("GNU tar"), std::string::npos);
        makeDir("site");
        makeDir("site/sub");
        writeFile("site/index.html",
                  "<html><title>Index</title><body><a href=\"sub/page.html\">page</a> "
                  "<a href=\"notes.txt\">notes</a></body></html>\n");
        writeFile("site/notes.txt", "notes\n");
        writeFile("site/sub/page.html",
                  "<html><title>Page</title><body><a href=\"../index.html\">up</a> "
                  "<a href=\"more.txt\">more</a></body></html>\n");
        writeFile("site/sub/more.txt", "more\n");
        mustRun("tar -cf nested.tar site && tar -cf flat.tar -C site .");
        ASSERT_NE(run("tar -tf flat.tar").find("./sub/page.html"), std::string::npos);
    }

    static std::unique_ptr<TestServer> server() {
        return std::unique_ptr<TestServer>(
            new TestServer(uploadmode::serverArguments(uploadmode::kQdwebloadTar)));
    }

    // qdwebload from the archive with the arguments (shell words), standard
    // input empty: a question would read its end.
    // An empty archive: the folders of the disk, from the test's folder.
    // bounded: the run is killed after that many seconds, and the sanitizer
    // build's allocator ends it past 1 GB, so that a walk that never ends
    // fails the test at once with a status of its own.
    WebloadRun qdwebload(const TestServer& server, const std::string& archive,
                         const std::string& arguments, int bounded = 0) {
        WebloadRun result;
        int status = -1;
        const std::string bound =
            bounded > 0 ? "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=1024\" "
                          "timeout -s KILL " +
                              std::to_string(bounded) + " "
                        : "";
        result.output = run(bound + "'" + std::string(uploadmode::kQdwebload) +
                                "' -qdhost 127.0.0.1 -qdport " + std::to_string(server.port()) +
                                (archive.empty() ? std::string() : " -tarfile " + archive) +
                                " -statistics " + arguments + " < /dev/null 2>&1",
                            &status);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // qdupload from the disk with the arguments, over the native protocol.
    WebloadRun qdupload(const TestServer& server, const std::string& arguments) {
        WebloadRun result;
        int status = -1;
        result.output = run("'" + std::string(uploadmode::kQdupload) + "' -qdport " +
                                std::to_string(server.port()) + " -statistics " + arguments +
                                " < /dev/null 2>&1",
                            &status);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // The names of every object the server was asked to make, anchors
    // aside, sorted: an empty one among them is a collection without a name.
    static std::vector<std::string> madeNames(const TestServer& server) {
        std::vector<std::string> names;
        for (const std::string& line : server.events("insert", 0)) {
            std::string record;
            unescapedField(line, "record", record);
            if (record.find("Type=Anchor\n") != std::string::npos) continue;
            const size_t at = record.find("Name=");
            names.push_back(at == std::string::npos
                                ? "<no Name>"
                                : record.substr(at + 5, record.find('\n', at) - at - 5));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Where a stored page's anchors point (their Hints), sorted.
    static std::vector<std::string> hintsOf(QD_API& api, const std::string& page) {
        QD_API_srcAnchors_In in;
        in.objectIdentifier = page.c_str();
        const QD_API_srcAnchors_Out out = api.srcAnchors(in);
        std::vector<std::string> hints;
        if (out.error.error()) return {"<no anchors>"};
        for (int i = 0; i < out.objects.count(); ++i) {
            QD_API_Object anchor;
            QD_API_String hint;
            out.objects.object(i, anchor);
            hints.push_back(anchor.value("Hint", hint) ? std::string(hint.string(), hint.length())
                                                       : "<no Hint>");
        }
        std::sort(hints.begin(), hints.end());
        return hints;
    }

    // The store after an upload of the tree whose names begin with `top`
    // ("site/" from the archive of the folder, "" from that of its content),
    // read back by name: the collections, the documents with their content,
    // the pages with their links resolved; only sub's when not wholeTree.
    static void expectTreeStored(QD_API& api, const std::string& top, bool wholeTree) {
        if (!top.empty()) {
            EXPECT_EQ(storeclient::valuesOf(api, top.substr(0, top.size() - 1), "DocumentType"),
                      "collection\n");
        }
        EXPECT_EQ(storeclient::valuesOf(api, top + "sub", "DocumentType"), "collection\n");
        EXPECT_EQ(storeclient::contentOf(api, top + "sub/more.txt"), "more\n");
        EXPECT_EQ(hintsOf(api, top + "sub/page.html"),
                  (std::vector<std::string>{top + "index.html", top + "sub/more.txt"}));
        if (!wholeTree) return;
        EXPECT_EQ(storeclient::contentOf(api, top + "notes.txt"), "notes\n");
        EXPECT_EQ(hintsOf(api, top + "index.html"),
                  (std::vector<std::string>{top + "notes.txt", top + "sub/page.html"}));
    }

    using Parents = std::vector<std::pair<std::string, std::string>>;  // name, its folder's

    // A run ended by the fatal error of the line: 241, the line once.
    static void expectFatal(const WebloadRun& upload, const std::string& line) {
        EXPECT_EQ(upload.status, 241) << upload.output;
        EXPECT_EQ(occurrences(upload.output, ". Fatal error: " + line + "\n"), 1) << upload.output;
    }

    // Nothing was connected: the read-back's own connection is the first,
    // and the store holds no site.
    static void expectNothingConnected(const TestServer& server) {
        const std::unique_ptr<QD_API> api = storeclient::connect(false, server.port());
        EXPECT_EQ(storeclient::valuesOf(*api, "site", "Name"), storeclient::kNoObject);
        EXPECT_EQ(server.events("accepted", 1).size(), 1u);
    }

    // A run that ended 0 with no error and no error line.
    static void expectCleanRun(const WebloadRun& upload) {
        EXPECT_EQ(upload.status, 0) << upload.output;
        EXPECT_EQ(occurrences(upload.output, "\nerrors=0\n"), 1) << upload.output;
        EXPECT_EQ(occurrences(upload.output, "Error"), 0) << upload.output;
    }

    // A run that ended 0 with no error of any kind: the only word of one is
    // the statistics'.
    static void expectNoErrorOfAnyKind(const WebloadRun& upload) {
        EXPECT_EQ(upload.status, 0) << upload.output;
        EXPECT_EQ(occurrences(upload.output, "\nerrors=0\n"), 1) << upload.output;
        EXPECT_EQ(occurrences(upload.output, "rror"), 1) << upload.output;
    }

    // The server was asked to make exactly the objects of `expected`, and
    // the store holds each in the folder given beside it.
    static void expectStoredIn(const TestServer& server, const Parents& expected,
                               const WebloadRun& upload) {
        std::vector<std::string> names;
        for (const auto& object : expected) names.push_back(object.first);
        EXPECT_EQ(madeNames(server), names) << upload.output;
        const std::unique_ptr<QD_API> api = storeclient::connect(false, server.port());
        Parents stored;
        for (const auto& object : expected)
            stored.emplace_back(object.first, storeclient::parentNamesOf(*api, object.first));
        EXPECT_EQ(stored, expected);
    }
};

// Every way of writing a folder of the archive: the stored names are the
// whole archive paths, whichever folder is the base.
TEST_F(ArchiveFolders, EverySpellingOfTheBaseNamesTheSameFolderOfTheArchive) {
    const std::vector<std::string> nestedTree = {
        "site",     "site/index.html",   "site/notes.txt",
        "site/sub", "site/sub/more.txt", "site/sub/page.html"};
    const std::vector<std::string> flatTree = {"index.html", "notes.txt", "sub", "sub/more.txt",
                                               "sub/page.html"};
    const std::vector<std::string> flatSub = {"sub", "sub/more.txt", "sub/page.html"};
    const struct {
        const char* archive;
        const char* basedir;  // null: no -basedir
        const std::vector<std::string>* names;
        const char* top;  // the folder of the stored tree's first level
        bool wholeTree;   // not only sub
    } cases[] = {
        {"nested.tar", "site", &nestedTree, "site/", true},
        {"nested.tar", "site/", &nestedTree, "site/", true},
        {"nested.tar", "./site", &nestedTree, "site/", true},
        {"nested.tar", "./site/", &nestedTree, "site/", true},
        {"nested.tar", "/site", &nestedTree, "site/", true},
        {"nested.tar", "/site/", &nestedTree, "site/", true},
        {"nested.tar", "site/sub/..", &nestedTree, "site/", true},
        {"nested.tar", "/", &nestedTree, "site/", true},
        {"nested.tar", ".", &nestedTree, "site/", true},
        {"nested.tar", "./", &nestedTree, "site/", true},
        {"nested.tar", nullptr, &nestedTree, "site/", true},
        {"flat.tar", "/", &flatTree, "", true},
        {"flat.tar", ".", &flatTree, "", true},
        {"flat.tar", "./", &flatTree, "", true},
        {"flat.tar", "//", &flatTree, "", true},
        {"flat.tar", nullptr, &flatTree, "", true},
        {"flat.tar", "sub", &flatSub, "", false},
        {"flat.tar", "./sub/", &flatSub, "", false},
        {"flat.tar", "/sub", &flatSub, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " -basedir " + (c.basedir ? c.basedir : "(none)"));
        std::unique_ptr<TestServer> up = server();
        ASSERT_TRUE(up->ok());
        const WebloadRun upload =
            qdwebload(*up, c.archive, c.basedir ? std::string("-basedir '") + c.basedir + "'" : "");
        expectCleanRun(upload);
        EXPECT_EQ(madeNames(*up), *c.names) << upload.output;
        const std::unique_ptr<QD_API> api = storeclient::connect(false, up->port());
        expectTreeStored(*api, c.top, c.wholeTree);
    }
}

// -startdir names a folder of the archive as -basedir does (from its root,
// not from the base); a rerun from it with -exist over the stored tree
// walks only that folder and finds everything stored under its own name.
TEST_F(ArchiveFolders, EverySpellingOfTheStartNamesTheSameFolderOfTheArchive) {
    const struct {
        const char* archive;
        const char* basedir;
        const char* startdir;
        const char* scanned;
    } cases[] = {
        {"nested.tar", "/site", "site/sub", "/site/sub"},
        {"nested.tar", "/site", "site/sub/", "/site/sub"},
        {"nested.tar", "/site", "./site/sub", "/site/sub"},
        {"nested.tar", "site/", "/site/sub", "/site/sub"},
        {"nested.tar", "/site", "/site/sub/", "/site/sub"},
        {"nested.tar", "/site", "site//sub", "/site/sub"},
        {"flat.tar", ".", "sub/", "/sub"},
        {"flat.tar", "/", "./sub", "/sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " -basedir " + c.basedir + " -startdir " +
                     c.startdir);
        std::unique_ptr<TestServer> up = server();
        ASSERT_TRUE(up->ok());
        const WebloadRun whole = qdwebload(*up, c.archive, std::string("-basedir ") + c.basedir);
        if (whole.status != 0) {
            ADD_FAILURE() << whole.output;
            continue;
        }
        const size_t made = madeNames(*up).size();
        const WebloadRun rerun = qdwebload(
            *up, c.archive,
            std::string("-exist -basedir ") + c.basedir + " -startdir '" + c.startdir + "'");
        EXPECT_EQ(rerun.status, 0) << rerun.output;
        // The folder, its page and its document, each found.
        EXPECT_EQ(occurrences(rerun.output, "\nexisting=3\n"), 1) << rerun.output;
        EXPECT_EQ(occurrences(rerun.output, "\ninserted=0\n"), 1) << rerun.output;
        EXPECT_EQ(occurrences(rerun.output, "\nerrors=0\n"), 1) << rerun.output;
        EXPECT_EQ(occurrences(rerun.output, "-----> scanning: "), 1) << rerun.output;
        EXPECT_EQ(occurrences(rerun.output,
                              std::string("-----> scanning: ") + c.scanned + " ----------\n"),
                  1)
            << rerun.output;
        EXPECT_EQ(madeNames(*up).size(), made);
    }
}

// -nocollections (no collections, only the start folder) and -nonrecursive
// (only the start folder), from the base or from a start below it: the
// archive stores what the disk stores, each object by its whole archive
// path, in the same folders. Where the run makes no collection for the
// base (-nocollections from it, or a start below it) and the store holds
// none, what lies in the base goes into the parent the base's content goes
// into from the disk; no object fails for want of its parent.
TEST_F(ArchiveFolders, WithoutCollectionsOrRecursionTheArchiveStoresWhatTheDiskStores) {
    const std::string root = "/\n";
    const struct {
        const char* archive;  // "": the disk
        const char* arguments;
        Parents stored;  // every object made, sorted by name
    } cases[] = {
        // Only the base's own files, in the top folder.
        {"", "-basedir site -nocollections", {{"index.html", root}, {"notes.txt", root}}},
        {"nested.tar",
         "-basedir site -nocollections",
         {{"site/index.html", root}, {"site/notes.txt", root}}},
        {"nested.tar",
         "-basedir ./site/ -nocollections",
         {{"site/index.html", root}, {"site/notes.txt", root}}},
        {"nested.tar",
         "-basedir /site -startdir site/ -nocollections",
         {{"site/index.html", root}, {"site/notes.txt", root}}},
        {"",
         "-basedir site -startdir site/ -nocollections",
         {{"index.html", root}, {"notes.txt", root}}},
        {"",
         "-basedir site -nocollections -prefix www",
         {{"www/index.html", root}, {"www/notes.txt", root}}},
        {"nested.tar",
         "-basedir site -nocollections -prefix www",
         {{"www/site/index.html", root}, {"www/site/notes.txt", root}}},
        {"flat.tar", "-nocollections", {{"index.html", root}, {"notes.txt", root}}},
        {"flat.tar", "-basedir / -nocollections", {{"index.html", root}, {"notes.txt", root}}},
        // The archive's root holds no file.
        {"nested.tar", "-nocollections", {}},
        {"nested.tar", "-nonrecursive", {}},
        // The base's collection is made as the walk starts in it.
        {"", "-basedir site -nonrecursive", {{"index.html", root}, {"notes.txt", root}}},
        {"nested.tar",
         "-basedir site -nonrecursive",
         {{"site", root}, {"site/index.html", "site\n"}, {"site/notes.txt", "site\n"}}},
        {"flat.tar", "-nonrecursive", {{"index.html", root}, {"notes.txt", root}}},
        // A start below the base gets its collection, -nocollections or
        // not, in the top folder when the base is the one above it.
        {"",
         "-basedir site -startdir site/sub",
         {{"sub", root}, {"sub/more.txt", "sub\n"}, {"sub/page.html", "sub\n"}}},
        {"",
         "-basedir site -startdir site/sub -nocollections",
         {{"sub", root}, {"sub/more.txt", "sub\n"}, {"sub/page.html", "sub\n"}}},
        {"",
         "-basedir site -startdir site/sub -nonrecursive",
         {{"sub", root}, {"sub/more.txt", "sub\n"}, {"sub/page.html", "sub\n"}}},
        {"nested.tar",
         "-basedir site -startdir site/sub",
         {{"site/sub", root},
          {"site/sub/more.txt", "site/sub\n"},
          {"site/sub/page.html", "site/sub\n"}}},
        {"nested.tar",
         "-basedir site -startdir site/sub -nocollections",
         {{"site/sub", root},
          {"site/sub/more.txt", "site/sub\n"},
          {"site/sub/page.html", "site/sub\n"}}},
        {"nested.tar",
         "-basedir /site/ -startdir ./site/sub -nonrecursive",
         {{"site/sub", root},
          {"site/sub/more.txt", "site/sub\n"},
          {"site/sub/page.html", "site/sub\n"}}},
        {"flat.tar",
         "-startdir sub -nocollections",
         {{"sub", root}, {"sub/more.txt", "sub\n"}, {"sub/page.html", "sub\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(*c.archive ? c.archive : "the disk") + " " + c.arguments);
        std::unique_ptr<TestServer> up = server();
        ASSERT_TRUE(up->ok());
        const WebloadRun upload = qdwebload(*up, c.archive, c.arguments);
        expectCleanRun(upload);
        expectStoredIn(*up, c.stored, upload);
    }
}

// A link in a base that the run makes no collection for: its target gets
// the link's name and is copied into the collection that took the base's
// content, from the archive as from the disk.
TEST_F(ArchiveFolders, ALinkInABaseWithoutCollectionIsCopiedAsFromTheDisk) {
    mustRun("ln -s notes.txt site/alias.txt && tar -cf linked.tar site");
    const struct {
        const char* archive;  // "": the disk
        const char* top;      // the folder of the stored names
    } cases[] = {{"", ""}, {"linked.tar", "site/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.archive ? c.archive : "the disk");
        std::unique_ptr<TestServer> up = server();
        ASSERT_TRUE(up->ok());
        const WebloadRun upload = qdwebload(*up, c.archive, "-basedir site -nocollections");
        const std::string target = std::string(c.top) + "notes.txt";
        EXPECT_EQ(upload.status, 0) << upload.output;
        EXPECT_EQ(occurrences(upload.output, "\nerrors=0\n"), 1) << upload.output;
        EXPECT_EQ(
            occurrences(upload.output, "\n- copy document " + target + " -> /\ndocument copied\n"),
            1)
            << upload.output;
        const std::unique_ptr<QD_API> api = storeclient::connect(false, up->port());
        EXPECT_EQ(storeclient::valuesOf(*api, std::string(c.top) + "alias.txt", "Name"),
                  std::string(c.top) + "alias.txt\n" + target + "\n");
        EXPECT_EQ(storeclient::parentNamesOf(*api, target), "/\n");
    }
}

// Over a stored upload of the archive, a run that makes no collection for
// the base puts what it adds in the stored base's collection, where the
// whole upload put the base's content: a file of the base with
// -nocollections, a new folder started below the base.
TEST_F(ArchiveFolders, WithoutCollectionsARerunFillsTheStoredBase) {
    writeFile("site/extra.txt", "extra\n");
    makeDir("site/new");
    writeFile("site/new/x.txt", "x\n");
    mustRun("tar -cf grown.tar site");
    std::unique_ptr<TestServer> up = server();
    ASSERT_TRUE(up->ok());
    const WebloadRun whole = qdwebload(*up, "nested.tar", "-basedir site");
    ASSERT_EQ(whole.status, 0) << whole.output;
    const struct {
        const char* arguments;
        std::vector<std::pair<std::string, std::string>> added;  // name, its folder's
    } reruns[] = {
        {"-exist -basedir site -nocollections", {{"site/extra.txt", "site\n"}}},
        {"-exist -basedir site -startdir site/new -nocollections",
         {{"site/new", "site\n"}, {"site/new/x.txt", "site/new\n"}}},
    };
    for (const auto& rerun : reruns) {
        SCOPED_TRACE(rerun.arguments);
        const size_t before = madeNames(*up).size();
        const WebloadRun upload = qdwebload(*up, "grown.tar", rerun.arguments);
        EXPECT_EQ(upload.status, 0) << upload.output;
        EXPECT_EQ(occurrences(upload.output, "\nerrors=0\n"), 1) << upload.output;
        EXPECT_EQ(
            occurrences(upload.output, "\ninserted=" + std::to_string(rerun.added.size()) + "\n"),
            1)
            << upload.output;
        EXPECT_EQ(madeNames(*up).size(), before + rerun.added.size());
        const std::unique_ptr<QD_API> api = storeclient::connect(false, up->port());
        for (const auto& object : rerun.added)
            EXPECT_EQ(storeclient::parentNamesOf(*api, object.first), object.second)
                << object.first;
    }
}

// A folder the archive does not hold is not looked for on the disk: the
// run ends before it connects, with the archive and the folder named, the
// option quoted as typed (a path of the disk among them, the archive's own
// folder), and the folders the archive does hold at its top.
TEST_F(ArchiveFolders, AFolderTheArchiveLacksEndsTheRunBeforeItConnects) {
    // The disk holds what the archive does not.
    makeDir("elsewhere");
    writeFile("elsewhere/x.html", "<html><title>X</title></html>\n");
    mustRun("tar -cf files.tar -C site index.html notes.txt");
    // Eight folders at the top are all named; of nine, the ninth is
    // counted.
    std::string eight, named;
    makeDir("many");
    for (int i = 1; i <= 9; ++i) {
        const std::string folder = "d" + std::to_string(i);
        makeDir("many/" + folder);
        if (i <= 8) eight += " " + folder;
        if (i <= 8) named += (i > 1 ? ", \"" : "\"") + folder + "\"";
    }
    mustRun("tar -cf eight.tar -C many" + eight + " && tar -cf nine.tar -C many" + eight + " d9");
    const std::string onDisk = path("site");
    const struct {
        const char* archive;
        const char* option;
        std::string folder;
        // What the line says the archive holds at its top.
        std::string top;
    } cases[] = {
        {"nested.tar", "-basedir", "elsewhere", "the folders at its top are \"site\""},
        {"nested.tar", "-basedir", "site/nosuch", "the folders at its top are \"site\""},
        {"nested.tar", "-basedir", "site/index.html", "the folders at its top are \"site\""},
        {"nested.tar", "-basedir", "../site", "the folders at its top are \"site\""},
        {"nested.tar", "-basedir", "site ", "the folders at its top are \"site\""},
        {"flat.tar", "-basedir", "site", "the folders at its top are \"sub\""},
        {"flat.tar", "-basedir", "/site/", "the folders at its top are \"sub\""},
        {"flat.tar", "-basedir", onDisk, "the folders at its top are \"sub\""},
        {"files.tar", "-basedir", onDisk, "the archive holds no folder at its top"},
        {"eight.tar", "-basedir", "site", "the folders at its top are " + named},
        {"nine.tar", "-basedir", "site", "the folders at its top are " + named + " and 1 more"},
        {"nested.tar", "-startdir", "elsewhere", "the folders at its top are \"site\""},
        {"nested.tar", "-startdir", "sub", "the folders at its top are \"site\""},
        {"flat.tar", "-startdir", "./site/sub", "the folders at its top are \"sub\""},
    };
    std::unique_ptr<TestServer> up = server();
    ASSERT_TRUE(up->ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + c.option + " " + c.folder);
        const WebloadRun upload =
            qdwebload(*up, c.archive, std::string(c.option) + " '" + c.folder + "'");
        expectFatal(upload, std::string("the archive ") + c.archive + " holds no folder " +
                                c.folder + ": " + c.option + " \"" + c.folder +
                                "\" names a folder of the archive from its root, not of the "
                                "disk; " +
                                c.top + ", and \".\" is the whole archive");
    }
    expectNothingConnected(*up);
    EXPECT_TRUE(up->events("insert", 0).empty());
}

// Hard links, as every usual packer writes them: the target is a member's
// name from the archive's root. Each name is a document of its own with
// the target's bytes, as after extraction, whichever name the packer made
// the link, whether the target comes first or is appended after the link,
// and when the target lies outside the base, or is met through a chain of
// links that each come before the link they name.
TEST_F(ArchiveFolders, HardLinksStoreTheirTargetsBytes) {
    makeDir("site/img");
    makeDir("site/pages");
    writeFile("site/img/a.txt", "alpha\n");
    mustRun("ln site/img/a.txt site/img/b.txt && ln site/img/a.txt site/pages/copy.txt");
    for (const char* format : {"gnu", "oldgnu", "pax", "ustar", "v7"})
        mustRun(std::string("tar --format=") + format + " -cf " + format +
                ".tar site/img site/pages");
    mustRun("tar -cf flat-links.tar -C site . && tar -cf dot-links.tar ./site");
    // bsdtar writes its hard links the same way.
    mustRun("bsdtar -cf bsd.tar site/img site/pages");
    ASSERT_NE(run("tar -tvf gnu.tar").find("site/pages/copy.txt link to site/img/"),
              std::string::npos);
    // Python's tarfile, and an archive whose link comes before its target
    // (a target appended later).
    writeFile("pack.py",
              "import io, tarfile\n"
              "with tarfile.open('python.tar', 'w') as t:\n"
              "    t.add('site')\n"
              "with tarfile.open('appended.tar', 'w') as t:\n"
              "    link = tarfile.TarInfo('site/img/b.txt')\n"
              "    link.type = tarfile.LNKTYPE\n"
              "    link.linkname = 'site/img/a.txt'\n"
              "    t.addfile(link)\n"
              "    data = b'alpha\\n'\n"
              "    file = tarfile.TarInfo('site/img/a.txt')\n"
              "    file.size = len(data)\n"
              "    t.addfile(file, io.BytesIO(data))\n"
              // Six links before the file, each naming the next.
              "names = ['site/g.txt', 'site/a.txt', 'site/b.txt', 'site/c.txt',\n"
              "         'site/d/a.txt', 'site/d/b.txt', 'site/e/f/a.txt']\n"
              "with tarfile.open('chain.tar', 'w') as t:\n"
              "    for name, target in zip(names, names[1:]):\n"
              "        link = tarfile.TarInfo(name)\n"
              "        link.type = tarfile.LNKTYPE\n"
              "        link.linkname = target\n"
              "        t.addfile(link)\n"
              "    file = tarfile.TarInfo(names[-1])\n"
              "    file.size = len(data)\n"
              "    t.addfile(file, io.BytesIO(data))\n");
    mustRun("python3 pack.py");
    const std::vector<std::string> whole = {"site/img/a.txt", "site/img/b.txt",
                                            "site/pages/copy.txt"};
    const struct {
        const char* archive;
        const char* basedir;
        std::vector<std::string> documents;
    } cases[] = {
        {"gnu.tar", "site", whole},
        {"oldgnu.tar", "site", whole},
        {"pax.tar", "site", whole},
        {"ustar.tar", "site", whole},
        {"v7.tar", "site", whole},
        {"flat-links.tar", "/", {"img/a.txt", "img/b.txt", "pages/copy.txt"}},
        {"dot-links.tar", "./site", whole},
        {"python.tar", "site", whole},
        {"bsd.tar", "site", whole},
        {"appended.tar", "site", {"site/img/a.txt", "site/img/b.txt"}},
        {"chain.tar",
         "site",
         {"site/g.txt", "site/a.txt", "site/b.txt", "site/c.txt", "site/d/a.txt", "site/d/b.txt",
          "site/e/f/a.txt"}},
        // The target lies outside the base.
        {"gnu.tar", "site/pages", {"site/pages/copy.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " -basedir " + c.basedir);
        std::unique_ptr<TestServer> up = server();
        ASSERT_TRUE(up->ok());
        const WebloadRun upload = qdwebload(*up, c.archive, std::string("-basedir ") + c.basedir);
        expectNoErrorOfAnyKind(upload);
        EXPECT_EQ(occurrences(upload.output, "warning"), 0) << upload.output;
        const std::unique_ptr<QD_API> api = storeclient::connect(false, up->port());
        for (const std::string& document : c.documents) {
            EXPECT_EQ(storeclient::contentOf(*api, document), "alpha\n") << document;
            EXPECT_EQ(storeclient::valuesOf(*api, document, "Name"), document + "\n");
        }
    }
}

// GNU tar stores a file that its command line names twice ("tar -cf
// x.tar d d/a.html") the second time as a hard link to its own name: the
// link reads the member before it, and the page is stored with its bytes,
// once, without a warning.
TEST_F(ArchiveFolders, AFileNamedTwiceOnTarsCommandLineIsStoredWithItsBytes) {
    makeDir("d");
    writeFile("d/a.html", "<html><title>A</title><body>a</body></html>\n");
    mustRun("tar -cf x.tar d d/a.html");
    ASSERT_NE(run("tar -tvf x.tar").find("d/a.html link to d/a.html"), std::string::npos);
    std::unique_ptr<TestServer> up = server();
    ASSERT_TRUE(up->ok());
    const WebloadRun upload = qdwebload(*up, "x.tar", "-basedir d");
    expectNoErrorOfAnyKind(upload);
    EXPECT_EQ(occurrences(upload.output, "warning"), 0) << upload.output;
    EXPECT_EQ(madeNames(*up), (std::vector<std::string>{"d", "d/a.html"}));
    const std::unique_ptr<QD_API> api = storeclient::connect(false, up->port());
    // Stored as qdwebload stores a page: its head written anew, its body
    // as it was.
    const std::string stored = storeclient::contentOf(*api, "d/a.html");
    EXPECT_NE(stored.find("<TITLE>A</TITLE>"), std::string::npos) << stored;
    EXPECT_NE(stored.find("<BODY>\na</body></html>\n"), std::string::npos) << stored;
}

// A hard link whose target the archive does not hold, or holds as a
// folder (which no file can link to), and links that name each other in
// a cycle (which never reaches a file): the archive's warning and the
// object's error name both and say which, nothing is stored for it, and
// the rest of the tree goes in.
TEST_F(ArchiveFolders, AHardLinkWithoutAFileToReadIsAnErrorNamingBoth) {
    writeFile("pack.py",
              "import tarfile\n"
              "with tarfile.open('broken.tar', 'w') as t:\n"
              "    t.add('site/notes.txt')\n"
              "    t.add('site/sub')\n"
              "    for name, target in (('site/into', 'site/ring1'),\n"
              "                         ('site/gone.txt', 'site/missing.txt'),\n"
              "                         ('site/folder', 'site/sub'),\n"
              "                         ('site/slashed', 'site/sub/'),\n"
              "                         ('site/ring1', 'site/ring2'),\n"
              "                         ('site/ring2', 'site/ring1')):\n"
              "        link = tarfile.TarInfo(name)\n"
              "        link.type = tarfile.LNKTYPE\n"
              "        link.linkname = target\n"
              "        t.addfile(link)\n");
    mustRun("python3 pack.py");
    std::unique_ptr<TestServer> up = server();
    ASSERT_TRUE(up->ok());
    // A chain followed for ever would hold the run: it is bounded.
    const WebloadRun upload = qdwebload(*up, "broken.tar", "-basedir site", 10);
    ASSERT_EQ(upload.status, 0) << "qdwebload did not end within 10 s and 1 GB (a chain of hard "
                                   "links followed for ever?)\n"
                                << upload.output;
    const struct {
        const char* link;
        const char* target;
        const char* why;
    } links[] = {
        {"site/gone.txt", "site/missing.txt", "which the archive does not hold"},
        {"site/folder", "site/sub", "which is a folder"},
        {"site/slashed", "site/sub/", "which is a folder"},
        // A link into the cycle is not in it, but reads nothing either.
        {"site/into", "site/ring1", "which lies in a cycle of hard links"},
        {"site/ring1", "site/ring2", "which lies in a cycle of hard links"},
        {"site/ring2", "site/ring1", "which lies in a cycle of hard links"},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        EXPECT_EQ(occurrences(upload.output, std::string("warning: entry \"") + l.link +
                                                 "\" is a hard link to \"" + l.target + "\", " +
                                                 l.why + "\n"),
                  1)
            << upload.output;
        EXPECT_EQ(occurrences(upload.output, std::string("cannot read file /") + l.link +
                                                 " (a hard link to " + l.target + ", " + l.why +
                                                 "); nothing is stored for it\n"),
                  2)  // the error line and the statistics' list
            << upload.output;
    }
    EXPECT_EQ(occurrences(upload.output, "\nerrors=6\n"), 1) << upload.output;
    EXPECT_EQ(madeNames(*up),
              (std::vector<std::string>{"site", "site/notes.txt", "site/sub", "site/sub/more.txt",
                                        "site/sub/page.html"}));
}

// A base two or more folders below the archive's root (the shape of
// "tar -cf site.tar /var/www/site", whose leading "/" tar drops): its
// collection goes into the parent collection, given or not, however the
// base is written; the folders above it are not made.
TEST_F(ArchiveFolders, ABaseDeepInTheArchiveGoesIntoTheParent) {
    mustRun("mkdir -p srv/www && cp -R site srv/www/ && tar -cf srv.tar srv");
    const std::vector<std::string> siteTree = {
        "srv/www/site",     "srv/www/site/index.html",   "srv/www/site/notes.txt",
        "srv/www/site/sub", "srv/www/site/sub/more.txt", "srv/www/site/sub/page.html"};
    const std::vector<std::string> subTree = {"srv/www/site/sub", "srv/www/site/sub/more.txt",
                                              "srv/www/site/sub/page.html"};
    const struct {
        const char* arguments;
        const std::vector<std::string>* names;
        const char* top;  // the base's collection
    } cases[] = {
        {"-basedir srv/www/site", &siteTree, "srv/www/site"},
        {"-basedir /srv/www/site/", &siteTree, "srv/www/site"},
        {"-basedir srv/www/site -parent /", &siteTree, "srv/www/site"},
        {"-basedir srv/www/site/sub", &subTree, "srv/www/site/sub"},
        {"-basedir ./srv/www/site/sub -parent /", &subTree, "srv/www/site/sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::unique_ptr<TestServer> up = server();
        ASSERT_TRUE(up->ok());
        const WebloadRun upload = qdwebload(*up, "srv.tar", c.arguments);
        expectCleanRun(upload);
        EXPECT_EQ(madeNames(*up), *c.names) << upload.output;
        const std::unique_ptr<QD_API> api = storeclient::connect(false, up->port());
        EXPECT_EQ(storeclient::parentNamesOf(*api, c.top), "/\n");
        EXPECT_EQ(
            storeclient::contentOf(
                *api, std::string(c.top) + "/" + (c.names == &siteTree ? "sub/" : "") + "more.txt"),
            "more\n");
    }
}

// A start folder two or more levels below the base, from the disk and from
// the archive, in both programs: the collections between them are made as
// mkdir -p makes folders, each named in a line, and the start folder's
// goes in its place; a rerun with -exist finds them all.
TEST_F(ArchiveFolders, AStartDeepBelowTheBaseMakesTheFoldersBetween) {
    makeDir("site/sub/deeper");
    writeFile("site/sub/deeper/x.txt", "x\n");
    mustRun("tar -cf deeper.tar site");
    const std::string root = "/\n";
    const Parents fromDisk = {
        {"sub", root}, {"sub/deeper", "sub\n"}, {"sub/deeper/x.txt", "sub/deeper\n"}};
    const Parents fromArchive = {{"site/sub", root},
                                 {"site/sub/deeper", "site/sub\n"},
                                 {"site/sub/deeper/x.txt", "site/sub/deeper\n"}};
    const struct {
        bool webload;
        const char* archive;  // "": the disk
        const char* arguments;
        Parents stored;       // every object made, sorted by name
        const char* between;  // the line of the folder made between
    } cases[] = {
        {true, "", "-basedir site -startdir site/sub/deeper", fromDisk, "- collection: sub\n"},
        {false, "", "-basedir site -startdir site/sub/deeper/", fromDisk, "- collection: sub\n"},
        {true, "deeper.tar", "-basedir site -startdir site/sub/deeper", fromArchive,
         "- collection: site/sub\n"},
        {true,
         "nested.tar",
         "-basedir / -startdir ./site/sub",
         {{"site", root},
          {"site/sub", "site\n"},
          {"site/sub/more.txt", "site/sub\n"},
          {"site/sub/page.html", "site/sub\n"}},
         "- collection: site\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.webload ? "qdwebload " : "qdupload ") +
                     (*c.archive ? c.archive : "the disk") + " " + c.arguments);
        std::unique_ptr<TestServer> up = server();
        ASSERT_TRUE(up->ok());
        const WebloadRun upload =
            c.webload ? qdwebload(*up, c.archive, c.arguments) : qdupload(*up, c.arguments);
        expectNoErrorOfAnyKind(upload);
        EXPECT_EQ(occurrences(upload.output, c.between), 1) << upload.output;
        expectStoredIn(*up, c.stored, upload);
        const std::string again = std::string("-exist ") + c.arguments;
        const WebloadRun rerun =
            c.webload ? qdwebload(*up, c.archive, again) : qdupload(*up, again);
        EXPECT_EQ(rerun.status, 0) << rerun.output;
        EXPECT_EQ(occurrences(rerun.output, "\nerrors=0\n"), 1) << rerun.output;
        EXPECT_EQ(occurrences(rerun.output, "\ninserted=0\n"), 1) << rerun.output;
        EXPECT_EQ(madeNames(*up).size(), c.stored.size());
    }
}

// A start folder outside the base is refused before the run connects, from
// an archive as from the disk, in the words of the options typed.
TEST_F(ArchiveFolders, AStartOutsideTheBaseIsRefusedBeforeConnecting) {
    const struct {
        const char* archive;  // "": the disk
        const char* basedir;
        const char* startdir;
    } cases[] = {
        {"nested.tar", "site/sub", "site"},
        {"nested.tar", "/site/sub/", "./site"},
        {"flat.tar", "sub", "/"},
        {"", "site/sub", "site"},
    };
    std::unique_ptr<TestServer> up = server();
    ASSERT_TRUE(up->ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(*c.archive ? c.archive : "the disk") + " -basedir " + c.basedir +
                     " -startdir " + c.startdir);
        const WebloadRun upload =
            qdwebload(*up, c.archive,
                      std::string("-basedir '") + c.basedir + "' -startdir '" + c.startdir + "'");
        expectFatal(upload,
                    std::string("-startdir ") + c.startdir + " is not below -basedir " + c.basedir);
    }
    expectFatal(qdupload(*up, "-basedir site/sub -startdir site"),
                "-startdir site is not below -basedir site/sub");
    expectNothingConnected(*up);
}

// An empty folder stored without its final "/" ("b", "./b", "/b") is found
// by -basedir as one stored with it: its collection is made.
TEST_F(ArchiveFolders, AnEmptyFolderStoredWithoutItsSlashIsFound) {
    // Python's tarfile and GNU tar both add the "/": the headers are
    // written by hand, as older packers wrote them.
    writeFile("pack.py",
              "def header(name):\n"
              "    block = bytearray(512)\n"
              "    block[0:len(name)] = name.encode()\n"
              "    for offset, text in ((100, b'0000755'), (108, b'0000000'), (116, b'0000000'),\n"
              "                         (124, b'00000000000'), (136, b'00000000000')):\n"
              "        block[offset:offset + len(text)] = text\n"
              "    block[156:157] = b'5'\n"
              "    block[257:265] = b'ustar  \\0'\n"
              "    block[148:156] = b' ' * 8\n"
              "    block[148:156] = b'%06o\\0 ' % sum(block)\n"
              "    return bytes(block)\n"
              "for archive, name in (('plain.tar', 'b'), ('dot.tar', './b'), ('root.tar', '/b')):\n"
              "    open(archive, 'wb').write(header(name) + bytes(10240 - 512))\n");
    mustRun("python3 pack.py");
    ASSERT_EQ(run("tar -tvf plain.tar").substr(0, 1), "d");
    ASSERT_EQ(run("head -c 2 plain.tar | od -An -c"), "   b  \\0\n");
    const struct {
        const char* archive;
        const char* basedir;
    } cases[] = {{"plain.tar", "b"},  {"dot.tar", "b"},      {"root.tar", "b"},
                 {"plain.tar", "/b"}, {"plain.tar", "./b/"}, {"root.tar", "./b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " -basedir " + c.basedir);
        std::unique_ptr<TestServer> up = server();
        ASSERT_TRUE(up->ok());
        const WebloadRun upload = qdwebload(*up, c.archive, std::string("-basedir ") + c.basedir);
        EXPECT_EQ(upload.status, 0) << upload.output;
        EXPECT_EQ(occurrences(upload.output, "\nerrors=0\n"), 1) << upload.output;
        EXPECT_EQ(madeNames(*up), std::vector<std::string>{"b"}) << upload.output;
    }
}

}  // namespace
