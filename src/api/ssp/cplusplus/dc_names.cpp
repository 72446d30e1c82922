#include "api/ssp/cplusplus/dc_names.h"

// The texts live in one array of constant representations over the
// literals, and every RString constant is made over its row by the
// compiler: no static constructor, no heap. Only the QD_API_String forms are
// made by this unit's static initialiser, in the order of the list. No
// static initialiser elsewhere reads them.

namespace {
#define DC_REP_INDEX(id, literal) kRep_##id,
enum : int { DC_NAMES_BOTH(DC_REP_INDEX) DC_NAMES_RSTRING(DC_REP_INDEX) kRepCount };
#undef DC_REP_INDEX

#define DC_REP(id, literal) StringRepConst(StringRepConst::Literal{}, literal),
StringRepConst kReps[kRepCount] = {DC_NAMES_BOTH(DC_REP) DC_NAMES_RSTRING(DC_REP)};
#undef DC_REP
}  // namespace

#define DC_DEFINE_RSTRING(id, literal) const RString dc_##id(kReps[kRep_##id]);
DC_NAMES_BOTH(DC_DEFINE_RSTRING)
DC_NAMES_RSTRING(DC_DEFINE_RSTRING)

#define DC_DEFINE_API(id, literal) const QD_API_String dc_api_##id(dc_##id);
DC_NAMES_BOTH(DC_DEFINE_API)

namespace {
const char* const kComputed[] = {"QD_EffectiveAccess", "QD_ExtendedAccess", "QD_UserLock",
                                 "QD_SessionLock", nullptr};
const char* const kComputedAndId[] = {"QD_EffectiveAccess", "QD_ExtendedAccess", "QD_UserLock",
                                      "QD_SessionLock",     "ObjectID",          nullptr};
const char* const kRealParentCount[] = {"QD_RealParentCount", nullptr};
}  // namespace

const QD_API_StringArray dc_computedAttributes(kComputed);
const QD_API_StringArray dc_computedAttributesAndId(kComputedAndId);
const QD_API_StringArray dc_realParentCountOnly(kRealParentCount);

const char* const dc_collection = "collection";
const char* const dc_class = "class";
