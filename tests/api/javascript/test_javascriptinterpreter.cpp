// Document-class methods written in JavaScript, run by the qdjs interpreter
// on the test's engine context over the recording stand-in, and by the core
// interpreter on a runtime of its own: the values crossing into the method
// and back, the reasons of every failure, and what the calling script keeps.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/cplusplus/private/error_private.h"
#include "api/javascript/engine/jsscript.h"
#include "api/javascript/javascriptinterpreter.h"
#include "api/javascript/javascriptruntime.h"
#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/verbose.h"
#include "support/recording_api.h"
#include "valueclass_fixture.h"

namespace {

// Goes by the stored length and not by a terminator, so a zero byte inside the text survives the
// comparison.
std::string bytesOf(const RString& s) {
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

std::string bytesOf(const QD_API_String& s) {
    return std::string(s.string(), static_cast<size_t>(s.length()));
}

// One reason as "source/code", the quote, the file and the line.
struct Reason {
    int source, code;
    // For errors met while compiling or running a body, `file` is the entry function's name, such
    // as "m", and `line` counts from the first line of the body.
    std::string quote, file;
    int line;
};

// Copies every field out, so the list stays valid when the error was a temporary, as in
// reasonList(execute(...)).
std::vector<Reason> reasonList(const ErrorPrivate& error) {
    std::vector<Reason> list;
    for (const UniversalErrorEntry& r : error.reasons())
        list.push_back({r.source(), r.code(), bytesOf(r.quote()), bytesOf(r.file()), r.line()});
    return list;
}

std::string summary(const ErrorPrivate& error) {
    std::string text;
    for (const Reason& r : reasonList(error))
        text += std::to_string(r.source) + "/" + std::to_string(r.code) + "[" + r.quote + "]" +
                r.file + ":" + std::to_string(r.line) + " ";
    return text;
}

// A list of named values, in the order given.
SSP_ParametersPtr listOf(const std::vector<std::pair<const char*, SSP_ValuePtr>>& entries) {
    SSP_ParametersPtr list = new SSP_Parameters;
    for (const auto& entry : entries) list->insert(SSP_Variable(entry.first, entry.second));
    return list;
}

// One execution of a body as the document-class layer hands it over.
// Given the body as a call context keeps it, its text is the kept one.
ErrorPrivate executeOn(SSP_Interpreter& interpreter, const std::string& body,
                       const SSP_ParametersPtr& list, DC_API_Private* context,
                       const char* entry = "m", const SSP_KeptBodyPtr& kept = nullptr) {
    // The list is passed on as it is, not rebuilt, so the out values of a successful run are found
    // afterwards in the caller's own list. With a kept body the `body` argument is ignored.
    SSP_Interpreter_execute_In in;
    // The size is given explicitly because a precompiled container is binary and may hold zero
    // bytes.
    in.text = kept.ok() ? kept->text : RString(body.data(), static_cast<int>(body.size()));
    in.kept = kept;
    in.arguments = list;
    in.definition = new SSP_FunctionDefinition;
    in.definition->setFunction(entry);
    in.context = context;
    return interpreter.execute(in).error;
}

// A missing entry is recorded without stopping the test, since a function that returns a value
// cannot use the ASSERT macros. The value of an empty variable is then returned, so callers that
// go on to use it need the entry to exist.
SSP_ValuePtr entryOf(const SSP_ParametersPtr& list, const char* name) {
    SSP_Variable variable;
    EXPECT_FALSE(list->get(name, variable).error()) << name;
    return variable.value();
}

// The type is checked before the cast; anything but a string gives a marker text that no test
// expects, so the comparison fails readably.
std::string stringEntry(const SSP_ParametersPtr& list, const char* name) {
    SSP_ValuePtr value = entryOf(list, name);
    if (!value.ok() || value->type() != SSP_Type::T_STRING) return "<no string>";
    return bytesOf(static_cast<const SSP_Value_String&>(*value).value());
}

// The text of one scalar or string-array value, as a test compares it.
std::string scalarText(const SSP_Value& value) {
    // The prefix keeps types apart that print alike: integer 1 is "i:1", string "1" is "s:1".
    switch (value.type()) {
        case SSP_Type::T_STRING:
            return "s:" + bytesOf(static_cast<const SSP_Value_String&>(value).value());
        case SSP_Type::T_INTEGER:
            return "i:" + std::to_string(static_cast<const SSP_Value_Integer&>(value).value());
        case SSP_Type::T_FLOAT: {
            double d = static_cast<const SSP_Value_Float&>(value).value();
            // Only NaN differs from itself. It gets a fixed spelling, while other numbers are
            // printed with six decimals, so 2.25 becomes "f:2.250000".
            return d != d ? "f:NaN" : "f:" + std::to_string(d);
        }
        case SSP_Type::T_BOOLEAN:
            return static_cast<const SSP_Value_Boolean&>(value).value() ? "b:true" : "b:false";
        case SSP_Type::T_QD_API_STRINGARRAY: {
            const QD_API_StringArray& strings =
                static_cast<const SSP_Value_QD_API_StringArray&>(value).value();
            std::string text = "a:";
            for (int i = 0; i < strings.count(); ++i) {
                QD_API_String s;
                strings.string(i, s);
                text += (i ? "," : "") + bytesOf(s);
            }
            return text;
        }
        default:
            return "?";
    }
}

// The qdjs interpreter on the fixture's context; the fixture's global stands
// for the global of the script that calls the method.
class MethodTest : public qdtest::ValueClassTest {
  protected:
    // The interpreter is made without a trust argument and is therefore a confined one; tests that
    // need the caller's globals call trustMethods() first. current() is set before runMethod is
    // defined, because that function depends on it.
    void SetUp() override {
        qdtest::ValueClassTest::SetUp();
        privateApi = new DC_API_Private(new QD_APIHolder(&api, false));
        interpreter = new SSP_JavaScriptInterpreter_QDJS(cx);
        current() = this;
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "runMethod", runMethodNative, 1, 0));
    }
    void TearDown() override {
        // The static pointer would otherwise outlive the fixture object it points to.
        current() = nullptr;
        stopEngine();  // server objects let go of the layer first
        interpreter = nullptr;
        privateApi = nullptr;
    }

