// Version control over the native test server: the recursive walk and its
// batches, check-in, revert and lock-for-editing outcomes as reasons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/server/nativestage.h"
#include "common/server/qdversioncontrol.h"

namespace {

// Reasons carry the number of the source that raised them. The tests tell the reasons of the
// version control class from those of the layer below it by these two, and
// NativeStage::reasons(VC) keeps just the first kind.
constexpr int VC = QDVersionControl::SOURCE;
constexpr int STUB = 1;

// Adds no quotation marks itself: the items must already be complete JSON fragments. The separator
// depends on the text so far, so an empty first item leaves no comma behind: {"", "a"} gives "a".
std::string quoted(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// A collection 0x500 of n checked-out documents 0x2000.. (committed version
// 0x4000+i "1.0", working copy 0x6000+i); unreadable ids fail record queries.
std::string checkedOutTree(int n, const std::string& unreadable = "") {
    // The three id ranges lie 0x2000 apart, so documents, versions and copies stay distinct for n
    // up to 8192.
    std::vector<std::string> children, records, versions, committed, experimental;
    records.push_back("\"0x500\": [\"Type=Document\", \"DocumentType=collection\"]");
    for (int i = 0; i < n; ++i) {
        const std::string doc = hexId(0x2000 + i), ver = hexId(0x4000 + i),
                          copy = hexId(0x6000 + i);
        children.push_back("\"" + doc + "\"");
        records.push_back("\"" + doc + "\": [\"Type=Document\", \"DocumentType=text\"]");
        records.push_back("\"" + ver + "\": [\"Type=Document\", \"QD_Version=1.0\"]");
        records.push_back("\"" + copy + "\": [\"Type=Document\", \"QD_Version=experimental\"]");
        versions.push_back("\"" + doc + "\": {\"1.0\": \"" + ver + "\"}");
        committed.push_back("\"" + doc + "\": \"" + ver + "\"");
        experimental.push_back("\"" + doc + "\": \"" + copy + "\"");
    }
    // The children serve twice, as members of 0x500 and as the list of documents. The unreadable
    // text is pasted in as it is, so a caller passes ids with their quotation marks, separated by
    // commas.
    return "{\"records\": {" + quoted(records) + "}, \"collections\": {\"0x500\": [" +
           quoted(children) + "]}, \"documents\": [" + quoted(children) + "], \"versions\": {" +
           quoted(versions) + "}, \"committed\": {" + quoted(committed) + "}, \"experimental\": {" +
           quoted(experimental) + "}, \"unreadable\": [" + unreadable + "]}";
}

// The id counts of the record queries that read more than one id.
std::vector<size_t> batchSizes(NativeStage& stage) {
    std::vector<size_t> sizes;
    for (const std::string& line : stage.logged("objects")) {
        // Relies on the log writing the list exactly like this; the 8 below is the length of that
        // text, so ids starts right behind the bracket.
        const size_t open = line.find("\"ids\": [");
        const size_t close = line.find(']', open);
        const std::string ids = line.substr(open + 8, close - open - 8);
        // One more id than commas: "1, 2, 3" has two commas and gives 3. An empty list has none
        // either and needs its own case, or it would count as one id.
        const size_t count = ids.empty() ? 0 : size_t(std::count(ids.begin(), ids.end(), ',')) + 1;
        // Queries for a single id are dropped as noise from the handling of each document. A last
        // batch of one id would vanish too, so tests should pick sizes that leave a larger
        // remainder.
        if (count > 1) sizes.push_back(count);
    }
    return sizes;
}

int count(const std::vector<Reason>& reasons, const Reason& wanted) {
    return int(std::count(reasons.begin(), reasons.end(), wanted));
}

TEST(QDVersionControlTest, CollectionChildrenGoInBatchesOfAHundred) {
    NativeStage stage(752, checkedOutTree(250));
    ASSERT_TRUE(stage.ok());
    QDVersionControl versions(stage.stub(), false, false, false, false, true);
    ObjIdArray visited;
    EXPECT_TRUE(versions.checkIn(0x500, "", visited, 0, 0, "", true));
    // 250 children split into 100 + 100 + 50. The last document is 0x2000 + 249 = 0x20f9, which
    // the notices below check along with the first.
    EXPECT_EQ(batchSizes(stage), (std::vector<size_t>{100, 100, 50}));
    EXPECT_EQ(stage.logged("checkin").size(), 250u);
    const std::vector<Reason> reasons = NativeStage::reasons(VC);
    EXPECT_EQ(count(reasons, notice(VC, 23)), 250);
    EXPECT_EQ(count(reasons, notice(VC, 20, "0x00002000")), 1);
    EXPECT_EQ(count(reasons, notice(VC, 20, "0x000020f9")), 1);
}

TEST(QDVersionControlTest, AFailedBatchEndsTheCollectionAndKeepsWhatWasDone) {
    // 0x2064 is the first id of the second batch.
    NativeStage stage(752, checkedOutTree(250, "\"0x2064\""));
    ASSERT_TRUE(stage.ok());
    QDVersionControl versions(stage.stub(), false, false, false, false, false);
    ObjIdArray visited;
    EXPECT_TRUE(versions.checkIn(0x500, "", visited, 0, 0, "comment", true));
    // The second batch was asked for and failed; the missing 50 shows that the walk did not go on
    // to the third. The call still returns true, so the failure shows in the reasons alone.
    EXPECT_EQ(batchSizes(stage), (std::vector<size_t>{100, 100}));
    const std::vector<std::string> checkins = stage.logged("checkin");
    ASSERT_EQ(checkins.size(), 100u);
    // The false given last to the constructor arrives here as QD_AutoCommit; the lock test passes
    // true and expects true.
    EXPECT_EQ(NativeStage::field(checkins[0], "parameters"),
              "QD_VersionComment=comment\nQD_AutoCommit=false\n");
    const std::vector<Reason> reasons = NativeStage::reasons();
    EXPECT_EQ(count(reasons, error(VC, 6, "0x00000500")), 1);
    EXPECT_EQ(count(reasons, error(STUB, 8)), 1);
    // 0x2063 is index 99, the last document of the first batch, and 0x2064 is index 100, which is
    // never entered.
    EXPECT_EQ(count(reasons, notice(VC, 20, "0x00002063")), 1);
    EXPECT_EQ(count(reasons, notice(VC, 20, "0x00002064")), 0);
}

// Document 0x101 has versions 1.0 (0x301) and 1.1 (0x302, committed).
const char* const HISTORY = R"({"documents": ["0x301", "0x302"], "records": {
    "0x301": ["Type=Document", "QD_Version=1.0"],
    "0x302": ["Type=Document", "QD_Version=1.1"]}})";

