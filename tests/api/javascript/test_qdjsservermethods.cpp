// The server script class's information, anchor, change, version,
// configuration, progress and html methods over the recording stand-in:
// what each reads, in which order, required or optional, what it sends and
// what it returns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/javascript/qdjscontent.h"
#include "server_fixture.h"

namespace {

using Op = QD_API_Operation;

using qdtest::bytes;
using qdtest::joined;
using qdtest::ServerTest;
using qdtest::valueOf;

// Every argument error of these methods, verbatim; none of them sends anything.
TEST_F(ServerTest, MethodArgumentErrorsSendNothing) {
    // Rows with two mistakes fix the order of reading, which differs between methods. replace and
    // replaceVersion look at parameters before the object. insertVersion and saveConfiguration
    // look at the selector before the version, replaceVersion at the version before the selector.
    // Some messages do not use the property's exact name: a missing destinationparentidentifier is
    // reported as destinationparent, and getProgress quotes its property name where endProgress
    // does not. In setProgress a string for progress counts as missing, while null or a plain
    // object has the wrong type.
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        // information and anchor navigation
        {"s.userlist({attributeselector: 'Name'})",
         "attributeselector must be an array of strings"},
        {"s.info({attributeselector: null})", "attributeselector must be an array of strings"},
        {"s.dstOfSrcAnchor()", "QD_API_Server.dstOfSrcAnchor(): argument must be an Object"},
        {"s.objectByAnchor(5)", "QD_API_Server.objectByAnchor(): argument must be an Object"},
        {"s.objectByAnchor({})", "QD_API_Server.objectByAnchor(): no objectidentifier in argument"},
        {"s.dstOfSrcAnchor({objectidentifier: 7})",
         "QD_API_Server.dstOfSrcAnchor(): no objectidentifier in argument"},
        {"s.srcsOfDst(null)", "QD_API_Server.srcsOfDst(): argument must be an Object"},
        {"s.srcsOfDst({objectquery: 'q'})",
         "QD_API_Server.srcsOfDst(): no objectidentifier in argument"},
        {"s.srcsOfDst({objectidentifier: 'a', attributeselector: 'x'})",
         "attributeselector must be an array of strings"},
        // link, copy, move, lock, unlock, replace
        {"s.link('a')", "QD_API_Server.link(): argument must be an Object"},
        {"s.link({objectidentifier: 'a', destinationparentidentifier: 5})",
         "QD_API_Server.link(): no destinationparent in argument"},
        {"s.copy({destinationparentidentifier: 'd'})",
         "QD_API_Server.copy(): no objectidentifier in argument"},
        {"s.copy({objectidentifier: 'a', destinationparentidentifier: 'd', attributeselector: "
         "'x'})",
         "attributeselector must be an array of strings"},
        {"s.move({})", "QD_API_Server.move(): no objectidentifier in argument"},
        {"s.move({objectidentifier: 'a', destinationparentidentifier: 'd'})",
         "QD_API_Server.move(): no sourceparent in argument"},
        {"s.move({objectidentifier: 'a', sourceparentidentifier: 's'})",
         "QD_API_Server.move(): no destinationparent in argument"},
        {"s.lock()", "QD_API_Server.lock(): argument must be an Object"},
        {"s.unlock({mode: 1})", "QD_API_Server.unlock(): no objectidentifier in argument"},
        {"s.replace(1)", "QD_API_Server.replace(): argument must be an Object"},
        {"s.replace({object: o})", "QD_API_Server.replace(): no objectidentifier in argument"},
        {"s.replace({objectidentifier: 'a'})", "QD_API_Server.replace(): no object in argument"},
        {"s.replace({objectidentifier: 'a', object: null})",
         "QD_API_Server.replace(): no object in argument"},
        {"s.replace({objectidentifier: 'a', object: new QD_API_Content('x')})",
         "QD_API_Server.replace(): no object in argument"},
        {"s.replace({objectidentifier: 'a', parameters: new QD_API_Content('x'), object: o})",
         "QD_API_Server.replace(): parameter in argument must be a QD_API_Object"},
        // parameters come before the object
        {"s.replace({objectidentifier: 'a', parameters: null})",
         "QD_API_Server.replace(): parameter in argument must be a QD_API_Object"},
        {"s.replace({objectidentifier: 'a', object: o, content: null})",
         "QD_API_Server.replace(): content in argument must be of type QD_API_Content"},
        {"s.replace({objectidentifier: 'a', object: o, content: p})",
         "QD_API_Server.replace(): content in argument must be of type QD_API_Content"},
        {"s.replace({objectidentifier: 'a', object: o, attributeselector: 'x'})",
         "attributeselector must be an array of strings"},
        // version control
        {"s.history()", "QD_API_Server.history(): argument must be an Object"},
        {"s.history({})", "QD_API_Server.history(): no objectidentifier in argument"},
        {"s.revert('a')", "QD_API_Server.revert(): argument must be an Object"},
        {"s.revert({objectidentifier: 'a'})", "QD_API_Server.revert(): no version in argument"},
        {"s.checkOut({version: 'v'})", "QD_API_Server.checkOut(): no objectidentifier in argument"},
        {"s.checkIn(null)", "QD_API_Server.checkIn(): argument must be an Object"},
        {"s.checkIn({})", "QD_API_Server.checkIn(): no objectidentifier in argument"},
        {"s.linkVersion({objectidentifier: 'a'})",
         "QD_API_Server.linkVersion(): no destinationparent in argument"},
        {"s.insertVersion()", "QD_API_Server.insertVersion(): argument must be an Object"},
        {"s.insertVersion({version: 'v'})", "QD_API_Server.insertVersion(): no object in argument"},
        {"s.insertVersion({object: o})", "QD_API_Server.insertVersion(): no version in argument"},
        {"s.insertVersion({object: o, version: 3})",
         "QD_API_Server.insertVersion(): no version in argument"},
        {"s.insertVersion({parameters: 'x', object: p, content: null, version: 'v'})",
         "QD_API_Server.insertVersion(): content in argument must be of type QD_API_Content"},
        {"s.insertVersion({parameters: o.Title, object: p, content: o, version: 'v'})",
         "QD_API_Server.insertVersion(): content in argument must be of type QD_API_Content"},
        {"s.insertVersion({parameters: {}, version: 'v'})",
         "QD_API_Server.insertVersion(): parameter in argument must be a QD_API_Object"},
        // a bad selector is seen before a missing version
        {"s.insertVersion({object: o, attributeselector: 'x'})",
         "attributeselector must be an array of strings"},
        {"s.replaceVersion({object: o, attributeselector: 'x'})",
         "QD_API_Server.replaceVersion(): no objectidentifier in argument"},
        {"s.replaceVersion({objectidentifier: 'a', object: o, attributeselector: 'x'})",
         "QD_API_Server.replaceVersion(): no version in argument"},
        {"s.replaceVersion({objectidentifier: 'a', object: o, content: null})",
         "QD_API_Server.replaceVersion(): content in argument must be of type QD_API_Content"},
        {"s.replaceVersion({objectidentifier: 'a', version: 'v'})",
         "QD_API_Server.replaceVersion(): no object in argument"},
        {"s.replaceVersion({objectidentifier: 'a', parameters: null, object: o})",
         "QD_API_Server.replaceVersion(): parameter in argument must be a QD_API_Object"},
        {"s.removeVersion({objectidentifier: 'a', version: 3})",
         "QD_API_Server.removeVersion(): no version in argument"},
        {"s.freeVersion(true)", "QD_API_Server.freeVersion(): argument must be an Object"},
        {"s.setCommittedVersion({version: 'v'})",
         "QD_API_Server.setCommittedVersion(): no objectidentifier in argument"},
        {"s.freeVersion({objectidentifier: 'a', attributeselector: 1})",
         "attributeselector must be an array of strings"},
        // configurations and progress
        {"s.configurationHistory()",
         "QD_API_Server.configurationHistory(): argument must be an Object"},
        {"s.configurationHistory({objectidentifier: 1})",
         "QD_API_Server.configurationHistory(): no objectidentifier in argument"},
        {"s.saveConfiguration({objectidentifier: 'a'})",
         "QD_API_Server.saveConfiguration(): no version in argument"},
        {"s.saveConfiguration({objectidentifier: 'a', version: 1})",
         "QD_API_Server.saveConfiguration(): no version in argument"},
        {"s.saveConfiguration({objectidentifier: 'a', attributeselector: 'x'})",
         "attributeselector must be an array of strings"},
        {"s.restoreConfiguration({version: 'v'})",
         "QD_API_Server.restoreConfiguration(): no objectidentifier in argument"},
        {"s.mergeConfiguration({objectidentifier: 'a'})",
         "QD_API_Server.mergeConfiguration(): no version in argument"},
        {"s.removeConfiguration('a')",
         "QD_API_Server.removeConfiguration(): argument must be an Object"},
        {"s.removeConfiguration({objectidentifier: 'a'})",
         "QD_API_Server.removeConfiguration(): no version in argument"},
        {"s.endProgress()", "QD_API_Server.endProgress(): argument must be an Object"},
        {"s.endProgress({})", "QD_API_Server.endProgress(): no progressidentifier in argument"},
        {"s.getProgress(1)", "QD_API_Server.getProgress(): argument must be an Object"},
        {"s.getProgress({})", "QD_API_Server.getProgress(): no 'progressidentifier' in argument"},
        // the six argument states of setProgress
        {"s.setProgress()", "QD_API_Server.setProgress(): argument must be an Object"},
        {"s.setProgress({progress: o})",
         "QD_API_Server.setProgress(): no 'progressidentifier' in argument"},
        {"s.setProgress({progressidentifier: 'x', progress: 'p'})",
         "QD_API_Server.setProgress(): no 'progress' in argument"},
        {"s.setProgress({progressidentifier: 'x'})",
         "QD_API_Server.setProgress(): no 'progress' in argument"},
        {"s.setProgress({progressidentifier: 'x', progress: {}})",
         "QD_API_Server.setProgress(): 'progress' must be of type QD_API_Object"},
        {"s.setProgress({progressidentifier: 'x', progress: null})",
         "QD_API_Server.setProgress(): 'progress' must be of type QD_API_Object"},
        {"s.setProgress({progressidentifier: 'x', progress: o, progressmessage: o})",
         "QD_API_Server.setProgress(): 'progressmessage' must be of type QD_API_Error"},
        {"s.setProgress({progressidentifier: 'x', progress: o, progressmessage: null})",
         "QD_API_Server.setProgress(): 'progressmessage' must be of type QD_API_Error"},
        {"s.setProgress({progressidentifier: 'x', progress: o, progresserror: null})",
         "QD_API_Server.setProgress(): 'progresserror' must be of type QD_API_Error"},
        // html
        {"s.html()", "QD_API_Server.html(): argument must be an Object"},
        {"s.html(null)", "QD_API_Server.html(): argument must be an Object"},
        {"s.html('0x1')", "QD_API_Server.html(): argument must be an Object"},
        {"s.html({})", "QD_API_Server.html(): no objectidentifier in argument"},
        {"s.html({objectidentifier: 1})", "QD_API_Server.html(): no objectidentifier in argument"},
        // every method checks `this`, html and the argument-less ones too
        {"s.html.call({}, {objectidentifier: 'a'})",
         "QD_API_Server.html(): this is no QD_API_Server"},
        {"QD_API_Server.prototype.qdStat()", "QD_API_Server.qdStat(): this is no QD_API_Server"},
        {"s.startProgress.call(o)", "QD_API_Server.startProgress(): this is no QD_API_Server"},
        {"s.serverList.call(null)", "QD_API_Server.serverlist(): this is no QD_API_Server"},
        {"s.setProgress.call(p, {})", "QD_API_Server.setProgress(): this is no QD_API_Server"},
    };
    for (const auto& c : cases) {
        // The full text is compared, since the messages are what a script sees; a changed quote or
        // a changed case in a method name fails here.
        EXPECT_EQ(thrown(c.call), c.message) << c.call;
        EXPECT_TRUE(api.calls().empty()) << c.call;
        // Each row starts with an empty recording, so one wrongly sent request is blamed on its
        // own row only.
        api.clearCalls();
    }
}

