#ifndef QD_API_SSP_CPLUSPLUS_SIGNATURE_H
#define QD_API_SSP_CPLUSPLUS_SIGNATURE_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/method.h"
#include "api/ssp/cplusplus/paramspecs.h"

// Identifies a method independently of its code: class, method name,
// language (with version and context) and parameter descriptions.
class DC_MethodSignature {
  public:
    // The method must belong to a committed class and have a function with
    // a definition (fatal assertions otherwise).
    explicit DC_MethodSignature(const DC_Method& method);
    DC_MethodSignature(const RString& className, const RString& methodName,
                       const SSP_LanguageProps& language, const SSP_ParamSpecs& paramSpecs);

    const RString& className() const { return className_; }
    const RString& methodName() const { return methodName_; }
    const RString& language() const { return language_; }
    const RString& version() const { return version_; }
    const RString& context() const { return context_; }
    const SSP_ParamSpecs& paramSpecs() const { return paramSpecs_; }

    // 50078/1..4 for the first differing text (quote: this one's, file:
    // the other's); the version is not compared; then the parameters.
    ErrorPrivate match(const DC_MethodSignature& other) const;

  private:
    void assign_(const RString& className, const RString& methodName,
                 const SSP_LanguageProps& language, const SSP_ParamSpecs& paramSpecs);

    RString className_;
    RString methodName_;
    RString language_;
    RString version_;
    RString context_;
    SSP_ParamSpecs paramSpecs_;
};

#endif
