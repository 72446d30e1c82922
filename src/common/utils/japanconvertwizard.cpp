/*
 * Detects which Japanese encoding a byte stream uses and rewrites the stream in another one.
 * Detection reads until a byte or byte pair settles the encoding; conversion then picks one
 * reading loop by source code, and each loop branches on the target code. Double-byte characters
 * pass between the encodings through the arithmetic of jisToShiftJis and shiftJisToJis, and
 * half-width katakana through a table. For JIS targets the nested Writer remembers whether the
 * output is in its double-byte part, so escapes appear only where that changes.
 */
#include "common/utils/japanconvertwizard.h"

#include <cstring>
#include <istream>
#include <ostream>

namespace {

// Lies outside 0 to 255, so the byte range tests made with within fail at the end of the input
// without a separate check.
constexpr int END = -1;
constexpr int ESC = 27;

bool within(int c, int low, int high) {
    return c >= low && c <= high;
}

// Full-width Shift-JIS codes of the half-width katakana 161 to 223.
const unsigned short HALF_TO_FULL[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,
    0x8383, 0x8385, 0x8387, 0x8362, 0x815b, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834a,
    0x834c, 0x834e, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835a, 0x835c, 0x835e, 0x8360,
    0x8363, 0x8365, 0x8367, 0x8369, 0x836a, 0x836b, 0x836c, 0x836d, 0x836e, 0x8371, 0x8374,
    0x8377, 0x837a, 0x837d, 0x837e, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,
    0x838a, 0x838b, 0x838c, 0x838d, 0x838f, 0x8393, 0x814a, 0x814b};

// The Shift_JIS mapping of JIS X 0208 pairs, both ways.
int jisToShiftJis(int c1, int c2) {
    // Two JIS rows share one lead byte. The pair 0x24 0x22 gives (36 + 1) / 2 + 112 = 130 and, the
    // row being even, 34 + 126 = 160, so 0x82a0.
    int s1 = (c1 + 1) / 2 + (c1 < 95 ? 112 : 176);
    // Odd rows take the lower trail bytes and skip 127: 95 becomes 126, but 96 becomes 128.
    int s2 = c2 + (c1 % 2 == 0 ? 126 : c2 < 96 ? 31 : 32);
    return (s1 << 8) | (s2 & 0xff);
}

int shiftJisToJis(int c1, int c2) {
    // A trail byte below 159 belongs to the odd row of the two. For 0x82a0 a is 0, which gives 2 *
    // (130 - 112) = 36 and 160 - 126 = 34, the pair 0x2422 again.
    int a = c2 < 159 ? 1 : 0;
    int j1 = 2 * (c1 - (c1 < 160 ? 112 : 176)) - a;
    int j2 = c2 - (a == 0 ? 126 : c2 < 128 ? 31 : 32);
    return ((j1 & 0xff) << 8) | (j2 & 0xff);
}

bool isShiftJisLead(int c) {
    // The gap from 160 to 223 between the two ranges leaves 161 to 223 free for half-width
    // katakana, which are single bytes.
    return within(c, 129, 159) || within(c, 224, 239);
}

}  // namespace

// Writes bytes to the output; for JIS targets it keeps the shift state and
// writes the escapes that enter and leave the double-byte part.
class JapanConvertWizard::Writer {
  public:
    Writer(std::ostream& out, const char* kanjiIn, const char* kanjiOut)
        : out_(out), kanjiIn_(kanjiIn), kanjiOut_(kanjiOut) {}

    // A byte written as it is, whatever the state.
    void raw(int c) { out_.put(static_cast<char>(c)); }
    void raw(int c1, int c2) {
        raw(c1);
        raw(c2);
    }
    void code(int pair) { raw(pair >> 8, pair & 0xff); }

    // A single byte of a JIS target: leaves the double-byte part first.
    void single(int c) {
        leave();
        raw(c);
    }
    // A JIS X 0208 pair of a JIS target: enters the double-byte part first.
    void pair(int c1, int c2) {
        enter();
        raw(c1, c2);
    }
    // The parameter hides the method of the same name, hence the explicit this.
    void jisPair(int pair) { this->pair(pair >> 8, pair & 0xff); }