// A result that cannot be built (here: a setter on Object.prototype that
// throws for one property of the result) is a script error naming the method.
TEST_F(ServerTest, ResultsThatCannotBeBuilt) {
    // Each row names the result property whose creation is made to fail. html appears twice, with
    // bodyattributes and head, so that a failure at different properties of the same result is
    // covered. The message for serverList uses the spelling serverlist.
    const struct {
        const char* property;
        const char* call;
        const char* message;
    } cases[] = {
        {"error", "s.setProgress({progressidentifier: 'x', progress: o})",
         "QD_API_Server.setProgress(): could not create response object"},
        {"progressidentifier", "s.startProgress()",
         "QD_API_Server.startProgress(): could not create response object"},
        {"objects", "s.serverList()",
         "QD_API_Server.serverlist(): could not create response object"},
        {"systemidx", "s.info()", "QD_API_Server.info(): could not create response object"},
        {"progressmessage", "s.getProgress({progressidentifier: 'x'})",
         "QD_API_Server.getProgress(): could not create response object"},
        {"bodyattributes", "s.html({objectidentifier: 'x'})",
         "QD_API_Server.html(): could not create response object"},
        {"head", "s.html({objectidentifier: 'x'})",
         "QD_API_Server.html(): could not create response object"},
    };
    for (const auto& c : cases) {
        // The setter is inherited by ordinary objects, so giving a new result this property runs
        // it and it throws. configurable is needed, as the property could not be deleted again
        // without it. The closing 0 makes the script end in a plain number instead of the
        // prototype object.
        ASSERT_TRUE(run(std::string("Object.defineProperty(Object.prototype, '") + c.property +
                        "', {set: function () { throw 'no'; }, configurable: true}); 0"));
        // The script must see the method's own message, not the 'no' that the setter threw.
        EXPECT_EQ(thrown(c.call), c.message) << c.property;
        // Without the delete the setter would stay for the next rows; the one for error would
        // break them all, because error is the first property of their results.
        ASSERT_TRUE(run(std::string("delete Object.prototype['") + c.property + "']; 0"));
    }
    // html fetches its page with the content operation, so that is the one to fail. The result
    // with the empty parts is then built on another path than the rows above used, and it must
    // report the same error.
    api.failNext(Op::content, RecordingAPI::reason(50001, 7));  // the error path of html
    ASSERT_TRUE(
        run("Object.defineProperty(Object.prototype, 'doctype',"
            " {set: function () { throw 'no'; }, configurable: true}); 0"));
    EXPECT_EQ(thrown("s.html({objectidentifier: 'x'})"),
              "QD_API_Server.html(): could not create response object");
}

