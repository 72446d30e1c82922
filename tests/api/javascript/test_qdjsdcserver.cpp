// QD_DC_API_Server against the loopback test server's native module with
// one shared store that holds document classes: scripts in scripts/ run on
// a fresh server each and give "ok" or what went wrong; the server's log
// shows which requests the routing through the classes made.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "storeserver_fixture.h"
#include "support/dcclassrecords.h"

namespace {

// 0x500 the class collection with Titled and Folder (dcclassrecords.h). 0x510 "home"
// holds the collection 0x520 "box" (a Folder), which holds the document
// 0x521 "letter" and the collection 0x522 "tray", and the collection 0x540
// "crate" with the document 0x541 "note" and the collection 0x542 "bin",
// and 0x550 "chest" made like crate (0x551 "card", 0x552 "tin"); 0x530
// "shelf" is an empty collection. 0x560 is the collection of temporary
// objects that the removal of an instance moves it through first. The
// Folders 0x570 "ring" and 0x571 "loop" hold each other and nothing else
// holds them. The system user admin (password "secret") may change Author.
const std::string kStore = std::string(R"json({
  "records": {)json") + qdtest::DC_CLASS_RECORDS +
                           R"json(,
    "0x510": ["Type=Document", "GOid=0x7f000001 0x00000510", "DocumentType=collection",
              "Name=home"],
    "0x520": ["Type=Document", "GOid=0x7f000001 0x00000520", "DocumentType=collection",
              "Name=box", "QD_DC_InstanceOf=Folder", "DC_title=Letters", "DC_size=1",
              "QD_EffectiveAccess=WRITE_ACCESS"],
    "0x521": ["Type=Document", "GOid=0x7f000001 0x00000521", "DocumentType=text",
              "MimeType=text/plain", "Name=letter", "QD_EffectiveAccess=WRITE_ACCESS"],
    "0x522": ["Type=Document", "GOid=0x7f000001 0x00000522", "DocumentType=collection",
              "Name=tray", "QD_EffectiveAccess=WRITE_ACCESS"],
    "0x530": ["Type=Document", "GOid=0x7f000001 0x00000530", "DocumentType=collection",
              "Name=shelf"],
    "0x540": ["Type=Document", "GOid=0x7f000001 0x00000540", "DocumentType=collection",
              "Name=crate"],
    "0x541": ["Type=Document", "GOid=0x7f000001 0x00000541", "DocumentType=text",
              "MimeType=text/plain", "Name=note"],
    "0x542": ["Type=Document", "GOid=0x7f000001 0x00000542", "DocumentType=collection",
              "Name=bin"],
    "0x550": ["Type=Document", "GOid=0x7f000001 0x00000550", "DocumentType=collection",
              "Name=chest"],
    "0x551": ["Type=Document", "GOid=0x7f000001 0x00000551", "DocumentType=text",
              "MimeType=text/plain", "Name=card"],
    "0x552": ["Type=Document", "GOid=0x7f000001 0x00000552", "DocumentType=collection",
              "Name=tin"],
    "0x560": ["Type=Document", "GOid=0x7f000001 0x00000560", "DocumentType=collection",
              "Name=qd_temporary_objects"],
    "0x570": ["Type=Document", "GOid=0x7f000001 0x00000570", "DocumentType=collection",
              "Name=ring", "Title=en:Ring", "QD_DC_InstanceOf=Folder", "DC_title=Ring",
              "DC_size=1", "QD_EffectiveAccess=WRITE_ACCESS"],
    "0x571": ["Type=Document", "GOid=0x7f000001 0x00000571", "DocumentType=collection",
              "Name=loop", "Title=en:Loop", "QD_DC_InstanceOf=Folder", "DC_title=Loop",
              "DC_size=1", "QD_EffectiveAccess=WRITE_ACCESS"]
  },
  "collections": {"0x500": ["0x501", "0x502"], "0x501": [], "0x502": [],
                  "0x510": ["0x520", "0x540", "0x550"], "0x520": ["0x521", "0x522"], "0x522": [],
                  "0x530": [], "0x540": ["0x541", "0x542"], "0x542": [],
                  "0x550": ["0x551", "0x552"], "0x552": [], "0x560": [],
                  "0x570": ["0x571"], "0x571": ["0x570"]},
  "documents": ["0x521", "0x541", "0x551"],
  "id-map": {"0x7f000001 0x00000500": "0x500", "0x7f000001 0x00000501": "0x501",
             "0x7f000001 0x00000502": "0x502", "0x7f000001 0x00000510": "0x510",
             "0x7f000001 0x00000520": "0x520", "0x7f000001 0x00000521": "0x521",
             "0x7f000001 0x00000530": "0x530", "0x7f000001 0x00000540": "0x540",
             "0x7f000001 0x00000541": "0x541", "0x7f000001 0x00000522": "0x522",
             "0x7f000001 0x00000542": "0x542", "0x7f000001 0x00000550": "0x550",
             "0x7f000001 0x00000551": "0x551", "0x7f000001 0x00000552": "0x552",
             "0x7f000001 0x00000560": "0x560", "0x7f000001 0x00000570": "0x570",
             "0x7f000001 0x00000571": "0x571"}
})json";

