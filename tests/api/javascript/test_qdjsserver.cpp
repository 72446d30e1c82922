// The server script class over the recording stand-in: what each method
// reads, in which order, with which defaults, what it sends and what it
// returns; and the constructor's argument forms.

#include <gtest/gtest.h>
#include <js/Array.h>

#include <string>
#include <vector>

#include "api/javascript/qdjscontent.h"
#include "api/javascript/qdjsserver.h"
#include "server_fixture.h"

namespace {

using Op = QD_API_Operation;

using qdtest::bytes;
using qdtest::joined;
using qdtest::ServerTest;
using qdtest::valueOf;

// Every argument error, with its text, and nothing sent for any of them.
TEST_F(ServerTest, ArgumentErrorsSendNothing) {
    // The rows also fix the order of the checks. insert({parameters: new QD_API_Content('x')}) has
    // no object either, yet the parameters error is expected, so parameters are looked at first;
    // insertDocument({object: o, content: p}) lacks its parent, yet the content error comes first.
    // A wrong object or null is an error for parameters and content, while a primitive is passed
    // over: insertCollection with content 'c' goes on to complain about the missing parent. The
    // method name in a message is not always the script's spelling: srcAnchors reports itself as
    // srcanchors.
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"s.object()", "QD_API_Server.object(): argument must be an Object"},
        {"s.object('0x1')", "QD_API_Server.object(): argument must be an Object"},
        {"s.object(null)", "QD_API_Server.object(): argument must be an Object"},
        {"s.object({})", "QD_API_Server.object(): no objectidentifier in argument"},
        {"s.object({objectidentifier: 1})",
         "QD_API_Server.object(): no objectidentifier in argument"},
        {"s.object({objectidentifier: 'a', attributeselector: 'Title'})",
         "attributeselector must be an array of strings"},
        {"s.object({objectidentifier: 'a', attributeselector: null})",
         "attributeselector must be an array of strings"},
        {"s.object({objectidentifier: 'a', attributeselector: {length: 1, 0: 'T'}})",
         "attributeselector must be an array of strings"},
        {"s.children(7)", "QD_API_Server.children(): argument must be an Object"},
        {"s.parents({objectquery: 'q'})",
         "QD_API_Server.parents(): no objectidentifier in argument"},
        {"s.srcAnchors(5)", "QD_API_Server.srcanchors(): argument must be an Object"},
        {"s.dstAnchors({})", "QD_API_Server.dstanchors(): no objectidentifier in argument"},
        {"s.remove({mode: 1})", "QD_API_Server.remove(): no objectidentifier in argument"},
        {"s.content(true)", "QD_API_Server.content(): argument must be an Object"},
        {"s.identify()", "QD_API_Server.identify(): argument must be an Object"},
        {"s.identify('u')", "QD_API_Server.identify(): argument must be an Object"},
        {"s.identify({password: 'p'})", "QD_API_Server.identify(): no username in argument"},
        {"s.identify({username: 'u'})", "QD_API_Server.identify(): no password in argument"},
        {"s.find({attributeselector: 'x', languages: ['en']})",
         "attributeselector must be an array of strings"},
        {"s.insert()", "QD_API_Server.insert(): argument must be an Object"},
        {"s.insert({})", "QD_API_Server.insert(): no object in argument"},
        {"s.insert({object: 'Title=x'})", "QD_API_Server.insert(): no object in argument"},
        {"s.insert({object: null})", "QD_API_Server.insert(): no object in argument"},
        {"s.insert({object: new QD_API_Content('x')})",
         "QD_API_Server.insert(): no object in argument"},
        {"s.insert({object: QD_API_Object.prototype})",
         "QD_API_Server.insert(): no object in argument"},
        {"s.insert({object: o, parameters: null})",
         "QD_API_Server.insert(): parameter in argument must be a QD_API_Object"},
        {"s.insert({parameters: new QD_API_Content('x')})",
         "QD_API_Server.insert(): parameter in argument must be a QD_API_Object"},
        {"s.insert({object: o, content: o})",
         "QD_API_Server.insert(): content in argument must be of type QD_API_Content"},
        {"s.insert({object: o, content: null})",
         "QD_API_Server.insert(): content in argument must be of type QD_API_Content"},
        {"s.insert({object: o, attributeselector: 'x'})",
         "attributeselector must be an array of strings"},
        {"s.insertDocument({object: o})",
         "QD_API_Server.insertDocument(): no parentidentifier in argument"},
        {"s.insertDocument({object: o, parentidentifier: 1})",
         "QD_API_Server.insertDocument(): no parentidentifier in argument"},
        {"s.insertDocument({object: o, content: p})",
         "QD_API_Server.insertDocument(): content in argument must be of type QD_API_Content"},
        {"s.insertCollection({object: o, content: 'c'})",
         "QD_API_Server.insertCollection(): no parentidentifier in argument"},
        {"s.insertCollection({parameters: 3, object: 'x'})",
         "QD_API_Server.insertCollection(): no object in argument"},
        {"s.insertAnchor({parameters: {}})",
         "QD_API_Server.insertAnchor(): parameter in argument must be a QD_API_Object"},
        // `this` must be a server object: another object, or the prototype
        {"s.object.call({}, {objectidentifier: 'a'})",
         "QD_API_Server.object(): this is no QD_API_Server"},
        {"QD_API_Server.prototype.find({languages: ['en']})",
         "QD_API_Server.find(): this is no QD_API_Server"},
        {"s.insert.call(o, {object: o})", "QD_API_Server.insert(): this is no QD_API_Server"},
    };
    // The call text is added to each expectation because the rows share these lines; without it a
    // failure would not tell which row broke.
    for (const auto& c : cases) {
        EXPECT_EQ(thrown(c.call), c.message) << c.call;
        EXPECT_TRUE(api.calls().empty()) << c.call;
        // Clearing here keeps a request that one row sent by mistake from failing the rows after
        // it as well.
        api.clearCalls();
    }
}

