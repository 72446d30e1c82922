/*
 * Runs script texts on a real engine context and checks either the value a run leaves or the
 * reports the fixture collects. Small natives on the global fail, start a nested run or report on
 * top of another failure, so the tests can tell errors a script catches from those that reach the
 * outermost run. Other tests cover conversions, precompiled scripts, the heap limit and the
 * baseline interpreter's trigger. The heap size and the trigger belong to the context, so tests
 * that need them fresh stop the engine and start it again. The reports pile up over runs, which is
 * why loops over failing cases clear them first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsscript.h"
#include "api/javascript/engine/jsvalues.h"
#include "support/engine_fixture.h"

namespace {

// A native that reports an error the old way.
bool failingNative(JSContext* cx, unsigned, JS::Value*) {
    // The format yields "fail: code 7", the text the tests look for, and the result of reportError
    // serves as the native's own failure.
    return jse::reportError(cx, "fail: %s %d", "code", 7);
}

// A native whose conversion of an argument failed for want of memory, and
// that reports an error of its own about the argument.
bool convertsWithoutMemory(JSContext* cx, unsigned, JS::Value*) {
    // Raises the out-of-memory condition directly, without filling the heap, so it is already
    // pending when reportError is called.
    JS_ReportOutOfMemory(cx);
    return jse::reportError(cx, "write: invalid argument");
}

// A native that runs a nested script given as its argument.
bool runNested(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string text;
    if (!jse::valueToBytes(cx, args[0], text)) return false;
    JS::RootedScript script(cx, jse::compileScript(cx, text.data(), text.size(), "nested.js", 1));
    if (!script) return false;
    // The script's value goes straight into the native's return slot. On failure the exception
    // travels on to the caller, which may catch it.
    return jse::executeScript(cx, script, args.rval());
}

// Calls its argument; when that fails, reports an error of its own.
bool reportAfter(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedValue ignored(cx);
    // The callback's exception is still pending when reportError runs; how the two combine depends
    // on whether it was itself a reported error or one the script threw.
    if (!JS_CallFunctionValue(cx, nullptr, args[0], JS::HandleValueArray::empty(), &ignored))
        return jse::reportError(cx, "after: callback failed");
    return true;
}

class EngineTest : public qdtest::EngineFixture {
  protected:
    // The base SetUp has to come first, as the definitions need its cx and global.
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "fail", failingNative, 0, 0));
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "nested", runNested, 1, 0));
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "reportAfter", reportAfter, 1, 0));
        ASSERT_TRUE(
            JS_DefineFunction(cx, *global, "convertsWithoutMemory", convertsWithoutMemory, 0, 0));
    }
};

TEST_F(EngineTest, CompileErrorsCarryTheSourceLineAndTokenOffset) {
    // Offsets count from 0 within the source line, and a tab counts as one character: in "var z +
    // 3;" the plus sign is at 6, and in "\tfoo bar;" the word bar starts at 5.
    struct Case {
        std::string text;
        unsigned line;
        std::string sourceLine;
        size_t offset;
    } cases[] = {
        {"var x = 1;\nvar y = 2;\nvar z + 3;\n", 3, "var z + 3;", 6},
        {"\tfoo bar;", 1, "\tfoo bar;", 5},
        {"x = (;", 1, "x = (;", 5},
    };
    for (const Case& c : cases) {
        reports.clear();
        EXPECT_FALSE(run(c.text)) << c.text;
        ASSERT_EQ(reports.size(), 1u) << c.text;
        EXPECT_EQ(reports[0].report.filename, "t.js");
        EXPECT_EQ(reports[0].report.lineno, c.line);
        EXPECT_TRUE(reports[0].report.hasSourceLine);
        EXPECT_EQ(reports[0].report.sourceLine, c.sourceLine);
        EXPECT_EQ(reports[0].report.tokenOffset, c.offset) << c.text;
        EXPECT_EQ(reports[0].message.rfind("SyntaxError: ", 0), 0u) << reports[0].message;
    }
}

TEST_F(EngineTest, ReportedErrorsAreExceptionsTheScriptCanCatch) {
    ASSERT_TRUE(
        run("var after = 0;\ntry {\n  fail();\n} catch (e) {\n"
            "  after = [e instanceof Error, e.message, String(e), e.fileName, e.lineNumber]"
            ".join('|');\n}\nafter"));
    // The call to fail() stands on the third line of the text, and the error takes that place
    // although a native made it.
    EXPECT_EQ(resultBytes(), "true|fail: code 7|Error: fail: code 7|t.js|3");
    // A compile error of nested text is caught with it.
    ASSERT_TRUE(run("try { nested('var = ;'); } catch (e) { e.message }"));
    // For a compile error the kind is part of the message itself, so e.message already begins with
    // "SyntaxError: ".
    EXPECT_EQ(resultBytes(), "SyntaxError: missing variable name");
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

TEST_F(EngineTest, UncaughtReportedErrorsPrintAfterTheRunWithTheCallersPlace) {
    struct Case {
        std::string text;
        std::vector<std::string> messages;
        std::vector<unsigned> lines;
    } cases[] = {
        {"var x = 1;\n\nfail();\nx = 2;", {"fail: code 7"}, {3}},
        {"try {\n  fail();\n} finally {\n  x = 3;\n}", {"fail: code 7"}, {2}},
        // An error reported while an earlier one is pending follows it.
        {"\nreportAfter(function () {\n  fail();\n});",
         {"fail: code 7", "after: callback failed"},
         {3, 2}},
        // Exceptions of the script itself are dropped by a report.
        {"reportAfter(function () { throw 1; });", {"after: callback failed"}, {1}},
        {"nested('\\nvar = ;');", {"SyntaxError: missing variable name"}, {2}},
    };
    for (const Case& c : cases) {
        reports.clear();
        EXPECT_FALSE(run(c.text)) << c.text;
        ASSERT_EQ(reports.size(), c.messages.size()) << c.text << ": " << reportTexts();
        for (size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].message, c.messages[i]) << c.text;
            EXPECT_EQ(reports[i].report.lineno, c.lines[i]) << c.text;
            EXPECT_FALSE(reports[i].callerFound) << c.text;
        }
        EXPECT_FALSE(JS_IsExceptionPending(cx));
    }
    // The reports are still those of the last case, whose error lies in the nested text, hence the
    // other file name.
    EXPECT_EQ(reports[0].report.filename, "nested.js");
    ASSERT_TRUE(run("x"));
    // The 3 was set by the finally block of the second case; the x = 2 of the first is not
    // reached, as fail() ends that run.
    EXPECT_EQ(resultBytes(), "3");
}

TEST_F(EngineTest, UncaughtExceptionsAreReportedOnceByTheOutermostRun) {
    // A nested run passes through two executions, the inner and the outer, yet must give one
    // report. A thrown value that is no Error object, such as 42, is introduced by "uncaught
    // exception: ".
    struct Case {
        std::string text;
        std::string message;
        unsigned line;
    } cases[] = {
        {"\n\nthrow new Error('boom');", "Error: boom", 3},
        {"undefinedName;", "ReferenceError: undefinedName is not defined", 1},
        {"nested('\\n throw new TypeError(\"inner\")');", "TypeError: inner", 2},
        {"throw 42;", "uncaught exception: 42", 1},
    };
    for (const Case& c : cases) {
        reports.clear();
        EXPECT_FALSE(run(c.text)) << c.text;
        ASSERT_EQ(reports.size(), 1u) << c.text;
        EXPECT_EQ(reports[0].message, c.message);
        EXPECT_EQ(reports[0].report.lineno, c.line) << c.text;
        EXPECT_FALSE(JS_IsExceptionPending(cx));
    }
}

TEST_F(EngineTest, ExceptionsOfNestedRunsCanBeCaughtByTheCaller) {
    // The thrown 5 arrives in the outer catch as the same number, so e * 2 gives 10, and the inner
    // run makes no report of its own.
    ASSERT_TRUE(run("var r; try { nested('throw 5'); } catch (e) { r = e * 2; } r"));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(resultBytes(), "10");
}

TEST_F(EngineTest, RunawayRecursionIsAnErrorNotACrash) {
    // The recursion has no end of its own, so what stops it is the engine's stack limit, which
    // arrives as an ordinary error report.
    EXPECT_FALSE(run("function f() { return f() + 1; } f();"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "InternalError: too much recursion");
}

TEST_F(EngineTest, BytesRoundTripThroughScriptText) {
    std::string text = "'";
    for (int b = 0x80; b <= 0xff; ++b)
        if (b != '\'' && b != '\\') text += static_cast<char>(b);
    text += "'";
    ASSERT_TRUE(run(text));
    // Dropping the two quotes leaves the 128 bytes from 0x80 to 0xff, which must come back
    // unchanged.
    EXPECT_EQ(resultBytes(), text.substr(1, text.size() - 2));
    ASSERT_TRUE(run("'\\u00e9'.length + ':' + '\\u20ac'"));
    EXPECT_EQ(resultBytes(), std::string("1:\xac"));
}

TEST_F(EngineTest, IntegerConversionFollowsTheOldRules) {
    // Halves round upwards, so 2.5 gives 3 and -2.5 gives -2. Values outside the int32 range are
    // refused rather than wrapped, as 2147483648 shows. Converting and being an integer are
    // separate questions: '12', true and -0 convert but do not count as integers, while 6/2 does.
    struct Case {
        std::string expression;
        bool converts;
        int32_t value;
        bool isInteger;
    } cases[] = {
        {"7", true, 7, true},
        {"-3", true, -3, true},
        {"2.5", true, 3, false},
        {"-2.5", true, -2, false},
        {"'12'", true, 12, false},
        {"'abc'", false, 0, false},
        {"undefined", false, 0, false},
        {"NaN", false, 0, false},
        {"2147483647", true, 2147483647, true},
        {"2147483648", false, 0, false},
        {"-2147483648", true, INT32_MIN, true},
        {"4294967296", false, 0, false},
        {"true", true, 1, false},
        {"-0", true, 0, false},
        {"6/2", true, 3, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run(c.expression)) << c.expression;
        JS::RootedValue value(cx, *result);
        // No case expects -99, so a conversion that claims success without writing n is noticed.
        int32_t n = -99;
        EXPECT_EQ(jse::toInt32Rounded(cx, value, n), c.converts) << c.expression;
        if (c.converts) {
            EXPECT_EQ(n, c.value) << c.expression;
        }
        EXPECT_EQ(jse::isInteger(value), c.isInteger) << c.expression;
        if (c.isInteger) {
            EXPECT_EQ(jse::integerOf(value), c.value) << c.expression;
        }
    }
}

TEST_F(EngineTest, PropertyNamesLeaveOutIndexKeysAndSymbols) {
    ASSERT_TRUE(run("({b: 1, 5: 2, a: 3, [Symbol.iterator]: 4, '-1': 5})"));
    JS::RootedObject obj(cx, &result->toObject());
    std::vector<std::string> names;
    ASSERT_TRUE(jse::propertyNames(cx, obj, names));
    // The key 5 is an index and is left out, but '-1' is not an index to the engine and stays. The
    // names keep the order in which the object was given them.
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "-1"}));
}

TEST_F(EngineTest, ArgumentObjectPropertiesAndResultArrays) {
    ASSERT_TRUE(run("({host: 'h\\xe9', port: 418, ratio: 1.5})"));
    JS::RootedObject obj(cx, &result->toObject());
    std::string host;
    bool present = false;
    ASSERT_TRUE(jse::getStringProperty(cx, obj, "host", host, present));
    EXPECT_TRUE(present);
    EXPECT_EQ(host, "h\xe9");
    // A missing property is no error: the call succeeds and present tells the difference. A
    // property of the wrong kind, like the ratio 1.5 read as an integer below, makes the call
    // itself fail.
    ASSERT_TRUE(jse::getStringProperty(cx, obj, "missing", host, present));
    EXPECT_FALSE(present);
    int32_t port = 0;
    ASSERT_TRUE(jse::getIntegerProperty(cx, obj, "port", port, present));
    EXPECT_EQ(port, 418);
    EXPECT_FALSE(jse::getIntegerProperty(cx, obj, "ratio", port, present));

    // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
    // end after "a".
    JS::RootedObject array(cx, jse::newStringArray(cx, {"x", std::string("a\0b", 3), ""}));
    ASSERT_TRUE(array);
    JS::RootedValue arrayValue(cx, JS::ObjectValue(*array));
    EXPECT_TRUE(jse::isArray(cx, arrayValue));
    EXPECT_FALSE(jse::isArray(cx, JS::NullHandleValue));
    ASSERT_TRUE(jse::setProperty(cx, *global, "arr", arrayValue));
    ASSERT_TRUE(run("arr.length + '|' + arr[1].length + '|' + arr.join(',')"));
    // The length 10 counts four characters of "3|3|", two of "x,", three of the text with the NUL,
    // and the comma before the empty last element.
    EXPECT_EQ(resultBytes(), std::string("3|3|x,a\0b,", 10));
}

TEST_F(EngineTest, PrecompiledScriptsRunAndDamagedOnesAreRefused) {
    std::string source = "var fromPrecompiled = 6 * 7; fromPrecompiled";
    std::string container;
    ASSERT_TRUE(jse::encodeScript(cx, source.data(), source.size(), "pre.js", container));
    ASSERT_GT(container.size(), jse::PRECOMPILED_HEADER_SIZE);
    EXPECT_TRUE(jse::isPrecompiled(container.data(), container.size()));
    {
        JS::RootedScript script(cx, jse::decodeScript(cx, container.data(), container.size()));
        ASSERT_TRUE(script);
        JS::RootedValue value(cx);
        ASSERT_TRUE(jse::executeScript(cx, script, &value));
        EXPECT_EQ(value.toInt32(), 42);
    }
    // Three single changes to a good container: one bit in the middle, one in the first byte after
    // the four that isPrecompiled needs, and the very first byte. Together with the shortened and
    // lengthened copies, each must be refused.
    std::string flipped = container;
    flipped[flipped.size() / 2] ^= 0x20;
    std::string badLength = container;
    badLength[4] ^= 1;
    std::string foreign = container;
    foreign[0] = 0x02;
    const std::string damaged[] = {
        container.substr(0, 3),
        container.substr(0, 4),
        container.substr(0, jse::PRECOMPILED_HEADER_SIZE),
        container.substr(0, container.size() - 1),
        container + "x",
        flipped,
        badLength,
        foreign,
    };
    for (const std::string& bytes : damaged) {
        EXPECT_EQ(jse::decodeScript(cx, bytes.data(), bytes.size()), nullptr) << bytes.size();
        // A refusal is told by the null result alone; no exception is left behind for the caller
        // to clear.
        EXPECT_FALSE(JS_IsExceptionPending(cx));
    }
    EXPECT_FALSE(jse::isPrecompiled("\x01\x00\xad", 3));
    EXPECT_FALSE(jse::isPrecompiled("\x00\x01\xad\xde", 4));
    // The four leading bytes are enough for a yes, in this order only. It says nothing about the
    // rest: the container cut to four bytes is refused by decodeScript above.
    EXPECT_TRUE(jse::isPrecompiled("\x01\x00\xad\xde", 4));
    EXPECT_TRUE(reports.empty());
}

TEST_F(EngineTest, HeapLimitEndsAGreedyScriptWithOutOfMemory) {
    // The heap limit is given when the engine starts, so the context made by SetUp has to go
    // first.
    stopEngine();
    startEngine(16 * 1024 * 1024);
    // Each object stays reachable through the global keep, so garbage collection cannot make room
    // and the limit must be hit.
    EXPECT_FALSE(run("var keep = []; for (;;) keep.push({n: keep.length, s: 'x' + keep.length});"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "uncaught exception: out of memory");
    EXPECT_EQ(reports[0].report.filename, "t.js");
    // The context stays usable once the garbage is gone.
    ASSERT_TRUE(run("keep = null; 1 + 1"));
    EXPECT_EQ(resultBytes(), "2");
}

// The want of memory is the cause: it stays the exception, and the
// native's own report about its argument is not made.
TEST_F(EngineTest, AReportAfterAnOutOfMemoryLeavesTheOutOfMemory) {
    ASSERT_TRUE(run("try { convertsWithoutMemory(); } catch (e) { typeof e + ' ' + e }"));
    // The exception is a plain string and not an Error object, which is why typeof gives "string"
    // and a script cannot read a message from it.
    EXPECT_EQ(resultBytes(), "string out of memory");
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

// Every function runs in the baseline interpreter from its first call once
// code that may catch is compiled, and not before: the engine's warm-up
// trigger is 0 from then on.
class BaselineSwitchTest : public EngineTest {
  protected:
    // Reads the setting from the live context, so its value changes with each restart of the
    // engine.
    uint32_t trigger() {
        uint32_t value = 0;
        EXPECT_TRUE(JS_GetGlobalJitCompilerOption(
            cx, JSJITCOMPILER_BASELINE_INTERPRETER_WARMUP_TRIGGER, &value));
        return value;
    }
    // Hides the fixture's run() for this class. It returns nothing because ASSERT_TRUE needs a
    // void function; a failed assertion ends this function only, and the calling test goes on.
    void run(const std::string& text) {
        JS::RootedScript script(cx, jse::compileScript(cx, text.data(), text.size(), "b.js", 1));
        ASSERT_TRUE(script);
        JS::RootedValue result(cx);
        ASSERT_TRUE(jse::executeScript(cx, script, &result));
    }
};

TEST_F(BaselineSwitchTest, CodeThatMayCatchSwitchesWhereverItIsCompiled) {
    // In the last two cases the words catch and finally are put together at run time. The outer
    // text does not contain them, so the switch has to come from compiling the text handed to eval
    // or Function.
    struct Case {
        const char* name;
        const char* text;
    } const cases[] = {
        {"a catch clause", "try { f(); } catch (e) {}"},
        {"a finally block", "try { 1; } finally { 2; }"},
        {"a promise's handler", "Promise.resolve(1).catch(function () {});"},
        {"an eval's text", "var t = 'try { 1 } ' + 'cat' + 'ch (e) {}'; eval(t);"},
        {"a Function's body", "new Function('try { return 1 } fin' + 'ally { }')();"},
    };
    // Taken before anything that may catch is compiled, as the value to compare with after each
    // restart.
    const uint32_t initial = trigger();
    EXPECT_GT(initial, 0u) << "the engine's default trigger";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Once the trigger is 0 it stays so for that context; without a new engine, each case
        // after the first would pass whatever its text did.
        stopEngine();
        startEngine(DEFAULT_HEAP_BYTES);
        // The loop and the eval show that neither repeated work nor compiling at run time is
        // enough to switch.
        run("var plain = 0; for (var i = 0; i < 10; i++) plain += i; eval('plain + 1');");
        EXPECT_EQ(trigger(), initial) << "code that cannot catch keeps the default";
        run(c.text);
        EXPECT_EQ(trigger(), 0u);
    }
}

TEST_F(BaselineSwitchTest, PrecompiledCodeSwitches) {
    // The source has nothing that could catch, so the switch checked at the end comes from the
    // decoding itself, and the script is not even run.
    const std::string source = "1 + 1";
    std::string container;
    ASSERT_TRUE(jse::encodeScript(cx, source.data(), source.size(), "pre.js", container));
    // The container is an ordinary string outside the engine, so it outlives the context that
    // encoded it and can be decoded in the next one.
    stopEngine();
    startEngine(DEFAULT_HEAP_BYTES);
    EXPECT_GT(trigger(), 0u);
    JS::RootedScript script(cx, jse::decodeScript(cx, container.data(), container.size()));
    ASSERT_TRUE(script);
    EXPECT_EQ(trigger(), 0u);
}

TEST(EngineContext, ATinyHeapRefusesTheContext) {
    // A heap too small for a context gives null at creation, so callers have to check the result
    // before using it.
    EXPECT_EQ(jse::newContext(1000), nullptr);
}

TEST(EngineContext, ASecondContextOnTheThreadIsRefused) {
    JSContext* first = jse::newContext(16 * 1024 * 1024);
    ASSERT_NE(first, nullptr);
    // The refusal is a null result and leaves the first context in place, which is then destroyed
    // normally to free the thread for another.
    EXPECT_EQ(jse::newContext(16 * 1024 * 1024), nullptr);
    jse::destroyContext(first);
    JSContext* again = jse::newContext(16 * 1024 * 1024);
    EXPECT_NE(again, nullptr) << "a context may be made once the first is gone";
    jse::destroyContext(again);
}

}  // namespace