// The information methods need no argument object: anything that is none
// asks the server with an empty selector.
TEST_F(ServerTest, InformationMethodsTakeAnyArgument) {
    // The names serve twice: as the script method to call and as the operation name expected in
    // the recording.
    const char* methods[] = {"qdStat", "dcStat",   "dbStat", "ftStat",
                             "user",   "userlist", "info",   "serverList"};
    for (const char* method : methods) {
        // The argument is script text, so the empty string gives a call without any argument.
        for (const char* argument : {"", "null", "'x'", "{}", "5"}) {
            api.clearCalls();
            const std::string call = std::string("s.") + method + "(" + argument + ")";
            // The first key is enough here, since all these results begin with error; the complete
            // shapes are checked in InformationResults.
            EXPECT_EQ(evalBytes("Object.keys(" + call + ")[0]"), "error") << call;
            // ASSERT, because the next line takes the first name and there must be one; exactly
            // one request may go out per call.
            ASSERT_EQ(api.calls().size(), 1u) << call;
            EXPECT_EQ(api.names()[0], method) << call;
        }
    }
    // An argument object is optional but is used when there is one, with the usual cleaning: the
    // number and the second Title go, and the rest is sorted.
    ASSERT_TRUE(run("s.info({attributeselector: ['Title', 5, 'Title', 'Author']})"));
    EXPECT_EQ(joined(api.input<Op::info>().attributeSelector), "Author,Title");
    // An undefined selector means an empty one. The loop's last clear left just a serverList call
    // behind, so input finds the two calls made here.
    ASSERT_TRUE(
        run("s.ftStat({attributeselector: undefined}); s.qdStat({attributeselector: ['A']})"));
    EXPECT_EQ(api.input<Op::ftStat>().attributeSelector.count(), 0);
    EXPECT_EQ(joined(api.input<Op::qdStat>().attributeSelector), "A");
    // The length of a script function is its declared number of parameters. qdStat and info show 0
    // although they read an optional argument, and startProgress shows 1 although it ignores what
    // it is given.
    EXPECT_EQ(evalBytes("[s.qdStat.length, s.info.length, s.serverList.length, s.html.length,"
                        " s.startProgress.length].join()"),
              "0,0,1,1,1");
}