    void enter() {
        // A run of pairs gets one escape in front, not one for each pair.
        if (doubleByte_) return;
        escape(kanjiIn_);
        doubleByte_ = true;
    }
    void leave() {
        if (!doubleByte_) return;
        escape(kanjiOut_);
        doubleByte_ = false;
    }

  private:
    void escape(const char* text) {
        // The stored texts hold only what follows the ESC byte, such as $B.
        raw(ESC);
        out_.write(text, static_cast<std::streamsize>(std::strlen(text)));
    }

    std::ostream& out_;
    const char* kanjiIn_;
    const char* kanjiOut_;
    bool doubleByte_ = false;
};

JapanConvertWizard::JapanConvertWizard(std::istream* input, int ownsInput)
    : input_(input), ownsInput_(ownsInput) {}

JapanConvertWizard::~JapanConvertWizard() {
    if (ownsInput_ && input_ != nullptr) delete input_;
}

int JapanConvertWizard::get_() {
    int c = input_->get();
    return c == std::char_traits<char>::eof() ? END : c & 0xff;
}

// Gives a byte back to the input; putback sets the bad state when it fails.
bool JapanConvertWizard::unget_(int c) {
    if (c == END) return true;
    // Reading past the end sets eofbit and failbit, and putback would fail with failbit still set.
    // A bad state from earlier is kept and reported.
    input_->clear(input_->rdstate() & ~std::ios::eofbit & ~std::ios::failbit);
    return !input_->putback(static_cast<char>(c)).bad();
}

RString JapanConvertWizard::codeName(int code) {
    switch (code) {
        case NEW_JIS:
            return "New-JIS";
        case OLD_JIS:
            return "Old-JIS";
        case NEC_JIS:
            return "NEC-JIS";
        case EUC:
            return "EUC";
        case SHIFT_JIS:
            return "Shift-JIS";
        case EUC_OR_SHIFT_JIS:
            return "ambiguous (Shift-JIS or EUC)";
        case ASCII:
            return "ASCII (no Japanese)";
        default:
            return "unknown";
    }
}

int JapanConvertWizard::detect() {
    if (input_ == nullptr) return ASCII;
    int result = ASCII;
    int c = 0;
    // An ambiguous result does not end the search, since a later byte may still settle it; it is
    // returned only if nothing does.
    while ((result == EUC_OR_SHIFT_JIS || result == ASCII) && (c = get_()) != END) {
        if (c == ESC) {
            int d = get_();
            if (d == '$') {
                int e = get_();
                if (e == 'B') result = NEW_JIS;
                if (e == '@') result = OLD_JIS;
            } else if (d == 'K') {
                result = NEC_JIS;
            }
        } else if (within(c, 129, 141) || within(c, 143, 159)) {
            result = SHIFT_JIS;
        } else if (c == 142) {
            // 142 is a Shift-JIS lead byte and also the EUC mark before a half-width katakana. A
            // next byte from 161 to 223 fits both readings.
            int d = get_();
            if (within(d, 64, 126) || within(d, 128, 160) || within(d, 224, 252))
                result = SHIFT_JIS;
            else if (within(d, 161, 223))
                result = EUC_OR_SHIFT_JIS;
        } else if (within(c, 161, 223)) {
            // The first byte may be a half-width katakana in Shift-JIS or the first half of an EUC
            // pair, so the second one has to decide.
            int d = get_();
            if (within(d, 240, 254)) {
                result = EUC;
            } else if (within(d, 161, 223)) {
                result = EUC_OR_SHIFT_JIS;
            } else if (d < 160) {  // the end of the input too
                result = SHIFT_JIS;
            } else if (within(d, 224, 239)) {
                result = EUC_OR_SHIFT_JIS;
                // Both readings are still possible here, so the following bytes are searched too.
                // END is -1 and therefore below 64, which stops the loop at the end of the input.
                while (result == EUC_OR_SHIFT_JIS && d >= 64) {
                    if (within(d, 129, 141) || within(d, 143, 159))
                        result = SHIFT_JIS;
                    else if (d == 253 || d == 254)
                        result = EUC;
                    d = get_();
                }
            }
        } else if (within(c, 240, 254)) {
            result = EUC;
        } else if (within(c, 224, 239)) {
            int d = get_();
            if (within(d, 64, 126) || within(d, 128, 160))
                result = SHIFT_JIS;
            else if (d == 253 || d == 254)
                result = EUC;
            else if (within(d, 161, 252))
                result = EUC_OR_SHIFT_JIS;
        }
    }
    return result;
}

