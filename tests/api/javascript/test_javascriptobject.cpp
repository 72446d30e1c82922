#include <gtest/gtest.h>
#include <js/PropertyAndElement.h>

#include <string>

#include "api/javascript/engine/jsclass.h"
#include "api/javascript/engine/jsregistry.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/javascriptobject.h"
#include "api/javascript/qdjsargs.h"
#include "api/javascript/qdjsdcserver.h"
#include "api/javascript/qdjsfile.h"
#include "api/javascript/qdjsobject.h"
#include "support/engine_fixture.h"

namespace {

class GlobalObjectTest : public qdtest::EngineFixture {
  protected:
    // The names of `names` that `obj` has, with a blank after each; with
    // `resolving` false, only those it has as own properties already.
    std::string namesOn(JSObject* obj, std::initializer_list<const char*> names,
                        bool resolving = true) {
        JS::RootedObject rooted(cx, obj);
        JSAutoRealm realm(cx, rooted);
        std::string found;
        for (const char* name : names) {
            bool has = false;
            EXPECT_TRUE(resolving ? JS_HasProperty(cx, rooted, name, &has)
                                  : JS_AlreadyHasOwnProperty(cx, rooted, name, &has))
                << name;
            if (has) found += std::string(name) + " ";
        }
        return found;
    }
    std::string installedOn(JSObject* obj, std::initializer_list<const char*> names) {
        return namesOn(obj, names, false);
    }

