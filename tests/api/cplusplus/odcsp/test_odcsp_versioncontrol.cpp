// Check-in, check-out and revert through the client-side version control,
// and removing, freeing and committing single versions, against a staged
// store of the test server.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/errorhandler/universalerrorhandler.h"
#include "odcsp_versionstore.h"

namespace {

// Native message types these operations send.
enum {
    CHECKIN = 50,
    CHECKOUT = 51,
    REVERT = 52,
    COMMIT = 61,
    DELETEVERSION = 66,
    // Sent by removeVersion() in place of DELETEVERSION when mode is 1.
    PURGEVERSIONS = 67,
    CHANGE_KEEP_TIME = 74,
    FREEVERSION = 82,
    // Carries a version number and is used from server version 750 on; CHECKOUT is what older
    // servers get.
    CHECKOUT2 = 100,
};

// The defaults ask for the plainest check-in. The tests below show the bits of mode: 1 walks a
// collection, 2 forces an uncontrolled document under control, 4 sets the request's keep field, 8
// gives back the old TimeModified and 16 turns QD_AutoCommit off.
QD_API_checkIn_In checkInOf(const char* name, int mode = 0, const char* version = "",
                            const char* comment = "", const char* query = "") {
    QD_API_checkIn_In in;
    in.objectIdentifier = name;
    in.version = version;
    in.comment = comment;
    in.mode = mode;
    in.objectQuery = query;
    return in;
}

// In does not occur among the parameters, so it cannot be deduced and each call has to name it, as
// in walkOf<QD_API_revert_In>("vdoc", "1.0").
template <class In>
In walkOf(const char* name, const char* version, int mode = 0, const char* query = "") {
    In in;
    in.objectIdentifier = name;
    in.version = version;
    in.mode = mode;
    in.objectQuery = query;
    return in;
}

// The events belong to the server of the latest connectStore(), so checkIns() starts empty after
// each connect. Tests whose cases change the store therefore connect again for every case and can
// compare the complete list.
class CheckInTest : public VersionStoreTest {
  protected:
    // "id parameters keep" of every check-in the server received.
    std::vector<std::string> checkIns() {
        std::vector<std::string> out;
        // The version number stands between id and parameters, as in "1330 [2, 1]
        // QD_AutoCommit=true\n 0". The id is decimal, and a line break within the parameters shows
        // as a backslash and an n.
        for (const std::string& line : events("checkin"))
            out.push_back(TestServer::field(line, "id") + " " + listField(line, "number") + " " +
                          TestServer::field(line, "parameters") + " " +
                          TestServer::field(line, "keep"));
        return out;
    }
};

// Version "0.0" counts as no version: like the empty one it goes out as [-1, -1]. A comment is
// written ahead of QD_AutoCommit, and without one the QD_VersionComment entry is left out
// altogether.
TEST_F(CheckInTest, ModeBitsVersionAndCommentShapeTheCheckInRequest) {
    // 0x532 (1330) is the working copy of "working".
    const struct {
        int mode;
        const char* version;
        const char* comment;
        const char* sent;
    } cases[] = {
        {0, "", "", "1330 [-1, -1] QD_AutoCommit=true\\n 0"},
        {0, "0.0", "", "1330 [-1, -1] QD_AutoCommit=true\\n 0"},
        {0, "2.1", "", "1330 [2, 1] QD_AutoCommit=true\\n 0"},
        {4, "", "", "1330 [-1, -1] QD_AutoCommit=true\\n 1"},
        {16, "", "", "1330 [-1, -1] QD_AutoCommit=false\\n 0"},
        {0, "", "first draft",
         "1330 [-1, -1] QD_VersionComment=first draft\\nQD_AutoCommit=true\\n 0"},
    };
    for (const auto& c : cases) {
        QD_API_ODCSP& api = connectStore();
        const QD_API_checkIn_Out out =
            api.checkIn(checkInOf("working", c.mode, c.version, c.comment));
        EXPECT_EQ(reasonList(out.error), "") << c.sent;
        EXPECT_EQ(checkIns(), std::vector<std::string>{c.sent});
    }
}

TEST_F(CheckInTest, ServersUpTo726GetNoRevertField) {
    for (const char* version : {"726", "727"}) {
        QD_API_ODCSP& api = connectStore({"--version", version});
        EXPECT_FALSE(api.checkIn(checkInOf("working", 4)).error.error());
        // At 726 the field is missing from the request and reads as "null". Mode 4 then has no
        // effect on what is sent, yet the call reports no error.
        const std::string keep = std::string(version) == "726" ? "null" : "1";
        EXPECT_EQ(checkIns(),
                  std::vector<std::string>{"1330 [-1, -1] QD_AutoCommit=true\\n " + keep});
    }
}

TEST_F(CheckInTest, UnknownModeBitIsRefusedBeforeAnythingIsRead) {
    QD_API_ODCSP& api = connectStore();
    const size_t before = mark();
    // The number after "@" is the position of the refused bit: 32 is 1 << 5. In 0x21 bit 0 is a
    // known flag, and bit 5 alone is enough to refuse the call.
    EXPECT_EQ(reasonList(api.checkIn(checkInOf("working", 32)).error), "50001:85@5");
    EXPECT_EQ(reasonList(api.checkIn(checkInOf("working", 0x21)).error), "50001:85@5");
    EXPECT_TRUE(typesSince(before).empty());
}

TEST_F(CheckInTest, DocumentsTheWalkLeavesAloneGiveNoErrorAndNoCheckIn) {
    // One connection serves all cases because none of them changes the store; the check after the
    // loop covers them together.
    QD_API_ODCSP& api = connectStore();
    const struct {
        const char* name;
        int mode;
        const char* query;
    } cases[] = {
        {"plain", 0, ""},          // not under version control, not forced
        {"vdoc", 0, ""},           // controlled, not checked out, no number
        {"tree", 0, ""},           // a collection without the recursive flag
        {"working", 0, "Name=x"},  // not selected by the query
    };
    for (const auto& c : cases) {
        const QD_API_checkIn_Out out = api.checkIn(checkInOf(c.name, c.mode, "", "", c.query));
        EXPECT_EQ(reasonList(out.error), "") << c.name;
    }
    EXPECT_TRUE(checkIns().empty());
}

TEST_F(CheckInTest, ForcedFlagPutsAnUncontrolledDocumentUnderControl) {
    QD_API_ODCSP& api = connectStore();
    EXPECT_EQ(reasonList(api.checkIn(checkInOf("plain", 2)).error), "");
    // 1312 is 0x520, the id of "plain".
    EXPECT_EQ(checkIns(), std::vector<std::string>{"1312 [-1, -1] QD_AutoCommit=true\\n 0"});
}

TEST_F(CheckInTest, GivenVersionNotAboveTheCommittedOneIsRefused) {
    // The committed version is 1.0, so the two values cover "equal" and "below"; 1.1 further down
    // is the next one above.
    for (const char* version : {"1.0", "0.9"}) {
        QD_API_ODCSP& api = connectStore();
        const QD_API_checkIn_Out out = api.checkIn(checkInOf("working", 0, version));
        // The first reason names the document the walk stopped at, the second says why.
        EXPECT_EQ(reasonList(out.error), "30006:5:0x00000532 30006:10") << version;
        // The reason asked for is the second in the list, so isSuchError has to look past the
        // first.
        EXPECT_TRUE(out.error.isSuchError(30006, 10));
        EXPECT_TRUE(checkIns().empty());
    }
    // Just above is accepted.
    QD_API_ODCSP& api = connectStore();
    EXPECT_EQ(reasonList(api.checkIn(checkInOf("working", 0, "1.1")).error), "");
    EXPECT_EQ(checkIns(), std::vector<std::string>{"1330 [1, 1] QD_AutoCommit=true\\n 0"});
}

TEST_F(CheckInTest, RecursiveWalkChecksInEachSelectedDocumentOnce) {
    QD_API_ODCSP& api = connectStore();
    // working is in tree and in subtree; plain is not controlled.
    EXPECT_EQ(reasonList(api.checkIn(checkInOf("tree", 1)).error), "");
    std::vector<std::string> sent = checkIns();
    // The order in which the walk reaches the documents is not part of the expectation. What
    // counts is that "working", reachable by two paths, is sent once.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"1330 [-1, -1] QD_AutoCommit=true\\n 0",
                                              "1362 [-1, -1] QD_AutoCommit=true\\n 0"}));

    // A fresh store is needed, because the first walk has already checked both documents in.
    QD_API_ODCSP& again = connectStore();
    EXPECT_EQ(reasonList(again.checkIn(checkInOf("tree", 1, "", "", "Name=other")).error), "");
    EXPECT_EQ(checkIns(), std::vector<std::string>{"1362 [-1, -1] QD_AutoCommit=true\\n 0"});
}

