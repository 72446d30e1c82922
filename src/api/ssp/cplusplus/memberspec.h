#ifndef QD_API_SSP_CPLUSPLUS_MEMBERSPEC_H
#define QD_API_SSP_CPLUSPLUS_MEMBERSPEC_H

#include <cstdint>

#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/defaultspec.h"
#include "api/ssp/cplusplus/enumspec.h"
#include "api/ssp/cplusplus/paramspec.h"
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
// access and value description. Member descriptions order by their order
// values alone.
class DC_MemberSpec : public SSP_TypeSpec, public SSP_ValueDescription {
  public:
    DC_MemberSpec() = default;
    DC_MemberSpec(const SSP_TypeSpec& type, const RString& name)
        : SSP_TypeSpec(type), name_(name) {}

    const RString& name() const { return name_; }
    void name(const RString& n) { name_ = n; }
    int32_t access() const { return access_; }
    void access(int32_t a) { access_ = a; }

    // Whether values, range and literal default fit the type and one
    // another: 50046/1..5.
    ErrorPrivate validate() const;

    bool operator==(const DC_MemberSpec& other) const { return order_ == other.order_; }
    bool operator<(const DC_MemberSpec& other) const { return order_ < other.order_; }

  private:
    RString name_;
    int32_t access_ = DC_AccessSpec::PRIVATE;
};

typedef Array<DC_MemberSpec> DC_MemberSpecArray;

#endif
