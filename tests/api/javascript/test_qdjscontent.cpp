// QD_API_Content: reads of known and unknown length, printing a content,
// and the multipart split of a body Python's email package wrote.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "api/javascript/qdjscontent.h"
#include "api/javascript/qdjsutils.h"
#include "support/peerprocess.h"
#include "valueclass_fixture.h"

namespace {

// A stream without a length that hands out its text in small pieces, then
// ends or fails; or one that never has a byte (silent).
class PieceStream : public ContentImpl_Passive {
  public:
    enum Ending { ENDS, FAILS, SILENT };
    PieceStream(const std::string& text, int piece, Ending ending, int length = -1)
        : text_(text), piece_(piece), ending_(ending), length_(length) {}

    int length() override { return length_; }
    int consumed() override { return consumed_; }
    bool eof() override { return ending_ == ENDS && size_t(consumed_) == text_.size(); }
    int read(char* buffer, int n) override {
        if (ending_ == SILENT) return 0;
        if (size_t(consumed_) == text_.size()) {
            if (ending_ == ENDS) return 0;
            error.add(makeContentReason(3));
            return -1;
        }
        int count = std::min({n, piece_, int(text_.size()) - consumed_});
        text_.copy(buffer, size_t(count), size_t(consumed_));
        consumed_ += count;
        return count;
    }
    void putback(const char*, int n) override { consumed_ -= n; }
    void cleanup() override {}
    void catchupLength() override {}
    void registerCallback(ContentImplUser* user) override {
        if (ending_ != SILENT) ContentImpl_Passive::registerCallback(user);
    }

