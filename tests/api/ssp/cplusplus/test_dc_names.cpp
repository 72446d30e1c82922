#include <gtest/gtest.h>

#include <string>

#include "api/ssp/cplusplus/dc_names.h"

// The names are constants: each QD_API_String form is a view of its RString,
// with the same text, and the string arrays hold their texts in byte order.
TEST(DcNames, BothFormsHoldTheSameText) {
#define DC_CHECK_BOTH(id, literal)                                              \
    EXPECT_EQ(dc_##id, literal);                                                \
    EXPECT_EQ(dc_##id.length(), static_cast<int>(std::string(literal).size())); \
    EXPECT_EQ(dc_api_##id.compare(literal), 0);                                 \
    EXPECT_EQ(&dc_api_##id.impl_(), static_cast<const RString*>(&dc_##id));
    DC_NAMES_BOTH(DC_CHECK_BOTH)
#undef DC_CHECK_BOTH
#define DC_CHECK_RSTRING(id, literal) EXPECT_EQ(dc_##id, literal);
    DC_NAMES_RSTRING(DC_CHECK_RSTRING)
#undef DC_CHECK_RSTRING
}

TEST(DcNames, StringArraysMadeOnFirstUse) {
    const QD_API_StringArray& computed = dc_computedAttributes();
    EXPECT_EQ(&computed, &dc_computedAttributes());
    ASSERT_EQ(computed.count(), 4);
    QD_API_String text;
    ASSERT_TRUE(computed.string(0, text));
    EXPECT_EQ(text.compare("QD_EffectiveAccess"), 0);
    ASSERT_TRUE(computed.string(3, text));
    EXPECT_EQ(text.compare("QD_UserLock"), 0);
    EXPECT_EQ(dc_computedAttributesAndId().count(), 5);
    ASSERT_EQ(dc_realParentCountOnly().count(), 1);
    ASSERT_TRUE(dc_realParentCountOnly().string(0, text));
    EXPECT_EQ(text.compare("QD_RealParentCount"), 0);
}
