// The version numbers the version operations send and the marking of the
// committed version in a history.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/odcsp/odcsp_versionhelpers.h"
#include "support/bytes.h"

namespace {

struct NumberCase {
    const char* text;
    int major;
    int minor;
};

TEST(RemovalVersion, ExperimentalIsMinusOneOnlyWhenSpelledExactly) {
    const NumberCase cases[] = {
        {"QD_VERSION_EXPERIMENTAL", -1, -1},
        {"qd_version_experimental", 0, 0},
        {"QD_VERSION_EXPERIMENTAL ", 0, 0},
        {"QD_VERSION_COMMITTED", 0, 0},
        {"1.3", 1, 3},
        {"4", 4, 0},
        {"2.", 2, 0},
    };
    for (const NumberCase& c : cases) {
        int major = 99;
        int minor = 99;
        removal_version(RString(c.text), major, minor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
}

TEST(RecordVersion, ReadsTheQdVersionLine) {
    const NumberCase cases[] = {
        {"ObjectID=0x00000301\nQD_Version=2.1\nType=Document\n", 2, 1},
        {"QD_Version=experimental\n", -1, -1},
        {"QD_Version=Experimental\n", 0, 0},
        {"Type=Document\n", 0, 0},
        {"XQD_Version=3.4\nType=Document\n", 0, 0},
        {"QD_Version=10\n", 10, 0},
    };
    for (const NumberCase& c : cases) {
        int major = 99;
        int minor = 99;
        record_version(RString(c.text), major, minor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
}

QD_Private_ObjectField versions(std::vector<std::pair<const char*, const char*>> numbersAndIds) {
    QD_Private_ObjectField field;
    for (const auto& entry : numbersAndIds) {
        RString record("QD_Version=");
        record += entry.first;
        record += "\nGOid=0x7f000001 ";
        record += entry.second;
        record += "\n";
        field.objects.append(QD_Private_Object(record));
    }
    return field;
}

std::string order(const QD_Private_ObjectField& field) {
    std::string out;
    for (const QD_Private_Object& object : field.objects) {
        RString number;
        object.value(RString("QD_Version"), number);
        RString status;
        object.value(RString("QD_VersionStatus"), status);
        if (!out.empty()) out += " ";
        out += str(number);
        if (!status.isEmpty()) out += "(" + str(status) + ")";
    }
    return out;
}

TEST(MarkCommitted, MovesTheFirstMatchToTheEndMappingOncePerObjectUpToIt) {
    QD_Private_ObjectField field =
        versions({{"1.0", "0x301"}, {"1.1", "0x302"}, {"2.0", "0x303"}, {"2.1", "0x302"}});
    std::vector<std::string> asked;
    auto map = [&](const RString& globalId) {
        asked.push_back(str(globalId));
        return ObjectID(RString(str(globalId).substr(11).c_str()));
    };
    EXPECT_TRUE(mark_committed(field, ObjectID(0x302u), map));
    EXPECT_EQ(order(field), "1.0 2.0 2.1 1.1(committed)");
    EXPECT_EQ(asked, (std::vector<std::string>{"0x7f000001 0x301", "0x7f000001 0x302"}));
}

TEST(MarkCommitted, LastOrOnlyObjectAndNoMatch) {
    auto map = [](const RString& globalId) {
        return ObjectID(RString(str(globalId).substr(11).c_str()));
    };
    QD_Private_ObjectField last = versions({{"1.0", "0x301"}, {"1.1", "0x302"}});
    EXPECT_TRUE(mark_committed(last, ObjectID(0x302u), map));
    EXPECT_EQ(order(last), "1.0 1.1(committed)");

    QD_Private_ObjectField none = versions({{"1.0", "0x301"}, {"2.0", "0x303"}});
    EXPECT_FALSE(mark_committed(none, ObjectID(0x302u), map));
    EXPECT_EQ(order(none), "1.0 2.0");

    QD_Private_ObjectField empty;
    EXPECT_FALSE(mark_committed(empty, ObjectID(0x302u), map));
    EXPECT_EQ(empty.objects.count(), 0);
}

}  // namespace