// Shows how native sets and objects look from the script, and which methods answer with one object
// and which with a list.
TEST_F(ServerTest, InformationResults) {
    QD_API_info_Out info;
    info.typeinfo.insert(QD_API_Attribute(QD_API_String("Title"), QD_API_String("String")));
    // Inserted as en, de and expected as de|en: the script array follows the sorted order of the
    // set, not the order of insertion.
    info.languages.insert(QD_API_String("en"));
    info.languages.insert(QD_API_String("de"));
    info.customidx.insert(QD_API_String("Price"));
    // The native fixedidx reaches the script under the name systemidx; customidx keeps its name.
    info.fixedidx.insert(QD_API_String("Name"));
    info.fixedidx.insert(QD_API_String("Author"));
    api.respond<Op::info>(info);
    // Array.isArray makes sure that the script gets a real array and not just something with a
    // length.
    EXPECT_EQ(evalBytes("var r = s.info(); Object.keys(r).join() + ' ' + r.typeinfo.Title + ' ' +"
                        " Array.isArray(r.languages) + ' ' + r.languages.join('|') + ' ' +"
                        " r.customidx.join('|') + ' ' + r.systemidx.join('|')"),
              "error,typeinfo,languages,customidx,systemidx String true de|en Price Author|Name");

    // After a failure objects is still an array, with length 0, so a loop over it needs no test of
    // its own.
    api.failNext(Op::serverList, RecordingAPI::reason(50001, 12));
    EXPECT_EQ(evalBytes("var l = s.serverList(); Object.keys(l).join() + ' ' + l.error.error() +"
                        " ' ' + l.objects.length"),
              "error,objects true 0");
    // These five describe one thing and return object; userlist below returns objects.
    for (const char* method : {"qdStat", "dcStat", "dbStat", "ftStat", "user"})
        EXPECT_EQ(evalBytes(std::string("Object.keys(s.") + method + "()).join()"), "error,object")
            << method;
    EXPECT_EQ(evalBytes("Object.keys(s.userlist()).join()"), "error,objects");
}

TEST_F(ServerTest, AnchorNavigationReadsItsProperties) {
    // The results go into script variables that outlive this run and are looked at in the last
    // expectation. The second srcsOfDst has a number as objectquery.
    ASSERT_TRUE(
        run("var a = {objectidentifier: 'anc', objectquery: 'Q', attributeselector: ['B', 'A']};"
            "var r1 = s.dstOfSrcAnchor(a), r2 = s.objectByAnchor(a), r3 = s.srcsOfDst(a);"
            "s.srcsOfDst({objectidentifier: 'd', objectquery: 5});"));
    // srcsOfDst stands here twice because the script calls it twice; the indexes 0 and 1 below
    // refer to these two.
    EXPECT_EQ(api.names(), (std::vector<std::string>{"dstOfSrcAnchor", "objectByAnchor",
                                                     "srcsOfDst", "srcsOfDst"}));
    EXPECT_EQ(bytes(api.input<Op::dstOfSrcAnchor>().objectIdentifier), "anc");
    EXPECT_EQ(joined(api.input<Op::objectByAnchor>().attributeSelector), "A,B");
    EXPECT_EQ(bytes(api.input<Op::srcsOfDst>(0).objectQuery), "Q");
    // The query 5 is not a string, so it is sent as empty and is neither converted nor refused.
    EXPECT_EQ(bytes(api.input<Op::srcsOfDst>(1).objectQuery), "");
    // Each inner key array turns into a comma list when the outer join makes text of it. Only
    // srcsOfDst can have several answers and returns objects.
    EXPECT_EQ(evalBytes("[Object.keys(r1), Object.keys(r2), Object.keys(r3)].join(' ')"),
              "error,object error,object error,objects");
}

