#include "api/ssp/cplusplus/default_dtor.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "common/utils/verbose.h"

ErrorPrivate DC_Default_Destructor::execute_(DC_API_Private&, SSP_ParametersPtr&) {
    return dc_runtimeUnavailable(dc_destructor);
}

ErrorPrivate make_default_destructor(const RString& className, DC_MethodPtr& out) {
    QD_TRACE("DEB_DC_API", "make_default_destructor(): " << className.c_str());
    SSP_ParamSpecs specs;
    specs.add(dc_thisSpec());
    out = new DC_Method(dc_destructor, DC_AccessSpec::PUBLIC,
                        new DC_Default_Destructor(dc_builtinDefinition(specs)), SSP_CaptionSpec(),
                        false);
    return ErrorPrivate();
}
