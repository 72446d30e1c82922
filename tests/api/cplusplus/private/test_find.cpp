// Find over the native stub against the loopback test server's find
// fixture (tests/server/nativefind.py): three key-query objects, fifty
// full-text documents weighted 1/(i+1), German texts for two of them, a
// scope collection.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/private/find.h"
#include "api/cplusplus/private/server_private.h"
#include "common/communication/nativetestenv.h"
#include "support/bytes.h"
#include "support/peerprocess.h"

namespace {

SortedArray<RString> set(std::initializer_list<const char*> items) {
    SortedArray<RString> out;
    for (const char* item : items) out.insert(RString(item));
    return out;
}

std::string value(const QD_Private_Object& object, const char* name) {
    RString text;
    if (!object.value(RString(name), text)) return "<none>";
    return str(text);
}

// Name and Score of each object, "name:score" joined by blanks.
std::string page(const QD_Private_ObjectField& objects) {
    std::string out;
    for (const QD_Private_Object& object : objects.objects) {
        if (!out.empty()) out += " ";
        out += value(object, "Name") + ":" + value(object, "Score");
    }
    return out;
}

std::string reasons(const ErrorPrivate& error) {
    std::string out;
    for (const UniversalErrorEntry& entry : error.reasons()) {
        if (!out.empty()) out += " ";
        out += std::to_string(entry.source()) + ":" + std::to_string(entry.code()) + ":" +
               std::to_string(entry.type());
    }
    return out;
}

struct Query {
    std::vector<const char*> scope;
    SortedArray<RString> languages = set({"en"});
    const char* key = "";
    const char* fullText = "";
    const char* object = "";
    SortedArray<RString> selector;
    int start = 0;
    int pageSize = 10;
    int limit = 0;
};

struct Result {
    ErrorPrivate error;
    QD_Private_ObjectField objects;
    int end = 0;
    int found = 0;
    bool more = false;
};

class FindTest : public ::testing::Test {
  protected:
    void connect(std::vector<std::string> extra = {}) {
        server_.reset();
        std::vector<std::string> options = {"native", "--find"};
        options.insert(options.end(), extra.begin(), extra.end());
        peer_ = std::make_unique<TestServer>(options);
        ASSERT_TRUE(peer_->ok());
        server_ = std::make_unique<QD_Server>("127.0.0.1", peer_->port());
        ASSERT_FALSE(server_->error_.error());
    }

    Result run(const Query& q) {
        Array<RString> scope;
        for (const char* entry : q.scope) scope.append(RString(entry));
        Result r;
        r.objects.objects.append(QD_Private_Object(RString("Name=stale\n")));
        r.end = q.start;
        r.found = 99;
        r.more = true;
        r.error = find(*server_, scope, q.languages, q.key, q.fullText, q.object, q.selector,
                       r.objects, r.end, q.pageSize, q.limit, &r.found, &r.more);
        return r;
    }

    // Requests of each message type since the last call, after a COMMAND
    // as a barrier: what is not in the log then was never sent.
    std::map<int, int> requestsSince() {
        RString reply;
        server_->stub_->command("dcstat", reply);
        std::vector<std::string> lines;
        for (int attempt = 0; attempt < 200; ++attempt) {
            lines = peer_->events("request", 0);
            if (!lines.empty() && TestServer::field(lines.back(), "type") == "26") break;
            usleep(10000);
        }
        std::map<int, int> counts;
        for (size_t i = seen_; i + 1 < lines.size(); ++i)
            ++counts[std::stoi(TestServer::field(lines[i], "type"))];
        seen_ = lines.size();
        return counts;
    }