    // Methods run with everything the calling script has from here on.
    void trustMethods() {
        // Replaces the interpreter, so it affects later executions only, those started by
        // runMethod() from script code included.
        interpreter = new SSP_JavaScriptInterpreter_QDJS(cx, MethodTrust::TRUSTED);
    }

    ErrorPrivate execute(const std::string& body, const SSP_ParametersPtr& list,
                         const char* entry = "m") {
        return executeOn(*interpreter, body, list, privateApi.get(), entry);
    }
    ErrorPrivate execute(const std::string& body) { return execute(body, new SSP_Parameters); }

    // An engine native is a plain function without a fixture pointer, so the running test is kept
    // in this static.
    static MethodTest*& current() {
        static MethodTest* test = nullptr;
        return test;
    }

    // runMethod(body): runs the body as a method from script code, with one
    // string in-out parameter "out" (""), and gives "<reasons>|<out>".
    static bool runMethodNative(JSContext* cx, unsigned argc, JS::Value* vp) {
        // A failing method is no exception for the calling script: the call still returns true and
        // its text carries the reasons. Success with the out value x gives "|x"; a failure that
        // leaves the parameter empty ends in "|".
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        std::string body;
        if (!jse::valueToBytes(cx, args.get(0), body)) return false;
        SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
        std::string text = summary(current()->execute(body, list));
        text += "|" + stringEntry(list, "out");
        JS::RootedString result(cx, jse::newString(cx, text));
        if (!result) return false;
        args.rval().setString(result);
        return true;
    }

    // Declared first and so destroyed last, because privateApi is built over its address.
    RecordingAPI api;
    SmartPtr<DC_API_Private> privateApi;
    SmartPtr<SSP_JavaScriptInterpreter_QDJS> interpreter;
};

// -- values into the method and back -------------------------------------------

// One object type: two values a test can tell apart, their identity, and the
// script class their script form belongs to.
struct ObjectType {
    const char* scriptClass;
    // 0 makes the first value and 1 the second. The array types take the number as their highest
    // index, so they hold one or two elements.
    std::function<SSP_ValuePtr(int)> make;
    std::function<std::string(const SSP_Value&)> identity;
};

// The cast is unchecked: the caller must name the value class that really stands behind `v`. The
// return type is worked out from that class's value(), so one helper serves all the object types.
template <class Value>
const typename std::decay<decltype(std::declval<Value>().value())>::type& held(const SSP_Value& v) {
    return static_cast<const Value&>(v).value();
}

// The order matters: the crossing test picks its foreign values by position, index 3 being
// QD_API_Error and index 4 QD_API_Attribute. A new type belongs at the end, or those indices must
// follow.
std::vector<ObjectType> objectTypes() {
    auto named = [](int variant) { return variant ? "second" : "first"; };
    return {
        {"QD_API_Object",
         [named](int v) {
             QD_API_Object object;
             object.insert(QD_API_Attribute("Title", named(v)));
             return SSP_ValuePtr(new SSP_Value_QD_API_Object(object));
         },
         [](const SSP_Value& v) {
             QD_API_String title;
             held<SSP_Value_QD_API_Object>(v).value(QD_API_String("Title"), title);
             return bytesOf(title);
         }},
        {"QD_API_ObjectArray",
         [](int v) {
             QD_API_ObjectArray objects;
             for (int i = 0; i <= v; ++i) objects.insert(QD_API_Object());
             return SSP_ValuePtr(new SSP_Value_QD_API_ObjectArray(objects));
         },
         [](const SSP_Value& v) {
             return std::to_string(held<SSP_Value_QD_API_ObjectArray>(v).count());
         }},
        {"QD_API_Content",
         [named](int v) {
             // The two contents are told apart by length alone, so the names "first" and "second"
             // must not become equally long.
             return SSP_ValuePtr(new SSP_Value_QD_API_Content(QD_API_Content(named(v))));
         },
         [](const SSP_Value& v) {
             return std::to_string(held<SSP_Value_QD_API_Content>(v).length());
         }},
        {"QD_API_Error",
         [named](int v) {
             // The second error gets an extra reason because the identity is the number of
             // reasons, 1 against 2.
             QD_API_Error error(named(v));
             if (v) error.add(QD_API_Error("more"));
             return SSP_ValuePtr(new SSP_Value_QD_API_Error(error));
         },
         [](const SSP_Value& v) {
             return std::to_string(held<SSP_Value_QD_API_Error>(v).count());
         }},
        {"QD_API_Attribute",
         [named](int v) {
             return SSP_ValuePtr(new SSP_Value_QD_API_Attribute(QD_API_Attribute(named(v), "x")));
         },
         [](const SSP_Value& v) { return bytesOf(held<SSP_Value_QD_API_Attribute>(v).key()); }},
        {"QD_API_LanguageString",
         [named](int v) {
             return SSP_ValuePtr(
                 new SSP_Value_QD_API_LanguageString(QD_API_LanguageString("en", named(v))));
         },
         [](const SSP_Value& v) {
             return bytesOf(held<SSP_Value_QD_API_LanguageString>(v).string());
         }},
        {"QD_DC_API_Pointer",
         [named](int v) {
             // The pointer itself is no use as an identity, so the name of the class definition it
             // leads to is compared.
             return SSP_ValuePtr(new SSP_Value_Ptr(new DC_Ptr(builtinObject(named(v)))));
         },
         [](const SSP_Value& v) { return bytesOf(held<SSP_Value_Ptr>(v)->classdef()->name()); }},
        {"QD_DC_API_ClassDefinition",
         [named](int v) {
             return SSP_ValuePtr(new SSP_Value_QD_DC_API_ClassDefinition(
                 QD_DC_API_ClassDefinition(builtinObject(named(v)))));
         },
         [](const SSP_Value& v) {
             return bytesOf(held<SSP_Value_QD_DC_API_ClassDefinition>(v).name());
         }},
        {"QD_DC_API_MemberSpecArray",
         [](int v) {
             DC_MemberSpecArray members;
             for (int i = 0; i <= v; ++i) members.append(memberOf("m", SSP_Type::T_STRING));
             return SSP_ValuePtr(
                 new SSP_Value_QD_DC_API_MemberSpecArray(QD_DC_API_MemberSpecArray(members)));
         },
         [](const SSP_Value& v) {
             return std::to_string(held<SSP_Value_QD_DC_API_MemberSpecArray>(v).count());
         }},
        {"QD_DC_API_Method",
         [named](int v) {
             return SSP_ValuePtr(
                 new SSP_Value_QD_DC_API_Method(QD_DC_API_Method(methodOf(named(v), specsOf({})))));
         },
         [](const SSP_Value& v) { return bytesOf(held<SSP_Value_QD_DC_API_Method>(v).name()); }},
        {"QD_DC_API_MethodArray",
         [](int v) {
             DC_MethodArray methods;
             for (int i = 0; i <= v; ++i) methods.append(methodOf("f", specsOf({})));
             return SSP_ValuePtr(
                 new SSP_Value_QD_DC_API_MethodArray(QD_DC_API_MethodArray(methods)));
         },
         [](const SSP_Value& v) {
             return std::to_string(held<SSP_Value_QD_DC_API_MethodArray>(v).count());
         }},
        {"QD_DC_API_ParamSpecArray",
         [](int v) {
             SSP_ParamSpecs specs;
             for (int i = 0; i <= v; ++i)
                 specs.add(param(SSP_Type::T_INTEGER, i ? "second" : "first"));
             return SSP_ValuePtr(new SSP_Value_QD_DC_API_ParamSpecs(QD_DC_API_ParamSpecs(specs)));
         },
         [](const SSP_Value& v) {
             return std::to_string(held<SSP_Value_QD_DC_API_ParamSpecs>(v).impl_().count());
         }},
    };
}

