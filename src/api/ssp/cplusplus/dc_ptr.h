#ifndef QD_API_SSP_CPLUSPLUS_DC_PTR_H
#define QD_API_SSP_CPLUSPLUS_DC_PTR_H

#include <memory>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/public/qd_api_attribute.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/dc_ptr_cache.h"
#include "api/ssp/cplusplus/dc_ptr_impl.h"
#include "api/ssp/cplusplus/value.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class DC_API_Private;

// The in-memory handle on one instance of a document class: its class, the
// values of all its data members (own and inherited) in a member cache,
// and the storage they are written to. A new instance has no storage until
// the constructor of Base installs a shadow; its first flush creates the
// server object and switches to persistent storage. A pointer read from
// the server has persistent storage from the start.
//
// Member reads never reach the storage. A member is written while it is
// dirty: at once when there is storage, else at the next flush.
//
// Error module 50048: 1 a member type that cannot be stored (quote: the
// member), 2 a stored member text that does not read (quote: the member),
// 3 the member anchors could not be fetched, 4 a member anchor without
// "GOid", 5 its destination could not be fetched (file: the anchor), 6
// the destination has no "GOid", 7 the destination could not be read as
// an instance, 9 a pointer without class, 10 a name that is no member of
// the class (quote: the name), 11 no storage yet (quote: the operation),
// 12 a member marked clean that was not dirty, 13 storage installed twice,
// 14 an object without "GOid" to read.
class DC_Ptr : public RefCountedMTSafe {
  public:
    // A pointer without class and without members.
    DC_Ptr();
    // existing: the pointer stands for an object that is on the server
    // already, so literal member defaults do not apply. Every member of the
    // class and its superclasses gets a cache entry.
    explicit DC_Ptr(const DC_ClassDefinitionPtr& classdef, bool existing = false);
    ~DC_Ptr() override;
    DC_Ptr(const DC_Ptr&) = delete;
    DC_Ptr& operator=(const DC_Ptr&) = delete;

    const DC_ClassDefinitionPtr& classdef() const { return classdef_; }
    bool isa(const DC_ClassDefinitionPtr& other) const;
    bool existing() const { return existing_; }

    // Installs the storage; 50048/13 when the pointer has one already.
    ErrorPrivate impl(std::unique_ptr<DC_PtrImpl> implementation);
    DC_PtrImpl* impl() const { return impl_.get(); }

    // A copy of the member's value, or a fresh value of its type when it is
    // unset; the cache does not change.
    ErrorPrivate get(DC_API_Private& api, const RString& name, SSP_ValuePtr& out) const;
    // A value the member holds tests the assignment first. Setting a
    // pointer member to the instance it holds changes nothing.
    ErrorPrivate set(DC_API_Private& api, const RString& name, const SSP_Value& value);
    ErrorPrivate unset(DC_API_Private& api, const RString& name);

    ErrorPrivate getSystem(DC_API_Private& api, const QD_API_String& name, QD_API_Attribute& out);
    ErrorPrivate setSystem(DC_API_Private& api, const QD_API_Attribute& attribute);
    ErrorPrivate addSystem(DC_API_Private& api, const QD_API_Attribute& attribute);
    ErrorPrivate removeSystem(DC_API_Private& api, const QD_API_Attribute& attribute);
    ErrorPrivate removeSystem(DC_API_Private& api, const QD_API_String& name);

    // Writes the dirty members in name order (stopping at the first failed
    // write) and flushes the storage, taking over the successor it hands
    // back. A flush that reaches this pointer again while it runs (a cycle
    // of pointer members) returns at once.
    ErrorPrivate flush(DC_API_Private& api);
    // Installs persistent storage on the object and reads every member from
    // it (scalar members from its "DC_" attributes, pointer members through
    // its member anchors). The members read are clean.
    ErrorPrivate read(DC_API_Private& api, const RString& goid, const QD_API_Object& object);

    // The storage object's "GOid"; empty without storage or before the
    // object exists.
    QD_API_String goid() const;
    // The storage object; an empty object without storage.
    const QD_API_Object& object() const;

    int memberCount() const { return cache_.count(); }
    bool memberAt(int index, RString& name, SSP_ValuePtr& value) const {
        return cache_.at(index, name, value);
    }
    // The cache itself, for the storage's own bookkeeping and for tests that
    // need to take a cycle of instances apart.
    DC_MemberCache& cache_ref_() { return cache_; }

  private:
    void bless_(const DC_ClassDefinitionPtr& cls);
    void bless__(const DC_ClassDefinitionPtr& cls);
    ErrorPrivate memberSpec_(const RString& name, DC_MemberSpec& spec) const;
    ErrorPrivate writeMember_(DC_API_Private& api, const RString& name, const SSP_ValuePtr& value);
    ErrorPrivate needImpl_(const char* operation) const;

    DC_ClassDefinitionPtr classdef_;
    DC_MemberCache cache_;
    std::unique_ptr<DC_PtrImpl> impl_;
    bool existing_ = false;
    bool flushing_ = false;
};

#endif
