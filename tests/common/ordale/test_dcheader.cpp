/*
 * Checks the text header that goes in front of a document: the writer byte for byte, the parser on
 * good and bad input, and both together in a round trip. A header built with an argument is ready
 * for setters and write(), whereas a default one takes bytes through add() until a NUL completes
 * it or an error state stops it. Mixing up the two roles ends the process, but malformed input
 * only fails the header. The helpers written() and feed() carry the text between the two sides.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/ordale/dcheader.h"
#include "common/utils/verbose.h"

namespace {

// The length is passed explicitly because the header ends in a NUL, which has to stay part of the
// compared string.
std::string written(const QDDcHeader& header) {
    OBuffer out(0);
    header.write(out);
    return std::string(out.data(), out.length());
}

// Feeds the whole text in one block; returns add()'s count.
int feed(QDDcHeader& header, const std::string& text) {
    // Passing the size keeps embedded NULs. The last one ends the header, and add() would
    // otherwise never see it.
    return header.add(text.data(), static_cast<int>(text.size()));
}

// Built by count and character, since a std::string made from the literal "\0" would be empty.
const std::string NUL(1, '\0');

}  // namespace

// Fields come out in a fixed order whatever the order of the setters: sz, ref, Z, the two
// endpoints, then the offsets. The setters return the header, so calls can be chained.
TEST(DcHeaderWrite, DefaultsAndSettersByteForByte) {
    QDDcHeader header(0);
    EXPECT_EQ(written(header), "ODHDR\nver=1\ntype=7\nZ=0\n" + NUL);
    header.refno(50001).size(1200);
    EXPECT_EQ(written(header), "ODHDR\nver=1\ntype=7\nsz=1200\nref=50001\nZ=0\n" + NUL);
    // Zero is treated differently by the two fields: a size of 0 drops the sz line, while a ref of
    // 0 is still written.
    header.size(0).refno(0);
    EXPECT_EQ(written(header), "ODHDR\nver=1\ntype=7\nref=0\nZ=0\n" + NUL);
    // A begin offset brings the endoff line along, with -1 for an end that was not set.
    header.begOffset(5);
    EXPECT_EQ(written(header), "ODHDR\nver=1\ntype=7\nref=0\nZ=0\nbegoff=5\nendoff=-1\n" + NUL);
    header.endOffset(9).yourTCP(INETAddress("10.1.2.3", 4712)).myTCP(INETAddress("127.0.0.1", 80));
    EXPECT_EQ(written(header),
              "ODHDR\nver=1\ntype=7\nref=0\nZ=0\nyourtcp=10.1.2.3,4712\nmytcp=127.0.0.1,80\n"
              "begoff=5\nendoff=9\n" +
                  NUL);
}

TEST(DcHeaderWriteDeathTest, IncompleteHeadersAndEndWithoutBegin) {
    QDDcHeader receiving;
    OBuffer out(0);
    EXPECT_DEATH(receiving.write(out), "attempt to write an incomplete header");
    // The setters refuse a header that is still receiving, so its fields can come from parsed
    // bytes alone until it completes.
    EXPECT_DEATH(receiving.size(3), "QDDcHeader::size\\(long\\): this not ok");
    EXPECT_DEATH(receiving.refno(3), "QDDcHeader::refno\\(long\\): this not ok");
    EXPECT_DEATH(receiving.endOffset(3), "QDDcHeader::endOffset\\(long\\): this not ok");
    QDDcHeader sending(0);
    // The setter accepts an end offset without a begin offset, because the two may be set in
    // either order. The pair is checked in write().
    sending.endOffset(4);
    EXPECT_DEATH(sending.write(out), "QDDcHeader::write\\(\\): invalid begin offset");
    // A header for sending is already in the final state, where a single add(char) ends the
    // process. The block form differs: on a completed header it returns 0.
    EXPECT_DEATH(sending.add('x'), "QDDcHeader::add\\(\\) \\(TERM\\): didn't see that state\\?");
}

TEST(DcHeaderParse, CompletesOnTheAcceptedForms) {
    // -1 stands for a field that did not arrive. The texts show how lenient the parser is: a lone
    // NUL is a complete header, the case of names does not matter, a value may follow on the next
    // line, and 12x reads as 12. After a CR, bytes up to the LF are skipped, so 1key passes there
    // but fails behind an LF.
    struct Case {
        std::string text;
        long sz;
        long ref;
    } cases[] = {
        {NUL, -1, -1},
        {"ODHDR" + NUL, -1, -1},
        {"odhdr\r\n" + NUL, -1, -1},
        {" \t\nODHDR sz=4" + NUL, 4, -1},
        {"ODHDR\ntype=9\nver=4\nZ=5\n" + NUL, -1, -1},
        {"ODHDR\nsz= \n42\n" + NUL, 42, -1},
        {"ODHDR\nsz\n" + NUL, -1, -1},
        {"ODHDR\nsz=10" + NUL, 10, -1},
        {"ODHDR\nSZ = 12x\nREF=-3\n" + NUL, 12, -3},
        {"ODHDR\nfoo=1\nsz=2\n" + NUL, 2, -1},
        {"ODHDR\r1key=5\n" + NUL, -1, -1},
        {"ODHDR\nsz=1\r#\xE9\nref=2\r\n" + NUL, 1, 2},
        {"ODHDR\r\nsz=7\r\n\r\n" + NUL, 7, -1},
        {"ODHDR\nbegoff=3\nendoff=8\n" + NUL, -1, -1},
    };
    for (const Case& c : cases) {
        QDDcHeader header;
        // The count covers the closing NUL, so a header without a document behind it is consumed
        // to its full length.
        EXPECT_EQ(feed(header, c.text), static_cast<int>(c.text.size())) << c.text;
        EXPECT_TRUE(header.complete()) << c.text;
        EXPECT_EQ(header.size(), c.sz) << c.text;
        EXPECT_EQ(header.refno(), c.ref) << c.text;
        // Received values for type, ver and Z are not taken over: the row that sends 9, 4 and 5
        // still reads 7, 1 and 0.
        EXPECT_EQ(header.type(), 7);
        EXPECT_EQ(header.ver(), 1);
        EXPECT_EQ(header.Z(), 0);
    }
    // Offsets the writer can send: any begin offset with no end offset, and
    // an end offset from 0 up behind a begin offset from 0 up.
    struct Offsets {
        std::string text;
        long begoff;
        long endoff;
    } offsets[] = {
        {"ODHDR\nbegoff=3\nendoff=8\n" + NUL, 3, 8}, {"ODHDR\nbegoff=0\nendoff=0\n" + NUL, 0, 0},
        {"ODHDR\nendoff=-1\n" + NUL, -1, -1},        {"ODHDR\nbegoff=5\nendoff=-1\n" + NUL, 5, -1},
        {"ODHDR\nbegoff=-7\n" + NUL, -7, -1},        {"ODHDR\nendoff=6\nbegoff=2\n" + NUL, 2, 6},
    };
    // The last row sends endoff before begoff and is accepted, so the pair can be judged only when
    // the header ends, not when each field arrives.
    for (const Offsets& c : offsets) {
        QDDcHeader header;
        EXPECT_EQ(feed(header, c.text), static_cast<int>(c.text.size())) << c.text;
        EXPECT_TRUE(header.complete()) << c.text;
        EXPECT_EQ(header.begOffset(), c.begoff) << c.text;
        EXPECT_EQ(header.endOffset(), c.endoff) << c.text;
    }
}

namespace {

// Parses the text; when the header completes, writes it (which must not
// end the process), checks that the written text parses to a header that
// writes the same text, and returns true.
bool acceptedHeaderIsWritable(const std::string& text) {
    QDDcHeader header;
    feed(header, text);
    // write() would end the process on an incomplete header, so failed input must leave before it.
    if (!header.complete()) return false;
    const std::string out = written(header);
    QDDcHeader again;
    EXPECT_EQ(feed(again, out), static_cast<int>(out.size())) << out;
    EXPECT_TRUE(again.complete()) << out;
    // The two written texts are compared, not the input, because writing normalises: odhdr comes
    // back as ODHDR and unknown fields are gone.
    EXPECT_EQ(written(again), out) << "from " << testing::PrintToString(text);
    return true;
}

}  // namespace

TEST(DcHeaderParse, EveryAcceptedHeaderCanBeWrittenAndReadBack) {
    // The numbers reach both ends of a 32-bit int. A negative endoff counts as no end offset, so
    // -9 and -5 ask for no valid begin offset.
    const std::string accepted[] = {
        NUL,
        "ODHDR\nsz=0\nref=-4\n" + NUL,
        "ODHDR\nsz=2147483647\nref=2147483647\n" + NUL,
        "ODHDR\nsz=-2147483648\n" + NUL,
        "ODHDR\nbegoff=-9\nendoff=-9\n" + NUL,
        "ODHDR\nbegoff=1\nendoff=-5\n" + NUL,
        "ODHDR\nyourtcp=10.1.2.3,65535\nmytcp=1.2.3.4,0\n" + NUL,
    };
    for (const std::string& text : accepted)
        EXPECT_TRUE(acceptedHeaderIsWritable(text)) << testing::PrintToString(text);

    // Headers put together from whole lines and from fragments of the text
    // form, always ending in a NUL; the seed is fixed so that a failure
    // repeats.
    const std::vector<std::string> lines = {
        "begoff=2\n",  "begoff=-1\n", "begoff=0\n", "endoff=0\n", "endoff=7\n",
        "endoff=-1\n", "sz=3\n",      "ref=1\n",    "sz=0\n",     "mytcp=10.1.2.3,4712\n"};
    const std::vector<std::string> fragments = {
        "ODHDR",     "odhdr", "\n",     "\r",     " ",       "\r\n",       "=",
        "sz",        "ref",   "begoff", "endoff", "yourtcp", "mytcp",      "type",
        "Z",         "-",     "0",      "5",      "-1",      "2147483648", "10.1.2.3,4712",
        "0.0.0.0,0", "x",     "#",      "\xE9",   NUL};
    std::mt19937 random(26);
    // The mapping done by uniform_int_distribution is left to the library, so the inputs repeat
    // with one standard library but can differ with another. The minimum counts at the end must
    // hold for each.
    std::uniform_int_distribution<size_t> pickLine(0, lines.size() - 1);
    std::uniform_int_distribution<size_t> pickFragment(0, fragments.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> percent(0, 99);
    int complete = 0;
    int withEndOffset = 0;
    for (int round = 0; round < 20000; ++round) {
        // Odd rounds start with the keyword line and so get past the first state. Even rounds
        // start bare and complete when the pieces happen to fit, or when there are none: zero
        // pieces leave a lone NUL.
        std::string text = round % 2 ? "ODHDR\n" : "";
        for (int n = length(random); n > 0; --n)
            text +=
                percent(random) < 70 ? lines[pickLine(random)] : fragments[pickFragment(random)];
        // One of the fragments is a NUL too, so a header can end early. The rest of the text then
        // counts as document and is left alone.
        text += NUL;
        QDDcHeader probe;
        feed(probe, text);
        if (probe.complete() && probe.endOffset() >= 0) ++withEndOffset;
        if (acceptedHeaderIsWritable(text)) ++complete;
        // EXPECT failures inside the helper do not stop the loop. This prints the input once and
        // ends the run at the first bad one.
        if (HasFailure()) {
            ADD_FAILURE() << "input " << testing::PrintToString(text);
            break;
        }
    }
    // The pieces must reach the interesting headers, or the check proves
    // nothing.
    EXPECT_GT(complete, 2000);
    EXPECT_GT(withEndOffset, 200);
}

TEST(DcHeaderParse, FailsOnMalformedHeadersWithoutEndingTheProcess) {
    // In the last row the second begoff replaces the first, so the header ends with -2 and 9 and
    // is refused although a valid begin offset was sent earlier.
    const std::string cases[] = {
        "ODHDR\nsz=10 " + NUL,     // NUL after white space behind a value
        "ODHDR\n1key=5\n" + NUL,   // a key must start with a letter after LF
        "ODHDR\nsz=1\n#\n" + NUL,  // a stray byte after LF
        "OD\xC8R" + NUL,
        "X",
        "ODHDR\nk-y=1\n" + NUL,
        "ODHDR\n\xE9",
        // An end offset without a begin offset: the writer could not send it.
        "ODHDR\nendoff=5\n" + NUL,
        "ODHDR\nendoff=0" + NUL,
        "ODHDR\nbegoff=-1\nendoff=0\n" + NUL,
        "ODHDR\nbegoff=4\nbegoff=-2\nendoff=9\n" + NUL,
    };
    for (const std::string& text : cases) {
        QDDcHeader header;
        int accepted = feed(header, text);
        EXPECT_EQ(header.state(), QDDcHeader::MYOWNERROR) << text;
        // The byte that breaks the header is not counted, so the result stays below the length
        // even when the closing NUL is the one refused.
        EXPECT_LT(accepted, static_cast<int>(text.size())) << text;
        EXPECT_FALSE(header.complete());
        // A failed header takes nothing more.
        EXPECT_EQ(feed(header, "abc"), 0);
    }
}

TEST(DcHeaderParse, ReturnsTheOffsetOfTheFirstDocumentByte) {
    // Three lines of 6 bytes and the NUL make 19, so add() returns 19 and the ten digits behind it
    // belong to the document.
    std::string block = "ODHDR\nsz=10\nref=3\n" + NUL + "0123456789";
    QDDcHeader header;
    EXPECT_EQ(feed(header, block), static_cast<int>(block.size()) - 10);
    EXPECT_EQ(header.size(), 10);
    EXPECT_EQ(header.refno(), 3);
    EXPECT_EQ(feed(header, "more"), 0);

    // Byte by byte gives the same.
    QDDcHeader slow;
    // add(char) returns true for each byte it takes, the completing NUL included.
    for (char c : std::string("ODHDR\nsz=5\n") + NUL) EXPECT_TRUE(slow.add(c));
    EXPECT_TRUE(slow.complete());
    EXPECT_EQ(slow.size(), 5);

    QDDcHeader empty;
    EXPECT_EQ(empty.add("x", 0), 0);
    EXPECT_EQ(empty.state(), QDDcHeader::INIT);
}

TEST(DcHeaderParse, EndpointsNeedDottedAddresses) {
    QDDcHeader header;
    feed(header, "ODHDR\nyourtcp=10.1.2.3,4712\nmytcp=192.168.0.1,80\n" + NUL);
    ASSERT_TRUE(header.complete());
    EXPECT_STREQ(header.yourTCP().host(), "10.1.2.3");
    EXPECT_EQ(header.yourTCP().port(), 4712);
    EXPECT_STREQ(header.myTCP().host(), "192.168.0.1");
    EXPECT_EQ(header.myTCP().port(), 80);

    for (const char* value :
         {"cache.example,4712", "0.0.0.0,0", "", "10.1.2.3", "10.1.2.3,x", "10.1.2.3,4712,1"}) {
        QDDcHeader h;
        feed(h, std::string("ODHDR\nyourtcp=") + value + "\n" + NUL);
        EXPECT_TRUE(h.complete()) << value;
        EXPECT_FALSE(h.yourTCP().isSet()) << value;
    }
}

// The limit counts the NUL: a header of exactly 1024 bytes completes, one
// of 1025 fails.
TEST(DcHeaderParse, MaximumSizeIs1024Bytes) {
    const std::string head = "ODHDR\nfoo=";
    // The head has 10 bytes, so 1012 letters plus LF and NUL give 1024. The unknown key foo is
    // ignored, which lets its value serve as padding.
    std::string fits = head + std::string(1024 - head.size() - 2, 'a') + "\n" + NUL;
    ASSERT_EQ(fits.size(), 1024u);
    QDDcHeader ok;
    EXPECT_EQ(feed(ok, fits), 1024);
    EXPECT_TRUE(ok.complete());

    std::string tooLong = head + std::string(1024 - head.size() - 1, 'a') + "\n" + NUL;
    ASSERT_EQ(tooLong.size(), 1025u);
    QDDcHeader failed;
    verboseFlag = 1;
    testing::internal::CaptureStderr();
    // All 1024 bytes before the NUL are taken. The NUL would be byte 1025 and is refused.
    EXPECT_EQ(feed(failed, tooLong), 1024);
    std::string traced = testing::internal::GetCapturedStderr();
    verboseFlag = 0;
    EXPECT_EQ(failed.state(), QDDcHeader::MYOWNERROR);
    EXPECT_NE(traced.find("QDDcHeader::add(): exceeded maximum header size (which is 1024)"),
              std::string::npos)
        << traced;
}

TEST(DcHeaderParse, TracesInvalidBytesAndUnknownKeysWhenVerbose) {
    verboseFlag = 1;
    testing::internal::CaptureStderr();
    QDDcHeader unknown;
    // Both the unknown key and the bad endpoint are traced, yet parsing goes on behind them.
    feed(unknown, "ODHDR\nfoo=1\nmytcp=host,1\n" + NUL);
    QDDcHeader invalid;
    // The digit 1 is character 49 in ASCII. It comes right after an LF, where a key has to start
    // with a letter.
    feed(invalid, "ODHDR\n1");
    std::string traced = testing::internal::GetCapturedStderr();
    verboseFlag = 0;
    EXPECT_NE(traced.find("QDDcHeader::set_(): unknown field \"foo\"\n"), std::string::npos)
        << traced;
    EXPECT_NE(traced.find("QDDcHeader::set_(): (mytcp): not a valid TCP endpoint\n"),
              std::string::npos);
    EXPECT_NE(traced.find("QDDcHeader::add() (LFB): invalid character (char: 1, int: 49)\n"),
              std::string::npos)
        << traced;
}

TEST(DcHeader, CopiesTakeTheFieldsAndTheState) {
    QDDcHeader header;
    feed(header, "ODHDR\nsz=77\n" + NUL);
    QDDcHeader copy(header);
    EXPECT_TRUE(copy.complete());
    EXPECT_EQ(copy.size(), 77);
    // The target starts as a sending header, so the assignment has to replace its old fields and
    // its byte count.
    QDDcHeader assigned(0);
    assigned = header;
    EXPECT_EQ(assigned.size(), 77);
    EXPECT_EQ(assigned.count(), header.count());
}
