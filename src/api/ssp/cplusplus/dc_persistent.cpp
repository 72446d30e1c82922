/*
 * Keeps an instance that exists on the server in step with it by turning changes into calls on the
 * connection, in which goid_ stands for the instance. Attribute changes go through changed_, which
 * replaces the whole object and takes over the server's answer. A pointer member needs two
 * lookups, first the anchor that carries its name, then the object this anchor leads to.
 * getNonTrivial follows them to read the member; setNonTrivial uses them to learn what is there
 * before attach_ adds the new object and removeMember_ takes the old one away.
 */
#include "api/ssp/cplusplus/dc_persistent.h"

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/dc_ptr_utils.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_POINTER_MEMBERS";
enum { kModule = 50057 };

UniversalErrorEntry reason(int code, const QD_API_String& first,
                           const QD_API_String& second = QD_API_String()) {
    return ssp_reason(kModule, code, first.impl_(), second.impl_());
}

// QD_DC_Member is the attribute memberAnchor_ later queries by, so an anchor without it would not
// be found again. For a member "logo" the object holds Type=Anchor, TAnchor=Src, Position=Entire
// Document and QD_DC_Member=logo.
QD_API_Object memberAnchorObject(const QD_API_String& member) {
    QD_API_Object anchor;
    anchor.insert(QD_API_Attribute(dc_api_Type, dc_api_Anchor));
    anchor.insert(QD_API_Attribute(dc_api_TAnchor, dc_api_Src));
    anchor.insert(QD_API_Attribute(dc_api_Position, dc_api_EntireDocument));
    anchor.insert(QD_API_Attribute(dc_api_QD_DC_Member, member));
    return anchor;
}

}  // namespace

DC_PtrImpl_Persistent::DC_PtrImpl_Persistent(const QD_API_Object& object)
    : DC_PtrImpl_ObjectCopy(object) {
    // The asserted call also fills goid_, so the expression does work besides the check. The
    // identifier is not reassigned afterwards, even when changed_ takes over a new object.
    QD_ASSERT(object_.value(dc_api_GOid, goid_),
              "DC_PtrImpl_Persistent::DC_PtrImpl_Persistent(): no \"GOid\" attribute in object");
    QD_VERBOSE_LINE("DC_PtrImpl_Persistent::DC_PtrImpl_Persistent(): goid is: %s", goid_.string());
}

ErrorPrivate DC_PtrImpl_Persistent::changed_(DC_API_Private& api) {
    QD_API_replace_In in;
    in.objectIdentifier = goid_;
    in.object = object_;
    const QD_API_replace_Out out = api.connection().replace(in);
    // An answer without the object's identity keeps the copy that has it.
    QD_API_String goid;
    if (!out.error.impl_().error() && out.object.value(dc_api_GOid, goid)) object_ = out.object;
    return out.error.impl_();
}

ErrorPrivate DC_PtrImpl_Persistent::memberAnchor_(DC_API_Private& api, const QD_API_String& member,
                                                  QD_API_String& anchor) {
    QD_TRACE(kTrace, "DC_PtrImpl_Persistent::get_member_anchor(): " << goid_.string() << " "
                                                                    << member.string());
    // An empty anchor together with no error is the answer for a member that is not set; callers
    // test the length to tell this from a member that has an object.
    anchor = QD_API_String();
    QD_API_srcAnchors_In in;
    in.objectIdentifier = goid_;
    in.objectQuery = dc_api_QD_DC_Member + "=" + member;
    const QD_API_srcAnchors_Out out = api.connection().srcAnchors(in);
    ErrorPrivate result = out.error.impl_();
    if (result.error()) {
        result.add(ssp_reason(kModule, 6));
        return result;
    }
    QD_API_Object found;
    // Two anchors leave it open which object the member means, so none is chosen. The reason lists
    // them all: anchors with the identifiers a and b are reported as "a,b".
    if (out.objects.count() > 1) {
        QD_API_String ids;
        for (int i = 0; out.objects.object(i, found); ++i) {
            QD_API_String id;
            found.value(dc_api_GOid, id);
            if (i > 0) ids += ",";
            ids += id;
        }
        result.add(reason(7, member, ids));
        return result;
    }
    // With no anchor at all object(0) fails and nothing is added; reason 8 is only for an anchor
    // that exists but has no identity.
    if (out.objects.object(0, found) && !found.value(dc_api_GOid, anchor))
        result.add(reason(8, member));
    return result;
}

ErrorPrivate DC_PtrImpl_Persistent::memberObject_(DC_API_Private& api, const QD_API_String& member,
                                                  const QD_API_String& anchor,
                                                  QD_API_String& goid) {
    QD_API_dstOfSrcAnchor_In in;
    in.objectIdentifier = anchor;
    const QD_API_dstOfSrcAnchor_Out out = api.connection().dstOfSrcAnchor(in);
    ErrorPrivate result = out.error.impl_();
    if (result.error()) {
        result.add(reason(9, member, anchor));
        return result;
    }
    if (!out.object.value(dc_api_GOid, goid)) result.add(reason(10, member));
    return result;
}

ErrorPrivate DC_PtrImpl_Persistent::getNonTrivial(DC_API_Private& api, const QD_API_String& member,
                                                  DC_PtrPtr& out) {
    QD_TRACE(kTrace, "DC_PtrImpl_Persistent::getNonTrivial(): " << member.string());
    QD_API_String anchor;
    ErrorPrivate result = memberAnchor_(api, member, anchor);
    if (result.error()) return result;
    // A failed anchor lookup returns above and leaves out as the caller passed it. From here on
    // out is nil until the instance has been read, so an unset member and any later failure both
    // give nil.
    out = DC_PtrPtr();
    if (anchor.length() == 0) return result;
    QD_API_String goid;
    result.add(memberObject_(api, member, anchor, goid));
    if (result.error()) return result;
    SSP_Value_Ptr instance;
    const ErrorPrivate read = api.read(goid.impl_(), instance);
    result.add(read);
    if (read.error()) {
        result.add(reason(11, member, goid));
        return result;
    }
    QD_ASSERT(
        instance.value().ok(),
        "DC_PtrImpl_Persistent::getNonTrivial(): nil ptr value after having successfully read");
    out = instance.value();
    return result;
}

