#include "api/ssp/cplusplus/dc_names.h"

#include "api/cplusplus/public/qd_api_stringconstants.h"

// Every constant of this unit is made by the compiler: no static
// constructor, no heap. The RStrings are constants over the literals, the
// QD_API_String forms views over them that are never freed nor destroyed.
// The string arrays are made on first use.

#define DC_DEFINE_RSTRING(id, literal) const RStringConstant dc_##id(literal);
DC_NAMES_BOTH(DC_DEFINE_RSTRING)
DC_NAMES_RSTRING(DC_DEFINE_RSTRING)

namespace {
#define DC_API_INDEX(id, literal) kApi_##id,
enum : int { DC_NAMES_BOTH(DC_API_INDEX) kApiCount };
#undef DC_API_INDEX

#define DC_API_TEXT(id, literal) &dc_##id,
constexpr const RString* kApiTexts[kApiCount] = {DC_NAMES_BOTH(DC_API_TEXT)};
#undef DC_API_TEXT

const QD_API_StringConstants<kApiCount> kApiViews(kApiTexts);
}  // namespace

#define DC_DEFINE_API(id, literal) const QD_API_String& dc_api_##id = kApiViews[kApi_##id];
DC_NAMES_BOTH(DC_DEFINE_API)

const QD_API_StringArray& dc_computedAttributes() {
    static const char* const texts[] = {"QD_EffectiveAccess", "QD_ExtendedAccess", "QD_UserLock",
                                        "QD_SessionLock", nullptr};
    static const QD_API_StringArray strings(texts);
    return strings;
}

const QD_API_StringArray& dc_computedAttributesAndId() {
    static const char* const texts[] = {"QD_EffectiveAccess", "QD_ExtendedAccess", "QD_UserLock",
                                        "QD_SessionLock",     "ObjectID",          nullptr};
    static const QD_API_StringArray strings(texts);
    return strings;
}

const QD_API_StringArray& dc_realParentCountOnly() {
    static const char* const texts[] = {"QD_RealParentCount", nullptr};
    static const QD_API_StringArray strings(texts);
    return strings;
}

const char* const dc_collection = "collection";
const char* const dc_class = "class";
