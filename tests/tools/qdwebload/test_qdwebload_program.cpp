// The qdwebload program against the native test server: a small manual's
// tree of pages uploaded from disk and from tar archives, side
// files, runs with a log file, and the exit statuses.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/manualtree.h"
#include "support/peerprocess.h"
#include "tools/qdwebload/webloadenv.h"

namespace {

using webloadenv::kProgram;
const char kQdupload[] = QD_BINARY_DIR "/src/tools/qdupload/qdupload";
// A small HTML tree that every Debian system with libffi-dev installs.
// It holds Index.html and index.html, which the native protocol's names do
// not tell apart: the second is the run's one error, and is not stored.
const char kCaseCollision[] =
    "index.html get the same server name (the server's names do not tell letter case apart); "
    "the second is not stored\n";

std::string shellQuoted(const std::string& text) {
    return "'" + text + "'";
}

class QdwebloadProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = webloadenv::freshHome("qdw-program-");
        ASSERT_FALSE(root_.empty());
        ASSERT_EQ(mkdir((root_ + "/capture").c_str(), 0700), 0);
    }
    void TearDown() override { std::system(("rm -rf " + shellQuoted(root_)).c_str()); }

    // The tree: a small manual, a subdirectory with a blank in
    // its name, a text file with a side file and a symbolic link.
    std::string makeTree() {
        const std::string tree = root_ + "/tree";
        manualtree::write(tree, 20);
        // texinfo's index node, whose name differs from the top page's in
        // letter case alone.
        write(tree + "/Index.html",
              "<html><title>Index</title><body><a href=\"node-3.html#part-3\">part</a></body>"
              "</html>\n");
        EXPECT_EQ(mkdir((tree + "/sub dir").c_str(), 0755), 0);
        write(tree + "/sub dir/notes.txt", "plain notes\n");
        write(tree + "/sub dir/notes.txt.qdm",
              "Quendle Meta Information/1.0\n\nTitle=en:From side\n");
        write(tree + "/sub dir/page.html",
              "<html><title>Page</title><a href=\"notes.txt\">n</a></html>");
        EXPECT_EQ(symlink("../index.html", (tree + "/sub dir/start.html").c_str()), 0);
        return tree;
    }
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // The server with its document cache: uploads captured, or (extra) the
    // faults of the run in place of the capture.
    std::unique_ptr<TestServer> server(std::vector<std::string> extra = {}) {
        std::vector<std::string> options = {"native", "--shared-store", "--user", "alice:wonder",
                                            "--dcache"};
        if (extra.empty()) extra = {"--upload-capture", root_ + "/capture"};
        options.insert(options.end(), extra.begin(), extra.end());
        return std::unique_ptr<TestServer>(new TestServer(options));
    }
    // Runs qdwebload with a log file over the base directory; the log's text.
    std::string logOfRun(const std::string& base, const TestServer& up) {
        std::string output;
        const std::string log = root_ + "/run.log";
        EXPECT_EQ(run({"-basedir", base, "-logfile", log, "-statistics"}, output, up.port()), 0)
            << output;
        return read(log);
    }

    // Runs qdwebload with its standard input open and never written, so a
    // question would wait for ever; returns the exit status and the output
    // of both streams.
    int run(const std::vector<std::string>& args, std::string& output, int port = 0,
            const char* program = kProgram) {
        std::string command = "exec " + shellQuoted(program);
        if (port > 0)
            command +=
                " -qdhost 127.0.0.1 -qdport " + std::to_string(port) + " -identify 'alice wonder'";
        for (const std::string& arg : args) command += " " + shellQuoted(arg);
        command += " 2>&1";
        PeerProcess process({"/bin/sh", "-c", command});
        output = process.readRest();
        return process.wait();
    }

    // Name -> document type of every object the server was asked to make,
    // in the order of the requests.
    static std::vector<std::pair<std::string, std::string>> made(const TestServer& server) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& line : server.events("insert", 0)) {
            const std::string record = TestServer::field(line, "record");
            auto value = [&](const std::string& key) {
                const size_t at = record.find(key + "=");
                if (at == std::string::npos) return std::string();
                const size_t start = at + key.size() + 1;
                return record.substr(start, record.find("\\n", start) - start);
            };
            // Anchors have no name of their own.
            if (!value("Name").empty()) out.push_back({value("Name"), value("DocumentType")});
        }
        return out;
    }

    // What a run made, sorted, for comparing runs.
    static std::vector<std::pair<std::string, std::string>> sortedMade(const TestServer& server) {
        std::vector<std::pair<std::string, std::string>> out = made(server);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string root_;
};

