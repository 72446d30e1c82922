#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsconversions.h"
#include "support/engine_fixture.h"

namespace {

class ConversionTest : public qdtest::EngineFixture {};

std::vector<std::string> contents(const SortedArray<RString>& set) {
    std::vector<std::string> strings;
    for (int i = 0; i < set.count(); ++i) strings.emplace_back(set[i].c_str(), set[i].length());
    return strings;
}

TEST_F(ConversionTest, StringListsBecomeArraysWithTheirBytes) {
    Array<RString> list;
    list.append(RString("b"));
    list.append(RString("a\0c", 3));
    list.append(RString());
    JS::RootedObject array(cx, rstringlist2jsval(cx, list));
    ASSERT_TRUE(array);
    JS::RootedValue value(cx, JS::ObjectValue(*array));
    ASSERT_TRUE(jse::setProperty(cx, *global, "list", value));
    EXPECT_EQ(evalBytes("list.length + '|' + list.map(s => s.length).join(',') + '|' + list[0]"),
              "3|1,3,0|b");
    JS::RootedObject empty(cx, rstringlist2jsval(cx, Array<RString>()));
    ASSERT_TRUE(empty);
    uint32_t length = 9;
    ASSERT_TRUE(jse::arrayLength(cx, empty, length));
    EXPECT_EQ(length, 0u);
}

TEST_F(ConversionTest, ArraysBecomeSortedStringSets) {
    struct Case {
        std::string array;
        bool complete;
        std::vector<std::string> strings;
    } cases[] = {
        {"['b', 'a', 'b']", true, {"a", "b"}},
        {"[5, null, true, 'x', undefined]", true, {"5", "null", "true", "undefined", "x"}},
        {"[]", true, {}},
        {"['k', {toString() { throw 1; }}, 'j']", false, {"j", "k"}},
        {"['\\xe9', 'e']", true, {"e", "\xe9"}},
    };
    for (const Case& c : cases) {
        JS::RootedObject array(cx, evalObject(c.array));
        ASSERT_TRUE(array) << c.array;
        SortedArray<RString> set;
        EXPECT_EQ(jsval2stringset(cx, array, set), c.complete) << c.array;
        EXPECT_EQ(contents(set), c.strings) << c.array;
        EXPECT_FALSE(JS_IsExceptionPending(cx));
    }
}

TEST_F(ConversionTest, CharVectorsTakeStringsOnly) {
    JS::RootedObject strings(cx, evalObject("['x', '', 'y\\0z']"));
    char** vector = nullptr;
    int count = -1;
    ASSERT_TRUE(jsval2charvector(cx, strings, vector, count));
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(vector[0], "x");
    EXPECT_STREQ(vector[1], "");
    EXPECT_EQ(std::string(vector[2], 3), std::string("y\0z", 3));
    EXPECT_EQ(vector[3], nullptr);
    for (int i = 0; i < count; ++i) delete[] vector[i];
    delete[] vector;

    for (const char* refused : {"[5, null]", "['a', 5]", "['a', {}]"}) {
        JS::RootedObject array(cx, evalObject(refused));
        vector = reinterpret_cast<char**>(1);
        count = 7;
        EXPECT_FALSE(jsval2charvector(cx, array, vector, count)) << refused;
        EXPECT_EQ(vector, nullptr);
        EXPECT_EQ(count, 0);
    }

    JS::RootedObject empty(cx, evalObject("[]"));
    ASSERT_TRUE(jsval2charvector(cx, empty, vector, count));
    EXPECT_EQ(count, 0);
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector[0], nullptr);
    delete[] vector;
}

TEST_F(ConversionTest, ObjectsBecomeStringMaps) {
    JS::RootedObject obj(
        cx, evalObject("({x: 1, y: 'two', 3: 'index', n: Object.create(null), z: 'kept'})"));
    RString2RStringMap map;
    map.insert(RString("z"), RString("first"));
    EXPECT_TRUE(jsobject2stringmap(cx, obj, map));
    EXPECT_FALSE(JS_IsExceptionPending(cx));
    ASSERT_EQ(map.count(), 3);
    EXPECT_EQ(map[0].key, "x");
    EXPECT_EQ(map[0].value, "1");
    EXPECT_EQ(map[1].key, "y");
    EXPECT_EQ(map[1].value, "two");
    EXPECT_EQ(map[2].key, "z");
    EXPECT_EQ(map[2].value, "first");

    JS::RootedObject array(cx, evalObject("['a', 'b']"));
    RString2RStringMap fromArray;
    EXPECT_TRUE(jsobject2stringmap(cx, array, fromArray));
    EXPECT_EQ(fromArray.count(), 0);
}

}  // namespace
