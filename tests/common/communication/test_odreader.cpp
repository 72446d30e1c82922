// The native reply reader from byte fixtures: every reply family in text,
// binary and swapped binary mode, compressed blocks made by compress(1),
// truncated frames and hostile counts.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/communication/nativepeer.h"
#include "common/communication/nativetestenv.h"
#include "common/communication/oderror.h"
#include "common/communication/odreader.h"
#include "common/communication/odstub.h"
#include "support/bytes.h"

namespace {

// A stub that connects and shakes hands but does not identify.
class FixtureStub : public OdStub {
  public:
    FixtureStub(int port, bool binary)
        : OdStub("127.0.0.1", port, binary, false, false, CLIENT_VERSION, 5, true) {}
};

// Compresses with the compress program (12-bit codes) and strips its
// three-byte header: the block form the native protocol carries.
std::string compress12(const std::string& data) {
    char name[] = "/tmp/qdlzw-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return "";
    close(fd);
    {
        std::ofstream out(name, std::ios::binary);
        out << data;
    }
    const std::string command = std::string("compress -b 12 -c ") + name;
    FILE* pipe = popen(command.c_str(), "r");
    std::string z;
    char block[4096];
    size_t n;
    while (pipe && (n = fread(block, 1, sizeof block, pipe)) > 0) z.append(block, n);
    if (pipe) pclose(pipe);
    std::remove(name);
    EXPECT_GE(z.size(), 3u);
    EXPECT_EQ(z.substr(0, 2), std::string("\x1f\x9d"));
    EXPECT_EQ(static_cast<unsigned char>(z[2]), 0x80 | 12);  // block mode, 12 bits
    return z.size() >= 3 ? z.substr(3) : "";
}

std::vector<uint32_t> values(const ObjIdArray& ids) {
    std::vector<uint32_t> out;
    for (const ObjectID& id : ids) out.push_back(id.id());
    return out;
}

struct Mode {
    const char* name;
    WireMode wire;
};

const Mode MODES[] = {
    {"text", {false, false}},
    {"binary_l", {true, false}},
    {"binary_B", {true, true}},
};

class OdReaderTest : public ::testing::TestWithParam<Mode> {
  protected:
    NativeTestEnv env_;

    // Reply bodies are in the client's byte order whatever the peer's is.
    WireFrame body() const { return WireFrame(WireMode{GetParam().wire.binary, false}); }

    // Connects a stub to a peer that answers READY with the version (and
    // the compression bit).
    void open(int version, bool compress = false) {
        stub_.reset();
        const uint32_t word = uint32_t(version) | (compress ? 1u << 30 : 0);
        WireFrame ready = body();
        if (version >= 713) ready.i32(0);
        peer_.reset(new NativePeer(GetParam().wire, word, ready.body()));
        stub_.reset(new FixtureStub(peer_->port(), GetParam().wire.binary));
        ASSERT_EQ(stub_->state(), 0);
        ASSERT_EQ(stub_->version(), std::min(version, 752));
        ASSERT_EQ(stub_->compress(), compress);
    }

    // Registers a request, has the peer send the reply bytes and waits.
    std::unique_ptr<Request> exchange(int32_t type, const std::string& replyBytes) {
        const int32_t number = ++number_;
        EXPECT_NE(stub_->newRequest_(number, type), nullptr);
        peer_->queue(replyBytes);
        stub_->commandNoReply("next");
        return std::unique_ptr<Request>(stub_->waitRequ(number, type));
    }
    std::unique_ptr<Request> reply(int32_t type, const WireFrame& frameBody) {
        return exchange(type, frameBody.frame(uint32_t(number_ + 1), uint32_t(type)));
    }
    // The connection still works: an error-code reply goes through.
    void expectHealthy() {
        auto r = reply(37, body().i32(12));
        EXPECT_FALSE(r->ok);
        EXPECT_EQ(r->error, 12);
        EXPECT_EQ(stub_->state(), 12);
    }