TEST_F(QdwebloadProgramTest, TreeFromDiskAndFromEveryTarFormatGivesTheSameServerState) {
    const std::string tree = makeTree();
    std::string output;
    std::vector<std::pair<std::string, std::string>> fromDisk;
    std::vector<std::string> diskUploads;
    {
        std::unique_ptr<TestServer> disk = server();
        ASSERT_TRUE(disk->ok());
        ASSERT_EQ(run({"-basedir", tree, "-logfile", root_ + "/disk.log", "-statistics"}, output,
                      disk->port()),
                  0)
            << output;
        const std::string log = read(root_ + "/disk.log");
        EXPECT_NE(log.find("AddNames=1\n"), std::string::npos) << log;
        EXPECT_NE(log.find("errors=1\n"), std::string::npos) << log;
        EXPECT_NE(log.find(kCaseCollision), std::string::npos) << log;
        EXPECT_NE(log.find("name added"), std::string::npos) << log;
        EXPECT_NE(log.find("document copied"), std::string::npos) << log;
        fromDisk = made(*disk);
        for (const std::string& line : disk->events("upload", 0))
            diskUploads.push_back(TestServer::field(line, "crc32"));
    }
    // Every directory's HTML documents come before its other files.
    bool otherSeen = false;
    size_t htmlDocuments = 0;
    std::string directory;
    for (const auto& object : fromDisk) {
        if (object.second == "collection") {
            directory = object.first;
            otherSeen = false;
            continue;
        }
        const std::string& name = object.first;
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".html") != 0) {
            otherSeen = true;
            continue;
        }
        ++htmlDocuments;
        EXPECT_FALSE(otherSeen) << name << " after a non-HTML file in " << directory;
    }
    EXPECT_GE(htmlDocuments, 20u);
    const auto has = [&](const std::string& name, const std::string& type) {
        return std::find(fromDisk.begin(), fromDisk.end(), std::make_pair(name, type)) !=
               fromDisk.end();
    };
    EXPECT_TRUE(has("sub%20dir", "collection"));
    EXPECT_TRUE(has("sub%20dir/notes.txt", "text"));
    std::sort(fromDisk.begin(), fromDisk.end());
    std::sort(diskUploads.begin(), diskUploads.end());

    // Names as "tar ." stores them ("./a.html") are the same names; an
    // entry that climbs out with ".." is left out with a warning.
    write(root_ + "/outside.html", "<html>outside</html>");
    for (const char* format : {"ustar", "gnu", "pax"}) {
        SCOPED_TRACE(format);
        const std::string archive = root_ + "/" + format + ".tar";
        const bool dotted = std::string(format) != "gnu";
        ASSERT_EQ(std::system(("cd " + shellQuoted(tree) + " && tar --format=" + format + " -cPf " +
                               shellQuoted(archive) + (dotted ? " . ../outside.html" : " *"))
                                  .c_str()),
                  0);
        std::unique_ptr<TestServer> tar = server();
        ASSERT_TRUE(tar->ok());
        ASSERT_EQ(run({"-tarfile", archive, "-logfile", root_ + "/tar.log"}, output, tar->port()),
                  0)
            << output;
        if (dotted) {
            EXPECT_NE(output.find("warning: entry \"../outside.html\" has a \"..\" component: "
                                  "skipped"),
                      std::string::npos)
                << output;
        }
        // The relative link resolves from its own directory in the archive.
        EXPECT_NE(read(root_ + "/tar.log").find("name added"), std::string::npos);
        std::vector<std::pair<std::string, std::string>> fromTar = made(*tar);
        std::sort(fromTar.begin(), fromTar.end());
        EXPECT_EQ(fromTar, fromDisk);
        std::vector<std::string> tarUploads;
        for (const std::string& line : tar->events("upload", 0))
            tarUploads.push_back(TestServer::field(line, "crc32"));
        std::sort(tarUploads.begin(), tarUploads.end());
        EXPECT_EQ(tarUploads, diskUploads);
    }
}

