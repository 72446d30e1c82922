#ifndef QD_API_SSP_CPLUSPLUS_WRITE_VALUE_H
#define QD_API_SSP_CPLUSPLUS_WRITE_VALUE_H

#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/value.h"

// One value of a scalar type; strings and language strings quoted when the
// string mode is 1. Only the five scalar types can be written (a fatal
// assertion otherwise); writing never fails.
class SSP_ValueWriter : public QDWriterBase {
  public:
    SSP_ValueWriter(const SSP_Value& value, int stringMode)
        : value_(value), stringMode_(stringMode) {}
    ErrorPrivate write(RString& out) override;

  private:
    const SSP_Value& value_;
    int stringMode_;
};

#endif