TEST_F(MethodTest, ObjectTypesCrossAsObjectsOfTheirClassAndComeBackOnlyFromOneOfThem) {
    for (const ObjectType& type : objectTypes()) {
        SCOPED_TRACE(type.scriptClass);
        const std::string first = type.identity(*type.make(0));
        const std::string second = type.identity(*type.make(1));
        // Without two distinguishable values the checks below could pass although nothing was
        // copied.
        ASSERT_NE(first, second);
        // Another object type's value for the cross-class refusal.
        SSP_ValuePtr foreign = std::string(type.scriptClass) == "QD_API_Error"
                                   ? objectTypes()[4].make(0)
                                   : objectTypes()[3].make(0);
        // `taken` receives another value of its own class from `source`. `nulled`, `texted`,
        // `served` and `foreign` receive things that are no object of that class, and `untouched`
        // is deleted by the script despite its name.
        SSP_ParametersPtr list = listOf({{"taken", type.make(0)},
                                         {"source", type.make(1)},
                                         {"nulled", type.make(0)},
                                         {"texted", type.make(0)},
                                         {"served", type.make(0)},
                                         {"foreign", type.make(0)},
                                         {"other", foreign},
                                         {"untouched", type.make(0)},
                                         {"form", new SSP_Value_String("")}});
        const std::string cls = type.scriptClass;
        // A value of another class is passed over before any assignment is
        // tried: the refused assignment would show under -verbose.
        const int verbose = verboseFlag;
        verboseFlag = 1;
        testing::internal::CaptureStderr();
        // The first checks run inside the method: the argument is an instance of the script class,
        // and two entries give two separate script objects although their values look the same.
        const ErrorPrivate ran = execute(
            "function m(server, a) {"
            "  a.form = [a.taken instanceof " +
                cls +
                ", a.taken !== a.untouched,"
                "            typeof a.taken].join();"
                "  a.taken = a.source; a.nulled = null; a.texted = 'text'; a.served = server;"
                "  a.foreign = a.other; a.deleted = 1; delete a.untouched;"
                "}",
            list);
        const std::string traces = testing::internal::GetCapturedStderr();
        // Put back before the first ASSERT that could leave the function, so a failure here does
        // not make later tests verbose.
        verboseFlag = verbose;
        EXPECT_EQ(traces.find("::set(): assignment from"), std::string::npos) << traces;
        ASSERT_FALSE(ran.error()) << summary(ran);
        EXPECT_EQ(stringEntry(list, "form"), "true,true,object");
        EXPECT_EQ(type.identity(*entryOf(list, "taken")), second);
        // Null, a string, the server object, an object of another class and a deleted property all
        // leave the entry's earlier value in place, and none of them makes the method fail.
        for (const char* kept : {"nulled", "texted", "served", "foreign", "untouched"})
            EXPECT_EQ(type.identity(*entryOf(list, kept)), first) << kept;
        EXPECT_FALSE(list->contains("deleted")) << "only the list's own entries come back";
    }
}

TEST_F(MethodTest, ScalarsAndStringArraysCrossByValue) {
    // Inserted as b, a but joined as "a+b" in the script: this array type hands its strings over
    // in sorted order.
    QD_API_StringArray strings;
    strings.insert(QD_API_String("b"));
    strings.insert(QD_API_String("a"));
    // The explicit length 3 keeps the zero byte, which the script then sees as character code 0 at
    // index 1. The smallest integer is written as a subtraction because 2147483648 alone does not
    // fit an int.
    SSP_ParametersPtr list = listOf({{"s", new SSP_Value_String(RString("a\0b", 3))},
                                     {"empty", new SSP_Value_String("")},
                                     {"imax", new SSP_Value_Integer(2147483647)},
                                     {"imin", new SSP_Value_Integer(-2147483647 - 1)},
                                     {"f", new SSP_Value_Float(1.5)},
                                     {"no", new SSP_Value_Boolean(false)},
                                     {"sa", new SSP_Value_QD_API_StringArray(strings)},
                                     {"form", new SSP_Value_String("")}});
    const ErrorPrivate ran = execute(
        "function m(server, a) {"
        "  a.form = [typeof a.s, a.s.length, a.s.charCodeAt(1), a.empty === '',"
        "            a.imax === 2147483647, a.imin === -2147483648, a.f === 1.5,"
        "            a.no === false, Array.isArray(a.sa), a.sa.join('+')].join();"
        "}",
        list);
    ASSERT_FALSE(ran.error()) << summary(ran);
    EXPECT_EQ(stringEntry(list, "form"), "string,3,0,true,true,true,true,true,true,a+b");
    EXPECT_EQ(stringEntry(list, "s"), std::string("a\0b", 3)) << "written back unchanged";
}

