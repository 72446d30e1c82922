#ifndef QD_API_SSP_CPLUSPLUS_DEFAULTSPEC_H
#define QD_API_SSP_CPLUSPLUS_DEFAULTSPEC_H

#include "api/ssp/cplusplus/value.h"
#include "common/utils/str.h"

// The default of a parameter or member: nothing, a literal value, the
// value of a data member of the target object, or the value of one of its
// system attributes. Copies share the literal value.
class SSP_DefaultSpec {
  public:
    SSP_DefaultSpec() = default;
    // A literal default holding v itself; nil is a fatal assertion.
    explicit SSP_DefaultSpec(const SSP_ValuePtr& v);
    // A literal default holding a fresh copy of v.
    explicit SSP_DefaultSpec(const SSP_Value& v);

    // Turn a description without default into one filled from a member or a system
    // attribute; a second fill, or a fill after a literal, is a fatal
    // assertion. An empty name leaves it without default.
    void fill_member(const RString& member);
    void fill_system(const RString& attribute);

    bool hasLiteral() const { return literal_.ok(); }
    const SSP_ValuePtr& literal() const { return literal_; }
    const RString& fillMember() const { return fillMember_; }
    const RString& fillSystem() const { return fillSystem_; }

    // The literal, or the shared integer 0 when there is none.
    SSP_Value& value() const;

  private:
    void checkUnfilled_(const char* operation) const;

    SSP_ValuePtr literal_;
    RString fillMember_;
    RString fillSystem_;
};

#endif
