#ifndef QD_API_SSP_CPLUSPLUS_DC_PTR_IMPL_H
#define QD_API_SSP_CPLUSPLUS_DC_PTR_IMPL_H

#include <memory>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/public/qd_api_attribute.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class DC_API_Private;
class DC_Ptr;
typedef SmartPtr<DC_Ptr> DC_PtrPtr;

// The storage operations, declared once for the interface (pure) and for
// each storage (override). The system attributes and scalar members, which
// both storages keep in a copy of the instance's object:
#define DC_PTRIMPL_ATTRIBUTE_OPERATIONS(VIRTUAL, AFTER)                                           \
    /* The attribute of that name; an empty attribute when there is none. */                      \
    VIRTUAL ErrorPrivate getSystem(DC_API_Private& api, const QD_API_String& name,                \
                                   QD_API_Attribute& out) AFTER;                                  \
    /* The attribute gets exactly the given values; none removes it. */                           \
    VIRTUAL ErrorPrivate setSystem(DC_API_Private& api, const QD_API_Attribute& attribute) AFTER; \
    VIRTUAL ErrorPrivate addSystem(DC_API_Private& api, const QD_API_Attribute& attribute) AFTER; \
    /* Removes the given values. */                                                               \
    VIRTUAL ErrorPrivate removeSystem(DC_API_Private& api, const QD_API_Attribute& attribute)     \
        AFTER;                                                                                    \
    /* Removes the whole attribute. */                                                            \
    VIRTUAL ErrorPrivate removeSystem(DC_API_Private& api, const QD_API_String& name) AFTER;      \
    /* The text of a scalar member; empty when unset. */                                          \
    VIRTUAL ErrorPrivate getMember(DC_API_Private& api, const QD_API_String& member,              \
                                   QD_API_String& text) AFTER;                                    \
    /* An empty text unsets the member. */                                                        \
    VIRTUAL ErrorPrivate setMember(DC_API_Private& api, const RString& member,                    \
                                   const RString& text) AFTER;

// The pointer members and the flush.
#define DC_PTRIMPL_OPERATIONS(VIRTUAL, AFTER)                                               \
    /* The instance a pointer member refers to; nil when unset. */                          \
    VIRTUAL ErrorPrivate getNonTrivial(DC_API_Private& api, const QD_API_String& member,    \
                                       DC_PtrPtr& out) AFTER;                               \
    /* Nil unsets the member. */                                                            \
    VIRTUAL ErrorPrivate setNonTrivial(DC_API_Private& api, const RString& member,          \
                                       const DC_PtrPtr& value) AFTER;                       \
    /* Makes everything stored so far permanent. It may hand back the implementation to use \
       from then on (never itself); nil keeps this one. */                                  \
    VIRTUAL ErrorPrivate flush(DC_API_Private& api, std::unique_ptr<DC_PtrImpl>& successor) AFTER;

// Where an instance pointer stores its members and system attributes: in
// memory until the instance is created (the shadow), on the server
// afterwards (the persistent storage). One implementation belongs to one
// pointer, which deletes it. A scalar member m is the attribute "DC_" + m.
class DC_PtrImpl {
  public:
    virtual ~DC_PtrImpl() = default;

    DC_PTRIMPL_ATTRIBUTE_OPERATIONS(virtual, = 0)
    DC_PTRIMPL_OPERATIONS(virtual, = 0)

    virtual const QD_API_Object& object() const = 0;
    // "DC_PtrImpl_Shadow" or "DC_PtrImpl_Persistent".
    virtual const char* className() const = 0;
};

#endif
