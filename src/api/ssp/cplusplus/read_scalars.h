#ifndef QD_API_SSP_CPLUSPLUS_READ_SCALARS_H
#define QD_API_SSP_CPLUSPLUS_READ_SCALARS_H

#include "api/cplusplus/public/qd_api_languagestring.h"
#include "api/ssp/cplusplus/readwrite.h"

// The token readers of the definition text: each reads one scalar at the stream's
// position into the target it was made over and leaves the stream just
// after what it consumed. A failing reader leaves its target untouched,
// except the C-string reader, which keeps what it appended.

// What strtol reads in base 10, clamped to 32 bits.
class QDIntegerReader : public QDReaderBase {
  public:
    enum { kModule = 50021 };
    explicit QDIntegerReader(int32_t& target) : target_(target) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    int32_t& target_;
};

// A decimal number as strtod reads it (no hexadecimal, infinity or NaN
// forms, and out-of-range values clamped to the largest finite one, so that
// every value read is one the float writer can write back).
class QDFloatReader : public QDReaderBase {
  public:
    enum { kModule = 50023 };
    explicit QDFloatReader(double& target) : target_(target) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    double& target_;
};

// An integer (non-zero is true) or the word "true" or "false".
class QDBooleanReader : public QDReaderBase {
  public:
    enum { kModule = 50025 };
    explicit QDBooleanReader(bool& target) : target_(target) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    bool& target_;
};

// A C string with escapes: enclosed in double quotes, or (not enclosed)
// the rest of the text. The decoded bytes are appended to the target.
class QDCStringReader : public QDReaderBase {
  public:
    enum { kModule = 50002 };
    QDCStringReader(RString& target, bool enclosed) : target_(target), enclosed_(enclosed) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    RString& target_;
    bool enclosed_;
};

// A quoted C string, optionally behind the format "c:" (either case).
class QDStringReader : public QDReaderBase {
  public:
    enum { kModule = 50003 };
    explicit QDStringReader(RString& target) : target_(target) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    RString& target_;
};

// One C string holding a two-letter language code, ":" and the text.
class QDLanguageStringReader : public QDReaderBase {
  public:
    enum { kModule = 70021 };
    QDLanguageStringReader(QD_API_LanguageString& target, bool enclosed)
        : target_(target), enclosed_(enclosed) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    QD_API_LanguageString& target_;
    bool enclosed_;
};

#endif
