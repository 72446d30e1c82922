// QD_API_ODCSP::replace: parameters and options, version control around the
// replacement (which object is changed, what is checked in and out), the
// caller's TimeModified kept on request, warnings handed on, and the object
// cache emptied wherever the server may have changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "odcsp_write_fixture.h"

namespace {

// 0x801 is under no version control; 0x802 is, with its committed version
// 0x803; 0x804 is checked out: committed 0x805, experimental 0x806.
const char* const kTree = R"({
  "records": {
    "0x801": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Name=plain",
              "Path=/w/plain 5", "Title=en:Old", "Keyword=kept",
              "TimeModified=2020/01/01 00:00:00"],
    "0x802": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Name=controlled",
              "Title=en:Old"],
    "0x803": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Title=en:Old",
              "QD_Version=1.0"],
    "0x804": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Name=checkedout",
              "Title=en:Old"],
    "0x805": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Title=en:Old",
              "QD_Version=1.0"],
    "0x806": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Title=en:Old",
              "QD_Version=experimental"],
    "0x810": ["Type=Document", "DocumentType=collection", "Name=folder", "Title=en:Old"],
    "0x820": ["TType=User", "UName=joe", "Name=joe"],
    "0x830": ["Type=Anchor", "TAnchor=Dest", "Name=anchor", "Position=0x0 0x1"]
  },
  "collections": {"0x810": []},
  "documents": ["0x801", "0x802", "0x803", "0x804", "0x805", "0x806"],
  "texts": {"0x801": "hello"},
  "versions": {"0x802": {"1.0": "0x803"}, "0x804": {"1.0": "0x805"}},
  "committed": {"0x802": "0x803", "0x804": "0x805"},
  "experimental": {"0x804": "0x806"}
})";

const char* const kNewText =
    "Type=Document\nDocumentType=text\nMimeType=text/plain\nTitle=en:New\n";
// The same for "plain" that keeps its name, for calls that find it again.
const std::string kPlainText = std::string(kNewText) + "Name=plain\n";

uint32_t idField(const std::string& line) {
    return static_cast<uint32_t>(std::stoul(TestServer::field(line, "id")));
}

class ReplaceTest : public OdcspTest {
  protected:
    QD_API_ODCSP& connectTree(int version = 752, std::vector<std::string> extra = {}) {
        std::vector<std::string> options = {"--version",       std::to_string(version),
                                            "--version-codes", "--unversioned-others",
                                            "--fixture",       tree_.path()};
        options.insert(options.end(), extra.begin(), extra.end());
        return connect(options);
    }

    QD_API_replace_Out replace(const char* name, const std::string& object, int mode = 0,
                               const std::string& parameters = "") {
        QD_API_replace_In in;
        in.objectIdentifier = name;
        in.object = makeObject(object);
        in.parameters = makeObject(parameters);
        in.mode = mode;
        return api_->replace(in);
    }

    // The ids of the check-in requests, and the ids and commands of the
    // change requests, logged so far (behind a barrier).
    std::vector<uint32_t> checkins() {
        requests();
        std::vector<uint32_t> ids;
        for (const std::string& line : peer_->events("checkin", 0)) ids.push_back(idField(line));
        return ids;
    }
    std::vector<std::string> changes(std::vector<uint32_t>* ids = nullptr) {
        requests();
        std::vector<std::string> commands;
        for (const std::string& line : peer_->events("change", 0)) {
            if (ids != nullptr) ids->push_back(idField(line));
            commands.push_back(TestServer::field(line, "command"));
        }
        return commands;
    }
    size_t count(const std::vector<int>& types, int type) {
        return static_cast<size_t>(std::count(types.begin(), types.end(), type));
    }

    FixtureFile tree_{kTree};
};

// One replacement per fresh server: which objects were checked in and out,
// which one the change went to. X is the first id the server hands out.
const uint32_t X = 0x1000;

struct MatrixCase {
    const char* name;
    int mode;
    std::vector<uint32_t> checkins;  // in order
    size_t checkouts;
    uint32_t changed;
    const char* version;  // QD_Version of the returned object
};

std::ostream& operator<<(std::ostream& out, const MatrixCase& c) {
    return out << c.name << " mode " << c.mode;
}

class ReplaceMatrixTest : public ReplaceTest, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(ReplaceMatrixTest, VersionControlAroundTheReplacement) {
    const MatrixCase& c = GetParam();
    connectTree();
    const size_t before = mark();
    const QD_API_replace_Out out = replace(c.name, kNewText, c.mode);
    ASSERT_EQ(reasonList(out.error), "");
    EXPECT_EQ(checkins(), c.checkins);
    EXPECT_EQ(count(typesSince(before), 51), c.checkouts);
    std::vector<uint32_t> changed;
    ASSERT_EQ(changes(&changed).size(), 1u);
    EXPECT_EQ(changed[0], c.changed);
    // Read back after the change.
    EXPECT_EQ(valueOf(out.object, "Title"), "en:New");
    EXPECT_EQ(valueOf(out.object, "QD_Version"), c.version);
}

