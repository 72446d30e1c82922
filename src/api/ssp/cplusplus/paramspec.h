#ifndef QD_API_SSP_CPLUSPLUS_PARAMSPEC_H
#define QD_API_SSP_CPLUSPLUS_PARAMSPEC_H

#include <cstdint>

#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/defaultspec.h"
#include "api/ssp/cplusplus/enumspec.h"
#include "api/ssp/cplusplus/params.h"
#include "api/ssp/cplusplus/paramvocab.h"
#include "api/ssp/cplusplus/rangespec.h"
#include "api/ssp/cplusplus/typespec.h"

// What a parameter and a data member describe besides type and name: the
// allowed values, the range, the default, the captions and the position.
class SSP_ValueDescription {
  public:
    const SSP_EnumSpec& values() const { return values_; }
    void values(const SSP_EnumSpec& v) { values_ = v; }
    const SSP_RangeSpec& range() const { return range_; }
    void range(const SSP_RangeSpec& r) { range_ = r; }
    const SSP_DefaultSpec& def() const { return default_; }
    void def(const SSP_DefaultSpec& d) { default_ = d; }
    const SSP_CaptionSpec& captions() const { return captions_; }
    void captions(const SSP_CaptionSpec& c) { captions_ = c; }
    int32_t order() const { return order_; }
    void order(int32_t o) { order_ = o; }

  protected:
    bool hasEnum_() const { return values_.count() > 0; }
    bool hasRange_() const { return range_.hasBound(); }
    bool hasDefault_() const { return default_.hasLiteral(); }
    // Whether the allowed values, the range and the literal default fit
    // the type and one another; the first default or value that does not
    // fit ends the check. The reasons, of the module given: the values or
    // the range are of another type (quoting that type), the default is no
    // allowed value or lies outside the range, an allowed value lies outside
    // the range (quoting the name).
    ErrorPrivate checkValueRules_(const SSP_Type& type, const RString& name, int module,
                                  int valuesType, int rangeType, int defaultNotAllowed,
                                  int defaultOutside, int valueOutside) const;

    SSP_EnumSpec values_;
    SSP_RangeSpec range_;
    SSP_DefaultSpec default_;
    SSP_CaptionSpec captions_;
    int32_t order_ = 0;
};

// One parameter of a document-class method: type, name, necessity,
// direction, prompt flag and the value description. A plain value, copied
// member by member.
class SSP_ParamSpec : public SSP_ValueDescription {
  public:
    const SSP_TypeSpec& type() const { return type_; }
    void type(const SSP_TypeSpec& t) { type_ = t; }
    const RString& name() const { return name_.name; }
    void name(const RString& n) { name_.name = n; }
    const SSP_NecessitySpec& necessity() const { return necessity_; }
    void necessity(const SSP_NecessitySpec& n) { necessity_ = n; }
    const SSP_InOutSpec& inout() const { return inout_; }
    void inout(const SSP_InOutSpec& d) { inout_ = d; }
    bool prompt() const { return prompt_.prompt; }
    void prompt(bool p) { prompt_.prompt = p; }

    // Parameters order by their order values alone.
    bool operator==(const SSP_ParamSpec& other) const { return order_ == other.order_; }
    bool operator<(const SSP_ParamSpec& other) const { return order_ < other.order_; }

    // Checks the parameter in itself; a default without stated necessity makes
    // the parameter optional.
    ErrorPrivate validate();
    // Checks this parameter of a caller's argument list.
    ErrorPrivate check(const SSP_Parameters& in) const;
    // Checks, then enters the parameter into the list the function receives:
    // in parameters as a copy, out and inout sharing the caller's value.
    ErrorPrivate check(SSP_Parameters& in, SSP_Parameters& out) const;
    // Type, name, values, range and default; nothing else is compared.
    static ErrorPrivate match(const SSP_ParamSpec& a, const SSP_ParamSpec& b);

  private:
    bool optional_() const { return necessity_.necessity == SSP_NecessitySpec::OPTIONAL; }
    ErrorPrivate reason_(int reason) const;
    ErrorPrivate unvalidated_() const;

    SSP_TypeSpec type_;
    SSP_NameSpec name_;
    SSP_NecessitySpec necessity_;
    SSP_InOutSpec inout_;
    SSP_PromptSpec prompt_;
};

#endif
