// The property names of the server method tables, which the rows hold
// themselves: the longest that fits, one byte more, and no name.

#include <gtest/gtest.h>

#include <string>

#include "api/javascript/qdjsservercall.h"

namespace {

using qdjs_server::PropertyName;

// A table is made at compile time: the longest name fits there.
constexpr PropertyName kLongestInTable("attributeselector-and-then-some");
static_assert(sizeof("attributeselector-and-then-some") - 1 == PropertyName::kLongest);

TEST(PropertyName, HoldsNamesUpToTheLongest) {
    EXPECT_STREQ(kLongestInTable.get(), "attributeselector-and-then-some");
    const std::string longest(PropertyName::kLongest, 'p');
    EXPECT_EQ(std::string(PropertyName(longest.c_str()).get()), longest);
    EXPECT_STREQ(PropertyName("a").get(), "a");
}

TEST(PropertyName, RefusesALongerName) {
    const std::string tooLong(PropertyName::kLongest + 1, 'p');
    EXPECT_THROW(PropertyName{tooLong.c_str()}, const char*);
}

TEST(PropertyName, NoNameIsNull) {
    EXPECT_EQ(PropertyName(nullptr).get(), nullptr);
    EXPECT_EQ(PropertyName("").get(), nullptr);
}

}  // namespace