// Puts the member object below the instance and gives it its anchor. A
// failed anchor takes the object away again: back into the temporary
// collection it came from, or off the link just made.
ErrorPrivate DC_PtrImpl_Persistent::attach_(DC_API_Private& api, const QD_API_String& member,
                                            const QD_API_String& goid) {
    // The question is asked before anything changes on the server, so a failure here leaves
    // nothing to undo. The answer picks both the way in and the way back.
    bool temporary = false;
    ErrorPrivate result = DC_PtrImplUtils::is_tmp(api, goid, temporary);
    if (result.error()) {
        QD_TRACE(kTrace,
                 "DC_PtrImpl_Persistent::setNonTrivial(): could not determine if the "
                 "object is temporary");
        result.add(reason(14, goid, member));
        return result;
    }
    QD_TRACE(kTrace, "DC_PtrImpl_Persistent::setNonTrivial(): " << (temporary ? "move " : "link ")
                                                                << goid.string());
    if (temporary) {
        result.add(DC_PtrImplUtils::move(api, goid, dc_api_qd_temporary_objects, goid_));
        if (result.error()) {
            result.add(reason(3, member, goid));
            return result;
        }
    } else {
        QD_API_link_In in;
        in.objectIdentifier = goid;
        in.destinationParentIdentifier = goid_;
        result.add(api.connection().link(in).error.impl_());
        if (result.error()) {
            result.add(reason(4, member, goid));
            return result;
        }
    }
    QD_API_insertAnchor_In in;
    in.object = memberAnchorObject(member);
    in.documentIdentifier = goid_;
    in.destinationIdentifier = goid;
    const QD_API_insertAnchor_Out anchored = api.connection().insertAnchor(in);
    result.add(anchored.error.impl_());
    if (!result.error()) return result;
    // The way back mirrors the way in: the two parents change places in move, and remove names
    // goid_ as parent so that it is this link that goes. result still holds the anchor's error, so
    // setNonTrivial stops and keeps the old member.
    if (temporary) {
        result.add(DC_PtrImplUtils::move(api, goid, goid_, dc_api_qd_temporary_objects));
    } else {
        QD_API_remove_In unlink;
        unlink.objectIdentifier = goid;
        unlink.parentIdentifier = goid_;
        result.add(api.connection().remove(unlink).error.impl_());
    }
    return result;
}

// The anchor goes before the member object.
ErrorPrivate DC_PtrImpl_Persistent::removeMember_(DC_API_Private& api, const QD_API_String& member,
                                                  const QD_API_String& anchor,
                                                  const QD_API_String& goid) {
    QD_TRACE(kTrace, "DC_PtrImpl_Persistent::remove_member(): " << member.string() << " "
                                                                << anchor.string());
    QD_API_remove_In in;
    in.objectIdentifier = anchor;
    in.parentIdentifier = goid_;
    // When this fails, the member object has not been touched and the old anchor still leads to
    // it. The other order could leave an anchor without its object.
    ErrorPrivate result = api.connection().remove(in).error.impl_();
    if (result.error()) {
        result.add(reason(12, member, anchor));
        return result;
    }
    result.add(DC_PtrImplUtils::remove_object(api, goid, goid_, 0));
    if (result.error()) result.add(reason(13, member, goid));
    return result;
}

ErrorPrivate DC_PtrImpl_Persistent::setNonTrivial(DC_API_Private& api, const RString& memberName,
                                                  const DC_PtrPtr& value) {
    const QD_API_String member(memberName);
    QD_TRACE(kTrace, "DC_PtrImpl_Persistent::setNonTrivial(): " << goid_.string() << " "
                                                                << member.string());
    // The old anchor has to be looked up before attach_ runs: afterwards the member has two
    // anchors for a while, and memberAnchor_ would answer with reason 7. Replacing object X by Y
    // thus goes: find X, attach Y, remove X's anchor, remove X.
    QD_API_String oldAnchor;
    ErrorPrivate result = memberAnchor_(api, member, oldAnchor);
    if (result.error()) return result;
    QD_API_String oldGoid;
    if (oldAnchor.length() != 0) {
        result.add(memberObject_(api, member, oldAnchor, oldGoid));
        if (result.error()) return result;
    }
    // A nil value skips this block, which leaves only the removal of the old member. Nil for a
    // member that has no anchor changes nothing.
    if (value.ok()) {
        const QD_API_String goid = value->goid();
        if (goid.length() == 0) {
            result.add(reason(15, member));
            return result;
        }
        // Going on with the same object would attach it a second time and then remove it as the
        // old member.
        if (oldAnchor.length() != 0 && goid.compare(oldGoid) == 0) return result;
        result.add(attach_(api, member, goid));
        if (result.error()) return result;
    }
    if (oldAnchor.length() != 0) result.add(removeMember_(api, member, oldAnchor, oldGoid));
    return result;
}

// The null successor tells DC_Ptr::flush to keep this implementation.
ErrorPrivate DC_PtrImpl_Persistent::flush(DC_API_Private&, std::unique_ptr<DC_PtrImpl>& successor) {
    successor.reset();
    return ErrorPrivate();
}
