// The value script classes of the document-class API: what they share
// (constructors, conversion, read-only properties, prototypes, foreign
// `this`), captions and allowed values, member and parameter descriptions,
// class definitions, methods and method lists.

#include <gtest/gtest.h>

#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "dcmodel_fixture.h"

namespace {

// Scripts here use the globals item, folder, root and quirk without declaring them. GoogleTest
// makes a new fixture object for each test, while a var declared in one evaluation is still there
// for later ones in the same test, so the order of the evaluations matters.
class DCSpecsTest : public qdtest::DCModelTest {};

// One call that must fail in the script. The message is compared as a whole, so a change of prefix
// or wording in the engine layer fails the test as much as a missing error does.
struct Case {
    // May hold several statements; earlier ones set up what the failing one needs, and can use
    // globals left by previous evaluations.
    const char* statements;
    // The prefix is not simply the class name: errors of QD_DC_API_ParamSpecArray, for example,
    // are expected under QD_DC_API_ParamSpecs or QD_DC_API_ParamSpec.
    const char* message;
};

// The eight classes scripts can construct, with a property that every
// instance has.
const char* const CLASSES[][2] = {
    {"QD_DC_API_EnumSpec", "length"},        {"QD_DC_API_ParamSpec", "type"},
    {"QD_DC_API_ParamSpecArray", "length"},  {"QD_DC_API_MemberSpec", "type"},
    {"QD_DC_API_MemberSpecArray", "length"}, {"QD_DC_API_Method", "name"},
    {"QD_DC_API_MethodArray", "length"},     {"QD_DC_API_ClassDefinition", "name"},
};

// Runs the same check over the table of classes first, then looks at the defaults of four of them,
// property by property.
TEST_F(DCSpecsTest, ConstructorsGiveEmptyValuesWithAndWithoutNew) {
    // A call without new must make an object of its own, not return a shared one: a === b is the
    // single false in the expected text. The property from the table only has to read alike on
    // both.
    for (const auto& c : CLASSES) {
        const std::string cls = c[0];
        const std::string property = c[1];
        EXPECT_EQ(evalBytes("var a = new " + cls + "(), b = " + cls +
                            "();"
                            " [a instanceof " +
                            cls + ", b instanceof " + cls + ", a === b," + " a." + property +
                            " === b." + property + "].join()"),
                  "true,true,false,true")
            << cls;
    }
    // Names are compared with '' inside the script because join() turns an empty string, undefined
    // and null alike into nothing. Note that isa('') is false even though the name of this
    // definition is the empty string.
    EXPECT_EQ(evalBytes("var e = new QD_DC_API_ClassDefinition(); [e.name === '', e.derivable,"
                        " e.members.length, e.methods.length, e.superclass.name === '',"
                        " e.isa(''), e.methodsByName('m').length].join()"),
              "true,false,0,0,true,false,0");
    // An empty method still hands out objects for params and classdefinition, so scripts can read
    // on from them without testing for undefined first.
    EXPECT_EQ(evalBytes("var m = QD_DC_API_Method(); [m.name === '', m.access, m.params.length,"
                        " m.signature === '', m.isstatic, m.language === '', m.context === '',"
                        " m.classdefinition.name === ''].join()"),
              "true,private,0,true,false,true,true,true");
    // The leading "undefined" is the text of the type, since join() would print the value
    // undefined as nothing. That is what happens to def, which leaves the two commas in a row.
    EXPECT_EQ(evalBytes("var s = new QD_DC_API_MemberSpec(); [s.type, s.name === '', s.def,"
                        " s.access, s.values.length, Object.keys(s.caption).length].join()"),
              "undefined,true,,private,0,0");
    // The four empty places at the end are def, values, range and caption. This differs from an
    // empty member description, whose values and caption are objects that can be asked for their
    // length or keys.
    EXPECT_EQ(evalBytes("var p = new QD_DC_API_ParamSpec(); [p.type, p.name === '', p.necessity,"
                        " p.inout, p.def, p.values, p.range, p.caption].join('|')"),
              "undefined|true|required|in||||");
}

// Arguments are counted, not looked at: an explicit undefined is refused like a 1. Multiplying by
// 1 asks for a conversion to number, String() for one to string.
TEST_F(DCSpecsTest, ConstructorArgumentsAndConversionsAreRefused) {
    // The messages vary between "can not" and "cannot" and in their prefixes. They are matched
    // letter by letter, so unifying them in the classes means changing this table too.
    const Case cases[] = {
        {"new QD_DC_API_EnumSpec(1)", "QD_DC_API_EnumSpec.constructor: cannot accept args (yet)"},
        {"new QD_DC_API_ParamSpec(1)", "QD_DC_API_ParamSpec.constructor: cannot accept args (yet)"},
        {"QD_DC_API_ParamSpecArray(1)",
         "QD_DC_API_ParamSpecs.constructor: cannot accept args (yet)"},
        {"new QD_DC_API_MemberSpec(1)", "QD_DC_API_MemberSpec.constructor: too many arguments"},
        {"new QD_DC_API_MemberSpecArray(1, 2)",
         "QD_DC_API_MemberSpecArray.constructor: too many arguments"},
        {"new QD_DC_API_Method(undefined)",
         "QD_DC_API_Method.constructor: cannot accept args (yet)"},
        {"new QD_DC_API_MethodArray(1)", "QD_DC_API_MethodArray.constructor: too many arguments"},
        {"QD_DC_API_ClassDefinition(item)",
         "QD_DC_API_ClassDefinition.constructor: too many arguments"},
        {"new QD_DC_API_EnumSpec() * 1",
         "QD_DC_API_EnumSpec.convert: can not convert to type number"},
        {"new QD_DC_API_ParamSpec() * 1",
         "QD_DC_API_ParamSpec.convert: can not convert to type number"},
        {"new QD_DC_API_ParamSpecArray() * 1",
         "QD_DC_API_ParamSpec.convert: can not convert to type number"},
        {"new QD_DC_API_MemberSpec() * 1",
         "QD_DC_API_MemberSpec.convert: cannot convert to type number"},
        {"item.members * 1",
         "QDJS_QD_DC_API_MemberSpecArray.convert: cannot convert to type number"},
        {"new QD_DC_API_Method() * 1", "QD_DC_API_Method.convert: can not convert to type number"},
        {"item.methods * 1", "QD_DC_API_MethodArray.convert: can not convert to type number"},
        {"String(item)", "QD_DC_API_ClassDefinition.convert: cannot convert to type string"},
        {"item.methods[0].caption * 1",
         "QD_DC_API_Caption.convert: can not convert to type number"},
        // The prototype of a list class converts no more than its instances.
        {"QD_DC_API_MethodArray.prototype * 1",
         "QD_DC_API_MethodArray.convert: can not convert to type number"},
        {"QD_DC_API_EnumSpec.prototype * 1",
         "QD_DC_API_EnumSpec.convert: can not convert to type number"},
    };
    // The failing statements are streamed on a mismatch, since the line number alone would not
    // tell which row it was.
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
    // The prototype of a single-value class converts like a plain object.
    EXPECT_EQ(evalBytes("[QD_DC_API_Method.prototype * 1, String(QD_DC_API_MemberSpec.prototype),"
                        " isNaN(QD_DC_API_ClassDefinition.prototype * 1)].join('|')"),
              "NaN|[object Object]|true");
}

// Covers what a script may rely on when it reads, writes or lists properties of these objects, and
// what the prototypes give when no value stands behind them.
TEST_F(DCSpecsTest, PropertiesAreFreshReadOnlyHiddenAndUndefinedOnPrototypes) {
    // Two reads of the same property give two objects with equal contents, so scripts can't use
    // === to tell whether two definitions are the same class; isa or the name serves for that.
    EXPECT_EQ(evalBytes("var a = item.superclass, b = item.superclass;"
                        " [a === b, a.name, b.name, item.methods === item.methods].join()"),
              "false,Root,Root,false");
    // The assignments are dropped without an error, as the old values show. for-in also walks the
    // prototype chain, so a count of 0 means that neither the objects nor their prototypes have
    // enumerable properties.
    EXPECT_EQ(evalBytes("item.name = 'X'; item.derivable = false; var keys = [];"
                        " for (var k in item) keys.push(k); for (var k in new QD_DC_API_Method())"
                        " keys.push(k); [item.name, item.derivable, keys.length].join()"),
              "Item,true,0");
    // Read-only covers the properties of the class, not the object: a name the class does not use
    // is stored as on a plain object.
    EXPECT_EQ(evalBytes("item.note = 'mine'; item.note"), "mine");
    // The accessors sit on the prototypes, so reading through a prototype runs them with an object
    // that holds no value. They answer undefined there, but throw for an instance of another
    // class, as HostileThisIsAScriptError shows.
    const char* prototypeReads[] = {
        "QD_DC_API_ClassDefinition.prototype.name",   "QD_DC_API_ClassDefinition.prototype.members",
        "QD_DC_API_Method.prototype.classdefinition", "QD_DC_API_Method.prototype.paramspecs",
        "QD_DC_API_MemberSpec.prototype.def",         "QD_DC_API_ParamSpec.prototype.range",
        "QD_DC_API_MethodArray.prototype.length",     "QD_DC_API_ParamSpecArray.prototype.count",
        "QD_DC_API_MemberSpecArray.prototype[0]",     "QD_DC_API_EnumSpec.prototype.count",
    };
    for (const char* read : prototypeReads)
        EXPECT_EQ(evalBytes(std::string("typeof ") + read), "undefined") << read;
    // Caption objects have no global constructor; a script gets them from a caption property.
    // typeof is used since a plain read of an undeclared name would throw.
    EXPECT_EQ(evalBytes("typeof QD_DC_API_CaptionSpec"), "undefined");
}

// Methods and accessors can be taken off one object and called on another, so they have to check
// the class of this before they use the value behind it. The methods refuse the prototype of their
// own class as well.
TEST_F(DCSpecsTest, HostileThisIsAScriptError) {
    // Besides foreign objects the table tries new on the methods, which are plain functions and no
    // constructors, and a conversion hook copied to an ordinary object, where it finds no class to
    // convert for.
    const Case cases[] = {
        {"QD_DC_API_ClassDefinition.prototype.isa.call(item.methods[0], 'x')",
         "QD_DC_API_ClassDefinition.isa: this is no QD_DC_API_ClassDefinition"},
        {"QD_DC_API_ClassDefinition.prototype.isa('x')",
         "QD_DC_API_ClassDefinition.isa: this is no QD_DC_API_ClassDefinition"},
        {"item.methodsByName.apply({}, ['m'])",
         "QD_DC_API_ClassDefinition.methodsByName: this is no QD_DC_API_ClassDefinition"},
        {"new QD_DC_API_ParamSpec().parse.call(this, '(Type: integer)(Name: a)')",
         "QD_DC_API_ParamSpec.parse: this is no QD_DC_API_ParamSpec"},
        {"QD_DC_API_ParamSpecArray.prototype.parse([])",
         "QD_DC_API_ParamSpecs.parse: this is no QD_DC_API_ParamSpecArray"},
        {"QD_DC_API_MethodArray.prototype.append.call(item.members, item.methods[0])",
         "QD_DC_API_MethodArray.append: this is no QD_DC_API_MethodArray"},
        {"Object.getOwnPropertyDescriptor(QD_DC_API_Method.prototype, 'name').get.call(item)",
         "QD_DC_API_Method.name: this is no QD_DC_API_Method"},
        {"Object.getOwnPropertyDescriptor(QD_DC_API_MethodArray.prototype, 'length')"
         ".get.call(item.members)",
         "QD_DC_API_MethodArray.length: this is no QD_DC_API_MethodArray"},
        {"new item.isa('Item')", "QD_DC_API_ClassDefinition.isa is not a constructor"},
        {"new item.methodsByName('m')",
         "QD_DC_API_ClassDefinition.methodsByName is not a constructor"},
        {"var p = new QD_DC_API_ParamSpec(); new p.parse('x')",
         "QD_DC_API_ParamSpec.parse is not a constructor"},
        {"new (new QD_DC_API_ParamSpecArray().parse)([])",
         "QD_DC_API_ParamSpecs.parse is not a constructor"},
        {"var h = {}; h[Symbol.toPrimitive] = QD_DC_API_Method.prototype[Symbol.toPrimitive];"
         " h * 1",
         "conversion of an object without a conversion hook"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
}

// Captions are stored per language. A script may ask for German as ge, while enumeration names it
// de.
TEST_F(DCSpecsTest, CaptionsByLanguageLegacyCodesAndEnumeration) {
    // captionsOf is given the English text first and the German one second, as the reads of c.en
    // and c.ge below show.
    defineGlobal("c", QDJS_QD_DC_API_CaptionSpec::wrap(
                          cx, QD_DC_API_CaptionSpec(qdtest::captionsOf("Size", "Groesse"))));
    // A language without a caption is undefined and not an own property, and there is no access by
    // index.
    EXPECT_EQ(evalBytes("[c.en, c.ge, typeof c.fr, typeof c[0], c.hasOwnProperty('ge'),"
                        " c.hasOwnProperty('fr'), c.ge === c.ge].join()"),
              "Size,Groesse,undefined,undefined,true,false,true");
    // A second object with the same captions, so that the enumeration starts on one from which
    // nothing has been read yet.
    defineGlobal("d", QDJS_QD_DC_API_CaptionSpec::wrap(
                          cx, QD_DC_API_CaptionSpec(qdtest::captionsOf("Size", "Groesse"))));
    // Only de and en are listed; ge works as a name to read but does not turn up as a third key.
    EXPECT_EQ(evalBytes("var keys = []; for (var k in d) keys.push(k + '=' + d[k]); keys.join()"),
              "de=Groesse,en=Size");
    // A caption object has no prototype of its own class, so instanceof can't recognise one.
    EXPECT_EQ(evalBytes("Object.getPrototypeOf(d) === Object.prototype"), "true");
    // As with the other classes, the write is ignored without an error.
    EXPECT_EQ(evalBytes("d.en = 'x'; d.en"), "Size");
}

// The elements of a list of allowed values come into being with for-in. The steps on e therefore
// depend on their order.
TEST_F(DCSpecsTest, AllowedValuesAppearOnlyOnceEnumerated) {
    defineGlobal("e", QDJS_QD_DC_API_EnumSpec::wrap(cx, QD_DC_API_EnumSpec(qdtest::oneTwoThree())));
    // This has to run before the for-in below: the length is known at once, yet index 0 is still
    // undefined. A loop that counts up to length without a prior for-in finds no elements.
    EXPECT_EQ(evalBytes("[e.length, e.count, typeof e[0]].join()"), "3,3,undefined");
    // Each entry is index, value and caption languages. So "0:1:de/en" is index 0 with value 1 and
    // two captions, while "1:2:" and "2:3:" have a caption object without any language.
    EXPECT_EQ(evalBytes("var seen = []; for (var i in e) seen.push(i + ':' + e[i].value + ':' +"
                        " Object.keys(e[i].caption).join('/')); seen.join()"),
              "0:1:de/en,1:2:,2:3:");
    // Once made, an element stays the same object on later reads, unlike a property such as
    // superclass. Enumeration adds nothing beyond the last index, 2.
    EXPECT_EQ(evalBytes("[e[0].caption.en, e[0] === e[0], typeof e[3]].join()"),
              "one,true,undefined");
    // An empty list enumerates nothing, so not even length or count shows up as a key.
    EXPECT_EQ(evalBytes("var n = 0; for (var i in new QD_DC_API_EnumSpec()) ++n; n"), "0");
}

// Reads member descriptions through the lists of item, folder and quirk, whose members are
// reachable by name and by index.
TEST_F(DCSpecsTest, MemberSpecsReadTheClassModel) {
    // The default comes as a value of the member's type: 5 is a number here, not the text "5".
    EXPECT_EQ(evalBytes("var s = item.members.size; [s.type, s.name, s.def, typeof s.def,"
                        " s.access, s.values.length, s.caption.en].join()"),
              "integer,size,5,number,public,3,Size");
    // A member without a default gives undefined for def. Protected members are listed too; access
    // only reports the level and hides nothing.
    EXPECT_EQ(evalBytes("var o = item.members.owner; [o.type, typeof o.def, o.access].join()"),
              "string,undefined,protected");
    // A member that points to an object names the script class for pointers as its type.
    EXPECT_EQ(evalBytes("item.members.link.type"), "QD_DC_API_Pointer");
    // Only the class's own members, by index and by name alike.
    EXPECT_EQ(evalBytes("var keys = []; var ms = folder.members; for (var k in ms) keys.push(k);"
                        " [keys.join('/'), ms.length, ms[0].name, ms.title.type,"
                        " ms[0].type === ms.title.type].join()"),
              "title,1,title,string,true");
    // The keys are sorted before the comparison, so the order of the three names is not part of
    // what is tested.
    EXPECT_EQ(evalBytes("var keys = []; var ms = item.members; for (var k in ms) keys.push(k);"
                        " keys.sort().join('/')"),
              "link/owner/size");
    // With three members the valid indexes are 0 to 2. Index 3, index -1 and an unknown name all
    // give undefined and do not throw, and looking up the unknown name does not create a property.
    EXPECT_EQ(evalBytes("var ms = item.members; [typeof ms.nothing, ms.hasOwnProperty('nothing'),"
                        " typeof ms[3], typeof ms[-1], ms.count].join()"),
              "undefined,false,undefined,undefined,3");
    // A member named length hides the count of its list.
    EXPECT_EQ(evalBytes("var q = quirk.members; [typeof q.length, q.length.name, q.count].join()"),
              "object,length,2");
}

// All steps work on the one p, so each starts from what the last successful parse left in it.
// Errors in the text come back in the returned list; only misuse of the call itself throws.
TEST_F(DCSpecsTest, ParamSpecParseKeepsTheSpecOnErrors) {
    // The text has no Necessity, and optional comes out, whereas a new spec reads required. The
    // range 1-9 is split into lower 1 and upper 9, and the values (5)(6) give a length of 2.
    EXPECT_EQ(evalBytes("var p = new QD_DC_API_ParamSpec();"
                        " var e = p.parse('(Type: integer)(Name: n)(Default: 5)(Range: 1-9)"
                        "(InOut: in)(Values: (5)(6))"
                        "(Caption: (en: \"Count\"))');"
                        " [e.error(), e.length, p.type, p.name, p.necessity, p.inout, p.def,"
                        " p.range.lower, p.range.upper, p.values.length, p.caption.en].join()"),
              "false,0,integer,n,optional,in,5,1,9,2,Count");
    // The stray x at the end makes the parse fail as a whole. Both texts use the name n, so def is
    // the telling part: this text has no Default, and the 5 can only be from the parse before.
    EXPECT_EQ(evalBytes("var e = p.parse('(Type: integer)(Name: n) x');"
                        " [e.error(), e.length > 0, p.name, p.def].join()"),
              "true,true,n,5");
    // A number is converted to a string, and "12" then fails as a text: an error in the list, not
    // an exception.
    EXPECT_EQ(evalBytes("p.parse(12).error() + ',' + p.name"), "true,n");
    // An open end such as maxpos leaves the property upper out, so scripts must test for it with
    // in or typeof. The empty places after the 1 show that a successful parse replaces the whole
    // spec: values, caption and default of the first text are gone.
    EXPECT_EQ(evalBytes("p.parse('(Type: integer)(Name: k)(Range: 1-maxpos)');"
                        " var r = p.range; ['lower' in r, 'upper' in r, r.lower, p.values,"
                        " p.caption, p.def].join('|')"),
              "true|false|1|||");
    // A default written as %%title%% gives no value to scripts: def is undefined although the text
    // has a Default. The type string shows that the parse itself took effect.
    EXPECT_EQ(evalBytes("p.parse('(Type: string)(Name: s)(Default: %%title%%)');"
                        " [typeof p.def, p.type].join()"),
              "undefined,string");
    // An object whose toString throws has no text to parse, so this is an exception, and the
    // script's own error "no" is replaced by the message of parse.
    const Case cases[] = {
        {"p.parse()", "QD_DC_API_ParamSpec.parse: missing argument"},
        {"p.parse('a', 'b')", "QD_DC_API_ParamSpec.parse: too many arguments"},
        {"p.parse({toString: function () { throw new Error('no'); }})",
         "QD_DC_API_ParamSpec.parse: argument must be a string"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
    // Still the name from the last successful parse: the three refused calls left the spec alone.
    EXPECT_EQ(evalBytes("p.name"), "s");
}

// The list l is kept through all steps. Its elements are made when first read and then stay, which
// is why some checks below need a new list.
TEST_F(DCSpecsTest, ParamSpecListParseSortsDropsDuplicatesAndRefusesTwoOfOneName) {
    // The single quotes belong to the value: both strings are script literals that are pasted into
    // the array given to parse.
    const std::string a = "'(Type: integer)(Name: a)'";
    const std::string b = "'(Type: string)(Name: b)(Necessity: optional)'";
    // Three texts give two elements. The repeated a is dropped without an error, and a comes
    // before b although b was given first. Reading l[0], l[1] and l.b here also fixes what these
    // give later on.
    EXPECT_EQ(evalBytes("var l = new QD_DC_API_ParamSpecArray(); var e = l.parse([" + b + ", " + a +
                        ", " + a +
                        "]); [e.error(), l.length, l.count, l[0].name, l[1].name,"
                        " l.b.necessity].join()"),
              "false,2,2,a,b,optional");
    // for-in lists the names; indexes only once read (elements stay as made).
    EXPECT_EQ(
        evalBytes("var f = new QD_DC_API_ParamSpecArray(); f.parse([" + b + ", " + a +
                  "]);"
                  " var keys = []; for (var k in f) keys.push(k); var first = keys.join();"
                  " f[0]; keys = []; for (var k in f) keys.push(k); first + '|' + keys.join()"),
        "a,b|0,a,b");
    // Two texts with the same name but different types are a conflict, not a duplicate. The whole
    // parse is refused and the list keeps its two elements from before.
    EXPECT_EQ(evalBytes("var e = l.parse(['(Type: integer)(Name: z)', '(Type: string)(Name: z)']);"
                        " [e.error(), e[0].source, l.length, l[0].name].join()"),
              "true,50018,2,a");
    // Sorted by order numbers when the texts' order does not ascend; a list
    // read before keeps the elements it made.
    EXPECT_EQ(evalBytes("var e = l.parse(['(Type: integer)(Name: z)(Order: 2)',"
                        " '(Type: integer)(Name: y)(Order: 1)']); [e.error(), l[0].name, l.y.name,"
                        " l.z.name, l.length].join()"),
              "false,a,y,z,2");
    // The same texts in a list from which nothing was read. In l, index 0 still gives the a made
    // earlier; here the indexes show the parsed order, with order number 1 first.
    EXPECT_EQ(
        evalBytes("var o = new QD_DC_API_ParamSpecArray(); o.parse(['(Type: integer)(Name: z)"
                  "(Order: 2)', '(Type: integer)(Name: y)(Order: 1)']); [o[0].name, o[1].name]"
                  ".join()"),
        "y,z");
    // An element that does not convert to a string is passed over.
    EXPECT_EQ(evalBytes("var e = l.parse([" + a +
                        ", {toString: function () { throw 1; }}]);"
                        " [e.error(), l.length, l[0].name].join()"),
              "false,1,a");
    // An object with a length is not enough, it must be a real array. A getter that throws while
    // an element is fetched ends the call, unlike an element that was fetched but does not convert
    // to a string, which is skipped.
    const Case cases[] = {
        {"l.parse('x')", "QD_DC_API_ParamSpecs.parse: argument must be an object"},
        {"l.parse(null)", "QD_DC_API_ParamSpecs.parse: argument must be an object"},
        {"l.parse({length: 1, 0: 'x'})", "QD_DC_API_ParamSpecs.parse: argument must be an array"},
        {"l.parse()", "QD_DC_API_ParamSpecs.parse: missing argument"},
        {"l.parse([], [])", "QD_DC_API_ParamSpecs.parse: too many arguments"},
        // A getter that throws while the elements are read.
        {"var bad = [1]; Object.defineProperty(bad, 0, {get: function () { throw 'boom'; }});"
         " l.parse(bad)",
         "QD_DC_API_ParamSpecs.parse: could not get element #0"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
    // The list still has the single element of the last successful parse, so refused calls change
    // nothing.
    EXPECT_EQ(evalBytes("[l.length, new QD_DC_API_ParamSpecArray().length].join()"), "1,0");
}

// Walks the chain from Folder over Item to Root, then looks up methods and ancestry along it.
TEST_F(DCSpecsTest, ClassDefinitionsAncestryAndMethodsByName) {
    EXPECT_EQ(evalBytes("[folder.name, folder.superclass.name, folder.superclass.superclass.name,"
                        " folder.derivable, item.derivable].join()"),
              "Folder,Item,Root,false,true");
    // Above the root there is an empty definition, not null or undefined. A loop that climbs
    // through superclass has to stop on the empty name.
    EXPECT_EQ(evalBytes("var s = root.superclass; [s.name === '', s.derivable, s.members.length,"
                        " s.methods.length].join()"),
              "true,false,0,0");
    // methodsByName also searches the ancestors and gives the nearest class first: Folder's own m,
    // then the one of Item. An unknown name gives an empty list.
    EXPECT_EQ(evalBytes("var ms = folder.methodsByName('m'); [ms.length,"
                        " ms[0].classdefinition.name, ms[1].classdefinition.name,"
                        " folder.methodsByName('none').length, folder.methods.m.name].join()"),
              "2,Folder,Item,0,m");
    // Only the class's own methods: Folder's m, not Item's n.
    EXPECT_EQ(evalBytes("var names = []; var ms = folder.methods;"
                        " for (var i = 0; i < ms.length; ++i) names.push(ms[i].name);"
                        " [names.indexOf('m') >= 0, names.indexOf('n'), typeof ms.n].join()"),
              "true,-1,undefined");
    // isa takes a name or a definition and counts the class itself as well as its ancestors. Names
    // are case-sensitive, so 'folder' is false. An empty definition and the prototype are accepted
    // as arguments and give false, not an error.
    EXPECT_EQ(evalBytes("[folder.isa('Folder'), folder.isa('Item'), folder.isa('Root'),"
                        " item.isa('Folder'), folder.isa(item), folder.isa(root), item.isa(folder),"
                        " folder.isa(new QD_DC_API_ClassDefinition()),"
                        " folder.isa(QD_DC_API_ClassDefinition.prototype), folder.isa('folder')]"
                        ".join()"),
              "true,true,true,false,true,true,false,false,false,false");
    // A number is not turned into a name, and null or an object of another class is refused as
    // well. Only strings and definitions are compared.
    const Case cases[] = {
        {"folder.isa(1)", "QD_DC_API_ClassDefinition.isa: argument type mismatch"},
        {"folder.isa(null)", "QD_DC_API_ClassDefinition.isa: argument type mismatch"},
        {"folder.isa(folder.methods[0])", "QD_DC_API_ClassDefinition.isa: argument type mismatch"},
        {"folder.isa()", "QD_DC_API_ClassDefinition.isa: missing argument"},
        {"folder.isa('a', 'b')", "QD_DC_API_ClassDefinition.isa: too many arguments"},
        {"folder.methodsByName(1)",
         "QD_DC_API_ClassDefinition.methodsByName: argument type mismatch"},
        {"folder.methodsByName()", "QD_DC_API_ClassDefinition.methodsByName: missing argument"},
        {"folder.methodsByName('a', 'b')",
         "QD_DC_API_ClassDefinition.methodsByName: too many arguments"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
}

// Compares the methods m of Folder and n of Item, and follows m back to its class.
TEST_F(DCSpecsTest, MethodsReadTheirFunctionAndAnOwnCopyOfTheirClass) {
    // One of the two parameters of m is called count, so params.count gives that parameter, here
    // an out parameter, and not the number of elements. The 0 at the end means that the signature
    // begins with the class and the method name.
    EXPECT_EQ(evalBytes("var m = folder.methods.m; [m.name, m.access, m.isstatic, m.language,"
                        " m.context, m.params.length, m.params.count.inout,"
                        " m.signature.indexOf('(Class: Folder)(Method: m)')].join()"),
              "m,protected,false,JavaScript,qdjs,2,out,0");
    EXPECT_EQ(evalBytes("[item.methods.n.isstatic, item.methods.n.context].join()"), "true,core");
    // params and paramspecs give the same parameters, but as separate objects, so they have to be
    // compared by content.
    EXPECT_EQ(evalBytes("var a = m.params, b = m.paramspecs;"
                        " [a === b, a.length === b.length, a[1].name === b[1].name].join()"),
              "false,true,true");
    // The definition reached through a method is complete enough to go on with: it has its members
    // and its superclass, and isa treats it as the same class as folder.
    EXPECT_EQ(evalBytes("var c = m.classdefinition; [c.name, folder.isa(c), c.isa('Item'),"
                        " c.members.length, c.superclass.name].join()"),
              "Folder,true,true,1,Item");
}

// Lookup by name, enumeration and append on method lists. The list l grows through the later
// steps, so their lengths build on each other.
TEST_F(DCSpecsTest, MethodListsFindTheFirstOfANameAndAppendToTheirOwnCopy) {
    // quirk has two methods named twice. Access by name reaches only the first, the static one;
    // the loop over the indexes finds both, hence "true/false".
    EXPECT_EQ(evalBytes("var q = quirk.methods, twice = [];"
                        " for (var i = 0; i < q.length; ++i)"
                        " if (q[i].name == 'twice') twice.push(q[i].isstatic);"
                        " [q.twice.isstatic, twice.join('/')].join()"),
              "true,true/false");
    // for-in lists the indexes; a method named count hides the count.
    EXPECT_EQ(
        evalBytes("var f = quirk.methods, keys = []; for (var k in f) keys.push(k);"
                  " [keys.length === f.length, keys[0], keys[keys.length - 1] == f.length - 1,"
                  " typeof f.count, f.count.name].join()"),
        "true,0,true,object,count");
    // append gives back nothing, so calls can't be chained. Reading l.m here makes that element,
    // and the next step relies on it being Folder's protected m.
    EXPECT_EQ(
        evalBytes("var l = new QD_DC_API_MethodArray(); var r = l.append(folder.methods.m);"
                  " var own = folder.methods.length;"
                  " [typeof r, l.length, l[0].name, l.m.access, folder.methods.length === own]"
                  ".join()"),
        "undefined,1,m,protected,true");
    // An element already made stays; the new one is found by its index.
    EXPECT_EQ(evalBytes("l.append(item.methods.n); l.append(item.methods.m);"
                        " [l.length, l.m.access, l[2].access, l.n.isstatic].join()"),
              "3,protected,public,true");
    // The list had 3 elements and has 4 after two calls: the empty method is added, while the
    // prototype, which holds no method, is passed over without an error.
    EXPECT_EQ(evalBytes("l.append(new QD_DC_API_Method()); l.append(QD_DC_API_Method.prototype);"
                        " [l.length, l[3].name === ''].join()"),
              "4,true");
    // A class definition is an object of this API too, but only a method can be appended. null is
    // refused with the same message as a number.
    const Case cases[] = {
        {"l.append(1)", "QD_DC_API_MethodArray.append: argument must be a QD_DC_API_Method object"},
        {"l.append(null)",
         "QD_DC_API_MethodArray.append: argument must be a QD_DC_API_Method object"},
        {"l.append(folder)",
         "QD_DC_API_MethodArray.append: argument must be a QD_DC_API_Method object"},
        {"l.append()", "QD_DC_API_MethodArray.append: missing argument"},
        {"l.append(folder.methods.m, folder.methods.m)",
         "QD_DC_API_MethodArray.append: too many arguments"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
    // None of the refused calls added an element.
    EXPECT_EQ(evalBytes("l.length"), "4");
}

// Checks ownership: an object that a script got from another one must keep alive what it reads
// from, even when the model and the object it came from are gone.
TEST_F(DCSpecsTest, ObjectsOutliveTheModelAndCollectionsBetweenEveryStep) {
    // These are the fixture's C++ members and must not be dereferenced from here on. The script
    // globals of the same names are separate and still work, as root.name at the end shows.
    root = item = folder = quirk = nullptr;  // the scripts' objects hold the classes now
    // The steps build on each other and share their variables. The last one drops the definitions
    // from which ms, c, members, values and l were taken; the one before it makes 800 short-lived
    // objects to give the collector work.
    const char* steps[] = {
        "var ms = folder.methodsByName('m'); var c = ms[1].classdefinition;",
        "var members = item.members; var size = members.size; var keys = [];"
        " for (var k in members) keys.push(k);",
        "var values = size.values; for (var i in values) values[i].caption.de;",
        "var l = new QD_DC_API_MethodArray(); l.append(ms[0]); l.append(quirk.methods.twice);",
        "var p = new QD_DC_API_ParamSpecArray(); p.parse(['(Type: integer)(Name: a)(Default: 4)']);"
        " var a = p.a; p.parse(['(Type: string)(Name: b)']);",
        "var garbage = []; for (var i = 0; i < 200; i++) garbage.push(folder.superclass,"
        " item.methods, new QD_DC_API_EnumSpec(), quirk.members.length);",
        "garbage = item = folder = quirk = null;",
    };
    // Collecting before and after a step exposes objects that are reachable only through something
    // the collector does not know of.
    for (const char* step : steps) {
        jse::collectGarbage(cx);
        // ASSERT and not EXPECT, since a failed step leaves variables undefined that the following
        // ones need.
        ASSERT_TRUE(run(step)) << step << ": " << reportTexts();
        jse::collectGarbage(cx);
    }
    EXPECT_EQ(evalBytes("[ms.length, c.name, c.isa('Root'), keys.length, size.def, values[0].value,"
                        " values[0].caption.de, l.length, l.m.access, l.twice.isstatic, a.def,"
                        " p.length, p.b.type, root.name].join()"),
              "2,Item,true,3,5,1,eins,2,protected,true,4,1,string,Root");
}

}  // namespace
