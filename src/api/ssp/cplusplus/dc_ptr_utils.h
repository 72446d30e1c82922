#ifndef QD_API_SSP_CPLUSPLUS_DC_PTR_UTILS_H
#define QD_API_SSP_CPLUSPLUS_DC_PTR_UTILS_H

#include <cstdint>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/public/qd_api_attribute.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/dc_ptr_impl.h"

class DC_API_Private;

// What both storages of an instance share. The attribute helpers edit the
// object that stands for an instance (no server call) and say whether it
// changed, so that stored instances write only real changes; a scalar
// member m is the attribute "DC_" + m. The server helpers find out whether
// an instance still sits in the collection of temporary objects and remove
// an instance from a parent.
//
// Reasons of module 50080, quoting the instance's "GOid": 1 the object has
// no parent, 2 the instance may not be removed (file: the collection it
// was left in when moving it back failed), 3 its parents could not be
// fetched, or are not the one its parent count says, 4 no instance.
class DC_PtrImplUtils {
  public:
    // out = the attribute, or an empty attribute.
    static void getSystem(const QD_API_Object& object, const QD_API_String& name,
                          QD_API_Attribute& out);
    // The attribute holds exactly the given values (none: removed).
    static bool setSystem(QD_API_Object& object, const QD_API_Attribute& attribute);
    static bool addSystem(QD_API_Object& object, const QD_API_Attribute& attribute);
    static bool removeSystem(QD_API_Object& object, const QD_API_Attribute& attribute);
    static bool removeSystem(QD_API_Object& object, const QD_API_String& name);
    static void getMember(const QD_API_Object& object, const QD_API_String& member,
                          QD_API_String& text);
    // An empty text removes the member's attribute.
    static bool setMember(QD_API_Object& object, const QD_API_String& member,
                          const QD_API_String& text);

    // Moves the object from one parent to another; the move's error.
    static ErrorPrivate move(DC_API_Private& api, const QD_API_String& goid,
                             const QD_API_String& from, const QD_API_String& to);

    // Whether the object's only parent is "qd_temporary_objects".
    static ErrorPrivate is_tmp(DC_API_Private& api, const DC_PtrPtr& instance, bool& temporary);
    static ErrorPrivate is_tmp(DC_API_Private& api, const QD_API_String& goid, bool& temporary);

    // Removes the instance from the parent (none: the server's choice).
    // An instance of a class of its own, on this server, with this one
    // parent loses its last parent: its destructors run first, after a
    // probe that it may be moved at all. mode is the client API's.
    static ErrorPrivate remove_object(DC_API_Private& api, const DC_PtrPtr& instance,
                                      const QD_API_String& parent, int32_t mode);
    static ErrorPrivate remove_object(DC_API_Private& api, const QD_API_String& goid,
                                      const QD_API_String& parent, int32_t mode);
};

// The storages that answer from a copy of the instance's object: system
// attributes and scalar members are read from the copy and edited in it
// (by the helpers above), and an edit that really changes the copy is
// handed to changed_, which the persistent storage writes through.
class DC_PtrImpl_ObjectCopy : public DC_PtrImpl {
  public:
    DC_PTRIMPL_ATTRIBUTE_OPERATIONS(, override)

  protected:
    explicit DC_PtrImpl_ObjectCopy(const QD_API_Object& object) : object_(object) {}
    virtual ErrorPrivate changed_(DC_API_Private& api) = 0;

    QD_API_Object object_;
};

#endif