// Side files are never uploaded themselves, also not with -defaulttype,
// which uploads every other file of no known type: here the side files
// are the first and the last of those in the directory.
TEST_F(QdwebloadProgramTest, SideFilesAreReadOnlyWithQdm) {
    const std::string tree = makeTree();
    write(tree + "/sub dir/zz.dat", "data\n");
    write(tree + "/sub dir/zz.dat.qdm", "Quendle Meta Information/1.0\n\nTitle=en:Data side\n");
    const struct {
        bool qdm;
        const char* defaultType;
    } runs[] = {{false, ""}, {true, ""}, {false, "text"}, {true, "text"}};
    for (const auto& r : runs) {
        SCOPED_TRACE(std::string(r.qdm ? "-qdm " : "") + r.defaultType);
        std::unique_ptr<TestServer> run1 = server();
        ASSERT_TRUE(run1->ok());
        std::vector<std::string> args = {"-basedir",        tree,       "-startdir",
                                         tree + "/sub dir", "-logfile", root_ + "/qdm.log"};
        if (r.qdm) args.push_back("-qdm");
        if (*r.defaultType) args.insert(args.end(), {"-defaulttype", r.defaultType});
        std::string output;
        ASSERT_EQ(run(args, output, run1->port()), 0) << output;
        std::string notes;
        bool sideFileInserted = false;
        bool dataInserted = false;
        for (const std::string& line : run1->events("insert", 0)) {
            const std::string record = TestServer::field(line, "record");
            if (record.find("Name=sub%20dir/notes.txt\\n") != std::string::npos) notes = record;
            if (record.find(".qdm") != std::string::npos) sideFileInserted = true;
            if (record.find("Name=sub%20dir/zz.dat\\n") != std::string::npos) dataInserted = true;
        }
        EXPECT_FALSE(sideFileInserted);
        EXPECT_EQ(dataInserted, *r.defaultType != 0);
        EXPECT_NE(notes.find(r.qdm ? "Title=en:From side" : "Title=en:notes.txt"),
                  std::string::npos)
            << notes;
    }
}

TEST_F(QdwebloadProgramTest, LogFileRunsAnswerEveryQuestionThemselves) {
    const std::string tree = makeTree();
    std::unique_ptr<TestServer> twice = server();
    ASSERT_TRUE(twice->ok());
    std::string output;
    const std::string log = root_ + "/again.log";
    ASSERT_EQ(run({"-basedir", tree, "-logfile", log}, output, twice->port()), 0) << output;
    // The second run finds everything: each question is answered in the log.
    ASSERT_EQ(run({"-basedir", tree, "-logfile", log, "-statistics"}, output, twice->port()), 0)
        << output;
    const std::string text = read(log);
    EXPECT_NE(text.find("collection sub%20dir exists\n* ignored *\n"), std::string::npos);
    EXPECT_NE(text.find("document notes.txt exists\n* ignored *\n"), std::string::npos);
    EXPECT_EQ(text.find("[[i]]gnore"), std::string::npos);

    // With -replacedocs the existing objects are replaced, not made again.
    const std::string replaced = root_ + "/replace.log";
    ASSERT_EQ(run({"-basedir", tree, "-logfile", replaced, "-replacedocs", "-statistics"}, output,
                  twice->port()),
              0)
        << output;
    const std::string replaceText = read(replaced);
    EXPECT_NE(replaceText.find("replacing document\n"), std::string::npos);
    EXPECT_NE(replaceText.find("replacing attributes\n"), std::string::npos);
    EXPECT_NE(replaceText.find("errors=1\n"), std::string::npos) << replaceText;
    EXPECT_NE(replaceText.find(kCaseCollision), std::string::npos) << replaceText;
    size_t notesMade = 0;
    for (const std::string& line : twice->events("insert", 0))
        if (TestServer::field(line, "record").find("Name=sub%20dir/notes.txt\\n") !=
            std::string::npos)
            ++notesMade;
    EXPECT_EQ(notesMade, 1u);
    // The one plain document's content went to the cache twice: made, then
    // replaced (the HTML documents carry theirs in the insertion).
    EXPECT_EQ(twice->events("upload", 0).size(), 2u);
}