TEST_F(ServerTest, LinkCopyMoveLockReadTheirProperties) {
    // The result of copy is kept in c for the check of its shape further down; the unlock has a
    // number as objectquery and no mode.
    ASSERT_TRUE(
        run("s.link({objectidentifier: 'a', destinationparentidentifier: 'd'});"
            "var c = s.copy({objectidentifier: 'a', destinationparentidentifier: 'd',"
            " attributeselector: ['Z', 'Y']});"
            "s.move({objectidentifier: 'a', destinationparentidentifier: 'd',"
            " sourceparentidentifier: 's'});"
            "s.lock({objectidentifier: 'a', mode: 2, objectquery: 'q'});"
            "s.unlock({objectidentifier: 'a', objectquery: 7});"));
    EXPECT_EQ(bytes(api.input<Op::link>().destinationParentIdentifier), "d");
    EXPECT_EQ(joined(api.input<Op::copy>().attributeSelector), "Y,Z");
    // Source and destination parent are checked one by one with different values, so that mixing
    // them up would be noticed.
    EXPECT_EQ(bytes(api.input<Op::move>().sourceParentIdentifier), "s");
    EXPECT_EQ(bytes(api.input<Op::move>().destinationParentIdentifier), "d");
    EXPECT_EQ(api.input<Op::lock>().mode, 2);
    EXPECT_EQ(bytes(api.input<Op::lock>().objectQuery), "q");
    // A missing mode is sent as 0, just as the invalid ones in the loop below are.
    EXPECT_EQ(api.input<Op::unlock>().mode, 0);
    EXPECT_EQ(bytes(api.input<Op::unlock>().objectQuery), "");
    EXPECT_EQ(evalBytes("Object.keys(c).join()"), "error,object");
    // None of these values is converted: 2.5 does not become 2, '2' is not parsed and true does
    // not become 1. last is used since the lock with mode 2 and those of earlier rounds are still
    // recorded.
    for (const char* mode : {"2.5", "'2'", "true"}) {
        ASSERT_TRUE(run(std::string("s.lock({objectidentifier: 'a', mode: ") + mode + "})"));
        EXPECT_EQ(api.last<Op::lock>()->mode, 0) << mode;
    }
    // One argument object holds the properties that any of the four requires; lock and unlock must
    // not mind the parents they have no use for. As nothing but error comes back, a script has to
    // ask for the object itself if it wants to see the change.
    for (const char* method : {"link", "move", "lock", "unlock"})
        EXPECT_EQ(evalBytes(std::string("Object.keys(s.") + method +
                            "({objectidentifier: 'a', destinationparentidentifier: 'd',"
                            " sourceparentidentifier: 's'})).join()"),
                  "error")
            << method;
}

TEST_F(ServerTest, ReplaceSharesTheContentAndCopiesTheObjects) {
    // The first call gives each property in its proper type. The second gives strings for
    // parameters and content, which are ignored, where null would be an error.
    ASSERT_TRUE(
        run("var c = new QD_API_Content('abcdef');"
            "var r = s.replace({objectidentifier: 'a', parameters: p, object: o, content: c,"
            " mode: 3, attributeselector: ['T']});"
            "s.replace({objectidentifier: 'b', parameters: 'x', object: o, content: 'text'});"));
    const QD_API_replace_In& full = api.input<Op::replace>(0);
    EXPECT_EQ(bytes(full.objectIdentifier), "a");
    EXPECT_EQ(valueOf(full.parameters, "Hint"), "H");
    EXPECT_EQ(valueOf(full.object, "Title"), "T");
    EXPECT_EQ(full.mode, 3);
    EXPECT_EQ(joined(full.attributeSelector), "T");
    // Copied because the recorded input is const. The copy reads from the same stream as the
    // script's c.
    QD_API_Content shared = full.content;
    char buffer[8];
    EXPECT_EQ(shared.read(buffer, 4), 4);  // what the operation reads is gone for the script
    // Four of the six bytes of 'abcdef' are gone, so the script gets "ef". A content that is to be
    // sent twice can therefore not be passed twice without a thought for its position.
    EXPECT_EQ(evalBytes("c.read(-1)"), "ef");
    const QD_API_replace_In& bare = api.input<Op::replace>(1);
    EXPECT_EQ(bare.parameters.count(), 0);
    EXPECT_EQ(bare.mode, 0);
    // A content of the wrong primitive type leaves the input without any stream, which is not the
    // same as a stream with no bytes.
    EXPECT_FALSE(bare.content.hasStream_());

    // The failure must arrive with both of its numbers, 50001 and 96, and the result still has an
    // object property.
    api.failNext(Op::replace, RecordingAPI::reason(50001, 96));
    EXPECT_EQ(evalBytes("var f = s.replace({objectidentifier: 'a', object: o});"
                        "Object.keys(f).join() + ' ' + f.error.isSuchError(50001, 96)"),
              "error,object true");
}

