// A site renamed in letter case (a folder and an index page of an earlier
// upload spelt otherwise now, with new contents) uploaded again with -exist
// and with -replace, by qdupload over both protocols and by qdwebload. The
// native protocol finds names without letter case: the stored object is the
// renamed one's, kept as it is with a line that says so, or replaced and
// renamed with -replace. QDTP tells the names apart and stores both. The
// store is read back after each run: names, titles and contents.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <map>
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
        // A new folder that the walk takes after the renamed one: what the
        // run does to the renamed folder is that folder's alone.
        makeDir(name + "/after/www/tail");
        writeFile(name + "/after/www/tail/c.txt", "tail c\n");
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

    // A -replace run of the site, killed while the server holds the request
    // it waits at (the server's held-th hold); then the held request is
    // served to its end and every connection of the dead run is closed.
    static void killedReplacing(const Mode& mode, TestServer& server, const std::string& site,
                                size_t held = 1) {
        {
            std::vector<std::string> args = uploadmode::programArguments(mode, server.port());
            args.push_back("-replace");
            GroupRun run(args, site);
            ASSERT_TRUE(run.started());
            ASSERT_EQ(server.events("held", held).size(), held);
            ASSERT_TRUE(run.signal(SIGKILL));
            EXPECT_EQ(run.waitForItsSignal(), SIGKILL);
        }
        ASSERT_TRUE(server.release());
        const size_t accepted = server.events("accepted", 0).size();
        ASSERT_EQ(server.events("closed", accepted).size(), accepted);
    }

    // An object's global id, by which it is found whatever its names.
    static std::string idOf(const QD_API_Object& object) {
        QD_API_Attribute goid;
        QD_API_String value;
        if (!object.attribute(QD_API_String("GOid"), goid) || !goid.values().string(0, value))
            return "";
        return std::string(value.string(), size_t(value.length()));
    }

    // A document stored by hand in the root, under the names: its global id.
    static std::string insertDocument(QD_API& api, const std::vector<const char*>& names,
                                      const char* mimeType, const char* title,
                                      const std::string& content) {
        QD_API_insertDocument_In in;
        QD_API_StringArray values;
        for (const char* name : names) values.insert(QD_API_String(name));
        in.object.insert(QD_API_Attribute(QD_API_String("Name"), values));
        in.object.insert(QD_API_Attribute("DocumentType", "text"));
        in.object.insert(QD_API_Attribute("MimeType", mimeType));
        in.object.insert(QD_API_Attribute("Title", ("en:" + std::string(title)).c_str()));
        in.parentIdentifier = "/";
        in.content = QD_API_Content(QD_API_String(content.c_str()));
        const QD_API_insertDocument_Out out = api.insertDocument(in);
        EXPECT_FALSE(out.error.error()) << names[0];
        return out.error.error() ? "" : idOf(out.object);
    }

    // The record files left in the state folder.
    std::vector<std::string> recordFiles() const {
        return uploadmode::recordFilesIn(path("state") + "/qd-uploads");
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
// without a question and stores nothing of the renamed folder, but the
// folder after it whole; -replace then renames and replaces both (a
// folder's content goes into it), and the old folder's files stay in it.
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
            EXPECT_EQ(statistic(kept, "inserted"), 2) << kept;
            EXPECT_EQ(storeclient::contentOf(*api, "tail/c.txt"), "tail c\n");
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
            EXPECT_EQ(statistic(replaced, "replaced"), 4) << replaced;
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

// A name that several objects share finds the oldest first, and an object
// may hold one name in two spellings. Stored by hand (the older first): the
// folders "Sub" and "sub", the pages "Index.html" and "index.html", and one
// document named both "XT.h" and "xt.h". An upload of "sub", "index.html"
// and "xt.h" with -exist takes each as the object of its own spelling:
// counted as existing, with no error, and the folder's document and page go
// into "sub". With -replace it replaces those three, each by its id, and
// "Sub" and "Index.html" keep their titles and content (a page's as the
// server keeps it: its head written anew, its body as it was).
TEST_F(RenamedInLetterCase, OfTwoSpellingsOnTheServerTheEntrysOwnIsFound) {
    for (const Mode& mode : {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk}) {
        SCOPED_TRACE(mode.name);
        const std::string folder = std::string("both-") + (mode.webload ? "web" : "up");
        makeDir(folder);
        makeDir(folder + "/www");
        makeDir(folder + "/www/sub");
        writeFile(folder + "/www/sub/b.txt", "new b\n");
        writeFile(folder + "/www/sub/c.html", page("New"));
        writeFile(folder + "/www/index.html", page("New"));
        writeFile(folder + "/www/xt.h", "new h\n");
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        std::unique_ptr<QD_API> api = client(mode, server);
        std::map<std::string, std::string> ids;
        for (const char* name : {"Sub", "sub"}) {
            QD_API_insertCollection_In in;
            in.object.insert(QD_API_Attribute("Name", name));
            in.object.insert(QD_API_Attribute("Title", "en:folder"));
            in.parentIdentifier = "/";
            const QD_API_insertCollection_Out out = api->insertCollection(in);
            ASSERT_FALSE(out.error.error()) << name;
            ids[name] = idOf(out.object);
        }
        for (const char* title : {"Old", "Staged"}) {
            const std::string name = title[0] == 'O' ? "Index.html" : "index.html";
            ids[name] = insertDocument(*api, {name.c_str()}, "text/html", title, page(title));
        }
        ids["xt.h"] = insertDocument(*api, {"XT.h", "xt.h"}, "text/plain", "h", "old h\n");
        for (const auto& id : ids) ASSERT_FALSE(id.second.empty()) << id.first;

        const std::string kept = upload(mode, server, path(folder), "-exist");
        EXPECT_EQ(statistic(kept, "errors"), 0) << kept;
        EXPECT_EQ(statistic(kept, "existing"), 3) << kept;
        EXPECT_EQ(statistic(kept, "inserted"), 2) << kept;
        EXPECT_EQ(kept.find("rror:"), std::string::npos) << kept;
        EXPECT_EQ(storeclient::contentOf(*api, "sub/b.txt"), "new b\n");
        for (const char* name : {"sub/b.txt", "sub/c.html"})
            EXPECT_EQ(storeclient::parentNamesOf(*api, name), "sub\n") << name;
        EXPECT_EQ(storeclient::contentOf(*api, ids["xt.h"]), "old h\n");

        const std::string replaced = upload(mode, server, path(folder), "-replace");
        EXPECT_EQ(statistic(replaced, "errors"), 0) << replaced;
        EXPECT_EQ(statistic(replaced, "replaced"), 5) << replaced;
        EXPECT_EQ(statistic(replaced, "inserted"), 0) << replaced;
        EXPECT_EQ(replaced.find("rror:"), std::string::npos) << replaced;
        EXPECT_EQ(storeclient::valuesOf(*api, ids["Sub"], "Title"), "en:folder\n");
        EXPECT_EQ(storeclient::valuesOf(*api, ids["sub"], "Title"), "en:sub\n");
        EXPECT_EQ(storeclient::valuesOf(*api, ids["Index.html"], "Name"), "Index.html\n");
        EXPECT_EQ(storeclient::valuesOf(*api, ids["Index.html"], "Title"), "en:Old\n");
        EXPECT_NE(storeclient::contentOf(*api, ids["Index.html"]).find("Old</body>"),
                  std::string::npos);
        EXPECT_EQ(storeclient::valuesOf(*api, ids["index.html"], "Name"), "index.html\n");
        EXPECT_EQ(storeclient::valuesOf(*api, ids["index.html"], "Title"), "en:New\n");
        EXPECT_NE(storeclient::contentOf(*api, ids["index.html"]).find("New</body>"),
                  std::string::npos);
        EXPECT_EQ(storeclient::contentOf(*api, ids["xt.h"]), "new h\n");
    }
}

// The native protocol renames an object in letter case ("Sub" to "sub")
// through a temporary name, in two requests. A -replace run killed between
// them leaves the folder or the page under that name alone; the rerun with
// -exist completes it under its new name (a folder with what it held and
// what the run brings), and no object keeps the temporary name. (Killed at
// the page, the rerun keeps the folder after it in its stored spelling, as
// -exist does.)
TEST_F(RenamedInLetterCase, AReplaceKilledBetweenItsTwoRenamesIsCompletedByTheRerun) {
    signal(SIGPIPE, SIG_IGN);
    const Renaming& renaming = kToLowerCase;
    for (const Mode& mode : {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk}) {
        for (const bool page : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (page ? ", the page" : ", the folder"));
            const std::string before = page ? renaming.pageBefore : renaming.folderBefore;
            const std::string after = page ? renaming.pageAfter : renaming.folderAfter;
            const std::string folder = sites(
                std::string(mode.webload ? "web" : "up") + (page ? "-page" : "-folder"), renaming);
            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            upload(mode, server, folder + "/before", "");
            std::unique_ptr<QD_API> api = client(mode, server);
            std::string id = storeclient::valuesOf(*api, before, "GOid");
            ASSERT_FALSE(id.empty());
            id.pop_back();
            // Closed, so that every connection the server has open is the run's.
            api.reset();

            // Held at the first rename, the one to the temporary name, which
            // takes the stored name away: the server makes it once the run
            // is dead, which never sends the second.
            ASSERT_TRUE(server.hold("change:1:rem Name=" + before + "\""));
            // The dead run's held request is served to its end.
            ASSERT_NO_FATAL_FAILURE(killedReplacing(mode, server, folder + "/after"));
            api = client(mode, server);
            std::string temporary = storeclient::valuesOf(*api, id, "Name");
            ASSERT_EQ(temporary.rfind("QD_TempName_", 0), 0u) << temporary;
            temporary.pop_back();

            const std::string rerun = upload(mode, server, folder + "/after", "-exist");
            EXPECT_NE(rerun.find("completing " + after + ", left incomplete by an earlier run\n"),
                      std::string::npos)
                << rerun;
            EXPECT_EQ(statistic(rerun, "errors"), page ? 1 : 0) << rerun;
            if (page) {
                EXPECT_NE(rerun.find(keptLine(renaming.folderBefore, renaming.folderAfter)),
                          std::string::npos)
                    << rerun;
            } else {
                EXPECT_EQ(rerun.find("rror:"), std::string::npos) << rerun;
            }
            EXPECT_EQ(storeclient::valuesOf(*api, id, "Name"), after + "\n");
            EXPECT_EQ(storeclient::valuesOf(*api, after, "GOid"), id + "\n");
            EXPECT_EQ(storeclient::valuesOf(*api, temporary, "Name"), storeclient::kNoObject);
            if (page) {
                EXPECT_EQ(storeclient::valuesOf(*api, id, "Title"), "en:New\n");
                EXPECT_NE(storeclient::contentOf(*api, id).find("New</body>"), std::string::npos);
            } else {
                for (const char* document : {"/a.txt", "/b.txt"})
                    EXPECT_EQ(storeclient::parentNamesOf(*api, after + document), after + "\n")
                        << document;
                EXPECT_EQ(storeclient::contentOf(*api, after + "/b.txt"), "new b\n");
            }
            EXPECT_TRUE(recordFiles().empty());
        }
    }
}