TEST_F(MethodTest, OutValuesAreConvertedToTheTypeTheListHolds) {
    // `before` fixes the type that the script's value is converted to, and is also what remains
    // when the conversion is refused.
    struct Case {
        SSP_ValuePtr before;
        const char* statement;  // on the argument `a.p`
        const char* after;      // the entry afterwards
    };
    QD_API_StringArray ab;
    ab.insert(QD_API_String("a"));
    ab.insert(QD_API_String("b"));
    // Halves round upwards: 2.5 + 0.5 gives 3, and -2.5 + 0.5 gives -2. Numbers outside int32,
    // text that is no number and a throwing valueOf keep the old 5, whereas a float accepts NaN. A
    // deleted property reads as undefined, hence "s:undefined". String arrays take any object with
    // a length, come back sorted and without duplicates, and refuse a plain string.
    const std::vector<Case> cases = {
        {new SSP_Value_Integer(0), "a.p = 2.5", "i:3"},
        {new SSP_Value_Integer(0), "a.p = -2.5", "i:-2"},
        {new SSP_Value_Integer(0), "a.p = '7'", "i:7"},
        {new SSP_Value_Integer(0), "a.p = true", "i:1"},
        {new SSP_Value_Integer(0), "a.p = 2147483647", "i:2147483647"},
        {new SSP_Value_Integer(0), "a.p = -2147483648", "i:-2147483648"},
        {new SSP_Value_Integer(5), "a.p = 2147483648", "i:5"},
        {new SSP_Value_Integer(5), "a.p = -2147483649", "i:5"},
        {new SSP_Value_Integer(5), "a.p = 'x'", "i:5"},
        {new SSP_Value_Integer(5), "a.p = {valueOf: function () { throw 1; }}", "i:5"},
        {new SSP_Value_Float(0), "a.p = '2.25'", "f:2.250000"},
        {new SSP_Value_Float(0), "a.p = 'x'", "f:NaN"},
        {new SSP_Value_Boolean(true), "a.p = 0", "b:false"},
        {new SSP_Value_Boolean(false), "a.p = 'x'", "b:true"},
        {new SSP_Value_Boolean(true), "a.p = null", "b:false"},
        {new SSP_Value_String("s"), "delete a.p", "s:undefined"},
        {new SSP_Value_String("s"), "a.p = 12", "s:12"},
        {new SSP_Value_String("s"), "a.p = null", "s:null"},
        {new SSP_Value_String("s"), "a.p = {toString: function () { throw 1; }}", "s:s"},
        {new SSP_Value_QD_API_StringArray(ab), "a.p = ['z', 'y', 'z']", "a:y,z"},
        {new SSP_Value_QD_API_StringArray(ab), "a.p = {length: 2, 0: 'y', 1: 'x'}", "a:x,y"},
        {new SSP_Value_QD_API_StringArray(ab), "a.p = 'text'", "a:a,b"},
        {new SSP_Value_QD_API_StringArray(ab), "a.p = []", "a:"},
    };
    for (const Case& c : cases) {
        // `later` shows that a refused or throwing conversion of `p` does not keep another entry
        // from being read back.
        SSP_ParametersPtr list = listOf({{"p", c.before}, {"later", new SSP_Value_String("")}});
        const ErrorPrivate ran = execute(
            std::string("function m(server, a) { ") + c.statement + "; a.later = 'still read'; }",
            list);
        EXPECT_FALSE(ran.error()) << c.statement << ": the result is decided before read-back";
        EXPECT_EQ(scalarText(*entryOf(list, "p")), c.after) << c.statement;
        EXPECT_EQ(stringEntry(list, "later"), "still read") << c.statement;
    }
}

TEST_F(MethodTest, LengthAndCountCountTheArgumentsAndCannotBeChanged) {
    // Three entries, one of them named "length" itself. The count wins over that entry's 9, the
    // script's assignments of 5 and 6 are ignored, and on the way back the entry reads the
    // property and becomes 3.
    SSP_ParametersPtr list = listOf({{"a", new SSP_Value_String("x")},
                                     {"length", new SSP_Value_Integer(9)},
                                     {"seen", new SSP_Value_String("")}});
    const ErrorPrivate ran = execute(
        "function m(server, a) { a.length = 5; a.count = 6; delete a.count;"
        "  a.seen = [a.length, a.count].join(); }",
        list);
    ASSERT_FALSE(ran.error()) << summary(ran);
    EXPECT_EQ(stringEntry(list, "seen"), "3,3");
    EXPECT_EQ(scalarText(*entryOf(list, "length")), "i:3") << "the entry gets the count back";

    SSP_ParametersPtr none = new SSP_Parameters;
    // With an empty list there is no out parameter to report through, so the body throws when a
    // count is wrong and the test looks for an error.
    const ErrorPrivate empty = execute(
        "function m(server, a) { if (a.length !== 0 || a.count !== 0) throw 'counted'; }", none);
    EXPECT_FALSE(empty.error()) << summary(empty);
}

// -- results and reasons --------------------------------------------------------

TEST_F(MethodTest, WhatTheEntryFunctionReturnsDecidesTheResult) {
    struct Case {
        const char* returned;
        int code;  // 0: success
    };
    // Only undefined and a real QD_API_Error instance are accepted as return values. An error
    // without reasons means success, while the prototype is no instance and is refused like a
    // number or null, with code 6.
    const Case cases[] = {
        {"undefined", 0},
        {"", 0},
        {"0", 6},
        {"'text'", 6},
        {"true", 6},
        {"null", 6},
        {"({})", 6},
        {"new QD_API_Error()", 0},
        {"QD_API_Error.prototype", 6},
    };
    for (const Case& c : cases) {
        SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
        const ErrorPrivate ran = execute(
            std::string("function m(server, a) { a.out = 'copied'; return ") + c.returned + "; }",
            list);
        std::vector<Reason> reasons = reasonList(ran);
        if (c.code == 0) {
            EXPECT_TRUE(reasons.empty()) << c.returned << ": " << summary(ran);
        } else {
            ASSERT_EQ(reasons.size(), 1u) << c.returned << ": " << summary(ran);
            EXPECT_EQ(reasons[0].source, 20010);
            EXPECT_EQ(reasons[0].code, c.code) << c.returned;
            EXPECT_EQ(reasons[0].quote, "m");
            EXPECT_EQ(reasons[0].file, "");
            EXPECT_EQ(reasons[0].line, 0);
        }
        // The out values are copied back even when the return value is refused with code 6,
        // because the function itself ran to its end. A function that throws leaves the list
        // alone.
        EXPECT_EQ(stringEntry(list, "out"), "copied") << c.returned;
    }
}

