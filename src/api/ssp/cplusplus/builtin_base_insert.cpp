/*
 * Gathers the insert's inputs from the arguments, adds the parent's id under a key chosen by the
 * object's Type, inserts over the connection and writes the outcome back. An argument that cannot
 * be read is skipped without an error, leaving that input at its default.
 */
#include "api/ssp/cplusplus/builtin_base_insert.h"

#include "api/cplusplus/public/qd_api.h"
#include "api/cplusplus/public/qd_api_records.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"

ErrorPrivate DC_Base_insert::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    const SSP_Parameters& list = *arguments;
    QD_API_insert_In in;
    QD_API_String parent;
    SSP_Value_Ptr self;
    if (!list.getValue(dc_qd_this, self).error() && self.value().ok())
        parent = self.value()->goid();
    SSP_Value_QD_API_Object object;
    if (!list.getValue(dc_object, object).error()) in.object = object.value();
    SSP_Value_QD_API_Content content;
    if (!list.getValue(dc_content, content).error()) in.content = content.value();
    SSP_Value_Integer mode;
    if (!list.getValue(dc_mode, mode).error()) in.mode = mode.value();
    SSP_Value_QD_API_Object parameters;
    if (!list.getValue(dc_parameters, parameters).error()) in.parameters = parameters.value();

    // Done after the caller's parameters were assigned, since that assignment would replace an
    // entry added earlier. With parent id "x", Type "Document" adds Parent=x and "Anchor" adds
    // Doc=x.
    QD_API_String type;
    in.object.value(dc_api_Type, type);
    if (type.compare("Document") == 0) {
        in.parameters.insert(QD_API_Attribute("Parent", parent));
    } else if (type.compare("Anchor") == 0) {
        in.parameters.insert(QD_API_Attribute("Doc", parent));
    }

    const QD_API_insert_Out out = context.connection().insert(in);
    // Both outputs are written whether or not the insert failed.
    arguments->setValue(dc_error, SSP_Value_QD_API_Error(out.error));
    arguments->setValue(dc_object, SSP_Value_QD_API_Object(out.object));
    return out.error.impl_();
}