// Required and optional properties of the version methods, and the order
// of reading that decides which error a script sees.
TEST_F(ServerTest, VersionMethodsReadTheirProperties) {
    // Only what each method needs is given, plus some values of the wrong type: a number as
    // comment, a number as version and a fraction as mode. All eight calls must pass without an
    // error, which is in itself the check that these properties are optional there.
    ASSERT_TRUE(
        run("s.history({objectidentifier: 'h', objectquery: 'q', attributeselector: ['A']});"
            "s.revert({objectidentifier: 'r', version: '1', mode: 4, objectquery: 'q'});"
            "s.checkOut({objectidentifier: 'co'});"
            "s.checkIn({objectidentifier: 'ci', comment: 5, version: '2', mode: 1,"
            " objectquery: 'q'});"
            "s.linkVersion({objectidentifier: 'l', destinationparentidentifier: 'd'});"
            "s.removeVersion({objectidentifier: 'rv', version: '3', mode: 1.5});"
            "s.freeVersion({objectidentifier: 'f', version: 3});"
            "s.setCommittedVersion({objectidentifier: 'sc', version: '4',"
            " attributeselector: ['B']});"));
    EXPECT_EQ(bytes(api.input<Op::history>().objectQuery), "q");
    EXPECT_EQ(joined(api.input<Op::history>().attributeSelector), "A");
    EXPECT_EQ(bytes(api.input<Op::revert>().version), "1");
    EXPECT_EQ(api.input<Op::revert>().mode, 4);
    EXPECT_EQ(bytes(api.input<Op::revert>().objectQuery), "q");
    // checkOut works without a version and sends an empty one; revert, in contrast, throws when
    // the version is missing.
    EXPECT_EQ(bytes(api.input<Op::checkOut>().version), "");
    EXPECT_EQ(api.input<Op::checkOut>().mode, 0);
    // The comment was the number 5. It is optional, so a wrong type counts as absent and nothing
    // is thrown.
    EXPECT_EQ(bytes(api.input<Op::checkIn>().comment), "");
    EXPECT_EQ(bytes(api.input<Op::checkIn>().version), "2");
    EXPECT_EQ(api.input<Op::checkIn>().mode, 1);
    // linkVersion requires the destination parent but not the version, which goes out empty.
    EXPECT_EQ(bytes(api.input<Op::linkVersion>().version), "");
    // The mode 1.5 is no whole number and falls back to 0 instead of being cut to 1.
    EXPECT_EQ(api.input<Op::removeVersion>().mode, 0);
    // freeVersion takes the number 3 for a missing version and sends an empty one. For
    // removeVersion the same value is an error, because there the version is required.
    EXPECT_EQ(bytes(api.input<Op::freeVersion>().version), "");
    EXPECT_EQ(bytes(api.input<Op::setCommittedVersion>().version), "4");
    EXPECT_EQ(joined(api.input<Op::setCommittedVersion>().attributeSelector), "B");

    // The shapes follow what an operation can return: history gives a list, revert nothing but its
    // error, the other two a single object.
    EXPECT_EQ(evalBytes("[Object.keys(s.history({objectidentifier: 'h'})),"
                        " Object.keys(s.revert({objectidentifier: 'r', version: 'v'})),"
                        " Object.keys(s.freeVersion({objectidentifier: 'f'})),"
                        " Object.keys(s.setCommittedVersion({objectidentifier: 'f'}))].join(' ')"),
              "error,objects error error,object error,object");
}

TEST_F(ServerTest, InsertAndReplaceVersionReadEveryKind) {
    // The first insertVersion has every property but objectidentifier, the second has that one and
    // a number as comment. The replaceVersion call adds a string as content and a string as mode.
    ASSERT_TRUE(
        run("var c = new QD_API_Content('v');"
            "s.insertVersion({parameters: p, object: o, content: c, mode: 2,"
            " attributeselector: ['S'], comment: 'new', version: '1.1'});"
            "s.insertVersion({objectidentifier: 'doc', object: o, version: '1.2', comment: 9});"
            "var r = s.replaceVersion({objectidentifier: 'doc', object: o, version: '1.3',"
            " content: 'not content', mode: '1'});"));
    const QD_API_insertVersion_In& first = api.input<Op::insertVersion>(0);
    // insertVersion does not require an objectidentifier; without one it sends an empty string.
    // For replaceVersion its absence is an error.
    EXPECT_EQ(bytes(first.objectIdentifier), "");
    EXPECT_EQ(valueOf(first.parameters, "Hint"), "H");
    EXPECT_EQ(valueOf(first.object, "Title"), "T");
    // The mode and the texts after it come from properties that the script wrote in another order
    // than the method reads them; the order inside the argument object makes no difference.
    EXPECT_EQ(first.mode, 2);
    EXPECT_EQ(joined(first.attributeSelector), "S");
    EXPECT_EQ(bytes(first.comment), "new");
    EXPECT_EQ(bytes(first.version), "1.1");
    const QD_API_insertVersion_In& second = api.input<Op::insertVersion>(1);
    EXPECT_EQ(bytes(second.objectIdentifier), "doc");
    // The comment 9 is ignored, just as in checkIn.
    EXPECT_EQ(bytes(second.comment), "");
    const QD_API_replaceVersion_In& replaced = api.input<Op::replaceVersion>();
    EXPECT_EQ(bytes(replaced.version), "1.3");
    // The mode '1' is a string and gives 0, and the content that is a string leaves the input
    // without a stream.
    EXPECT_EQ(replaced.mode, 0);
    EXPECT_FALSE(replaced.content.hasStream_());
    // replaceVersion hands back the object next to the error, as replace does.
    EXPECT_EQ(evalBytes("Object.keys(r).join()"), "error,object");
}

// Three of these methods return a progress identifier, which a script needs for the progress
// calls; the test follows it from the prepared answer into the script.
TEST_F(ServerTest, ConfigurationMethods) {
    QD_API_saveConfiguration_Out saved;
    // The explicit length keeps the NUL and the q behind it. The script must then see a string of
    // length 3, which shows that the identifier is not cut at the NUL on its way.
    saved.progressIdentifier = QD_API_String("p\0q", 3);
    api.respond<Op::saveConfiguration>(saved);
    QD_API_restoreConfiguration_Out restored;
    restored.progressIdentifier = QD_API_String("r1");
    api.respond<Op::restoreConfiguration>(restored);
    // The parts are joined with blanks, in this order: the keys for save, the length of its
    // identifier, the type and text of the identifier for restore, then the keys for merge, remove
    // and history. merge has no prepared answer and still shows progressidentifier; save is the
    // one that returns an object as well.
    EXPECT_EQ(
        evalBytes("var v = s.saveConfiguration({objectidentifier: 'a', comment: 4,"
                  " version: 'v1', mode: 1.5, attributeselector: ['N']});"
                  "var r = s.restoreConfiguration({objectidentifier: 'a', version: 'v1'});"
                  "var m = s.mergeConfiguration({objectidentifier: 'a', version: 'v1',"
                  " mode: 2});"
                  "[Object.keys(v), v.progressidentifier.length, typeof r.progressidentifier,"
                  " r.progressidentifier, Object.keys(m),"
                  " Object.keys(s.removeConfiguration({objectidentifier: 'a', version: 'v'})),"
                  " Object.keys(s.configurationHistory({objectidentifier: 'a'}))].join(' ')"),
        "error,object,progressidentifier 3 string r1 error,progressidentifier error "
        "error,objects");
    const QD_API_saveConfiguration_In& save = api.input<Op::saveConfiguration>();
    // The comment 4 and the mode 1.5 are of the wrong kind and optional, so they are sent as empty
    // and 0; the version is required and arrives unchanged.
    EXPECT_EQ(bytes(save.comment), "");
    EXPECT_EQ(save.mode, 0);
    EXPECT_EQ(bytes(save.version), "v1");
    EXPECT_EQ(joined(save.attributeSelector), "N");
    EXPECT_EQ(api.input<Op::restoreConfiguration>().mode, 0);
    EXPECT_EQ(api.input<Op::mergeConfiguration>().mode, 2);
    EXPECT_EQ(bytes(api.input<Op::removeConfiguration>().version), "v");
}

