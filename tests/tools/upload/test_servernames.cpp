#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/server/newinshtml.h"
#include "common/server/uri.h"
#include "tools/upload/servernames.h"
#include "tools/upload/uploadtest.h"

namespace {

TEST(ServerNames, UrlPathsEscapeWhatAUrlWouldReadOtherwise) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"a#b.html", "a%23b.html"},
        {"100%.html", "100%25.html"},
        {"q?.html", "q%3F.html"},
        {"a%20b.html", "a%20b.html"},  // a blank stays "%20"
        {"%2", "%252"},
        {"%", "%25"},
        {"%2x", "%252x"},
        {"sub/%#?/x", "sub/%25%23%3F/x"},
        {"plain/name.txt", "plain/name.txt"},
        {"a<b.html", "a%3Cb.html"},  // refused raw by the URL grammar
        {"a>b\"[]{}|\\^`\x80\xff", "a>b\"[]{}|\\^`\x80\xff"},
        // An escaped ";" that would be the first escape starts the params:
        // an escaped "." folder comes first.
        {"s;t/p.html", "%2E/s%3Bt/p.html"},
        {";", "%2E/%3B"},
        {"a%20b;c", "a%20b%3Bc"},
        {"a#b;c", "a%23b%3Bc"},
        {"~x;y", "%2E/~x%3By"},
    };
    for (const auto& c : cases) EXPECT_STREQ(urlPathOfServerName(c.name).c_str(), c.path) << c.name;
    EXPECT_STREQ(serverNameOf("a b  c").c_str(), "a%20b%20%20c");
}

// The URL path of a page's server name is a base its links resolve in:
// whatever bytes the page's folders hold, a link beside the page, one up
// and one into a folder beside it get the Hints of the documents a web
// server answers them with.
TEST(ServerNames, PagesInAnyFolderResolveTheirLinksThere) {
    const std::string folders[] = {
        "x<y",        "s;t",     ";",       "h#k",    "q?",           "100%",
        "a b",        "l\nf",    "c:d",     "~u",     ">\"[]{}|\\^`", "\x80\xc3\xa9\xff",
        "0x00000012", "s;t/x<y", "a b/%3B", "%2e%2E", "..x",          "x.",
        ".x",
    };
    for (const std::string& folder : folders) {
        const RString page = serverNameOf(RString(folder.data(), int(folder.size())) + "/p.html");
        const std::string dir = std::string(page.c_str(), page.length() - 6);
        const size_t up = dir.rfind('/', dir.size() - 2);
        const std::string parent = up == std::string::npos ? "" : dir.substr(0, up + 1);
        URI base;
        ASSERT_TRUE(base.load("http://localhost/" + urlPathOfServerName(page))) << folder;
        EXPECT_STREQ(decodedLinkPath(base.path()).c_str(), page.c_str()) << folder;
        const struct {
            const char* link;
            std::string hint;
        } links[] = {
            {"t.html", dir + "t.html"},           {"./t.html#f", dir + "t.html"},
            {"../t.html?q=1", parent + "t.html"}, {"sub/t.html", dir + "sub/t.html"},
            {"a%3Cb.html", dir + "a<b.html"},     {"a%0ab.html", dir + "a%0Ab.html"},
        };
        for (const auto& l : links) {
            URI link(base);
            ASSERT_TRUE(link.load(l.link)) << folder << " " << l.link;
            RString hint;
            ASSERT_TRUE(httpLinkHint(link, hint)) << folder << " " << l.link;
            EXPECT_EQ(std::string(hint.c_str(), hint.length()), l.hint) << folder << " " << l.link;
        }
    }
}

// A root document whose name spells object ids: a link to it, beside its
// page or from a folder, reads the same whichever way its path is spelt.
// Ids of 0 name no object, so such a name gets its own Hint; any other id
// names that object (the link gets no Hint of a path).
TEST(ServerNames, NamesThatSpellObjectIdsReadAlikeFromEveryPage) {
    const struct {
        const char* name;
        uint32_t first, id;
    } cases[] = {
        {"0x000000000x00000000", 0, 0}, {"0x00000000_0x00000000", 0, 0},
        {"0x00000000", 0, 0},           {"0x000000000x0000000", 0, 0},
        {"0x00000001", 0, 1},           {"0x000000010x00000002", 1, 2},
    };
    for (const auto& c : cases) {
        const std::string path = urlPathOfServerName(c.name).c_str();
        const struct {
            const char* page;
            std::string link;
        } links[] = {
            {"index.html", path},
            {"index.html", "./" + path},
            {"index.html", "/" + path},
            {"index.html", "x/../" + path},
            {"d/p.html", "../" + path},
            {"d/p.html", "./../" + path},
            {"d/e/p.html", "../../" + path},
        };
        for (const auto& l : links) {
            const std::string what = std::string(l.page) + " -> " + l.link;
            URI link;
            ASSERT_TRUE(link.load("http://localhost/" + urlPathOfServerName(l.page))) << what;
            ASSERT_TRUE(link.load(l.link.c_str())) << what;
            EXPECT_EQ(link.globalFirst(), c.first) << what;
            EXPECT_EQ(link.objectId(), c.id) << what;
            if (c.first != 0 || c.id != 0) continue;
            RString hint;
            ASSERT_TRUE(httpLinkHint(link, hint)) << what;
            EXPECT_STREQ(hint.c_str(), c.name) << what;
        }
    }
}

