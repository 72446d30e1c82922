#ifndef QD_COMMON_UTILS_JAPANCONVERTWIZARD_H
#define QD_COMMON_UTILS_JAPANCONVERTWIZARD_H

// Detection and conversion of the Japanese text encodings: the three 7-bit
// JIS forms (escape sequences switch between single bytes and JIS X 0208
// pairs), EUC and Shift-JIS. The wizard reads one input stream and writes
// the converted text to an output stream.

#include <iosfwd>

#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class JapanConvertWizard : public RefCountedMTSafe {
  public:
    enum Code {
        NEW_JIS = 0,  // double bytes entered with ESC $ B
        OLD_JIS = 1,  // ESC $ @
        NEC_JIS = 2,  // ESC K, left with ESC H
        EUC = 3,
        SHIFT_JIS = 4,
        EUC_OR_SHIFT_JIS = 5,  // ambiguous
        ASCII = 6,             // no Japanese
        AUTO_DETECT = 7,
        NOT_SET = 8
    };

    // The wizard deletes the input when ownsInput is set.
    JapanConvertWizard(std::istream* input, int ownsInput);
    ~JapanConvertWizard() override;
    JapanConvertWizard(const JapanConvertWizard&) = delete;
    JapanConvertWizard& operator=(const JapanConvertWizard&) = delete;

    // Reads the input from where it stands until the first decisive clue and
    // returns the encoding found; stores nothing and does not rewind.
    int detect();
    // Converts the whole input into the target encoding and returns the
    // target code; 8 with nothing written when input or output is missing or
    // the source is not one of codes 0 to 4. An unset source is detected
    // first, and the input is rewound after the detection.
    int convert(std::ostream* output);
    // Detects and stores the source code when it is unset; returns 6.
    int detectIfNeeded();

    static RString codeName(int code);

    void setSourceCode(int code) { sourceCode_ = code; }
    void setTargetCode(int code) { targetCode_ = code; }
    // Turns half-width katakana into full-width characters (JIS targets do
    // so always).
    void setHalfToFull(int on) { halfToFull_ = on; }

  private:
    class Writer;

    int get_();
    bool unget_(int c);
    void setupEscapes_();
    void fromJis_(Writer& out);
    void fromEuc_(Writer& out);
    void fromShiftJis_(Writer& out);
    void halfWidthKana_(Writer& out, int kana, bool toJis);
    // The full-width Shift-JIS code of half-width katakana b, taking a
    // following sound mark along.
    int fullWidth_(int b);

    std::istream* input_;
    int ownsInput_;
    std::ostream* output_ = nullptr;
    int sourceCode_ = NOT_SET;
    int targetCode_ = NOT_SET;
    char kanjiIn_[10] = {};
    char kanjiOut_[10] = {};
    int halfToFull_ = 0;
};

#endif
