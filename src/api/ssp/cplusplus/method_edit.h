#ifndef QD_API_SSP_CPLUSPLUS_METHOD_EDIT_H
#define QD_API_SSP_CPLUSPLUS_METHOD_EDIT_H

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/method.h"

// The body of the generated "qd_edit": it stores one argument per public
// member through "qd_set". It calls methods on an instance through the
// call context, which this build does not have yet: a run reports
// dc_runtimeUnavailable.
class DC_Method_edit : public SSP_Function {
  public:
    explicit DC_Method_edit(const SSP_FunctionDefinitionPtr& definition)
        : SSP_Function(definition) {}

  protected:
    ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) override;
};

// The standard captions of "qd_edit": English "Edit Members", German "Member bearbeiten".
const SSP_CaptionSpec& dc_editCaptions();

// The generated "qd_edit" over the public members given (others are skipped).
DC_MethodPtr make_edit(const DC_MemberSpecArray& publicMembers);

#endif