TEST_F(MethodTest, AReturnedErrorIsTheResultWithItsOwnReasons) {
    SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
    const ErrorPrivate ran = execute(
        "function m(server, a) { a.out = 'copied';"
        "  var e = new QD_API_Error('first'); e.add(new QD_API_Error('second')); return e; }",
        list);
    std::vector<Reason> reasons = reasonList(ran);
    // Exactly the two reasons the script put in come out: the interpreter adds none of its own
    // 20010 reasons around a returned error.
    ASSERT_EQ(reasons.size(), 2u) << summary(ran);
    EXPECT_EQ(reasons[0].source, 20021);
    EXPECT_EQ(reasons[0].quote, "first");
    EXPECT_EQ(reasons[1].quote, "second");
    EXPECT_EQ(stringEntry(list, "out"), "copied");
}

TEST_F(MethodTest, ABodyThatDoesNotCompileGivesReason1WithTheEnginesReport) {
    struct Case {
        const char* body;
        int line;
        const char* sourceLine;
    };
    const Case cases[] = {
        {"function m(server, a) {\n  var = 1;\n}", 2, "  var = 1;"},
        {"#!/usr/bin/qdjs\nfunction m(server, a) {\n  var = 1;\n}", 3, "  var = 1;"},
    };
    for (const Case& c : cases) {
        std::vector<Reason> reasons = reasonList(execute(c.body));
        ASSERT_EQ(reasons.size(), 1u) << c.body;
        EXPECT_EQ(reasons[0].source, 20010);
        EXPECT_EQ(reasons[0].code, 1);
        EXPECT_EQ(reasons[0].file, "m");
        EXPECT_EQ(reasons[0].line, c.line);
        const std::string& quote = reasons[0].quote;
        // The quote ends with the source line and, under it, a row of dots leading to a caret at
        // the fault. In "  var = 1;" the equals sign follows six characters, hence six dots before
        // the caret.
        const std::string shown = std::string(":\n") + c.sourceLine + "\n";
        EXPECT_NE(quote.find(shown), std::string::npos) << quote;
        EXPECT_EQ(quote.back(), '^') << quote;
        EXPECT_NE(quote.find("......^"), std::string::npos) << quote;
    }
}

// A body the call context keeps is compiled at its first run, and the
// compiled form serves every later run: each still runs the top-level
// statements in a global of its own. A body that does not compile keeps
// nothing and fails alike every time.
TEST_F(MethodTest, AKeptBodyIsCompiledOnceAndRunsAfreshEachTime) {
    SSP_KeptBodyPtr kept = new SSP_KeptBody;
    // With a shared global, `runs` would read 2 on the second run. It reads 1 each time, so the
    // compiled form is reused but its variables are not.
    kept->text =
        "var runs = (typeof runs == 'number' ? runs : 0) + 1;\n"
        "function m(server, a) { a.out = runs + ',' + typeof server.call; }";
    // Holding a reference keeps the first compiled form alive. Its address cannot be given to a
    // later one, so equal pointers really mean the same object.
    SmartPtr<SSP_CompiledBody> first;
    for (int run = 0; run < 3; ++run) {
        SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
        // The body argument is empty because the text is taken from `kept`. An empty summary means
        // that there are no reasons.
        EXPECT_EQ(summary(executeOn(*interpreter, "", list, privateApi.get(), "m", kept)), "");
        EXPECT_EQ(stringEntry(list, "out"), "1,function") << run;
        ASSERT_TRUE(kept->compiled.ok());
        if (run == 0) first = kept->compiled;
        EXPECT_EQ(kept->compiled.get(), first.get()) << run;
    }

    SSP_KeptBodyPtr broken = new SSP_KeptBody;
    broken->text = "function m(server, a) {\n  var = 1;\n}";
    for (int run = 0; run < 2; ++run) {
        std::vector<Reason> reasons = reasonList(
            executeOn(*interpreter, "", new SSP_Parameters, privateApi.get(), "m", broken));
        ASSERT_EQ(reasons.size(), 1u) << run;
        EXPECT_EQ(reasons[0].code, 1);
        EXPECT_EQ(reasons[0].line, 2);
        // Nothing is stored after a failed compilation, so the second run compiles the text again
        // and must report the same line.
        EXPECT_FALSE(broken->compiled.ok());
    }
}

TEST_F(MethodTest, APrecompiledBodyIsNeverDecoded) {
    const std::string source = "function m(server, a) { a.out = 'ran'; }";
    std::string container;
    // The container is a valid precompiled script made by this very engine, so the refusal below
    // is not due to damaged input. A method body is compiled as source text only, and as such the
    // container gives reason 1.
    ASSERT_TRUE(jse::encodeScript(cx, source.data(), source.size(), "m", container));
    SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
    std::vector<Reason> reasons = reasonList(execute(container, list));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].code, 1);
    EXPECT_EQ(stringEntry(list, "out"), "");
}

TEST_F(MethodTest, AMissingFailingOrThrowingEntryGivesReason3AndLeavesTheList) {
    // A call that fails before the function runs has no place of its own:
    // the record keeps its start (no file, line 1), or the calling script's.
    struct Case {
        const char* body;
        const char* quoted;
        const char* file;
        int line;
    };
    // The first two bodies compile and run at top level but leave no function called m. The last
    // one fails at top level, before m could be called, and still gives code 3, because
    // compilation had succeeded.
    const Case cases[] = {
        {"function other(server, a) { a.x = 'changed'; }", "not a function", "", 1},
        {"var m = 5;", "not a function", "", 1},
        {"function m(server, a) {\n a.x = 'changed';\n throw new Error('boom'); }", "boom", "m", 3},
        {"function m(server, a) { a.x = 'changed'; undefinedFunction(); }", "undefinedFunction",
         "m", 1},
        {"function m(server, a) { a.x = 'changed'; m(server, a); }", "recursion", "m", 1},
        {"var t = 1;\nnotDefinedAtTop();\nfunction m(server, a) { }", "notDefinedAtTop", "m", 2},
    };
    for (const Case& c : cases) {
        SSP_ParametersPtr list = listOf({{"x", new SSP_Value_String("before")}});
        std::vector<Reason> reasons = reasonList(execute(c.body, list));
        ASSERT_EQ(reasons.size(), 1u) << c.body;
        EXPECT_EQ(reasons[0].source, 20010);
        EXPECT_EQ(reasons[0].code, 3) << c.body;
        EXPECT_NE(reasons[0].quote.find(c.quoted), std::string::npos)
            << c.body << ": " << reasons[0].quote;
        EXPECT_EQ(reasons[0].file, c.file) << c.body;
        EXPECT_EQ(reasons[0].line, c.line) << c.body;
        // The scripts that reach `a.x = 'changed'` change only the script's arguments object. The
        // list is written after a successful call, so a failing method shows no half-done result.
        EXPECT_EQ(stringEntry(list, "x"), "before") << c.body;
    }
}

