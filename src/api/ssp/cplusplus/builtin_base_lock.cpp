// Base's lock, unlock, checkIn, checkOut and revert: the operation for the
// instance, or, for a collection with mode bit 0, the same method on every
// member through the member's own class.

#include "api/ssp/cplusplus/builtin_base_api.h"
#include "api/ssp/cplusplus/builtin_recursion.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/verbose.h"

namespace {

// The trace of check-in and check-out; the others write none.
struct Tracing {
    const char* category;  // nullptr: no trace
    const char* method;    // "DC_Base_checkIn"
};

// Common body of the five operations, with In and Out deduced from the member pointer. It either
// repeats the named operation on a collection's members or forwards the call once through raw; a
// call never does both.
template <class In, class Out>
ErrorPrivate lockLike(DC_API_Private& context, SSP_ParametersPtr& arguments, const char* operation,
                      Out (QD_API::*raw)(const In&), const Tracing& tracing = {nullptr, nullptr}) {
    SSP_Value_Ptr self;
    ErrorPrivate result = dc_readThis(*arguments, self);
    if (result.error()) return result;
    const DC_Ptr& instance = *self.value();
    const QD_API_String goid = instance.goid();
    if (tracing.category != nullptr)
        QD_TRACE(tracing.category, tracing.method << "::execute_(): id = " << goid.string());
    QD_API_String type;
    instance.object().value(dc_api_DocumentType, type);
    SSP_Value_Integer mode(0);
    // The outcome of this read is not added to result, so a missing "mode" is no error; the 0 set
    // above stands for it.
    arguments->getValue(dc_mode, mode);

    // Only bit 0 counts: mode 1 or 3 on a collection walks its members, mode 2 does not, and mode
    // 1 on any other object is forwarded as usual.
    if ((mode.value() & 1) != 0 && type.compare(dc_collection) == 0) {
        if (tracing.category != nullptr)
            QD_TRACE(tracing.category, tracing.method << "::execute_(): recursive " << operation);
        SSP_Value_String query;
        arguments->getValue(dc_objectquery, query);
        // Has to stay in scope until recurse returns. If the walk comes back to the same id, as
        // with a collection that contains itself, first() is false and the call ends with
        // metAgain() instead of descending again.
        DC_WalkGuard guard(context, goid);
        if (!guard.first()) {
            result.add(guard.metAgain());
            return result;
        }
        DC_ApiRecursion recursion(context, operation, arguments, query.value());
        recursion.recurse(goid, QD_API_Object());
        // The walk's outcome is collected through error(), so it is read only after recurse has
        // finished.
        result.add(recursion.error());
        return result;
    }
    if (tracing.category != nullptr)
        QD_TRACE(tracing.category, tracing.method << "::execute_(): raw " << operation);
    result.add(dc_forward(context, arguments, raw));
    return result;
}

}  // namespace

ErrorPrivate DC_Base_lock::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    // The string and the member pointer must name the same operation, because the string serves
    // the walk over members and the pointer the forwarded call.
    return lockLike(context, arguments, "lock", &QD_API::lock);
}

ErrorPrivate DC_Base_unlock::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    return lockLike(context, arguments, "unlock", &QD_API::unlock);
}

ErrorPrivate DC_Base_checkIn::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    return lockLike(context, arguments, "checkIn", &QD_API::checkIn,
                    {"DEB_DC_CHECKIN", "DC_Base_checkIn"});
}

ErrorPrivate DC_Base_checkOut::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    return lockLike(context, arguments, "checkOut", &QD_API::checkOut,
                    {"DEB_DC_CHECKOUT", "DC_Base_checkOut"});
}

ErrorPrivate DC_Base_revert::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    return lockLike(context, arguments, "revert", &QD_API::revert);
}
