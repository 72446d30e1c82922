/*
 * Tests the order in which QD_RecursiveCallback walks a tree of collections and how the answers of
 * its callbacks change it. TreeAPI serves object and children requests from maps and notes them in
 * calls; Logger is the walker with its callbacks filled in, logging and answering from tables. The
 * fixture joins the two over a small tree; a test alters the tree or the answers, calls recurse
 * and compares the log. The last tests add cycles and a walk inside a walk to check how entered
 * collections are marked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/tools/qd_recursivecallback.h"
#include "api/cplusplus/unimplemented_api.h"

namespace {

// A small server in memory: objects by id, each collection with its members
// in order. Failing ids answer every request with an error.
class TreeAPI : public UnimplementedAPI {
  public:
    // Name and GOid both equal the id, so log entries and lookups use the same word. Adding an id
    // again replaces its text and members, which tests use to change the fixture's tree.
    void add(const std::string& id, const std::string& text,
             const std::vector<std::string>& members = {}) {
        texts[id] = "GOid=" + id + "\nName=" + id + "\n" + text;
        this->members[id] = members;
    }

    QD_API_object_Out object(const QD_API_object_In& in) override {
        const std::string id = in.objectIdentifier.string();
        calls.push_back("object " + id);
        QD_API_object_Out out;
        if (failing.count(id) || !texts.count(id)) {
            out.error = QD_API_Error(QD_API_String("no such object"));
            return out;
        }
        out.object = QD_API_Object(QD_Private_Object(RString(texts[id].c_str())));
        return out;
    }

    QD_API_children_Out children(const QD_API_children_In& in) override {
        const std::string id = in.objectIdentifier.string();
        // The query tells the two requests apart: this exact text asks for sub-collections, and
        // any other counts as a request for all members.
        const bool subsOnly = in.objectQuery.compare("DocumentType=collection") == 0;
        calls.push_back(std::string(subsOnly ? "subs " : "members ") + id);
        QD_API_children_Out out;
        if (failing.count(id + (subsOnly ? "/subs" : "/members"))) {
            out.error = QD_API_Error(QD_API_String("children failed"));
            return out;
        }
        for (const std::string& member : members[id]) {
            // operator[] puts in an empty text for a member that was not added, so add members
            // before a walk lists them.
            QD_Private_Object object(RString(texts[member].c_str()));
            RString type;
            if (subsOnly && !(object.value("DocumentType", type) && type == "collection")) continue;
            out.objects.insert(QD_API_Object(object));
        }
        return out;
    }

    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::string>> members;
    // A plain id makes object() fail. For children() the key is the id with /subs or /members,
    // such as A/subs, which fails just one of the two requests.
    std::set<std::string> failing;
};

// An object without a name, such as the empty one, shows as - in the log.
std::string nameOf(const QD_API_Object& object) {
    QD_API_String name("-");
    object.value("Name", name);
    return name.string();
}

// Logs every callback; answers from tables keyed by member name.
class Logger : public QD_RecursiveCallback {
  public:
    Logger(QD_API* api, std::vector<std::string>& log) : QD_RecursiveCallback(api, ""), log(log) {}

    int prepareCollection(const QD_API_Object& c, const QD_API_Object& sub) override {
        log.push_back("prepare " + nameOf(c) + " " + nameOf(sub));
        return prepareAnswers.count(nameOf(sub)) ? prepareAnswers[nameOf(sub)] : 0;
    }
    int finishCollection(const QD_API_Object& c, const QD_API_Object& sub) override {
        log.push_back("finish " + nameOf(c) + " " + nameOf(sub));
        return 0;
    }
    int execute(const QD_API_Object& c, const QD_API_Object& member) override {
        log.push_back("execute " + nameOf(c) + " " + nameOf(member));
        return executeAnswers.count(nameOf(member)) ? executeAnswers[nameOf(member)] : 0;
    }
    bool handleError(const QD_API_Error& error) override {
        // The last reason, warnings included.
        QD_API_Reason reason;
        error.reason(error.count() - 1, reason);
        log.push_back(std::string("error ") + reason.quote().string());
        kinds.push_back(std::to_string(reason.type()) + " " + std::to_string(reason.source()) +
                        ":" + std::to_string(reason.code()));
        return handleAnswer;
    }

    std::vector<std::string>& log;
    // "type source:code" of each reason handed to handleError.
    std::vector<std::string> kinds;
    // A name not listed is answered with 0, which lets the walk descend; 1 keeps it out of the
    // sub-collection, though finishCollection is still called.
    std::map<std::string, int> prepareAnswers;
    // 0 goes on and 1 stops. The tests use 7 as a value outside the contract.
    std::map<std::string, int> executeAnswers;
    // true gives up the step that failed; false carries on with what there is, as the failed root
    // lookup shows.
    bool handleAnswer = true;
};

const char kCollection[] = "DocumentType=collection\n";

// root holds the collections A and B and the document D; A holds a1, B holds b1.
struct Fixture : testing::Test {
    // api and log come before walker because walker keeps a reference to log and is built with a
    // pointer to api; members are destroyed in reverse order, so both outlive it.
    TreeAPI api;
    std::vector<std::string> log;
    Logger walker{&api, log};
    Fixture() {
        api.add("root", kCollection, {"A", "B", "D"});
        api.add("A", kCollection, {"a1"});
        api.add("B", kCollection, {"b1"});
        api.add("D", "DocumentType=text\n");
        api.add("a1", "DocumentType=text\n");
        api.add("b1", "DocumentType=text\n");
    }
    int walk(const char* id = "root") { return walker.recurse(id, QD_API_Object()); }
};

using Walk = Fixture;

}  // namespace

TEST_F(Walk, DocumentRootIsExecutedWithTheGivenParent) {
    QD_API_Object parent(QD_Private_Object(RString("Name=P\n")));
    walker.executeAnswers["D"] = 1;
    EXPECT_EQ(walker.recurse("D", parent), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"execute P D"}));
    // A root that is not a collection goes straight to execute, whose answer recurse returns, and
    // no children are requested.
    EXPECT_EQ(api.calls, (std::vector<std::string>{"object D"}));
}

TEST_F(Walk, FailedRootLookupIsReported) {
    EXPECT_EQ(walk("missing"), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"error no such object"}));
    walker.handleAnswer = false;  // go on: the member callback gets the empty object
    log.clear();
    EXPECT_EQ(walk("missing"), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"error no such object", "execute - -"}));
}

TEST_F(Walk, EmptyCollection) {
    api.add("empty", kCollection);
    EXPECT_EQ(walk("empty"), 0);
    EXPECT_TRUE(log.empty());
    // Both requests are sent even though the first finds nothing, and the root itself gets no
    // prepare or finish call.
    EXPECT_EQ(api.calls, (std::vector<std::string>{"object empty", "subs empty", "members empty"}));
}

// A sub-collection shows up twice: prepare and finish enclose its own content, and later execute
// gets it as a member of its parent.
TEST_F(Walk, SubCollectionsBeforeMembers) {
    EXPECT_EQ(walk(), 0);
    EXPECT_EQ(log,
              (std::vector<std::string>{"prepare root A", "execute A a1", "finish root A",
                                        "prepare root B", "execute B b1", "finish root B",
                                        "execute root A", "execute root B", "execute root D"}));
}

TEST_F(Walk, ServerCollectionsAndPreparedSkipsAreNotDescended) {
    api.add("A", std::string(kCollection) + "CollectionType=ServColl\n", {"a1"});
    walker.prepareAnswers["B"] = 1;
    walk();
    EXPECT_EQ(log, (std::vector<std::string>{"prepare root A", "finish root A", "prepare root B",
                                             "finish root B", "execute root A", "execute root B",
                                             "execute root D"}));
}

TEST_F(Walk, StopInRootMembers) {
    walker.executeAnswers["A"] = 1;
    EXPECT_EQ(walk(), 1);
    EXPECT_EQ(log.back(), "execute root A");
}

TEST_F(Walk, StopInsideSubCollectionEndsTheParentLevel) {
    walker.executeAnswers["a1"] = 1;
    // A stop below the root level comes back as 0, while a stop among the root's own members gives
    // 1. finish is not called for A, and B is not prepared.
    EXPECT_EQ(walk(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare root A", "execute A a1"}));
    EXPECT_EQ(api.calls.back(), "members root");  // still asked, not handed over
}

// As handleError answers true, A is given up together with its members and a1 is not executed.
// finish is still called for A, and the walk goes on to B.
TEST_F(Walk, FailedSubCollectionRequest) {
    api.failing.insert("A/subs");
    EXPECT_EQ(walk(), 0);
    EXPECT_EQ(log,
              (std::vector<std::string>{"prepare root A", "error children failed", "finish root A",
                                        "prepare root B", "execute B b1", "finish root B",
                                        "execute root A", "execute root B", "execute root D"}));
}

TEST_F(Walk, UnknownExecuteAnswerIsAnErrorNotALoop) {
    walker.executeAnswers["D"] = 7;
    // The odd value is reported through handleError and then ends the walk like a stop.
    EXPECT_EQ(walk(), 1);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "execute root D");
    EXPECT_EQ(log.back(), "error execute() returned unhandled value");
}

// Unlike execute, prepareCollection ends the process on an answer it does not know.
TEST_F(Walk, ContractViolationsOfTheOtherCallbacks) {
    walker.prepareAnswers["A"] = 2;
    EXPECT_DEATH(walk(), "prepareCollection\\(\\) returned unhandled value");
}

// root holds A, A holds C and a1, and C holds A and root again: the walk
// descends into each collection once and reports each way back once, as a
// warning of the recursive walks naming the collection's GOid; handleError's
// answer does not stop the walk then. A second walk starts afresh.
TEST_F(Walk, ACollectionCycleIsDescendedOnceAndEachWayBackReportedOnce) {
    api.add("A", kCollection, {"C", "a1"});
    api.add("C", kCollection, {"A", "root"});
    // root, A and C are marked on the way down. C then meets A and root, which get prepare, error
    // and finish without a descent, but are still executed as members of C.
    const std::vector<std::string> expected = {
        "prepare root A", "prepare A C",   "prepare C A",    "error A",        "finish C A",
        "prepare C root", "error root",    "finish C root",  "execute C A",    "execute C root",
        "finish A C",     "execute A C",   "execute A a1",   "finish root A",  "prepare root B",
        "execute B b1",   "finish root B", "execute root A", "execute root B", "execute root D"};
    for (int round = 0; round < 2; ++round) {
        log.clear();
        walker.kinds.clear();
        EXPECT_EQ(walk(), 0);
        EXPECT_EQ(log, expected) << round;
        EXPECT_EQ(walker.kinds, (std::vector<std::string>{"1 20000:14", "1 20000:14"}));
    }
}

// A collection that holds itself, met through two of its members' ways.
TEST_F(Walk, ACollectionInItselfIsReportedOnce) {
    api.add("A", kCollection, {"A", "a1"});
    api.add("B", kCollection, {"A"});
    walk();
    // Marks last for the whole walk, not just the current path: A is reported inside itself, and
    // meeting it again through B adds neither a report nor a descent.
    EXPECT_EQ(std::count(log.begin(), log.end(), "error A"), 1) << ::testing::PrintToString(log);
    EXPECT_EQ(std::count(log.begin(), log.end(), "execute A a1"), 1);
    EXPECT_EQ(std::count(api.calls.begin(), api.calls.end(), "subs A"), 1);
}

// A walk started from inside a callback of the same walker (here the
// preparation of B walks the collection N first) must leave the outer
// walk's marks alone: A, entered before B, is met again through B and
// reported, not walked a second time.
TEST_F(Walk, AWalkStartedFromACallbackKeepsTheOuterWalksMarks) {
    struct Nesting : Logger {
        using Logger::Logger;
        int prepareCollection(const QD_API_Object& c, const QD_API_Object& sub) override {
            // nested limits this to one inner walk. It runs before Logger logs the call, so
            // "execute N n1" comes ahead of "prepare root B".
            if (nameOf(sub) == "B" && !nested) {
                nested = true;
                recurse("N", QD_API_Object());
            }
            return Logger::prepareCollection(c, sub);
        }
        bool nested = false;
    };
    api.add("B", kCollection, {"A", "b1"});
    api.add("N", kCollection, {"n1"});
    api.add("n1", "DocumentType=text\n");
    Nesting nesting(&api, log);
    EXPECT_EQ(nesting.recurse("root", QD_API_Object()), 0);
    EXPECT_EQ(
        log, (std::vector<std::string>{"prepare root A", "execute A a1", "finish root A",
                                       "execute N n1", "prepare root B", "prepare B A", "error A",
                                       "finish B A", "execute B A", "execute B b1", "finish root B",
                                       "execute root A", "execute root B", "execute root D"}));
    // If the inner walk had cleared the mark of A, its sub-collections would be requested a second
    // time through B.
    EXPECT_EQ(std::count(api.calls.begin(), api.calls.end(), "subs A"), 1);
}
