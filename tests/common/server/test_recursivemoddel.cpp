// Recursive remove, lock, unlock and change over the native test server: which
// request each object gets, the reasons, progress and the approver.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/server/nativestage.h"
#include "common/server/recursivemoddel.h"

namespace {

constexpr int RMD = RecursiveModDel::SOURCE;

class Progress : public ModDelProgress {
  public:
    void setValue(float v, int flag) override {
        steps.push_back(v - value_);
        value_ = v;
        EXPECT_EQ(flag, 1);
    }
    float value() override { return value_; }
    bool stopRequested() override { return false; }
    std::vector<float> steps;

  private:
    float value_ = 0;
};

class Approver : public ModDelApprover {
  public:
    std::map<std::string, int> answers;  // by Name value; 1 otherwise
    int approve(const RString& record, const ObjectID&) override {
        const std::string text = str(record);
        for (const auto& [name, answer] : answers)
            if (text.find("Name=" + name + "\n") != std::string::npos) return answer;
        return 1;
    }
};

class Handler : public ModDelHandler {
  public:
    explicit Handler(ModDelApprover& approver) : ModDelHandler(approver) {}
    void removed(const ObjectID& id, const ObjectID& parent) override {
        news.push_back(hexId(id) + " from " + hexId(parent));
    }
    std::vector<std::string> news;
};

// The default store: 0x100 holds 0x101, 0x102, 0x103; 0x103 holds 0x102
// and 0x104.
TEST(RecursiveModDelTest, RemoveUnlinksFromTheGivenParentOrDeletes) {
    struct Case {
        uint32_t id, parent;
        bool everywhere;
        int request;  // 22 unlink, 37 delete
        std::string news;
    } cases[] = {
        {0x102, 0x103, false, 22, "0x00000102 from 0x00000103"},  // two parents
        {0x102, 0x103, true, 37, "0x00000102 from 0x00000000"},
        {0x101, 0x100, false, 22, "0x00000101 from 0x00000100"},  // its only parent
    };
    for (const Case& c : cases) {
        NativeStage stage(752);
        ASSERT_TRUE(stage.ok());
        Approver approver;
        Handler handler(approver);
        EXPECT_TRUE(RecursiveModDel::remove(stage.stub(), c.id, c.parent, "", c.everywhere, false,
                                            nullptr, 1.0f, &handler));
        const std::vector<int> types = stage.types();
        EXPECT_EQ(types.back(), c.request) << hexId(c.id);
        EXPECT_EQ(handler.news, std::vector<std::string>{c.news});
        RString record;
        EXPECT_EQ(stage.stub().GetObject(c.id, record), c.request == 22);
    }
}

TEST(RecursiveModDelTest, SeveralParentsAndNoGivenParentIsAnError) {
    NativeStage stage(752);
    ASSERT_TRUE(stage.ok());
    EXPECT_TRUE(RecursiveModDel::remove(stage.stub(), 0x102, ObjectID(), "", false, false, nullptr,
                                        1.0f, nullptr));
    EXPECT_EQ(NativeStage::reasons(RMD), std::vector<Reason>{error(RMD, 12, " SUB ")});
    const std::vector<int> types = stage.types();
    EXPECT_EQ(std::count(types.begin(), types.end(), 22), 0);
}

TEST(RecursiveModDelTest, RemoteDocumentsGoThroughTheirDummy) {
    // 0x750 and 0x751 are remote and in no collection; their local dummies
    // 0x730 and 0x731 sit in 0x100, found by RemoteID or by GOid (the first
    // id a query finds is taken).
    const char* const REMOTE = R"({"records": {
        "0x750": ["Type=Document", "DocumentType=text", "Name=r", "RemoteID=far-1"],
        "0x751": ["Type=Document", "DocumentType=text", "Name=s", "Serv=far",
                  "GOid=0x00000009 0x00000751"],
        "0x730": ["Type=Document", "DocumentType=text", "RemoteID=far-1"],
        "0x731": ["Type=Document", "DocumentType=text", "RemoteID=0x00000009 0x00000751"]},
        "documents": ["0x750", "0x751", "0x730", "0x731"],
        "collections": {"0x100": ["0x101", "0x730", "0x731"]}})";
    for (uint32_t id : {0x750u, 0x751u}) {
        NativeStage stage(752, REMOTE);
        ASSERT_TRUE(stage.ok());
        EXPECT_TRUE(RecursiveModDel::remove(stage.stub(), id, 0x100, "", false, false, nullptr,
                                            1.0f, nullptr));
        const std::vector<std::string> moves = stage.logged("move");
        ASSERT_EQ(moves.size(), 1u);
        const std::string dummy = std::to_string(id - 0x20);
        EXPECT_NE(moves[0].find("\"ids\": [" + dummy + "]"), std::string::npos) << moves[0];
        EXPECT_NE(moves[0].find("\"source\": 256"), std::string::npos);
    }
}