// find's four quiet cases give undefined; three of them send nothing.
TEST_F(ServerTest, FindQuietCases) {
    // An object that is no array stops find without an error, and null counts as such an object:
    // {scope: null, languages: ['en']} gives undefined although its languages are fine. Primitives
    // are treated differently, see FindReadsListsWindowAndQueries, where languages: 'en' is
    // ignored and the request goes out.
    for (const char* call :
         {"s.find()", "s.find('en')", "s.find({languages: {}})", "s.find({languages: null})",
          "s.find({scope: {length: 0}})", "s.find({scope: null, languages: ['en']})"}) {
        // A call binds tighter than typeof, so this is the type of what find returned, not of the
        // function.
        EXPECT_EQ(evalBytes("typeof " + std::string(call)), "undefined") << call;
        EXPECT_TRUE(api.calls().empty()) << call;
        api.clearCalls();
    }
}

// Covers how one argument object becomes the operation's input: values of the wrong type fall back
// to empty, and the selector is cleaned up before it is sent.
TEST_F(ServerTest, ObjectReadsConvertsAndSortsTheSelector) {
    // The doubled backslash leaves the escape to the script engine, which turns it into a NUL
    // inside the identifier. The second argument 'extra' must have no effect.
    ASSERT_TRUE(
        run("var r = s.object({objectidentifier: 'a\\0b', version: 3,"
            " attributeselector: ['Title', 5, 'Title', 'Author']}, 'extra');"));
    const QD_API_object_In& in = api.input<Op::object>();
    // The length 3 is needed: built from the literal alone, the std::string would end at the NUL
    // and the test would compare with "a".
    EXPECT_EQ(bytes(in.objectIdentifier), std::string("a\0b", 3));
    // version was the number 3; it is not turned into "3" but counts as not given.
    EXPECT_EQ(bytes(in.version), "");
    // From ['Title', 5, 'Title', 'Author'] the number is skipped, the repeated Title is kept once
    // and the rest is sorted.
    EXPECT_EQ(joined(in.attributeSelector), "Author,Title");

    // An empty identifier is a present one, so it is sent instead of raising the "no
    // objectidentifier" error. A selector that is undefined equals a missing one, whereas null is
    // refused in the error table.
    ASSERT_TRUE(
        run("s.object({objectidentifier: '', version: 'v2', attributeselector: undefined})"));
    // The index counts from zero, so 1 is the second object call of this test.
    const QD_API_object_In& second = api.input<Op::object>(1);
    EXPECT_EQ(bytes(second.objectIdentifier), "");
    EXPECT_EQ(bytes(second.version), "v2");
    EXPECT_EQ(second.attributeSelector.count(), 0);
}