TEST_F(QdwebloadProgramTest, ExitStatuses) {
    std::string output;
    // -2: an unsupported language, before any connection.
    EXPECT_EQ(run({"-language", "de", "-qdport", "1"}, output), 254);
    EXPECT_NE(output.find("Language not supported"), std::string::npos) << output;
    // The stub's state when no server answers: never 0.
    int closed = 0;
    close(listenLoopback(closed));
    const int noServer = run({"-qdhost", "127.0.0.1", "-qdport", std::to_string(closed)}, output);
    EXPECT_NE(noServer, 0);
    EXPECT_NE(noServer, -1);
    EXPECT_NE(output.find("Fatal error"), std::string::npos) << output;

    std::unique_ptr<TestServer> up = server();
    ASSERT_TRUE(up->ok());
    // -15: the base directory cannot be entered.
    EXPECT_EQ(run({"-basedir", root_ + "/none"}, output, up->port()), 241);
    EXPECT_NE(output.find("change directory failed: " + root_ + "/none"), std::string::npos)
        << output;
    // -16: the log file cannot be made.
    EXPECT_EQ(run({"-basedir", root_, "-logfile", root_ + "/none/log"}, output, up->port()), 240);
    // 1: a command line that is not accepted.
    EXPECT_EQ(run({"-nosuchoption"}, output), 1);
    EXPECT_NE(output.find("Try -help"), std::string::npos);
    // -help and -version end at once with 0.
    EXPECT_EQ(run({"-version"}, output), 0);
    EXPECT_NE(output.find("qdupload\t2.06 [Uploads WWW server]"), std::string::npos) << output;
    EXPECT_EQ(run({"-help"}, output), 0);
    EXPECT_NE(output.find("        -tarfile tarfile                -- filename of tararchive\n"),
              std::string::npos)
        << output;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// An archive of files alone (tar -T with a list of files and links, as
// find makes it) walks the directories their paths imply: the same objects
// as the tree on disk, in every format, without a warning.
TEST_F(QdwebloadProgramTest, ArchivesWithoutDirectoryEntriesUploadTheWholeTree) {
    const std::string tree = makeTree();
    std::string output;
    std::vector<std::pair<std::string, std::string>> fromDisk;
    {
        std::unique_ptr<TestServer> disk = server();
        ASSERT_TRUE(disk->ok());
        ASSERT_EQ(run({"-basedir", tree, "-logfile", root_ + "/disk.log"}, output, disk->port()), 0)
            << output;
        fromDisk = sortedMade(*disk);
    }
    ASSERT_GE(fromDisk.size(), 20u);
    ASSERT_EQ(std::system(("cd " + shellQuoted(tree) +
                           " && find . -type f -o -type l | sort > ../members.list")
                              .c_str()),
              0);
    for (const char* format : {"gnu", "ustar", "pax"}) {
        SCOPED_TRACE(format);
        const std::string archive = root_ + "/" + format + ".tar";
        ASSERT_EQ(std::system(("cd " + shellQuoted(tree) + " && tar --format=" + format + " -cf " +
                               shellQuoted(archive) + " -T ../members.list && tar -tf " +
                               shellQuoted(archive) + " | grep -q '/$'")
                                  .c_str()),
                  256)
            << "the archive holds a directory entry";
        std::unique_ptr<TestServer> tar = server();
        ASSERT_TRUE(tar->ok());
        const std::string log = root_ + "/" + format + ".log";
        ASSERT_EQ(run({"-tarfile", archive, "-logfile", log, "-statistics"}, output, tar->port()),
                  0)
            << output;
        EXPECT_FALSE(contains(output, "warning")) << output;
        EXPECT_TRUE(contains(read(log), "errors=1\n")) << read(log);
        EXPECT_TRUE(contains(read(log), kCaseCollision)) << read(log);
        EXPECT_EQ(sortedMade(*tar), fromDisk);
    }
}

// The contents of every upload a server captured, sorted.
std::vector<std::string> capturedContents(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* directory = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream in(folder + "/" + entry->d_name, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            out.push_back(text.str());
        }
        closedir(directory);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An archive updated with tar -r or -u holds a name more than once: the
// upload from the archive is what tar -x gives, each name once with its
// last member's bytes, for every kind of member that comes later (a file,
// a directory, a link) and for long names in GNU and pax form. What tar
// cannot extract over what is there is left out with a warning, as tar
// leaves it.
TEST_F(QdwebloadProgramTest, AppendedMembersUploadWhatTarExtracts) {
    const std::string longName = "d/" + std::string(150, 'n') + ".txt";
    const struct {
        const char* name;
        std::string script;  // makes the archive A in an empty folder
        int tarStatus;       // of tar -x
    } cases[] = {
        {"-r of a changed file",
         "echo old > a.txt && echo keep > b.txt && tar -cf A a.txt b.txt && "
         "printf 'new, longer text\n' > a.txt && tar -rf A a.txt",
         0},
        {"-r of a file emptied",
         "printf x > a.txt && tar -cf A a.txt && : > a.txt && tar -rf A a.txt", 0},
        {"-u of a newer file",
         "echo old > a.txt && touch -d 2001-01-01 a.txt && tar -cf A a.txt && echo newer > a.txt "
         "&& tar -uf A a.txt && test $(tar -tf A | wc -l) = 2",
         0},
        {"-u of a tree with one file changed",
         "mkdir d && echo older > d/y.txt && echo same > d/z.txt && "
         "touch -d 2001-01-01 d/y.txt d/z.txt d && tar -cf A d && echo new > d/y.txt && "
         "tar -uf A d && test $(tar -tf A | grep -c y.txt) = 2",
         0},
        {"-r of a long name in GNU form",
         "mkdir d && echo old > " + longName + " && tar --format=gnu -cf A d && echo new > " +
             longName + " && tar --format=gnu -rf A " + longName,
         0},
        {"-r of a long name in pax form",
         "mkdir d && echo old > " + longName + " && tar --format=pax -cf A d && echo new > " +
             longName + " && tar --format=pax -rf A " + longName,
         0},
        {"a file, then a directory",
         "echo f > x.txt && tar -cf A x.txt && rm x.txt && mkdir x.txt && echo y > x.txt/y.txt && "
         "tar -rf A x.txt",
         0},
        {"a directory with members, then a file",
         "mkdir x.txt && echo y > x.txt/y.txt && tar -cf A x.txt && rm -r x.txt && "
         "echo f > x.txt && tar -rf A x.txt",
         2},
        {"a file, then a link",
         "echo f > x.txt && echo t > t.txt && tar -cf A x.txt t.txt && rm x.txt && "
         "ln -s t.txt x.txt && tar -rf A x.txt",
         0},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = root_ + "/case" + std::to_string(++number);
        const std::string archive = folder + "/A";
        ASSERT_EQ(std::system(("mkdir -p " + shellQuoted(folder + "/out") + " && cd " +
                               shellQuoted(folder) + " && " + c.script)
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("tar -xf " + shellQuoted(archive) + " -C " +
                               shellQuoted(folder + "/out") + " 2>/dev/null")
                                  .c_str()),
                  c.tarStatus << 8);
        std::string output;
        std::vector<std::pair<std::string, std::string>> fromDisk, fromTar;
        std::vector<std::string> diskContents, tarContents;
        for (const bool fromArchive : {false, true}) {
            const std::string capture = folder + (fromArchive ? "/tar-capture" : "/disk-capture");
            ASSERT_EQ(mkdir(capture.c_str(), 0700), 0);
            std::unique_ptr<TestServer> up = server({"--upload-capture", capture});
            ASSERT_TRUE(up->ok());
            const std::vector<std::string> args =
                fromArchive ? std::vector<std::string>{"-tarfile", archive}
                            : std::vector<std::string>{"-basedir", folder + "/out"};
            ASSERT_EQ(run(args, output, up->port()), 0) << output;
            EXPECT_EQ(contains(output, "warning"), fromArchive && c.tarStatus != 0) << output;
            (fromArchive ? fromTar : fromDisk) = sortedMade(*up);
            (fromArchive ? tarContents : diskContents) = capturedContents(capture);
        }
        ASSERT_FALSE(fromDisk.empty());
        EXPECT_EQ(fromTar, fromDisk);
        EXPECT_EQ(tarContents, diskContents);
    }
    // The reported case, by name: stored once, with the bytes of the last.
    std::unique_ptr<TestServer> up = server({"--upload-capture", root_ + "/capture"});
    ASSERT_TRUE(up->ok());
    std::string output;
    ASSERT_EQ(run({"-tarfile", root_ + "/case1/A"}, output, up->port()), 0) << output;
    EXPECT_EQ(sortedMade(*up), (std::vector<std::pair<std::string, std::string>>{
                                   {"a.txt", "text"}, {"b.txt", "text"}}));
    EXPECT_EQ(capturedContents(root_ + "/capture"),
              (std::vector<std::string>{"keep\n", "new, longer text\n"}));
}

// An archive whose only member climbs out with ".." has nothing to upload:
// the run says so and ends well, making nothing.
TEST_F(QdwebloadProgramTest, AnArchiveOfSkippedMembersUploadsNothingAndSaysSo) {
    const std::string archive = root_ + "/up.tar";
    ASSERT_EQ(std::system(("mkdir " + shellQuoted(root_ + "/in") + " && cd " +
                           shellQuoted(root_ + "/in") + " && echo x > ../x.txt && tar -cPf " +
                           shellQuoted(archive) + " ../x.txt")
                              .c_str()),
              0);
    std::unique_ptr<TestServer> up = server();
    ASSERT_TRUE(up->ok());
    std::string output;
    EXPECT_EQ(run({"-tarfile", archive}, output, up->port()), 0) << output;
    EXPECT_TRUE(contains(output, "warning: entry \"../x.txt\" has a \"..\" component: skipped"))
        << output;
    EXPECT_TRUE(contains(output, "warning: the archive " + archive + " holds nothing to upload"))
        << output;
    EXPECT_FALSE(contains(output, "open directory failed")) << output;
    EXPECT_TRUE(made(*up).empty());
    EXPECT_TRUE(up->events("upload", 0).empty());
}

// The start directory must lie in the base directory, component by
// component: a sibling whose name begins with the base's is refused before
// the run connects.
TEST_F(QdwebloadProgramTest, StartDirectoryIsComparedByPathComponents) {
    const std::string base = root_ + "/www";
    for (const std::string& directory : {base, base + "/sub", base + "2", base + "2/sub"})
        ASSERT_EQ(std::system(("mkdir -p " + shellQuoted(directory)).c_str()), 0);
    write(base + "/sub/a.txt", "a\n");
    write(base + "2/b.txt", "b\n");
    write(base + "2/sub/c.txt", "c\n");
    const struct {
        std::string start;
        int status;
        std::vector<std::pair<std::string, std::string>> made;
    } cases[] = {
        {base, 0, {{"sub", "collection"}, {"sub/a.txt", "text"}}},
        {base + "/sub", 0, {{"sub", "collection"}, {"sub/a.txt", "text"}}},
        {base + "2", 241, {}},
        {base + "2/sub", 241, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        std::unique_ptr<TestServer> up = server();
        ASSERT_TRUE(up->ok());
        std::string output;
        EXPECT_EQ(run({"-basedir", base, "-startdir", c.start}, output, up->port()), c.status)
            << output;
        EXPECT_EQ(sortedMade(*up), c.made);
        if (c.status != 0) {
            EXPECT_TRUE(contains(output, ". Fatal error: -startdir " + c.start +
                                             " is not below -basedir " + base + "\n"))
                << output;
            // Refused before the connection.
            EXPECT_TRUE(up->events("accepted", 0).empty());
        }
    }
}

// Directory links that lead back up (to an ancestor of the base, from two
// places) are reported once and not walked: the run ends, each directory
// is one collection.
TEST_F(QdwebloadProgramTest, DirectoryLinksBackUpAreToldOnceAndNotWalked) {
    const std::string base = root_ + "/x/www";
    ASSERT_EQ(std::system(("mkdir -p " + shellQuoted(base + "/sub/deeper")).c_str()), 0);
    write(base + "/index.html", "<html><title>Top</title><body>top</body></html>");
    write(base + "/sub/deeper/a.txt", "a\n");
    ASSERT_EQ(symlink("../..", (base + "/sub/back").c_str()), 0);
    ASSERT_EQ(symlink("../../..", (base + "/sub/deeper/up").c_str()), 0);
    std::unique_ptr<TestServer> up = server();
    ASSERT_TRUE(up->ok());
    const std::string text = logOfRun(base, *up);
    const std::string parent = root_ + "/x";
    // A warning, as nothing is lost: no run's error.
    EXPECT_EQ(
        occurrences(text, "warning: link to " + parent + " leads back into the walk; not followed"),
        1u)
        << text;
    EXPECT_EQ(occurrences(text, "leads back into the walk"), 1u) << text;
    EXPECT_TRUE(contains(text, "errors=0\n")) << text;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"index.html", "text"},
        {"sub", "collection"},
        {"sub/deeper", "collection"},
        {"sub/deeper/a.txt", "text"}};
    EXPECT_EQ(sortedMade(*up), expected);
}

// A link whose target lies outside the tree: from the disk both uploaders
// name it and follow it (the file is uploaded under the link's name); from
// an archive it is a file that cannot be read, an error that names it, as
// nothing outside the archive is read. A link inside the tree written with ".." adds its name in
// every mode, and no failure anywhere reads "no error".
TEST_F(QdwebloadProgramTest, LinksLeavingTheTreeAreHandledAlikeInEveryMode) {
    const std::string base = root_ + "/www";
    ASSERT_EQ(std::system(("mkdir -p " + shellQuoted(base + "/sub")).c_str()), 0);
    write(base + "/index.html", "<html><title>Top</title><body>top</body></html>");
    write(base + "/sub/page.txt", "page\n");
    write(root_ + "/outside.txt", "outside\n");
    ASSERT_EQ(symlink("../../outside.txt", (base + "/sub/out.txt").c_str()), 0);
    ASSERT_EQ(symlink("../sub/./page.txt", (base + "/sub/again.txt").c_str()), 0);
    ASSERT_EQ(symlink("missing.txt", (base + "/sub/dangling.txt").c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> followed = {{"index.html", "text"},
                                                                       {"sub", "collection"},
                                                                       {"sub/out.txt", "text"},
                                                                       {"sub/page.txt", "text"}};
    struct Mode {
        const char* name;
        const char* program;
        std::vector<std::string> args;
    };
    const std::string archive = root_ + "/www.tar";
    ASSERT_EQ(
        std::system(
            ("cd " + shellQuoted(base) + " && tar -cf " + shellQuoted(archive) + " *").c_str()),
        0);
    const Mode modes[] = {{"qdwebload from the disk", kProgram, {"-basedir", base}},
                          {"qdupload", kQdupload, {"-basedir", base}},
                          {"qdwebload from an archive", kProgram, {"-tarfile", archive}}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const bool fromArchive = mode.args[0] == "-tarfile";
        std::unique_ptr<TestServer> up = server();
        ASSERT_TRUE(up->ok());
        std::vector<std::string> args = mode.args;
        const std::string log = root_ + "/links.log";
        for (const char* option : {"-logfile", log.c_str(), "-statistics"}) args.push_back(option);
        std::string output;
        ASSERT_EQ(run(args, output, up->port(), mode.program), 0) << output;
        const std::string text = read(log) + output;
        if (fromArchive) {
            EXPECT_TRUE(contains(text,
                                 "cannot read file /sub/out.txt (a symbolic link to "
                                 "../../outside.txt, which leads out of the archive); "
                                 "nothing is stored for it\n"))
                << text;
            EXPECT_FALSE(contains(text, "- link: out.txt")) << text;
            std::vector<std::pair<std::string, std::string>> kept = followed;
            kept.erase(kept.begin() + 2);
            EXPECT_EQ(sortedMade(*up), kept);
        } else {
            EXPECT_TRUE(contains(text, "- link: out.txt -> " + root_ + "/outside.txt\n")) << text;
            EXPECT_EQ(sortedMade(*up), followed);
        }
        // The name of the link inside the tree is added; the dangling one
        // is an error that says why.
        EXPECT_TRUE(contains(text, "name added")) << text;
        EXPECT_TRUE(contains(text, "AddNames=2\n")) << text;
        // From an archive the link out of it is an error too: its content
        // is not there to store.
        EXPECT_TRUE(contains(text, fromArchive ? "errors=2\n" : "errors=1\n")) << text;
        EXPECT_FALSE(contains(text, "no error")) << text;
        if (!fromArchive) {
            EXPECT_FALSE(contains(text, "/../")) << text;
        }
    }
}

// Reasons are told in the words of the message file, not as bare codes.
TEST_F(QdwebloadProgramTest, ReasonsAreToldInWords) {
    const std::string base = root_ + "/www";
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    write(base + "/index.html", "<html><title>Top</title><body>top</body></html>");
    // Every insertion of an HTML document is refused.
    std::unique_ptr<TestServer> refusing = server({"--type-error", "14=1"});
    ASSERT_TRUE(refusing->ok());
    const std::string text = logOfRun(base, *refusing);
    EXPECT_TRUE(contains(text,
                         "inserting of HTML document index.html not successful\n"
                         "Access denied \nInserting the document failed: "))
        << text;
    EXPECT_TRUE(contains(text, "errors=1\n")) << text;
    for (const char* code : {"1:1", "30001:28", "No resource available"})
        EXPECT_FALSE(contains(text, code)) << text;
}

// A document cache that closes the upload early fails that document, in
// words, and the run goes on with the next file (the write into the closed
// connection does not end the process).
TEST_F(QdwebloadProgramTest, ACutUploadFailsOneDocumentAndTheRunGoesOn) {
    const std::string base = root_ + "/www";
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    write(base + "/big.txt", std::string(4000000, 'b'));
    write(base + "/small.txt", "small\n");
    std::unique_ptr<TestServer> cutting = server({"--fault", "dc-close-upload=100"});
    ASSERT_TRUE(cutting->ok());
    const std::string text = logOfRun(base, *cutting);
    EXPECT_TRUE(contains(text,
                         "inserting of document big.txt not successful\n"
                         "ErrorCode: 1047 - Error: couldn't put document: "
                         "Document Cache error: Received too few data\n"))
        << text;
    EXPECT_TRUE(contains(text, "- document: small.txt\ninserting document\n")) << text;
    EXPECT_TRUE(contains(text, "errors=1\n")) << text;
    EXPECT_TRUE(contains(text, "inserted=1\n")) << text;
}

}  // namespace