int JapanConvertWizard::detectIfNeeded() {
    // The input stays where detection stopped, and convert rewinds only when it runs the detection
    // itself.
    if (sourceCode_ == AUTO_DETECT || sourceCode_ == NOT_SET) sourceCode_ = detect();
    return ASCII;
}

void JapanConvertWizard::setupEscapes_() {
    const char* in = "";
    const char* out = "";
    switch (targetCode_) {
        case NEW_JIS:
            in = "$B";
            out = "(J";
            break;
        case OLD_JIS:
            in = "$@";
            out = "(J";
            break;
        case NEC_JIS:
            in = "K";
            out = "H";
            break;
        case EUC:
        case SHIFT_JIS:
            break;
        default:
            // A target that is not one of the codes 0 to 4 becomes Shift-JIS. The converters count
            // on this when they take any target up to NEC_JIS for a JIS form.
            targetCode_ = SHIFT_JIS;
            break;
    }
    std::strcpy(kanjiIn_, in);
    std::strcpy(kanjiOut_, out);
}

int JapanConvertWizard::convert(std::ostream* output) {
    output_ = output;
    if (input_ == nullptr || output_ == nullptr) return NOT_SET;
    setupEscapes_();
    if (sourceCode_ == AUTO_DETECT || sourceCode_ == NOT_SET) {
        sourceCode_ = detect();
        // Detection may have run into the end of the input, and seekg does nothing while failbit
        // is set, so the state is cleared first. The input has to be seekable for this.
        input_->clear();
        input_->seekg(0);
    }
    // An ambiguous or purely ASCII source (5 or 6) ends here too, so nothing is copied through for
    // it.
    if (sourceCode_ < NEW_JIS || sourceCode_ > SHIFT_JIS) return NOT_SET;

    Writer out(*output_, kanjiIn_, kanjiOut_);
    if (sourceCode_ == EUC) {
        fromEuc_(out);
    } else if (sourceCode_ == SHIFT_JIS) {
        fromShiftJis_(out);
    } else {
        fromJis_(out);
    }
    // For EUC and Shift-JIS targets nothing calls enter, so this writes nothing.
    out.leave();  // a JIS target ends in single-byte text
    return targetCode_;
}

int JapanConvertWizard::fullWidth_(int b) {
    // Needs b from 161 to 223, the 63 entries of the table. For 182 the entry is 0x834a.
    int code = HALF_TO_FULL[b - 161];
    int next = get_();
    int afterMark = END;
    int mark = next;
    // EUC puts 142 before the sound mark as well, so two bytes must be read to see it.
    if (sourceCode_ == EUC && next == 142) {
        afterMark = get_();
        mark = afterMark;
    }
    // Only some katakana combine with a mark: 222 voices 179, 182 to 196 and 202 to 206, while 223
    // applies to 202 to 206 alone.
    const bool voiced = mark == 222 && (b == 179 || within(b, 182, 196) || within(b, 202, 206));
    const bool semiVoiced = mark == 223 && within(b, 202, 206);
    if (!voiced && !semiVoiced) {
        // What was read ahead goes back, last byte first.
        if (!unget_(afterMark) || !unget_(next)) input_->setstate(std::ios::badbit);
        return code;
    }
    int second = code & 0xff;
    if (voiced) {
        // The voiced form directly follows the plain one: 182 and 222 turn 0x834a into 0x834b. 179
        // has no such neighbour and gets 0x8394 below.
        if (within(second, 74, 103) || within(second, 110, 122)) ++second;
        code = (code & 0xff00) | second;
        if (code == 0x8345) code = 0x8394;
    } else if (within(second, 110, 122)) {
        // The third of each group of three is the semi-voiced form: 202 and 223 turn 0x836e into
        // 0x8370.
        code = (code & 0xff00) | (second + 2);
    }
    return code;
}