// Two renames left half done in one folder: runs of two trees, each
// renaming one page of the folder ("About.html", stored first, and
// "Index.html"), killed between their two requests, leave both pages under
// their temporary names. The rerun of the second tree cannot tell which is
// the page its run left: it takes neither, stores its page anew and leaves
// both as they are.
TEST_F(RenamedInLetterCase, OfTwoRenamesLeftHalfDoneInAFolderTheRerunTakesNeither) {
    signal(SIGPIPE, SIG_IGN);
    for (const Mode& mode : {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk}) {
        SCOPED_TRACE(mode.name);
        const std::string folder = std::string(mode.webload ? "web" : "up") + "-two-halves";
        const struct {
            const char* tree;
            const char* before;
            const char* after;
        } pages[] = {{"/one", "About.html", "about.html"}, {"/two", "Index.html", "index.html"}};
        makeDir(folder);
        makeDir(folder + "/before");
        makeDir(folder + "/before/www");
        for (const auto& p : pages) {
            writeFile(folder + "/before/www/" + p.before, page("Old"));
            makeDir(folder + p.tree);
            makeDir(folder + p.tree + "/www");
            writeFile(folder + p.tree + "/www/" + p.after, page("New"));
        }
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        upload(mode, server, path(folder + "/before"), "");
        // Each half-renamed page as the killed run left it: its name, title
        // (the first request took the old one away) and content.
        std::vector<std::string> ids, left;
        for (size_t i = 0; i < 2; ++i) {
            std::unique_ptr<QD_API> api = client(mode, server);
            std::string id = storeclient::valuesOf(*api, pages[i].before, "GOid");
            ASSERT_FALSE(id.empty());
            id.pop_back();
            ids.push_back(id);
            api.reset();
            ASSERT_TRUE(server.hold(std::string("change:1:rem Name=") + pages[i].before + "\""));
            ASSERT_NO_FATAL_FAILURE(
                killedReplacing(mode, server, path(folder + pages[i].tree), i + 1));
            api = client(mode, server);
            const std::string temporary = storeclient::valuesOf(*api, id, "Name");
            ASSERT_EQ(temporary.rfind("QD_TempName_", 0), 0u) << temporary;
            left.push_back(temporary + storeclient::valuesOf(*api, id, "Title") +
                           storeclient::contentOf(*api, id));
        }
        ASSERT_EQ(recordFiles().size(), 2u);

        const std::string rerun = upload(mode, server, path(folder + "/two"), "-exist");
        EXPECT_EQ(rerun.find("completing "), std::string::npos) << rerun;
        EXPECT_EQ(statistic(rerun, "errors"), 0) << rerun;
        std::unique_ptr<QD_API> api = client(mode, server);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(storeclient::valuesOf(*api, ids[i], "Name") +
                          storeclient::valuesOf(*api, ids[i], "Title") +
                          storeclient::contentOf(*api, ids[i]),
                      left[i])
                << ids[i];
        const std::string stored = storeclient::valuesOf(*api, "index.html", "GOid");
        EXPECT_NE(stored, ids[0] + "\n");
        EXPECT_NE(stored, ids[1] + "\n");
        isThePage(mode, *api, "index.html", "New");
        // The first tree's record waits for its own rerun.
        EXPECT_EQ(recordFiles().size(), 1u);
        mustRun("rm -rf '" + path("state") + "/qd-uploads'");
    }
}

