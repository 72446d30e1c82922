#ifndef QD_API_SSP_CPLUSPLUS_ENUMSPEC_H
#define QD_API_SSP_CPLUSPLUS_ENUMSPEC_H

#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/typespec.h"
#include "api/ssp/cplusplus/value.h"
#include "common/utils/array.h"

// One allowed value with its captions; copies share the value.
class SSP_NamedValue {
  public:
    SSP_NamedValue() = default;
    // A nil value is a fatal assertion.
    SSP_NamedValue(const SSP_ValuePtr& value, const SSP_CaptionSpec& captions);

    const SSP_ValuePtr& value() const { return value_; }
    const SSP_CaptionSpec& captions() const { return captions_; }

  private:
    SSP_ValuePtr value_;
    SSP_CaptionSpec captions_;
};

// The values a parameter or member may take, all of the enumeration's type, in
// the order they were added.
class SSP_EnumSpec : public SSP_TypeSpec {
  public:
    SSP_EnumSpec() = default;
    // Type 0 is a fatal assertion.
    explicit SSP_EnumSpec(const SSP_TypeSpec& type);

    int count() const { return values_.count(); }
    // The index-th value (shared) and a copy of its captions; false outside
    // 0..count()-1.
    bool get(int index, SSP_ValuePtr& value, SSP_CaptionSpec& captions) const;

    // Whether v equals an allowed value; a comparison error stops the walk
    // and is returned with found false.
    ErrorPrivate element(const SSP_Value& v, bool& found) const;
    ErrorPrivate element(const SSP_ValuePtr& v, bool& found) const;

    // 50029/1 for a value of another type, 50029/2 for a duplicate.
    ErrorPrivate add(const SSP_NamedValue& entry);

    // The same type and the same values in any order; different types are a
    // fatal assertion.
    bool operator==(const SSP_EnumSpec& other) const;
    // The type mismatch, or 50029/3 when the value sets differ.
    static ErrorPrivate match(const SSP_EnumSpec& own, const SSP_EnumSpec& other);

  private:
    Array<SSP_NamedValue> values_;
};

#endif