TEST_F(CheckInTest, KeepTimeModifiedGivesBackTheTimeBeforeTheCheckIn) {
    QD_API_ODCSP& api = connectStore();
    EXPECT_EQ(reasonList(api.checkIn(checkInOf("working", 8)).error), "");
    const std::vector<std::string> changes = events("change");
    ASSERT_EQ(changes.size(), 1u);
    // 1328 is 0x530, the document itself; the check-in went to its working copy 1330.
    EXPECT_EQ(TestServer::field(changes[0], "id"), "1328");
    // The change takes out the time the check-in has just set and adds the earlier one, so both
    // values have to appear in the same request.
    EXPECT_NE(changes[0].find("rem TimeModified=2026/12/17 06:00:00"), std::string::npos);
    EXPECT_NE(changes[0].find("add TimeModified=2020/01/01 00:00:00"), std::string::npos);
    QD_API_object_In read;
    read.objectIdentifier = "working";
    EXPECT_EQ(valueOf(api.object(read).object, "TimeModified"), "2020/01/01 00:00:00");

    // With the recursive flag the step is skipped: the server's new time
    // stays.
    QD_API_ODCSP& recursive = connectStore();
    const size_t before = mark();
    // Mode 9 is 8 + 1: the time is asked to be kept, but the recursive flag wins even though
    // "working" is a single document.
    EXPECT_EQ(reasonList(recursive.checkIn(checkInOf("working", 9)).error), "");
    EXPECT_FALSE(contains(typesSince(before), CHANGE_KEEP_TIME));
    EXPECT_EQ(valueOf(recursive.object(read).object, "TimeModified"), "2026/12/17 06:00:00");
}

