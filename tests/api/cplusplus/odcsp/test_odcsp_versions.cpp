// QD_API_ODCSP::insertVersion and replaceVersion: version numbers from their
// texts, the plain flag, the comment, the caller's TimeModified kept on
// request, and the object cache (left alone by insertVersion, emptied by
// replaceVersion also when it fails).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "odcsp_write_fixture.h"

namespace {

// 0x802 is under version control, its committed version 1.0 is 0x803.
const char* const kTree = R"({
  "records": {
    "0x802": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Name=controlled",
              "Title=en:Old"],
    "0x803": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Title=en:Old",
              "Keyword=kept", "TimeModified=2020/01/01 00:00:00", "QD_Version=1.0"],
    "0x810": ["Type=Document", "DocumentType=collection", "Name=folder"]
  },
  "collections": {"0x810": []},
  "documents": ["0x802", "0x803"],
  "texts": {"0x803": "old"},
  "versions": {"0x802": {"1.0": "0x803"}},
  "committed": {"0x802": "0x803"}
})";

const char* const kVersion =
    "Type=Document\nDocumentType=text\nMimeType=text/plain\nTitle=en:New\n";
const char* const kStamp = "2026/12/17 06:00:00";

// The version number of a logged "version" event, as "[major, minor]".
std::string numberOf(const std::string& line) {
    const size_t at = line.find("\"number\": [");
    if (at == std::string::npos) return "";
    const size_t begin = line.find('[', at);
    return line.substr(begin, line.find(']', begin) - begin + 1);
}

class VersionTest : public OdcspTest {
  protected:
    QD_API_ODCSP& connectTree(int version = 752) {
        return connect({"--version", std::to_string(version), "--version-codes", "--dcache",
                        "--stamp-time", kStamp, "--fixture", tree_.path()});
    }

    QD_API_insertVersion_Out insertVersion(const char* name, const char* version,
                                           const std::string& object, int mode = 1,
                                           const char* comment = "") {
        QD_API_insertVersion_In in;
        in.objectIdentifier = name;
        in.version = version;
        in.object = makeObject(object);
        in.content = QD_API_Content(QD_API_String("version bytes"));
        in.comment = comment;
        in.mode = mode;
        return api_->insertVersion(in);
    }

    QD_API_replaceVersion_Out replaceVersion(const std::string& object, int mode = 1,
                                             const std::string& parameters = "",
                                             const char* content = nullptr) {
        QD_API_replaceVersion_In in;
        in.objectIdentifier = "controlled";
        in.version = "1.0";
        in.object = makeObject(object);
        in.parameters = makeObject(parameters);
        if (content != nullptr) in.content = QD_API_Content(QD_API_String(content));
        in.comment = "never sent";
        in.mode = mode;
        return api_->replaceVersion(in);
    }

    // The logged requests of one message type (behind a barrier).
    std::vector<std::string> events(const char* event) {
        requests();
        return peer_->events(event, 0);
    }
    std::vector<std::string> changes(std::vector<uint32_t>* ids = nullptr) {
        std::vector<std::string> commands;
        for (const std::string& line : events("change")) {
            if (ids != nullptr) ids->push_back(std::stoul(TestServer::field(line, "id")));
            commands.push_back(TestServer::field(line, "command"));
        }
        return commands;
    }

    FixtureFile tree_{kTree};
};

TEST_F(VersionTest, InsertVersionNumbersFromTheirTexts) {
    connectTree();
    const struct {
        const char* text;
        const char* number;  // as the server logs it
        const char* version;
    } cases[] = {
        {"QD_VERSION_EXPERIMENTAL", "[-1, -1]", "experimental"},
        {"2.5", "[2, 5]", "2.5"},
        {"3", "[3, 0]", "3.0"},     // no point: minor 0
        {"x.y", "[0, 0]", "0.0"},   // no number: 0 each
        {"1.08", "[1, 8]", "1.8"},  // base 10
    };
    size_t inserted = 0;
    for (const auto& c : cases) {
        const QD_API_insertVersion_Out out = insertVersion("controlled", c.text, kVersion);
        ASSERT_EQ(reasonList(out.error), "") << c.text;
        const std::vector<std::string> logged = events("version");
        ASSERT_EQ(logged.size(), ++inserted) << c.text;
        EXPECT_EQ(TestServer::field(logged.back(), "type"), "65");
        EXPECT_EQ(TestServer::field(logged.back(), "id"), std::to_string(0x802)) << c.text;
        EXPECT_EQ(numberOf(logged.back()), c.number) << c.text;
        // The new version as read back.
        EXPECT_EQ(valueOf(out.object, "QD_Version"), c.version) << c.text;
        EXPECT_EQ(valueOf(out.object, "Title"), "en:New") << c.text;
    }
    // Each version's bytes went to the cache.
    EXPECT_EQ(events("upload").size(), inserted);
}