TEST(QDVersionControlTest, RevertRefusesWhatItCannotRevertTo) {
    // The reasons are those that follow the opening notice for 0x101; sent tells whether a revert
    // request reaches the server. In order: no version given, a version that does not exist, the
    // last version itself, an older one.
    struct Case {
        uint32_t major, minor;
        bool checkedOut;
        std::vector<Reason> reasons;
        bool sent;
    } cases[] = {
        {0, 0, false, {error(VC, 13, "0x00000302")}, false},
        {2, 0, false, {error(VC, 13, "0x00000302"), error(VC, 14)}, false},
        {1, 1, false, {error(VC, 13, "0x00000302"), error(VC, 15)}, false},
        {1, 0, false, {notice(VC, 28, "1.0")}, true},
        // With a working copy, reverting to the last version discards it.
        {1, 1, true, {notice(VC, 28, "1.1")}, true},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh stage, because a revert that goes through changes the stored
        // versions.
        NativeStage stage(752, HISTORY);
        ASSERT_TRUE(stage.ok());
        ObjectID copy;
        if (c.checkedOut) {
            ASSERT_TRUE(stage.stub().checkOutVersion(0x101, copy));
        }
        // Drops whatever the setup reported, since the comparison below is exact.
        NativeStage::clearReasons();
        QDVersionControl versions(stage.stub(), false, false, false, false, true);
        ObjIdArray visited;
        EXPECT_TRUE(versions.revert(0x101, "", visited, c.major, c.minor, false));
        std::vector<Reason> expected = {notice(VC, 20, "0x00000101")};
        expected.insert(expected.end(), c.reasons.begin(), c.reasons.end());
        EXPECT_EQ(NativeStage::reasons(), expected) << c.major << "." << c.minor;
        const std::vector<int> types = stage.types();
        // Type 52 is the revert request. The call returns true for refusals as well, so this count
        // is what proves that nothing was sent.
        EXPECT_EQ(std::count(types.begin(), types.end(), 52), c.sent ? 1 : 0);
        if (c.checkedOut) {
            ObjectID none;
            EXPECT_FALSE(stage.stub().getExperimentalVersion(0x101, none));
        }
    }
}

