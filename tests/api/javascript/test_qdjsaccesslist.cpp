#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "api/javascript/qdjsaccesslist.h"
#include "qdjs_io_fixture.h"

namespace {

std::vector<std::string> entriesOf(const AccessList& list, AccessList::Set set) {
    std::vector<std::string> entries;
    for (const RString& entry : list.entries(set)) entries.push_back(entry.c_str());
    return entries;
}

TEST(AccessListTest, PathsUnderAnEntryAreGrantedWithTheirSlash) {
    AccessList list(RString("/home/u"));
    // Empty sets grant nothing, "." included.
    for (const char* path : {".", "/", "/home/u", "x"}) {
        EXPECT_FALSE(list.check(AccessList::READ, path)) << path;
        EXPECT_FALSE(list.check(AccessList::WRITE, path)) << path;
    }
    list.add(AccessList::READ, "/home/u");
    struct Case {
        const char* path;
        bool granted;
    } cases[] = {
        {"/home/u", true},
        {"/home/u/x", true},
        {"/home/u/", true},
        {"/home/u//x", true},
        {"/home/ux", false},
        {"/home", false},
        {"", false},
        {"/home/u/../etc", false},
        {"/home/u/a..b", false},
        {"/home/u/.", true},
        {"/home/u/./x", true},
        // Relative paths are taken from the working directory, "." kept.
        {".", true},
        {"x/y", true},
        {"./x", true},
        {"..", false},
        {"/home/U", false},
        {"/home/u\xff", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.check(AccessList::READ, c.path), c.granted) << "'" << c.path << "'";
        EXPECT_FALSE(list.check(AccessList::WRITE, c.path)) << c.path;
    }
}

TEST(AccessListTest, AddingKeepsOneEntryForEachCoveredPrefix) {
    struct Case {
        std::vector<const char*> adds;
        std::vector<std::string> entries;
    } cases[] = {
        {{"/home/u/"}, {"/home/u"}},
        {{"/home/u//"}, {"/home/u"}},
        {{"/home/u", "/home/u/x"}, {"/home/u"}},
        {{"/home/u/x", "/home/v", "/home/u"}, {"/home/u", "/home/v"}},
        {{"/home/u", "/home"}, {"/home"}},
        {{"/home/u", "/home/u"}, {"/home/u"}},
        {{"/b", "/a", "/c"}, {"/a", "/b", "/c"}},
        {{"/", "/x"}, {""}},
        {{"/x", "/y", "/"}, {""}},
        // The covering test is a plain prefix test.
        {{"/a", "/a-b"}, {"/a"}},
        {{"/a-b", "/a"}, {"/a"}},
        {{"/a-b", "/a/"}, {"/a"}},
    };
    for (const Case& c : cases) {
        AccessList list(RString("/w"));
        for (const char* path : c.adds) list.add(AccessList::WRITE, path);
        EXPECT_EQ(entriesOf(list, AccessList::WRITE), c.entries)
            << ::testing::PrintToString(std::vector<std::string>(c.adds.begin(), c.adds.end()));
        EXPECT_TRUE(entriesOf(list, AccessList::READ).empty());
    }

    // "/" grants every absolute path and, through the working directory, relative ones.
    AccessList all(RString("/w"));
    all.add(AccessList::READ, "/");
    for (const char* path : {"/", "/etc/passwd", "x", "."})
        EXPECT_TRUE(all.check(AccessList::READ, path)) << path;
    EXPECT_FALSE(all.check(AccessList::READ, "/a/../b"));

    // Entries are taken as written: a relative one never covers a path,
    // since every path is checked in its absolute form.
    AccessList relative(RString("/w"));
    relative.add(AccessList::READ, "r");
    EXPECT_FALSE(relative.check(AccessList::READ, "r/x"));
    EXPECT_FALSE(relative.check(AccessList::READ, "r"));

    // With /a in the set /a-b stays refused, however it was added.
    AccessList dash(RString("/w"));
    dash.add(AccessList::READ, "/a");
    dash.add(AccessList::READ, "/a-b");
    EXPECT_FALSE(dash.check(AccessList::READ, "/a-b/x"));
    EXPECT_TRUE(dash.check(AccessList::READ, "/a/x"));
}

TEST(AccessListTest, TheWorkingDirectoryIsTakenOnceAndMayBeUnknown) {
    char here[1025];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    AccessList list;
    EXPECT_STREQ(list.workingDirectory().c_str(), here);
    list.add(AccessList::READ, here);
    EXPECT_TRUE(list.check(AccessList::READ, "x"));

    // Without a working directory relative paths are refused.
    AccessList unknown(RString(""));
    unknown.add(AccessList::READ, "/");
    EXPECT_FALSE(unknown.check(AccessList::READ, "x"));
    EXPECT_FALSE(unknown.check(AccessList::READ, "."));
    EXPECT_TRUE(unknown.check(AccessList::READ, "/x"));
}

// The holder makes its empty list when first read, with the working
// directory of that moment, and keeps it; an installed list is counted while
// held, and nil makes nothing.
TEST(AccessListTest, AHolderMakesItsEmptyListWhenFirstRead) {
    char cwd[1025];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    AccessListHolder holder;
    AccessList* made = holder.get();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(holder.get(), made);
    EXPECT_EQ(made->refcount(), 1);
    EXPECT_STREQ(made->workingDirectory().c_str(), cwd);
    EXPECT_FALSE(accessGranted(holder, AccessList::READ, "/"));
    EXPECT_FALSE(accessGrantedEither(holder, "."));

    SmartPtr<AccessList> mine = new AccessList(RString("/w"));
    mine->add(AccessList::READ, "/w");
    holder = mine.get();
    holder = mine.get();
    EXPECT_EQ(mine->refcount(), 2);
    EXPECT_EQ(holder.get(), mine.get());
    EXPECT_TRUE(accessGranted(holder, AccessList::READ, "x"));
    EXPECT_FALSE(accessGranted(holder, AccessList::WRITE, "x"));

    holder = nullptr;
    EXPECT_EQ(mine->refcount(), 1);
    EXPECT_FALSE(holder.ok());
    EXPECT_EQ(holder.get(), nullptr);
    EXPECT_TRUE(transferGranted(holder, "x", "/y"));
}

TEST(AccessListTest, TheProgramStartsWithListsThatGrantNothing) {
    ASSERT_TRUE(fileAccessList.ok());
    ASSERT_TRUE(directoryAccessList.ok());
    EXPECT_FALSE(fileAccessList->check(AccessList::READ, "/"));
    EXPECT_FALSE(directoryAccessList->check(AccessList::WRITE, "."));
}

// A host program that installs lists: every refused operation gives -2 and
// leaves the file system alone; the granted ones work.
class AccessHostTest : public qdtest::ScriptIOFixture {
  protected:
    void SetUp() override {
        ScriptIOFixture::SetUp();
        fileAccessList = new AccessList(RString(dir.c_str()));
        directoryAccessList = new AccessList(RString(dir.c_str()));
        ::mkdir(path("in").c_str(), 0755);
        ::mkdir(path("ro").c_str(), 0755);
        ::mkdir(path("wo").c_str(), 0755);
        writeFile("in/f", "in");
        writeFile("ro/f", "ro");
        writeFile("wo/f", "wo");
        writeFile("out", "out");
        for (AccessListHolder* holder : {&fileAccessList, &directoryAccessList}) {
            (*holder)->add(AccessList::READ, path("in").c_str());
            (*holder)->add(AccessList::WRITE, path("in").c_str());
            (*holder)->add(AccessList::READ, path("ro").c_str());
            (*holder)->add(AccessList::WRITE, path("wo").c_str());
        }
    }
};

TEST_F(AccessHostTest, FileOperationsPassTheirSets) {
    struct Case {
        const char* name;    // below dir
        const char* script;  // on `f`
        const char* result;
    } cases[] = {
        {"in/f", "[f.open('r'), f.readln(), f.error()]", "true,in,0"},
        {"in/f", "[f.open('a+'), f.error()]", "true,0"},
        {"ro/f", "[f.open('r'), f.readln(), f.error()]", "true,ro,0"},
        {"ro/f", "[f.open('r+'), f.error()]", "false,-2"},
        {"ro/f", "[f.open('w'), f.error()]", "false,-2"},
        {"ro/f", "[f.open('a'), f.error()]", "false,-2"},
        // Writable but not readable: the modes that also read are refused.
        {"wo/f", "[f.open('a'), f.error()]", "true,0"},
        {"wo/f", "[f.open('w+'), f.error()]", "false,-2"},
        {"wo/f", "[f.open('a+'), f.error()]", "false,-2"},
        {"wo/f", "[f.open('r'), f.error()]", "false,-2"},
        {"out", "[f.open('r'), f.exists(), f.getLength(), f.lock(), f.error()]",
         "false,false,-1,false,-2"},
        {"ro/f", "[f.exists(), f.getLength(), f.lock(), f.unlock(), f.error()]", "true,2,true,,0"},
        {"ro/f", "[f.remove(), f.error(), f.exists()]", "false,-2,true"},
        {"ro/f", "[f.copy(dir + '/in/copy'), f.error()]", "true,0"},
        {"ro/f", "[f.copy(dir + '/ro/copy'), f.error()]", "false,-2"},
        {"in/f", "[f.copy(dir + '/in/../out'), f.error()]", "false,-2"},
        {"ro/f", "[f.move(dir + '/ro/m'), f.error()]", "false,-2"},
        {"in/f", "[f.move(dir + '/in/g'), f.move(dir + '/in/f'), f.error()]", "true,true,0"},
        // Once refused, always -2; lists are not asked by the stat queries.
        {"out", "[f.remove(), f.open('r'), f.error(), f.isReadable(), f.isDirectory()]",
         "false,false,-2,true,false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.script);
        EXPECT_EQ(evalBytes(std::string("var f = new File(dir + '/") + c.name +
                            "'); var r = " + c.script + ".join(); f.close(); r"),
                  c.result);
    }
    EXPECT_EQ(contentOf(path("out")), "out");
    EXPECT_EQ(contentOf(path("ro/f")), "ro");
    EXPECT_EQ(contentOf(path("wo/f")), "wo");
    EXPECT_FALSE(exists(path("ro/copy")));
    EXPECT_FALSE(exists(path("ro/m")));
    EXPECT_EQ(contentOf(path("in/copy")), "ro");
}

TEST_F(AccessHostTest, DirectoryOperationsPassTheirSets) {
    EXPECT_EQ(
        evalBytes("var r = [];\n"
                  "var d = new Directory(dir + '/in/d');\n"
                  "r.push(d.create(), d.move(dir + '/in/e'), d.open(), d.close(), d.remove(),\n"
                  "       d.error());\n"
                  "var ro = new Directory(dir + '/ro');\n"
                  "r.push(ro.open(), ro.close(), ro.error());\n"
                  "var sub = new Directory(dir + '/ro/sub');\n"
                  "r.push(sub.create(), sub.error(), sub.remove(), sub.error());\n"
                  "var out = new Directory(dir);\n"
                  "r.push(out.open(), out.error(), out.move(dir + '/in/x'), out.error());\n"
                  "var away = new Directory(dir + '/in');\n"
                  "r.push(away.move(dir + '/ro/in'), away.error());\n"
                  "r.join()"),
        "true,true,true,true,true,0,true,true,0,false,-2,false,-2,false,-2,false,-2,false,"
        "-2");
    EXPECT_FALSE(exists(path("ro/sub")));
    EXPECT_TRUE(exists(path("in")));
}

}  // namespace
