#include "api/ssp/cplusplus/gui_members.h"

#include "api/ssp/cplusplus/gui_frame.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_scalars.h"

ErrorPrivate DC_Base_functions::execute_(DC_API_Private&, SSP_ParametersPtr& arguments) {
    return dc_guiAnswerForClass(
        arguments, "DC_Base_functions", dc_members, [](const DC_ClassDefinition& clasS) {
            DC_MemberSpecArray members;
            clasS.publicMembers(members, true);
            return SSP_Value_QD_DC_API_MemberSpecArray(QD_DC_API_MemberSpecArray(members));
        });
}

// Base names no icon; a class that has one overrides the method, which
// also receives the wanted size.
ErrorPrivate DC_Base_icon::execute_(DC_API_Private&, SSP_ParametersPtr& arguments) {
    dc_guiRequireParameters(arguments, "DC_Base_icon");
    return arguments->setValue(dc_objectidentifier, SSP_Value_String(RString()));
}
