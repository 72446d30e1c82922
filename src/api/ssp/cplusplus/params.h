#ifndef QD_API_SSP_CPLUSPLUS_PARAMS_H
#define QD_API_SSP_CPLUSPLUS_PARAMS_H

#include <cstdint>
#include <memory>

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/type.h"
#include "api/ssp/cplusplus/value.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// One named argument slot. Copies share the value object: that sharing is
// how out and inout parameters hand results back to the caller.
class SSP_Variable {
  public:
    SSP_Variable() = default;
    SSP_Variable(const RString& name, const SSP_ValuePtr& value) : name_(name), value_(value) {}

    const RString& name() const { return name_; }
    void name(const RString& n) { name_ = n; }
    const SSP_ValuePtr& value() const { return value_; }
    void value(const SSP_ValuePtr& v) { value_ = v; }
    int32_t order() const { return order_; }
    void order(int32_t o) { order_ = o; }

    // The value's type; undefined when the slot holds no value.
    SSP_Type type() const { return value_.ok() ? value_->type() : SSP_Type(); }
    // Typed assignment into the held value, or a copy of v when there is none.
    ErrorPrivate set(const SSP_Value& v);

    // Variables order by their order numbers alone.
    bool operator==(const SSP_Variable& other) const { return order_ == other.order_; }
    bool operator<(const SSP_Variable& other) const { return order_ < other.order_; }

  private:
    RString name_;
    SSP_ValuePtr value_;
    int32_t order_ = 0;
};

// The arguments of one method call: named values in positional order with
// a name index. Both hold copies of the same variables, sharing values.
class SSP_Parameters : public RefCountedMTSafe {
  public:
    SSP_Parameters();
    ~SSP_Parameters() override;
    SSP_Parameters(const SSP_Parameters&) = delete;
    SSP_Parameters& operator=(const SSP_Parameters&) = delete;

    // 50015/1 when the name is present already.
    ErrorPrivate insert(const SSP_Variable& v);
    // 50015/2 when absent; afterwards the positional list is in name order.
    ErrorPrivate remove(const RString& name);
    // Assigns into the entry's value (every holder sees it) or gives the
    // entry a copy of v; 50015/2 when absent.
    ErrorPrivate setValue(const RString& name, const SSP_Value& v);
    // Assigns the entry's value into out; 50015/2 absent, 50015/3 no value.
    ErrorPrivate getValue(const RString& name, SSP_Value& out) const;
    // A copy of the entry (sharing its value); 50015/2 when absent.
    ErrorPrivate get(const RString& name, SSP_Variable& out) const;
    // The index-th positional entry; false outside 0..count()-1.
    bool get(int index, RString& name, SSP_ValuePtr& value) const;
    int count() const;
    bool contains(const RString& name) const;
    // Orders the positional list by order number.
    void sort();

  private:
    struct Lists;
    std::unique_ptr<Lists> lists_;
};

typedef SmartPtr<SSP_Parameters> SSP_ParametersPtr;

#endif