TEST(RecursiveModDelTest, LockWalksChildrenFirstAndProgressSumsToTheSpan) {
    // 0x103 holds two documents; 0x104 refuses to be locked.
    NativeStage stage(752, R"({"refuse-lock": ["0x104"]})");
    ASSERT_TRUE(stage.ok());
    Progress progress;
    EXPECT_TRUE(RecursiveModDel::lock(stage.stub(), 0x103, "", &progress, 1.0f, nullptr));
    ASSERT_EQ(progress.steps.size(), 3u);
    float sum = 0;
    for (float step : progress.steps) {
        EXPECT_FLOAT_EQ(step, 1.0f / 3);
        sum += step;
    }
    EXPECT_FLOAT_EQ(sum, 1.0f);
    EXPECT_EQ(NativeStage::reasons(),
              (std::vector<Reason>{notice(RMD, 8, " SUB "), notice(RMD, 8, " c "), warning(1, 19),
                                   warning(RMD, 9, " c "), notice(RMD, 8, " Sub ")}));
    const std::vector<int> types = stage.types();
    EXPECT_EQ(std::count(types.begin(), types.end(), 47), 3);
}

TEST(RecursiveModDelTest, ChangeSendsItsTextToEveryObjectOfTheTree) {
    NativeStage stage(752);
    ASSERT_TRUE(stage.ok());
    Progress progress;
    EXPECT_TRUE(RecursiveModDel::change(stage.stub(), 0x103, "add Keywords=moved", "", &progress,
                                        1.0f, nullptr));
    EXPECT_EQ(progress.steps.size(), 3u);
    EXPECT_EQ(NativeStage::reasons(),
              (std::vector<Reason>{notice(RMD, 1, " SUB "), notice(RMD, 1, " c "),
                                   notice(RMD, 1, " Sub ")}));
    for (const ObjectID id : {ObjectID(0x102), ObjectID(0x103), ObjectID(0x104)}) {
        RString record;
        ASSERT_TRUE(stage.stub().GetObject(id, record));
        EXPECT_NE(str(record).find("Keywords=moved\n"), std::string::npos) << str(record);
    }
    RString untouched;
    ASSERT_TRUE(stage.stub().GetObject(0x101, untouched));
    EXPECT_EQ(str(untouched).find("Keywords=moved"), std::string::npos);
}

TEST(RecursiveModDelTest, ApproverSkipsOrEndsTheWalk) {
    {
        NativeStage stage(752);
        ASSERT_TRUE(stage.ok());
        Approver approver;
        approver.answers["SUB"] = 2;  // leave it, go on
        EXPECT_TRUE(RecursiveModDel::unlock(stage.stub(), 0x103, "", nullptr, 1.0f, &approver));
        const std::vector<int> types = stage.types();
        EXPECT_EQ(std::count(types.begin(), types.end(), 48), 2);
        EXPECT_EQ(NativeStage::reasons(RMD).size(), 5u);  // 3 notices, a pair for 0x103
    }
    {
        NativeStage stage(752);
        ASSERT_TRUE(stage.ok());
        Approver approver;
        approver.answers["SUB"] = 0;  // end here: nothing above is touched
        EXPECT_TRUE(RecursiveModDel::lock(stage.stub(), 0x103, "", nullptr, 1.0f, &approver));
        const std::vector<int> types = stage.types();
        EXPECT_EQ(std::count(types.begin(), types.end(), 47), 0);
        EXPECT_EQ(NativeStage::reasons(RMD), std::vector<Reason>{notice(RMD, 8, " SUB ")});
    }
}

