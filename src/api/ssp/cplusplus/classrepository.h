#ifndef QD_API_SSP_CPLUSPLUS_CLASSREPOSITORY_H
#define QD_API_SSP_CPLUSPLUS_CLASSREPOSITORY_H

#include <memory>

#include "api/ssp/cplusplus/classdef.h"
#include "common/utils/array.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedarray.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

// A source of committed classes by name. A name the repository does not
// know is no error: the class comes back nil.
class DC_ClassRepository : public RefCountedMTSafe {
  public:
    // A nil manager makes the repository its own manager.
    explicit DC_ClassRepository(DC_ClassRepository* manager = nullptr)
        : manager_(manager != nullptr ? manager : this) {}
    ~DC_ClassRepository() override = default;

    // Sets result to the class or nil. redirectedBy names the repository on
    // whose behalf a manager is asked; it only shows in the log.
    virtual ErrorPrivate findClass(const RString& name, DC_ClassDefinitionPtr& result,
                                   DC_ClassRepository* redirectedBy) = 0;
    // Adds the names of the classes offered for creation (set union).
    virtual ErrorPrivate visibleClasses(SortedArray<RString>& names) = 0;
    virtual const char* name() const = 0;

    void setManager(DC_ClassRepository* manager) { manager_ = manager != nullptr ? manager : this; }
    DC_ClassRepository* manager() const { return manager_; }

  private:
    DC_ClassRepository* manager_;
};

typedef SmartPtr<DC_ClassRepository> DC_ClassRepositoryPtr;

// Asks its repositories in order (the built-in one first), refuses a name
// that two of them know, and caches each answer, a miss included, until
// clearCache(). Reasons of module 50052.
class DC_ClassRepositoryManager : public DC_ClassRepository {
  public:
    enum { kModule = 50052 };

    DC_ClassRepositoryManager();
    ~DC_ClassRepositoryManager() override;

    // A nil repository is a fatal assertion.
    void add(const DC_ClassRepositoryPtr& repository);

    // 50052/4 for an empty name; /1 (quote: the repository) after a
    // repository's own reasons; /2 when a second repository knows the name.
    // Nothing is cached and result is untouched when the lookup fails.
    ErrorPrivate findClass(const RString& name, DC_ClassDefinitionPtr& result,
                           DC_ClassRepository* redirectedBy) override;
    // 50052/3 (quote: the repository) after a failing repository's reasons;
    // names of the repositories asked before it stay added.
    ErrorPrivate visibleClasses(SortedArray<RString>& names) override;
    const char* name() const override { return "Repository Manager"; }

    void clearCache();

  private:
    std::unique_ptr<Array<DC_ClassRepositoryPtr>> repositories_;
    std::unique_ptr<SortedMap<RString, DC_ClassDefinitionPtr>> cache_;
};

typedef SmartPtr<DC_ClassRepositoryManager> DC_ClassRepositoryManagerPtr;

#endif
