#ifndef QD_API_CPLUSPLUS_ODCSP_ODCSP_VERSIONHELPERS_H
#define QD_API_CPLUSPLUS_ODCSP_ODCSP_VERSIONHELPERS_H

#include <functional>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "common/ordale/objectid.h"
#include "common/utils/str.h"

// The version numbers that the version operations send, and the marking of
// the committed version in a history. -1.-1 is the experimental version.

// A version number the caller had to give: the empty text is refused with
// reason 28 (source 50001); no reasons otherwise.
ErrorPrivate version_given(const RString& text);

// The number a caller names for removal: "QD_VERSION_EXPERIMENTAL" (exact)
// is -1.-1, any other text "major.minor" as split_version reads it.
void removal_version(const RString& text, int& major, int& minor);

// The number a version object carries in its QD_Version line: "experimental"
// is -1.-1; an object without the line is 0.0.
void record_version(const RString& record, int& major, int& minor);

// Finds the first object whose GOid maps (mapGlobalId) to committed, moves
// it to the end and adds QD_VersionStatus "committed" to it. One mapping per
// object up to the match; false, and nothing moved, when none matches.
bool mark_committed(QD_Private_ObjectField& objects, const ObjectID& committed,
                    const std::function<ObjectID(const RString&)>& mapGlobalId);

#endif