    NativeTestEnv env_;
    std::unique_ptr<TestServer> peer_;
    std::unique_ptr<QD_Server> server_;
    size_t seen_ = 0;
};

const int IDS_BY_QUERY = 9;
const int COMMAND = 26;
const int MAP_ID = 43;
const int FULL_TEXT = 34;
const int RETRIEVE_OBJECTS = 80;

TEST_F(FindTest, PagesThroughKeyThenFullTextCandidates) {
    connect();
    requestsSince();  // the connection's own requests
    Query q;
    q.key = "Keyword=alpha";
    q.fullText = "zebra";
    Result first = run(q);
    ASSERT_FALSE(first.error.error()) << reasons(first.error);
    EXPECT_EQ(first.error.reasons().count(), 0);
    // Key objects first, the last key id first; then by weight 1/(i+1).
    EXPECT_EQ(page(first.objects),
              "key2:100 key1:100 key0:100 ft0:100 ft1:050 ft2:033 ft3:025 ft4:020 ft5:016 "
              "ft6:014");
    EXPECT_EQ(first.end, 10);
    EXPECT_TRUE(first.more);
    EXPECT_EQ(first.found, -53);  // 3 key ids + 50 full-text-only ids, an estimate
    for (int i = 0; i < 3; ++i) {
        const QD_Private_Object& object = first.objects.objects[i];
        EXPECT_EQ(value(object, "KeyQuery"), "true");
        // key1 holds "zebra" too: found by both, returned once.
        EXPECT_EQ(value(object, "FullTextQuery"), i == 1 ? "true" : "<none>");
    }
    for (const QD_Private_Object& object : first.objects.objects)
        EXPECT_EQ(value(object, "ObjectID"), "<none>");
    EXPECT_EQ(value(first.objects.objects[3], "FullTextQuery"), "true");
    EXPECT_EQ(value(first.objects.objects[3], "KeyQuery"), "<none>");
    // The server's "stat" and "ftstat" once, one query, one full-text
    // request, one block of each list.
    EXPECT_EQ(requestsSince(),
              (std::map<int, int>{
                  {COMMAND, 2}, {IDS_BY_QUERY, 1}, {FULL_TEXT, 1}, {RETRIEVE_OBJECTS, 2}}));

    q.start = first.end;
    Result second = run(q);
    ASSERT_FALSE(second.error.error()) << reasons(second.error);
    EXPECT_EQ(page(second.objects),
              "ft7:012 ft8:011 ft9:010 ft10:009 ft11:008 ft12:007 ft13:007 ft14:006 ft15:006 "
              "ft16:005");
    EXPECT_EQ(second.end, 20);
    EXPECT_TRUE(second.more);
    // The key list lies behind this page: only the full-text block is read.
    EXPECT_EQ(requestsSince(),
              (std::map<int, int>{{IDS_BY_QUERY, 1}, {FULL_TEXT, 1}, {RETRIEVE_OBJECTS, 1}}));

    q.start = 50;
    Result last = run(q);
    EXPECT_EQ(page(last.objects), "ft47:002 ft48:002 ft49:002");
    EXPECT_EQ(last.end, 53);
    EXPECT_FALSE(last.more);
    EXPECT_EQ(last.found, -53);
}

TEST_F(FindTest, PageSizesAndLimits) {
    connect();
    Query q;
    q.key = "Keyword=alpha";
    q.fullText = "zebra";
    q.pageSize = 0;  // everything, counted exactly
    Result all = run(q);
    ASSERT_FALSE(all.error.error()) << reasons(all.error);
    EXPECT_EQ(all.objects.objects.count(), 53);
    EXPECT_EQ(all.end, 53);
    EXPECT_FALSE(all.more);
    EXPECT_EQ(all.found, 53);

    // A limit above what was fetched keeps the count exact.
    q.pageSize = 10;
    q.limit = 60;
    Result exact = run(q);
    EXPECT_EQ(exact.objects.objects.count(), 10);
    EXPECT_EQ(exact.found, 53);
    EXPECT_TRUE(exact.more);

    // Page size n and n+1 around the key list's length.
    for (int size : {3, 4}) {
        q.pageSize = size;
        q.limit = 0;
        Result r = run(q);
        EXPECT_EQ(r.objects.objects.count(), size);
        EXPECT_EQ(r.end, size);
        EXPECT_TRUE(r.more);
    }
    // Key objects only.
    q.fullText = "";
    q.pageSize = 2;
    Result keys = run(q);
    EXPECT_EQ(page(keys.objects), "key2:100 key1:100");
    EXPECT_EQ(keys.end, 2);
    q.start = keys.end;
    Result rest = run(q);
    EXPECT_EQ(page(rest.objects), "key0:100");
    EXPECT_EQ(rest.end, 3);
    EXPECT_FALSE(rest.more);
}

TEST_F(FindTest, WeightsAddUpAcrossLanguages) {
    connect();
    Query q;
    q.fullText = "zebra";
    q.pageSize = 3;
    q.languages = set({"en", "de"});
    Result r = run(q);
    ASSERT_FALSE(r.error.error()) << reasons(r.error);
    // ft0 1 + 1/2, ft49 1/50 + 1: summed, they lead.
    EXPECT_EQ(page(r.objects), "ft0:100 ft49:068 ft1:033");
    const std::map<int, int> sent = requestsSince();
    EXPECT_EQ(sent.at(FULL_TEXT), 2);

    // Both languages were asked, in sorted order.
    const std::vector<std::string> requests = peer_->events("request", 0);
    std::vector<std::string> texts;
    for (const std::string& line : requests)
        if (TestServer::field(line, "type") == "34")
            texts.push_back(TestServer::field(line, "arguments"));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find(TestServer::hex("de:zebra")), std::string::npos);
    EXPECT_NE(texts[1].find(TestServer::hex("en:zebra")), std::string::npos);
}