    // The string form of `expression` run with `obj` as the global.
    std::string evalOn(JSObject* obj, const std::string& expression) {
        JS::RootedObject rooted(cx, obj);
        JSAutoRealm realm(cx, rooted);
        return evalBytes(expression);
    }
};

// What a script lists of a global's own names, sorted: with every name and
// with the enumerable ones.
const char* const LIST_OWN_NAMES =
    "Object.getOwnPropertyNames(this).sort().join(' ') + ' | ' + "
    "Object.keys(this).sort().join(' ') + ' | ' + (function (g) {"
    "  var names = []; for (var k in g) names.push(k); return names.sort().join(' ');"
    "})(this)";

TEST_F(GlobalObjectTest, EachGlobalGetsTheEntriesOfItsScope) {
    const auto names = {"Array",       "writeError", "sleep",   "crypt",
                        "environment", "print",      "include", "OptionParser"};
    JavaScriptObject document(cx, nullptr, nullptr);
    ASSERT_NE(document.obj(), nullptr);
    EXPECT_EQ(document.failedRegistration(), nullptr);
    EXPECT_EQ(namesOn(document.obj(), names), "Array writeError sleep crypt ");

    QDJS_GlobalObject program(cx, nullptr, nullptr);
    ASSERT_NE(program.obj(), nullptr);
    EXPECT_EQ(namesOn(program.obj(), names),
              "Array writeError sleep crypt environment print include OptionParser ");
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

// A stored method's global keeps the server classes' prototypes for the
// server object it is handed, but no constructor names them.
TEST_F(GlobalObjectTest, ConfinedGlobalsHaveNoServerConstructors) {
    const auto names = {"Array",  "print",        "File", "QD_API_Server", "QD_DC_API_Server",
                        "QD_DAP", "QD_API_Object"};
    const struct {
        unsigned scopes;
        const char* present;
    } cases[] = {
        {QDJS_Registry::CONFINED_METHOD, "Array print QD_API_Object "},
        {QDJS_Registry::CONFINED_HOST_METHOD, "Array QD_API_Object "},
        {QDJS_Registry::EVERY_GLOBAL,
         "Array File QD_API_Server QD_DC_API_Server QD_DAP QD_API_Object "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.present);
        JavaScriptObject confined(cx, nullptr, nullptr, c.scopes);
        ASSERT_NE(confined.obj(), nullptr) << confined.failedRegistration();
        EXPECT_EQ(namesOn(confined.obj(), names), c.present);
    }
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

// A global furnished on demand gets a name of its scope the first time a
// script names it, never one outside its scope, and a name deleted stays
// deleted.
TEST_F(GlobalObjectTest, OnDemandGlobalsInstallANameOnFirstUse) {
    const auto named = {"QD_API_Object", "print", "crypt", "writeError", "QD_DC_API_Pointer"};
    JavaScriptObject global(cx, jse::lazyGlobalClass(), nullptr, QDJS_Registry::CONFINED_METHOD);
    ASSERT_NE(global.obj(), nullptr) << global.failedRegistration();
    EXPECT_EQ(installedOn(global.obj(), named), "");

    EXPECT_EQ(
        evalOn(global.obj(), "typeof QD_API_Object + ' ' + typeof print + ' ' + typeof crypt"),
        "function function function");
    EXPECT_EQ(installedOn(global.obj(), named), "QD_API_Object print crypt ");
    EXPECT_EQ(evalOn(global.obj(),
                     "var o = new QD_API_Object(); o.Name = 'x';"
                     "(o instanceof QD_API_Object) + ' ' + o.Name"),
              "true x");
    EXPECT_EQ(evalOn(global.obj(),
                     "[typeof File, typeof QD_API_Server, typeof QD_DC_API_Server,"
                     " typeof include, typeof environment, typeof resdef,"
                     " typeof OptionParser, typeof Socket].join(' ')"),
              "undefined undefined undefined undefined undefined undefined undefined undefined");
    EXPECT_EQ(evalOn(global.obj(),
                     "delete print; delete QD_API_Object;"
                     "typeof print + ' ' + typeof QD_API_Object"),
              "undefined undefined");
    EXPECT_EQ(namesOn(global.obj(), {"Array", "print", "File", "QD_API_Server", "QD_API_Object",
                                     "writeError", "QD_DC_API_Pointer"}),
              "Array writeError QD_DC_API_Pointer ");
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

// A global furnished on demand installs a name only for exactly its
// characters, however the script spells them: no prefix, longer name, other
// case or name with a letter outside ASCII (Latin-1 or not) installs one,
// nor does a very long name. A letter above U+00FF whose low byte is that of
// an ASCII letter ("pr\u0169nt": 0x69 is 'i') is no such letter either, in a
// confined method's global (where print is given and File withheld) as in
// one of the program's scope (where both are given).
TEST_F(GlobalObjectTest, OnDemandGlobalsInstallOnlyTheExactName) {
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"typeof globalThis['prin']", "undefined"},
        {"typeof globalThis['printx']", "undefined"},
        {"typeof globalThis['Print']", "undefined"},
        {"typeof globalThis['pr\\u00efnt']", "undefined"},
        {"typeof globalThis['\\u0131print']", "undefined"},
        {"typeof globalThis['pr\\u0169nt']", "undefined"},
        {"'pr\\u0169nt' in globalThis", "false"},
        {"typeof globalThis['\\u0146ile']", "undefined"},
        {"'F\\u0169le' in globalThis", "false"},
        {"typeof globalThis['F\\u0169le']", "undefined"},
        {"typeof globalThis['QD_API_Objec']", "undefined"},
        {"typeof globalThis['QD_API_Object\\u0131']", "undefined"},
        {"typeof globalThis['QD_API_Obj\\u0165ct']", "undefined"},
        {"typeof globalThis['print'.repeat(200000)]", "undefined"},
        {"typeof globalThis['print'.repeat(200000) + '\\u0131']", "undefined"},
    };
    const struct {
        unsigned scopes;
        const char* file;  // what `typeof File` gives
    } globals[] = {
        {QDJS_Registry::CONFINED_METHOD, "undefined"},
        {QDJS_Registry::PROGRAM_GLOBAL, "function"},
    };
    for (const auto& g : globals) {
        SCOPED_TRACE(g.scopes);
        // A name found by mistake is installed under its own name, not the
        // one looked up: the look-up still answers none, the global holds it.
        for (const auto& c : cases) {
            JavaScriptObject global(cx, jse::lazyGlobalClass(), nullptr, g.scopes);
            ASSERT_NE(global.obj(), nullptr) << global.failedRegistration();
            EXPECT_EQ(evalOn(global.obj(), c.expression), c.result) << c.expression;
            EXPECT_EQ(installedOn(global.obj(), {"print", "QD_API_Object", "File"}), "")
                << c.expression;
        }
        JavaScriptObject global(cx, jse::lazyGlobalClass(), nullptr, g.scopes);
        ASSERT_NE(global.obj(), nullptr) << global.failedRegistration();
        EXPECT_EQ(
            evalOn(global.obj(),
                   "typeof globalThis['pr' + 'int'] + ' ' + typeof globalThis['\\u0070rint'] "
                   "+ ' ' + typeof QD_API_Obj\\u0065ct + ' ' + typeof globalThis['F' + 'ile']"),
            std::string("function function function ") + g.file);
        EXPECT_EQ(installedOn(global.obj(), {"print", "QD_API_Object"}), "print QD_API_Object ");
    }
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

// Enumerating a global furnished on demand lists what the same global
// furnished at once has, in every scope.
TEST_F(GlobalObjectTest, OnDemandGlobalsListWhatEagerOnesHave) {
    for (unsigned scopes :
         {unsigned(QDJS_Registry::CONFINED_METHOD), unsigned(QDJS_Registry::CONFINED_HOST_METHOD),
          unsigned(QDJS_Registry::EVERY_GLOBAL), unsigned(QDJS_Registry::PROGRAM_GLOBAL),
          unsigned(QDJS_Registry::SCRIPT_GLOBAL)}) {
        SCOPED_TRACE(scopes);
        JavaScriptObject eager(cx, nullptr, nullptr, scopes);
        JavaScriptObject lazy(cx, jse::lazyGlobalClass(), nullptr, scopes);
        ASSERT_NE(eager.obj(), nullptr) << eager.failedRegistration();
        ASSERT_NE(lazy.obj(), nullptr) << lazy.failedRegistration();
        // One name used first, so the listing meets a global partly furnished.
        EXPECT_EQ(evalOn(lazy.obj(), "typeof QD_API_Attribute"), "function");
        const std::string listed = evalOn(lazy.obj(), LIST_OWN_NAMES);
        EXPECT_EQ(listed, evalOn(eager.obj(), LIST_OWN_NAMES));
        EXPECT_NE(listed.find(" QD_API_Object "), std::string::npos) << listed;
        EXPECT_NE(listed.find(" writeError "), std::string::npos) << listed;
    }
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

// ... and in the same order: the names of the entries where the eager
// global has them, after the ones it was made with and before the script's
// own, whichever of them the script used first, with the standard classes
// the script made, its elements and its symbols where the engine puts them.
TEST_F(GlobalObjectTest, OnDemandGlobalsListInTheOrderOfEagerOnes) {
    const char* const listings[] = {
        "Object.getOwnPropertyNames(this).join(' ')",
        "Object.keys(this).join(' ')",
        "Reflect.ownKeys(this).map(String).join(' ')",
        "var listed = []; for (var k in this) listed.push(k); listed.join(' ')",
    };
    const char* const uses[] = {
        "",
        "var kept = File; typeof print; typeof QD_DAP; var mine = 1;",
        ("resdef = 5; delete crypt; new Map(); this[3] = 1; this[0] = 2; this[Symbol.iterator] = 1;"
         " let lexical = 1; function declared() {}"),
    };
    for (const char* use : uses) {
        SCOPED_TRACE(use);
        JavaScriptObject eager(cx, nullptr, nullptr, QDJS_Registry::PROGRAM_GLOBAL);
        JavaScriptObject lazy(cx, jse::lazyGlobalClass(), nullptr, QDJS_Registry::PROGRAM_GLOBAL);
        ASSERT_NE(eager.obj(), nullptr) << eager.failedRegistration();
        ASSERT_NE(lazy.obj(), nullptr) << lazy.failedRegistration();
        EXPECT_EQ(evalOn(lazy.obj(), std::string(use) + "'used'"), "used");
        EXPECT_EQ(evalOn(eager.obj(), std::string(use) + "'used'"), "used");
        // Twice: a listing may make a standard name (globalThis), which
        // the next one lists where it was made.
        for (int round = 0; round < 2; ++round) {
            for (const char* listing : listings) {
                const std::string listed = evalOn(lazy.obj(), listing);
                EXPECT_EQ(listed, evalOn(eager.obj(), listing)) << listing;
            }
        }
    }
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

// The script's global, which makes "argv" (and the Array class) when a
// script first names it, lists its names as the same global did when argv
// was defined right after it was made, whatever the script used first.
TEST_F(GlobalObjectTest, ArgvMadeOnDemandListsWhereItWasMadeAtOnce) {
    static char first[] = "one";
    static char* arguments[] = {first};
    QDJS_Client::keepScriptArguments(1, arguments);
    const char* const uses[] = {
        "",
        "var mine = 1;",
        "var first = argv[0]; var mine = 1; typeof File;",
        "var mine = 1; argv.push('more'); typeof print;",
        "var mine = new Array(2); typeof QD_DAP; var later = argv.length;",
        "delete Array; var mine = 1;",
        "delete argv; var mine = [1];",
        "argv = 5; Object.keys(this); var mine = 1;",
    };
    for (const char* use : uses) {
        SCOPED_TRACE(use);
        JavaScriptObject atOnce(cx, jse::lazyGlobalClass(), nullptr, QDJS_Registry::PROGRAM_GLOBAL);
        JavaScriptObject onDemand(cx, jse::lazyGlobalClass(), nullptr,
                                  QDJS_Registry::SCRIPT_GLOBAL);
        ASSERT_NE(atOnce.obj(), nullptr) << atOnce.failedRegistration();
        ASSERT_NE(onDemand.obj(), nullptr) << onDemand.failedRegistration();
        {
            JS::RootedObject global(cx, atOnce.obj());
            JSAutoRealm realm(cx, global);
            JS::RootedValue array(cx, JS::ObjectValue(*jse::newStringArray(cx, {"one"})));
            ASSERT_TRUE(JS_DefineProperty(cx, global, "argv", array, 0));
        }
        const std::string script = std::string(use) + "'used'";
        EXPECT_EQ(evalOn(onDemand.obj(), script), "used");
        EXPECT_EQ(evalOn(atOnce.obj(), script), "used");
        for (const char* listing :
             {"Object.getOwnPropertyNames(this).join(' ')",
              "Reflect.ownKeys(this).map(String).join(' ')",
              "var listed = []; for (var k in this) listed.push(k); listed.join(' ')",
              "typeof this.argv + ' ' + String(this.argv)"}) {
            EXPECT_EQ(evalOn(onDemand.obj(), listing), evalOn(atOnce.obj(), listing)) << listing;
        }
    }
    QDJS_Client::keepScriptArguments(0, nullptr);
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

// The script's global makes "argv" from the kept arguments when a script
// first names it; a trusted method's global finds the script's through its
// prototype and owns none.
TEST_F(GlobalObjectTest, TheScriptsGlobalMakesArgvWhenNamed) {
    static char first[] = "a";
    static char second[] = "b c";
    static char* arguments[] = {first, second};
    QDJS_Client::keepScriptArguments(2, arguments);
    JavaScriptObject script(cx, jse::lazyGlobalClass(), nullptr, QDJS_Registry::SCRIPT_GLOBAL);
    ASSERT_NE(script.obj(), nullptr) << script.failedRegistration();
    EXPECT_EQ(installedOn(script.obj(), {"argv"}), "");
    EXPECT_EQ(evalOn(script.obj(), "typeof argv + ' ' + argv.join('|') + ' ' + argv.length"),
              "object a|b c 2");
    EXPECT_EQ(installedOn(script.obj(), {"argv"}), "argv ");
    EXPECT_EQ(evalOn(script.obj(),
                     "var d = Object.getOwnPropertyDescriptor(this, 'argv');"
                     "d.writable + ' ' + d.enumerable + ' ' + d.configurable"),
              "true false true");
    JS::RootedObject proto(cx, script.obj());
    JavaScriptObject method(cx, jse::lazyGlobalClass(), proto, QDJS_Registry::PROGRAM_GLOBAL);
    ASSERT_NE(method.obj(), nullptr) << method.failedRegistration();
    EXPECT_EQ(evalOn(method.obj(), "argv.join('|') + ' ' + this.hasOwnProperty('argv')"),
              "a|b c false");
    // Deleted before any other use, it stays deleted.
    JavaScriptObject deleting(cx, jse::lazyGlobalClass(), nullptr, QDJS_Registry::SCRIPT_GLOBAL);
    ASSERT_NE(deleting.obj(), nullptr) << deleting.failedRegistration();
    EXPECT_EQ(evalOn(deleting.obj(), "delete argv; typeof argv"), "undefined");
    EXPECT_EQ(evalOn(deleting.obj(), "Object.getOwnPropertyNames(this).includes('argv')"), "false");
    QDJS_Client::keepScriptArguments(0, nullptr);
    JavaScriptObject none(cx, jse::lazyGlobalClass(), nullptr, QDJS_Registry::SCRIPT_GLOBAL);
    ASSERT_NE(none.obj(), nullptr) << none.failedRegistration();
    EXPECT_EQ(evalOn(none.obj(), "Array.isArray(argv) + ' ' + argv.length"), "true 0");
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

// The program may hand a script an object of a class the script has not
// named yet: its prototype is installed then, with its constructor where
// the scope has one; a class outside the scope stays missing.
TEST_F(GlobalObjectTest, OnDemandGlobalsInstallAClassWhenItsPrototypeIsWanted) {
    JavaScriptObject global(cx, jse::lazyGlobalClass(), nullptr, QDJS_Registry::CONFINED_METHOD);
    ASSERT_NE(global.obj(), nullptr) << global.failedRegistration();
    JS::RootedObject rooted(cx, global.obj());
    {
        JSAutoRealm realm(cx, rooted);
        JS::RootedObject wrapped(cx, QDJS_Object::wrap(cx, QD_API_Object()));
        ASSERT_NE(wrapped, nullptr) << reportTexts();
        JS::RootedValue value(cx, JS::ObjectValue(*wrapped));
        ASSERT_TRUE(JS_DefineProperty(cx, rooted, "handed", value, 0));
        // The server object's prototypes, without their constructors.
        EXPECT_NE(jse::detail::classPrototype(cx, QDJS_DCServer::jsClass()), nullptr)
            << reportTexts();
        EXPECT_TRUE(reports.empty()) << reportTexts();
        EXPECT_EQ(jse::detail::classPrototype(cx, QDJS_File::jsClass()), nullptr);
        JS_ClearPendingException(cx);
    }
    EXPECT_EQ(installedOn(global.obj(), {"QD_API_Object", "QD_API_Server", "QD_DC_API_Server"}),
              "QD_API_Object ");
    EXPECT_EQ(evalOn(global.obj(),
                     "(handed instanceof QD_API_Object) + ' ' + typeof "
                     "QD_DC_API_Server + ' ' + typeof QD_API_Server"),
              "true undefined undefined");
}

}  // namespace
