#include "api/ssp/cplusplus/dc_api_private.h"

#include "api/ssp/cplusplus/classrepository.h"
#include "api/ssp/cplusplus/classrepository_server.h"
#include "api/ssp/cplusplus/dc_names.h"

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
}
