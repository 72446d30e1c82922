#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_STRINGCONSTANTS_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_STRINGCONSTANTS_H

#include <utility>

#include "api/cplusplus/public/qd_api_string.h"
#include "common/utils/str.h"

constexpr QD_API_String::QD_API_String(View, const RString& constant)
    : string_(const_cast<RString*>(&constant)) {}

// Views of string constants (RStringConstant) for namespace scope: no heap
// (GCC fills them with plain stores in the unit's static constructor, as an
// RStringConstants table), never freed and never destroyed, so that a
// static destructor anywhere may still read them at the process's end. One
// object holds many views: one exit registration.
template <int count>
class QD_API_StringConstants {
  public:
    constexpr explicit QD_API_StringConstants(const RString* const (&texts)[count])
        : QD_API_StringConstants(texts, std::make_integer_sequence<int, count>{}) {}
    // Leaves the views alone: a view's handle does not own its string.
    ~QD_API_StringConstants() {}
    QD_API_StringConstants(const QD_API_StringConstants&) = delete;
    QD_API_StringConstants& operator=(const QD_API_StringConstants&) = delete;

    constexpr const QD_API_String& operator[](int index) const { return views_[index]; }

  private:
    template <int... index>
    constexpr QD_API_StringConstants(const RString* const (&texts)[count],
                                     std::integer_sequence<int, index...>)
        : views_{QD_API_String(QD_API_String::View{}, *texts[index])...} {}

    union {
        QD_API_String views_[count];
    };
};

#endif
