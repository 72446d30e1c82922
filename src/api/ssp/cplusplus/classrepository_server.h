#ifndef QD_API_SSP_CPLUSPLUS_CLASSREPOSITORY_SERVER_H
#define QD_API_SSP_CPLUSPLUS_CLASSREPOSITORY_SERVER_H

#include "api/cplusplus/public/qd_api.h"
#include "api/ssp/cplusplus/classrepository.h"

// Reads classes from the class collection on the server: the class
// collection's attributes, its superclasses (named, and the owners of the
// "Derived" collections it lies in, resolved through the manager), its
// method documents with their bodies; then commits the class. It keeps no
// classes; the manager caches them. Reasons of module 70010.
class DC_ClassRepository_Server : public DC_ClassRepository {
  public:
    enum { kModule = 70010 };

    // A nil connection holder is a fatal assertion.
    DC_ClassRepository_Server(const QD_APIHolderPtr& api, const RString& collection,
                              DC_ClassRepository* manager = nullptr);
    ~DC_ClassRepository_Server() override;

    // Built-in names send nothing and give nil, as does every name while the
    // server has no class collection. 70010/14 for a name that is not a
    // plain class name (it would change the query), /15 for a class that
    // derives from itself; the others as their reason table says.
    ErrorPrivate findClass(const RString& name, DC_ClassDefinitionPtr& result,
                           DC_ClassRepository* redirectedBy) override;
    ErrorPrivate visibleClasses(SortedArray<RString>& names) override;
    const char* name() const override { return name_.c_str(); }

  private:
    ErrorPrivate read_class_(const QD_API_Object& classObject, const RString& name,
                             DC_ClassDefinitionPtr& result);
    ErrorPrivate read_superclass_names_(const QD_API_Object& classObject, const RString& name,
                                        Array<RString>& names);
    ErrorPrivate read_methods_(const QD_API_Object& classObject, const RString& name,
                               DC_ClassDefinitionPtr& definition);
    // Looks the class collection up until a look-up finds it: a failure may
    // be passing, and must not hide the stored classes for good.
    bool collection_exists_();
    bool isClassCollection_(const QD_API_Object& object) const;

    QD_APIHolderPtr api_;
    RString name_;
    RString collection_;
    bool collectionFound_ = false;
    QD_API_Object collectionObject_;
    // The classes whose reading is under way: asking for one of them again
    // means the stored superclass relations form a cycle.
    SortedArray<RString> reading_;
};

#endif
