#include "api/ssp/cplusplus/dc_names.h"

#include "api/cplusplus/public/qd_api_stringconstants.h"
#include "common/utils/constinit.h"

// No constant of this unit allocates: the RStrings are a table of constants
// over the literals, the QD_API_String forms views of its rows; the compiler
// makes both, and neither is ever freed or destroyed. The string arrays are
// made on first use.

namespace {
#define DC_INDEX(id, literal) k_##id,
enum : int {
    DC_NAMES_BOTH(DC_INDEX) kApiCount,
    kLast_ = kApiCount - 1,
    DC_NAMES_RSTRING(DC_INDEX) kCount
};
#undef DC_INDEX

#define DC_TEXT(id, literal) literal,
constexpr const char* kTexts[kCount] = {DC_NAMES_BOTH(DC_TEXT) DC_NAMES_RSTRING(DC_TEXT)};
#undef DC_TEXT
QD_CONSTINIT const RStringConstants<kCount> kStrings(kTexts);

#define DC_ROW(id, literal) &kStrings.at<k_##id>(),
constexpr const RString* kApiTexts[kApiCount] = {DC_NAMES_BOTH(DC_ROW)};
#undef DC_ROW
QD_CONSTINIT const QD_API_StringConstants<kApiCount> kApiViews(kApiTexts);
}  // namespace

#define DC_DEFINE_RSTRING(id, literal) const RString& dc_##id = kStrings.at<k_##id>();
DC_NAMES_BOTH(DC_DEFINE_RSTRING)
DC_NAMES_RSTRING(DC_DEFINE_RSTRING)

#define DC_DEFINE_API(id, literal) const QD_API_String& dc_api_##id = kApiViews.at<k_##id>();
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