// A getter that throws counts as an absent property; later properties are read.
TEST_F(ServerTest, ThrowingPropertyCountsAsAbsent) {
    // The selector is set after the throwing getter is in place and must still arrive. The run
    // itself must succeed too, so the exception of the getter may not leak out of s.object to the
    // script.
    ASSERT_TRUE(
        run("var arg = {objectidentifier: 'x'};"
            "Object.defineProperty(arg, 'version', {get: function () { throw 1; }});"
            "arg.attributeselector = ['A']; s.object(arg);"));
    EXPECT_EQ(bytes(api.input<Op::object>().version), "");
    EXPECT_EQ(joined(api.input<Op::object>().attributeSelector), "A");
}

// The four methods get the same argument object, so a property that one of them read differently
// would show up against the others.
TEST_F(ServerTest, NavigationMethodsPassQueryAndSelector) {
    ASSERT_TRUE(
        run("var a = {objectidentifier: 'id', objectquery: 'Q', attributeselector: ['B', 'A']};"
            "s.children(a); s.parents(a); s.srcAnchors(a); s.dstAnchors(a);"));
    // The names are compared as a whole list, which checks the order of the requests and that no
    // method sent more than one.
    EXPECT_EQ(api.names(),
              (std::vector<std::string>{"children", "parents", "srcAnchors", "dstAnchors"}));
    EXPECT_EQ(bytes(api.input<Op::children>().objectQuery), "Q");
    EXPECT_EQ(bytes(api.input<Op::parents>().objectIdentifier), "id");
    // The argument has no mode, and srcAnchors then sends 0, not the 1 that content uses.
    EXPECT_EQ(api.input<Op::srcAnchors>().mode, 0);
    EXPECT_EQ(joined(api.input<Op::dstAnchors>().attributeSelector), "A,B");
}

// Integers: whole numbers in the 32-bit range; anything else is the default
// (content 1, remove and insert 0).
TEST_F(ServerTest, ModeDefaultsAndIntegerLimits) {
    // Two methods with different defaults are needed to see that nothing is converted. If '1',
    // true or 1.5 became 1, content would still show 1, but remove would show 1 instead of 0. If
    // null became 0, remove would still show 0, but content would show 0 instead of 1. The
    // smallest value is written as -2147483647 - 1 because 2147483648 itself does not fit a 32-bit
    // int, so a minus sign in front of it comes too late.
    const struct {
        const char* mode;
        int32_t content;
        int32_t remove;
    } cases[] = {
        {"undefined", 1, 0},
        {"2", 2, 2},
        {"'1'", 1, 0},
        {"1.5", 1, 0},
        {"true", 1, 0},
        {"null", 1, 0},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 1, 0},
        {"-2147483648", -2147483647 - 1, -2147483647 - 1},
        {"-2147483649", 1, 0},
    };
    for (const auto& c : cases) {
        // Cleared at the start of a round, so that input finds the calls of this round and not
        // those of the first row.
        api.clearCalls();
        ASSERT_TRUE(run(std::string("s.content({objectidentifier: 'x', mode: ") + c.mode +
                        "}); s.remove({objectidentifier: 'x', mode: " + c.mode + "});"));
        EXPECT_EQ(api.input<Op::content>().mode, c.content) << c.mode;
        EXPECT_EQ(api.input<Op::remove>().mode, c.remove) << c.mode;
    }
    // The last round of the loop is still recorded, so its remove comes before this one; last
    // picks the newer call.
    ASSERT_TRUE(run("s.remove({objectidentifier: 'x', objectquery: 'q', parentidentifier: 'p'})"));
    EXPECT_EQ(bytes(api.last<Op::remove>()->objectQuery), "q");
    EXPECT_EQ(bytes(api.last<Op::remove>()->parentIdentifier), "p");
}