class DCServerTest : public qdtest::StoreServerTest {
  protected:
    void SetUp() override { startStoreServer(kStore.c_str(), {"--system-user", "admin:secret"}); }

    // One step of a script: its value, and the types of the requests the
    // server received meanwhile ("81"), with the object for those that name
    // one first ("47:0x521").
    std::string step(const std::string& expression, std::vector<std::string>& requests) {
        const size_t before = server_->events("request", 0).size();
        const std::string value = evalBytes(expression);
        requests.clear();
        const std::vector<std::string> all = server_->events("request", 0);
        for (size_t i = before; i < all.size(); ++i) {
            const std::string type = TestServer::field(all[i], "type");
            // Greeting, identification and farewell belong to connections
            // the collector may close at any time.
            if (type != "24" && type != "25" && type != "26") requests.push_back(request(all[i]));
        }
        return value;
    }

    static std::string request(const std::string& line) {
        const std::string type = TestServer::field(line, "type");
        if (type != "47" && type != "48" && type != "37") return type;
        // The object id, the first argument, is little-endian.
        const std::string hex = TestServer::field(line, "arguments");
        unsigned long id = 0;
        for (int byte = 3; byte >= 0; --byte)
            id = id * 256 + std::stoul(hex.substr(static_cast<size_t>(byte) * 2, 2), nullptr, 16);
        char text[32];
        std::snprintf(text, sizeof text, "%s:0x%lx", type.c_str(), id);
        return text;
    }

    // The requests of one type among those of a step.
    static std::vector<std::string> only(const std::vector<std::string>& requests,
                                         const std::string& type) {
        std::vector<std::string> out;
        for (const std::string& r : requests)
            if (r.compare(0, type.size() + 1, type + ":") == 0 || r == type) out.push_back(r);
        return out;
    }
};

// Every error of the script classes, and nothing sent for any of them: the
// server sees the three connections the script opens (greeting 25 and
// identification 24 each) and no other request.
TEST_F(DCServerTest, MalformedAndHostileCallsAreScriptErrors) {
    EXPECT_EQ(runScript("dcserver_errors.js"), "ok");
    std::vector<std::string> types;
    for (const std::string& line : server_->events("request", 0))
        types.push_back(TestServer::field(line, "type"));
    EXPECT_EQ(types, (std::vector<std::string>{"25", "24", "25", "24", "25", "24"}));
}

TEST_F(DCServerTest, OwnMethodsAndPointers) {
    EXPECT_EQ(runScript("dcserver_values.js"), "ok");
    // The Authors that the system user set reached the server, the second
    // in place of the first.
    std::vector<std::string> changes;
    for (const std::string& line : server_->events("change", 0))
        changes.push_back(TestServer::field(line, "command"));
    // (The log shows the command's line breaks escaped.)
    const auto first = std::find(changes.begin(), changes.end(), "\\nadd Author=me");
    EXPECT_NE(first, changes.end());
    EXPECT_NE(std::find(first, changes.end(), "\\nrem Author=me\\nadd Author=you"), changes.end());
}

// Each forwarded operation reaches the server once, after the layer has
// read the instance and its class; raw, the same call sends exactly what a
// plain QD_API_Server sends.
TEST_F(DCServerTest, ForwardersSendTheOperationOnceAndRawSwitchesRoutingOff) {
    ASSERT_EQ(runScript("dcserver_routing.js"), "ok");
    // The layer reads the classes on first use: after that, a routed call
    // reads only its instance besides the operation.
    std::vector<std::string> first;
    EXPECT_EQ(step("navigate(s, false, 'children', 'shelf')", first), "");
    EXPECT_EQ(step("navigate(s, false, 'children', 'box')", first), "letter,tray");
    const struct {
        const char* operation;
        const char* object;
        const char* names;
    } cases[] = {{"children", "box", "letter,tray"},
                 {"children", "crate", "bin,note"},
                 {"children", "home", "box,chest,crate"}};
    for (const auto& c : cases) {
        const std::string args = std::string("'") + c.operation + "', '" + c.object + "')";
        std::vector<std::string> plain;
        std::vector<std::string> raw;
        std::vector<std::string> routed;
        EXPECT_EQ(step("navigate(p, false, " + args, plain), c.names);
        EXPECT_EQ(step("navigate(s, true, " + args, raw), c.names);
        EXPECT_EQ(step("navigate(s, false, " + args, routed), c.names);
        EXPECT_EQ(raw, plain) << args;

        ASSERT_GT(routed.size(), plain.size()) << args;
        // The routed call ends with the plain call's requests, sent once.
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), routed.end() - plain.size())) << args;
        // Before it, the layer only reads the instance (map its id, fetch it).
        EXPECT_EQ(std::vector<std::string>(routed.begin(), routed.end() - plain.size()),
                  (std::vector<std::string>{"43", "79"}))
            << args;
    }
}

