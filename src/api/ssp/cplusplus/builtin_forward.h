#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_FORWARD_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_FORWARD_H

#include "api/cplusplus/public/qd_api.h"
#include "api/cplusplus/public/qd_api_records.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_converters.h"
#include "api/ssp/cplusplus/function.h"

// A routed client API operation carried out for the instance in "qd_this"
// on the real connection below the document-class layer, so that no class
// method is consulted again: the input record starts with its defaults
// (content's mode 1, every other mode 0), takes its fields from the
// parameters of the same names and the instance's "GOid"; the results go
// back into the out parameters, also when the operation failed. The
// operation's error is the result; the out parameter "error" is left alone.
template <class In, class Out>
ErrorPrivate dc_forward(DC_API_Private& context, SSP_ParametersPtr& arguments,
                        Out (QD_API::*operation)(const In&)) {
    In in;
    params2in(arguments, in);
    const Out out = (context.connection().*operation)(in);
    out2params(out, arguments);
    return out.error.impl_();
}

template <class In, class Out, Out (QD_API::*Operation)(const In&)>
class DC_ForwardingFunction : public SSP_Function {
  public:
    explicit DC_ForwardingFunction(const SSP_FunctionDefinitionPtr& definition)
        : SSP_Function(definition) {}

  protected:
    ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) override {
        return dc_forward(context, arguments, Operation);
    }
};

#define DC_FORWARDING_FUNCTION(op) \
    DC_ForwardingFunction<QD_API_##op##_In, QD_API_##op##_Out, &QD_API::op>

#endif