TEST_F(CheckInTest, FailedTimeRestorationReplacesTheWalksError) {
    // The keep-time change needs a server above 727: 37 without sending.
    QD_API_ODCSP& api = connectStore({"--version", "727"});
    const size_t before = mark();
    const QD_API_checkIn_Out out = api.checkIn(checkInOf("working", 8));
    // The walk succeeded, yet the result is an error: it tells of the later time step. A caller
    // cannot conclude from it that the document is still checked out.
    EXPECT_EQ(reasonList(out.error), "1:37");
    EXPECT_FALSE(contains(typesSince(before), CHANGE_KEEP_TIME));
    EXPECT_EQ(checkIns().size(), 1u) << "the check-in itself took place";

    // A refused change: its native error.
    QD_API_ODCSP& refused = connectStore({"--type-error", "74=19"});
    // 74 is CHANGE_KEEP_TIME, so here the request is sent and refused by the server, whereas at
    // 727 the client stops before sending.
    EXPECT_EQ(reasonList(refused.checkIn(checkInOf("working", 8)).error), "1:19");
    EXPECT_EQ(checkIns().size(), 1u);
}

TEST_F(CheckInTest, ReasonsRecordedBeforeTheWalkAreNotPartOfItsError) {
    QD_API_ODCSP& api = connectStore();
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    // The recorder is one object for the whole process. It is emptied first so that the count
    // below is exact, and put back at the end so that later tests do not find its contents or
    // keepErrors set.
    recorder.clear();
    recorder.keepErrors = true;
    // This reason is in the recorder while the walk runs. Neither may it turn up in the check-in's
    // error, nor may the walk's reasons stay behind in the recorder.
    UniversalErrorHandler::error(UniversalErrorEntry(3), 4242, "elsewhere");
    EXPECT_EQ(reasonList(api.checkIn(checkInOf("working", 0, "1.0")).error),
              "30006:5:0x00000532 30006:10");
    // The recorder is as the caller left it.
    ASSERT_EQ(recorder.errors.count(), 1);
    EXPECT_EQ(recorder.errors[0].source(), 4242);
    EXPECT_TRUE(recorder.keepErrors);
    EXPECT_FALSE(recorder.keepWarnings);
    recorder.clear();
    recorder.keepErrors = false;
}