// -- the method's global and the caller's -------------------------------------

TEST_F(MethodTest, ATrustedMethodSeesTheCallersGlobalsAndShadowsThemWithoutChangingThem) {
    trustMethods();
    // These belong to the caller's global. The method finds callerFunction and argv there without
    // declaring them, but its own `callerValue` hides the caller's.
    ASSERT_TRUE(
        run("var callerValue = 'c'; var argv = ['x', 'y'];"
            "function callerFunction() { return 'f'; }"));
    SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
    const ErrorPrivate ran = execute(
        "var callerValue = 'shadowed'; var ownGlobal = 1;"
        "function m(server, a) {"
        "  implicitGlobal = 2;"
        "  a.out = [callerValue, callerFunction(), argv.length, typeof print,"
        "           typeof environment, typeof OptionParser, typeof QD_API_Object].join();"
        "}",
        list);
    ASSERT_FALSE(ran.error()) << summary(ran);
    EXPECT_EQ(stringEntry(list, "out"), "shadowed,f,2,function,object,function,function");
    // Nothing the method declared has reached the caller, not even `implicitGlobal`, which was
    // assigned without `var`. The caller does not get the method's print either.
    EXPECT_EQ(evalBytes("[callerValue, typeof ownGlobal, typeof implicitGlobal, typeof m,"
                        " typeof print].join()"),
              "c,undefined,undefined,undefined,undefined");
}

TEST_F(MethodTest, TheCallerGoesOnWithItsOwnReporterAfterAFailedMethod) {
    // The quote's wording is cut out by the replace, leaving code, place and the empty out value.
    // The failure comes back as text, so this script itself succeeds.
    EXPECT_EQ(evalBytes("runMethod('function m(s, a) { throw new Error(\"inner\"); }')"
                        ".replace(/\\[.*\\]/, '[]')"),
              "20010/3[]m:1 |");
    // After this the next error must arrive in the fixture's own list. That would not happen if
    // the failed method had left its error reporter installed.
    reports.clear();
    EXPECT_FALSE(run("laterFailure();"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("laterFailure"), std::string::npos);
    EXPECT_EQ(evalBytes("'still running'"), "still running");
}

TEST_F(MethodTest, NestedTrustedMethodsKeepTheirOwnReasonsAndInheritFromTheOuterMethod) {
    trustMethods();
    SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
    // The outer method runs two inner ones through the same interpreter while it is itself still
    // running. The second inner one fails, which the outer script only sees as text; the outer
    // method then fails by a mistake of its own, and only that one may be among its reasons.
    const ErrorPrivate outer = execute(
        "var outerOnly = 'outer global';"
        "function m(server, a) {"
        "  a.out = runMethod('function m(s, a) { a.out = outerOnly; }') + ' # ' +"
        "          runMethod('function m(s, a) { innerMissing(); }');"
        "  outerMissing();"
        "}",
        list);
    std::vector<Reason> reasons = reasonList(outer);
    ASSERT_EQ(reasons.size(), 1u) << summary(outer);
    EXPECT_EQ(reasons[0].code, 3);
    EXPECT_NE(reasons[0].quote.find("outerMissing"), std::string::npos) << reasons[0].quote;
    EXPECT_EQ(reasons[0].quote.find("innerMissing"), std::string::npos) << reasons[0].quote;
    // The outer method failed, so its out parameter stayed; the inner runs
    // are seen through a method that succeeds.
    EXPECT_EQ(stringEntry(list, "out"), "");
    const ErrorPrivate passing = execute(
        "var outerOnly = 'outer global';"
        "function m(server, a) {"
        "  a.out = runMethod('function m(s, a) { a.out = outerOnly; }') + ' # ' +"
        "          runMethod('function m(s, a) { innerMissing(); }');"
        "}",
        list);
    ASSERT_FALSE(passing.error()) << summary(passing);
    const std::string out = stringEntry(list, "out");
    // Up to the separator stands the first inner run: no reasons before the bar, and after it a
    // value that the inner method read from the outer method's global.
    EXPECT_EQ(out.substr(0, out.find(" # ")), "|outer global");
    EXPECT_NE(out.find("20010/3["), std::string::npos) << out;
    EXPECT_NE(out.find("innerMissing"), std::string::npos) << out;
}

// Names a confined method's global has, and names it must not have.
const std::vector<std::string> kConfinedHas = {"Array",
                                               "JSON",
                                               "QD_API_Object",
                                               "QD_API_Error",
                                               "QD_API_Content",
                                               "QD_API_Attribute",
                                               "QD_DC_API_Pointer",
                                               "QD_DC_API_ClassDefinition",
                                               "QD_API_DocumentBuilder",
                                               "KeyValue",
                                               "writeError",
                                               "writelnError",
                                               "timestamp",
                                               "msleep",
                                               "sleep",
                                               "crypt"};
// print, write and writeln are in neither list, because having them depends on the interpreter:
// the qdjs one provides them and the core one does not. namesProbe() reports their types
// separately.
const std::vector<std::string> kConfinedLacks = {
    "system",      "include", "exit",         "readln", "read",          "getpass",
    "interactive", "File",    "Directory",    "Socket", "SendMail",      "environment",
    "resdef",      "lrc",     "OptionParser", "argv",   "QD_API_Server", "QD_DC_API_Server",
    "QD_DAP"};

// Writes a script array literal: the names a and b become ['a','b'], and no names become [].
// Nothing is escaped, so a name must not contain a quote or a backslash.
std::string quotedList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "'" : ",'") + name + "'";
    return "[" + text + "]";
}