// Move, copy and link run through the classes and reach the server as the
// client's own requests, once.
TEST_F(DCServerTest, MoveCopyAndLinkThroughTheClasses) {
    ASSERT_EQ(runScript("dcserver_routing.js"), "ok");
    std::vector<std::string> requests;
    EXPECT_EQ(step("move('note', 'crate', 'shelf')", requests), "ok");
    EXPECT_EQ(only(requests, "22").size(), 1u);
    EXPECT_EQ(evalBytes("members('shelf') + '/' + members('crate')"), "note/bin");
    const std::vector<std::string> moves = server_->events("move", 0);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(TestServer::field(moves[0], "source"), std::to_string(0x540));
    EXPECT_EQ(TestServer::field(moves[0], "target"), std::to_string(0x530));

    EXPECT_EQ(step("copy('letter', 'shelf')", requests), "letter");
    EXPECT_EQ(only(requests, "58").size(), 1u);
    EXPECT_EQ(evalBytes("members('shelf') + '/' + members('box')"), "letter,note/letter,tray");

    // A link of a collection and of a document: raw, the three requests of
    // the client; routed, the same after the reads of the instances
    // concerned.
    const struct {
        const char* object;
        const char* target;
    } links[] = {{"bin", "shelf"}, {"card", "crate"}};
    for (const auto& link : links) {
        const std::string call = std::string("link('") + link.object + "', '" + link.target + "')";
        std::vector<std::string> raw;
        EXPECT_EQ(step("s.raw = true; var r = " + call + "; s.raw = false; r", raw), "ok") << call;
        EXPECT_EQ(evalBytes("outcome(p.remove({objectidentifier: ids." + std::string(link.object) +
                            ", parentidentifier: ids." + link.target + "}), 'unlink')"),
                  "ok");
        EXPECT_EQ(step(call, requests), "ok") << call;
        ASSERT_GE(requests.size(), raw.size()) << call;
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), requests.end() - raw.size())) << call;
        for (auto read = requests.begin(); read != requests.end() - raw.size(); ++read)
            EXPECT_TRUE(*read == "43" || *read == "79") << *read;
    }
    EXPECT_EQ(evalBytes("members('shelf') + '/' + members('crate') + '/' + members('chest')"),
              "bin,letter,note/bin,card/card,tin");
}

// A recursive lock through the classes sends the lock for the members
// only, the collection itself never; raw, the client's own recursion locks
// the collection too.
TEST_F(DCServerTest, RecursiveLockSkipsTheCollectionItself) {
    ASSERT_EQ(runScript("dcserver_routing.js"), "ok");
    std::vector<std::string> requests;
    EXPECT_EQ(step("lock(false, 'box', 1)", requests), "ok");
    EXPECT_EQ(only(requests, "47"), (std::vector<std::string>{"47:0x521"}));
    EXPECT_EQ(step("lock(true, 'crate', 1)", requests), "ok");
    const std::vector<std::string> raw = only(requests, "47");
    EXPECT_NE(std::find(raw.begin(), raw.end(), "47:0x540"), raw.end());
    EXPECT_NE(std::find(raw.begin(), raw.end(), "47:0x541"), raw.end());
    // Without recursion the collection itself is locked, once.
    EXPECT_EQ(step("lock(false, 'shelf', 0)", requests), "ok");
    EXPECT_EQ(only(requests, "47"), (std::vector<std::string>{"47:0x530"}));
}

// The unlinks (moves into no collection) the server received, as
// "[ids] from source", and how many moves went elsewhere.
struct Moves {
    std::vector<std::string> unlinked;
    size_t others = 0;
};

Moves movesSince(TestServer& server, size_t first) {
    Moves moves;
    const std::vector<std::string> all = server.events("move", 0);
    for (size_t i = first; i < all.size(); ++i) {
        if (TestServer::field(all[i], "target") == "0")
            moves.unlinked.push_back(TestServer::field(all[i], "ids") + " from " +
                                     TestServer::field(all[i], "source"));
        else
            ++moves.others;
    }
    return moves;
}