TEST_F(CheckInTest, UnreadableTargetIsTheReadsError) {
    QD_API_ODCSP& api = connectStore();
    const QD_API_checkIn_Out out = api.checkIn(checkInOf("nosuch"));
    // The target is read before the walk begins, so the read's reason stands alone, without a
    // 30006 entry around it.
    EXPECT_EQ(reasonList(out.error), "50001:2:nosuch");
    EXPECT_TRUE(checkIns().empty());
}

class CheckOutRevertTest : public VersionStoreTest {};

// The names map differently here than in removeVersion(): no version gives [-1, -1] and
// QD_VERSION_EXPERIMENTAL gives [0, 0], while removeVersion() sends [-1, -1] for the latter. A
// lone "2" is read as 2.0. At 749 the given version is dropped without an error, and
// versionRequests() stays empty because CHECKOUT carries no number.
TEST_F(CheckOutRevertTest, CheckOutSendsTheNumberOnlyAbove749) {
    const struct {
        const char* server;
        const char* version;
        std::vector<std::string> sent;
        bool numbered;
    } cases[] = {
        {"752", "", {"100 [-1, -1]"}, true},
        {"752", "QD_VERSION_EXPERIMENTAL", {"100 [0, 0]"}, true},
        {"752", "1.1", {"100 [1, 1]"}, true},
        {"750", "2", {"100 [2, 0]"}, true},
        {"749", "1.1", {}, false},
    };
    for (const auto& c : cases) {
        QD_API_ODCSP& api = connectStore({"--version", c.server});
        const size_t before = mark();
        const QD_API_checkOut_Out out = api.checkOut(walkOf<QD_API_checkOut_In>("vdoc", c.version));
        EXPECT_EQ(reasonList(out.error), "") << c.server << " " << c.version;
        const std::vector<int> types = typesSince(before);
        EXPECT_EQ(contains(types, CHECKOUT2), c.numbered);
        EXPECT_EQ(contains(types, CHECKOUT), !c.numbered);
        EXPECT_EQ(versionRequests(), c.sent);
    }
}

TEST_F(CheckOutRevertTest, CheckedOutAndUncontrolledDocumentsAreLeftAlone) {
    QD_API_ODCSP& api = connectStore();
    const size_t before = mark();
    // "working" is already checked out and "plain" is not under version control; both are passed
    // over without an error.
    for (const char* name : {"working", "plain"})
        EXPECT_EQ(reasonList(api.checkOut(walkOf<QD_API_checkOut_In>(name, "")).error), "");
    const std::vector<int> types = typesSince(before);
    EXPECT_FALSE(contains(types, CHECKOUT2));
    EXPECT_FALSE(contains(types, CHECKOUT));
    // Mode 2 is bit 1. checkIn() accepts it as the forced flag, but checkOut() and revert() refuse
    // it.
    EXPECT_EQ(reasonList(api.checkOut(walkOf<QD_API_checkOut_In>("vdoc", "", 2)).error),
              "50001:85@1");
    EXPECT_EQ(reasonList(api.revert(walkOf<QD_API_revert_In>("vdoc", "1.0", 2)).error),
              "50001:85@1");
}

TEST_F(CheckOutRevertTest, RecursiveCheckOutWalksTheTree) {
    QD_API_ODCSP& api = connectStore();
    // Check the tree in, then out again: both of its controlled documents.
    ASSERT_FALSE(api.checkIn(checkInOf("tree", 1)).error.error());
    EXPECT_EQ(reasonList(api.checkOut(walkOf<QD_API_checkOut_In>("tree", "", 1)).error), "");
    EXPECT_EQ(versionRequests(), (std::vector<std::string>{"100 [-1, -1]", "100 [-1, -1]"}));
}