// Three finds build up in the recording without a clear between them, hence the indexes and the
// final count of 3.
TEST_F(ServerTest, FindReadsListsWindowAndQueries) {
    ASSERT_TRUE(
        run("s.find({languages: ['en', 7, 'de', 'en'], scope: ['0x2', '0x1'],"
            " startIndex: -1, numberOfObjectsToGet: 10, exactMatchLimit: 2147483647,"
            " objectquery: 'o', keyquery: 'k', fulltextquery: 'f',"
            " attributeselector: ['T']})"));
    const QD_API_find_In& in = api.input<Op::find>();
    // Both lists are treated like a selector: 7 is dropped, the second 'en' is dropped, and the
    // rest is sorted.
    EXPECT_EQ(joined(in.languages), "de,en");
    EXPECT_EQ(joined(in.scope), "0x1,0x2");
    // A negative start index is passed on as it is; the script class does not clamp it.
    EXPECT_EQ(in.startIndex, -1);
    EXPECT_EQ(in.numberOfObjectsToGet, 10);
    EXPECT_EQ(in.exactMatchLimit, 2147483647);
    // Joining the three queries checks them in one go: if two were swapped, the letters would come
    // out in another order than "okf".
    EXPECT_EQ(bytes(in.objectQuery) + bytes(in.keyQuery) + bytes(in.fullTextQuery), "okf");
    EXPECT_EQ(joined(in.attributeSelector), "T");

    // Primitives in place of the lists do not stop the request, they only leave the lists empty.
    // The string '2' is not parsed and 2.5 is not cut to 2; both give 0.
    ASSERT_TRUE(
        run("s.find({languages: 'en', scope: 5, startIndex: '2', numberOfObjectsToGet: 2.5})"));
    const QD_API_find_In& loose = api.input<Op::find>(1);
    EXPECT_EQ(loose.languages.count(), 0);
    EXPECT_EQ(loose.scope.count(), 0);
    EXPECT_EQ(loose.startIndex, 0);
    EXPECT_EQ(loose.numberOfObjectsToGet, 0);

    // An empty object is enough for find to ask the server, in contrast to a call without any
    // argument, which returns undefined.
    ASSERT_TRUE(run("s.find({})"));
    EXPECT_EQ(api.count(Op::find), 3u);
}

// Maps the native page onto the script result, where haveMore is called more and
// numberOfThingsFound is called numberOfObjectsFound.
TEST_F(ServerTest, FindResultPagesWithIntegers) {
    QD_API_find_Out page;
    page.endIndex = 20;
    page.haveMore = true;
    page.numberOfThingsFound = 250;
    api.respond<Op::find>(page);
    // more must be the number 1, not true, which is why its typeof is part of the text. The key
    // list fixes the order in which the properties are created, and objects is an empty array
    // because the page holds none.
    EXPECT_EQ(evalBytes("var r = s.find({languages: ['en']});"
                        "Object.keys(r).join() + ' ' + r.endIndex + ' ' + r.more + ' ' +"
                        " typeof r.more + ' ' + r.numberOfObjectsFound + ' ' + r.objects.length"),
              "error,objects,endIndex,more,numberOfObjectsFound 20 1 number 250 0");
    // The prepared page served the first call only; this one gets a plain result, where more is
    // the number 0.
    EXPECT_EQ(evalBytes("s.find({}).more"), "0");
}

// The shape of a result does not depend on success: error comes first, and the other properties
// exist after a failure too.
TEST_F(ServerTest, ResultsPutErrorFirstAndCarryFailures) {
    QD_API_object_Out found;
    QD_API_Object object;
    object.insert(QD_API_Attribute(QD_API_String("Title"), QD_API_String("Found")));
    found.object = object;
    api.respond<Op::object>(found);
    EXPECT_EQ(evalBytes("var r = s.object({objectidentifier: 'x'});"
                        "Object.keys(r).join() + ' ' + r.error.error() + ' ' + r.object.Title"),
              "error,object false Found");

    // After a failed call, object is still a QD_API_Object, so a script can read from it without
    // testing for undefined first.
    api.failNext(Op::object, RecordingAPI::reason(50001, 7));
    EXPECT_EQ(evalBytes("var f = s.object({objectidentifier: 'gone'});"
                        "f.error.error() + ' ' + (f.object instanceof QD_API_Object)"),
              "true true");
    api.failNext(Op::insert, RecordingAPI::reason(50001, 9));
    EXPECT_EQ(
        evalBytes("var i = s.insert({object: o}); Object.keys(i).join() + ' ' + i.error.error()"),
        "error,object true");
    // remove and identify have nothing to hand back, so error is their one property.
    EXPECT_EQ(evalBytes("Object.keys(s.remove({objectidentifier: 'x'})).join()"), "error");
    // An empty password is accepted and sent; the error table shows that only a missing one is
    // refused.
    EXPECT_EQ(evalBytes("Object.keys(s.identify({username: 'u', password: ''})).join()"), "error");
    EXPECT_EQ(bytes(api.input<Op::identify>().userName), "u");
    EXPECT_EQ(bytes(api.input<Op::identify>().password), "");
}

