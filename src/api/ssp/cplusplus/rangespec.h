#ifndef QD_API_SSP_CPLUSPLUS_RANGESPEC_H
#define QD_API_SSP_CPLUSPLUS_RANGESPEC_H

#include "api/ssp/cplusplus/typespec.h"
#include "api/ssp/cplusplus/value.h"

// The range a parameter or member may take: inclusive bounds of the range's
// own type; a nil bound is open on that side.
class SSP_RangeSpec : public SSP_TypeSpec {
  public:
    SSP_RangeSpec() = default;
    // Type 0 is a fatal assertion.
    explicit SSP_RangeSpec(const SSP_TypeSpec& type);

    const SSP_ValuePtr& lower() const { return lower_; }
    const SSP_ValuePtr& upper() const { return upper_; }
    bool hasBound() const { return lower_.ok() || upper_.ok(); }

    // A bound of another type, or nil, is a fatal assertion; the result is
    // always empty.
    ErrorPrivate setLower(const SSP_ValuePtr& v);
    ErrorPrivate setUpper(const SSP_ValuePtr& v);

    // 50054/2 or 3 when the type has no order or no equality, 50054/1 when
    // the lower bound exceeds the upper one.
    ErrorPrivate validate() const;
    // Whether v lies within the bounds; after a comparison error inside
    // keeps what it held.
    ErrorPrivate element(const SSP_Value& v, bool& inside) const;
    // The type mismatch and/or 50054/4 when the bounds differ.
    static ErrorPrivate match(const SSP_RangeSpec& own, const SSP_RangeSpec& other);

  private:
    void checkBound_(const char* setter, const SSP_ValuePtr& v) const;

    SSP_ValuePtr lower_;
    SSP_ValuePtr upper_;
};

#endif