TEST(QDVersionControlTest, CheckInOfAGivenVersionMustGoAboveTheLastOne) {
    NativeStage stage(752, HISTORY);
    ASSERT_TRUE(stage.ok());
    QDVersionControl versions(stage.stub(), false, false, false, false, true);
    for (uint32_t minor : {0u, 1u}) {
        // A new list for each call: an object already in visited is not walked again, and the
        // second round would report nothing.
        ObjIdArray visited;
        NativeStage::clearReasons();
        EXPECT_TRUE(versions.checkIn(0x101, "", visited, 1, minor, "", false));
        EXPECT_EQ(NativeStage::reasons(),
                  (std::vector<Reason>{notice(VC, 20, "0x00000101"), error(VC, 5, "0x00000302"),
                                       error(VC, 10)}));
    }
    // 1.2: checked out first, then checked in as 1.2.
    ObjIdArray visited;
    NativeStage::clearReasons();
    EXPECT_TRUE(versions.checkIn(0x101, "", visited, 1, 2, "", false));
    EXPECT_EQ(NativeStage::reasons(),
              (std::vector<Reason>{notice(VC, 20, "0x00000101"), notice(VC, 24, "1.2")}));
    const std::vector<std::string> checkins = stage.logged("checkin");
    // The log covers the whole stage, so a single entry also proves that the refused 1.0 and 1.1
    // sent no check-in.
    ASSERT_EQ(checkins.size(), 1u);
    EXPECT_NE(checkins[0].find("\"number\": [1, 2]"), std::string::npos);
    // Without a version the server numbers it: -1 and -1 on the wire.
    ObjectID copy;
    ASSERT_TRUE(stage.stub().checkOutVersion(0x101, copy));
    // The assignment yields visited itself, now empty, so 0x101 can be entered again.
    EXPECT_TRUE(versions.checkIn(0x101, "", visited = ObjIdArray(), 0, 0, "", false));
    EXPECT_NE(stage.logged("checkin").back().find("\"number\": [-1, -1]"), std::string::npos);
}

TEST(QDVersionControlTest, LockForEditing) {
    {  // Up to 717 there is no version handling: a plain lock.
        NativeStage stage(717, HISTORY);
        ASSERT_TRUE(stage.ok());
        QDVersionControl versions(stage.stub(), true, true, true, false, true);
        RString record;
        EXPECT_TRUE(versions.QDVersionGetAndLock(0x101, record));
        // The exact list shows that no version query goes out before the lock, although the
        // automatic flags are on.
        EXPECT_EQ(stage.types(), std::vector<int>{29});
        EXPECT_TRUE(versions.QDVersionUnlock(0x101));
    }
    {  // Controlled, not checked out, no automatic check-out: the committed
       // version is locked and a warning says so.
        NativeStage stage(752, HISTORY);
        ASSERT_TRUE(stage.ok());
        QDVersionControl versions(stage.stub(), false, false, false, false, true);
        RString record;
        EXPECT_TRUE(versions.QDVersionGetAndLock(0x101, record));
        // 20 characters are the whole first line: 9 for "ObjectID=", 10 for the id and the line
        // end.
        EXPECT_EQ(str(record).substr(0, 20), "ObjectID=0x00000302\n");
        EXPECT_EQ(NativeStage::reasons(), std::vector<Reason>{warning(VC, 4, "0x00000302")});
    }
    {  // Automatic check-out locks the new working copy; unlock commits it.
        NativeStage stage(752, HISTORY);
        ASSERT_TRUE(stage.ok());
        QDVersionControl versions(stage.stub(), true, false, true, false, true);
        RString record;
        EXPECT_TRUE(versions.QDVersionGetAndLock(0x101, record));
        ObjectID copy;
        ASSERT_TRUE(stage.stub().getExperimentalVersion(0x101, copy));
        EXPECT_EQ(str(record).substr(0, 20), "ObjectID=" + hexId(copy) + "\n");
        // Unlock takes the id of the working copy that was locked, not 0x101.
        EXPECT_TRUE(versions.QDVersionUnlock(copy));
        const std::vector<std::string> checkins = stage.logged("checkin");
        ASSERT_EQ(checkins.size(), 1u);
        EXPECT_EQ(NativeStage::field(checkins[0], "parameters"), "QD_AutoCommit=true\n");
        EXPECT_TRUE(NativeStage::reasons(VC).empty());
    }
}

TEST(QDVersionControlTest, OldServersAndCyclesAndOtherObjects) {
    // 0x500 and 0x501 hold each other: each is walked once. 0x202 is an
    // anchor: skipped without a reason.
    const char* const CYCLE = R"({"records": {
        "0x500": ["Type=Document", "DocumentType=collection"],
        "0x501": ["Type=Document", "DocumentType=collection"]},
        "collections": {"0x500": ["0x501", "0x104"], "0x501": ["0x500", "0x104", "0x202"]}})";
    NativeStage stage(717, CYCLE);
    ASSERT_TRUE(stage.ok());
    QDVersionControl versions(stage.stub(), false, false, false, false, true);
    ObjIdArray visited;
    EXPECT_TRUE(versions.checkOut(0x500, "", visited, true, -1, -1));
    // 717 knows no versions: the state fails with 37 for the one document.
    EXPECT_EQ(NativeStage::reasons(),
              (std::vector<Reason>{notice(VC, 20, "0x00000104"), error(VC, 1, "0x00000104"),
                                   error(STUB, 37), error(VC, 5, "0x00000104")}));
    // Every object entered counts, the anchor too.
    EXPECT_EQ(visited.count(), 4);
}

}  // namespace
