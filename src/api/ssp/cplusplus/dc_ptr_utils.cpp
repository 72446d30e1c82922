#include "api/ssp/cplusplus/dc_ptr_utils.h"

#include <cstdlib>

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "common/utils/sortedarray.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_REMOVE";
enum { kModule = 50080 };

bool sameValues(const QD_API_Attribute& a, const QD_API_Attribute& b) {
    return a.values().impl_() == b.values().impl_();
}

bool nonEmpty(const QD_API_Object& object, const QD_API_String& name) {
    QD_API_String value;
    return object.value(name, value) && value.length() != 0;
}

// A decimal count whose leading digits say exactly one ("01" counts).
bool countIsOne(const QD_API_String& count) {
    if (count.length() == 0) return false;
    const char* text = count.string();
    if (*text < '0' || *text > '9') return false;
    return std::strtol(text, nullptr, 10) == 1;
}

bool hasName(const QD_API_Object& object, const QD_API_String& name) {
    QD_API_Attribute names;
    return object.attribute(dc_api_Name, names) && names.values().impl_().contains(name.impl_());
}

QD_API_String parentCount(DC_API_Private& api, const QD_API_Object& object,
                          const QD_API_String& goid) {
    QD_API_String count;
    if (object.value(dc_api_QD_RealParentCount, count)) return count;
    QD_API_object_In in;
    in.objectIdentifier = goid;
    in.attributeSelector = dc_realParentCountOnly();
    const QD_API_object_Out out = api.connection().object(in);
    if (!out.error.impl_().error()) out.object.value(dc_api_QD_RealParentCount, count);
    return count;
}

// Moves the instance into the temporary collection and back: whether it
// may be moved at all, before its destructors run. Empty on success.
ErrorPrivate probeMove(DC_API_Private& api, const QD_API_String& goid, const QD_API_String& parent,
                       const QD_API_Object& temporary) {
    QD_API_String parentId = parent;
    if (parentId.length() == 0) {
        QD_API_parents_In in;
        in.objectIdentifier = goid;
        const QD_API_parents_Out out = api.connection().parents(in);
        QD_API_Object only;
        // The parent count said one; a list that disagrees is no answer.
        if (out.error.impl_().error() || out.objects.count() != 1 || !out.objects.object(0, only))
            return ssp_error(kModule, 3, goid.impl_());
        only.value(dc_api_GOid, parentId);
    }
    QD_API_String temporaryId;
    temporary.value(dc_api_GOid, temporaryId);
    if (temporaryId.compare(parentId) == 0 || !hasName(temporary, dc_api_qd_temporary_objects))
        return ErrorPrivate();
    ErrorPrivate result = DC_PtrImplUtils::move(api, goid, parentId, dc_api_qd_temporary_objects);
    if (result.error()) {
        result.add(ssp_reason(kModule, 2, goid.impl_()));
        return result;
    }
    result.add(DC_PtrImplUtils::move(api, goid, dc_api_qd_temporary_objects, parentId));
    if (result.error()) result.add(ssp_reason(kModule, 2, goid.impl_(), dc_qd_temporary_objects));
    return result;
}

// Whether the instance's destructors may run: the probe when the temporary
// collection is there, else write access.
ErrorPrivate mayDestruct(DC_API_Private& api, const QD_API_String& goid,
                         const QD_API_String& parent, const QD_API_Object& object) {
    QD_API_object_In in;
    in.objectIdentifier = dc_api_qd_temporary_objects;
    const QD_API_object_Out temporary = api.connection().object(in);
    if (!temporary.error.impl_().error()) return probeMove(api, goid, parent, temporary.object);
    QD_TRACE(kTrace, "DC_PtrImplUtils::remove_object(): could not get temp collection");
    QD_API_String access;
    object.value(dc_api_QD_EffectiveAccess, access);
    if (access.compare(dc_api_WRITE_ACCESS) != 0) return ssp_error(kModule, 2, goid.impl_());
    return ErrorPrivate();
}

}  // namespace

