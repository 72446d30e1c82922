#include "api/ssp/cplusplus/builtin_sysaccess.h"

#include "api/ssp/cplusplus/builtin_methods.h"
#include "api/ssp/cplusplus/dc_api_private.h"

using namespace dc_row;

namespace {

class PendingSysAccess : public SSP_Function {
  public:
    PendingSysAccess(const SSP_FunctionDefinitionPtr& definition, const RString& name)
        : SSP_Function(definition), name_(name) {}

  protected:
    ErrorPrivate execute_(DC_API_Private&, SSP_ParametersPtr&) override {
        return dc_runtimeUnavailable(name_);
    }

  private:
    RString name_;
};

const DC_ParamRow kThisIn{"qd_this", SSP_Type::T_QD_DC_API_POINTER, IN, REQ};

}  // namespace

DC_MethodPtr dc_getSystemMethod() {
    return dc_builtinMethod<PendingSysAccess>(
        dc_qd_getSystem,
        dc_builtinParams({kThisIn,
                          {"name", SSP_Type::T_STRING, IN, REQ},
                          {"attribute", SSP_Type::T_QD_API_ATTRIBUTE, OUT, REQ}}),
        SSP_CaptionSpec(), false, dc_qd_getSystem);
}

DC_MethodPtr dc_setSystemMethod() {
    return dc_builtinMethod<PendingSysAccess>(
        dc_qd_setSystem,
        dc_builtinParams({kThisIn, {"attribute", SSP_Type::T_QD_API_ATTRIBUTE, IN, REQ}}),
        SSP_CaptionSpec(), false, dc_qd_setSystem);
}