// All refusals begin with 30006:13 and the id of the document, and a second reason follows only
// for numbers that name a real version position. Version 2.0 exists but is the highest, which
// cannot be reverted to while the document is not checked out; 1.0 lies below it and is sent.
TEST_F(CheckOutRevertTest, RevertChecksTheNumberAgainstTheCheckedInVersions) {
    QD_API_ODCSP& api = connectStore();
    const struct {
        const char* version;
        const char* reasons;
    } refused[] = {
        {"2.0", "30006:13:0x00000511 30006:15"},  // the highest, not checked out
        {"3.0", "30006:13:0x00000511 30006:14"},  // not a checked-in version
        {"0.0", "30006:13:0x00000511"},
        {"QD_VERSION_COMMITTED", "30006:13:0x00000511"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(reasonList(api.revert(walkOf<QD_API_revert_In>("vdoc", c.version)).error),
                  c.reasons)
            << c.version;
    // No refused number reached the server, so the store is unchanged and the same connection can
    // serve the accepted case.
    EXPECT_TRUE(versionRequests().empty());
    EXPECT_EQ(reasonList(api.revert(walkOf<QD_API_revert_In>("vdoc", "1.0")).error), "");
    EXPECT_EQ(versionRequests(), std::vector<std::string>{"52 [1, 0]"});
}

TEST_F(CheckOutRevertTest, RevertWithoutVersionFailsOnlyAfterTheTargetResolves) {
    QD_API_ODCSP& api = connectStore();
    // The version is empty here too, but the missing target is reported first.
    EXPECT_EQ(reasonList(api.revert(walkOf<QD_API_revert_In>("nosuch", "")).error),
              "50001:2:nosuch");
    const size_t before = mark();
    // The target is read, then the empty version is refused, and only after that would the walk
    // start; 54 is a message type the walk would send.
    const QD_API_revert_Out out = api.revert(walkOf<QD_API_revert_In>("vdoc", ""));
    EXPECT_EQ(reasonList(out.error), "50001:28");
    EXPECT_FALSE(contains(typesSince(before), REVERT));
    EXPECT_FALSE(contains(typesSince(before), 54)) << "no walk";
}

class VersionRequestTest : public VersionStoreTest {};

// The number is taken from the caller's text without a look at the stored versions: "4" becomes
// [4, 0], and the two names have fixed pairs. Mode 1 changes the message type from 66 to 67, not
// the number.
TEST_F(VersionRequestTest, RemoveVersionSendsTheCallersNumber) {
    const struct {
        int mode;
        const char* version;
        const char* sent;
    } cases[] = {
        {0, "QD_VERSION_EXPERIMENTAL", "66 [-1, -1]"},
        {0, "1.3", "66 [1, 3]"},
        {0, "4", "66 [4, 0]"},
        {0, "QD_VERSION_COMMITTED", "66 [0, 0]"},
        {1, "1.1", "67 [1, 1]"},
    };
    for (const auto& c : cases) {
        QD_API_ODCSP& api = connectStore();
        QD_API_removeVersion_In in;
        in.objectIdentifier = "vdoc";
        in.version = c.version;
        in.mode = c.mode;
        // The result is dropped on purpose, since the loop is about the request sent and not about
        // whether the server has such a version.
        api.removeVersion(in);
        EXPECT_EQ(versionRequests(), std::vector<std::string>{c.sent}) << c.version;
    }
    // Success and failure as the server answers.
    QD_API_ODCSP& api = connectStore();
    QD_API_removeVersion_In in;
    in.objectIdentifier = "vdoc";
    in.version = "1.0";
    // The order matters: the first call removes 1.0, and the same call again then meets the
    // server's native error 8.
    EXPECT_EQ(reasonList(api.removeVersion(in).error), "");
    EXPECT_EQ(reasonList(api.removeVersion(in).error), "1:8") << "already removed";
}

TEST_F(VersionRequestTest, RemoveVersionRefusalsComeBeforeAnyVersionRequest) {
    QD_API_ODCSP& api = connectStore();
    QD_API_removeVersion_In in;
    in.objectIdentifier = "vdoc";
    in.version = "1.0";
    const size_t before = mark();
    in.mode = 2;
    EXPECT_EQ(reasonList(api.removeVersion(in).error), "50001:85@1");
    // 0x80000000 is 1 << 31, the sign bit, so mode is negative here and still has to be reported
    // as position 31.
    in.mode = int32_t(0x80000000u);
    EXPECT_EQ(reasonList(api.removeVersion(in).error), "50001:85@31");
    // The mode is checked before the target is read, so not even a read was sent.
    EXPECT_TRUE(typesSince(before).empty());
    in.mode = 0;
    in.version = "";
    EXPECT_EQ(reasonList(api.removeVersion(in).error), "50001:28");
    // The version is still empty from the step above. Getting the read's reason and not 28 shows
    // that the target is resolved before the version is checked.
    in.objectIdentifier = "nosuch";
    EXPECT_EQ(reasonList(api.removeVersion(in).error), "50001:2:nosuch");
    EXPECT_TRUE(versionRequests().empty());
}

// For the operations whose input has no mode or query. In has to be named by the caller, as with
// walkOf.
template <class In>
In selectedVersion(const char* name, const char* version) {
    In in;
    in.objectIdentifier = name;
    in.version = version;
    return in;
}

// Here the number comes from the QD_Version of the object that name and version select, not from
// the caller's text. QD_VERSION_COMMITTED thus goes out as [1, 1], where removeVersion() sends [0,
// 0]. An object without QD_Version gives [0, 0].
TEST_F(VersionRequestTest, FreeAndCommitSendTheSelectedObjectsOwnNumber) {
    const struct {
        const char* name;
        const char* version;
        const char* sent;
    } cases[] = {
        {"vdoc", "QD_VERSION_COMMITTED", "[1, 1]"},
        {"vdoc", "2.0", "[2, 0]"},
        {"working", "QD_VERSION_EXPERIMENTAL", "[-1, -1]"},
        {"vdoc", "", "[0, 0]"},  // the document itself has no QD_Version
    };
    for (const auto& c : cases) {
        QD_API_ODCSP& api = connectStore();
        api.freeVersion(selectedVersion<QD_API_freeVersion_In>(c.name, c.version));
        api.setCommittedVersion(selectedVersion<QD_API_setCommittedVersion_In>(c.name, c.version));
        // Both operations run on one connection, so the list also fixes their order: freeing (82)
        // first, then committing (61).
        EXPECT_EQ(versionRequests(), (std::vector<std::string>{std::string("82 ") + c.sent,
                                                               std::string("61 ") + c.sent}))
            << c.name << " " << c.version;
    }
}

TEST_F(VersionRequestTest, FreeAndCommitReturnTheObjectTheReplyNames) {
    QD_API_ODCSP& api = connectStore();
    QD_API_freeVersion_In in = selectedVersion<QD_API_freeVersion_In>("vdoc", "1.0");
    // The array is passed without a count, so the null pointer at its end marks where the names
    // stop.
    const char* const selector[] = {"ObjectID", nullptr};
    in.attributeSelector = QD_API_StringArray(selector);
    const QD_API_freeVersion_Out freed = api.freeVersion(in);
    EXPECT_EQ(reasonList(freed.error), "");
    // QD_Version is returned although the selector names just ObjectID, whereas ObjectID has to be
    // asked for, as the second call shows.
    EXPECT_EQ(valueOf(freed.object, "QD_Version"), "1.0");
    EXPECT_EQ(valueOf(freed.object, "ObjectID"), "0x00000510");

    const QD_API_setCommittedVersion_Out committed = api.setCommittedVersion(
        selectedVersion<QD_API_setCommittedVersion_In>("vdoc", "QD_VERSION_CURRENT"));
    EXPECT_EQ(reasonList(committed.error), "");
    EXPECT_EQ(valueOf(committed.object, "QD_Version"), "1.1");
    EXPECT_EQ(valueOf(committed.object, "ObjectID"), "") << "not selected";

    const QD_API_freeVersion_Out missing =
        api.freeVersion(selectedVersion<QD_API_freeVersion_In>("vdoc", "7.7"));
    // Without a matching version there is an error and an empty object, so a caller has to test
    // the error before using the object.
    EXPECT_TRUE(missing.error.error());
    EXPECT_EQ(missing.object.count(), 0);
}

// Each request is tried at the last version that refuses it and at the next one, such as 749 and
// 750 for COMMIT. A moved limit therefore fails in one of the two rows.
TEST_F(VersionRequestTest, ServersBelowEachRequestsVersionGet37AndNothingIsSent) {
    const struct {
        const char* server;
        int type;
        bool refused;
    } cases[] = {
        {"722", 63, true},
        {"723", 63, false},
        {"726", DELETEVERSION, true},
        {"727", DELETEVERSION, false},
        {"728", FREEVERSION, true},
        {"729", FREEVERSION, false},
        {"749", COMMIT, true},
        {"750", COMMIT, false},
    };
    for (const auto& c : cases) {
        QD_API_ODCSP& api = connectStore({"--version", c.server});
        const size_t before = mark();
        QD_API_Error error;
        // 63 is the message type linkVersion() sends.
        if (c.type == 63) {
            QD_API_linkVersion_In in;
            in.objectIdentifier = "vdoc";
            in.destinationParentIdentifier = "tree";
            in.version = "1.0";
            error = api.linkVersion(in).error;
        } else if (c.type == DELETEVERSION) {
            QD_API_removeVersion_In in;
            in.objectIdentifier = "vdoc";
            in.version = "1.0";
            error = api.removeVersion(in).error;
        } else if (c.type == FREEVERSION) {
            error = api.freeVersion(selectedVersion<QD_API_freeVersion_In>("vdoc", "1.0")).error;
        } else {
            error = api.setCommittedVersion(
                           selectedVersion<QD_API_setCommittedVersion_In>("vdoc", "1.0"))
                        .error;
        }
        EXPECT_EQ(reasonList(error), c.refused ? "1:37" : "") << c.server;
        // Looks for the one message type only, because reading the target may send other requests
        // even when the operation itself is refused.
        EXPECT_EQ(contains(typesSince(before), c.type), !c.refused) << c.server;
    }
}

TEST_F(VersionRequestTest, ChangingOperationsEmptyTheCacheAlsoWhenTheyFail) {
    const struct {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything; the
        // connection is handed in.
        QD_API_Error (*call)(QD_API_ODCSP&);
    } cases[] = {
        {"checkIn refused",
         [](QD_API_ODCSP& api) { return api.checkIn(checkInOf("working", 0, "1.0")).error; }},
        {"checkIn", [](QD_API_ODCSP& api) { return api.checkIn(checkInOf("working")).error; }},
        {"checkOut",
         [](QD_API_ODCSP& api) {
             return api.checkOut(walkOf<QD_API_checkOut_In>("working", "")).error;
         }},
        {"revert refused",
         [](QD_API_ODCSP& api) {
             return api.revert(walkOf<QD_API_revert_In>("vdoc", "3.0")).error;
         }},
        {"removeVersion refused",
         [](QD_API_ODCSP& api) {
             QD_API_removeVersion_In in;
             in.objectIdentifier = "vdoc";
             in.version = "9.9";
             return api.removeVersion(in).error;
         }},
        {"freeVersion refused",
         [](QD_API_ODCSP& api) {
             return api.freeVersion(selectedVersion<QD_API_freeVersion_In>("working", "")).error;
         }},
    };
    // All cases share this connection, so their order matters: the refused check-in needs
    // "working" checked out, the next case checks it in, and the check-out then finds it checked
    // in. The type error makes the server refuse each freeVersion request.
    QD_API_ODCSP& api = connectStore({"--type-error", "82=19"});
    for (const auto& c : cases) {
        // Filled again for every case; otherwise an empty cache could be left over from the case
        // before and prove nothing.
        fillCache(api, "plain");
        c.call(api);
        EXPECT_EQ(api.server()->cache_->count(), 0) << c.what;
    }
    // Committing and linking leave the cache alone.
    fillCache(api, "plain");
    api.setCommittedVersion(selectedVersion<QD_API_setCommittedVersion_In>("vdoc", "1.0"));
    QD_API_linkVersion_In link;
    link.objectIdentifier = "vdoc";
    link.destinationParentIdentifier = "tree";
    link.version = "1.0";
    api.linkVersion(link);
    // The cache was filled before both calls and nothing filled it in between on purpose, so a
    // count above 0 is what tells these two operations from the ones in the table.
    EXPECT_GT(api.server()->cache_->count(), 0);
}

}  // namespace
