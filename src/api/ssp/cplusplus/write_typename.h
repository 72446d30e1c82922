#ifndef QD_API_SSP_CPLUSPLUS_WRITE_TYPENAME_H
#define QD_API_SSP_CPLUSPLUS_WRITE_TYPENAME_H

#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/typespec.h"

// Writes a type as its type name, followed by "(class)" where the
// type names a class. On any error out is left as it was.
class SSP_TypeNameWriter : public QDWriterBase {
  public:
    explicit SSP_TypeNameWriter(const SSP_TypeSpec& spec) : spec_(spec) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_TypeSpec spec_;
};

#endif