TEST(RecursiveModDelTest, WhatCannotBeReadIsNotRemoved) {
    // The children of the collection 0x103, or the parents of the document
    // 0x101, cannot be read: the object stays, and the server's refusal
    // comes before the warning.
    const struct {
        const char* fixture;
        ObjectID id;
        const char* quote;
    } cases[] = {{R"({"hide-children": ["0x103"]})", 0x103, " Sub "},
                 {R"({"hide-parents": ["0x101"]})", 0x101, " a "}};
    for (const auto& c : cases) {
        NativeStage stage(752, c.fixture);
        ASSERT_TRUE(stage.ok());
        EXPECT_TRUE(RecursiveModDel::remove(stage.stub(), c.id, 0x100, "", false, false, nullptr,
                                            1.0f, nullptr));
        EXPECT_EQ(NativeStage::reasons(),
                  (std::vector<Reason>{warning(1, 8), warning(RMD, 13, c.quote)}))
            << c.fixture;
        const std::vector<int> types = stage.types();
        for (int request : {22, 23, 37})
            EXPECT_EQ(std::count(types.begin(), types.end(), request), 0) << c.fixture;
    }

    // 0x201 in 0x101 links to 0x740, which is in no collection and has no
    // other link: it goes with the anchors, unless its parents are unknown.
    const char* const LINKED = R"({"records": {
        "0x201": ["Type=Anchor", "TAnchor=Src", "Dest=0x00000740"],
        "0x740": ["Type=Document", "DocumentType=text"]},
        "documents": ["0x740"], "anchors": {"0x201": ["0x101", "0x740"]}%s})";
    for (bool hidden : {false, true}) {
        char fixture[512];
        std::snprintf(fixture, sizeof fixture, LINKED,
                      hidden ? ", \"hide-parents\": [\"0x740\"]" : "");
        NativeStage linked(752, fixture);
        ASSERT_TRUE(linked.ok());
        EXPECT_TRUE(RecursiveModDel::removeAnchors(linked.stub(), 0x101, nullptr));
        RString record;
        EXPECT_EQ(linked.stub().GetObject(0x740, record), hidden);
    }
}

// A cycle of n collections 0x300.. ("c0".."c2"): each holds the next and a
// document of its own (0x310.., "d0".."d2"); with outside, the collection
// 0x3f0 "top" holds c0 too, which then has two parents.
std::string cycleFixture(int n, bool outside) {
    std::string records, collections, documents;
    for (int i = 0; i < n; ++i) {
        const std::string c = hexId(0x300 + i), d = hexId(0x310 + i),
                          next = hexId(0x300 + (i + 1) % n);
        const std::string index = std::to_string(i);
        records += "\"" + c + "\": [\"Type=Document\", \"DocumentType=collection\", \"Name=c" +
                   index + "\"], \"" + d +
                   "\": [\"Type=Document\", \"DocumentType=text\", \"Name=d" + index + "\"], ";
        collections += "\"" + c + "\": [\"" + next + "\", \"" + d + "\"], ";
        documents += std::string(i ? ", " : "") + "\"" + d + "\"";
    }
    collections += outside ? "\"0x3f0\": [\"0x300\"]" : "\"0x3f0\": []";
    records += "\"0x3f0\": [\"Type=Document\", \"DocumentType=collection\", \"Name=top\"]";
    return "{\"records\": {" + records + "}, \"collections\": {" + collections +
           "}, \"documents\": [" + documents + "]}";
}

// The objects named by the first argument of the requests of a type.
std::vector<std::string> requestedIds(NativeStage& stage, int type) {
    std::vector<std::string> out;
    for (const std::string& line : stage.logged("request")) {
        if (TestServer::field(line, "type") != std::to_string(type)) continue;
        const std::string hex = TestServer::field(line, "arguments");
        uint32_t id = 0;
        for (int byte = 3; byte >= 0; --byte)
            id = id * 256 + uint32_t(std::stoul(hex.substr(size_t(byte) * 2, 2), nullptr, 16));
        out.push_back(hexId(id));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The collections and documents of a cycle of n.
std::vector<std::string> cycleIds(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), {hexId(0x300 + i), hexId(0x310 + i)});
    std::sort(out.begin(), out.end());
    return out;
}

// Lock, unlock and change from c0 reach every object of the cycle once,
// whether c0 has one parent or two; the way back to c0 is reported once.
TEST(RecursiveModDelTest, ModifyWalksEndOnACollectionCycle) {
    const struct {
        const char* name;
        int type;  // the request of each object
        std::function<bool(OdStub&)> walk;
    } walks[] = {
        {"lock", 47,
         [](OdStub& stub) {
             return RecursiveModDel::lock(stub, 0x300, "", nullptr, 1.0f, nullptr);
         }},
        {"unlock", 48,
         [](OdStub& stub) {
             // What is unlocked was locked first.
             RecursiveModDel::lock(stub, 0x300, "", nullptr, 1.0f, nullptr);
             NativeStage::clearReasons();
             return RecursiveModDel::unlock(stub, 0x300, "", nullptr, 1.0f, nullptr);
         }},
        {"change", 27,
         [](OdStub& stub) {
             return RecursiveModDel::change(stub, 0x300, "add Keywords=k", "", nullptr, 1.0f,
                                            nullptr);
         }},
    };
    for (const auto& walk : walks) {
        for (int n : {2, 3}) {
            for (bool outside : {false, true}) {
                SCOPED_TRACE(std::string(walk.name) + " cycle of " + std::to_string(n) +
                             (outside ? ", two parents" : ", one parent"));
                NativeStage stage(752, cycleFixture(n, outside));
                ASSERT_TRUE(stage.ok());
                EXPECT_TRUE(walk.walk(stage.stub()));
                std::vector<Reason> warnings;
                for (const Reason& r : NativeStage::reasons())
                    if (r.type != UniversalErrorEntry::MESSAGE) warnings.push_back(r);
                EXPECT_EQ(warnings, std::vector<Reason>{warning(RMD, 14, " c0 ")});
                EXPECT_EQ(requestedIds(stage, walk.type), cycleIds(n));
            }
        }
    }
}

