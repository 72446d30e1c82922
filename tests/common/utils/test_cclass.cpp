#include <gtest/gtest.h>

#include <cctype>
#include <clocale>

#include "common/utils/cclass.h"

namespace {

// Every byte is classed as the C library's functions class it in the "C"
// locale, the one in force while static objects are made.
TEST(CClassTest, EveryByteIsClassedAsInTheCLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    int spaces = 0;
    int alnums = 0;
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(cclass::isSpace(c), std::isspace(c) != 0) << c;
        EXPECT_EQ(cclass::isAlnum(c), std::isalnum(c) != 0) << c;
        spaces += cclass::isSpace(c);
        alnums += cclass::isAlnum(c);
    }
    EXPECT_EQ(spaces, 6);
    EXPECT_EQ(alnums, 62);
}

}  // namespace
