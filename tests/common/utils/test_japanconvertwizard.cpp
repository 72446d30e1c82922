/*
 * Drives the Japanese code converter over byte strings and compares the converted bytes, return
 * codes and detected codes with literals or with the output of the iconv command. Reference bytes
 * come from UTF-8 text that iconv() passes through two scratch files; convert() and detect() then
 * run a new wizard over a string stream. The iconv program, a shell and a writable working
 * directory are needed, and the scratch file names are shared by the tests that use them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/utils/japanconvertwizard.h"

namespace {

using W = JapanConvertWizard;

// Plain JIS X 0208 text with ASCII, line ends and punctuation.
const std::string SAMPLE =
    "日本語のテキストです。\n"
    "カタカナとひらがな、漢字を含みます。\r\n"
    "ASCII text 123 (mixed) 東京都千代田区\n"
    "最後の行には改行がない";
// Half-width katakana with sound marks, and what they become at full width.
const std::string HALF_WIDTH = "ｶﾞｷﾞｸﾞ ﾊﾟﾋﾟ ｳﾞ ｱｲｳｴｵ ｰ｡｢｣､･ｦﾝ ﾃﾞﾀﾞ ﾐﾞ ﾞﾟ\n";
// Has to equal HALF_WIDTH after joining: ｶﾞ is two characters and becomes the single ガ, whereas ﾐﾞ
// has no voiced form and stays two, as do the marks that stand alone.
const std::string FULL_WIDTH = "ガギグ パピ ヴ アイウエオ ー。「」、・ヲン デダ ミ゛ ゛゜\n";

// A file that cannot be opened gives an empty string, so the failure shows up in the caller's
// comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The text converted by iconv between two of its encoding names.
std::string iconv(const std::string& text, const std::string& from, const std::string& to) {
    { std::ofstream("jcw_in", std::ios::binary) << text; }
    // The input file is complete here, because the temporary stream above is flushed and closed at
    // the end of its own statement. The next call overwrites both files, so the result is read
    // into memory before returning.
    std::string command = "iconv -f " + from + " -t " + to + " < jcw_in > jcw_out";
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    return readFile("jcw_out");
}

// A new wizard per call keeps a detected source or a setting from leaking into the next case. The
// return code is handed out only when result is given.
std::string convert(const std::string& input, int source, int target, int halfToFull = 0,
                    int* result = nullptr) {
    // The heap stream is not deleted here, so the 1 has to make the wizard its owner. Wizards over
    // a local stream get 0 instead.
    W wizard(new std::istringstream(input), 1);
    wizard.setSourceCode(source);
    wizard.setTargetCode(target);
    wizard.setHalfToFull(halfToFull);
    std::ostringstream out;
    int rc = wizard.convert(&out);
    if (result != nullptr) *result = rc;
    return out.str();
}

int detect(const std::string& input) {
    std::istringstream in(input);
    W wizard(&in, 0);
    return wizard.detect();
}

struct Encoding {
    int code;
    const char* iconvName;
};

// Old-JIS and NEC-JIS are not in this list; the literal byte cases further down cover them.
const Encoding ENCODINGS[] = {
    {W::EUC, "EUC-JP"}, {W::SHIFT_JIS, "SHIFT_JIS"}, {W::NEW_JIS, "ISO-2022-JP"}};

}  // namespace

// Every source and target among EUC, Shift-JIS and New-JIS agrees with
// iconv. Our JIS output leaves the double-byte part with ESC ( J, where
// iconv writes ESC ( B, so JIS output is compared after iconv read it back.
TEST(JapanConvertWizard, AgreesWithIconv) {
    ASSERT_EQ(0, std::system("command -v iconv >/dev/null"));
    for (const Encoding& from : ENCODINGS) {
        const std::string input = iconv(SAMPLE, "UTF-8", from.iconvName);
        for (const Encoding& to : ENCODINGS) {
            SCOPED_TRACE(std::string(from.iconvName) + " to " + to.iconvName);
            int result = -1;
            std::string ours = convert(input, from.code, to.code, 0, &result);
            EXPECT_EQ(to.code, result);
            if (to.code == W::NEW_JIS) {
                EXPECT_EQ(SAMPLE, iconv(ours, "ISO-2022-JP", "UTF-8"));
            } else {
                // EXPECT_TRUE on the comparison keeps a failure from printing long runs of
                // non-UTF-8 bytes.
                EXPECT_TRUE(ours == iconv(SAMPLE, "UTF-8", to.iconvName));
            }
        }
    }
}

TEST(JapanConvertWizard, HalfWidthKatakanaAgreeWithIconv) {
    // A half-width katakana is one byte in Shift-JIS and the same byte behind 8E in EUC: ｱ is B1
    // and 8E B1. Converting between the two adds or drops the 8E.
    const std::string euc = iconv(HALF_WIDTH, "UTF-8", "EUC-JP");
    const std::string sjis = iconv(HALF_WIDTH, "UTF-8", "SHIFT_JIS");
    // Kept at half width unless asked otherwise.
    EXPECT_EQ(sjis, convert(euc, W::EUC, W::SHIFT_JIS));
    EXPECT_EQ(euc, convert(sjis, W::SHIFT_JIS, W::EUC));
    EXPECT_EQ(euc, convert(euc, W::EUC, W::EUC));
    EXPECT_EQ(sjis, convert(sjis, W::SHIFT_JIS, W::SHIFT_JIS));
    // Full width, sound marks joined.
    const std::string fullEuc = iconv(FULL_WIDTH, "UTF-8", "EUC-JP");
    const std::string fullSjis = iconv(FULL_WIDTH, "UTF-8", "SHIFT_JIS");
    // Both sources must lead to identical full-width bytes, whichever way the sound marks were
    // stored.
    for (const auto& [input, source] : {std::pair{euc, W::EUC}, std::pair{sjis, W::SHIFT_JIS}}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(fullSjis, convert(input, source, W::SHIFT_JIS, 1));
        EXPECT_EQ(fullEuc, convert(input, source, W::EUC, 1));
        // JIS targets always go to full width.
        EXPECT_EQ(FULL_WIDTH, iconv(convert(input, source, W::NEW_JIS), "ISO-2022-JP", "UTF-8"));
    }
}

TEST(JapanConvertWizard, DetectsEncodings) {
    struct Case {
        std::string input;
        int code;
    };
    // Without an escape, the code is told by bytes that fit only one encoding: 88 cannot lead an
    // EUC pair, and FD or FE occurs in no Shift-JIS character. E0 B0 is a pair in both, so it
    // stays ambiguous until a later byte such as F5 decides for EUC. Letters after a hex escape
    // are written as \x41, since a plain A would be read as another hex digit.
    const Case cases[] = {
        {"plain \x1b$B", W::NEW_JIS},
        {"\x1b$@\x30\x21", W::OLD_JIS},
        {"\x1bK\x30\x21\x1bH", W::NEC_JIS},
        {"\x1b$B\x88\x9f", W::NEW_JIS},  // the first clue wins
        {"\x1b$X", W::ASCII},
        {"ascii only\n", W::ASCII},
        {"", W::ASCII},
        {"\x8e\xb1", W::EUC_OR_SHIFT_JIS},
        {"\x88\x9f", W::SHIFT_JIS},
        {"\xb0\xf0", W::EUC},
        {"\xb0", W::SHIFT_JIS},  // the end counts as a low byte
        {"\xb0\x41", W::SHIFT_JIS},
        {"\xb0\xe0\xe5\xfd", W::EUC},
        {"\xb0\xe0\x41\x88", W::SHIFT_JIS},
        {"\xb0\xe0\xe5\x88", W::SHIFT_JIS},
        {"\xf5", W::EUC},
        {"\xe0\x40", W::SHIFT_JIS},
        {"\xe0\xfe", W::EUC},
        {"\xe0\xb0", W::EUC_OR_SHIFT_JIS},
        {"\xe0\xb0\xf5", W::EUC},
        {"\x8e\x41", W::SHIFT_JIS},
        {"\x8e\x0a", W::ASCII},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, detect(c.input)) << ::testing::PrintToString(c.input);

    EXPECT_EQ(W::NEW_JIS, detect(iconv(SAMPLE, "UTF-8", "ISO-2022-JP")));
    EXPECT_EQ(W::SHIFT_JIS, detect(iconv(SAMPLE, "UTF-8", "SHIFT_JIS")));
    EXPECT_EQ(W::EUC, detect(iconv(SAMPLE, "UTF-8", "EUC-JP")));

    // A missing stream is answered like an empty text.
    W none(nullptr, 0);
    EXPECT_EQ(W::ASCII, none.detect());
}

TEST(JapanConvertWizard, ConvertsSingleCharacters) {
    struct Case {
        std::string input;
        int source;
        int target;
        int halfToFull;
        std::string expected;
    };
    // The character used most here is 30 21 in JIS. EUC sets the high bit of both bytes, giving B0
    // A1, and Shift-JIS has it at 88 9F. The three JIS targets share the bytes 30 21 and differ in
    // the escapes around them. At a line end the double-byte part is closed before the newline and
    // opened again after it.
    const Case cases[] = {
        {"\x88\x9f", W::SHIFT_JIS, W::EUC, 0, "\xb0\xa1"},
        {"\x88\x9f", W::SHIFT_JIS, W::NEW_JIS, 0, "\x1b$B\x30\x21\x1b(J"},
        {"\x88\x9f", W::SHIFT_JIS, W::OLD_JIS, 0, "\x1b$@\x30\x21\x1b(J"},
        {"\x88\x9f", W::SHIFT_JIS, W::NEC_JIS, 0, "\x1bK\x30\x21\x1bH"},
        {"\xb6\xde", W::SHIFT_JIS, W::SHIFT_JIS, 1, "\x83\x4b"},
        {"\xb3\xde", W::SHIFT_JIS, W::SHIFT_JIS, 1, "\x83\x94"},
        {"\xca\xdf", W::SHIFT_JIS, W::SHIFT_JIS, 1, "\x83\x70"},
        {"\xb1\xde", W::SHIFT_JIS, W::SHIFT_JIS, 1, "\x83\x41\x81\x4a"},  // no voiced form
        {"\x8e\xb6\x8e\xde", W::EUC, W::EUC, 1, "\xa5\xac"},
        {"\x8e\xb6\x8e\xb6", W::EUC, W::EUC, 1, "\xa5\xab\xa5\xab"},
        {"\x88\x9f\n\x88\x9f", W::SHIFT_JIS, W::NEW_JIS, 0,
         "\x1b$B\x30\x21\x1b(J\n\x1b$B\x30\x21\x1b(J"},
        // JIS to JIS: escapes follow the target, redundant ones go.
        {"\x1b$B\x30\x21\x1b$B\x30\x21\x1b(Bx", W::NEW_JIS, W::OLD_JIS, 0,
         "\x1b$@\x30\x21\x30\x21\x1b(Jx"},
        {"\x1b$B\x30\x21\nx", W::NEW_JIS, W::NEC_JIS, 0, "\x1bK\x30\x21\x1bH\nx"},
        {"\x1b(Jab", W::NEW_JIS, W::NEW_JIS, 0, "ab"},
        {"\x1bK\x30\x21", W::NEC_JIS, W::EUC, 0, "\xb0\xa1"},
        // Broken pairs.
        {"\xb0\x41", W::EUC, W::EUC, 0, ""},
        {"\xb0\x41", W::EUC, W::SHIFT_JIS, 0, "\xb0\x41"},
        {"\xb0\x41", W::EUC, W::NEW_JIS, 0, "\xb0\x41"},
        {"\x88\x0a", W::SHIFT_JIS, W::SHIFT_JIS, 0, ""},
        {"\x88\x0a", W::SHIFT_JIS, W::EUC, 0, "\x88\x0a"},
        {"\x8e\x41", W::EUC, W::SHIFT_JIS, 0, "\x8e\x41"},
        // A pair cut off by the end.
        {"a\x88", W::SHIFT_JIS, W::EUC, 0, "a\x88"},
        {"a\xb0", W::EUC, W::EUC, 0, "a"},
        {"\x1b$B\x30", W::NEW_JIS, W::EUC, 0, "\x30"},
        // A target outside 0 to 4 becomes Shift-JIS.
        {"\xb0\xa1", W::EUC, 9, 0, "\x88\x9f"},
    };
    // In the rows with broken pairs, the bytes vanish when source and target are the same code and
    // pass through unchanged when the two differ.
    for (const Case& c : cases) {
        int result = -1;
        EXPECT_EQ(c.expected, convert(c.input, c.source, c.target, c.halfToFull, &result))
            << ::testing::PrintToString(c.input) << " from " << c.source << " to " << c.target;
        // The return value names the code really written, so a request for 9 comes back as
        // SHIFT_JIS.
        EXPECT_EQ(c.target == 9 ? W::SHIFT_JIS : c.target, result);
    }
}

TEST(JapanConvertWizard, ConvertDetectsAnUnsetSourceAndRewinds) {
    const std::string sjis = iconv(SAMPLE, "UTF-8", "SHIFT_JIS");
    const std::string euc = iconv(SAMPLE, "UTF-8", "EUC-JP");
    // Detection reads from the same stream as the conversion, so complete output shows that
    // convert() went back to the start in between.
    for (int unset : {W::AUTO_DETECT, W::NOT_SET}) {
        int result = -1;
        EXPECT_TRUE(convert(sjis, unset, W::EUC, 0, &result) == euc);
        EXPECT_EQ(W::EUC, result);
    }
    // Ambiguous and ASCII texts are not converted.
    for (const std::string& input : {std::string("\x8e\xb1"), std::string("ascii")}) {
        int result = -1;
        EXPECT_EQ("", convert(input, W::AUTO_DETECT, W::EUC, 0, &result));
        EXPECT_EQ(W::NOT_SET, result);
    }
    // An ambiguous source set by hand is refused like one found by detection.
    int result = -1;
    EXPECT_EQ("", convert("x", W::EUC_OR_SHIFT_JIS, W::EUC, 0, &result));
    EXPECT_EQ(W::NOT_SET, result);

    std::istringstream in("x");
    W noOutput(&in, 0);
    EXPECT_EQ(W::NOT_SET, noOutput.convert(nullptr));
    W noInput(nullptr, 1);
    std::ostringstream out;
    EXPECT_EQ(W::NOT_SET, noInput.convert(&out));
}

TEST(JapanConvertWizard, DetectIfNeededStoresTheSourceOnly) {
    std::istringstream in("\x88\x9f");
    W wizard(&in, 0);
    EXPECT_EQ(W::ASCII, wizard.detectIfNeeded());
    // seekg() does nothing while failbit is set, and detection may have run into the end of the
    // stream, so clear() has to come first.
    in.clear();
    in.seekg(0);
    wizard.setTargetCode(W::EUC);
    std::ostringstream out;
    EXPECT_EQ(W::EUC, wizard.convert(&out));
    EXPECT_EQ("\xb0\xa1", out.str());
}

TEST(JapanConvertWizard, CodeNames) {
    // The position in this array is the code passed to codeName(), so an entry must stand at its
    // own number.
    const char* const names[] = {"New-JIS",
                                 "Old-JIS",
                                 "NEC-JIS",
                                 "EUC",
                                 "Shift-JIS",
                                 "ambiguous (Shift-JIS or EUC)",
                                 "ASCII (no Japanese)",
                                 "unknown",
                                 "unknown",
                                 "unknown"};
    for (int code = 0; code < 10; ++code)
        EXPECT_EQ(RString(names[code]), W::codeName(code)) << code;
    EXPECT_EQ(RString("unknown"), W::codeName(-1));
}