INSTANTIATE_TEST_SUITE_P(
    Replace, ReplaceMatrixTest,
    ::testing::Values(
        MatrixCase{"plain", 0, {}, 0, 0x801, ""},
        MatrixCase{"plain", 4, {}, 0, 0x801, ""},   // check-in alone: nothing
        MatrixCase{"plain", 2, {}, 0, 0x801, ""},   // check-out alone: nothing
        MatrixCase{"plain", 16, {}, 0, 0x801, ""},  // revert-if-unchanged alone: nothing
        // Forced: the initial version (X), then checked out (X + 1).
        MatrixCase{"plain", 1, {0x801}, 1, X + 1, "experimental"},
        MatrixCase{"plain", 5, {0x801, X + 1}, 1, X + 1, "experimental"},
        MatrixCase{"controlled", 0, {}, 0, 0x803, "1.0"},  // the committed version
        MatrixCase{"controlled", 4, {}, 0, 0x803, "1.0"},
        MatrixCase{"controlled", 1, {}, 0, 0x803, "1.0"},  // already controlled
        MatrixCase{"controlled", 6, {X}, 1, X, "experimental"},
        MatrixCase{"checkedout", 0, {}, 0, 0x806, "experimental"},
        MatrixCase{"checkedout", 2, {}, 0, 0x806, "experimental"},  // no second check-out
        MatrixCase{"checkedout", 4, {0x806}, 0, 0x806, "experimental"}));

TEST_F(ReplaceTest, RevertIfUnchangedTravelsWithTheCheckIn) {
    connectTree();
    const std::string wanted = std::string(kNewText) + "Name=checkedout\n";
    ASSERT_EQ(reasonList(replace("checkedout", wanted, 4).error), "");
    // Checked in: a second replacement checks it out again first.
    ASSERT_EQ(reasonList(replace("checkedout", wanted, 22).error), "");
    const std::vector<std::string> logged = peer_->events("checkin", 2);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(TestServer::field(logged[0], "keep"), "0");
    EXPECT_EQ(TestServer::field(logged[1], "keep"), "1");
}

TEST_F(ReplaceTest, OptionsAndParametersAreRefusedBeforeAnythingIsSent) {
    connectTree();
    const size_t before = mark();
    const struct {
        int mode;
        const char* parameters;
        const char* reasons;
    } cases[] = {
        {64, "", "50001:85@6"},
        {0xC0, "", "50001:85@6 50001:85@7"},
        {static_cast<int>(0x80000000u), "", "50001:85@31"},
        // Only the first unknown key, in name order.
        {0, "Parent=x\nZeta=y\n", "50001:86:Parent"},
        {0, "strictreplace=false\nhtml_base=x\n", "50001:86:html_base"},
    };
    for (const auto& c : cases) {
        const QD_API_replace_Out out = replace("plain", kNewText, c.mode, c.parameters);
        EXPECT_EQ(reasonList(out.error), c.reasons) << c.mode << " " << c.parameters;
        EXPECT_EQ(out.object.count(), 0);
    }
    EXPECT_TRUE(typesSince(before).empty());
    // 63 is every known bit: accepted.
    EXPECT_EQ(reasonList(replace("plain", kNewText, 63).error), "");
}

TEST_F(ReplaceTest, StrictReplacementIsTurnedOffOnlyByFalse) {
    // Each call gives a new Keyword: a strict one removes the one before.
    const struct {
        const char* value;
        bool strict;
    } cases[] = {{"false", false}, {"FALSE", true}, {"no", true}, {"", true}};
    connectTree();
    int call = 0;
    for (const auto& c : cases) {
        const std::string wanted = kPlainText + "Keyword=k" + std::to_string(++call) + "\n";
        const std::string parameters = std::string("strictreplace=") + c.value + "\n";
        ASSERT_EQ(reasonList(replace("plain", wanted, 0, parameters).error), "") << c.value;
        const std::vector<std::string> commands = changes();
        ASSERT_EQ(commands.size(), static_cast<size_t>(call)) << c.value;
        EXPECT_EQ(commands.back().find("rem Keyword=") != std::string::npos, c.strict)
            << c.value << ": " << commands.back();
    }
}

TEST_F(ReplaceTest, KindsRefusedAndContentIgnoredWithAWarning) {
    connectTree();
    const struct {
        const char* name;
        const char* object;
        bool withContent;
        const char* reasons;
    } cases[] = {
        {"plain", "Type=Anchor\n", false, "50001:54"},
        {"plain", "Type=Document\nDocumentType=collection\n", false, "50001:58"},
        {"joe", "UName=joe\n", false, "50001:71"},
        {"joe", "TType=User\nUName=joe\nTitle=en:x\n", true, "50001:72"},
        {"anchor", "Title=en:x\n", false, "50001:55"},  // no TAnchor: "Src" is not "Dest"
        {"anchor", "TAnchor=Dest\nTitle=en:x\nName=anchor\n", true, "50001:65"},
        {"folder", "Type=Document\nDocumentType=collection\nTitle=en:x\n", true, "50001:61"},
    };
    for (const auto& c : cases) {
        QD_API_replace_In in;
        in.objectIdentifier = c.name;
        in.object = makeObject(c.object);
        if (c.withContent) in.content = QD_API_Content(QD_API_String("ignored"));
        const QD_API_replace_Out out = api_->replace(in);
        EXPECT_EQ(reasonList(out.error), c.reasons) << c.name << " " << c.object;
        // A warning leaves the call successful, with the object read back.
        EXPECT_EQ(out.error.error(), out.object.count() == 0) << c.name << " " << c.object;
    }
}

