#ifndef QD_API_SSP_CPLUSPLUS_CLASSREPOSITORY_BUILTIN_H
#define QD_API_SSP_CPLUSPLUS_CLASSREPOSITORY_BUILTIN_H

#include <memory>

#include "api/ssp/cplusplus/classrepository.h"

// The built-in classes Base, Object, Document and Collection through the
// repository interface. Never an error; only Collection and Document are
// offered for creation.
class DC_ClassRepository_Builtin : public DC_ClassRepository {
  public:
    DC_ClassRepository_Builtin();
    ~DC_ClassRepository_Builtin() override;

    ErrorPrivate findClass(const RString& name, DC_ClassDefinitionPtr& result,
                           DC_ClassRepository* redirectedBy) override;
    ErrorPrivate visibleClasses(SortedArray<RString>& names) override;
    const char* name() const override { return "Built-in Repository"; }

  private:
    std::unique_ptr<Array<DC_ClassDefinitionPtr>> classes_;
};

#endif
