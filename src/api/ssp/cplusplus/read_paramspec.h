#ifndef QD_API_SSP_CPLUSPLUS_READ_PARAMSPEC_H
#define QD_API_SSP_CPLUSPLUS_READ_PARAMSPEC_H

#include "api/ssp/cplusplus/paramspec.h"
#include "api/ssp/cplusplus/paramspecs.h"
#include "api/ssp/cplusplus/readwrite.h"
#include "common/utils/array.h"

// One parameter: (Type: ..) directly followed by (Name: ..), then the
// optional items in any order, each at most once, and validation. Without
// delimiters the parameter runs to the end of the text; with them it ends before
// the first delimiter byte, which is left unread.
class SSP_ParamSpecReader : public QDTargetReader<SSP_ParamSpec, 50010> {
  public:
    explicit SSP_ParamSpecReader(SSP_ParamSpec& target) : QDTargetReader(target) {}
    SSP_ParamSpecReader(SSP_ParamSpec& target, const RString& delimiters)
        : QDTargetReader(target), delimiters_(delimiters) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    // Reads an item of the kind; the target takes it only when it parsed
    // and `store` is set.
    ErrorPrivate readKind_(int kind, QDParseStream& stream, bool store);

    RString delimiters_;
};

// A parenthesised list of parenthesised parameters; and a list read
// from attribute values holding one parameter each.
class SSP_ParamSpecsReader : public QDTargetReader<SSP_ParamSpecs, 50077> {
  public:
    using QDTargetReader::QDTargetReader;
    ErrorPrivate read(QDParseStream& stream) override;
    ErrorPrivate readValues(const Array<RString>& values);

  private:
    // Skips white space and reads the expected byte of the list's frame;
    // false with the reason added otherwise.
    bool readListByte_(QDParseStream& stream, char expected, ErrorPrivate& result);
};

#endif