TEST_F(ReplaceTest, ContentOfAPlainDocumentIsStored) {
    connectTree(752, {"--dcache"});
    QD_API_replace_In in;
    in.objectIdentifier = "plain";
    in.object = makeObject(kPlainText);
    in.content = QD_API_Content(QD_API_String("new bytes"));
    ASSERT_EQ(reasonList(api_->replace(in).error), "");
    QD_API_content_In read;
    read.objectIdentifier = "plain";
    EXPECT_EQ(readAll(api_->content(read).content), "new bytes");
}

// keep-TimeModified: the template's time is written back after the
// replacement; with the check-in flags the server must keep the time, which
// the change request of protocol 728 on does (type 74) and 721-727 cannot.
struct KeepTimeCase {
    int version;
    int mode;
    int request;  // of the time change; 0: none sent
    const char* reasons;
};

std::ostream& operator<<(std::ostream& out, const KeepTimeCase& c) {
    return out << "protocol " << c.version << " mode " << c.mode;
}

class ReplaceKeepTimeTest : public ReplaceTest,
                            public ::testing::WithParamInterface<KeepTimeCase> {};

TEST_P(ReplaceKeepTimeTest, TemplateTimeWrittenBack) {
    const KeepTimeCase& c = GetParam();
    const std::string wanted = std::string(kNewText) + "TimeModified=1999/12/31 23:59:59\n";
    connectTree(c.version);
    const size_t before = mark();
    const QD_API_replace_Out out = replace("plain", wanted, c.mode);
    EXPECT_EQ(reasonList(out.error), c.reasons);
    const std::vector<std::string> commands = changes();
    const std::vector<int> types = typesSince(before);
    if (c.request == 0) {
        // The replacement's change only; the time change is never sent.
        EXPECT_EQ(commands.size(), 1u);
        EXPECT_EQ(out.object.count(), 0);
        EXPECT_EQ(count(types, 74), 0u);
        return;
    }
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_NE(commands[1].find("add TimeModified=1999/12/31 23:59:59"), std::string::npos)
        << commands[1];
    EXPECT_EQ(types.back(), c.request);
    // The object as read before the time was written back.
    if (c.mode == 32) {
        EXPECT_EQ(valueOf(out.object, "TimeModified"), "2020/01/01 00:00:00");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replace, ReplaceKeepTimeTest,
    ::testing::Values(KeepTimeCase{752, 32, 59, ""},  // no check-in: the ordinary change
                      KeepTimeCase{752, 36, 74, ""}, KeepTimeCase{728, 36, 74, ""},
                      KeepTimeCase{727, 36, 0, "1:37"}, KeepTimeCase{721, 36, 0, "1:37"},
                      // Before 721 only the oldest change request exists.
                      KeepTimeCase{720, 36, 27, ""},
                      // The forced check-in keeps the time too.
                      KeepTimeCase{752, 33, 74, ""}));

TEST_F(ReplaceTest, KeepTimeModifiedWithoutATimeSendsNothingMore) {
    connectTree();
    ASSERT_EQ(reasonList(replace("plain", kNewText, 32).error), "");
    EXPECT_EQ(changes().size(), 1u);
}

TEST_F(ReplaceTest, CacheIsEmptiedWhereTheServerMayHaveChanged) {
    QD_API_ODCSP& api = connectTree();
    QD_Server& server = *api.server();
    server.cacheEnabled_ = true;
    auto cacheObject = [&](const char* name) {
        QD_API_object_In in;
        in.objectIdentifier = name;
        ASSERT_FALSE(api.object(in).error.error());
    };
    cacheObject("plain");
    cacheObject("folder");
    ASSERT_EQ(server.cache_->count(), 2);

    // Refused before anything is sent: the cache stays.
    EXPECT_EQ(reasonList(replace("plain", kNewText, 0, "Parent=x\n").error), "50001:86:Parent");
    EXPECT_EQ(server.cache_->count(), 2);

    // Refused by the replacement itself, after the version state was asked
    // for: emptied all the same.
    EXPECT_EQ(reasonList(replace("plain", "Type=Anchor\n").error), "50001:54");
    EXPECT_EQ(server.cache_->count(), 0);

    // Success: only the object read back is cached.
    cacheObject("folder");
    ASSERT_EQ(reasonList(replace("plain", kPlainText).error), "");
    EXPECT_EQ(server.cache_->count(), 1);
    // A time change afterwards empties it again.
    const std::string wanted = kPlainText + "TimeModified=1999/12/31 23:59:59\n";
    ASSERT_EQ(reasonList(replace("plain", wanted, 32).error), "");
    EXPECT_EQ(server.cache_->count(), 0);
}

}  // namespace
