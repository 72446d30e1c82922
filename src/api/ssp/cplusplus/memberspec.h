#ifndef QD_API_SSP_CPLUSPLUS_MEMBERSPEC_H
#define QD_API_SSP_CPLUSPLUS_MEMBERSPEC_H

#include <cstdint>

#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/defaultspec.h"
#include "api/ssp/cplusplus/enumspec.h"
#include "api/ssp/cplusplus/rangespec.h"
#include "api/ssp/cplusplus/typespec.h"
#include "common/utils/array.h"

// The access of a data member or a method.
struct DC_AccessSpec {
    enum Code : int32_t { PUBLIC = 0, PROTECTED = 1, PRIVATE = 2 };
    // "public", "protected" or "private".
    static const RString& string(int32_t code);
};

// One data member of a document class: its type (the base part), name,
// allowed values, range, default, access, captions and position. Member
// descriptions order by their order values alone.
class DC_MemberSpec : public SSP_TypeSpec {
  public:
    DC_MemberSpec() = default;
    DC_MemberSpec(const SSP_TypeSpec& type, const RString& name)
        : SSP_TypeSpec(type), name_(name) {}

    const RString& name() const { return name_; }
    void name(const RString& n) { name_ = n; }
    const SSP_EnumSpec& values() const { return values_; }
    void values(const SSP_EnumSpec& v) { values_ = v; }
    const SSP_RangeSpec& range() const { return range_; }
    void range(const SSP_RangeSpec& r) { range_ = r; }
    const SSP_DefaultSpec& def() const { return default_; }
    void def(const SSP_DefaultSpec& d) { default_ = d; }
    int32_t access() const { return access_; }
    void access(int32_t a) { access_ = a; }
    const SSP_CaptionSpec& captions() const { return captions_; }
    void captions(const SSP_CaptionSpec& c) { captions_ = c; }
    int32_t order() const { return order_; }
    void order(int32_t o) { order_ = o; }

    // Whether values, range and literal default fit the type and one
    // another: 50046/1..5.
    ErrorPrivate validate() const;

    bool operator==(const DC_MemberSpec& other) const { return order_ == other.order_; }
    bool operator<(const DC_MemberSpec& other) const { return order_ < other.order_; }

  private:
    RString name_;
    SSP_EnumSpec values_;
    SSP_RangeSpec range_;
    SSP_DefaultSpec default_;
    int32_t access_ = DC_AccessSpec::PRIVATE;
    SSP_CaptionSpec captions_;
    int32_t order_ = 0;
};

typedef Array<DC_MemberSpec> DC_MemberSpecArray;

#endif
