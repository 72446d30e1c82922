#ifndef QD_API_SSP_CPLUSPLUS_TYPESPEC_H
#define QD_API_SSP_CPLUSPLUS_TYPESPEC_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/type.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class SSP_Value;
typedef SmartPtr<SSP_Value> SSP_ValuePtr;

// The type of a parameter, member, enumeration or range: a type code and,
// for instance pointers only, the class the pointer may refer to. It is
// also the factory of a fresh default value of its type.
class SSP_TypeSpec {
  public:
    SSP_TypeSpec() = default;
    SSP_TypeSpec(int32_t type) : type_(type) {}
    SSP_TypeSpec(int32_t type, const RString& className) : type_(type), className_(className) {}
    virtual ~SSP_TypeSpec() = default;

    const SSP_Type& type() const { return type_; }
    void type(const SSP_Type& t) { type_ = t; }
    const RString& className() const { return className_; }
    void className(const RString& name) { className_ = name; }

    bool operator==(const SSP_TypeSpec& other) const {
        return type_ == other.type_ && className_ == other.className_;
    }

    // Empty when both describe the same type; else a reason chosen by own's
    // type, or 50017/18 when only the class names differ.
    static ErrorPrivate match(const SSP_TypeSpec& own, const SSP_TypeSpec& other);
    // 50017/19 for a class name on a type other than the instance pointer.
    ErrorPrivate validate() const;
    // A new value of the type holding the type's default.
    SSP_ValuePtr value() const;

  private:
    static ErrorPrivate match_(const SSP_TypeSpec& own, const SSP_TypeSpec& other);

    SSP_Type type_;
    RString className_;
};

#endif