TEST_F(FindTest, SelectedObjectIdStays) {
    connect();
    Query q;
    q.key = "Keyword=alpha";
    q.selector = set({"ObjectID"});
    Result r = run(q);
    ASSERT_EQ(r.objects.objects.count(), 3);
    EXPECT_EQ(value(r.objects.objects[0], "ObjectID"), "0x00002002");
    EXPECT_EQ(value(r.objects.objects[2], "ObjectID"), "0x00002000");
}

TEST_F(FindTest, ObjectQueryFiltersAndPagesWithoutRepeats) {
    connect();
    Query q;
    q.fullText = "zebra";
    q.object = "Author=FT1*";  // case-blind: ft1, ft10 .. ft19
    q.pageSize = 3;
    Result first = run(q);
    ASSERT_FALSE(first.error.error()) << reasons(first.error);
    EXPECT_EQ(page(first.objects), "ft1:050 ft10:009 ft11:008");
    EXPECT_EQ(first.end, 12);  // just after ft11 in the candidate list
    q.start = first.end;
    Result second = run(q);
    EXPECT_EQ(page(second.objects), "ft12:007 ft13:007 ft14:006");
    EXPECT_EQ(second.end, 15);

    // Only "*" is a wildcard: "." is a dot, which no author has.
    q.start = 0;
    q.object = "Author=ft1.";
    Result dot = run(q);
    ASSERT_FALSE(dot.error.error()) << reasons(dot.error);
    EXPECT_EQ(page(dot.objects), "");
    EXPECT_EQ(dot.end, 51);  // the candidates are exhausted

    // Key query with a range and a filter on a number.
    q.fullText = "";
    q.key = "Size>15<30";
    q.object = "Author=key*";
    Result range = run(q);
    EXPECT_EQ(page(range.objects), "key2:100 key1:100");
}

TEST_F(FindTest, SecondCopiesOfAnObjectAreDropped) {
    connect();
    requestsSince();
    Query q;
    q.key = "Keyword=gamma";
    q.pageSize = 2;
    Result first = run(q);
    ASSERT_FALSE(first.error.error()) << reasons(first.error);
    // dup1 is dup0 under another id; a global id that cannot be mapped
    // (dup3) keeps its object.
    EXPECT_EQ(page(first.objects), "dup3:100 dup2:100");
    EXPECT_EQ(first.end, 2);
    EXPECT_TRUE(first.more);
    EXPECT_EQ(requestsSince().at(MAP_ID), 3);

    q.start = first.end;
    Result second = run(q);
    EXPECT_EQ(page(second.objects), "dup0:100");
    EXPECT_EQ(second.end, 4);
    EXPECT_FALSE(second.more);
    EXPECT_EQ(second.found, -4);  // the candidates, duplicates included
}

