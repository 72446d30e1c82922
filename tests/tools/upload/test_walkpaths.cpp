/*
 * Checks the path helpers of an upload's directory walk with tables of literal paths, then the
 * record of entered directories with one sequence of calls. The table cases are independent of
 * each other and need no files on disk. The last test shares one WalkedDirectories object across
 * its steps, so their order matters: directories are entered first, link targets are asked about
 * next, and clearing comes last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/upload/walkpaths.h"

namespace {

// A shared text prefix is not enough: "/x/www" leads "/x/www/a/b" but not "/x/www2". Dots are not
// resolved here, so "/x/www/../y" still counts as below "/x/www".
TEST(WalkPaths, LeadingPartsAreWholeComponents) {
    const struct {
        const char* base;
        const char* path;
        bool leads;
    } cases[] = {
        {"/x/www", "/x/www", true},
        {"/x/www", "/x/www/", true},
        {"/x/www", "/x/www/a/b", true},
        {"/x/www", "/x/www2", false},
        {"/x/www", "/x/ww", false},
        {"/x/www", "/x/www2/a", false},
        {"/x/www", "/x", false},
        {"/x/www", "", false},
        {"/", "/", true},
        {"/", "/anything", true},
        {"/", "", false},
        {"/x/www", "/y/x/www", false},
        {"/x/www", "/x/www.old", false},
        {"/x/www", "/x/www/../y", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLeadingPath(c.base, c.path), c.leads) << c.base << " " << c.path;
}

// Both ends are left out and the outermost folder comes first: from "/x/www" to "/x/www/a/b/c" lie
// "/x/www/a" and "/x/www/a/b". A folder that is not below the base gives an empty list.
TEST(WalkPaths, FoldersBetweenTheBaseAndAFolderBelowIt) {
    using Folders = std::vector<std::string>;
    const struct {
        const char* base;
        const char* folder;
        Folders between;
    } cases[] = {
        {"/x/www", "/x/www", {}},
        {"/x/www", "/x/www/a", {}},
        {"/x/www", "/x/www/a/b", {"/x/www/a"}},
        {"/x/www", "/x/www/a/b/c", {"/x/www/a", "/x/www/a/b"}},
        {"/x/www", "/x/www2/a/b", {}},
        {"/x/www", "/x", {}},
        {"/", "/a", {}},
        {"/", "/a/b", {"/a"}},
        {"/", "/a/b/c", {"/a", "/a/b"}},
    };
    for (const auto& c : cases) {
        Folders between;
        for (const RString& folder : foldersBetween(c.base, c.folder))
            between.push_back(folder.c_str());
        EXPECT_EQ(between, c.between) << c.base << " " << c.folder;
    }
}

TEST(WalkPaths, DotsAreResolvedAndClimbingAboveTheRootIsTold) {
    const struct {
        const char* path;
        const char* resolved;
        // False once a ".." finds no component left to remove, even if later parts go down again:
        // "/a/b/../../../c" uses up b and a, climbs once too often, and still resolves to "/c".
        bool inside;
    } cases[] = {
        {"/a/b/c", "/a/b/c", true},
        {"/a/./b/", "/a/b", true},
        {"/a/b/../c", "/a/c", true},
        {"/a/b/../..", "/", true},
        {"/a/../..", "/", false},
        {"/../a", "/a", false},
        {"/", "/", true},
        {"//a//b", "/a/b", true},
        {"/a/b/../../../c", "/c", false},
        {"/sub/../../x", "/x", false},
        {"/a/..b", "/a/..b", true},
        {"/a/.b/.", "/a/.b", true},
    };
    for (const auto& c : cases) {
        RString resolved;
        EXPECT_EQ(resolvePath(c.path, resolved), c.inside) << c.path;
        EXPECT_STREQ(resolved.c_str(), c.resolved) << c.path;
        EXPECT_STREQ(resolvedPath(c.path).c_str(), c.resolved) << c.path;
    }
}

TEST(WalkPaths, ALinkBackIntoTheWalkIsToldOncePerTarget) {
    WalkedDirectories walked;
    EXPECT_TRUE(walked.enter("/x/www"));
    EXPECT_TRUE(walked.enter("/x/www/sub"));
    EXPECT_FALSE(walked.enter("/x/www/sub"));
    RString warning;
    // Above the walk, the walk itself, a directory entered: back.
    for (const char* target : {"/x", "/", "/x/www", "/x/www/sub"}) {
        EXPECT_TRUE(walked.leadsBack(target, target, warning)) << target;
        EXPECT_EQ(std::string(warning.c_str()),
                  std::string("link to ") + target + " leads back into the walk; not followed");
        // Asking again about the same target still answers true, but the warning text left from
        // the first call must be emptied.
        EXPECT_TRUE(walked.leadsBack(target, target, warning)) << target;
        EXPECT_TRUE(warning.isEmpty()) << target;
    }
    // Beside or below it, not yet entered: walked like any directory.
    for (const char* target : {"/x/www2", "/x/www/other", "/y", "/x/www/sub2"}) {
        EXPECT_FALSE(walked.leadsBack(target, target, warning)) << target;
        EXPECT_TRUE(warning.isEmpty()) << target;
    }
    walked.clear();
    // "/x" led back before only because entered directories lay below it; with none remembered it
    // no longer does.
    EXPECT_FALSE(walked.leadsBack("/x", "/x", warning));
    EXPECT_TRUE(walked.enter("/x/www"));
}

}  // namespace
