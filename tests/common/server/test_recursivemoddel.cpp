// Recursive remove, lock, unlock and change over the native test server: which
// request each object gets, the reasons, progress and the approver.

#include <gtest/gtest.h>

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

}  // namespace
