#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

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
    };
    for (const auto& c : cases) EXPECT_STREQ(urlPathOfServerName(c.name).c_str(), c.path) << c.name;
    EXPECT_STREQ(serverNameOf("a b  c").c_str(), "a%20b%20%20c");
}

TEST(ServerNames, TheFirstEntryOfAServerNameKeepsIt) {
    ServerNameOwners owners;
    EXPECT_STREQ(owners.claim("a b.txt").c_str(), "");
    EXPECT_STREQ(owners.claim("a%20b.txt").c_str(), "a b.txt");
    EXPECT_STREQ(owners.claim("a%20b.txt").c_str(), "a b.txt");
    EXPECT_STREQ(owners.claim("a%2520b.txt").c_str(), "");
    EXPECT_STREQ(owners.claim("A b.txt").c_str(), "");  // names are case-sensitive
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
