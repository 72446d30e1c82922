// Base's move, link and copy: the operation wrapped in the child
// notifications of the collections concerned.

#include "api/ssp/cplusplus/builtin_base_api.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_scalars.h"

namespace {

// What every step of a change needs: the instance's object before the
// change, the kind of change and the result so far.
struct Change {
    DC_API_Private& context;
    const char* mode;
    QD_API_Object object;
    ErrorPrivate result;

    // Adds the step's reasons; true when the result now ends in an error.
    bool failed(const ErrorPrivate& step) {
        result.add(step);
        return result.error();
    }

    // Reads the collection named by the parameter as an instance.
    bool readParent(const SSP_Parameters& arguments, const RString& parameter,
                    SSP_Value_Ptr& parent) {
        SSP_Value_String identifier;
        if (failed(arguments.getValue(parameter, identifier))) return false;
        return !failed(context.read(identifier.value(), parent));
    }

    // One notification with its own list; true when it went through.
    bool notify(const SSP_Value_Ptr& parent, const RString& notification) {
        SSP_ParametersPtr list = new SSP_Parameters;
        list->insert(SSP_Variable(dc_mode, new SSP_Value_String(mode)));
        list->insert(SSP_Variable(dc_object, new SSP_Value_QD_API_Object(object)));
        DC_MethodPtr called;
        return !failed(
            context.call(RString(), parent, notification, list, SSP_LanguageProps(), called));
    }
};

// Link and copy add the instance to one collection.
template <class In, class Out>
ErrorPrivate addTo(DC_API_Private& context, SSP_ParametersPtr& arguments, const char* mode,
                   Out (QD_API::*operation)(const In&)) {
    Change change{context, mode, QD_API_Object(), ErrorPrivate()};
    SSP_Value_Ptr self;
    if (change.failed(dc_readThis(*arguments, self))) return change.result;
    change.object = self.value()->object();
    SSP_Value_Ptr destination;
    if (!change.readParent(*arguments, dc_destinationparentidentifier, destination) ||
        !change.notify(destination, dc_qd_notify_pre_addChild))
        return change.result;
    change.result.add(dc_forward(context, arguments, operation));
    change.notify(destination, dc_qd_notify_post_addChild);
    return change.result;
}

}  // namespace

ErrorPrivate DC_Base_move::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    Change change{context, "move", QD_API_Object(), ErrorPrivate()};
    SSP_Value_Ptr self;
    if (change.failed(dc_readThis(*arguments, self))) return change.result;
    change.object = self.value()->object();
    SSP_Value_Ptr destination;
    SSP_Value_Ptr source;
    if (!change.readParent(*arguments, dc_destinationparentidentifier, destination) ||
        !change.readParent(*arguments, dc_sourceparentidentifier, source) ||
        !change.notify(destination, dc_qd_notify_pre_addChild) ||
        !change.notify(source, dc_qd_notify_pre_removeChild))
        return change.result;
    change.result.add(dc_forward(context, arguments, &QD_API::move));
    if (change.notify(destination, dc_qd_notify_post_addChild))
        change.notify(source, dc_qd_notify_post_removeChild);
    return change.result;
}

ErrorPrivate DC_Base_link::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    return addTo(context, arguments, "link", &QD_API::link);
}

ErrorPrivate DC_Base_copy::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    return addTo(context, arguments, "copy", &QD_API::copy);
}