TEST_F(ServerTest, ProgressMethods) {
    QD_API_startProgress_Out started;
    // The quotes belong to the identifier. It has to reach the script with them, since the script
    // hands back exactly this text later.
    started.progressIdentifier = QD_API_String("\"17\"");
    // The answer has to hold for all four calls of the loop; respond would serve just the first.
    api.respondAlways<Op::startProgress>(started);
    // startProgress ignores its argument altogether, so a wrong type, null and an unrelated
    // property are as good as nothing.
    for (const char* call : {"s.startProgress()", "s.startProgress(5)", "s.startProgress(null)",
                             "s.startProgress({progressidentifier: 3})"})
        EXPECT_EQ(evalBytes("var t = " + std::string(call) +
                            "; Object.keys(t).join() + ' ' + t.progressidentifier"),
                  "error,progressidentifier \"17\"")
            << call;
    EXPECT_EQ(api.count(Op::startProgress), 4u);

    // A message and an error travel as the QD_API_Error objects they are;
    // values that are no object are ignored.
    api.failNext(Op::object, RecordingAPI::reason(50001, 7));
    // A failed object call supplies a genuine QD_API_Error, as setProgress takes no other object
    // for its message and error. The two calls use it once as the error and once as the message,
    // each time with a primitive in the other place.
    ASSERT_TRUE(
        run("var failed = s.object({objectidentifier: 'x'}).error;"
            "var progress = new QD_API_Object(); progress.Done = '40';"
            "var set = s.setProgress({progressidentifier: 'p1', progress: progress,"
            " progressmessage: 'text', progresserror: failed});"
            "s.setProgress({progressidentifier: 'p2', progress: progress,"
            " progressmessage: failed, progresserror: 5});"
            "s.endProgress({progressidentifier: 'p1'});"));
    const QD_API_setProgress_In& first = api.input<Op::setProgress>(0);
    EXPECT_EQ(bytes(first.progressIdentifier), "p1");
    EXPECT_EQ(valueOf(first.progress, "Done"), "40");
    // The string 'text' was no QD_API_Error but also no object, so the message stays empty; null
    // or another object in its place would have been refused.
    EXPECT_EQ(first.progressMessage.count(), 0);
    // Both numbers of the earlier failure are still there, so the error was passed on whole and
    // not reduced to a flag or a text.
    EXPECT_TRUE(first.progressError.isSuchError(50001, 7));
    const QD_API_setProgress_In& second = api.input<Op::setProgress>(1);
    // The mirror image of the first call: now the message holds the failure and the error is
    // empty, which shows that the two are not mixed up.
    EXPECT_TRUE(second.progressMessage.isSuchError(50001, 7));
    EXPECT_EQ(second.progressError.count(), 0);
    EXPECT_EQ(bytes(api.input<Op::endProgress>().progressIdentifier), "p1");
    EXPECT_EQ(evalBytes("Object.keys(set).join()"), "error");

    QD_API_getProgress_Out got;
    got.progress.insert(QD_API_Attribute(QD_API_String("Done"), QD_API_String("40")));
    // The text "half" has to come back as the quote of the first reason.
    got.progressMessage = RecordingAPI::reason(50001, 3, "half", 1);
    api.respond<Op::getProgress>(got);
    // progressmessage must be a QD_API_Error that the script can index, not a string. The key list
    // shows that a result of getProgress has error for the call itself and no separate property
    // for a progress error.
    EXPECT_EQ(evalBytes("var g = s.getProgress({progressidentifier: 'p1'});"
                        "Object.keys(g).join() + ' ' + g.progress.Done + ' ' +"
                        " (g.progressmessage instanceof QD_API_Error) + ' ' +"
                        " g.progressmessage[0].quote"),
              "error,progress,progressmessage 40 true half");
    EXPECT_EQ(bytes(api.input<Op::getProgress>().progressIdentifier), "p1");
}

