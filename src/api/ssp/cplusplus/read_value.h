#ifndef QD_API_SSP_CPLUSPLUS_READ_VALUE_H
#define QD_API_SSP_CPLUSPLUS_READ_VALUE_H

#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/typespec.h"
#include "api/ssp/cplusplus/value.h"

// One typed value of a scalar type. String form 0 (inside items): a quoted
// C string or "c:" and one; 1: a quoted C string; 2: the rest of the text,
// unquoted (member values in instance attributes). Types without a text
// form fail with 50020/1 (quote: the type's name). out is set only on
// success.
class SSP_ValueReader : public QDReaderBase {
  public:
    enum { kModule = 50020 };
    SSP_ValueReader(SSP_ValuePtr& out, const SSP_TypeSpec& type, int stringForm)
        : out_(out), type_(type.type(), type.className()), stringForm_(stringForm) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    SSP_ValuePtr& out_;
    SSP_TypeSpec type_;
    int stringForm_;
};

#endif
