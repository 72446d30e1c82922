#include "api/ssp/cplusplus/dc_names.h"

// All constants of this unit are built by its static initialiser in the
// order of the lists and destroyed in reverse order at exit. No static
// initialiser elsewhere reads them. A name's two forms share one copy of
// the text: every program makes them all at start.

#define DC_DEFINE_BOTH(id, literal) \
    const RString dc_##id(literal); \
    const QD_API_String dc_api_##id(dc_##id);
#define DC_DEFINE_RSTRING(id, literal) const RString dc_##id(literal);

DC_NAMES_BOTH(DC_DEFINE_BOTH)
DC_NAMES_RSTRING(DC_DEFINE_RSTRING)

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
