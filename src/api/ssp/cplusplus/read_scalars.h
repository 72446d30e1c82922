#ifndef QD_API_SSP_CPLUSPLUS_READ_SCALARS_H
#define QD_API_SSP_CPLUSPLUS_READ_SCALARS_H

#include "api/cplusplus/public/qd_api_languagestring.h"
#include "api/ssp/cplusplus/readwrite.h"

// The token readers of the definition text: each reads one scalar at the stream's
// position into the target it was made over and leaves the stream just
// after what it consumed. A failing reader leaves its target untouched,
// except the C-string reader, which keeps what it appended.

// A reader of text that stands either enclosed in double quotes or, not
// enclosed, as the rest of the text.
template <class Target, int Module>
class QDEnclosableReader : public QDTargetReader<Target, Module> {
  public:
    QDEnclosableReader(Target& target, bool enclosed)
        : QDTargetReader<Target, Module>(target), enclosed_(enclosed) {}

  protected:
    bool enclosed_;
};

// What strtol reads in base 10, clamped to 32 bits.
QD_TARGET_READER(QDIntegerReader, int32_t, 50021);

// A decimal number as strtod reads it (no hexadecimal, infinity or NaN
// forms, and out-of-range values clamped to the largest finite one, so that
// every value read is one the float writer can write back).
QD_TARGET_READER(QDFloatReader, double, 50023);

// An integer (non-zero is true) or the word "true" or "false".
QD_TARGET_READER(QDBooleanReader, bool, 50025);

// A C string with escapes: enclosed in double quotes, or (not enclosed)
// the rest of the text. The decoded bytes are appended to the target.
class QDCStringReader : public QDEnclosableReader<RString, 50002> {
  public:
    using QDEnclosableReader::QDEnclosableReader;
    ErrorPrivate read(QDParseStream& stream) override;
};

// A quoted C string, optionally behind the format "c:" (either case).
QD_TARGET_READER(QDStringReader, RString, 50003);

// One C string holding a two-letter language code, ":" and the text.
class QDLanguageStringReader : public QDEnclosableReader<QD_API_LanguageString, 70021> {
  public:
    using QDEnclosableReader::QDEnclosableReader;
    ErrorPrivate read(QDParseStream& stream) override;
};

#endif