    std::unique_ptr<NativePeer> peer_;
    std::unique_ptr<FixtureStub> stub_;
    int32_t number_ = 100;
};

TEST_P(OdReaderTest, IdFamilies) {
    open(752);
    auto r = reply(4, body().i32(0).i32(3).u32(9).u32(2).u32(0xfffffffe));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(values(r->ids), (std::vector<uint32_t>{2, 9, 0xfffffffe}));
    r = reply(44, body().i32(8).i32(0));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, 8);
    EXPECT_EQ(stub_->state(), 8);
    r = reply(6, body().i32(1).u32(7));  // plain list: no code
    EXPECT_EQ(values(r->ids), (std::vector<uint32_t>{7}));
    EXPECT_FALSE(r->ok);
    r = reply(9, body().i32(0).i32(1).u32(5));
    EXPECT_TRUE(r->ok);
    r = reply(2, body().i32(8).i32(0x33));  // object id in every case
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->id.id(), 0x33u);
    r = reply(14, body().i32(0).i32(0x44));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->id.id(), 0x44u);
    r = reply(58, body().i32(19));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->id.id(), 0u);
    r = reply(18, body().i32(0).i32(0x10).i32(0x20));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->id.id(), 0x10u);
    EXPECT_EQ(r->id2.id(), 0x20u);
}

TEST_P(OdReaderTest, OldServersSendFlagsInsteadOfCodes) {
    open(704);
    auto r = reply(3, body().i32(2).u32(1).u32(2));  // no code word up to 704
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->ids.count(), 2);
    r = reply(2, body().i32(0x77));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->id.id(), 0x77u);
    r = reply(7, body().i32(0));  // found flag 0: not found
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, OD_OBJECT_NOT_FOUND);
    EXPECT_TRUE(r->objectText.isEmpty());
    r = reply(7, body().i32(1).str("Title=en:x"));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(str(r->objectText), "Title=en:x");
    r = reply(11, body().i32(1).u32(5).i32(3).str("a=b"));  // no code for type 11
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(str(r->text), "a=b");

    open(703);
    r = reply(9, body().i32(0).i32(1).u32(4));  // flag 0: query overflow
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, OD_QUERY_OVERFLOW);
    EXPECT_EQ(values(r->ids), (std::vector<uint32_t>{4}));
    open(701);
    r = reply(10, body().i32(1).u32(4));  // no leading word at all
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->ids.count(), 1);
}

TEST_P(OdReaderTest, ObjectRecordStringIdentificationAndDirectoryReplies) {
    open(752);
    auto r = reply(79, body().i32(0).str("ObjectID=0x00000001\nTitle=en:A"));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(str(r->objectText), "ObjectID=0x00000001\nTitle=en:A");
    r = reply(29, body().i32(19).str("ignored"));
    EXPECT_FALSE(r->ok);
    EXPECT_TRUE(r->objectText.isEmpty());
    r = reply(26, body());  // empty string reply
    EXPECT_TRUE(r->text.isEmpty());
    r = reply(69, body().str("rights"));
    EXPECT_EQ(str(r->text), "rights");
    r = reply(24, body().str("0x00012345 bob(x)"));
    EXPECT_EQ(str(r->text), "0x00012345 bob(x)");
    r = reply(92, body().i32(0).str("QDDAP/1.0 200"));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(str(r->text), "QDDAP/1.0 200");
    r = reply(92, body().i32(1));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, 1);
}

TEST_P(OdReaderTest, FullTextReply) {
    open(752);
    auto r = reply(
        34,
        body().i32(0).i32(2).i32(0x51).text("0.5").i32(2).i32(3).i32(9).i32(0x52).text("1").i32(0));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->ftList.count(), 2);
    r = reply(35, body().i32(35).i32(0));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, 35);
}