TEST_F(ServerTest, ContentResultIsReadable) {
    // The content is made by the script and then taken out of its wrapper below, so the answer
    // carries a stream with a NUL in the middle.
    ASSERT_TRUE(run("var c = new QD_API_Content('body\\0bytes');"));
    // Rooted because the garbage collector must see the value while native code holds it.
    JS::RootedValue value(cx);
    ASSERT_TRUE(JS_GetProperty(cx, *global, "c", &value));
    QD_API_content_Out out;
    out.content = *QDJS_Content::unwrap(value);
    api.respond<Op::content>(out);
    // read(-1) returns the whole rest. The length 10 is 4 for "body", 1 for the NUL and 5 for
    // "bytes"; the NUL is then replaced by the digit 0 so that the expected text can be an
    // ordinary literal.
    EXPECT_EQ(evalBytes("var r = s.content({objectidentifier: 'x'}); var t = r.content.read(-1);"
                        "t.length + ':' + t.replace('\\0', '0')"),
              "10:body0bytes");
}

TEST_F(ServerTest, InsertMethodsReadTheirProperties) {
    // The first insert gives strings for parameters and content. Those are ignored, whereas null
    // or an object of another type in the same place is an error.
    ASSERT_TRUE(
        run("var c = new QD_API_Content('abc');"
            "s.insert({object: o, parameters: 'ignored', content: 'not content', mode: 2,"
            " attributeselector: ['Z', 'Y']});"
            "s.insert({object: o, parameters: p, content: c, mode: 2.5});"));
    const QD_API_insert_In& plain = api.input<Op::insert>(0);
    EXPECT_EQ(valueOf(plain.object, "Title"), "T");
    EXPECT_EQ(plain.parameters.count(), 0);
    EXPECT_EQ(plain.mode, 2);
    EXPECT_EQ(joined(plain.attributeSelector), "Y,Z");
    const QD_API_insert_In& full = api.input<Op::insert>(1);
    EXPECT_EQ(valueOf(full.parameters, "Hint"), "H");
    EXPECT_EQ(full.mode, 0);
    char buffer[8];
    // The input is const, so a copy is read; the copy works on the same stream, not on a second
    // set of bytes.
    QD_API_Content shared = full.content;
    EXPECT_EQ(shared.read(buffer, 2), 2);  // the stream is the script object's
    // Two of the three bytes of 'abc' were read natively, so the script finds just the last one.
    EXPECT_EQ(evalBytes("c.read(-1)"), "c");
    EXPECT_EQ(evalBytes("o.Title"), "T");  // the script object is not changed

    // The derived operations reach the stand-in as the insert they make.
    api.clearCalls();
    // The collection call passes mode 3 and the document call mode 4, but only the document's mode
    // is expected in the insert; the collection's stays 0. The anchor's documentidentifier is the
    // number 5, so it counts as absent and Doc has no value.
    ASSERT_TRUE(
        run("s.insertDocument({object: o, parentidentifier: '0x9', mode: 4});"
            "s.insertCollection({object: o, parentidentifier: '0x8', content: c, mode: 3});"
            "s.insertAnchor({object: o, documentidentifier: 5, destinationidentifier: '0x7',"
            " hint: 'h', parentidentifier: 'ignored'});"));
    // ASSERT, since the lines below index the inserts 0 to 2 and would make no sense with fewer.
    ASSERT_EQ(api.count(Op::insert), 3u);
    const QD_API_insert_In& document = api.input<Op::insert>(0);
    EXPECT_EQ(valueOf(document.parameters, "Parent"), "0x9");
    EXPECT_EQ(valueOf(document.object, "Type"), "Document");
    EXPECT_EQ(document.mode, 4);
    const QD_API_insert_In& collection = api.input<Op::insert>(1);
    EXPECT_EQ(valueOf(collection.parameters, "Parent"), "0x8");
    EXPECT_EQ(valueOf(collection.object, "DocumentType"), "collection");
    EXPECT_EQ(collection.mode, 0);
    const QD_API_insert_In& anchor = api.input<Op::insert>(2);
    EXPECT_EQ(valueOf(anchor.object, "Type"), "Anchor");
    EXPECT_EQ(valueOf(anchor.parameters, "Doc"), "<none>");
    EXPECT_EQ(valueOf(anchor.parameters, "GDest"), "0x7");
    EXPECT_EQ(valueOf(anchor.parameters, "Hint"), "h");
}

