// A site renamed in letter case (a folder and an index page of an earlier
// upload spelt otherwise now, with new contents) uploaded again with -exist
// and with -replace, by qdupload over both protocols and by qdwebload. The
// native protocol finds names without letter case: the stored object is the
// renamed one's, kept as it is with a line that says so, or replaced and
// renamed with -replace. QDTP tells the names apart and stores both. The
// store is read back after each run: names, titles and contents.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"

namespace {

using interrupttest::GroupRun;
using interrupttest::statistic;
using qduploadtest::QdUploadProgram;
using uploadmode::Mode;

// The folder and the page of the site before and after its renaming: to
// lower case (the usual clean-up) and the other way, where the stored name
// is the one in lower case and sorts after the new one.
struct Renaming {
    const char* name;
    const char* tag;       // for the case's folder
    const char* keptWith;  // the option of the run that keeps the stored site
    const char* folderBefore;
    const char* pageBefore;
    const char* folderAfter;
    const char* pageAfter;
};

const Renaming kToLowerCase = {"to lower case", "lower", "-exist",    "Sub",
                               "Index.html",    "sub",   "index.html"};
const Renaming kToUpperCase = {"to upper case", "upper", "",          "sub",
                               "index.html",    "Sub",   "Index.html"};

std::string page(const char* title) {
    return std::string("<html><title>") + title + "</title><body>" + title + "</body></html>\n";
}

class RenamedInLetterCase : public QdUploadProgram {
  protected:
    // A folder of its own for the case, holding the site before its
    // renaming (before/www) and after it (after/www).
    std::string sites(const std::string& name, const Renaming& renaming) {
        const std::string folder = path(name);
        makeDir(name);
        for (const char* side : {"before", "after"}) {
            const bool after = side[0] == 'a';
            const std::string www = name + "/" + side + "/www";
            makeDir(name + "/" + side);
            makeDir(www);
            makeDir(www + "/" + (after ? renaming.folderAfter : renaming.folderBefore));
            writeFile(www + "/" + (after ? renaming.folderAfter : renaming.folderBefore) +
                          (after ? "/b.txt" : "/a.txt"),
                      after ? "new b\n" : "old a\n");
            writeFile(www + "/" + (after ? renaming.pageAfter : renaming.pageBefore),
                      page(after ? "New" : "Old"));
        }
        return folder;
    }

    // The upload of one side of the site with the option; its output.
    static std::string upload(const Mode& mode, const TestServer& server, const std::string& site,
                              const std::string& option) {
        std::vector<std::string> args = uploadmode::programArguments(mode, server.port());
        if (!option.empty()) args.push_back(option);
        GroupRun run(args, site);
        EXPECT_EQ(run.wait(), 0) << run.out() << run.err();
        return run.out() + run.err();
    }

    static std::unique_ptr<QD_API> client(const Mode& mode, const TestServer& server) {
        return storeclient::connect(mode.qdtp, server.port());
    }

    // The names of the one folder that holds the object, one a line.
    static std::string parentOf(QD_API& api, const std::string& name) {
        QD_API_parents_In in;
        in.objectIdentifier = name.c_str();
        const QD_API_parents_Out out = api.parents(in);
        QD_API_Object parent;
        if (out.error.error() || out.objects.count() != 1 || !out.objects.object(0, parent))
            return "(not one parent)";
        QD_API_Attribute names;
        if (!parent.attribute(QD_API_String("Name"), names)) return "";
        std::string lines;
        for (int i = 0; i < names.values().count(); ++i) {
            QD_API_String value;
            if (names.values().string(i, value))
                lines += std::string(value.string(), size_t(value.length())) + "\n";
        }
        return lines;
    }

    // The line that says the stored object is kept as it is.
    static std::string keptLine(const std::string& stored, const std::string& entry) {
        return "Error: the server holds " + stored + " from an earlier upload; " + entry +
               " differs from it only in letter case and is not stored: -replace stores it in " +
               stored + "'s place\n";
    }

