#ifndef QD_API_SSP_CPLUSPLUS_DC_PERSISTENT_H
#define QD_API_SSP_CPLUSPLUS_DC_PERSISTENT_H

#include "api/ssp/cplusplus/dc_ptr_utils.h"

// The storage of an instance that is an object on the server. It answers
// from its copy of the object and writes every change through at once
// (one replace per change; no call when nothing changes). A pointer member
// m is a child object of the instance reached through a member anchor, a
// source anchor whose "QD_DC_Member" is m; pointer members are always read
// from the server. Setting a pointer member attaches the new member object
// (moved out of the temporary collection, else linked) and gives it its
// anchor before the old member goes; when attaching fails the old member
// stays, and the object the member holds already changes nothing. flush has
// nothing to do: everything is on the server already (no successor, no call).
//
// Reasons of module 50057 (first text the quote, second the file): 3
// moving the temporary member object below the instance failed (member,
// member "GOid"), 4 linking it failed (member, member "GOid"), 6 the
// member anchors could not be fetched, 7 two or more anchors for one member
// (member, the anchors' "GOid"s joined by ","), 8 an anchor without "GOid"
// (member), 9 the anchor's destination could not be fetched (member,
// anchor), 10 the destination has no "GOid" (member), 11 it could not be
// read as an instance (member, member "GOid"), 12 removing the old anchor
// failed (member, anchor), 13 removing the old member object failed
// (member, member "GOid"), 14 whether the new member object is temporary
// could not be found out (member "GOid", member), 15 the new member
// instance is not on the server yet (member).
class DC_PtrImpl_Persistent : public DC_PtrImpl_ObjectCopy {
  public:
    // The object must carry "GOid" (a fatal assertion otherwise; callers
    // check).
    explicit DC_PtrImpl_Persistent(const QD_API_Object& object);

    DC_PTRIMPL_OPERATIONS(, override)
    const QD_API_Object& object() const override { return object_; }
    const char* className() const override { return "DC_PtrImpl_Persistent"; }

  protected:
    // Writes the changed copy through: one replace.
    ErrorPrivate changed_(DC_API_Private& api) override;

  private:
    ErrorPrivate memberAnchor_(DC_API_Private& api, const QD_API_String& member,
                               QD_API_String& anchor);
    ErrorPrivate memberObject_(DC_API_Private& api, const QD_API_String& member,
                               const QD_API_String& anchor, QD_API_String& goid);
    ErrorPrivate attach_(DC_API_Private& api, const QD_API_String& member,
                         const QD_API_String& goid);
    ErrorPrivate removeMember_(DC_API_Private& api, const QD_API_String& member,
                               const QD_API_String& anchor, const QD_API_String& goid);

    QD_API_String goid_;
};

#endif