// Remove of c0 from a parent: along a cycle every object leaves the parent
// the walk came from once, and c0 its given parent; deleted everywhere,
// each object is deleted once. c0 with a second parent only leaves the
// given one, and the cycle is not walked.
TEST(RecursiveModDelTest, RemoveEndsOnACollectionCycleAndHandlesEachObjectOnce) {
    for (int n : {2, 3}) {
        const struct {
            bool outside;
            uint32_t parent;
            bool everywhere;
            bool walked;
        } cases[] = {{false, uint32_t(0x300 + n - 1), false, true},
                     {false, uint32_t(0x300 + n - 1), true, true},
                     {true, 0x3f0, false, false},
                     {true, 0x3f0, true, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE("cycle of " + std::to_string(n) + " from " + hexId(c.parent) +
                         (c.everywhere ? " everywhere" : ""));
            NativeStage stage(752, cycleFixture(n, c.outside));
            ASSERT_TRUE(stage.ok());
            Approver approver;
            Handler handler(approver);
            EXPECT_TRUE(RecursiveModDel::remove(stage.stub(), 0x300, c.parent, "", c.everywhere,
                                                false, nullptr, 1.0f, &handler));
            std::vector<std::string> expected;
            if (!c.walked) {
                expected.push_back("0x00000300 from 0x000003f0");
            } else {
                for (int i = 0; i < n; ++i) {
                    const std::string from =
                        c.everywhere ? hexId(0) : hexId(i ? 0x300 + i - 1 : c.parent);
                    expected.push_back(hexId(0x300 + i) + " from " + from);
                    expected.push_back(hexId(0x310 + i) + " from " +
                                       (c.everywhere ? hexId(0) : hexId(0x300 + i)));
                }
            }
            std::sort(expected.begin(), expected.end());
            std::vector<std::string> news = handler.news;
            std::sort(news.begin(), news.end());
            EXPECT_EQ(news, expected);
            std::vector<Reason> warnings;
            for (const Reason& r : NativeStage::reasons())
                if (r.type != UniversalErrorEntry::MESSAGE) warnings.push_back(r);
            EXPECT_EQ(warnings, c.walked ? std::vector<Reason>{warning(RMD, 14, " c0 ")}
                                         : std::vector<Reason>{});
            EXPECT_EQ(requestedIds(stage, 37),
                      c.everywhere ? cycleIds(n) : std::vector<std::string>{});
        }
    }
}

// Two ways to one collection that is no cycle: the walk passes the second
// time over what it locked, silently.
TEST(RecursiveModDelTest, ACollectionReachedTwiceAndLockedIsPassedOverSilently) {
    NativeStage stage(752, R"({"records": {
        "0x300": ["Type=Document", "DocumentType=collection", "Name=a"],
        "0x301": ["Type=Document", "DocumentType=collection", "Name=b"],
        "0x302": ["Type=Document", "DocumentType=collection", "Name=c"],
        "0x303": ["Type=Document", "DocumentType=collection", "Name=d"]},
        "collections": {"0x300": ["0x301", "0x302"], "0x301": ["0x303"], "0x302": ["0x303"],
                        "0x303": []}})");
    ASSERT_TRUE(stage.ok());
    EXPECT_TRUE(RecursiveModDel::lock(stage.stub(), 0x300, "", nullptr, 1.0f, nullptr));
    for (const Reason& r : NativeStage::reasons())
        EXPECT_EQ(r.type, UniversalErrorEntry::MESSAGE) << r;
    EXPECT_EQ(requestedIds(stage, 47),
              (std::vector<std::string>{"0x00000300", "0x00000301", "0x00000302", "0x00000303"}));
}

}  // namespace
