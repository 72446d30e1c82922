#ifndef QD_API_SSP_CPLUSPLUS_METHOD_LOOKUP_H
#define QD_API_SSP_CPLUSPLUS_METHOD_LOOKUP_H

#include <memory>

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/params.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "common/utils/array.h"
#include "common/utils/smartptr.h"

class DC_MethodLookup;
typedef SmartPtr<DC_MethodLookup> DC_MethodLookupPtr;

// Chooses the method a call runs: by name, language, context, parameters
// and access, in the class first and then in its ancestors level by level.
// One lookup stands for one class and owns one per superclass. It depends
// only on the class object, whose methods and superclasses are fixed once
// it is committed, so one lookup can serve every call on that class; each
// search starts afresh from the class's methods of the name called.
//
// The found method comes back through the out argument. The reasons say
// why nothing was found; a result can end in a hint or a warning and then
// does not test as an error, so callers look at the out argument to learn
// whether a method was found.
class DC_MethodLookup : public RefCountedMTSafe {
  public:
    // A nil class is a fatal assertion.
    explicit DC_MethodLookup(const DC_ClassDefinitionPtr& cls);
    ~DC_MethodLookup() override;

    // caller: the class whose code makes the call; nil from outside any
    // method, which reaches public methods only.
    ErrorPrivate find(const DC_ClassDefinitionPtr& caller, const RString& name,
                      const SSP_ParametersPtr& arguments, const SSP_LanguageProps& language,
                      DC_MethodPtr& method);
    // Constructors and destructors are looked for in this class only.
    ErrorPrivate find_constructor(const DC_ClassDefinitionPtr& caller,
                                  const SSP_ParametersPtr& arguments,
                                  const SSP_LanguageProps& language, DC_MethodPtr& method);
    ErrorPrivate find_destructor(const DC_ClassDefinitionPtr& caller, const SSP_Value_Ptr& instance,
                                 const SSP_LanguageProps& language, DC_MethodPtr& method);

  protected:
    // Which of the non-public methods a caller may reach.
    struct Access {
        bool inc_private = false;
        bool inc_protected = false;
    };

    void reset_local_(const RString& name);
    void reset_(const RString& name);
    Access get_access_(const DC_ClassDefinitionPtr& caller, const SSP_Parameters& arguments) const;
    ErrorPrivate check_local_(const RString& name, const SSP_Parameters& arguments, Access access,
                              bool reportNow, const SSP_LanguageProps& language);
    ErrorPrivate check_(const RString& name, const SSP_Parameters& arguments, Access access,
                        const SSP_LanguageProps& language);
    ErrorPrivate find_local_(const RString& name, DC_MethodPtr& method) const;
    ErrorPrivate find_(const RString& name, DC_MethodPtr& method) const;
    // The search for a call: in this class only (local), or in this class
    // and then its ancestors.
    ErrorPrivate search_(const DC_ClassDefinitionPtr& caller, const RString& name,
                         const SSP_ParametersPtr& arguments, const SSP_LanguageProps& language,
                         bool local, DC_MethodPtr& method);
    // The outcome of a search for a call: the reason naming the call when
    // no method was found, then the search's own reasons.
    ErrorPrivate searchOutcome_(const RString& name, const SSP_Parameters& arguments,
                                const DC_MethodPtr& method, const ErrorPrivate& found) const;

  private:
    DC_ClassDefinitionPtr clasS_;
    DC_MethodArray candidates_;
    std::unique_ptr<Array<DC_MethodLookupPtr>> supers_;
    // The lookups of all ancestors in the order find_ visits them: nearest
    // first, level by level, one entry for each way an ancestor is reached.
    Array<const DC_MethodLookup*> ancestors_;
    DC_MethodArray matched_;
};

// "m(string a, integer b)": the method name and each argument's type and
// name, as the not-found reason quotes a call.
RString dc_callText(const RString& name, const SSP_Parameters& arguments);
// "m(integer a (1 - maxpos), string b (\"x\", \"y\"))": the method name and
// its in and inout parameters with their ranges and allowed values.
RString dc_signatureText(const DC_Method& method);

#endif
