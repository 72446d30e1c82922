#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "api/cplusplus/public/qd_api_stringconstants.h"
#include "common/utils/constinit.h"

namespace {

const RStringConstant kAlpha("alpha");
const RStringConstant kBeta("beta");
constexpr const RString* kTexts[] = {&kAlpha, &kBeta};

// Made before the views of this unit, so its destructor runs after theirs
// at the process's end: armed, it reads them then and ends the process
// with 3 if they lost their texts.
struct ReadsViewsAtExit {
    bool armed = false;
    ~ReadsViewsAtExit();
} readsViewsAtExit;

QD_CONSTINIT const QD_API_StringConstants<2> kViews(kTexts);

ReadsViewsAtExit::~ReadsViewsAtExit() {
    if (!armed) return;
    bool kept = kViews.at<0>().compare("alpha") == 0 && kViews.at<1>().length() == 4 &&
                QD_API_String(kViews.at<1>()).compare("beta") == 0;
    if (!kept) _exit(3);
}

}  // namespace

TEST(QD_API_StringConstants, ViewsReadTheConstantsThemselves) {
    EXPECT_STREQ(kViews.at<0>().string(), "alpha");
    EXPECT_EQ(kViews.at<1>().length(), 4);
    EXPECT_EQ(&kViews.at<0>().impl_(), static_cast<const RString*>(&kAlpha));
    EXPECT_EQ(kViews.at<0>().string(), kAlpha.c_str());  // no copy of the bytes
}

TEST(QD_API_StringConstants, CopiesAndAssignmentsAreOrdinaryStrings) {
    QD_API_String copy(kViews.at<0>());
    EXPECT_EQ(copy.compare(kViews.at<0>()), 0);
    EXPECT_NE(&copy.impl_(), &kViews.at<0>().impl_());
    copy += "!";
    EXPECT_STREQ(copy.string(), "alpha!");
    EXPECT_STREQ(kViews.at<0>().string(), "alpha");
    EXPECT_EQ(kAlpha, "alpha");

    QD_API_String assigned("something longer");
    assigned = kViews.at<1>();
    EXPECT_STREQ(assigned.string(), "beta");
    assigned.append("ta", 2);
    EXPECT_STREQ(assigned.string(), "betata");
    EXPECT_STREQ(kViews.at<1>().string(), "beta");

    QD_API_String joined = kViews.at<0>() + kViews.at<1>();
    EXPECT_STREQ(joined.string(), "alphabeta");
}

TEST(QD_API_StringConstants, ComparisonsAsBefore) {
    EXPECT_LT(kViews.at<0>().compare(kViews.at<1>()), 0);
    EXPECT_GT(kViews.at<1>().compare(kViews.at<0>()), 0);
    EXPECT_EQ(kViews.at<0>().compare(QD_API_String("alpha")), 0);
    EXPECT_EQ(QD_API_String::compare("alpha", kViews.at<0>()), 0);
    EXPECT_LT(kViews.at<0>().compare("alphb"), 0);
    EXPECT_GT(kViews.at<0>().compare("alph"), 0);
}

// A holder that ends (here at the end of a block) leaves its constants
// alone: nothing is freed (a free of a constant is caught by the sanitizer
// build) and the constants read as before.
TEST(QD_API_StringConstants, AHolderThatEndsFreesNothing) {
    const RStringConstant gamma("gamma");
    const RString* texts[] = {&gamma, &kAlpha};
    {
        QD_API_StringConstants<2> views(texts);
        QD_API_String copy(views.at<0>());
        EXPECT_STREQ(copy.string(), "gamma");
    }
    EXPECT_EQ(gamma, "gamma");
    EXPECT_EQ(gamma.length(), 5);
    EXPECT_EQ(kAlpha, "alpha");
}

// At exit the views are still readable by a static destructor that runs
// after theirs.
TEST(QD_API_StringConstantsDeathTest, ReadableToTheProcesssEnd) {
    EXPECT_EXIT(
        {
            readsViewsAtExit.armed = true;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