    // Whether the page a name finds is the one of that title: over QDTP the
    // server takes the title from the page, which the test server does not,
    // so there its bytes tell.
    static void isThePage(const Mode& mode, QD_API& api, const std::string& name,
                          const char* title) {
        if (mode.qdtp)
            EXPECT_EQ(storeclient::contentOf(api, name), page(title)) << name;
        else
            EXPECT_EQ(storeclient::valuesOf(api, name, "Title"), "en:" + std::string(title) + "\n")
                << name;
    }

    // The store holds the site as it was before the renaming.
    static void holdsTheOldSite(const Mode& mode, QD_API& api, const Renaming& renaming) {
        EXPECT_EQ(storeclient::valuesOf(api, renaming.pageBefore, "Name"),
                  renaming.pageBefore + std::string("\n"));
        isThePage(mode, api, renaming.pageBefore, "Old");
        EXPECT_EQ(storeclient::valuesOf(api, renaming.folderBefore, "Name"),
                  renaming.folderBefore + std::string("\n"));
        EXPECT_EQ(storeclient::contentOf(api, renaming.folderBefore + std::string("/a.txt")),
                  "old a\n");
    }
};

// Over the native protocol: a run without -replace (with -exist, or one that
// would ask) keeps the stored folder and page as they are, says so for each
// without a question and stores nothing of the renamed folder; -replace
// then renames and replaces both (a folder's content goes into it), and the
// old folder's files stay in it.
TEST_F(RenamedInLetterCase, TheNativeProtocolReplacesTheStoredSpellingOnlyWithReplace) {
    for (const Mode& mode : {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk}) {
        for (const Renaming& renaming : {kToLowerCase, kToUpperCase}) {
            SCOPED_TRACE(std::string(mode.name) + ", " + renaming.name);
            const std::string folder =
                sites(std::string(mode.webload ? "web-" : "up-") + renaming.tag, renaming);
            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            upload(mode, server, folder + "/before", "");
            std::unique_ptr<QD_API> api = client(mode, server);

            // Without -replace, with -exist or asking: the same.
            const std::string kept = upload(mode, server, folder + "/after", renaming.keptWith);
            EXPECT_EQ(kept.find("gnore or"), std::string::npos) << kept;
            EXPECT_EQ(statistic(kept, "errors"), 2) << kept;
            EXPECT_EQ(statistic(kept, "inserted"), 0) << kept;
            for (const auto& pair : {std::make_pair(renaming.folderBefore, renaming.folderAfter),
                                     std::make_pair(renaming.pageBefore, renaming.pageAfter)})
                EXPECT_NE(kept.find(keptLine(pair.first, pair.second)), std::string::npos) << kept;
            EXPECT_EQ(kept.find("Two files of one folder"), std::string::npos) << kept;
            EXPECT_EQ(kept.find("get the same server name"), std::string::npos) << kept;
            holdsTheOldSite(mode, *api, renaming);
            EXPECT_EQ(storeclient::contentOf(*api, renaming.folderAfter + std::string("/b.txt")),
                      storeclient::kNoContent);

            const std::string replaced = upload(mode, server, folder + "/after", "-replace");
            EXPECT_EQ(statistic(replaced, "errors"), 0) << replaced;
            EXPECT_EQ(statistic(replaced, "replaced"), 2) << replaced;
            EXPECT_EQ(statistic(replaced, "inserted"), 1) << replaced;
            EXPECT_EQ(replaced.find("rror:"), std::string::npos) << replaced;
            // One folder and one page, in the new spelling, whichever
            // spelling finds them.
            for (const char* name : {renaming.folderBefore, renaming.folderAfter})
                EXPECT_EQ(storeclient::valuesOf(*api, name, "Name"),
                          renaming.folderAfter + std::string("\n"));
            for (const char* name : {renaming.pageBefore, renaming.pageAfter}) {
                EXPECT_EQ(storeclient::valuesOf(*api, name, "Name"),
                          renaming.pageAfter + std::string("\n"));
                isThePage(mode, *api, name, "New");
            }
            EXPECT_EQ(storeclient::contentOf(*api, renaming.folderAfter + std::string("/b.txt")),
                      "new b\n");
            EXPECT_EQ(storeclient::contentOf(*api, renaming.folderBefore + std::string("/a.txt")),
                      "old a\n");
        }
    }
}

// A name that several objects share finds the oldest first: a folder that
// holds both "Sub" and "sub" (stored by hand, the older first) and an upload
// of "sub" with -exist: the object named "sub" is the entry's, counted as
// existing, with no error, and the folder's document and page go into it.
TEST_F(RenamedInLetterCase, OfTwoSpellingsOnTheServerTheEntrysOwnIsFound) {
    for (const Mode& mode : {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk}) {
        SCOPED_TRACE(mode.name);
        const std::string folder = path(std::string("both-") + (mode.webload ? "web" : "up"));
        makeDir(std::string("both-") + (mode.webload ? "web" : "up"));
        makeDir(std::string("both-") + (mode.webload ? "web" : "up") + "/www");
        makeDir(std::string("both-") + (mode.webload ? "web" : "up") + "/www/sub");
        writeFile(std::string("both-") + (mode.webload ? "web" : "up") + "/www/sub/b.txt",
                  "new b\n");
        writeFile(std::string("both-") + (mode.webload ? "web" : "up") + "/www/sub/c.html",
                  page("New"));
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        std::unique_ptr<QD_API> api = client(mode, server);
        for (const char* name : {"Sub", "sub"}) {
            QD_API_insertCollection_In in;
            in.object.insert(QD_API_Attribute("Name", name));
            in.object.insert(QD_API_Attribute("Title", "en:folder"));
            in.parentIdentifier = "/";
            ASSERT_FALSE(api->insertCollection(in).error.error()) << name;
        }
        const std::string run = upload(mode, server, folder, "-exist");
        EXPECT_EQ(statistic(run, "errors"), 0) << run;
        EXPECT_EQ(statistic(run, "existing"), 1) << run;
        EXPECT_EQ(statistic(run, "inserted"), 2) << run;
        EXPECT_EQ(run.find("rror:"), std::string::npos) << run;
        EXPECT_EQ(storeclient::contentOf(*api, "sub/b.txt"), "new b\n");
        for (const char* name : {"sub/b.txt", "sub/c.html"})
            EXPECT_EQ(parentOf(*api, name), "sub\n") << name;
    }
}

// QDTP tells the spellings apart: the renamed site is stored beside the old
// one, with -exist and with -replace, and the old one stays as it is.
TEST_F(RenamedInLetterCase, QdtpStoresBothSpellings) {
    const Mode& mode = uploadmode::kQduploadQdtp;
    const Renaming& renaming = kToLowerCase;
    const std::string folder = sites("qdtp", renaming);
    TestServer server(uploadmode::serverArguments(mode));
    ASSERT_TRUE(server.ok());
    upload(mode, server, folder + "/before", "");
    std::unique_ptr<QD_API> api = client(mode, server);
    for (const char* option : {"-exist", "-replace"}) {
        SCOPED_TRACE(option);
        const std::string run = upload(mode, server, folder + "/after", option);
        const bool replace = std::string(option) == "-replace";
        EXPECT_EQ(statistic(run, "errors"), 0) << run;
        EXPECT_EQ(statistic(run, "inserted"), replace ? 0 : 3) << run;
        EXPECT_EQ(statistic(run, "replaced"), replace ? 3 : 0) << run;
        EXPECT_EQ(run.find("rror:"), std::string::npos) << run;
        holdsTheOldSite(mode, *api, renaming);
        EXPECT_EQ(storeclient::valuesOf(*api, renaming.pageAfter, "Name"),
                  renaming.pageAfter + std::string("\n"));
        isThePage(mode, *api, renaming.pageAfter, "New");
        EXPECT_EQ(storeclient::valuesOf(*api, renaming.folderAfter, "Name"),
                  renaming.folderAfter + std::string("\n"));
        EXPECT_EQ(storeclient::contentOf(*api, renaming.folderAfter + std::string("/b.txt")),
                  "new b\n");
    }
}

}  // namespace