// A -replace run killed in the renamed folder's replacement, after its
// record names the folder and before the rename: the folder is still stored
// in the old spelling ("Sub"). The rerun with -exist takes it as the folder
// the earlier run left incomplete, not as another spelling's: it completes
// it under its new name without an error, with what it held and what the run
// brings.
TEST_F(RenamedInLetterCase, AReplaceKilledInTheFolderBeforeItsRenameIsCompletedByTheRerun) {
    signal(SIGPIPE, SIG_IGN);
    const Renaming& renaming = kToLowerCase;
    for (const Mode& mode : {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk}) {
        SCOPED_TRACE(mode.name);
        // What a failure before left is no record of this run.
        mustRun("rm -rf '" + path("state") + "/qd-uploads'");
        const std::string folder =
            sites(std::string(mode.webload ? "web" : "up") + "-in-folder", renaming);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        upload(mode, server, folder + "/before", "");
        std::unique_ptr<QD_API> api = client(mode, server);
        std::string id = storeclient::valuesOf(*api, renaming.folderBefore, "GOid");
        ASSERT_EQ(id.size(), 22u) << id;
        id.pop_back();
        api.reset();

        // The folder's request that the run makes once the folder is its
        // object on the way: qdupload's version query of the replacement,
        // qdwebload's lock; by the message type and the folder's id as they
        // go on the wire (little-endian words).
        const unsigned long low = std::stoul(id.substr(13), nullptr, 16);
        char wire[17];
        std::snprintf(wire, sizeof wire, "%02x000000%02lx%02lx%02lx%02lx", mode.webload ? 29 : 54,
                      low & 0xff, (low >> 8) & 0xff, (low >> 16) & 0xff, (low >> 24) & 0xff);
        ASSERT_TRUE(server.hold(std::string("request:1:") + wire));
        ASSERT_NO_FATAL_FAILURE(killedReplacing(mode, server, folder + "/after"));
        api = client(mode, server);
        ASSERT_EQ(storeclient::valuesOf(*api, id, "Name"),
                  renaming.folderBefore + std::string("\n"));
        ASSERT_EQ(recordFiles().size(), 1u);

        const std::string rerun = upload(mode, server, folder + "/after", "-exist");
        EXPECT_NE(rerun.find(std::string("completing ") + renaming.folderAfter +
                             ", left incomplete by an earlier run\n"),
                  std::string::npos)
            << rerun;
        EXPECT_EQ(statistic(rerun, "errors"), 0) << rerun;
        EXPECT_EQ(rerun.find("rror:"), std::string::npos) << rerun;
        EXPECT_EQ(storeclient::valuesOf(*api, id, "Name"),
                  renaming.folderAfter + std::string("\n"));
        for (const char* document : {"/a.txt", "/b.txt"})
            EXPECT_EQ(
                storeclient::parentNamesOf(*api, renaming.folderAfter + std::string(document)),
                renaming.folderAfter + std::string("\n"))
                << document;
        EXPECT_EQ(storeclient::contentOf(*api, renaming.folderAfter + std::string("/b.txt")),
                  "new b\n");
        EXPECT_TRUE(recordFiles().empty());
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
        EXPECT_EQ(statistic(run, "inserted"), replace ? 0 : 5) << run;
        EXPECT_EQ(statistic(run, "replaced"), replace ? 5 : 0) << run;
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