// A body that gives the names of kConfinedHas its global lacks, the names of
// kConfinedLacks it has, the types of its own print, write and writeln, and
// whether its global's prototype is its own Object.prototype (the engine's
// choice for a global made without one), which holds only standard methods.
std::string namesProbe() {
    // `this` in the non-strict entry function is the method's global. The `in` operator also finds
    // inherited names, so a forbidden name that came in through the prototype would be listed too.
    return "function m(server, a) {"
           "  var g = this;"
           "  a.out = " +
           quotedList(kConfinedHas) +
           ".filter(function (n) { return !(n in g); }).join() + '|' + " +
           quotedList(kConfinedLacks) +
           ".filter(function (n) { return n in g; }).join()"
           "    + '|' + ['print', 'write', 'writeln'].map(function (n) { return typeof g[n]; })"
           "    + '|' + (Object.getPrototypeOf(g) === Object.prototype);"
           "}";
}

// The two leading bars enclose empty lists: no wanted name is absent and no unwanted one is
// present. "function" gives "||function,function,function|true".
std::string expectedNames(const std::string& outputType) {
    return "||" + outputType + "," + outputType + "," + outputType + "|true";
}

TEST_F(MethodTest, AConfinedMethodHasNoPrototypeAndNothingThatReachesTheMachine) {
    // The caller has an `argv` on purpose, since that name is on the list of those a confined
    // method must lack: if the caller's global showed through, the probe would name it.
    ASSERT_TRUE(run("var callerValue = 'c'; var argv = ['x'];"));
    SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
    const ErrorPrivate ran = execute(namesProbe(), list);
    ASSERT_FALSE(ran.error()) << summary(ran);
    EXPECT_EQ(stringEntry(list, "out"), expectedNames("function"));
    // The caller keeps everything it had.
    EXPECT_EQ(evalBytes("[typeof QD_API_Server, typeof File, callerValue].join()"),
              "function,function,c");
}

TEST_F(MethodTest, AConfinedMethodMeetsTheEnginesErrorAndTheCallerGoesOn) {
    // A name that exists nowhere gives a ReferenceError. Something reached through an existing
    // object but not usable there, such as `identify` on the server object, gives a TypeError.
    const struct {
        const char* statement;
        const char* error;
    } uses[] = {
        {"system('true')", "ReferenceError"},
        {"callerValue", "ReferenceError"},
        {"new server.constructor('h', 1).object({})", "TypeError"},
        {"new (Object.getPrototypeOf(Object.getPrototypeOf(server)).constructor)('h').object({})",
         "TypeError"},
        {"server.identify({username: 'u', password: 'p'})", "TypeError"},
        {"Object.getPrototypeOf(this).print('x')", "TypeError"},
    };
    ASSERT_TRUE(run("var callerValue = 'c';"));
    for (const auto& use : uses) {
        SCOPED_TRACE(use.statement);
        std::vector<Reason> reasons =
            reasonList(execute(std::string("function m(server, a) { ") + use.statement + "; }"));
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_EQ(reasons[0].source, 20010);
        EXPECT_EQ(reasons[0].code, 3);
        EXPECT_NE(reasons[0].quote.find(use.error), std::string::npos) << reasons[0].quote;
        EXPECT_EQ(evalBytes("callerValue"), "c");
    }
    EXPECT_EQ(api.calls().size(), 0u) << "no connection was made or used";
}

TEST_F(MethodTest, TheMethodGetsAServerObjectWithoutIdentify) {
    // `in` searches the whole prototype chain, so `identify` is missing everywhere and not just
    // hidden on the object. `call` is the object's own property, while `object` comes from two
    // prototypes up.
    const char* body =
        "function m(server, a) { a.out = [typeof server.identify, 'identify' in server,"
        "  server.hasOwnProperty('call'), typeof server.object,"
        "  Object.getPrototypeOf(Object.getPrototypeOf(server)).hasOwnProperty('object')].join(); "
        "}";
    // The confined pass has to come first: trustMethods() replaces the interpreter, and nothing in
    // the loop changes it back.
    for (int trusted = 0; trusted < 2; ++trusted) {
        SCOPED_TRACE(trusted ? "trusted" : "confined");
        if (trusted) trustMethods();
        SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
        const ErrorPrivate ran = execute(body, list);
        ASSERT_FALSE(ran.error()) << summary(ran);
        EXPECT_EQ(stringEntry(list, "out"), "undefined,false,true,function,true");
    }
}

TEST_F(MethodTest, ACoreInterpreterBesideALiveContextHasNoRuntime) {
    // Given a size, the core interpreter tries to create a runtime of its own. The engine allows
    // one context for each thread and the fixture already has one here, so runtime() stays null
    // and an execution ends with reason 4.
    SSP_JavaScriptInterpreter core(16u * 1024 * 1024);
    EXPECT_EQ(core.runtime(), nullptr);
    std::vector<Reason> reasons =
        reasonList(executeOn(core, "function m() {}", new SSP_Parameters, privateApi.get()));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].code, 4);
    EXPECT_EQ(evalBytes("'the context of the test goes on'"), "the context of the test goes on");
}

TEST(JavaScriptInterpreters, BothAreRegisteredUnderJavaScriptWithTheirContexts) {
    // A null context is enough, because only the language properties are asked for and no script
    // is run.
    SSP_JavaScriptInterpreter_QDJS qdjs(nullptr);
    SSP_JavaScriptInterpreter core(static_cast<JavaScriptRuntime*>(nullptr));
    const SSP_LanguageProps a = qdjs.languageProps();
    const SSP_LanguageProps b = core.languageProps();
    EXPECT_EQ(bytesOf(a.language()) + " " + bytesOf(a.version()) + " " + bytesOf(a.context()),
              "JavaScript 1.3 qdjs");
    EXPECT_EQ(bytesOf(b.language()) + " " + bytesOf(b.version()) + " " + bytesOf(b.context()),
              "JavaScript 1.3 core");
    // Another version and context still compare equal, so equality rests on the language name and
    // a definition may ask for JavaScript without matching the rest.
    SSP_LanguageProps other(RString("JavaScript"));
    other.setVersion("9");
    other.setContext("lg");
    EXPECT_TRUE(a == other);
    EXPECT_TRUE(b == other);
}

// -- the core interpreter --------------------------------------------------------

class CoreInterpreterTest : public ::testing::Test {
  protected:
    // Unlike MethodTest this fixture starts no engine, which leaves the thread free for the
    // runtime that a core interpreter creates.
    void SetUp() override { privateApi = new DC_API_Private(new QD_APIHolder(&api, false)); }

