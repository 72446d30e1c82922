/*
 * Checks the exact bytes in which RPC values are written and read, the exchange of letters by
 * which two ends agree on a mode, and the holders of encoded and received requests. The value
 * tests run over a string in memory; the negotiation test puts a scripted buffer in the place of
 * the peer. In text mode a number is closed by a space and a string by a NUL. In binary mode an
 * int or a long takes four bytes and a short two, while floating-point numbers remain text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/Dispatch/iostreamb.h"

namespace {

// An RPC value stream over a string, in a chosen mode.
class StringStream : public iostreamb {
  public:
    // The base class is constructed before buffer_ exists, so it starts with no buffer and gets
    // the real one from init() in the body. The modes are set after that.
    explicit StringStream(const std::string& input = "", bool isBinary = false,
                          bool isSwapped = false)
        : iostreamb(nullptr), buffer_(input) {
        init(&buffer_);
        binary(isBinary);
        swapped(isSwapped);
    }
    std::string written() const { return buffer_.str(); }

  private:
    std::stringbuf buffer_;
};

// Builds the string byte by byte, so zeros are kept where a plain literal would end at the first
// one, and values above 0x7F can be written as ints.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

const bool littleEndian = hostOrderLetter() == 'l';

TEST(RpcValues, TextNumbersAndStrings) {
    struct Case {
        std::function<void(ostreamb&)> write;
        std::string expected;
    };
    const Case cases[] = {
        {[](ostreamb& s) { s << 42; }, "42 "},
        {[](ostreamb& s) {
             // The width includes the closing space: eight blanks, two digits and the space make
             // 11.
             s.width(11);
             s << 42;
         },
         "        42 "},
        {[](ostreamb& s) { s << short(-7); }, "-7 "},
        {[](ostreamb& s) { s << 0.5f; }, "0.5 "},
        {[](ostreamb& s) { s << 1234567.0; }, "1.23457e+06 "},
        {[](ostreamb& s) { s << 4294967295ul; }, "4294967295 "},
        {[](ostreamb& s) { s << -1l; }, "-1 "},
        {[](ostreamb& s) { s << "abc"; }, bytes({'a', 'b', 'c', 0})},
        {[](ostreamb& s) { s << ""; }, bytes({0})},
    };
    for (const auto& c : cases) {
        // A fresh stream for each case, so that no width or error state carries over.
        StringStream stream;
        c.write(stream);
        EXPECT_EQ(stream.written(), c.expected);
    }
}

TEST(RpcValues, BinaryIntegersOnThisHost) {
    if (!littleEndian) GTEST_SKIP() << "byte tables are for a little-endian host";
    struct Case {
        std::function<void(ostreamb&)> write;
        bool swapped;
        std::string expected;
    };
    // Integers are cut to their wire size: 0x1122334455 loses its top byte 0x11 and goes out as 55
    // 44 33 22. Swapping reverses integers, so 42 becomes 00 00 00 2A, but leaves the bytes of a
    // string in order.
    const Case cases[] = {
        {[](ostreamb& s) { s << 42; }, false, bytes({0x2A, 0, 0, 0})},
        {[](ostreamb& s) { s << 42; }, true, bytes({0, 0, 0, 0x2A})},
        {[](ostreamb& s) { s << short(-7); }, false, bytes({0xF9, 0xFF})},
        {[](ostreamb& s) { s << 0x1122334455l; }, false, bytes({0x55, 0x44, 0x33, 0x22})},
        {[](ostreamb& s) {
             // A binary integer ignores the width: four bytes, no padding.
             s.width(11);
             s << 1;
         },
         false, bytes({1, 0, 0, 0})},
        {[](ostreamb& s) { s << 0.5f; }, false, "0.5 "},
        {[](ostreamb& s) { s << "ab"; }, true, bytes({'a', 'b', 0})},
    };
    for (const auto& c : cases) {
        StringStream stream("", true, c.swapped);
        c.write(stream);
        EXPECT_EQ(stream.written(), c.expected);
    }
}

TEST(RpcValues, ReadingNeverReversesBytes) {
    if (!littleEndian) GTEST_SKIP() << "byte tables are for a little-endian host";
    // Twelve bytes make three values of four bytes each. Although swapping is on, 00 00 00 2A is
    // taken as it lies, which this host reads as 0x2A000000. Four bytes of FF widen to -1 in a
    // long but to 0xFFFFFFFF in an unsigned long.
    StringStream stream(bytes({0, 0, 0, 0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                        true, true);
    int value = 0;
    long asLong = 0;
    unsigned long asUnsigned = 0;
    stream >> value >> asLong >> asUnsigned;
    EXPECT_EQ(value, 0x2A000000);
    EXPECT_EQ(asLong, -1);
    EXPECT_EQ(asUnsigned, 0xFFFFFFFFul);
    EXPECT_TRUE(stream.good());
    stream >> value;  // nothing left: unchanged
    EXPECT_EQ(value, 0x2A000000);
    EXPECT_TRUE(stream.fail());
}

TEST(RpcValues, TextExtraction) {
    StringStream stream("  42 7 -3 0.5 abc");
    stream.write("", 0);
    int a = 0, b = 0;
    short c = 0;
    double d = 0;
    stream >> a >> b >> c >> d;
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(c, -3);
    EXPECT_EQ(d, 0.5);
    // Reading 0.5 also took the space after it, so the text starts at 'a'. A missing NUL is a
    // failure, yet what was read is stored and terminated.
    char text[8];
    stream >> text;  // no NUL before the end
    EXPECT_TRUE(stream.fail());
    EXPECT_TRUE(stream.eof());
    EXPECT_STREQ(text, "abc");

    // The closing space is part of a number. Without it the value is still stored, but the stream
    // reports both the end and a failure; with no digits at all, as below, the variable keeps its
    // old value.
    StringStream last("42");
    int value = 0;
    last >> value;
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(last.eof());
    EXPECT_TRUE(last.fail());

    StringStream garbage("x1 ");
    value = 5;
    garbage >> value;
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(garbage.fail());
}

TEST(RpcValues, StringsFollowedByBytes) {
    // The literal is split so that the NUL before "12" is not read as the octal escape \012. The
    // length is given because of the embedded NULs: 4 + 1 + 3 + 1 = 9.
    StringStream stream(
        std::string("abc\0"
                    "\0"
                    "12 "
                    "Z",
                    9));
    char first[8], second[8];
    int number = 0;
    char byte = 0;
    stream >> first >> second >> number;
    // The number took exactly one space after its digits, so the next raw byte is 'Z'.
    stream.get(byte);
    EXPECT_STREQ(first, "abc");
    EXPECT_STREQ(second, "");
    EXPECT_EQ(number, 12);
    EXPECT_EQ(byte, 'Z');
    EXPECT_TRUE(stream.good());
}

TEST(RpcValues, StringWidthBoundsTheStore) {
    struct Case {
        std::string input;
        int width;
        bool fails;
        std::string stored;
    };
    // The width is the capacity including the NUL: 4 holds "abc", while "abcd" would need 5, so it
    // is cut to "abc" and the stream fails.
    const Case cases[] = {
        {std::string("abc\0", 4), 4, false, "abc"},
        {std::string("abcd\0", 5), 4, true, "abc"},
        {std::string("ab\0", 3), 8, false, "ab"},
    };
    for (const auto& c : cases) {
        StringStream stream(c.input);
        char buffer[16];
        // The filler makes a store past the capacity visible at buffer[width].
        std::memset(buffer, 'X', sizeof buffer);
        stream.width(c.width);
        stream >> buffer;
        EXPECT_EQ(stream.fail(), c.fails) << c.input;
        EXPECT_EQ(std::string(buffer), c.stored);
        EXPECT_EQ(buffer[c.width], 'X');  // nothing beyond the capacity
        // The width is used up by one extraction, even one that failed.
        EXPECT_EQ(stream.width(), 0);
    }
}

// The peer's side of a negotiation as a stream buffer: what this side
// writes is kept, and the bytes the peer has sent are read. A read with
// none there would wait for the peer (a blocking read, outside every
// bound of the caller's): it is counted and finds the end.
class PeerLetters : public std::streambuf {
  public:
    std::string arrived;  // sent by the peer, not yet read
    std::string written;
    int blockingReads = 0;

  protected:
    int_type underflow() override {
        if (arrived.empty()) {
            ++blockingReads;
            return traits_type::eof();
        }
        // The read area points into current_, so it may be replaced only here, where the previous
        // bytes have been used up.
        current_ = arrived;
        arrived.clear();
        setg(&current_[0], &current_[0], &current_[0] + current_.size());
        return traits_type::to_int_type(current_[0]);
    }
    // There is no write area, so each character written comes through here and shows in written at
    // once.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) written += char(c);
        return c;
    }

  private:
    std::string current_;
};

// A letter not yet in the buffer is waited for by the caller's wait, each
// time, and never read by a blocking read; one in the buffer already is
// taken without a wait. Each wait brings the next group of the peer's bytes,
// or gives up once there is none.
TEST(RpcNegotiation, ALetterNotYetThereIsAwaitedNeverReadBlindly) {
    const std::string own(1, hostOrderLetter());
    // Our 'T' goes out first in every row; our byte-order letter follows only after the peer's
    // 'T'. Silence, 'F' and 'H' therefore leave "T" alone.
    const struct {
        const char* name;
        std::vector<std::string> groups;  // what each wait brings
        iostreamb::Negotiation result;
        int waits;
        std::string written;
    } cases[] = {
        {"a silent peer", {}, iostreamb::NO_LETTER, 1, "T"},
        {"the mode letter alone", {"T"}, iostreamb::NO_ORDER_LETTER, 2, "T" + own},
        {"the letters one by one", {"T", "l"}, iostreamb::AGREED, 2, "T" + own},
        {"both letters at once", {"Tl"}, iostreamb::AGREED, 1, "T" + own},
        {"text mode", {"F"}, iostreamb::AGREED, 1, "T"},
        {"a foreign letter", {"H"}, iostreamb::FOREIGN_LETTER, 1, "T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeerLetters peer;
        iostreamb stream(&peer);
        int waits = 0;
        const auto awaitLetter = [&] {
            // The wait that gives up is counted too: with the single group "T", one wait brings
            // the letter and a second one fails, which makes 2.
            if (waits >= int(c.groups.size())) {
                ++waits;
                return false;
            }
            peer.arrived += c.groups[size_t(waits++)];
            return true;
        };
        EXPECT_EQ(stream.negotiate(true, awaitLetter), c.result);
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(peer.blockingReads, 0);
        EXPECT_EQ(peer.written, c.written);
        // Any outcome but agreement leaves the stream in a failed state.
        EXPECT_EQ(stream.good(), c.result == iostreamb::AGREED);
    }
}

}  // namespace

#include "common/Dispatch/qdrpcrequest.h"

namespace {

TEST(RpcRequestHolders, EncodedRequestIsReadOutInPieces) {
    SmartPtr<QDRpcORequest> request(new QDRpcORequest);
    EXPECT_DEATH(request->reset(0), "QDRpcORequest::reset\\(\\): buffer not ok");
    // The first 11 characters are a padded number with its space; reset(11) starts reading behind
    // them. Of the remaining "7 3 " the first read takes three characters, the second the last
    // space, and the third finds nothing.
    request->buffer().append("        15 7 3 ");
    request->reset(11);
    char piece[8];
    EXPECT_EQ(request->read(piece, 3), 3);
    EXPECT_EQ(std::string(piece, 3), "7 3");
    EXPECT_EQ(request->read(piece, 8), 1);
    EXPECT_EQ(request->read(piece, 8), 0);
    // Resetting again rewinds: the same buffer can be read once more, now from its first
    // character.
    request->reset(0);
    EXPECT_EQ(request->read(piece, 8), 8);

    SmartPtr<QDRpcIRequest> received(new QDRpcIRequest);
    SmartPtr<RefCountedMTSafe> object(new QDRpcORequest);
    received->set(7, 3, object);
    // One reference is held by object and one by received. Setting null below releases the second.
    EXPECT_EQ(object->refcount(), 2);
    received->set(8, 4, nullptr);
    EXPECT_EQ(object->refcount(), 1);
    EXPECT_EQ(received->first(), 8);
}

}  // namespace