// html over the stand-in: the parts of a page, mode 1 always, the failures
// as four empty strings.
class HtmlTest : public ServerTest {
  protected:
    // The next content() answers the bytes.
    void serve(const std::string& page) {
        // The page travels through a script literal, so the content is created just as a script
        // would create it. A failed ASSERT leaves only serve and not the test that called it; the
        // test goes on and then fails at its own expectation.
        ASSERT_TRUE(run("var page = new QD_API_Content(" + literal(page) + ");"));
        JS::RootedValue value(cx);
        ASSERT_TRUE(JS_GetProperty(cx, *global, "page", &value));
        // The content is copied out of the script object into the answer, and the answer is used
        // by the next content operation, which is the one that html sends.
        QD_API_content_Out out;
        out.content = *QDJS_Content::unwrap(value);
        api.respond<Op::content>(out);
    }
    static std::string literal(const std::string& text) {
        std::string out = "'";
        for (char c : text) {
            // The backslash goes in front and the character itself is appended at the end of the
            // loop: it's becomes 'it\'s'.
            if (c == '\'' || c == '\\') out += '\\';
            // A raw line feed would end the literal with a syntax error, so it is written as an
            // escape, and continue keeps the raw one from being appended too. A carriage return is
            // copied as it is, so pages given to serve have to use line feeds.
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        return out + "'";
    }
    // The result's parts as "head|doctype|body|bodyattributes|<reasons>".
    std::string html(const char* argument =
                         "{objectidentifier: 'doc', mode: 7,"
                         " attributeselector: 'x'}") {
        // The text starts with the key list, followed by the four parts and the number of reasons
        // in the error. h is a script global, so a test can look at h.error after the call. The
        // default argument has a mode of 7 and a selector that other methods would refuse; html
        // must take no notice of either.
        return evalBytes(std::string("var h = s.html(") + argument +
                         "); [Object.keys(h).join(), h.head, h.doctype, h.body, h.bodyattributes,"
                         " h.error.length].join('|')");
    }
};

TEST_F(HtmlTest, SplitsThePage) {
    // The page has a head, a body with one quoted and one unquoted attribute, and line feeds
    // between the tags, where they belong to no part.
    serve(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n<HTML><HEAD>\n"
        "<TITLE>Manual</TITLE>\n</HEAD>\n<BODY BGCOLOR=\"#ffffff\" TEXT=black>\n"
        "<H1>Intro</H1>\n</BODY></HTML>\n");
    // The line feeds inside head and body are kept, those between the parts are gone. Doctype and
    // attributes are put together anew: the doctype is expected without the HTML inside its quoted
    // identifier, TEXT=black gets quotes, and a blank follows each attribute, also the last one.
    EXPECT_EQ(html(),
              "error,head,doctype,body,bodyattributes|\n<TITLE>Manual</TITLE>\n|"
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD 3.2//EN\">|\n<H1>Intro</H1>\n|"
              "BGCOLOR=\"#ffffff\" TEXT=\"black\" |0");
    const QD_API_content_In& in = api.input<Op::content>();
    EXPECT_EQ(bytes(in.objectIdentifier), "doc");
    EXPECT_EQ(in.mode, 1);  // the argument's mode is not read
}

TEST_F(HtmlTest, PlainTextAndBodyWithoutEndTag) {
    // Text without any tag is not taken for a body: the four parts stay empty, and this is no
    // error.
    serve("just text, no tags");
    EXPECT_EQ(html(), "error,head,doctype,body,bodyattributes|||||0");
    // The body has no end tag, so it runs up to the closing html tag. The open <p> inside it is
    // left as it is and is not completed.
    serve("<html><body>up to the end<p>x</html>");
    EXPECT_EQ(html(), "error,head,doctype,body,bodyattributes|||up to the end<p>x||0");
}

TEST_F(HtmlTest, FailuresGiveEmptyPartsAndWarningsAreDropped) {
    // First way to fail: the operation itself. The keys are the same as for a page, the parts are
    // empty strings and the error has one reason.
    api.failNext(Op::content, RecordingAPI::reason(50001, 7));
    EXPECT_EQ(html("{objectidentifier: 'gone'}"), "error,head,doctype,body,bodyattributes|||||1");
    // html stored its result in the global h, so the reason can be checked here without a second
    // request.
    EXPECT_EQ(evalBytes("h.error.isSuchError(50001, 7)"), "true");

    // A content whose own error fails the read.
    QD_API_content_Out unreadable;
    // Second way to fail: the operation succeeds, but the content stands for a file that does not
    // exist, so the error shows up only when html reads it. The script must get it in the same
    // form as a failed operation.
    unreadable.content = QD_API_Content(QD_API_Content::File(), QD_API_String("/nonexistent/x"));
    api.respond<Op::content>(unreadable);
    EXPECT_EQ(html(), "error,head,doctype,body,bodyattributes|||||1");
    EXPECT_EQ(evalBytes("h.error.error()"), "true");

    // A success without a stream is an empty page, not a crash.
    EXPECT_EQ(html(), "error,head,doctype,body,bodyattributes|||||0");

    // A warning of the operation does not reach the script.
    ASSERT_TRUE(run("var w = new QD_API_Content('<body>kept</body>');"));
    JS::RootedValue value(cx);
    ASSERT_TRUE(JS_GetProperty(cx, *global, "w", &value));
    QD_API_content_Out warned;
    // The answer carries a reason and a usable content together. html must go by whether the
    // operation failed, not by whether there is any reason, or it would drop the page.
    warned.error = RecordingAPI::reason(50001, 5, "note", 1);
    warned.content = *QDJS_Content::unwrap(value);
    api.respond<Op::content>(warned);
    // The body is there and the count of reasons is 0, so the script cannot tell this page from
    // one without a warning.
    EXPECT_EQ(html(), "error,head,doctype,body,bodyattributes|||kept||0");
}

}  // namespace
