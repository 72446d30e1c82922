#include "api/ssp/cplusplus/classrepository.h"

#include <string>

#include "api/ssp/cplusplus/classrepository_builtin.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

std::string logHead(const RString& name) {
    return std::string("DC_ClassRepositoryManager::findClass(\"") + name.c_str();
}

}  // namespace

DC_ClassRepositoryManager::DC_ClassRepositoryManager()
    : repositories_(new Array<DC_ClassRepositoryPtr>),
      cache_(new SortedMap<RString, DC_ClassDefinitionPtr>) {
    // The built-in repository stays its own manager: it never asks back.
    repositories_->append(DC_ClassRepositoryPtr(new DC_ClassRepository_Builtin));
}

DC_ClassRepositoryManager::~DC_ClassRepositoryManager() = default;

void DC_ClassRepositoryManager::add(const DC_ClassRepositoryPtr& repository) {
    QD_ASSERT(repository.ok(), "DC_ClassRepositoryManager::add(): nil repository");
    repository->setManager(this);
    repositories_->append(repository);
}

void DC_ClassRepositoryManager::clearCache() {
    cache_->clear();
}

ErrorPrivate DC_ClassRepositoryManager::findClass(const RString& name,
                                                  DC_ClassDefinitionPtr& result,
                                                  DC_ClassRepository* redirectedBy) {
    if (name.length() == 0) return ssp_error(kModule, 4);
    if (redirectedBy != nullptr)
        QD_VERBOSE_TEXT(logHead(name) + "): redirected by " + redirectedBy->name());
    else
        QD_VERBOSE_TEXT(logHead(name) + ")");

    int index = 0;
    if (cache_->find(name, index)) {
        QD_VERBOSE_TEXT(logHead(name) + "): cache hit");
        result = (*cache_)[index].value;
        return ErrorPrivate();
    }

    ErrorPrivate error;
    DC_ClassDefinitionPtr found;
    const DC_ClassRepository* first = nullptr;
    for (int i = 0; i < repositories_->count(); ++i) {
        const DC_ClassRepositoryPtr& repository = (*repositories_)[i];
        QD_ASSERT(repository.ok(),
                  (logHead(name) + "\"): nil repository #" + std::to_string(i)).c_str());
        DC_ClassDefinitionPtr candidate;
        ErrorPrivate asked = repository->findClass(name, candidate, nullptr);
        error.add(asked);
        if (asked.error()) {
            QD_VERBOSE_TEXT(logHead(name) + "): repository " + repository->name() +
                            " reported an error");
            error.add(ssp_reason(kModule, 1, repository->name()));
            return error;
        }
        if (!candidate.ok()) continue;
        if (!found.ok()) {
            found = candidate;
            first = repository.get();
        } else {
            error.add(ssp_reason(kModule, 2, name,
                                 RString(repository->name()) + ", orig: " + first->name()));
        }
    }
    if (error.error()) return error;
    result = found;
    cache_->insert(name, found);
    return error;
}

ErrorPrivate DC_ClassRepositoryManager::visibleClasses(SortedArray<RString>& names) {
    ErrorPrivate error;
    for (int i = 0; i < repositories_->count(); ++i) {
        const DC_ClassRepositoryPtr& repository = (*repositories_)[i];
        QD_ASSERT(
            repository.ok(),
            ("DC_ClassRepositoryManager::visibleClasses(): nil repository #" + std::to_string(i))
                .c_str());
        SortedArray<RString> offered;
        ErrorPrivate asked = repository->visibleClasses(offered);
        error.add(asked);
        if (asked.error()) {
            error.add(ssp_reason(kModule, 3, repository->name()));
            return error;
        }
        for (int n = 0; n < offered.count(); ++n) names.insert(offered[n]);
    }
    return error;
}