TEST_F(ServerTest, NoIdentifyHidesIdentify) {
    // The third argument true asks for a server object without identify; it shares the holder with
    // the fixture's s.
    JS::RootedObject other(cx, QDJS_Server::newServerObject(cx, holder, true));
    ASSERT_NE(other, nullptr);
    JS::RootedValue value(cx, JS::ObjectValue(*other));
    ASSERT_TRUE(JS_SetProperty(cx, *global, "t", value));
    // typeof on a missing property gives "undefined" instead of throwing. Asking s as well shows
    // that hiding identify on t does not take it away from other server objects.
    EXPECT_EQ(evalBytes("typeof t.identify + ' ' + typeof s.identify + ' ' + typeof t.object"),
              "undefined function function");
    EXPECT_EQ(evalBytes("Object.keys(t.object({objectidentifier: 'x'})).join()"), "error,object");
}

// The constructor's argument forms, read without connecting.
class ConnectionSpecTest : public qdtest::ValueClassTest {
  protected:
    // protocolSelectable is static and would outlive the test, so it is set back here, before the
    // base class tears down its part.
    void TearDown() override {
        QDJS_Server::protocolSelectable = false;
        qdtest::ValueClassTest::TearDown();
    }
    // The connection that the constructor arguments in the script array text
    // describe, written out as text; "refused" when they fit no form.
    std::string spec(const std::string& arrayText) {
        // The script's value is left in result, so the text must be an expression that yields an
        // array, such as "['h', 4711]".
        EXPECT_TRUE(run(arrayText));
        JS::RootedObject array(cx, &result->toObject());
        uint32_t length = 0;
        EXPECT_TRUE(JS::GetArrayLength(cx, array, &length));
        // A rooted vector, because the elements must stay visible to the garbage collector while
        // more of them are fetched.
        JS::RootedValueVector values(cx);
        for (uint32_t i = 0; i < length; ++i) {
            JS::RootedValue v(cx);
            EXPECT_TRUE(JS_GetElement(cx, array, i, &v));
            EXPECT_TRUE(values.append(v));
        }
        QDJS_Server::ConnectionSpec s;
        // Only the arguments are interpreted here; no server is contacted, so the tests can name
        // hosts that do not exist.
        if (!QDJS_Server::readConnectionSpec(cx, values, s)) return "refused";
        std::string out =
            std::string(s.qdtp ? "QDTP " : "native ") + s.host + ":" + std::to_string(s.port);
        // The proxy is written only when a host was stored, so its absence from the text means
        // that the reader dropped it.
        if (!s.proxyHost.empty()) out += " via " + s.proxyHost + ":" + std::to_string(s.proxyPort);
        return out;
    }
};

