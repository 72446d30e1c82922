#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/errorhandler/resourcefile.h"

namespace {

std::string run(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pipe) {
        EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
    }
    return output;
}

// Each test gets a fresh message-file object over its own directory.
class ResourceFileTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qd_resfile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ResourceFile::setInstance(new ResourceFile);
        ResourceFile::instance().setDirectory(dir_.c_str());
    }
    void TearDown() override {
        ResourceFile::setInstance(nullptr);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    // Sets a file's modification time, seconds since 1970.
    void touch(const std::string& name, long seconds) {
        struct utimbuf times = {seconds, seconds};
        ASSERT_EQ(utime((dir_ + "/" + name).c_str(), &times), 0);
    }
    std::string lookup(int32_t source, int32_t code, const char* language = "en") {
        return ResourceFile::instance().getmessage(source, code, QDLanguage(language)).c_str();
    }
    std::set<std::string> files() {
        std::set<std::string> names;
        DIR* d = opendir(dir_.c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
        return names;
    }
    std::string dir_;
};

}  // namespace

TEST_F(ResourceFileTest, CompilesTheTextIntoAHashDatabaseAndReadsItBack) {
    write("qdresource.en",
          "# messages of module 7\n"
          "  # an indented comment\n"
          "\n"
          " \t \n"
          "7 3 Cannot open %q\n"
          "7 6   two  blanks  \n"
          "7 4 first \\\n"
          "   second\n"
          "7 5 a\\\n"
          "b\n"
          "\t-8\t+2\tsigned numbers\n"
          "12x 9 digits then letters\n"
          "7 7\n");
    EXPECT_EQ(lookup(7, 3), "Cannot open %q");
    EXPECT_EQ(lookup(7, 6), "two  blanks  ");
    EXPECT_EQ(lookup(7, 4), "first second");
    EXPECT_EQ(lookup(7, 5), "ab");
    EXPECT_EQ(lookup(-8, 2), "signed numbers");
    EXPECT_EQ(lookup(12, 9), "digits then letters");
    EXPECT_EQ(lookup(7, 7), "");
    EXPECT_EQ(lookup(7, 99), "");
    EXPECT_EQ(ResourceFile::instance().entry("en")->count, 7);
    EXPECT_EQ(ResourceFile::instance().entry("en")->state, ResourceFileEntry::OPEN);

    // The library's own tool reads the database: a hash file whose keys are
    // the two numbers as 32-bit big-endian integers, stamped as ours.
    std::string dump = run("db5.3_dump '" + dir_ + "/qdresource.en.db'");
    EXPECT_NE(dump.find("type=hash"), std::string::npos) << dump;
    EXPECT_NE(dump.find(" 0000000700000003\n 43616e6e6f74206f70656e202571\n"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find(" 0000271100000001\n 5265736f7572636546696c65\n"), std::string::npos)
        << dump;
    // The compilation leaves nothing else behind.
    EXPECT_EQ(files(), (std::set<std::string>{"qdresource.en", "qdresource.en.db"}));
}

TEST_F(ResourceFileTest, AnEmptyLanguageReadsEnglish) {
    write("qdresource.en", "1 1 hello\n");
    EXPECT_EQ(ResourceFile::instance().getmessage(1, 1, QDLanguage()), "hello");
}

TEST_F(ResourceFileTest, BadLinesAreReportedAndSkipped) {
    write("more.txt", "8 1 from the included file\n8 1 duplicate in include\n");
    write("qdresource.en",
          "7 3 first text\n"
          "  12 # a remark\n"
          "7 3 second text\n"
          "10001 1 x\n"
          "include \"more.txt\"\n"
          "include more.txt\n"
          "lonely\n"
          "7 9 \\\n"
          "  continued # text\n"
          "7 8 kept\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(lookup(7, 3), "first text");
    std::string errors = testing::internal::GetCapturedStderr();
    const std::string file = dir_ + "/qdresource.en";
    EXPECT_EQ(errors, "\nResourceFile: Parse error in file " + file +
                          " in line 2: \"  12 # a remark\"\n"
                          "putUnique returned: 1; errno=0\n"
                          "\nResourceFile: Parse error in file " +
                          file +
                          " in line 3: \"7 3 second text\"\n"
                          "putUnique returned: 1; errno=0\n"
                          "\nResourceFile: Parse error in file " +
                          file +
                          " in line 4: \"10001 1 x\"\n"
                          "putUnique returned: 1; errno=0\n"
                          "\nResourceFile: Parse error in file " +
                          file +
                          " in line 2: \"8 1 duplicate in include\"\n"
                          "\nResourceFile: Parse error in file " +
                          file +
                          " in line 6: \"include more.txt\"\n"
                          "\nResourceFile: Parse error in file " +
                          file + " in line 7: \"lonely\"\n");
    EXPECT_EQ(lookup(8, 1), "from the included file");
    EXPECT_EQ(lookup(7, 9), "continued # text");
    EXPECT_EQ(lookup(7, 8), "kept");
}

TEST_F(ResourceFileTest, CarriageReturnsStayInTheTexts) {
    write("qdresource.en", "7 1 dos line\r\n7 2 not continued\\\r\n7 3 next\r\n");
    EXPECT_EQ(lookup(7, 1), "dos line\r");
    EXPECT_EQ(lookup(7, 2), "not continued\\\r");
    EXPECT_EQ(lookup(7, 3), "next\r");
}

TEST_F(ResourceFileTest, AnIncludeCycleEndsWithAParseError) {
    write("qdresource.en", "7 1 once\ninclude \"qdresource.en\"\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(lookup(7, 1), "once");
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("in line 2: \"include \"qdresource.en\"\"\n"), std::string::npos)
        << errors;
}

TEST_F(ResourceFileTest, MissingFilesFailTheLanguageOnce) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(lookup(1, 1, "de"), "");
    EXPECT_EQ(lookup(1, 2, "de"), "");
    EXPECT_EQ(lookup(1, 3, "ge"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nResourceFile: couldn't open dbfile: " + dir_ + "/qdresource.de.db\n");
    EXPECT_EQ(ResourceFile::instance().entry("de")->state, ResourceFileEntry::FAILED);
}

TEST_F(ResourceFileTest, ALaterProcessReusesTheDatabaseUntilTheTextIsNewer) {
    write("qdresource.en", "7 1 old\n");
    touch("qdresource.en", 1000000);
    EXPECT_EQ(lookup(7, 1), "old");
    touch("qdresource.en.db", 1000000);  // equal times count as fresh

    // A changed text with the same time is not seen.
    write("qdresource.en", "7 1 new\n");
    touch("qdresource.en", 1000000);
    ResourceFile::setInstance(new ResourceFile);
    ResourceFile::instance().setDirectory(dir_.c_str());
    EXPECT_EQ(lookup(7, 1), "old");

    // A newer text is compiled again.
    touch("qdresource.en", 2000000);
    ResourceFile::setInstance(new ResourceFile);
    ResourceFile::instance().setDirectory(dir_.c_str());
    EXPECT_EQ(lookup(7, 1), "new");
}

// A database left without its stamp, as an interrupted compilation of an
// older version could leave it, is never served; an older one is rebuilt.
TEST_F(ResourceFileTest, UnstampedDatabaseIsRebuiltOrRefused) {
    write("load.txt", "\\00\\00\\00\\07\\00\\00\\00\\01\npartial\n");
    run("db5.3_load -T -t hash -f '" + dir_ + "/load.txt' '" + dir_ + "/qdresource.en.db'");
    // Without a text file the unstamped database is refused.
    EXPECT_EQ(lookup(7, 1), "");
    EXPECT_EQ(ResourceFile::instance().entry("en")->state, ResourceFileEntry::FAILED);

    write("qdresource.en", "7 1 complete\n");
    touch("qdresource.en.db", 1000000);
    ResourceFile::setInstance(new ResourceFile);
    ResourceFile::instance().setDirectory(dir_.c_str());
    EXPECT_EQ(lookup(7, 1), "complete");
}

TEST_F(ResourceFileTest, ACatalogueMadeByTheLibrarysLoadToolIsServedWithoutItsText) {
    write("load.txt",
          "\\00\\00\\27\\11\\00\\00\\00\\01\nResourceFile\n"
          "\\00\\00\\00\\07\\00\\00\\00\\03\nCannot open %q\n"
          "\\00\\00\\4e\\21\\00\\00\\00\\01\nvon db_load\n");
    run("db5.3_load -T -t hash -f '" + dir_ + "/load.txt' '" + dir_ + "/qdresource.de.db'");
    EXPECT_EQ(lookup(7, 3, "ge"), "Cannot open %q");
    EXPECT_EQ(lookup(20001, 1, "de"), "von db_load");
    EXPECT_EQ(ResourceFile::instance().entry("de")->textPath, "");
}

TEST_F(ResourceFileTest, NameAndDirectoryMakeThePaths) {
    ResourceFile::instance().setName("messages");
    write("messages.fr", "3 3 trois\n");
    EXPECT_EQ(lookup(3, 3, "fr"), "trois");
    EXPECT_EQ(ResourceFile::instance().entry("fr")->dbPath, (dir_ + "/messages.fr.db").c_str());
}

TEST(ResourceFileDefaults, TheDefaultDirectoryIsTheProgramsOwn) {
    ResourceFile::setInstance(new ResourceFile);
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    ASSERT_GT(n, 0);
    std::string program(path, n);
    EXPECT_EQ(ResourceFile::instance().directory(), program.substr(0, program.rfind('/')).c_str());
    EXPECT_EQ(ResourceFile::instance().name(), "qdresource");
    EXPECT_EQ(ResourceFile::defaultLanguage(), "en");
    ResourceFile::setInstance(nullptr);
}

TEST(ResourceFileDeathTest, LoadingALanguageTwiceEndsTheProcess) {
    ResourceFile file;
    char pattern[] = "/tmp/qd_resfile_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    file.setDirectory(pattern);
    file.setLanguage("en");
    testing::internal::CaptureStderr();
    file.load_db();
    testing::internal::GetCapturedStderr();
    EXPECT_DEATH(file.load_db(),
                 "ResourceFile::load_db\\(en\\): already loaded!; file: .*resourcefile");
    rmdir(pattern);
}

// The file shipped with the programs: every line is a message, none fails.
TEST_F(ResourceFileTest, TheShippedMessageFileCompilesWithoutAParseError) {
    std::ifstream shipped(QD_SOURCE_DIR "/src/common/errorhandler/qdresource.en", std::ios::binary);
    std::stringstream text;
    text << shipped.rdbuf();
    int messages = 0;
    for (std::string line; std::getline(text, line);)
        if (!line.empty() && line[0] != '#') ++messages;
    write("qdresource.en", text.str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(lookup(1, 7), "Server not responding %q");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_GT(messages, 500);
    EXPECT_EQ(ResourceFile::instance().entry("en")->count, messages);
}

// An installed program's folder that the user cannot write to: the texts
// are compiled into memory, and nothing is left on disk. Run as root, the
// lookup happens in a child that has become the unprivileged user nobody.
TEST_F(ResourceFileTest, AFolderThatCannotBeWrittenGetsItsTextsCompiledIntoMemory) {
    write("qdresource.en", "7 3 Cannot open %q\n");
    ASSERT_EQ(chmod((dir_ + "/qdresource.en").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
        bool found = lookup(7, 3) == "Cannot open %q" && lookup(7, 4).empty();
        _exit(found ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(dir_.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(files(), std::set<std::string>{"qdresource.en"});
}

// A database that cannot be read or trusted is no obstacle: the texts come
// from the text file, compiled into memory.
TEST_F(ResourceFileTest, ADatabaseThatCannotBeUsedIsNoObstacle) {
    const struct {
        const char* name;
        const char* make;  // a shell command run in the folder after the text is written
    } cases[] = {
        {"a folder in its place", "mkdir qdresource.en.db"},
        {"damaged", "head -c 4096 /dev/urandom > qdresource.en.db"},
        {"empty", ": > qdresource.en.db"},
        {"another file's database", "printf 'x' > qdresource.en.db"},
        {"a link to nowhere", "ln -s missing qdresource.en.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + dir_ + "'/qdresource.en*").c_str());
        write("qdresource.en", "7 3 Cannot open %q\n");
        touch("qdresource.en", 1000000);
        run("cd '" + dir_ + "' && " + c.make);
        ResourceFile::setInstance(new ResourceFile);
        ResourceFile::instance().setDirectory(dir_.c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(lookup(7, 3), "Cannot open %q");
        EXPECT_EQ(lookup(7, 4), "");
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ResourceFile::instance().entry("en")->state, ResourceFileEntry::OPEN);
    }
}

// The database that a program writes can be read by everyone who can read
// the text file, whatever the umask of the one who happened to run first.
TEST_F(ResourceFileTest, TheWrittenDatabaseTakesTheTextFilesPermissions) {
    const mode_t saved = umask(077);
    for (mode_t textMode : {0644, 0640, 0600, 0444, 0664}) {
        for (mode_t mask : {0, 022, 027, 077}) {
            SCOPED_TRACE(std::to_string(textMode) + " " + std::to_string(mask));
            umask(mask);
            std::system(("rm -rf '" + dir_ + "'/qdresource.en*").c_str());
            write("qdresource.en", "7 3 Cannot open %q\n");
            ASSERT_EQ(chmod((dir_ + "/qdresource.en").c_str(), textMode), 0);
            ResourceFile::setInstance(new ResourceFile);
            ResourceFile::instance().setDirectory(dir_.c_str());
            EXPECT_EQ(lookup(7, 3), "Cannot open %q");
            struct stat db;
            ASSERT_EQ(stat((dir_ + "/qdresource.en.db").c_str(), &db), 0);
            EXPECT_EQ(db.st_mode & 07777, textMode);
            // Nothing half-made is left beside it.
            EXPECT_EQ(files(), (std::set<std::string>{"qdresource.en", "qdresource.en.db"}));
        }
    }
    umask(saved);
}

// The first user wrote the database under a strict umask; the next user,
// who may read the text file, reads it (and when even that database is
// closed to him, the texts are compiled into memory).
TEST_F(ResourceFileTest, AnotherUserReadsTheDatabaseTheFirstOneWrote) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    write("qdresource.en", "7 3 Cannot open %q\n");
    ASSERT_EQ(chmod((dir_ + "/qdresource.en").c_str(), 0644), 0);
    const mode_t saved = umask(027);
    EXPECT_EQ(lookup(7, 3), "Cannot open %q");
    umask(saved);
    for (mode_t dbMode : {0644, 0600}) {
        SCOPED_TRACE(dbMode);
        if (dbMode != 0644) {
            ASSERT_EQ(chmod((dir_ + "/qdresource.en.db").c_str(), dbMode), 0);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            ResourceFile::setInstance(new ResourceFile);
            ResourceFile::instance().setDirectory(dir_.c_str());
            const bool found = lookup(7, 3) == "Cannot open %q";
            const bool fromDatabase =
                ResourceFile::instance().entry("en")->count == 0;  // nothing compiled here
            _exit(!found ? 1 : fromDatabase == (dbMode == 0644) ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// The message folder a setting names may be a sticky folder everyone may
// write in (as /tmp), where another local user may make a name first. The
// texts are read as the kernel's guards for such folders would read them,
// whatever the machine sets: another user's link is not followed (its
// target, a private file of root's here, is never read as texts), and a
// FIFO, which no process writes, is not opened, so the lookup cannot wait
// for ever. Each is told in one line that names the path and why; what can
// be read still gives its texts.
TEST_F(ResourceFileTest, TheGuardsOfAFolderOthersMayWriteInDecideWhatIsRead) {
    const std::string shared = dir_ + "/shared";
    const std::string theirs = " is refused: the symbolic link " + shared +
                               "/qdresource.en belongs to user 65534, in a folder others may "
                               "write in (mode 1777)\n";
    const std::string notRegular = " is not read: not a regular file\n";
    const struct {
        const char* name;
        bool asRoot;  // gives a name to another user
        std::string setup;
        std::string told;  // the line, after "\nResourceFile: the "
        const char* text;  // what (7, 1) reads
    } cases[] = {
        {"another user's link as the text", true,
         "echo '7 1 root s private text' > ../secret && chmod 0600 ../secret && "
         "ln -s ../secret qdresource.en && chown -h 65534 qdresource.en",
         "message file " + shared + "/qdresource.en" + theirs, ""},
        {"a FIFO as the text", false, "mkfifo qdresource.en",
         "message file " + shared + "/qdresource.en" + notRegular, ""},
        {"a FIFO as the database, the text older", false,
         "echo '7 1 from the text' > qdresource.en && touch -d 2000-01-01 qdresource.en && "
         "mkfifo qdresource.en.db",
         "message database " + shared + "/qdresource.en.db" + notRegular, "from the text"},
        {"a FIFO included", false,
         "mkfifo fifo && printf 'include \"" + shared +
             "/fifo\"\\n7 1 after it\\n' > qdresource.en",
         "included message file " + shared + "/fifo" + notRegular, "after it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRoot && geteuid() != 0) {
            std::cout << "not tried (not root, which alone gives a name to another user)\n";
            continue;
        }
        run("rm -rf '" + shared + "' && mkdir -m 1777 '" + shared + "' && cd '" + shared + "' && " +
            c.setup);
        ResourceFile::setInstance(new ResourceFile);
        ResourceFile::instance().setDirectory(shared.c_str());
        testing::internal::CaptureStderr();
        const std::string text = lookup(7, 1);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, c.text);
        EXPECT_NE(errors.find("\nResourceFile: the " + c.told), std::string::npos) << errors;
    }
}

// A message folder that other users share (root's, sticky and open to
// everyone, or a folder of its owner's), where another local user may put a
// database beside the text: only the user's, root's or the folder owner's
// database is read. Another user's is compiled over from the text, however
// new it is, and without a text left unread with a line; the folder
// owner's, as the user's own, is read while it is not older than the text.
TEST_F(ResourceFileTest, OnlyADatabaseOfTheUsersRootsOrTheFolderOwnersIsRead) {
    if (geteuid() != 0) {
        std::cout << "not tried (not root, which alone gives a file to another user)\n";
        return;
    }
    const std::string shared = dir_ + "/shared", words = dir_ + "/words";
    const struct {
        const char* name;
        const char* folderOwner;
        const char* dbOwner;
        bool newer;       // the database is newer than the text
        bool withText;    // the text lies beside it
        const char* got;  // what (7, 1) reads
    } cases[] = {
        {"another user's newer database", "0", "64001", true, true, "the text's words"},
        {"another user's database, no text", "0", "64001", true, false, ""},
        {"the folder owner's newer database", "64002", "64002", true, true, "MAL-TEXT"},
        {"the folder owner's older database", "64002", "64002", false, true, "the text's words"},
        {"another user's newer database in the owner's folder", "64002", "64001", true, true,
         "the text's words"},
        {"root's newer database", "0", "0", true, true, "MAL-TEXT"},
    };
    // The planted database, compiled in a folder of its own.
    run("mkdir -m 0755 '" + words + "'");
    std::ofstream(words + "/qdresource.en") << "7 1 MAL-TEXT\n";
    ResourceFile::instance().setDirectory(words.c_str());
    ASSERT_EQ(lookup(7, 1), "MAL-TEXT");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run("rm -rf '" + shared + "' && mkdir -m 1777 '" + shared + "' && chown " + c.folderOwner +
            " '" + shared + "' && cd '" + shared + "' && cp '" + words +
            "/qdresource.en.db' . && chown " + c.dbOwner + " qdresource.en.db && " +
            (c.withText ? "echo \"7 1 the text's words\" > qdresource.en && " : "") +
            (c.withText ? (c.newer ? "touch -d 2001-01-01 qdresource.en && "
                                     "touch -d 2002-01-01 qdresource.en.db"
                                   : "touch -d 2002-01-01 qdresource.en && "
                                     "touch -d 2001-01-01 qdresource.en.db")
                        : "true"));
        ResourceFile::setInstance(new ResourceFile);
        ResourceFile::instance().setDirectory(shared.c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(lookup(7, 1), c.got);
        const std::string errors = testing::internal::GetCapturedStderr();
        const std::string line = "\nResourceFile: the message database " + shared +
                                 "/qdresource.en.db is not read: it belongs to user 64001, "
                                 "neither yours, root's nor the folder owner's\n";
        EXPECT_EQ(errors.find(line) != std::string::npos, !c.withText) << errors;
    }
}

// The compiled database is written under a name nobody can know
// beforehand: folders another user planted at names a run might choose
// (the database's name with ".tmp." and the process id, for this process
// and the next ones) neither stop the compilation nor lose the database,
// and stay as they were. A compilation whose database cannot take its
// place removes only the file it made.
TEST_F(ResourceFileTest, TheDatabaseIsWrittenUnderANameNobodyCanHold) {
    write("qdresource.en", "7 1 old\n");
    touch("qdresource.en", 1000000);
    EXPECT_EQ(lookup(7, 1), "old");
    touch("qdresource.en.db", 1000000);
    write("qdresource.en", "7 1 new\n");
    touch("qdresource.en", 2000000);
    std::set<std::string> planted;
    for (long pid = getpid(); pid < getpid() + 4; ++pid) {
        const std::string name = "qdresource.en.db.tmp." + std::to_string(pid);
        ASSERT_EQ(mkdir((dir_ + "/" + name).c_str(), 0755), 0);
        planted.insert(name);
    }
    ResourceFile::setInstance(new ResourceFile);
    ResourceFile::instance().setDirectory(dir_.c_str());
    EXPECT_EQ(lookup(7, 1), "new");
    std::set<std::string> expected = planted;
    expected.insert({"qdresource.en", "qdresource.en.db"});
    EXPECT_EQ(files(), expected);
    // The database written holds the new text: a later run reads it.
    ResourceFile::setInstance(new ResourceFile);
    ResourceFile::instance().setDirectory(dir_.c_str());
    EXPECT_EQ(lookup(7, 1), "new");
    EXPECT_EQ(ResourceFile::instance().entry("en")->count, 0);

    // A folder in the database's place, with something in it: the
    // compilation's file cannot take its place, and goes.
    run("cd '" + dir_ +
        "' && rm -rf qdresource.en.db* && mkdir qdresource.en.db && "
        "touch qdresource.en.db/kept");
    ResourceFile::setInstance(new ResourceFile);
    ResourceFile::instance().setDirectory(dir_.c_str());
    EXPECT_EQ(lookup(7, 1), "new");
    EXPECT_EQ(files(), (std::set<std::string>{"qdresource.en", "qdresource.en.db"}));
    EXPECT_EQ(access((dir_ + "/qdresource.en.db/kept").c_str(), F_OK), 0);
}

// A message text, with the files it includes, is read up to
// QD_MESSAGE_TEXT_LIMIT bytes (4 MiB unless set): one that would pass it is
// not read, with a line, and its texts are the built-in ones, so another
// user's sparse text of many MiB costs neither memory nor time.
TEST_F(ResourceFileTest, AMessageTextIsReadUpToItsLimit) {
    const std::string text = "7 1 read\n";  // 9 bytes
    const struct {
        const char* name;
        const char* limit;     // QD_MESSAGE_TEXT_LIMIT, nullptr unset
        size_t topSize;        // the text's bytes (padded with a comment)
        size_t includedSize;   // an included file's bytes, 0 none
        const char* got;       // (7, 1)
        const char* included;  // (7, 2), from the included file
        const char* told;      // the line's path and figures, "" none
    } cases[] = {
        {"the text at the limit", "64", 64, 0, "read", "", ""},
        {"the text a byte past it", "64", 65, 0, "", "", "message file @/qdresource.en:65:64"},
        {"the text and its include at the limit", "64", 40, 24, "read", "more", ""},
        {"the include a byte past what is left", "64", 40, 25, "read", "",
         "included message file @/more:25:24"},
        {"the default limit, a sparse text of 64 MiB", nullptr, size_t(64) << 20, 0, "", "",
         "message file @/qdresource.en:67108864:4194304"},
        {"a limit that is no number gives the default", "4k", size_t(4) << 20 | 1, 0, "", "",
         "message file @/qdresource.en:4194305:4194304"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + dir_ + "'/qdresource.en* '" + dir_ + "/more'").c_str());
        std::string top = text;
        if (c.includedSize) top += "include \"more\"\n";
        std::string padding = "#";
        const size_t written = std::min(c.topSize, size_t(4096));
        padding.resize(written - top.size() - 1, '.');
        write("qdresource.en", top + padding + "\n");
        // A larger text is made sparse: its length alone counts.
        if (c.topSize > written) {
            ASSERT_EQ(truncate((dir_ + "/qdresource.en").c_str(), off_t(c.topSize)), 0);
        }
        if (c.includedSize) {
            std::string more = "7 2 more\n";
            more += "#" + std::string(c.includedSize - more.size() - 2, '.') + "\n";
            write("more", more);
        }
        if (c.limit)
            setenv("QD_MESSAGE_TEXT_LIMIT", c.limit, 1);
        else
            unsetenv("QD_MESSAGE_TEXT_LIMIT");
        ResourceFile::setInstance(new ResourceFile);
        ResourceFile::instance().setDirectory(dir_.c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(lookup(7, 1), c.got);
        EXPECT_EQ(lookup(7, 2), c.included);
        const std::string errors = testing::internal::GetCapturedStderr();
        unsetenv("QD_MESSAGE_TEXT_LIMIT");
        std::string told = c.told;
        if (told.empty()) {
            EXPECT_EQ(errors.find("is not read"), std::string::npos) << errors;
            continue;
        }
        told.replace(told.find('@'), 1, dir_);
        const size_t first = told.find(':'), second = told.find(':', first + 1);
        const std::string line =
            "\nResourceFile: the " + told.substr(0, first) + " is not read: it holds " +
            told.substr(first + 1, second - first - 1) + " bytes, more than the " +
            told.substr(second + 1) + " the texts may still take (QD_MESSAGE_TEXT_LIMIT)\n";
        EXPECT_NE(errors.find(line), std::string::npos) << errors;
    }
}
