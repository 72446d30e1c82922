// HTML contents rebuilt through the native connection, and reading whole
// contents into memory (lengths stated or not, streams that end early or
// fail).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/private/get_content.h"
#include "common/communication/nativetestenv.h"
#include "support/bytes.h"
#include "support/peerprocess.h"

namespace {

std::string reasons(const ErrorPrivate& error) {
    std::string out;
    for (const UniversalErrorEntry& entry : error.reasons())
        out += std::to_string(entry.source()) + ":" + std::to_string(entry.code()) + " ";
    return out;
}

// A stream that states `length`, hands out `bytes` in pieces of `piece`
// and then answers `last` (0: its end, -1: a failure).
class ScriptedContent : public ContentImpl_Passive {
  public:
    ScriptedContent(int length, std::string bytes, int piece, int last)
        : length_(length), bytes_(std::move(bytes)), piece_(piece), last_(last) {}
    int length() override { return length_; }
    int consumed() override { return static_cast<int>(at_); }
    bool eof() override { return at_ == bytes_.size(); }
    int read(char* buffer, int n) override {
        ++reads;
        if (at_ == bytes_.size()) return last_;
        const size_t count =
            std::min({static_cast<size_t>(n), static_cast<size_t>(piece_), bytes_.size() - at_});
        bytes_.copy(buffer, count, at_);
        at_ += count;
        return static_cast<int>(count);
    }
    void putback(const char*, int) override {}
    void cleanup() override {}
    void catchupLength() override {}
    int reads = 0;

  private:
    int length_;
    std::string bytes_;
    int piece_;
    int last_;
    size_t at_ = 0;
};

TEST(EatContent, StatedAndUnstatedLengths) {
    const std::string big(2500, 'x');
    const struct {
        int length;
        std::string bytes;
        int last;
        std::string expectedReasons;
        size_t expectedBytes;
    } cases[] = {
        {10, "0123", 0, "50001:13 ", 4},   // ends early: the 4 bytes stay
        {10, "0123", -1, "50001:12 ", 4},  // fails
        {10, "0123456789", -1, "", 10},    // whole: the failure after it is never read
        {0, "abc", 0, "", 3},              // no stated length: read to the end
        {-1, big, -1, "", big.size()},     // unstated, ends with a failure: no reason
        {2500, big, 0, "", big.size()},    // longer than one piece
    };
    for (const auto& c : cases) {
        ContentImplPtr impl = new ScriptedContent(c.length, c.bytes, 1000, c.last);
        ContentPrivate content(impl, nullptr);
        RString text(">");
        const ErrorPrivate error = eat_content(content, text);
        EXPECT_EQ(reasons(error), c.expectedReasons) << c.length << " " << c.bytes.size();
        EXPECT_EQ(error.error(), !c.expectedReasons.empty());
        EXPECT_EQ(str(text), ">" + c.bytes.substr(0, c.expectedBytes));
    }
}

TEST(GetHtml, PageAsContent) {
    NativeTestEnv env;
    TestServer server({"native", "--pages"});
    ASSERT_TRUE(server.ok());
    EditStubPtr stub = new EditStub("127.0.0.1", server.port(), true, true, false);
    ASSERT_EQ(stub->state(), 0);
    RString record;
    ASSERT_TRUE(stub->GetObject(ObjectID(0x700), record));

    ContentImplPtr content;
    ErrorPrivate error = get_html(*stub, record, false, content);
    ASSERT_FALSE(error.error()) << reasons(error);
    ContentPrivate page(content, nullptr);
    RString text;
    ASSERT_FALSE(eat_content(page, text).error());
    EXPECT_NE(str(text).find("<A TARGET=\"_blank\" HREF=\"/b.html;id=00000711\">"),
              std::string::npos)
        << str(text);
    EXPECT_EQ(str(text).rfind("<!DOCTYPE", 0), 0u);

    // For plain-text output links carry no anchor id.
    error = get_html(*stub, record, true, content);
    ASSERT_FALSE(error.error());
    ContentPrivate plain(content, nullptr);
    text = RString();
    ASSERT_FALSE(eat_content(plain, text).error());
    EXPECT_NE(str(text).find("<A TARGET=\"_blank\" HREF=\"/b.html\">"), std::string::npos)
        << str(text);

    // Not HTML: reason 11, content untouched.
    ASSERT_TRUE(stub->GetObject(ObjectID(0x720), record));
    ContentImplPtr untouched = content;
    EXPECT_EQ(reasons(get_html(*stub, record, false, content)), "50001:11 ");
    EXPECT_EQ(content.get(), untouched.get());
}

}  // namespace