  private:
    std::string text_;
    int piece_;
    Ending ending_;
    int length_;
    int consumed_ = 0;
};

class ContentClassTest : public qdtest::ValueClassTest {
  protected:
    void define(const char* name, const QD_API_Content& content) {
        JS::RootedObject obj(cx, QDJS_Content::wrap(cx, content));
        ASSERT_TRUE(obj);
        JS::RootedValue v(cx, JS::ObjectValue(*obj));
        ASSERT_TRUE(JS_SetProperty(cx, *global, name, v));
    }
    QD_API_Content stream(PieceStream* impl) {
        return QD_API_Content(ContentPrivate(ContentImplPtr(impl), nullptr));
    }
};

TEST_F(ContentClassTest, StringContentReadsInPieces) {
    EXPECT_EQ(evalBytes("var c = new QD_API_Content('ab', 1, 'cd');"
                        "[c.length, c.read(3), c.consumed(), c.read(3), c.read(3).length, c.eof(),"
                        " c.ok(), c.error().length].join()"),
              "4,abc,3,d,0,true,true,0");
    EXPECT_EQ(
        evalBytes("var e = QD_API_Content(); [e.length, e.eof(), e.consumed(),"
                  " e.read(5).length, e.read(-1).length, e instanceof QD_API_Content].join()"),
        "0,true,0,0,0,true");
    EXPECT_EQ(evalBytes("var w = new QD_API_Content('whole'); var z = w.read(0);"
                        " [z.length, w.consumed(), w.read(-1), w.consumed()].join()"),
              "0,0,whole,5");
    // A count that is no integer reads nothing and gives undefined.
    EXPECT_EQ(evalBytes("var n = new QD_API_Content('abc');"
                        " [n.read(), n.read('1'), n.read(2.5), n.read(true), n.read(2147483648),"
                        " n.read(-2)].map(x => typeof x).join() + ' ' + n.consumed()"),
              "undefined,undefined,undefined,undefined,undefined,string 0");
    // Bytes stay bytes, NUL and 0xff included.
    EXPECT_EQ(evalBytes("var b = new QD_API_Content('\\0\\xff'); var s = b.read(-1);"
                        " [s.length, s.charCodeAt(0), s.charCodeAt(1)].join()"),
              "2,0,255");
}

TEST_F(ContentClassTest, StreamsWithoutLengthEarlyEndsAndFailures) {
    std::string text(10000, 'x');
    text[9999] = 'z';
    define("unknown", stream(new PieceStream(text, 700, PieceStream::ENDS)));
    EXPECT_EQ(evalBytes("[unknown.length, unknown.read(5000).length, unknown.read(-1).length,"
                        " unknown.eof(), unknown.consumed()].join()"),
              "-1,5000,5000,true,10000");
    define("short", stream(new PieceStream("only", 3, PieceStream::ENDS, 10)));
    EXPECT_EQ(evalBytes("[short.length, short.read(8), short.consumed()].join()"), "10,only,4");
    define("failing", stream(new PieceStream("abc", 2, PieceStream::FAILS, 10)));
    EXPECT_EQ(evalBytes("[failing.read(10).length, failing.ok(), failing.error().error(),"
                        " failing.error()[0].source].join()"),
              "0,false,true,50002");
    define("failingUnknown", stream(new PieceStream("abc", 2, PieceStream::FAILS)));
    EXPECT_EQ(evalBytes("[failingUnknown.read(-1), failingUnknown.ok()].join()"), "abc,false");
    // A handle without a stream is the empty content.
    define("none", QD_API_Content());
    EXPECT_EQ(evalBytes("[none.length, none.eof(), none.read(-1).length].join()"), "0,true,0");
}

class Collected : public QDJS_ClientCB {
  public:
    void write(const char* data, int length) override { bytes.append(data, size_t(length)); }
    std::string bytes;
};

TEST_F(ContentClassTest, WritingAContentStreamsItsRest) {
    std::string big(5000, 'q');
    define("big", QD_API_Content(QD_API_String(big.data(), int(big.size()))));
    ASSERT_TRUE(run("big.read(1000); [new QD_API_Content('a\\0b'), 7, big]"));
    JS::RootedObject array(cx, &result->toObject());
    // The call frame of print: callee, this, then the three values.
    JS::RootedValueArray<5> frame(cx);
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(JS_GetElement(cx, array, i, frame[2 + i]));
    Collected out;
    JS::CallArgs call = JS::CallArgsFromVp(3, frame.begin());
    ASSERT_TRUE(QDJS_Utils::write(cx, call, &out, true));
    EXPECT_EQ(out.bytes, std::string("a\0b", 3) + " 7 " + std::string(4000, 'q'));
    EXPECT_EQ(evalBytes("[big.eof(), big.consumed()].join()"), "true,5000");
}

// A three-part body and its parts as Python's email package writes and
// reads them: hex of the body, then per part the hex of its bytes and of
// its Content-Type.
std::vector<std::string> pythonMultipart() {
    const char* program =
        "from email.mime.multipart import MIMEMultipart\n"
        "from email.mime.application import MIMEApplication\n"
        "from email import encoders, policy, message_from_bytes\n"
        "m = MIMEMultipart('form-data', boundary='=-=qd-Split-=-=')\n"
        "m.attach(MIMEApplication(b'first part\\r\\nwith two lines', 'x-one',"
        " encoders.encode_noop))\n"
        "m.attach(MIMEApplication(bytes(range(256)) * 50, 'octet-stream', encoders.encode_noop))\n"
        "m.attach(MIMEApplication(b'', 'x-empty', encoders.encode_noop))\n"
        "data = m.as_bytes(policy=policy.HTTP)\n"
        "body = data.split(b'\\r\\n\\r\\n', 1)[1]\n"
        "print(body.hex())\n"
        "for part in message_from_bytes(data, policy=policy.HTTP).iter_parts():\n"
        "    print(part.get_payload(decode=True).hex())\n"
        "    print(part['Content-Type'].encode().hex())\n";
    PeerProcess python(PeerProcess::python({"-c", program}));
    std::vector<std::string> lines;
    for (int i = 0; i < 7; ++i) lines.push_back(python.readLine());
    EXPECT_EQ(python.wait(), 0);
    return lines;
}

std::string unhex(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST_F(ContentClassTest, MultipartSplitsAPythonBodyIntoEqualParts) {
    std::vector<std::string> lines = pythonMultipart();
    ASSERT_EQ(lines.size(), 7u);
    const std::string body = unhex(lines[0]);
    ASSERT_GT(body.size(), 12800u);
    define("body", QD_API_Content(QD_API_String(body.data(), int(body.size()))));
    ASSERT_TRUE(
        run("var split = body.multipart({boundary: '--=-=qd-Split-=-='});"
            "var pairs = split.contentpairs;"));
    EXPECT_EQ(evalBytes("[Object.keys(split).join('/'), pairs.length, split.error.error(),"
                        " split.error instanceof QD_API_Error, body.eof(),"
                        " pairs[0].header instanceof KeyValueField].join()"),
              "contentpairs/error,3,false,true,true,true");
    for (int i = 0; i < 3; ++i) {
        std::string index = std::to_string(i);
        EXPECT_EQ(evalBytes("pairs[" + index + "].content.read(-1)"),
                  unhex(lines[size_t(1 + 2 * i)]))
            << "part " << i;
        EXPECT_EQ(evalBytes("pairs[" + index + "].header['content-type']"),
                  unhex(lines[size_t(2 + 2 * i)]));
    }
}

TEST_F(ContentClassTest, MultipartRefusalsAndStalls) {
    ASSERT_TRUE(run("var c = new QD_API_Content('--b\\r\\n\\r\\nx\\r\\n--b--\\r\\n');"));
    struct Case {
        const char* statements;
        const char* message;
    } cases[] = {
        {"c.multipart()",
         "QD_API_Content.multipart: argument must be an object with the property boundary"},
        {"c.multipart({boundary: '--b'}, 2)",
         "QD_API_Content.multipart: argument must be an object with the property boundary"},
        {"c.multipart(null)",
         "QD_API_Content.multipart: argument must be an object with the property boundary"},
        {"c.multipart({boundary: ''})", "QD_API_Content.multipart: boundary must not be empty"},
        {"'' + c", "QD_API_Content.convert: can not convert to type undefined"},
        {"String(c)", "QD_API_Content.convert: can not convert to type string"},
    };
    for (const Case& k : cases) EXPECT_EQ(thrown(k.statements), k.message) << k.statements;
    EXPECT_EQ(evalBytes("[c.multipart({}), c.multipart({boundary: 5})].map(x => typeof x).join()"),
              "undefined,undefined");
    EXPECT_EQ(evalBytes("var one = c.multipart({boundary: '--b'}).contentpairs;"
                        " [one.length, one[0].content.read(-1), one[0].header.length].join()"),
              "1,x,0");
    // A body without its delimiter ends with the reader's error.
    EXPECT_EQ(
        evalBytes("var bad = new QD_API_Content('no parts here').multipart({boundary: '--b'});"
                  " [bad.contentpairs.length, bad.error.error()].join()"),
        "0,true");

    // A source that never delivers ends after the inactivity limit.
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    define("silent", stream(new PieceStream("", 1, PieceStream::SILENT)));
    EXPECT_EQ(evalBytes("var s = silent.multipart({boundary: '--b'});"
                        " [s.contentpairs.length, s.error.error(), s.error.isSuchError(50002, 7),"
                        " silent.ok()].join()"),
              "0,true,true,false");
    unsetenv("QD_IDLE_TIMEOUT");
}

}  // namespace
