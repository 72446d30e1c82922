/*
 * Checks the LZW coder in three ways: against the compress, uncompress and gzip programs, by round
 * trips through its own decoder, and with hand-packed codes whose result can be worked out on
 * paper. Tests that only need bytes go through encode() and decode(), which copy the allocated
 * block into a string and free it. The others call the library directly to cover streams,
 * caller-supplied blocks and work memory, and expect the same bytes as the plain memory form. The
 * input comes from generators with fixed seeds, so a failure can be repeated. The comparisons with
 * other programs also need a writable working directory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/lzw.h"

namespace {

// Text-like data with plenty of repetition, then noise: long enough that the
// dictionary fills, widens to the maximum and (mode 0) gets cleared.
std::string sampleData(size_t textBytes, size_t noiseBytes) {
    static const char* const words[] = {"object", "collection", "anchor", "document", "server",
                                        "=",      "\n",         " ",      "0x",       "Title",
                                        "Author", "en:",        "Name"};
    // The standard fixes the number sequence of mt19937, so equal arguments give equal data on
    // each run.
    std::mt19937 random(12345);
    std::string data;
    // The last word or number may overshoot textBytes, so a caller that needs an exact size has to
    // cut the result.
    while (data.size() < textBytes) {
        data += words[random() % (sizeof words / sizeof *words)];
        if (random() % 7 == 0) data += std::to_string(random() % 100000);
    }
    for (size_t i = 0; i < noiseBytes; ++i) data += static_cast<char>(random() & 0xff);
    return data;
}

std::string encode(const std::string& plain, int bits, int mode, int* result = nullptr) {
    int inLength = static_cast<int>(plain.size());
    // Starting from null makes the coder allocate the block itself. It is released with std::free,
    // not delete.
    char* out = nullptr;
    int outLength = 0;
    int rc = lzwEncode(plain.data(), inLength, out, outLength, static_cast<uint16_t>(bits), mode);
    if (result != nullptr) *result = rc;
    std::string coded(out, static_cast<size_t>(outLength));
    std::free(out);
    return coded;
}

std::string decode(const std::string& coded, int bits, int mode, int* result = nullptr) {
    char* out = nullptr;
    int count = 0;
    int capacity = 0;
    int rc = lzwDecode(coded.data(), static_cast<int>(coded.size()), out, count, capacity,
                       static_cast<uint16_t>(bits), mode);
    if (result != nullptr) *result = rc;
    // The block may be larger than the text, so only the first count bytes are copied out below.
    EXPECT_LE(count, capacity);
    std::string plain(out, static_cast<size_t>(count));
    std::free(out);
    return plain;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The three-byte header of a .Z file: magic and block mode with the width.
std::string zHeader(int bits) {
    // The top bit announces block mode and the low bits give the maximum width, so 12 becomes 8C.
    // Block mode means that code 256 clears the dictionary, as mode 0 does, so only mode 0 streams
    // belong behind this header.
    return std::string("\x1f\x9d") + static_cast<char>(0x80 | bits);
}

// Packs 9-bit codes the way the coder does; -1 pads to the end of the group.
std::string packNineBitCodes(const std::vector<int>& codes) {
    std::string out;
    // Nine bytes are 72 bits, exactly eight codes of 9 bits. The result is valid only while the
    // decoder still reads 9-bit codes, which holds for the short lists used here.
    std::vector<unsigned char> group(9, 0);
    int offset = 0;
    auto flush = [&](int bytes) {
        out.append(reinterpret_cast<char*>(group.data()), static_cast<size_t>(bytes));
        group.assign(9, 0);
        offset = 0;
    };
    for (int code : codes) {
        if (code < 0) {
            // Writes the whole group with zeros behind the last code. Nothing is added when the
            // group has just been completed, as offset is then 0.
            if (offset > 0) flush(9);
            continue;
        }
        // Bits go in lowest first, and offset runs on from code to code. For {'a', 257} the first
        // code fills byte 0 with 61, and 257 sets bits 9 and 17, so the bytes are 61 02 02.
        for (int bit = 0; bit < 9; ++bit, ++offset)
            if (code & (1 << bit)) group[static_cast<size_t>(offset / 8)] |= 1 << (offset % 8);
        if (offset == 72) flush(9);
    }
    // The last group is cut to the bytes in use: two codes are 18 bits, and (18 + 7) / 8 gives 3
    // bytes.
    if (offset > 0) flush((offset + 7) / 8);
    return out;
}

}  // namespace

// The classic tools read our stream behind a .Z header, and we read theirs
// without it. Width 9 is left to its own test below.
class LzwPeerTest : public ::testing::TestWithParam<int> {};

TEST_P(LzwPeerTest, InteroperatesWithCompressAndGzip) {
    ASSERT_EQ(0, std::system("command -v compress >/dev/null && command -v gzip >/dev/null"));
    const int bits = GetParam();
    const std::string data = sampleData(400000, 60000);
    // With the width in the file names, the instances of this test do not overwrite each other's
    // files.
    const std::string base = "lzw_peer_" + std::to_string(bits);

    int rc = -1;
    writeFile(base + ".Z", zHeader(bits) + encode(data, bits, 0, &rc));
    ASSERT_EQ(0, rc);
    ASSERT_EQ(0, std::system(("gzip -dc < " + base + ".Z > " + base + ".gz.out").c_str()));
    EXPECT_TRUE(readFile(base + ".gz.out") == data)
        << "gzip read our " << bits << "-bit stream wrongly";
    ASSERT_EQ(0, std::system(("uncompress -c < " + base + ".Z > " + base + ".un.out").c_str()));
    EXPECT_TRUE(readFile(base + ".un.out") == data) << "uncompress read our stream wrongly";

    writeFile(base + ".in", data);
    ASSERT_EQ(0, std::system(("compress -b " + std::to_string(bits) + " -c < " + base + ".in > " +
                              base + ".theirs.Z")
                                 .c_str()));
    std::string theirs = readFile(base + ".theirs.Z");
    // compress must write the same three bytes as zHeader(), and what follows is then the bare
    // stream that decode() expects. The assertion also stops the test before substr(3), which
    // would throw on a shorter file.
    ASSERT_EQ(zHeader(bits), theirs.substr(0, 3));
    EXPECT_TRUE(decode(theirs.substr(3), bits, 0, &rc) == data)
        << "we read compress's stream wrongly";
    EXPECT_EQ(0, rc);
}

// Range leaves out its end, so this runs the widths 10 to 16.
INSTANTIATE_TEST_SUITE_P(Widths, LzwPeerTest, ::testing::Range(10, 17));

// With a maximum of 9 bits the classic tools widen to 10-bit codes once the
// dictionary is full; this coder stays at 9. While the dictionary has room
// the streams are the same byte for byte.
TEST(Lzw, NineBitStreamMatchesCompressWhileTheDictionaryHasRoom) {
    // Codes 257 to 511 leave room for 255 entries. 240 bytes give at most 240 codes, each adding
    // no more than one entry, so the table cannot fill. The substr removes the overshoot of
    // sampleData().
    const std::string data = sampleData(240, 0).substr(0, 240);
    writeFile("lzw_nine.in", data);
    ASSERT_EQ(0, std::system("compress -b 9 -c < lzw_nine.in > lzw_nine.Z"));
    std::string theirs = readFile("lzw_nine.Z");
    EXPECT_EQ(zHeader(9) + encode(data, 9, 0), theirs);
    EXPECT_EQ(data, decode(theirs.substr(3), 9, 0));
}

TEST(Lzw, RoundTripsInEveryWidthAndMode) {
    // The inputs cover different edges: a single byte gives one code and no dictionary entry,
    // repeated letters use an entry at the moment it is being defined, and the long one outgrows
    // the table. The zero bytes need their explicit length, since a string built without it would
    // end at the first one.
    const std::vector<std::string> inputs = {"x", "abababababababababab", std::string(70000, 'a'),
                                             std::string("\0\0\0\0\0\0\0\0", 8),
                                             sampleData(150000, 150000)};
    for (int mode = 0; mode <= 2; ++mode) {
        for (int bits = 8; bits <= 16; ++bits) {
            for (const std::string& input : inputs) {
                int encoded = -1;
                int decoded = -1;
                std::string coded = encode(input, bits, mode, &encoded);
                // A plain EXPECT_EQ would print up to 300000 bytes of binary data on a failure.
                EXPECT_TRUE(decode(coded, bits, mode, &decoded) == input)
                    << "mode " << mode << ", " << bits << " bits, " << input.size() << " bytes";
                EXPECT_EQ(0, encoded);
                EXPECT_EQ(0, decoded);
            }
        }
    }
}

TEST(Lzw, ModesDifferOnceTheDictionaryIsFull) {
    // Text, then noise, then text again: mode 0 clears, mode 1 keeps the
    // stale dictionary, mode 2 switches to a freshly learnt one.
    std::string data = sampleData(60000, 60000) + sampleData(60000, 0);
    // Ten bits allow only 1024 codes, so the table fills early in the first text and the modes
    // have the rest of the data in which to part.
    std::string clearing = encode(data, 10, 0);
    std::string frozen = encode(data, 10, 1);
    std::string switching = encode(data, 10, 2);
    EXPECT_NE(clearing, frozen);
    EXPECT_NE(frozen, switching);
    // A stream read in the wrong mode does not come back right.
    EXPECT_NE(data, decode(switching, 10, 0));
}

TEST(Lzw, CodeOfTheEntryBeingDefinedRepeatsThePreviousString) {
    // 'a', then 257 before it exists: "a" + "a" + first byte "a".
    EXPECT_EQ("aaa", decode(packNineBitCodes({'a', 257}), 12, 0));
    // Here 257 exists by the time it is used: reading 'b' defined it as "ab", so the output is
    // "a", "b", "ab".
    EXPECT_EQ("abab", decode(packNineBitCodes({'a', 'b', 257}), 12, 0));
}

TEST(Lzw, ClearCodeRestartsTheDictionary) {
    // Codes after the clear start a new group; entry 257 is redefined.
    std::vector<int> codes = {'a', 'b', 257, 256, -1, 'x', 'y', 257};
    EXPECT_EQ("ababxyxy", decode(packNineBitCodes(codes), 12, 0));
}

TEST(Lzw, EmptyAndInvalidInputs) {
    struct Case {
        const char* what;
        std::string input;
        int bits;
        int result;
        const char* message;
    };
    // After 'a' the next free code is 257, the only one allowed before its entry is complete, so
    // 258 is one too far. In the stale case 258 stood for "ba" before the clear and must be
    // unknown after it. A single byte has 8 bits, too few for a 9-bit code, and counts as an empty
    // stream rather than an error.
    const Case cases[] = {
        {"empty stream", "", 12, 0, ""},
        {"width 17", "abc", 17, 1, "lzw E013: dictionary size not supported\n"},
        {"first code above 255", packNineBitCodes({300}), 12, 1,
         "lzw E019: invalid code in input\n"},
        {"code past the next free one", packNineBitCodes({'a', 258}), 12, 1,
         "lzw E019: invalid code in input\n"},
        {"first code is the clear code", packNineBitCodes({256}), 12, 1,
         "lzw E019: invalid code in input\n"},
        {"stale code after a clear", packNineBitCodes({'a', 'b', 257, 256, -1, 258}), 12, 1,
         "lzw E019: invalid code in input\n"},
        {"one byte is no code", "a", 12, 0, ""},
    };
    for (const Case& c : cases) {
        // The message on stderr is part of what is tested. Each capture has to be fetched before
        // the next one starts.
        testing::internal::CaptureStderr();
        int rc = -1;
        std::string out = decode(c.input, c.bits, 0, &rc);
        EXPECT_EQ(c.message, testing::internal::GetCapturedStderr()) << c.what;
        EXPECT_EQ(c.result, rc) << c.what;
        // Output is compared only after success; what a failed decode leaves behind is not fixed
        // here.
        if (c.result == 0) {
            EXPECT_EQ("", out) << c.what;
        }
    }

    testing::internal::CaptureStderr();
    int rc = -1;
    // Encoding nothing is an error, although decoding nothing succeeds with empty output.
    encode("", 12, 0, &rc);
    EXPECT_EQ("lzw E007: fehlerhafter Input\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(1, rc);

    testing::internal::CaptureStderr();
    char* out = nullptr;
    int count = 0;
    int capacity = 0;
    EXPECT_EQ(1, lzwDecode(nullptr, 3, out, count, capacity, 12, 0));
    // The decoder refuses a negative length, while the encoder takes -1 as a request to measure
    // the text.
    EXPECT_EQ(1, lzwDecode("abc", -1, out, count, capacity, 12, 0));
    int length = 3;
    EXPECT_EQ(1, lzwEncode(static_cast<const char*>(nullptr), length, out, count, 12, 0));
    EXPECT_EQ("lzw E001: kein Input\nlzw E001: kein Input\nlzw E004: kein Input\n",
              testing::internal::GetCapturedStderr());
    // The refused calls must not have allocated anything, so there is nothing to free.
    EXPECT_EQ(nullptr, out);
}

TEST(Lzw, DecodedTextIsTerminatedWhenThereIsRoom) {
    struct Case {
        const char* text;
        bool terminated;
    };
    // A caller block of 6 bytes has capacity 5.
    for (Case c : {Case{"hello", false}, Case{"hell", true}, Case{"hello world", true}}) {
        std::string coded = encode(c.text, 12, 0);
        char* out = static_cast<char*>(std::malloc(6));
        std::memset(out, 'x', 6);
        int count = 0;
        int capacity = 6;
        ASSERT_EQ(0, lzwDecode(coded.data(), static_cast<int>(coded.size()), out, count, capacity,
                               12, 0));
        EXPECT_EQ(c.text, std::string(out, static_cast<size_t>(count)));
        // Capacity goes in as 6 and comes back as 5. "hello" uses all 5, so no zero is written and
        // the byte at index 5 is still 'x'; "hell" stops at 4 and has its zero there. "hello
        // world" does not fit, so the block must grow, and the pointer freed below is the one the
        // decoder left in out.
        EXPECT_EQ(c.terminated, count < capacity) << c.text;
        EXPECT_EQ(c.terminated ? '\0' : 'x', out[count]) << c.text;
        std::free(out);
    }
}

TEST(Lzw, NegativeInputLengthMeasuresTheText) {
    int inLength = -1;
    char* out = nullptr;
    int outLength = 0;
    ASSERT_EQ(0, lzwEncode("banana bandana", inLength, out, outLength, 12, 0));
    // The length is passed by reference: -1 goes in and the measured 14 comes back, without the
    // terminating zero.
    EXPECT_EQ(14, inLength);
    EXPECT_EQ("banana bandana", decode(std::string(out, static_cast<size_t>(outLength)), 12, 0));
    std::free(out);
}

TEST(Lzw, StreamAndMixedFormsAgreeWithMemoryForm) {
    const std::string data = sampleData(30000, 3000);
    const std::string coded = encode(data, 12, 0);
    // Sizes 1 and 7 split the data at many places, while 100000 holds the whole text at once.
    // Where a buffer ends must not show in the output.
    for (int bufferSize : {1, 7, 4096, 100000}) {
        SCOPED_TRACE(bufferSize);
        std::istringstream plainIn(data);
        std::ostringstream codedOut;
        int inCount = 0;
        int outCount = 0;
        ASSERT_EQ(0,
                  lzwEncode(plainIn, inCount, bufferSize, codedOut, outCount, bufferSize, 12, 0));
        EXPECT_TRUE(codedOut.str() == coded);
        EXPECT_EQ(static_cast<int>(data.size()), inCount);
        EXPECT_EQ(static_cast<int>(coded.size()), outCount);

        std::istringstream codedIn(coded);
        std::ostringstream plainOut;
        ASSERT_EQ(0,
                  lzwDecode(codedIn, inCount, bufferSize, plainOut, outCount, bufferSize, 12, 0));
        EXPECT_TRUE(plainOut.str() == data);
        EXPECT_EQ(static_cast<int>(coded.size()), inCount);

        std::ostringstream mixedOut;
        int length = static_cast<int>(data.size());
        ASSERT_EQ(0, lzwEncode(data.c_str(), length, mixedOut, outCount, bufferSize, 12, 0));
        EXPECT_TRUE(mixedOut.str() == coded);

        std::istringstream mixedIn(data);
        char* block = nullptr;
        // With a null block the coder allocates one and sets the length itself, so the 10 given
        // here must have no effect on the result.
        length = 10;
        ASSERT_EQ(0, lzwEncode(mixedIn, inCount, bufferSize, block, length, 12, 0));
        EXPECT_TRUE(std::string(block, static_cast<size_t>(length)) == coded);
        std::free(block);

        std::ostringstream decodedOut;
        length = static_cast<int>(coded.size());
        ASSERT_EQ(0, lzwDecode(coded.data(), length, decodedOut, outCount, bufferSize, 12, 0));
        EXPECT_TRUE(decodedOut.str() == data);

        std::istringstream decodeIn(coded);
        block = nullptr;
        length = 0;
        // A leftover count must not limit how much is read; the whole text is expected.
        inCount = 5;
        ASSERT_EQ(0, lzwDecode(decodeIn, inCount, bufferSize, block, length, 12, 0));
        EXPECT_TRUE(std::string(block, static_cast<size_t>(length)) == data);
        std::free(block);
    }
}

TEST(Lzw, FailedStreamsAreRefused) {
    std::istringstream in("abc");
    std::ostringstream out;
    out.setstate(std::ios::failbit);
    int inCount = 0;
    int outCount = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, lzwEncode(in, inCount, 16, out, outCount, 16, 12, 0));
    // The output stream is still in its failed state, so the second call has two bad streams, and
    // the message names the input.
    in.setstate(std::ios::badbit);
    EXPECT_EQ(1, lzwDecode(in, inCount, 16, out, outCount, 16, 12, 0));
    EXPECT_EQ("lzw E018: Problem mit Ausgabestrom\nlzw E018: Problem mit Eingabestrom\n",
              testing::internal::GetCapturedStderr());
}

TEST(Lzw, WorkMemoryGivesTheSameStreams) {
    const std::string data = sampleData(80000, 20000);
    for (int bits : {9, 12, 16}) {
        // The caller owns the work area and frees it once, after both calls. Encoder and decoder
        // get the same block with no reset in between, so the decoder must not depend on what the
        // encoder left there.
        void* work = lzwWorkArea(static_cast<uint16_t>(bits));
        ASSERT_NE(nullptr, work);
        int inLength = static_cast<int>(data.size());
        char* coded = nullptr;
        int codedLength = 0;
        ASSERT_EQ(0, lzwEncode(data.data(), inLength, coded, codedLength,
                               static_cast<uint16_t>(bits), 0, work));
        EXPECT_TRUE(std::string(coded, static_cast<size_t>(codedLength)) == encode(data, bits, 0));
        char* plain = nullptr;
        int count = 0;
        int capacity = 0;
        ASSERT_EQ(0, lzwDecode(coded, codedLength, plain, count, capacity,
                               static_cast<uint16_t>(bits), 0, work));
        EXPECT_TRUE(std::string(plain, static_cast<size_t>(count)) == data);
        std::free(coded);
        std::free(plain);
        std::free(work);
    }
    EXPECT_EQ(nullptr, lzwWorkArea(17));
}

// Random and mutated streams must decode or fail cleanly, never overrun;
// the sanitizer build checks the memory side.
TEST(Lzw, HostileStreamsFailCleanly) {
    std::mt19937 random(2024);
    // A 12-bit stream in mode 2, which the rounds below mostly read with another width or mode on
    // top of the flipped bits.
    const std::string valid = encode(sampleData(20000, 2000), 12, 2);
    int failures = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string input;
        if (round % 2 == 0) {
            input.resize(random() % 3000);
            for (char& c : input) c = static_cast<char>(random());
        } else {
            input = valid.substr(0, random() % valid.size());
            // The cut may leave nothing, and the modulo by input.size() would then divide by zero,
            // hence the test for empty.
            for (int flips = 1 + static_cast<int>(random() % 4); flips > 0 && !input.empty();
                 --flips)
                input[random() % input.size()] ^= static_cast<char>(1 << (random() % 8));
        }
        // Widths run from 9 to 16. No code is narrower than 9 bits, which is why size * 8 / 9 + 1
        // is an upper bound for the number of codes in the check below.
        const int bits = 9 + static_cast<int>(random() % 8);
        const int mode = static_cast<int>(random() % 3);
        testing::internal::CaptureStderr();
        int rc = -1;
        std::string out = decode(input, bits, mode, &rc);
        std::string message = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(rc == 0 || rc == 1);
        if (rc == 1) {
            ++failures;
            EXPECT_EQ("lzw E019: invalid code in input\n", message);
        }
        // No string is longer than the table, and one code yields one string.
        EXPECT_LE(out.size(), (input.size() * 8 / 9 + 1) * static_cast<size_t>(lzwTableSize(16)));
    }
    // Shows that the error path was really taken: with too few refused streams, the message check
    // above would prove little.
    EXPECT_GT(failures, 100);
}
