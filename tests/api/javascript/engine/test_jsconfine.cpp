// The engine boundary of confined globals: what confined code gets of the
// objects and frames of the code around it, and what that code gets of it.

#include <gtest/gtest.h>
#include <js/CompilationAndEvaluation.h>

#include <string>

#include "api/javascript/engine/jsconfine.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsscript.h"
#include "api/javascript/engine/jsvalues.h"
#include "support/engine_fixture.h"

namespace {

// The globals beside the fixture's, by the names the natives take.
JS::PersistentRootedObject* confinedA = nullptr;
JS::PersistentRootedObject* confinedB = nullptr;
JS::PersistentRootedObject* plainOther = nullptr;

JSObject* globalNamed(const std::string& name) {
    if (name == "a") return *confinedA;
    if (name == "b") return *confinedB;
    return *plainOther;
}

// in(name, text): runs the text on that global and hands its value back,
// wrapped for the caller as the engine wraps anything that crosses.
bool runIn(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string name, text;
    if (!jse::valueToBytes(cx, args.get(0), name) || !jse::valueToBytes(cx, args.get(1), text))
        return false;
    JS::RootedObject target(cx, globalNamed(name));
    JS::RootedValue value(cx);
    {
        JSAutoRealm realm(cx, target);
        JS::RootedScript script(cx,
                                jse::compileScript(cx, text.data(), text.size(), name.c_str(), 1));
        if (!script || !JS_ExecuteScript(cx, script, &value)) return false;
    }
    if (!JS_WrapValue(cx, &value)) return false;
    args.rval().set(value);
    return true;
}

// give(name, property, value): defines the value on that global.
bool give(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string name, property;
    if (!jse::valueToBytes(cx, args.get(0), name) || !jse::valueToBytes(cx, args.get(1), property))
        return false;
    JS::RootedObject target(cx, globalNamed(name));
    JS::RootedValue value(cx, args.get(2));
    JSAutoRealm realm(cx, target);
    if (!JS_WrapValue(cx, &value) || !JS_SetProperty(cx, target, property.c_str(), value))
        return false;
    args.rval().setUndefined();
    return true;
}

class ConfinementTest : public qdtest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        confinedA =
            new JS::PersistentRootedObject(cx, jse::newConfinedGlobalObject(cx, nullptr, *global));
        confinedB =
            new JS::PersistentRootedObject(cx, jse::newConfinedGlobalObject(cx, nullptr, nullptr));
        plainOther = new JS::PersistentRootedObject(cx, jse::newGlobalObject(cx, nullptr));
        for (JS::PersistentRootedObject* other : {confinedA, confinedB, plainOther}) {
            ASSERT_TRUE(*other);
            ASSERT_TRUE(jse::initStandardClasses(cx, *other));
        }
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "runIn", runIn, 2, 0));
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "give", give, 3, 0));
        // What the code around confined code keeps: an ordinary function, an
        // object with a secret, and the global's Function.
        ASSERT_TRUE(
            run("var secret = {pin: 1234};\n"
                "function ordinary(f) { return f(); }\n"
                "for (var name of ['a', 'b', 'other']) {\n"
                "    give(name, 'handedObject', secret);\n"
                "    give(name, 'handedFunction', ordinary);\n"
                "}\n"));
    }
    void TearDown() override {
        delete confinedA;
        delete confinedB;
        delete plainOther;
        confinedA = confinedB = plainOther = nullptr;
        EngineFixture::TearDown();
    }

    // What the expression gives on a global, or the error it throws.
    std::string in(const char* name, const std::string& expression) {
        const std::string text = "try { String(runIn('" + std::string(name) + "', " +
                                 quoted(expression) + ")); } catch (e) { 'throws ' + e; }";
        return evalBytes(text);
    }
    static std::string quoted(const std::string& text) {
        std::string out = "'";
        for (char c : text) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        return out + "'";
    }
};

const char kDenied[] = "throws Error: Permission denied to access object";

