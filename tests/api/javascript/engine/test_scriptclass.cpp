/*
 * Builds small script classes on the engine's class template and checks, from script code, how
 * they construct, convert, fail and are collected. ScriptClassTest first puts the four classes on
 * the global through one registration table, then each test evaluates script text and compares a
 * joined result string or the message of the single error reported. RegistrationTest starts
 * without those classes, so that its test can watch a table stop halfway. Native state sits in a
 * tally behind each instance, and the count of living tallies is shared by the whole process, so
 * it is compared by difference.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsclass.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsregistry.h"
#include "api/javascript/engine/jsvalues.h"
#include "support/engine_fixture.h"

namespace {

// What a Counter object carries; `live` counts the tallies not yet deleted.
struct Tally {
    static int live;
    int32_t count = 0;
    // A copy would not pass through this constructor, yet its deletion would lower `live`. Tallies
    // are therefore handed on by pointer or reference only.
    Tally() { ++live; }
    ~Tally() { --live; }
};
int Tally::live = 0;

// A new script class: this declaration, its four functions below and one
// line in a registration table are all it takes.
class Counter : public jse::ScriptClass<Counter, Tally> {
  public:
    static constexpr const char* name = "Counter";
    // Follows the class and method name when `this` is no instance: Counter.prototype.add(1)
    // reports "Counter.add: no counter".
    static constexpr const char* missingInstanceText = "no counter";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];
    static const jse::MethodAlias aliases[];

    // Serves `new Counter(2)` and plain `Counter(2)` alike. Null means that an error has been
    // reported; the unfinished tally is then deleted by its unique_ptr, so `live` stays right.
    static std::unique_ptr<Tally> construct(JSContext* cx, const JS::CallArgs& call) {
        jse::NativeArgs args(cx, call, "Counter.constructor");
        auto tally = std::make_unique<Tally>();
        // The count is checked first, so Counter(1, 2) reports too many arguments whatever their
        // types. Without an argument the integer check is passed by and the count stays 0.
        if (!args.count(0, 1, jse::TOO_MANY_ARGUMENTS) ||
            (args.length() == 1 && !args.integer(0, tally->count, "argument 1 must be an integer")))
            return nullptr;
        return tally;
    }
    // Every counter remembers where it started, in a property of its own.
    static bool initialize(JSContext* cx, JS::HandleObject obj, Tally& tally, const JS::CallArgs&) {
        JS::RootedValue start(cx, JS::Int32Value(tally.count));
        // Read-only without being enumerable: in non-strict code `e.start = 9` is ignored and
        // leaves 4, and Object.keys() of an instance stays empty.
        return jse::defineProperty(cx, obj, "start", start, JSPROP_READONLY);
    }
    static bool add(JSContext* cx, const JS::CallArgs& call, Tally& tally) {
        jse::NativeArgs args(cx, call, "Counter.add");
        int32_t step = 0;
        // The argument is read into a local, so a refused one such as '1' or 2147483648 leaves the
        // tally as it was.
        if (!args.count(1, 1, jse::WRONG_NUMBER_OF_ARGUMENTS) ||
            !args.integer(0, step, jse::INVALID_ARGUMENT))
            return false;
        tally.count += step;
        return args.returnUndefined();
    }
    // Stands behind both the method `value` and the getter `count`; a wrong `this` is still
    // reported under the name the script used, Counter.value or Counter.count.
    static bool value(JSContext*, const JS::CallArgs& args, Tally& tally) {
        args.rval().setInt32(tally.count);
        return true;
    }
    static bool reset(JSContext*, const JS::CallArgs& args, Tally& tally) {
        tally.count = 0;
        args.rval().setUndefined();
        return true;
    }
};

// method<> turns a function taking a Tally into an engine native that first finds the tally of
// `this`. JSFUN_CONSTRUCTOR lets a call under `new` reach that wrapper, which refuses it with the
// class's own message; `value` lacks the flag, so there the engine refuses. The end marker must
// stay last.
const JSFunctionSpec Counter::methods[] = {
    JS_FN("add", method<&add>, 1, JSFUN_CONSTRUCTOR),
    JS_FN("value", method<&value>, 0, 0),
    JS_FN("reset", method<&reset>, 0, JSFUN_CONSTRUCTOR),
    JS_FS_END,
};
// New name first, existing method second. Both names give the same function object, which is why
// errors under `increment` say Counter.add. The null pair ends the list.
const jse::MethodAlias Counter::aliases[] = {{"increment", "add"}, {nullptr, nullptr}};
// The getter lives on the prototype, so though enumerable it does not show in Object.keys() of an
// instance.
const JSPropertySpec Counter::properties[] = {
    JS_PSG("count", method<&value>, JSPROP_ENUMERATE),
    JS_PS_END,
};

// A class with one object and a conversion hook, no constructor.
class Converting : public jse::ScriptClass<Converting> {
  public:
    static constexpr const char* name = "Converting";
    // The global name under which scripts find the class's one object.
    static constexpr const char* instanceName = "conv";

    // `type` is the kind of value the script asked for. String(conv) gives "as string", while
    // `conv + ''` states no preference and gives "as undefined"; a number is refused with an
    // error.
    static bool convert(JSContext* cx, JS::HandleObject, JSType type,
                        JS::MutableHandleValue result) {
        if (type == JSTYPE_NUMBER)
            return jse::reportError(cx, "Test.convert: can not convert to type %s",
                                    jse::typeName(type));
        JSString* str = jse::newString(cx, std::string("as ") + jse::typeName(type));
        if (!str) return false;
        result.setString(str);
        return true;
    }
};

bool tallyValue(JSContext*, const JS::CallArgs& args, Tally& tally) {
    args.rval().setInt32(tally.count);
    return true;
}

// Classes that take the defaults: no text of their own for a call on
// anything but an instance, and no primitive value (Plain's prototype
// converts as an ordinary object).
template <typename Self>
class Valueless : public jse::ScriptClass<Self, Tally> {
  public:
    static const JSFunctionSpec methods[];
    static std::unique_ptr<Tally> construct(JSContext*, const JS::CallArgs&) {
        return std::make_unique<Tally>();
    }
};
// Inside a template, `method` depends on Self, so the `template` keyword is needed for the
// compiler to read the `<` as an argument list.
template <typename Self>
const JSFunctionSpec Valueless<Self>::methods[] = {
    JS_FN("value", Valueless<Self>::template method<&tallyValue>, 0, 0),
    JS_FS_END,
};

class Plain : public Valueless<Plain> {
  public:
    static constexpr const char* name = "Plain";
    static constexpr jse::ConvertHook convert = refuseInstanceConversion;
};

class Sealed : public Valueless<Sealed> {
  public:
    static constexpr const char* name = "Sealed";
    // Covers the prototype as well: String(Sealed.prototype) fails, where Plain's gives "[object
    // Object]".
    static constexpr jse::ConvertHook convert = refuseEveryConversion;
};

// Single bits, so that one entry can belong to several scopes: MAIN | OTHER is 3 and is installed
// for either.
enum TestScope : unsigned { MAIN = 1, OTHER = 2 };

const jse::Registration registrations[] = {
    jse::scriptClass<Counter>(MAIN),
    jse::scriptClass<Converting>(MAIN),
    jse::scriptClass<Plain>(MAIN),
    jse::scriptClass<Sealed>(MAIN),
};

class ScriptClassTest : public qdtest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Starts as a non-null text so that the check for null below proves that a successful
        // installation resets it.
        const char* failed = "none";
        ASSERT_TRUE(jse::installRegistrations(cx, *global, registrations, MAIN, failed));
        EXPECT_EQ(failed, nullptr);
    }
};

TEST_F(ScriptClassTest, ConstructionWithAndWithoutNewMakesInstances) {
    // a is 2 + 3 = 5, b is 5 - 1 = 4, and c starts at 0 and reaches the largest int32 in one step.
    EXPECT_EQ(
        evalBytes("var a = new Counter(2), b = Counter(5), c = new Counter();\n"
                  "a.add(3); b.add(-1); c.add(2147483647);\n"
                  "[a.value(), b.count, c.value(), a instanceof Counter, b instanceof Counter,\n"
                  " Object.getPrototypeOf(b) === Counter.prototype, b.constructor === Counter,\n"
                  " Object.keys(b).length].join()"),
        "5,4,2147483647,true,true,true,true,0");
    EXPECT_EQ(evalBytes("b.reset(); [b.value(), a.value()].join()"), "0,5");
}

TEST_F(ScriptClassTest, AliasesAndInitializedInstances) {
    EXPECT_EQ(
        evalBytes("var d = new Counter(3), e = Counter(4);\n"
                  "d.increment(2); e.start = 9;\n"
                  "[d.value(), d.start, e.start, Counter.prototype.increment ===\n"
                  " Counter.prototype.add, Object.keys(d).length, d.hasOwnProperty('start'),\n"
                  " Counter.prototype.hasOwnProperty('start')].join()"),
        "5,3,4,true,0,true,false");
}

TEST_F(ScriptClassTest, MethodsMarkedAsConstructorsAreRefusedUnderNewInTheClassesWords) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"new (new Counter().reset)()", "Counter.reset is not a constructor"},
        {"new (new Counter().add)(1)", "Counter.add is not a constructor"},
        // An alias reports under the method's own name.
        {"new (new Counter().increment)(1)", "Counter.add is not a constructor"},
        // Before `this` is looked at.
        {"new Counter.prototype.reset()", "Counter.reset is not a constructor"},
    };
    for (const Case& c : cases) expectOneReport(c.text, c.message);
    // A method without the mark is refused by the engine in its own words.
    reports.clear();
    // The message is searched in parts because its wording is the engine's; the last check makes
    // sure the class's form of it was not used.
    EXPECT_FALSE(run("new (new Counter().value)()"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("is not a constructor"), std::string::npos);
    EXPECT_EQ(reports[0].message.find("Counter.value"), std::string::npos);
}

TEST_F(ScriptClassTest, ArgumentAndThisErrorsNameTheClassAndMethod) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"Counter.prototype.add(1)", "Counter.add: no counter"},
        {"new Counter().value.call({})", "Counter.value: no counter"},
        {"var f = new Counter().reset; f()", "Counter.reset: no counter"},
        {"Counter.prototype.count", "Counter.count: no counter"},
        {"new Counter().add()", "Counter.add: wrong number of arguments"},
        {"new Counter().add(1, 2)", "Counter.add: wrong number of arguments"},
        {"new Counter().add(2147483648)", "Counter.add: invalid argument"},
        {"new Counter().add('1')", "Counter.add: invalid argument"},
        {"new Counter().add(-2147483649)", "Counter.add: invalid argument"},
        {"Counter(1, 2)", "Counter.constructor: too many arguments"},
        {"new Counter(0.5)", "Counter.constructor: argument 1 must be an integer"},
    };
    for (const Case& c : cases) {
        reports.clear();
        EXPECT_FALSE(run(c.text)) << c.text;
        // Must stop the test on a mismatch, since reports[0] is read next.
        ASSERT_EQ(reports.size(), 1u) << c.text << ": " << reportTexts();
        EXPECT_EQ(reports[0].message, c.message);
        EXPECT_EQ(reports[0].report.filename, "t.js");
        // The same error is an exception the script can catch.
        EXPECT_EQ(
            evalBytes(std::string("try { ") + c.text + "; 'not thrown' } catch (e) { e.message }"),
            c.message);
    }
    // The smallest int32 is still accepted; one less is refused in the table above.
    EXPECT_EQ(evalBytes("new Counter(-2147483648).value()"), "-2147483648");
}

TEST_F(ScriptClassTest, TheFinaliserDeletesWhatUnreachableInstancesCarry) {
    int before = Tally::live;
    // The loop runs inside a function so that nothing on the global keeps its 1000 counters alive.
    // After the collection only `kept` remains: before + 1, not before + 1001.
    ASSERT_TRUE(
        run("var kept = new Counter(7);\n"
            "(function () { for (var i = 0; i < 1000; i++) Counter(i).add(1); })();"));
    jse::collectGarbage(cx);
    EXPECT_EQ(Tally::live, before + 1);
    EXPECT_EQ(evalBytes("kept.value()"), "7");
}

TEST_F(ScriptClassTest, ConvertHookSeesTheRequestedType) {
    ASSERT_TRUE(run("String(conv) + '|' + (conv + '') + '|' + `${conv}`"));
    EXPECT_EQ(resultBytes(), "as string|as undefined|as string");
    // typeof gives "object", there are 0 own enumerable keys and the prototype is null, which
    // joined make "object0null".
    ASSERT_TRUE(run("typeof conv + Object.keys(conv).length + Object.getPrototypeOf(conv)"));
    EXPECT_EQ(resultBytes(), "object0null");
    EXPECT_FALSE(run("+conv"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Test.convert: can not convert to type number");
    // The hook answers for its class only.
    reports.clear();
    EXPECT_FALSE(run("conv[Symbol.toPrimitive].call({}, 'string')"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "conversion of an object without a conversion hook");
    // The one object is read-only on the global.
    EXPECT_EQ(evalBytes("conv = 1; delete conv; typeof conv"), "object");
}

TEST_F(ScriptClassTest, DefaultsNameTheClassAndRefuseConversions) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"Plain.prototype.value()", "Plain.value: this is no Plain"},
        {"new Sealed().value.call(new Plain())", "Sealed.value: this is no Sealed"},
        {"String(new Plain())", "Plain.convert: can not convert to type string"},
        {"new Plain() + ''", "Plain.convert: can not convert to type undefined"},
        {"+Sealed()", "Sealed.convert: can not convert to type number"},
        {"String(Sealed.prototype)", "Sealed.convert: can not convert to type string"},
    };
    for (const Case& c : cases) expectOneReport(c.text, c.message);
    // Plain.prototype becomes the text "[object Object]", which is not a number, so comparing it
    // with 0 gives false instead of an error.
    EXPECT_EQ(evalBytes("[new Plain().value(), String(Plain.prototype), Plain.prototype == 0]"),
              "0,[object Object],false");
}

// Leaves an exception pending on purpose; the test checks that the installer clears it.
bool refuseToInstall(JSContext* cx, JS::HandleObject) {
    JS_ReportErrorASCII(cx, "refused");
    return false;
}

bool answer(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgsFromVp(argc, vp).rval().setInt32(42);
    return true;
}

const JSFunctionSpec otherFunctions[] = {JS_FN("other", answer, 0, 0), JS_FS_END};
const JSFunctionSpec laterFunctions[] = {JS_FN("later", answer, 0, 0), JS_FS_END};

class RegistrationTest : public qdtest::EngineFixture {};

TEST_F(RegistrationTest, InstallingStopsAtTheFirstFailureAndNamesIt) {
    // Under MAIN, Counter goes in, the second entry is skipped, the third fails and the fourth is
    // never reached. Under OTHER only the second and fourth apply, and each function answers 42,
    // hence 84.
    const jse::Registration table[] = {
        jse::scriptClass<Counter>(MAIN),
        jse::functionTable("other functions", otherFunctions, OTHER),
        {"refusing", refuseToInstall, nullptr, MAIN},
        jse::functionTable("later functions", laterFunctions, MAIN | OTHER),
    };
    const char* failed = nullptr;
    EXPECT_FALSE(jse::installRegistrations(cx, *global, table, MAIN, failed));
    ASSERT_NE(failed, nullptr);
    EXPECT_STREQ(failed, "refusing");
    EXPECT_FALSE(JS_IsExceptionPending(cx));
    EXPECT_EQ(evalBytes("[typeof Counter, typeof other, typeof later].join()"),
              "function,undefined,undefined");

    // Another scope passes the refusing entry by.
    EXPECT_TRUE(jse::installRegistrations(cx, *global, table, OTHER, failed));
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(evalBytes("other() + later()"), "84");
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

}  // namespace