// A local name may hold a line end or another control byte: its server
// name holds the escape instead, so that it never ends a record's line. The
// limits: 0x1f and 0x7f are escaped, "!" (0x21), "~" (0x7e) and 0x80 are
// not; a blank is "%20" in a server name only.
TEST(ServerNames, ControlBytesOfLocalNamesAreEscaped) {
    const struct {
        std::string local, serverName, escaped;
    } cases[] = {
        {"x\nGDest=0x00000102.txt", "x%0AGDest=0x00000102.txt", "x%0AGDest=0x00000102.txt"},
        {"a\r\n b", "a%0D%0A%20b", "a%0D%0A b"},
        {std::string("\x01\x1f\x20\x21", 4), "%01%1F%20!", "%01%1F !"},
        {"\x7e\x7f\x80\xff", "~%7F\x80\xff", "~%7F\x80\xff"},
        {"\t", "%09", "%09"},
        {"", "", ""},
        {"%0A", "%0A", "%0A"},  // an escape stays as it is written
    };
    for (const auto& c : cases) {
        const RString local(c.local.data(), int(c.local.size()));
        EXPECT_EQ(std::string(serverNameOf(local).c_str()), c.serverName) << c.local;
        EXPECT_EQ(std::string(controlBytesEscaped(local).c_str()), c.escaped) << c.local;
    }
    // A name with a line end and one with its escape are one server name.
    ServerNameOwners owners;
    EXPECT_STREQ(owners.claim("a\nb").c_str(), "");
    EXPECT_STREQ(owners.claim("a%0Ab").c_str(), "a\nb");
}

TEST(ServerNames, TheFirstEntryOfAServerNameKeepsIt) {
    ServerNameOwners owners;
    EXPECT_STREQ(owners.claim("a b.txt").c_str(), "");
    EXPECT_STREQ(owners.claim("a%20b.txt").c_str(), "a b.txt");
    EXPECT_STREQ(owners.claim("a%20b.txt").c_str(), "a b.txt");
    EXPECT_STREQ(owners.claim("a%2520b.txt").c_str(), "");
    EXPECT_STREQ(owners.claim("A b.txt").c_str(), "");  // names are case-sensitive
}

// A server that finds names without letter case makes one name of entries
// that differ in A to Z only, blanks and escapes folded as before; bytes
// beyond ASCII keep their case.
TEST(ServerNames, NamesWithoutLetterCaseMakeOneOfUpperAndLower) {
    ServerNameOwners owners(false);
    EXPECT_STREQ(owners.claim("xt_CONNMARK.h").c_str(), "");
    EXPECT_STREQ(owners.claim("xt_connmark.h").c_str(), "xt_CONNMARK.h");
    EXPECT_STREQ(owners.claim("XT_Connmark.H").c_str(), "xt_CONNMARK.h");
    EXPECT_STREQ(owners.claim("A b.txt").c_str(), "");
    EXPECT_STREQ(owners.claim("a%20B.txt").c_str(), "A b.txt");
    EXPECT_STREQ(owners.claim("\xc4.txt").c_str(), "");
    EXPECT_STREQ(owners.claim("\xe4.txt").c_str(), "");
    // "@" and "[" sit beside "A" and "Z": they are no letters.
    EXPECT_STREQ(owners.claim("@[.txt").c_str(), "");
    EXPECT_STREQ(owners.claim("`{.txt").c_str(), "");

    const struct {
        const char* one;
        const char* other;
        bool caseOnly;
    } pairs[] = {
        {"x.h", "X.h", true},  {"a b", "A%20B", true}, {"a b", "a%20b", false},
        {"x.h", "x.h", false}, {"x.h", "y.h", false},  {"\xc4", "\xe4", false},
        {"az", "AZ", true},    {"@", "`", false},
    };
    for (const auto& pair : pairs)
        EXPECT_EQ(differInLetterCaseOnly(pair.one, pair.other), pair.caseOnly)
            << pair.one << " / " << pair.other;
}

TEST(ServerNames, FolderHeadsAreTheIndexAndWelcomePagesInAnyCase) {
    const struct {
        const char* name;
        bool head;
    } cases[] = {
        {"index.html", true},    {"INDEX.HTM", true},
        {"Welcome.html", true},  {"welcome.htm", true},
        {"index.shtml", false},  {"index.html5", false},
        {"myindex.html", false}, {"index.html.bak", false},
        {"index", false},        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(namesFolderHead(c.name), c.head) << c.name;
}

class UnreadableFiles : public UploadTempDir {};

TEST_F(UnreadableFiles, OnlyRegularFilesThatOpenAreReadable) {
    writeFile("plain", "x");
    writeFile("empty", "");
    makeDir("folder");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    EXPECT_STREQ(unreadableReason(path("plain").c_str()).c_str(), "");
    EXPECT_STREQ(unreadableReason(path("empty").c_str()).c_str(), "");
    EXPECT_STREQ(unreadableReason(path("pipe").c_str()).c_str(),
                 "not a regular file");  // never blocks
    EXPECT_STREQ(unreadableReason(path("folder").c_str()).c_str(), "not a regular file");
    EXPECT_STREQ(unreadableReason(path("missing").c_str()).c_str(), "No such file or directory");
}

}  // namespace