TEST_F(FindTest, ScopeLimitsAndUnresolvedEntriesBecomeNotes) {
    connect();
    Query q;
    q.scope = {"findscope", "bad&&name", "nosuch"};
    q.key = "Keyword=alpha";
    q.fullText = "zebra";
    Result r = run(q);
    ASSERT_FALSE(r.error.error()) << reasons(r.error);
    EXPECT_EQ(page(r.objects), "key0:100 ft1:100");
    // "no such object" becomes a message; the refused name keeps its type
    // error but, not being the last reason, does not fail the find.
    EXPECT_EQ(reasons(r.error), "50001:94:0 50001:2:2");

    q.scope = {"nosuch", "bad&&name"};
    q.fullText = "";
    Result failed = run(q);
    EXPECT_TRUE(failed.error.error());
    EXPECT_EQ(reasons(failed.error), "50001:2:2 50001:94:0");

    // A scope none of whose entries resolve is still a scope: the server
    // refuses a full-text query in no collection (6), after the notes.
    q.scope = {"nosuch"};
    q.fullText = "zebra";
    Result empty = run(q);
    EXPECT_EQ(reasons(empty.error), "50001:2:2 1:6:0");
    EXPECT_EQ(empty.objects.objects.count(), 0);
    EXPECT_EQ(failed.objects.objects.count(), 0);
}

TEST_F(FindTest, RefusedArgumentsSendNothing) {
    connect();
    requestsSince();
    const struct {
        const char* why;
        Query query;
        int code;
    } cases[] = {
        {"no language",
         [] {
             Query q;
             q.languages = SortedArray<RString>();
             q.fullText = "zebra";
             return q;
         }(),
         20},
        {"bad key query",
         [] {
             Query q;
             q.key = "a = b";
             return q;
         }(),
         75},
        {"unread rest",
         [] {
             Query q;
             q.key = "a=b)x";
             return q;
         }(),
         75},
        {"bad object query",
         [] {
             Query q;
             q.key = "a=b";
             q.object = "a>1<2";
             return q;
         }(),
         75},
        {"negative start",
         [] {
             Query q;
             q.key = "a=b";
             q.start = -1;
             return q;
         }(),
         81},
        {"negative page size",
         [] {
             Query q;
             q.key = "a=b";
             q.pageSize = -1;
             return q;
         }(),
         82},
        {"negative limit",
         [] {
             Query q;
             q.key = "a=b";
             q.limit = -1;
             return q;
         }(),
         83},
    };
    for (const auto& c : cases) {
        Result r = run(c.query);
        EXPECT_EQ(reasons(r.error), "50001:" + std::to_string(c.code) + ":0") << c.why;
    }
    // Only the server's attribute types, read once for the first query.
    EXPECT_EQ(requestsSince(), (std::map<int, int>{{COMMAND, 1}}));
}

TEST_F(FindTest, FailedServerRequestsReturnNoObjects) {
    const struct {
        const char* typeError;
        const char* key;
        const char* fullText;
        int code;
    } cases[] = {
        {"9=23", "Keyword=alpha", "zebra", 23},
        {"34=5", "Keyword=alpha", "zebra", 5},
        {"80=19", "Keyword=alpha", "", 19},
    };
    for (const auto& c : cases) {
        connect({"--type-error", c.typeError});
        Query q;
        q.key = c.key;
        q.fullText = c.fullText;
        Result r = run(q);
        EXPECT_TRUE(r.error.error()) << c.typeError;
        EXPECT_EQ(reasons(r.error), "1:" + std::to_string(c.code) + ":0") << c.typeError;
        EXPECT_EQ(r.objects.objects.count(), 0) << c.typeError;
    }
}

}  // namespace
