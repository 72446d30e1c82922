#include "api/ssp/cplusplus/dc_api_private.h"

#include "api/ssp/cplusplus/classrepository.h"
#include "api/ssp/cplusplus/classrepository_server.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/method_lookup.h"
#include "api/ssp/cplusplus/ssp_error.h"

DC_API_Private::DC_API_Private(const QD_APIHolderPtr& api) : api_(api), ownApi_(api) {}

DC_API_Private::~DC_API_Private() = default;

DC_ClassRepositoryManager& DC_API_Private::classes() {
    if (!classes_.ok()) {
        classes_ = new DC_ClassRepositoryManager;
        classes_->add(new DC_ClassRepository_Server(ownApi_, dc_qd_documentclasses));
    }
    return *classes_;
}

void DC_API_Private::clearCache() {
    if (classes_.ok()) classes_->clearCache();
    lookups_.clear();
    bodies_.clear();
}

ErrorPrivate DC_API_Private::methodBody(const SSP_FunctionBodyPtr& body, SSP_KeptBodyPtr& kept) {
    int index = 0;
    if (bodies_.find(body.get(), index)) {
        kept = bodies_[index].value.kept;
        return ErrorPrivate();
    }
    SSP_KeptBodyPtr fetched = new SSP_KeptBody;
    ErrorPrivate error = body->get(fetched->text);
    if (error.error()) return error;
    bodies_.insert(body.get(), KeptBody{body, fetched});
    kept = fetched;
    return error;
}

ErrorPrivate DC_API_Private::run_(const DC_Method& method, SSP_ParametersPtr& parameters) {
    const SSP_FunctionPtr& function = method.function();
    if (ssp_sameLanguage(function->definition()->language().language(), dc_builtin))
        return function->execute(*this, parameters);
    if (storedNesting_ >= kMaxStoredNesting) {
        UniversalErrorEntry reason = ssp_reason(
            70015, 28, method.name(), method.hasClass() ? method.clasS().name() : RString());
        reason.setLine(storedNesting_ + 1);
        ErrorPrivate refused;
        refused.add(reason);
        return refused;
    }
    ++storedNesting_;
    const ErrorPrivate result = function->execute(*this, parameters);
    --storedNesting_;
    return result;
}

DC_MethodLookupPtr DC_API_Private::lookupOf_(const DC_ClassDefinitionPtr& cls) {
    int index = 0;
    if (!lookups_.find(cls.get(), index)) {
        lookups_.insert(cls.get(), new DC_MethodLookup(cls));
        lookups_.find(cls.get(), index);
    }
    return lookups_[index].value;
}