TEST_F(VersionTest, InsertVersionRefusals) {
    connectTree();
    const size_t before = mark();
    // Options first, before anything is sent.
    EXPECT_EQ(reasonList(insertVersion("controlled", "2.0", kVersion, 4).error), "50001:85@2");
    EXPECT_EQ(reasonList(insertVersion("controlled", "2.0", kVersion, 7).error), "50001:85@2");
    EXPECT_TRUE(typesSince(before).empty());
    // The target is resolved before the version text is looked at.
    EXPECT_EQ(reasonList(insertVersion("nowhere", "", kVersion).error), "50001:2:nowhere");
    EXPECT_EQ(reasonList(insertVersion("controlled", "", kVersion).error), "50001:28");
    EXPECT_EQ(reasonList(insertVersion("controlled", "2.0", kVersion, 0).error),
              "50001:1:insertVersion() with  not plain");
    EXPECT_EQ(reasonList(insertVersion("controlled", "2.0", "DocumentType=text\n").error),
              "50001:78");
    EXPECT_TRUE(events("version").empty());
}

TEST_F(VersionTest, InsertVersionSendsTheCommentOnlyWhenGiven) {
    connectTree();
    ASSERT_EQ(reasonList(insertVersion("controlled", "2.0", kVersion, 1, "first").error), "");
    ASSERT_EQ(reasonList(insertVersion("controlled", "2.1", kVersion, 1, "").error), "");
    const std::vector<std::string> logged = events("version");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(TestServer::field(logged[0], "parameters").find("QD_VersionComment=first"),
              std::string::npos);
    EXPECT_EQ(TestServer::field(logged[1], "parameters").find("QD_VersionComment"),
              std::string::npos);
}

TEST_F(VersionTest, InsertVersionKeepsTimeModifiedAndLeavesTheCache) {
    QD_API_ODCSP& api = connectTree();
    QD_Server& server = *api.server();
    server.cacheEnabled_ = true;
    QD_API_object_In cached;
    cached.objectIdentifier = "folder";
    ASSERT_FALSE(api.object(cached).error.error());
    const std::string timed = std::string(kVersion) + "TimeModified=1999/12/31 23:59:59\n";

    const size_t before = mark();
    const QD_API_insertVersion_Out out = insertVersion("controlled", "2.0", timed, 3);
    ASSERT_EQ(reasonList(out.error), "");
    const std::vector<std::string> commands = changes();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_NE(commands[0].find("add TimeModified=1999/12/31 23:59:59"), std::string::npos);
    // Always with the request that keeps the version's time.
    EXPECT_EQ(typesSince(before).back(), 74);
    // The version as read before the change.
    EXPECT_EQ(valueOf(out.object, "TimeModified"), kStamp);
    // The cached object stays, the new version joined it.
    EXPECT_EQ(server.cache_->count(), 2);

    // Without a time in the template nothing is changed.
    ASSERT_EQ(reasonList(insertVersion("controlled", "2.1", kVersion, 3).error), "");
    EXPECT_EQ(changes().size(), 1u);
}

TEST_F(VersionTest, InsertVersionKeepTimeBefore728) {
    connectTree(727);
    const std::string timed = std::string(kVersion) + "TimeModified=1999/12/31 23:59:59\n";
    const QD_API_insertVersion_Out out = insertVersion("controlled", "2.0", timed, 3);
    EXPECT_EQ(reasonList(out.error), "1:37");
    EXPECT_EQ(out.object.count(), 0);
    // The version stays inserted.
    EXPECT_EQ(events("version").size(), 1u);
    EXPECT_TRUE(changes().empty());
}