ErrorPrivate DC_PtrImplUtils::move(DC_API_Private& api, const QD_API_String& goid,
                                   const QD_API_String& from, const QD_API_String& to) {
    QD_TRACE(kTrace, "DC_PtrImplUtils::move(): " << goid.string() << " from " << from.string()
                                                 << " to " << to.string());
    QD_API_move_In in;
    in.objectIdentifier = goid;
    in.sourceParentIdentifier = from;
    in.destinationParentIdentifier = to;
    return api.connection().move(in).error.impl_();
}

void DC_PtrImplUtils::getSystem(const QD_API_Object& object, const QD_API_String& name,
                                QD_API_Attribute& out) {
    if (!object.attribute(name, out)) out = QD_API_Attribute();
}

bool DC_PtrImplUtils::setSystem(QD_API_Object& object, const QD_API_Attribute& attribute) {
    QD_API_Attribute present;
    const bool has = object.attribute(attribute.key(), present);
    const bool hasValues = attribute.values().count() != 0;
    if (!has) {
        if (!hasValues) return false;
        object.insert(attribute);
        return true;
    }
    if (hasValues && sameValues(present, attribute)) return false;
    object.remove(attribute.key());
    if (hasValues) object.insert(attribute);
    return true;
}

bool DC_PtrImplUtils::addSystem(QD_API_Object& object, const QD_API_Attribute& attribute) {
    if (attribute.values().count() == 0) return false;
    QD_API_Attribute present;
    const int before = object.attribute(attribute.key(), present) ? present.values().count() : 0;
    object.insert(attribute);
    object.attribute(attribute.key(), present);
    return present.values().count() != before;
}

bool DC_PtrImplUtils::removeSystem(QD_API_Object& object, const QD_API_Attribute& attribute) {
    QD_API_Attribute present;
    if (!object.attribute(attribute.key(), present)) return false;
    SortedArray<RString> left = present.values().impl_();
    const SortedArray<RString>& gone = attribute.values().impl_();
    for (int i = 0; i < gone.count(); ++i) left.remove(gone[i]);
    if (left.count() == present.values().count()) return false;
    object.remove(attribute.key());
    if (left.count() != 0)
        object.insert(QD_API_Attribute(attribute.key(), QD_API_StringArray(left)));
    return true;
}

bool DC_PtrImplUtils::removeSystem(QD_API_Object& object, const QD_API_String& name) {
    return object.remove(name);
}

void DC_PtrImplUtils::getMember(const QD_API_Object& object, const QD_API_String& member,
                                QD_API_String& text) {
    text = QD_API_String();
    object.value(dc_api_DC_ + member, text);
}

bool DC_PtrImplUtils::setMember(QD_API_Object& object, const QD_API_String& member,
                                const QD_API_String& text) {
    const QD_API_String key = dc_api_DC_ + member;
    QD_API_Attribute present;
    if (!object.attribute(key, present)) {
        if (text.length() == 0) return false;
        object.insert(QD_API_Attribute(key, text));
        return true;
    }
    if (text.length() != 0) {
        QD_API_String first;
        object.value(key, first);
        if (first.compare(text) == 0) return false;
    }
    object.remove(key);
    if (text.length() != 0) object.insert(QD_API_Attribute(key, text));
    return true;
}

ErrorPrivate DC_PtrImplUtils::is_tmp(DC_API_Private& api, const DC_PtrPtr& instance,
                                     bool& temporary) {
    if (!instance.ok()) return ssp_error(kModule, 4);
    return is_tmp(api, instance->goid(), temporary);
}

ErrorPrivate DC_PtrImplUtils::is_tmp(DC_API_Private& api, const QD_API_String& goid,
                                     bool& temporary) {
    QD_API_parents_In in;
    in.objectIdentifier = goid;
    const QD_API_parents_Out out = api.connection().parents(in);
    if (out.error.impl_().error()) return out.error.impl_();
    QD_API_Object parent;
    if (out.objects.count() == 0) return ssp_error(kModule, 1, goid.impl_());
    temporary = false;
    if (out.objects.count() == 1 && out.objects.object(0, parent)) {
        QD_API_String name;
        temporary =
            parent.value(dc_api_Name, name) && name.compare(dc_api_qd_temporary_objects) == 0;
    }
    return ErrorPrivate();
}