TEST_P(OdReaderTest, CountedObjectsObjectsAndEntries) {
    open(752);
    auto r = reply(80, body().i32(0).i32(2).u32(8).u32(3).i32(4).i32(5).raw("a=bcc=dd"));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->count, 2);
    EXPECT_EQ(r->lengths, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(str(r->text), "a=bcc=dd");
    EXPECT_EQ(values(r->ids), (std::vector<uint32_t>{3, 8}));
    // No ids: no lengths and no block.
    r = reply(49, body().i32(0).i32(0));
    EXPECT_TRUE(r->ok);
    EXPECT_TRUE(r->text.isEmpty());
    EXPECT_FALSE(r->hasLengths);
    // A text block ends at its first NUL.
    r = reply(99, body().i32(0).i32(1).u32(1).i32(3).raw(std::string("x=y\0junk", 8)));
    EXPECT_EQ(str(r->text), "x=y");

    r = reply(40, body().i32(0).i32(2).i32(1).i32(2).raw("abc"));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->count, 2);
    EXPECT_EQ(str(r->text), "abc");
    r = reply(40, body().i32(0x0405).i32(0));  // a document-cache error value
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, 0x0405);

    r = reply(72, body().i32(5).i32(99));  // an error stops the reading
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->count, 0);
    EXPECT_FALSE(r->hasLengths);
    r = reply(81, body().i32(0).i32(1).i32(2).raw("zz"));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->count, 1);
    EXPECT_EQ(str(r->text), "zz");
}

TEST_P(OdReaderTest, DataReply) {
    open(752);
    auto r = reply(39, body().i32(0).i32(4).raw(std::string("a\0b\n", 4)));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(str(r->text), std::string("a\0b\n", 4));
    r = reply(45, body().i32(0x0413).i32(0));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, 0x0413);
    r = reply(45, body().i32(-1).i32(0));  // no valid class
    EXPECT_FALSE(r->ok);
}

TEST_P(OdReaderTest, TextReplyForms) {
    open(752);
    const std::string header("ODHDR\nver=1\ntype=7\nsz=5\nZ=0\n\0", 30);
    auto r = reply(12, body()
                           .i32(0)
                           .u32(uint32_t(header.size()))
                           .raw(header)
                           .u32(5)
                           .raw(std::string("ab\0cd", 5)));
    EXPECT_TRUE(r->ok);
    EXPECT_TRUE(r->header.complete());
    EXPECT_EQ(r->header.size(), 5);
    EXPECT_EQ(str(r->text), std::string("ab\0cd", 5));
    r = reply(12, body().i32(0).u32(4).raw("JUNK").u32(1).raw("x"));
    EXPECT_TRUE(r->ok);
    EXPECT_TRUE(r->header.complete());  // a default header stands in
    EXPECT_EQ(str(r->text), "x");
    r = reply(12, body().i32(8));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, 8);

    open(719);
    r = reply(12, body().i32(0).raw(std::string("body\0rest", 9)));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(str(r->text), "body");
    open(702);  // before 703 success is non-zero
    r = reply(12, body().i32(0));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, OD_UNDEFINED_ERROR);
    r = reply(12, body().i32(1).raw("old"));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(str(r->text), "old");
}

