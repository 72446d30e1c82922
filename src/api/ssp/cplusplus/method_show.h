#ifndef QD_API_SSP_CPLUSPLUS_METHOD_SHOW_H
#define QD_API_SSP_CPLUSPLUS_METHOD_SHOW_H

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/method.h"

// The body of the generated "qd_show": it returns each public member in an
// out parameter of the member's name, read through the instance's "qd_get",
// stopping at the first failure.
class DC_Method_show : public SSP_Function {
  public:
    explicit DC_Method_show(const SSP_FunctionDefinitionPtr& definition)
        : SSP_Function(definition) {}

  protected:
    ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) override;
};

// The standard captions of "qd_show": English "Show Members", German "Member anzeigen".
const SSP_CaptionSpec& dc_showCaptions();

// The generated "qd_show" over the public members given (others are skipped).
DC_MethodPtr make_show(const DC_MemberSpecArray& publicMembers);

#endif