// Removing a collection through the classes removes its members (which have
// no other parent) through their classes before the collection itself, each
// after a trial move through the temporary collection and back; raw, the
// client's own removal runs.
TEST_F(DCServerTest, RemoveThroughTheClassesTakesTheMembersFirst) {
    ASSERT_EQ(runScript("dcserver_routing.js"), "ok");
    std::vector<std::string> requests;
    EXPECT_EQ(step("remove(false, 'box', 'home')", requests), "ok");
    const Moves routed = movesSince(*server_, 0);
    EXPECT_EQ(routed.unlinked, (std::vector<std::string>{"[1314] from 1312", "[1313] from 1312",
                                                         "[1312] from 1296"}));
    EXPECT_EQ(routed.others, 6u);
    EXPECT_EQ(evalBytes("members('home')"), "chest,crate");

    // Raw, the removal of crate sends what a plain QD_API_Server sends for
    // chest, a collection made alike.
    std::vector<std::string> raw;
    std::vector<std::string> plain;
    EXPECT_EQ(step("remove(true, 'crate', 'home')", raw), "ok");
    EXPECT_EQ(step("outcome(p.remove({objectidentifier: ids.chest, parentidentifier: ids.home}),"
                   " 'plain')",
                   plain),
              "ok");
    EXPECT_EQ(raw, plain);
    EXPECT_EQ(evalBytes("members('home')"), "");
}

// A document leaves its collection with one unlink, whichever way the
// removal goes: plain, raw or through its class.
TEST_F(DCServerTest, RemovingADocumentUnlinksIt) {
    ASSERT_EQ(runScript("dcserver_routing.js"), "ok");
    const struct {
        const char* call;
        const char* unlinked;
        const char* parent;
        const char* left;
    } cases[] = {
        {"outcome(p.remove({objectidentifier: ids.letter, parentidentifier: ids.box}), 'plain')",
         "[1313] from 1312", "box", "tray"},
        {"remove(true, 'note', 'crate')", "[1345] from 1344", "crate", "bin"},
        {"remove(false, 'card', 'chest')", "[1361] from 1360", "chest", "tin"},
    };
    for (const auto& c : cases) {
        const size_t before = server_->events("move", 0).size();
        EXPECT_EQ(evalBytes(c.call), "ok") << c.call;
        EXPECT_EQ(movesSince(*server_, before).unlinked, std::vector<std::string>{c.unlinked})
            << c.call;
        EXPECT_EQ(evalBytes(std::string("members('") + c.parent + "')"), c.left) << c.call;
    }
}

// Two Folders that hold each other, each the other's only parent: a
// recursive lock and a remove through the classes end, tell of the way
// back to where they began once (a warning of the recursive walks), and
// handle each instance once.
TEST_F(DCServerTest, LockAndRemoveThroughTheClassesEndOnACollectionCycle) {
    ASSERT_EQ(runScript("dcserver_routing.js"), "ok");
    evalBytes(
        "ids.ring = '0x7f000001 0x00000570';"
        "ids.loop = '0x7f000001 0x00000571';"
        "function walked(result) {"
        "    var out = [];"
        "    for (var i = 0; i < result.error.length; ++i)"
        "        if (result.error[i].type != 2)"
        "            out.push(result.error[i].type + ' ' + result.error[i].source + ':' +"
        "                     result.error[i].code + ' ' + result.error[i].quote);"
        "    return (result.error.error() ? 'failed' : 'ok') + ' [' + out.join('; ') + ']';"
        "}");
    std::vector<std::string> requests;
    EXPECT_EQ(step("walked(s.lock({objectidentifier: ids.ring, mode: 1}))", requests),
              "ok [1 20000:14 0x7f000001 0x00000570]");
    // Collections are not locked themselves, and there is no other member.
    EXPECT_TRUE(only(requests, "47").empty());

    const size_t movesBefore = server_->events("move", 0).size();
    EXPECT_EQ(step("walked(s.remove({objectidentifier: ids.ring, parentidentifier: ids.loop}))",
                   requests),
              "ok [1 20000:14 0x7f000001 0x00000570]");
    // Each instance leaves its parent once (loop after its trial move
    // through the temporary collection and back); ring, which has lost its
    // last parent then, is deleted, once.
    const Moves moves = movesSince(*server_, movesBefore);
    std::vector<std::string> unlinked = moves.unlinked;
    std::sort(unlinked.begin(), unlinked.end());
    EXPECT_EQ(unlinked, (std::vector<std::string>{"[1392] from 1393", "[1393] from 1392"}));
    EXPECT_EQ(moves.others, 2u);
    EXPECT_EQ(only(requests, "37"), (std::vector<std::string>{"37:0x570"}));
    EXPECT_EQ(evalBytes("members('ring') + '/' + members('loop')"), "/");
}

}  // namespace
