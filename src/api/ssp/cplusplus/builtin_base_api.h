#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_BASE_API_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_BASE_API_H

#include "api/ssp/cplusplus/builtin_forward.h"
#include "api/ssp/cplusplus/builtin_methods.h"

// The "qd_api_<operation>" methods of Base that the document-class layer
// routes client API operations on an instance to (insert has a unit of its
// own). Most hand their operation on unchanged; move, link and copy tell
// the collections concerned, which may refuse; lock, unlock, checkIn,
// checkOut and revert walk a collection's members when mode bit 0 asks for
// it; remove empties a collection that loses its last parent.
typedef DC_FORWARDING_FUNCTION(parents) DC_Base_parents;
typedef DC_FORWARDING_FUNCTION(srcAnchors) DC_Base_srcAnchors;
typedef DC_FORWARDING_FUNCTION(dstAnchors) DC_Base_dstAnchors;
typedef DC_FORWARDING_FUNCTION(content) DC_Base_content;
typedef DC_FORWARDING_FUNCTION(history) DC_Base_history;
typedef DC_FORWARDING_FUNCTION(linkVersion) DC_Base_linkVersion;
typedef DC_FORWARDING_FUNCTION(insertVersion) DC_Base_insertVersion;
typedef DC_FORWARDING_FUNCTION(removeVersion) DC_Base_removeVersion;
typedef DC_FORWARDING_FUNCTION(freeVersion) DC_Base_freeVersion;
typedef DC_FORWARDING_FUNCTION(setCommittedVersion) DC_Base_setCommittedVersion;
typedef DC_FORWARDING_FUNCTION(dstOfSrcAnchor) DC_Base_dstOfSrcAnchor;
typedef DC_FORWARDING_FUNCTION(srcsOfDst) DC_Base_srcsOfDst;
typedef DC_FORWARDING_FUNCTION(objectByAnchor) DC_Base_objectByAnchor;

// Move, link and copy: the receiving collection gets
// qd_notify_pre_addChild, a move's source collection then
// qd_notify_pre_removeChild; an error of either refuses the change. After
// the operation the same collections get the post notifications, in the
// same order; a failed operation still sends qd_notify_post_addChild. Each
// notification carries "mode" (the operation's name) and "object" (the
// instance's server object as it was before the operation).
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_move)
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_link)
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_copy)

// Lock, unlock, check-in, check-out and revert: with mode bit 0 on an
// object whose DocumentType is exactly "collection" the same method runs
// on every member, through the member's own class, instead of the
// operation on the collection itself; otherwise the operation is sent for
// the instance.
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_lock)
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_unlock)
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_checkIn)
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_checkOut)
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_revert)

// Remove from "parentidentifier", or, with mode bit 0 or without a parent,
// from every parent (physical). A collection about to lose its last parent
// first has its members removed through their own classes; a physical
// removal of a collection that still has members is refused (70022/1,
// quoting its "GOid"). The parents are told before and after, but cannot
// refuse.
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_remove)

#endif
