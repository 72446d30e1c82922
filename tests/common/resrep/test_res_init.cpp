// The repository's start-up: one ResInit a process, and one init.

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/resrep/res_absmaker.h"
#include "common/resrep/res_cache.h"
#include "common/resrep/res_handler.h"
#include "common/resrep/res_init.h"
#include "res_test_support.h"

namespace {

// Each death test runs in a fresh process, so every one starts before any
// installation.
class ResInitDeathTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ResInitDeathTest, InstanceBeforeInstallation) {
    EXPECT_DEATH(ResInit::instance(), "Instance not allocated");
}

TEST_F(ResInitDeathTest, SecondInstallation) {
    EXPECT_DEATH(
        {
            ResInit a;
            ResInit b;
            ResInit::instance(&a);
            ResInit::instance(&b);
        },
        "Instance already allocated");
}

TEST_F(ResInitDeathTest, SecondInitStopsAtTheCacheBeforeAddingAMaker) {
    EXPECT_DEATH(
        {
            ResInitPtr init = new ResInit();
            init->init("r", "en");
            if (defaultABSMakers().count() == 1) init->init("s", "ge");
        },
        "Instance of ResourceCache already allocated");
}

// The one installation and initialisation of this process.
TEST(ResInitTest, InitBuildsTheRepository) {
    ::setenv("HOME", "/home/u", 1);
    ResInitPtr init = new ResInit();
    ResInit::instance(init.get());
    EXPECT_EQ(ResInit::instance(), init.get());
    EXPECT_EQ(ResourceCache::installed(), nullptr);
    EXPECT_EQ(localResourceHandler, nullptr);

    ResInit::instance()->init("$HOME/lumigate", "ge");
    ASSERT_NE(ResourceCache::installed(), nullptr);
    EXPECT_EQ(defaultABSMakers().count(), 1);
    ASSERT_TRUE(defaultFileABSMaker().ok());
    EXPECT_EQ(defaultABSMakers().makers()[0].value.get(), defaultFileABSMaker().get());
    EXPECT_EQ(defaultFileABSMaker()->getResdir(), RString("/home/u/lumigate/"));
    ASSERT_NE(localResourceHandler, nullptr);
    EXPECT_EQ(localResourceHandler->defaultLanguage(), RString("ge"));

    // The cache lives as long as the ResInit and whoever else holds it.
    ResourceCachePtr cache = ResourceCache::installed();
    EXPECT_EQ(cache->refcount(), 2);
    init = ResInitPtr();
    EXPECT_EQ(cache->refcount(), 1);
}

}  // namespace
