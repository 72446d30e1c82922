/*
 * Runs the constructors of Collection, Document and Object, which differ only in the function that
 * makes their list. constructWith calls that function and hands its list to the superclass's
 * constructor.
 */
#include "api/ssp/cplusplus/builtin_ctors.h"
#include "api/ssp/cplusplus/dc_api_private.h"

namespace {

typedef ErrorPrivate (*ListMaker)(const SSP_ParametersPtr& given, SSP_ParametersPtr& passed);

// Makes the list the superclass's constructor runs with, and runs it.
ErrorPrivate constructWith(ListMaker makeList, DC_API_Private& context,
                           SSP_ParametersPtr& arguments) {
    SSP_ParametersPtr passed;
    ErrorPrivate result = makeList(arguments, passed);
    // A refused parameter ends here, before the superclass's constructor has run, and passed may
    // still be empty.
    if (result.error()) return result;
    DC_MethodPtr called;
    // The superclass's reasons join the result, so the caller sees them as this constructor's own.
    result.add(context.construct_super(passed, SSP_LanguageProps(), called));
    return result;
}

}  // namespace

ErrorPrivate DC_CollectionConstructor::execute_(DC_API_Private& context,
                                                SSP_ParametersPtr& arguments) {
    return constructWith(dc_collectionConstructorList, context, arguments);
}

ErrorPrivate DC_DocumentConstructor::execute_(DC_API_Private& context,
                                              SSP_ParametersPtr& arguments) {
    return constructWith(dc_documentConstructorList, context, arguments);
}

ErrorPrivate DC_ObjectConstructor::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    return constructWith(dc_objectConstructorList, context, arguments);
}