    ErrorPrivate execute(SSP_JavaScriptInterpreter& core, const std::string& body,
                         const SSP_ParametersPtr& list) {
        return executeOn(core, body, list, privateApi.get());
    }

    RecordingAPI api;
    SmartPtr<DC_API_Private> privateApi;
};

TEST_F(CoreInterpreterTest, WithoutARuntimeEveryExecutionIsReason4) {
    SSP_JavaScriptInterpreter core(static_cast<JavaScriptRuntime*>(nullptr));
    EXPECT_EQ(core.runtime(), nullptr);
    std::vector<Reason> reasons = reasonList(execute(core, "function m() {}", new SSP_Parameters));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].source, 20010);
    EXPECT_EQ(reasons[0].code, 4);
}

TEST_F(CoreInterpreterTest, EveryExecutionHasAFreshGlobalWithoutShellFunctions) {
    // `left` is hoisted, so typeof gives "undefined" in a fresh global; were the global used
    // again, the second run would see "number".
    const char* body =
        "var seen = typeof left; var left = 1;"
        "function m(server, a) { a.out = [seen, typeof print, typeof environment,"
        "  typeof Socket, typeof QD_API_Object, typeof File, typeof QD_API_Server].join(); }";
    const struct {
        MethodTrust trust;
        const char* seen;
    } cases[] = {
        {MethodTrust::CONFINED,
         "undefined,undefined,undefined,undefined,function,undefined,undefined"},
        {MethodTrust::TRUSTED,
         "undefined,undefined,undefined,undefined,function,function,function"},
    };
    for (const auto& c : cases) {
        // The interpreter made below is released at the end of each round, so that the next one
        // can create its runtime on the same thread.
        SCOPED_TRACE(c.seen);
        SmartPtr<SSP_JavaScriptInterpreter> core =
            new SSP_JavaScriptInterpreter(16u * 1024 * 1024, c.trust);
        ASSERT_NE(core->runtime(), nullptr);
        SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
        for (int run = 0; run < 2; ++run) {
            const ErrorPrivate ran = execute(*core, body, list);
            ASSERT_FALSE(ran.error()) << summary(ran);
            EXPECT_EQ(stringEntry(list, "out"), c.seen);
        }
        // A further run on the same interpreter, which also shows that it can report a failure
        // after two successes.
        std::vector<Reason> reasons =
            reasonList(execute(*core, "function m(server, a) { print('x'); }", list));
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_EQ(reasons[0].code, 3);
        EXPECT_NE(reasons[0].quote.find("print"), std::string::npos) << reasons[0].quote;
    }
}

// Where no script runs, a method's jobs run too, before its out values are
// taken; a reaction that throws fails the method with the reaction's place.
TEST_F(CoreInterpreterTest, AMethodsJobsRunBeforeItsOutValuesAreTaken) {
    SmartPtr<SSP_JavaScriptInterpreter> core = new SSP_JavaScriptInterpreter(16u * 1024 * 1024);
    ASSERT_NE(core->runtime(), nullptr);
    SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
    // An async function returns a promise, and that is not refused as a wrong return value. The
    // assignment after `await` happens in a job, so `out` would still be empty if the list were
    // read as soon as m returned.
    const ErrorPrivate awaited = execute(
        *core, "async function m(server, a) {\n  a.out = await Promise.resolve('awaited');\n}",
        list);
    EXPECT_FALSE(awaited.error()) << summary(awaited);
    EXPECT_EQ(stringEntry(list, "out"), "awaited");

    // Here m itself returns normally and only the reaction throws. The reason still names the
    // place of the throw, the third line of the body, after the function line and the then() line.
    std::vector<Reason> reasons =
        reasonList(execute(*core,
                           "function m(server, a) {\n"
                           "  Promise.resolve().then(function () {\n"
                           "    throw new RangeError('in the reaction');\n"
                           "  });\n}",
                           list));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].source, 20010);
    EXPECT_EQ(reasons[0].code, 3);
    EXPECT_EQ(reasons[0].quote, "RangeError: in the reaction");
    EXPECT_EQ(reasons[0].file, "m");
    EXPECT_EQ(reasons[0].line, 3);
}

TEST_F(CoreInterpreterTest, AConfinedMethodHasTheConfinedNamesWithoutOutput) {
    // Made without a trust argument, which means confined here as it does for the qdjs
    // interpreter.
    SmartPtr<SSP_JavaScriptInterpreter> core = new SSP_JavaScriptInterpreter(16u * 1024 * 1024);
    ASSERT_NE(core->runtime(), nullptr);
    SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
    const ErrorPrivate ran = execute(*core, namesProbe(), list);
    ASSERT_FALSE(ran.error()) << summary(ran);
    // The same names as under qdjs, except that the three output functions are undefined.
    EXPECT_EQ(stringEntry(list, "out"), expectedNames("undefined"));
}

TEST_F(CoreInterpreterTest, AGivenRuntimeStaysTheCallersAndItsHostGlobalIsNoPrototype) {
    // The test owns this runtime. It is declared before `host` so that the root is destroyed
    // before the context it belongs to.
    JavaScriptRuntime runtime(16u * 1024 * 1024);
    ASSERT_NE(runtime.rt(), nullptr);
    JSContext* cx = runtime.rt();
    JS::RootedObject host(cx, jse::newGlobalObject(cx, nullptr));
    ASSERT_TRUE(host);
    // A marker on the host's global: if that global were the prototype of the method's, typeof
    // would give "number".
    ASSERT_TRUE(JS_DefineProperty(cx, host, "hostValue", 1, 0));
    SSP_ParametersPtr list = listOf({{"out", new SSP_Value_String("")}});
    for (int run = 0; run < 2; ++run) {
        // Each round releases its interpreter. The second round and the final check on the host's
        // global work only if that leaves the given runtime alive.
        SmartPtr<SSP_JavaScriptInterpreter> core = new SSP_JavaScriptInterpreter(&runtime);
        const ErrorPrivate ran =
            execute(*core, "function m(server, a) { a.out = typeof hostValue; }", list);
        ASSERT_FALSE(ran.error()) << summary(ran);
        EXPECT_EQ(stringEntry(list, "out"), "undefined");
    }
    EXPECT_EQ(JS::CurrentGlobalOrNull(cx), host.get()) << "the host's realm is current again";
}

}  // namespace
