#ifndef QD_API_SSP_CPLUSPLUS_ACCESSFUNCTION_H
#define QD_API_SSP_CPLUSPLUS_ACCESSFUNCTION_H

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/function.h"

// The built-in bodies of the generated "qd_get" and "qd_set" of one data
// member. They hand the request to the instance pointer. Reasons of module
// 50069 (quote: the member): 1 setting failed, 2 unsetting failed, after
// the pointer's reasons; 3 (quote "qd_this") a call without instance.
class DC_AccessFunction_Get : public SSP_Function {
  public:
    explicit DC_AccessFunction_Get(const SSP_FunctionDefinitionPtr& definition)
        : SSP_Function(definition) {}

  protected:
    ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) override;
};

class DC_AccessFunction_Set : public SSP_Function {
  public:
    explicit DC_AccessFunction_Set(const SSP_FunctionDefinitionPtr& definition)
        : SSP_Function(definition) {}

  protected:
    ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) override;
};

#endif