TEST_F(VersionTest, ReplaceVersionChangesTheSelectedVersion) {
    connectTree();
    const size_t before = mark();
    const QD_API_replaceVersion_Out out = replaceVersion(kVersion, 1, "", "new bytes");
    ASSERT_EQ(reasonList(out.error), "");
    std::vector<uint32_t> ids;
    ASSERT_EQ(changes(&ids).size(), 1u);
    EXPECT_EQ(ids[0], 0x803u);
    const std::vector<int> types = typesSince(before);
    // The attributes change keeping the version's time.
    EXPECT_NE(std::find(types.begin(), types.end(), 74), types.end());
    const std::vector<std::string> upload = events("upload");
    ASSERT_EQ(upload.size(), 1u);
    EXPECT_EQ(TestServer::field(upload[0], "id"), std::to_string(0x803));
    EXPECT_EQ(TestServer::field(upload[0], "bytes"), "9");
    EXPECT_EQ(valueOf(out.object, "Title"), "en:New");
    EXPECT_EQ(valueOf(out.object, "QD_Version"), "1.0");
}

TEST_F(VersionTest, ReplaceVersionRefusalsEmptyTheCacheOnceTheObjectWasRead) {
    QD_API_ODCSP& api = connectTree();
    QD_Server& server = *api.server();
    server.cacheEnabled_ = true;
    QD_API_object_In cached;
    cached.objectIdentifier = "folder";
    ASSERT_FALSE(api.object(cached).error.error());
    ASSERT_EQ(server.cache_->count(), 1);

    const size_t before = mark();
    EXPECT_EQ(reasonList(replaceVersion(kVersion, 6).error), "50001:85@2");
    EXPECT_TRUE(typesSince(before).empty());
    EXPECT_EQ(server.cache_->count(), 1);

    // Without the plain flag: refused after the stored version was read.
    EXPECT_EQ(reasonList(replaceVersion(kVersion, 0).error),
              "50001:1:replaceVersion() with not plain");
    EXPECT_TRUE(changes().empty());
    EXPECT_EQ(server.cache_->count(), 0);

    cached.objectIdentifier = "folder";
    ASSERT_FALSE(api.object(cached).error.error());
    EXPECT_EQ(reasonList(replaceVersion("Type=Anchor\n").error), "50001:54");
    EXPECT_EQ(server.cache_->count(), 0);
}

TEST_F(VersionTest, ReplaceVersionParameters) {
    connectTree();
    // Each call gives a new Keyword: a strict one removes the one before.
    const struct {
        const char* parameters;
        bool strict;
    } cases[] = {
        {"strictreplace=false\n", false},
        {"strictreplace=no\n", true},
        {"", true},
        {"HTML_Base=http://x/\nOther=ignored\n", true},  // other keys are ignored
    };
    int call = 0;
    for (const auto& c : cases) {
        const std::string wanted = std::string(kVersion) + "Keyword=k" + std::to_string(++call);
        ASSERT_EQ(reasonList(replaceVersion(wanted, 1, c.parameters).error), "") << c.parameters;
        const std::vector<std::string> commands = changes();
        ASSERT_EQ(commands.size(), static_cast<size_t>(call)) << c.parameters;
        EXPECT_EQ(commands.back().find("rem Keyword=") != std::string::npos, c.strict)
            << c.parameters << ": " << commands.back();
    }
}

TEST_F(VersionTest, ReplaceVersionKeepsTimeModified) {
    QD_API_ODCSP& api = connectTree();
    QD_Server& server = *api.server();
    server.cacheEnabled_ = true;
    const std::string timed = std::string(kVersion) + "TimeModified=1999/12/31 23:59:59\n";
    const QD_API_replaceVersion_Out out = replaceVersion(timed, 3);
    ASSERT_EQ(reasonList(out.error), "");
    const std::vector<std::string> commands = changes();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_NE(commands[1].find("add TimeModified=1999/12/31 23:59:59"), std::string::npos)
        << commands[1];
    // Read back before the time was written: the stored time.
    EXPECT_EQ(valueOf(out.object, "TimeModified"), "2020/01/01 00:00:00");
    // Emptied again after the time change.
    EXPECT_EQ(server.cache_->count(), 0);
}

}  // namespace