TEST_F(ConnectionSpecTest, ArgumentForms) {
    // Without this the protocol property is ignored and the QDTP rows would come out as native.
    QDJS_Server::protocolSelectable = true;
    // The default port follows the protocol: 418 for native, 80 for QDTP. A port of the wrong type
    // falls back to that default and is no reason to refuse. The protocol must match exactly and
    // in full length, so 'qdtp' and 'QDTP' with a NUL behind it stay native. A proxy counts only
    // with QDTP and only when host and port are both given. After a host and a port further
    // arguments are ignored, but nothing may follow the object form.
    const struct {
        const char* args;
        const char* spec;
    } cases[] = {
        {"['h']", "native h:418"},
        {"['h', 4711]", "native h:4711"},
        {"['h', '4711']", "native h:418"},
        {"['h', 4711.5]", "native h:418"},
        {"['h', 4711, 'more']", "native h:4711"},
        {"[{}]", "native localhost:418"},
        {"[{host: 5, port: '80'}]", "native localhost:418"},
        {"[{host: 'x', protocol: 'QDTP'}]", "QDTP x:80"},
        {"[{protocol: 'QDTP', port: 8080}]", "QDTP localhost:8080"},
        {"[{protocol: 'qdtp'}]", "native localhost:418"},
        {"[{protocol: 'QDTP\\0'}]", "native localhost:418"},
        {"[{protocol: 'QDTP', proxyhost: 'p'}]", "QDTP localhost:80"},
        {"[{protocol: 'QDTP', proxyport: 3128}]", "QDTP localhost:80"},
        {"[{protocol: 'QDTP', proxyhost: 'p', proxyport: 3128}]", "QDTP localhost:80 via p:3128"},
        {"[{proxyhost: 'p', proxyport: 3128}]", "native localhost:418"},
        {"[]", "refused"},
        {"[4711]", "refused"},
        {"[null]", "refused"},
        {"[undefined]", "refused"},
        {"[{}, 1]", "refused"},
    };
    for (const auto& c : cases) EXPECT_EQ(spec(c.args), c.spec) << c.args;

    // With the switch off the same object gives the native protocol and its port 418, not QDTP and
    // not port 80.
    QDJS_Server::protocolSelectable = false;
    EXPECT_EQ(spec("[{protocol: 'QDTP'}]"), "native localhost:418");
}

TEST_F(ConnectionSpecTest, ConstructorRefusesWrongArguments) {
    // The last call has no new and still gets the constructor's own message; its second argument
    // is what makes the object form invalid.
    for (const char* call : {"new QD_API_Server()", "new QD_API_Server(4711)",
                             "new QD_API_Server(null)", "QD_API_Server({}, 2)"})
        EXPECT_EQ(thrown(call), "QD_API_Server.constructor(): wrong arguments") << call;
}

// A port outside 1 to 65535 is refused by its value, never wrapped into
// another port; both ends of the range are taken. QDTP connects only at the
// first request, so the accepted ports are tried without a server.
TEST_F(ConnectionSpecTest, ConstructorRefusesPortsOutsideTheRange) {
    // Needed for the rows with protocol 'QDTP', among them the accepted ports, which must not open
    // a connection.
    QDJS_Server::protocolSelectable = true;
    // Cut to 16 bits, 99999 would become 34463, 70000 would become 4464 and -1 would become 65535,
    // each a usable port; the message must therefore show the number as the script gave it. The
    // proxy port has the same limits as the port, and QD_DC_API_Server puts its own name in the
    // message.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"new QD_API_Server('localhost', 99999)",
         "QD_API_Server.constructor(): 99999 is not a port (1 to 65535)"},
        {"new QD_API_Server('localhost', 0)",
         "QD_API_Server.constructor(): 0 is not a port (1 to 65535)"},
        {"new QD_API_Server('localhost', -5)",
         "QD_API_Server.constructor(): -5 is not a port (1 to 65535)"},
        {"new QD_API_Server({port: 65536})",
         "QD_API_Server.constructor(): 65536 is not a port (1 to 65535)"},
        {"new QD_API_Server({protocol: 'QDTP', port: 99999})",
         "QD_API_Server.constructor(): 99999 is not a port (1 to 65535)"},
        {"new QD_API_Server({protocol: 'QDTP', proxyhost: 'p', proxyport: 70000})",
         "QD_API_Server.constructor(): 70000 is not a port (1 to 65535)"},
        {"new QD_API_Server({protocol: 'QDTP', proxyhost: 'p', proxyport: -1})",
         "QD_API_Server.constructor(): -1 is not a port (1 to 65535)"},
        {"new QD_DC_API_Server('localhost', 65536)",
         "QD_DC_API_Server.constructor(): 65536 is not a port (1 to 65535)"},
        {"new QD_API_Server({protocol: 'QDTP', port: 1})", "no error"},
        {"new QD_API_Server({protocol: 'QDTP', port: 65535})", "no error"},
        {"new QD_API_Server({protocol: 'QDTP', port: 80, proxyhost: 'p', proxyport: 65535})",
         "no error"},
    };
    // thrown gives the text "no error" for a call that does not throw, so accepted and refused
    // ports fit in one table.
    for (const auto& c : cases) EXPECT_EQ(thrown(c.call), c.error) << c.call;
}

}  // namespace
