// Document-class values as script values and back, and parameter lists as
// script objects and back.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "api/javascript/qdjsdcvalues.h"
#include "api/ssp/cplusplus/qd_dc_api_classes.h"
#include "api/ssp/cplusplus/qd_dc_api_pointer.h"
#include "valueclass_fixture.h"

namespace {

// Joins the two directions: `seen` hands a C++ value to script and reads back text, `typed` runs
// script and hands its result to C++. Both work in the one context `cx`, so globals set by one
// script are still there for the next.
class DCValuesTest : public qdtest::ValueClassTest {
  protected:
    // The value as a script global `v`; the text of an expression on it.
    std::string seen(const QD_DC_API_Value& value, const std::string& expression) {
        // Rooted because setting the property can allocate, and a garbage collection may then move
        // or free an object nothing else holds.
        JS::RootedValue script(cx);
        EXPECT_TRUE(qdjs::dcvalue2jsval(cx, value, &script)) << reportTexts();
        EXPECT_TRUE(JS_SetProperty(cx, *global, "v", script));
        return evalBytes(expression);
    }

    // The typed form of a script expression; false when it has none.
    bool typed(const std::string& expression, QD_DC_API_Value& out) {
        // A script that fails to run is reported here, so a false return means only that the
        // conversion refused the value.
        EXPECT_TRUE(run(expression)) << reportTexts();
        JS::RootedValue value(cx, *result);
        return qdjs::jsval2dcvalue(cx, value, out);
    }
};

TEST_F(DCValuesTest, ScalarsKeepTheirValueAndType) {
    // The string with a NUL is built with its length, 3, since a plain C string would end after
    // the "a".
    const struct {
        QD_DC_API_Value value;
        const char* text;
    } cases[] = {
        {QD_DC_API_Value(0), "number 0"},
        {QD_DC_API_Value(-1), "number -1"},
        {QD_DC_API_Value(INT_MAX), "number 2147483647"},
        {QD_DC_API_Value(INT_MIN), "number -2147483648"},
        {QD_DC_API_Value(2.5), "number 2.5"},
        {QD_DC_API_Value(false), "boolean false"},
        {QD_DC_API_Value(true), "boolean true"},
        {QD_DC_API_Value(""), "string "},
        {QD_DC_API_Value(QD_API_String("a\0b", 3)), "string a,0,b"},
        {QD_DC_API_Value::share_(SSP_ValuePtr()), "undefined undefined"},
    };
    for (const auto& c : cases) {
        // A string of three characters is spelled out as first character, code of the second,
        // third, so that the NUL shows as 0 in "a,0,b". Other values are simply appended, which is
        // why the empty string gives "string " with its trailing space.
        EXPECT_EQ(seen(c.value,
                       "typeof v + ' ' + (typeof v == 'string' && v.length == 3 ? "
                       "[v[0], v.charCodeAt(1), v[2]] : v)"),
                  c.text);
    }
}

TEST_F(DCValuesTest, ValuesBecomeObjectsOfTheirClassAndEachConversionIsNew) {
    // `className` is the script constructor, which can differ from the C++ name:
    // QD_DC_API_ParamSpecs arrives as a QD_DC_API_ParamSpecArray.
    const struct {
        QD_DC_API_Value value;
        const char* className;
    } cases[] = {
        {QD_DC_API_Value(QD_API_Object()), "QD_API_Object"},
        {QD_DC_API_Value(QD_API_Error()), "QD_API_Error"},
        {QD_DC_API_Value(QD_API_Attribute(QD_API_String("k"), QD_API_String("v"))),
         "QD_API_Attribute"},
        {QD_DC_API_Value(QD_DC_API_ParamSpecs()), "QD_DC_API_ParamSpecArray"},
        {QD_DC_API_Value(QD_DC_API_MethodArray()), "QD_DC_API_MethodArray"},
        {QD_DC_API_Value(QD_DC_API_ClassDefinition()), "QD_DC_API_ClassDefinition"},
        {QD_DC_API_Value(QD_DC_API_Pointer()), "QD_DC_API_Pointer"},
    };
    for (const auto& c : cases) {
        // Both need roots, as the second conversion allocates while the first object is still in
        // use.
        JS::RootedValue first(cx);
        JS::RootedValue second(cx);
        ASSERT_TRUE(qdjs::dcvalue2jsval(cx, c.value, &first));
        ASSERT_TRUE(qdjs::dcvalue2jsval(cx, c.value, &second));
        ASSERT_TRUE(JS_SetProperty(cx, *global, "a", first));
        ASSERT_TRUE(JS_SetProperty(cx, *global, "b", second));
        EXPECT_EQ(evalBytes(std::string("a instanceof ") + c.className + " && a !== b"), "true")
            << c.className;
    }
    // String arrays become plain script arrays instead of a class of their own. "y" goes in before
    // "x" and "x,y" comes out, so the order is the array's sorted one, not that of insertion.
    QD_API_StringArray strings;
    strings.insert(QD_API_String("y"));
    strings.insert(QD_API_String("x"));
    EXPECT_EQ(seen(QD_DC_API_Value(strings), "Array.isArray(v) + ' ' + v.join()"), "true x,y");
}

// What each script value becomes, and what has no typed form at all.
TEST_F(DCValuesTest, ScriptValuesChooseTheirType) {
    // Numbers are told apart by value: 1 becomes an integer, 1.5 a float. The array has a number
    // among its strings and still counts as a string array.
    const struct {
        const char* expression;
        QD_DC_API_Type type;
    } cases[] = {
        {"1", QD_DC_API_T_INTEGER},
        {"1.5", QD_DC_API_T_FLOAT},
        {"'z'", QD_DC_API_T_STRING},
        {"true", QD_DC_API_T_BOOLEAN},
        {"['b', 'a', 'b', 3]", QD_DC_API_T_STRINGARRAY},
        {"new QD_API_Object()", QD_DC_API_T_OBJECT},
        {"new QD_API_LanguageString('en', 'x')", QD_DC_API_T_LANGUAGESTRING},
        {"new QD_DC_API_Pointer()", QD_DC_API_T_POINTER},
        {"new QD_DC_API_ClassDefinition()", QD_DC_API_T_CLASSDEFINITION},
    };
    for (const auto& c : cases) {
        QD_DC_API_Value value;
        EXPECT_TRUE(typed(c.expression, value)) << c.expression;
        EXPECT_EQ(value.type(), c.type) << c.expression;
    }
    QD_DC_API_Value strings;
    ASSERT_TRUE(typed("['b', 'a', 'b', 3]", strings));
    // The number 3 is kept as an element: four entries less the repeated "b" leave three, while
    // dropping the number as well would leave two.
    QD_API_StringArray held;
    ASSERT_FALSE(strings.get(held).error());
    EXPECT_EQ(held.count(), 3);  // sorted and without the second "b"

    // The prototypes are listed because they are objects tied to a class without being made by its
    // constructor. The plain object has no typed form as a value, though jsobject2parameters
    // accepts such an object as a whole list.
    for (const char* none : {"undefined", "null", "(function () {})", "({a: 1})",
                             "QD_DC_API_Pointer.prototype", "QD_API_Object.prototype"}) {
        // Starts as an integer, a type none of these expressions could give, so a write to the
        // output before the refusal would show.
        QD_DC_API_Value value(7);
        EXPECT_FALSE(typed(none, value)) << none;
        EXPECT_EQ(value.type(), QD_DC_API_T_INTEGER) << none;  // unchanged
        // Refusal is a plain false with no exception, which lets a caller skip the value and go
        // on, as the null property is skipped in the parameter list test.
        EXPECT_FALSE(JS_IsExceptionPending(cx)) << none;
    }
}

TEST_F(DCValuesTest, ObjectsBecomeParameterListsAndBack) {
    // The closing `o` makes the object the script's result. Of its six properties x, y, z and w
    // become parameters.
    ASSERT_TRUE(run("var o = {x: 1, y: 1.5, z: 'text', w: true, v: null, 0: 'index'}; o"));
    JS::RootedObject object(cx, &result->toObject());
    QD_DC_API_Parameters parameters;
    ASSERT_TRUE(qdjs::jsobject2parameters(cx, object, parameters));
    EXPECT_EQ(parameters.count(), 4);  // neither v (null) nor the index
    QD_DC_API_Value value;
    ASSERT_FALSE(parameters.get(QD_API_String("x"), value).error());
    EXPECT_EQ(value.type(), QD_DC_API_T_INTEGER);
    ASSERT_FALSE(parameters.get(QD_API_String("y"), value).error());
    EXPECT_EQ(value.type(), QD_DC_API_T_FLOAT);

    // A name already in the list keeps its first value.
    ASSERT_TRUE(run("({x: 'second'})"));
    // Each run replaces the result, so the object is fetched again; `parameters` is kept on
    // purpose, to meet a second "x".
    object = &result->toObject();
    ASSERT_TRUE(qdjs::jsobject2parameters(cx, object, parameters));
    ASSERT_FALSE(parameters.get(QD_API_String("x"), value).error());
    // The type tells which value won: the first x was the integer 1, the later one a string.
    EXPECT_EQ(value.type(), QD_DC_API_T_INTEGER);

    // A property that throws stops the conversion with its exception.
    ASSERT_TRUE(
        run("Object.defineProperty({}, 'bad', {enumerable: true, "
            "get: function () { throw new Error('no'); }})"));
    object = &result->toObject();
    // Unlike a value without a typed form, a throwing getter gives false with the exception left
    // pending, and it has to be cleared before the context is used again.
    EXPECT_FALSE(qdjs::jsobject2parameters(cx, object, parameters));
    EXPECT_TRUE(JS_IsExceptionPending(cx));
    JS_ClearPendingException(cx);

    // Back: one property a parameter, then length and count, read-only; a
    // parameter named length is overwritten by the count.
    ASSERT_FALSE(parameters.insert(QD_API_String("length"), QD_DC_API_Value(99)).error());
    JS::RootedValue back(cx, JS::ObjectValue(*qdjs::parameters2jsobject(cx, parameters)));
    ASSERT_TRUE(JS_SetProperty(cx, *global, "p", back));
    // The four parameters plus the one named length make five, so `length` reads 5 and not the 99
    // stored under that name. Outside strict mode, assigning to a read-only property is silently
    // ignored, so both zeros are lost without an error.
    EXPECT_EQ(evalBytes("p.length = 0; p.count = 0; [p.x, p.y, p.z, p.w, p.length, p.count]"),
              "1,1.5,text,true,5,5");
    QD_DC_API_Parameters empty;
    back.setObject(*qdjs::parameters2jsobject(cx, empty));
    ASSERT_TRUE(JS_SetProperty(cx, *global, "e", back));
    // Both extra properties are enumerable, so a script looping over the keys of a converted list
    // meets them too, even when the list is empty.
    EXPECT_EQ(evalBytes("Object.keys(e).join() + ' ' + e.length"), "length,count 0");
}

}  // namespace