ErrorPrivate DC_PtrImplUtils::remove_object(DC_API_Private& api, const DC_PtrPtr& instance,
                                            const QD_API_String& parent, int32_t mode) {
    if (!instance.ok()) return ssp_error(kModule, 4);
    const QD_API_String goid = instance->goid();
    const QD_API_Object& object = instance->object();
    const bool remote = nonEmpty(object, dc_api_RemoteID) || nonEmpty(object, dc_api_Serv);
    QD_TRACE(kTrace, "DC_PtrImplUtils::remove_object(): isremote=" << (remote ? 1 : 0));
    const bool base = !instance->classdef().ok() || instance->classdef()->name() == dc_Base;
    if (!base && !remote && countIsOne(parentCount(api, object, goid))) {
        ErrorPrivate allowed = mayDestruct(api, goid, parent, object);
        if (allowed.error()) return allowed;
        QD_TRACE(kTrace, "DC_PtrImplUtils::remove_object(): destructor of " << goid.string());
        ErrorPrivate destructed = api.destruct(SSP_Value_Ptr(instance), SSP_LanguageProps());
        if (destructed.error()) return destructed;
    }
    QD_API_remove_In in;
    in.objectIdentifier = goid;
    in.parentIdentifier = parent;
    in.mode = mode;
    const QD_API_remove_Out out = api.connection().remove(in);
    QD_TRACE(kTrace, "DC_PtrImplUtils::remove_object(): removed " << goid.string() << " "
                                                                  << out.error.impl_().error());
    return out.error.impl_();
}

ErrorPrivate DC_PtrImplUtils::remove_object(DC_API_Private& api, const QD_API_String& goid,
                                            const QD_API_String& parent, int32_t mode) {
    if (goid.length() == 0) return ssp_error(kModule, 4);
    SSP_Value_Ptr instance;
    ErrorPrivate read = api.read(goid.impl_(), instance);
    if (read.error()) return read;
    return remove_object(api, instance.value(), parent, mode);
}

ErrorPrivate DC_PtrImpl_ObjectCopy::getSystem(DC_API_Private&, const QD_API_String& name,
                                              QD_API_Attribute& out) {
    DC_PtrImplUtils::getSystem(object_, name, out);
    return ErrorPrivate();
}

ErrorPrivate DC_PtrImpl_ObjectCopy::setSystem(DC_API_Private& api,
                                              const QD_API_Attribute& attribute) {
    return DC_PtrImplUtils::setSystem(object_, attribute) ? changed_(api) : ErrorPrivate();
}

ErrorPrivate DC_PtrImpl_ObjectCopy::addSystem(DC_API_Private& api,
                                              const QD_API_Attribute& attribute) {
    return DC_PtrImplUtils::addSystem(object_, attribute) ? changed_(api) : ErrorPrivate();
}

ErrorPrivate DC_PtrImpl_ObjectCopy::removeSystem(DC_API_Private& api,
                                                 const QD_API_Attribute& attribute) {
    return DC_PtrImplUtils::removeSystem(object_, attribute) ? changed_(api) : ErrorPrivate();
}

ErrorPrivate DC_PtrImpl_ObjectCopy::removeSystem(DC_API_Private& api, const QD_API_String& name) {
    return DC_PtrImplUtils::removeSystem(object_, name) ? changed_(api) : ErrorPrivate();
}

ErrorPrivate DC_PtrImpl_ObjectCopy::getMember(DC_API_Private&, const QD_API_String& member,
                                              QD_API_String& text) {
    DC_PtrImplUtils::getMember(object_, member, text);
    return ErrorPrivate();
}

ErrorPrivate DC_PtrImpl_ObjectCopy::setMember(DC_API_Private& api, const RString& member,
                                              const RString& text) {
    return DC_PtrImplUtils::setMember(object_, QD_API_String(member), QD_API_String(text))
               ? changed_(api)
               : ErrorPrivate();
}