// Every version gate of every reply family, at the version where its form
// changes and the one before it: a gate moved by one version reads the
// other form's bytes and fails one of the two rows.
TEST_P(OdReaderTest, EveryVersionGateAtItsEdge) {
    struct Row {
        const char* name;
        int version;
        int32_t type;
        WireFrame bytes;
        std::function<void(const Request&)> check;
    };
    const auto idsAre = [](std::vector<uint32_t> want, bool ok, int32_t error) {
        return [=](const Request& r) {
            EXPECT_EQ(values(r.ids), want);
            EXPECT_EQ(r.ok, ok);
            EXPECT_EQ(r.error, error);
        };
    };
    const std::string header("ODHDR\nver=1\ntype=7\nsz=3\nZ=0\n\0", 30);
    const Row rows[] = {
        // Id lists lead with a code word from 705 on.
        {"id list, 704", 704, 3, body().i32(1).u32(6), idsAre({6}, true, 0)},
        {"id list, 705", 705, 3, body().i32(0).i32(1).u32(6), idsAre({6}, true, 0)},
        {"object id, 704", 704, 2, body().i32(0x21),
         [](const Request& r) { EXPECT_EQ(r.id.id(), 0x21u); }},
        {"object id, 705", 705, 2, body().i32(0).i32(0x21),
         [](const Request& r) { EXPECT_EQ(r.id.id(), 0x21u); }},
        // The object record's first word: a found flag up to 704, a code after.
        {"object record, 704", 704, 7, body().i32(1).str("Title=en:a"),
         [](const Request& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(str(r.objectText), "Title=en:a");
         }},
        {"object record, 705", 705, 7, body().i32(0).str("Title=en:a"),
         [](const Request& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(str(r.objectText), "Title=en:a");
         }},
        // Query id lists: no leading word before 702, a flag from 702 to
        // 704 (0 meaning overflow), a code word from 705 on.
        {"query ids, 701", 701, 9, body().i32(1).u32(4), idsAre({4}, true, 0)},
        {"query ids, 702", 702, 9, body().i32(0).i32(1).u32(4),
         idsAre({4}, false, OD_QUERY_OVERFLOW)},
        {"query ids, 704", 704, 9, body().i32(1).i32(1).u32(4), idsAre({4}, true, 0)},
        {"query ids, 705", 705, 9, body().i32(OD_QUERY_OVERFLOW).i32(1).u32(4),
         idsAre({4}, false, OD_QUERY_OVERFLOW)},
        // Counted objects of type 11 lead with a code word from 705 on.
        {"counted objects, 704", 704, 11, body().i32(1).u32(5).i32(3).str("a=b"),
         [](const Request& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(str(r.text), "a=b");
         }},
        {"counted objects, 705", 705, 11, body().i32(0).i32(1).u32(5).i32(3).str("a=b"),
         [](const Request& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(str(r.text), "a=b");
         }},
        // Text replies: success is non-zero up to 702 and zero after; the
        // header and its length come with the text from 720 on.
        {"text success, 702", 702, 12, body().i32(1).raw("t"),
         [](const Request& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(str(r.text), "t");
         }},
        {"text success, 703", 703, 12, body().i32(1),
         [](const Request& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_EQ(r.error, 1);
         }},
        {"text form, 719", 719, 12, body().i32(0).raw(std::string("abc\0", 4)),
         [](const Request& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(str(r.text), "abc");
         }},
        {"text form, 720", 720, 12,
         body().i32(0).u32(uint32_t(header.size())).raw(header).u32(3).raw("abc"),
         [](const Request& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(r.header.size(), 3);
             EXPECT_EQ(str(r.text), "abc");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(row.version);
        auto r = reply(row.type, row.bytes);
        ASSERT_NE(r, nullptr);
        row.check(*r);
        expectHealthy();
    }
}

// READY carries a code word before its message from 713 on; a 712 server's
// body is the message alone.
TEST_P(OdReaderTest, ReadyCodeWordFromItsVersion) {
    struct Row {
        int version;
        WireFrame ready;
        int state;
        const char* serverString;
    };
    const Row rows[] = {
        {712, body().str("ServerString$Lab server 712"), 0, "Lab server 712"},
        {713, body().i32(0).str("ServerString$Lab server 713"), 0, "Lab server 713"},
        {713, body().i32(OD_REORGANIZATION), OD_REORGANIZATION, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        stub_.reset();
        peer_.reset(new NativePeer(GetParam().wire, uint32_t(row.version), row.ready.body()));
        stub_.reset(new FixtureStub(peer_->port(), GetParam().wire.binary));
        EXPECT_EQ(stub_->state(), row.state);
        EXPECT_EQ(stub_->version(), row.version);
        EXPECT_EQ(str(stub_->serverString()), row.serverString);
    }
}

TEST_P(OdReaderTest, CompressedBlocksMadeByCompress) {
    std::string records;
    for (int i = 0; i < 200; ++i) records += "Title=en:document number " + std::to_string(i) + "\n";
    const std::string z = compress12(records);
    ASSERT_FALSE(z.empty());
    ASSERT_LT(z.size(), records.size());

    open(752, true);
    auto r = reply(80, body().i32(0).i32(1).u32(1).i32(int32_t(records.size())).raw(z));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(str(r->text), records);
    r = reply(39, body().i32(0).i32(int32_t(z.size())).raw(z));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(str(r->text), records);
    r = reply(72, body().i32(0).i32(1).i32(int32_t(records.size())).raw(z));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(str(r->text), records);
    // From 720 the text reply's bytes are never compressed.
    r = reply(12, body().i32(0).u32(0).u32(3).raw("abc"));
    EXPECT_EQ(str(r->text), "abc");

    // A corrupt block is an error on its request, not garbage.
    std::string corrupt = z;
    corrupt[corrupt.size() / 2] = char(0xff);
    corrupt[corrupt.size() / 2 + 1] = char(0xff);
    r = reply(39, body().i32(0).i32(int32_t(corrupt.size())).raw(corrupt));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, OD_UNDEFINED_ERROR);
    EXPECT_TRUE(r->text.isEmpty());
    expectHealthy();

    open(719, true);
    r = reply(12, body().i32(0).raw(z));
    EXPECT_EQ(str(r->text), records);
}

TEST_P(OdReaderTest, HostileCountsAndTruncatedBodiesFailTheRequestOnly) {
    open(752);
    struct Case {
        const char* name;
        int type;
        WireFrame frame;
    };
    const Case cases[] = {
        {"id count past the frame", 4, body().i32(0).i32(0x7fffffff).u32(1)},
        {"negative id count", 44, body().i32(0).i32(-1)},
        {"id list cut short", 3, body().i32(0).i32(3).u32(1).u32(2)},
        {"length table past the frame", 40, body().i32(0).i32(0x40000000).i32(1)},
        {"negative length table", 81, body().i32(0).i32(-5)},
        {"negative object length", 72, body().i32(0).i32(1).i32(-3).raw("abc")},
        {"block past the frame", 39, body().i32(0).i32(1000).raw("short")},
        {"negative block", 45, body().i32(0).i32(-2)},
        {"header past the frame", 12, body().i32(0).u32(0xffffffff).raw("ODHDR")},
        {"text past the frame", 12, body().i32(0).u32(0).u32(100).raw("x")},
        {"empty body", 14, body()},
        {"no id after success", 18, body().i32(0).i32(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = reply(c.type, c.frame);
        EXPECT_FALSE(r->ok);
        EXPECT_EQ(r->error, OD_UNDEFINED_ERROR);
        EXPECT_EQ(r->ids.count(), 0);
        EXPECT_TRUE(r->lengths.empty());
        EXPECT_TRUE(r->text.isEmpty());
        EXPECT_EQ(stub_->state(), OD_UNDEFINED_ERROR);
    }
    expectHealthy();
}

TEST_P(OdReaderTest, FrameShorterThanItsHeaderEndsTheConnection) {
    open(752);
    // A length field that does not even cover the request number and type:
    // nothing after it can be found again, so the connection is given up.
    const std::string shortFrame =
        GetParam().wire.binary ? std::string("\x06\0\0\0\0\0", 6) : std::string("         6 ");
    testing::internal::CaptureStderr();
    auto r = exchange(37, shortFrame + body().i32(0).frame(uint32_t(number_ + 1), 37));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(stub_->state(), OD_SERVER_NOT_RESPONDING);
    EXPECT_NE(err.find("connectionClosed by ODServer"), std::string::npos);
    EXPECT_EQ(stub_->pendingCount(), 0);
}

TEST_P(OdReaderTest, StrayUnknownAndLateRepliesAreSkipped) {
    open(752);
    // A type without a reply family, a reply for nobody and a duplicate,
    // then the awaited reply.
    const int32_t number = number_ + 1;
    testing::internal::CaptureStderr();
    auto r = exchange(37, body().i32(0).frame(uint32_t(number), 13) +
                              body().i32(3).frame(uint32_t(number + 50), 37) +
                              body().i32(0).frame(uint32_t(number), 37) +
                              body().i32(4).frame(uint32_t(number), 37));
    expectHealthy();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->error, 0);
    EXPECT_NE(err.find("ODReader::receive_BoolErr(): got reply for request #37. no associated "
                       "request pending!!!!!!!"),
              std::string::npos);
    EXPECT_EQ(stub_->pendingCount(), 0);

    // UNLOCK is answered from 740 on; from older servers its reply is
    // dropped and its request stays pending.
    open(739);
    const int32_t unlockNumber = ++number_;
    ASSERT_NE(stub_->newRequest_(unlockNumber, OD_UNLOCK), nullptr);
    peer_->queue(body().i32(0).frame(uint32_t(unlockNumber), OD_UNLOCK));
    stub_->commandNoReply("next");
    expectHealthy();
    EXPECT_EQ(stub_->pendingCount(), 1);
    open(740);
    r = reply(OD_UNLOCK, body().i32(0));
    EXPECT_TRUE(r->ok);
}

TEST_P(OdReaderTest, RepliesFiledDuringAnotherWaitAreTakenWithoutDispatching) {
    open(752);
    const int32_t first = ++number_;
    const int32_t second = ++number_;
    ASSERT_NE(stub_->newRequest_(first, 4), nullptr);
    ASSERT_NE(stub_->newRequest_(second, 8), nullptr);
    peer_->queue(body().i32(0).i32(1).u32(8).frame(uint32_t(second), 8) +
                 body().i32(0).i32(1).u32(4).frame(uint32_t(first), 4));
    stub_->commandNoReply("next");
    std::unique_ptr<Request> a(stub_->waitRequ(first, 4));
    EXPECT_EQ(stub_->pendingCount(), 1);  // the other reply is filed
    const int before = peer_->requests();
    std::unique_ptr<Request> b(stub_->waitRequ(second, 8));
    EXPECT_EQ(peer_->requests(), before);
    EXPECT_EQ(values(a->ids), (std::vector<uint32_t>{4}));
    EXPECT_EQ(values(b->ids), (std::vector<uint32_t>{8}));
    EXPECT_EQ(stub_->pendingCount(), 0);
}

TEST_P(OdReaderTest, OldServersMatchByTypeAndRefuseASecondOfTheType) {
    open(704);
    const int before = stub_->requestCounter();
    ObjIdArray ids;
    ASSERT_NE(stub_->newRequest_(7, 4), nullptr);
    EXPECT_FALSE(stub_->parents(ObjectID(1), ids));  // type 4 is still pending
    EXPECT_EQ(stub_->state(), OD_PRIOR_REQUEST_NOT_FINISHED);
    EXPECT_EQ(stub_->requestCounter(), before + 1);
    ASSERT_NE(stub_->newRequest_(8, OD_DOCBYANCHOR), nullptr);
    ObjectID document(0x42);
    EXPECT_FALSE(stub_->docByAnchor(ObjectID(1), document));
    EXPECT_EQ(document.id(), 0u);  // refused: the empty id
    // The reply's number does not matter.
    peer_->queue(body().i32(1).u32(6).frame(999, 4));
    stub_->commandNoReply("next");
    std::unique_ptr<Request> r(stub_->waitRequ(12345, 4));
    EXPECT_EQ(values(r->ids), (std::vector<uint32_t>{6}));
}

INSTANTIATE_TEST_SUITE_P(Modes, OdReaderTest, ::testing::ValuesIn(MODES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OdReaderInflate, RefusesBlocksThatDecodeBeyondTheLimit) {
    const std::string big(size_t(ODReader::MAX_BLOCK) + 1, 'a');
    const std::string z = compress12(big);
    ASSERT_FALSE(z.empty());
    RString atLimit;
    {
        const std::string fits(size_t(ODReader::MAX_BLOCK), 'a');
        const std::string zf = compress12(fits);
        atLimit = RString(zf.data(), int(zf.size()));
    }
    EXPECT_TRUE(ODReader::inflate(atLimit));
    EXPECT_EQ(atLimit.length(), ODReader::MAX_BLOCK);
    RString tooBig(z.data(), int(z.size()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ODReader::inflate(tooBig));
    testing::internal::GetCapturedStderr();
}

}  // namespace
