// What all value classes share: attributes and language strings, the
// refusal of every foreign `this`, and objects that survive collections
// between every step and the C++ values they were made from.

#include <gtest/gtest.h>

#include <string>

#include "api/javascript/qdjsattribute.h"
#include "api/javascript/qdjsobject.h"
#include "valueclass_fixture.h"

namespace {

// Script statements run against the value classes the registry installs, and either their joined
// results or the message of the exception they throw is compared. Objects that one script stores
// in a variable stay on the global for the next, so the order of the calls within a test matters.
// Tables of wrong calls are followed by a look at the object, to show that a refused assignment
// changed nothing. The last two tests cover all classes together: one calls their members on
// foreign objects, the other runs full garbage collections around each step of a longer script.
class ValueClassesTest : public qdtest::ValueClassTest {};

TEST_F(ValueClassesTest, AttributeKeyAndSortedValues) {
    // The list is sorted and freed of duplicates, so b, a, b becomes a, b, and value gives the
    // first of the sorted list, not the first one passed.
    EXPECT_EQ(evalBytes("var a = new QD_API_Attribute('K', ['b', 'a', 'b']);"
                        " [a.key, a.value, a.values.join('|')].join()"),
              "K,a,a|b");
    // Assigning value replaces the whole list by one entry, and the number 5 is stored as text.
    // Assigning key has no effect and throws nothing.
    EXPECT_EQ(evalBytes("a.value = 5; a.key = 'X'; [a.key, a.values.length, typeof a.values[0],"
                        " a.value].join()"),
              "K,1,string,5");
    // The setter turns numbers into text, while the constructor refuses an array that contains
    // one.
    EXPECT_EQ(evalBytes("a.values = [2, 1]; a.values.join('|')"), "1|2");
    // The languages are tried in the order given: 'fr,de' finds no French entry and takes the
    // German one. 'fr' alone matches nothing and still gives Haus rather than an empty string, and
    // a value without a language prefix is returned whole.
    EXPECT_EQ(evalBytes("var l = QD_API_Attribute('T', ['de:Haus', 'en:House']);"
                        " [l.langDepValue('en'), l.langDepValue('fr,de'), l.langDepValue('fr'),"
                        " QD_API_Attribute('T', 'plain').langDepValue('en')].join()"),
              "House,Haus,Haus,plain");
    // The messages are compared in full, including their differences: the values setter words its
    // error differently for an empty array and for a string. For a + '' the engine asks for a
    // conversion with the hint "default", which the message reports as type undefined.
    struct Case {
        const char* statements;
        const char* message;
    } cases[] = {
        {"new QD_API_Attribute('K')", "QD_API_Attribute.constructor: must have 2 arguments"},
        {"new QD_API_Attribute('K', 'v', 'w')",
         "QD_API_Attribute.constructor: must have 2 arguments"},
        {"new QD_API_Attribute(1, 'v')",
         "QD_API_Attribute.constructor: argument 1 must be a String object"},
        {"new QD_API_Attribute('K', [])",
         "QD_API_Attribute.constructor: argument 2 must be either an array of String objects or "
         "a String object"},
        {"new QD_API_Attribute('K', ['a', 1])",
         "QD_API_Attribute.constructor: argument 2 must be either an array of String objects or "
         "a String object"},
        {"new QD_API_Attribute('K', 1)",
         "QD_API_Attribute.constructor: argument 2 must be either an array of String objects or "
         "a String object"},
        {"new QD_API_Attribute('K', null)",
         "QD_API_Attribute.constructor: argument 2 must be either an array of String objects or "
         "a String object"},
        {"a.values = []", "QD_API_Attribute.values: argument must be an array of String objects"},
        {"a.values = 'x'",
         "QD_API_Attribute.values: argument 2 must be an array of String objects"},
        {"a.langDepValue()", "QD_API_Attribute.langDepValue(): argument must be a String"},
        {"a.langDepValue(1)", "QD_API_Attribute.langDepValue(): argument must be a String"},
        {"a + ''", "QD_API_Attribute.convert: can not convert to type undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
    // None of the refused assignments above may have touched the list.
    EXPECT_EQ(evalBytes("a.values.join('|')"), "1|2");
}

TEST_F(ValueClassesTest, LanguageStringCodes) {
    // Both 'ge' and 'de' read back as 'ge'. The constructor accepts the unknown code 'zz' and
    // leaves the language empty, whereas the setter below throws for it.
    EXPECT_EQ(evalBytes("[new QD_API_LanguageString('ge', 'x').language,"
                        " QD_API_LanguageString('de', 'x').language,"
                        " QD_API_LanguageString('zz', 'x').language.length,"
                        " QD_API_LanguageString(1, 2).string].join()"),
              "ge,ge,0,2");
    ASSERT_TRUE(run("var s = new QD_API_LanguageString('en', 'text');"));
    EXPECT_EQ(evalBytes("s.language = 'ja'; s.string = 42; [s.language, s.string].join()"),
              "ja,42");
    // An unknown code, one that is too long, one in capitals and an empty one: codes are matched
    // exactly, and the empty language the constructor can leave behind cannot be assigned.
    for (const char* code : {"zz", "eng", "EN", ""}) {
        EXPECT_EQ(thrown(std::string("s.language = '") + code + "'"),
                  "QD_API_LanguageString.setProperty: invalid language shortcut")
            << code;
    }
    EXPECT_EQ(evalBytes("s.language"), "ja");
    EXPECT_EQ(thrown("QD_API_LanguageString('en')"),
              "QD_API_LanguageString.constructor: missing argument");
    EXPECT_EQ(thrown("QD_API_LanguageString('en', 'a', 'b')"),
              "QD_API_LanguageString.constructor: too many arguments");
    // The value 1 thrown by the script's own toString does not come through; the class reports its
    // own error instead.
    EXPECT_EQ(thrown("s.string = {toString() { throw 1; }}"),
              "QD_API_LanguageString.setProperty: cannot assign property (wrong type)");
    // Unary plus asks for a number, which this class does not convert to, though String(s) would
    // ask for text.
    EXPECT_EQ(thrown("+s"), "QD_API_LanguageString.convert: cannot convert to type number");
    EXPECT_EQ(evalBytes("typeof String(QD_API_LanguageString.prototype)"), "string");
}

// Every member of every class called with a `this` of the wrong kind: a
// plain object, the class prototype, an object of another class, a
// primitive. Each must throw the class's error, never crash.
TEST_F(ValueClassesTest, EveryForeignThisIsRefused) {
    // Each class is paired with the next one in the list as the object of another class, and the
    // last with the first. Members are taken from property descriptors because reading them from
    // the prototype would run the getters. A getter called on its own prototype is the one
    // exception: it must return undefined instead of throwing. The second argument of forEach
    // passes the global on as this, without which this[name] would not find the classes.
    ASSERT_TRUE(run(
        "var samples = { QD_API_Error: new QD_API_Error('e'), QD_API_Reason: new QD_API_Reason(),"
        " QD_API_Attribute: new QD_API_Attribute('k', 'v'),"
        " QD_API_LanguageString: new QD_API_LanguageString('en', 't'),"
        " QD_API_Content: new QD_API_Content('c'), QD_API_Object: new QD_API_Object(),"
        " QD_API_ObjectArray: new QD_API_ObjectArray(), KeyValue: new KeyValue('k', 'v'),"
        " KeyValueField: new KeyValueField('a=1') };"
        "function refusals() {"
        "  var out = [], names = Object.keys(samples);"
        "  names.forEach(function (name, n) {"
        "    var proto = this[name].prototype;"
        "    var other = samples[names[(n + 1) % names.length]];"
        "    Object.getOwnPropertyNames(proto).forEach(function (member) {"
        "      if (member == 'constructor') return;"
        "      var d = Object.getOwnPropertyDescriptor(proto, member);"
        "      var calls = [];"
        "      if (typeof d.value == 'function') calls.push(d.value);"
        "      if (d.get) calls.push(d.get);"
        "      if (d.set) calls.push(d.set);"
        "      calls.forEach(function (f) {"
        "        [{}, proto, other, 5, null].forEach(function (self) {"
        "          if (self === proto && f === d.get) {"
        "            if (f.call(self) !== undefined) out.push(name + '.' + member + ' on "
        "prototype');"
        "            return;"
        "          }"
        "          try { f.call(self, 'x'); out.push(name + '.' + member + ' accepted');"
        "          } catch (e) {"
        "            var expected = name + '.' + member + ': this is no ' + name;"
        "            if (e.message != expected) out.push(e.message + ' != ' + expected);"
        "          }"
        "        });"
        "      });"
        "    });"
        "  }, this);"
        "  return out;"
        "}"));
    // refusals() returns one line for each deviation, so an empty string means there was none, and
    // a failure lists them all at once.
    EXPECT_EQ(evalBytes("refusals().join('\\n')"), "");
    // The conversion answers only for objects of its own class.
    EXPECT_EQ(thrown("QD_API_Object.prototype[Symbol.toPrimitive].call({}, 'string')"),
              "conversion of an object without a conversion hook");
    // The object passed here does belong to a value class, but to another one, so merely being
    // such an object is not enough.
    EXPECT_EQ(thrown("QD_API_Error.prototype[Symbol.toPrimitive].call(samples.QD_API_Object,"
                     " 'number')"),
              "conversion of an object without a conversion hook");
    // Members reached through a script's own Proxy still find the object.
    EXPECT_EQ(evalBytes("new Proxy(samples.QD_API_Object, {}).length + ' ' +"
                        " QD_API_Error.prototype.error.call(new Proxy(samples.QD_API_Error, {}))"),
              "0 true");
}

// Runs each step as a script of its own with a full collection before and
// after it: every object must stay reachable through what the script holds.
TEST_F(ValueClassesTest, CollectionsBetweenEveryStepLoseNothing) {
    {
        // The inner block ends the life of the C++ object and of both roots before the first step
        // runs. From then on only the global's property fromServer keeps the wrapper alive.
        QD_API_Object server;
        server.insert(QD_API_Attribute(QD_API_String("Title"), QD_API_String("kept")));
        // A Rooted variable tells the collector about the pointer. Setting the property below may
        // allocate and so start a collection, which could free or move an object held by a plain
        // pointer.
        JS::RootedObject wrapped(cx, QDJS_Object::wrap(cx, server));
        ASSERT_TRUE(wrapped);
        JS::RootedValue v(cx, JS::ObjectValue(*wrapped));
        ASSERT_TRUE(JS_SetProperty(cx, *global, "fromServer", v));
    }  // the C++ object that was wrapped is gone
    const char* steps[] = {
        "var e = new QD_API_Error('a'); e.add(new QD_API_Error('b'));",
        "var r = e[1]; var keys = []; for (var k in e) keys.push(k);",
        "var o = new QD_API_Object(new QD_API_Attribute('T', ['x', 'y']));",
        "o.U = 'u'; var t = o.T; delete o.T;",
        "var arr = new QD_API_ObjectArray(o, fromServer, o);",
        "var el = arr[1]; arr.append(el); arr.sort('Title');",
        "var c = new QD_API_Content('--b\\r\\nA: 1\\r\\n\\r\\nbody\\r\\n--b--\\r\\n');",
        "var parts = c.multipart({boundary: '--b'});",
        "var f = parts.contentpairs[0].header; f.B = ['2', '3'];",
        "var kv = f.keyvalue('a'); f.insert(kv);",
        // One step, written on two lines.
        ("var garbage = []; for (var i = 0; i < 200; i++) garbage.push(new QD_API_Object("
         " new QD_API_Attribute('n', String(i))), QD_API_ObjectArray(o), KeyValueField('x=' + "
         "i));"),
        "garbage = null;",
    };
    for (const char* step : steps) {
        jse::collectGarbage(cx);
        // Later steps use the variables of earlier ones, so the first failure ends the test.
        // Between the steps no script is running, and the objects live only through global
        // variables and through each other.
        ASSERT_TRUE(run(step)) << step << ": " << reportTexts();
        jse::collectGarbage(cx);
    }
    // The values show what survived. t keeps 'x' although o.T was deleted. arr held o, fromServer,
    // o and gained el, which is fromServer again; sorting by Title puts the two entries without
    // one first, so arr[1] gives an empty text and arr[3] "kept". The header line A is found as
    // f.a and as keyvalue('A'), and inserting its own pair again doubles the value to 1|1. f.B
    // gives the first of its two values.
    EXPECT_EQ(
        evalBytes("[e.length, r.quote, keys.join('/'), o.U, t, typeof o.attribute('T'),"
                  " arr.length, arr[1].Title, arr[3].Title, el.Title,"
                  " parts.contentpairs[0].content.read(-1), f.a, f.keyvalue('A').values.join('|'),"
                  " f.B, fromServer.Title].join()"),
        "2,b,0/1,u,x,undefined,4,,kept,kept,body,1,1|1,2,kept");
}

}  // namespace