// A pair cut off by the end of the input loses nothing: its first byte is
// written as the rules for a pair with an unexpected second byte say.
void JapanConvertWizard::fromJis_(Writer& out) {
    const bool toJis = targetCode_ <= NEC_JIS;
    bool doubleByte = false;
    int c = 0;
    while ((c = get_()) != END) {
        if (c == ESC) {
            int d = get_();
            // ESC $ and ESC ( are followed by one more byte, which is consumed here unexamined;
            // ESC K and ESC H are complete. The Writer puts the target's own escape in their
            // place.
            if (d == '$' || d == '(') get_();
            doubleByte = d == '$' || d == 'K';
            if (toJis && doubleByte) out.enter();
            if (toJis && !doubleByte) out.leave();
            if (d == END) break;
        } else if (c == '\n' || c == '\r') {
            // A line end returns to single bytes even when no escape came before it, so a lost
            // escape spoils one line at most.
            doubleByte = false;
            toJis ? out.single(c) : out.raw(c);
        } else if (doubleByte) {
            int d = get_();
            if (d == END) {
                out.raw(c);
            } else if (toJis) {
                out.pair(c, d);
            } else if (targetCode_ == EUC) {
                // An EUC pair is the JIS pair with both high bits set: 0x2422 becomes 0xa4a2.
                out.raw(c | 0x80, d | 0x80);
            } else {
                out.code(jisToShiftJis(c, d));
            }
        } else {
            toJis ? out.single(c) : out.raw(c);
        }
    }
}

// A half-width katakana (161 to 223) in the target code: full width for JIS
// or when asked for, else as it is (EUC marks it with 142 first).
void JapanConvertWizard::halfWidthKana_(Writer& out, int kana, bool toJis) {
    if (toJis) {
        int full = fullWidth_(kana);
        // The table holds Shift-JIS codes, so JIS and EUC targets need the way back through
        // shiftJisToJis.
        out.jisPair(shiftJisToJis(full >> 8, full & 0xff));
    } else if (!halfToFull_) {
        if (targetCode_ == EUC)
            out.raw(142, kana);
        else
            out.raw(kana);
    } else {
        int full = fullWidth_(kana);
        if (targetCode_ == EUC)
            out.code(shiftJisToJis(full >> 8, full & 0xff) | 0x8080);
        else
            out.code(full);
    }
}

void JapanConvertWizard::fromEuc_(Writer& out) {
    const bool toJis = targetCode_ <= NEC_JIS;
    int c = 0;
    while ((c = get_()) != END) {
        if (within(c, 161, 254)) {
            int d = get_();
            if (within(d, 161, 254)) {
                if (toJis)
                    out.pair(c - 128, d - 128);
                else if (targetCode_ == EUC)
                    out.raw(c, d);
                else
                    out.code(jisToShiftJis(c - 128, d - 128));
            } else if (targetCode_ != EUC) {  // EUC to EUC drops a broken pair
                // The second byte is passed on as it is and not looked at again as the start of
                // another character.
                out.raw(c);
                if (d != END) out.raw(d);
            }
        } else if (c == 142) {
            int d = get_();
            if (!within(d, 161, 223)) {
                out.raw(c);
                if (d != END) out.raw(d);
            } else {
                halfWidthKana_(out, d, toJis);
            }
        } else {
            toJis ? out.single(c) : out.raw(c);
        }
    }
}

void JapanConvertWizard::fromShiftJis_(Writer& out) {
    const bool toJis = targetCode_ <= NEC_JIS;
    int c = 0;
    while ((c = get_()) != END) {
        if (isShiftJisLead(c)) {
            int d = get_();
            // END fails this test as well, so a lead byte at the very end takes the branch for a
            // broken pair.
            if (within(d, 64, 252)) {
                if (toJis)
                    out.jisPair(shiftJisToJis(c, d));
                else if (targetCode_ == EUC)
                    out.code(shiftJisToJis(c, d) | 0x8080);
                else
                    out.raw(c, d);
            } else if (targetCode_ != SHIFT_JIS) {  // Shift-JIS to Shift-JIS drops a broken pair
                out.raw(c);
                if (d != END) out.raw(d);
            }
        } else if (within(c, 161, 223)) {
            halfWidthKana_(out, c, toJis);
        } else {
            toJis ? out.single(c) : out.raw(c);
        }
    }
}