// Every use of an object of the code around is refused in a confined
// global, however it is reached; a plain global of another compartment
// (the control) gets what it asks for.
TEST_F(ConfinementTest, ObjectsOfTheCodeAroundAreRefusedEveryUse) {
    struct Case {
        const char* expression;
        std::string confined;
        std::string plain;
    } cases[] = {
        {"handedObject.pin", kDenied, "1234"},
        {"handedFunction.other = 1", kDenied, "1"},
        {"Object.keys(handedObject).join()", kDenied, "pin"},
        {"'pin' in handedObject", kDenied, "true"},
        {"JSON.stringify(handedObject)", kDenied, "{\"pin\":1234}"},
        {"String(handedObject)", kDenied, "[object Object]"},
        {"handedObject.constructor", kDenied, "function Object() {\n    [native code]\n}"},
        {"Object.getPrototypeOf(handedObject).constructor", kDenied,
         "function Object() {\n    [native code]\n}"},
        {"handedFunction(function () { return 1; })", kDenied, "1"},
        {"handedFunction.constructor('return this')().secret.pin", kDenied, "1234"},
        {"new handedFunction(function () {})", kDenied, "[object Object]"},
        {"Function.prototype.call.call(handedFunction, null, () => 2)", kDenied, "2"},
        {"Object.getOwnPropertyDescriptor(handedObject, 'pin').value", kDenied, "1234"},
        {"Object.defineProperty(handedObject, 'x', {value: 1}) && 'defined'", kDenied, "defined"},
        {"Object.setPrototypeOf(handedObject, null) && 'set'", kDenied, "set"},
        {"typeof handedFunction", "function", "function"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in("a", c.expression), c.confined) << c.expression;
        EXPECT_EQ(in("other", c.expression), c.plain) << c.expression;
    }
}

// The frames below a confined function: `caller` answers null for a
// function of the code around, however it is asked; the stack and the
// file of a new error show the confined frames only. The plain global (the
// control) sees the caller and the frames.
TEST_F(ConfinementTest, CallerAndStacksShowNoFrameOfTheCodeAround) {
    struct Case {
        const char* probe;  // a function expression run by `ordinary`
        std::string confined;
        std::string plain;
    } cases[] = {
        {"(function probe() { return typeof probe.caller; })", "object", "function"},
        {"(function probe() { return probe.caller === null; })", "true", "false"},
        {"(function () { return arguments.callee.caller === null; })", "true", "false"},
        {"(function probe() { var get = Object.getOwnPropertyDescriptor(Function.prototype, "
         "'caller').get; return get.call(probe) === null; })",
         "true", "false"},
        {"(function probe() { return new Error().stack.indexOf('ordinary') < 0; })", "true",
         "false"},
        {"(function probe() { try { null.x; } catch (e) { return e.stack.indexOf('t.js') < 0; } })",
         "true", "false"},
        {"(function probe() { return new Error().fileName; })", "a", "other"},
    };
    for (const Case& c : cases) {
        const std::string probe = std::string(c.probe);
        EXPECT_EQ(evalBytes("String(ordinary(runIn('a', " + quoted(probe) + ")))"), c.confined)
            << c.probe;
        EXPECT_EQ(evalBytes("String(ordinary(runIn('other', " + quoted(probe) + ")))"), c.plain)
            << c.probe;
    }
}

// Two confined globals are as foreign to each other as to the code around:
// a function of one, handed to the other, is refused there.
TEST_F(ConfinementTest, ConfinedGlobalsRefuseEachOther) {
    ASSERT_TRUE(run("give('b', 'fromA', runIn('a', '(function () { return 7; })'));"));
    EXPECT_EQ(in("b", "fromA()"), kDenied);
    EXPECT_EQ(in("b", "fromA.constructor"), kDenied);
    ASSERT_TRUE(
        run("give('a', 'probeB', runIn('b', '(function probe() { return probe.caller; })'));"));
    EXPECT_EQ(in("a", "(function outer() { return String(probeB()); })()"), kDenied);
}

// The code around uses what confined code made as its own: its wrappers
// are transparent.
TEST_F(ConfinementTest, TheCodeAroundSeesConfinedObjectsAsTheyAre) {
    EXPECT_EQ(evalBytes("runIn('a', '({x: 1, f: function () { return 2; }})').f() + "
                        "runIn('a', '({x: 1})').x"),
              "3");
    EXPECT_EQ(evalBytes("Object.keys(runIn('a', '({x: 1, y: 2})')).join()"), "x,y");
    EXPECT_EQ(evalBytes("String(runIn('a', 'this') !== this)"), "true");
}

}  // namespace
