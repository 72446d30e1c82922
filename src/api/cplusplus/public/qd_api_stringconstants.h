#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_STRINGCONSTANTS_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_STRINGCONSTANTS_H

#include "api/cplusplus/public/qd_api_string.h"
#include "common/utils/constantrows.h"
#include "common/utils/str.h"

constexpr QD_API_String::QD_API_String(View, const RString& constant)
    : string_(const_cast<RString*>(&constant)) {}

// Views of string constants (RStringConstant) for namespace scope: made by
// the compiler as an RStringConstants table (no heap, each view a row of its
// own base class: constantrows.h), never freed and never destroyed, so that a static
// destructor anywhere may still read them at the process's end. One object
// holds many views: one exit registration.
template <int count>
class QD_API_StringConstants {
  public:
    constexpr explicit QD_API_StringConstants(const RString* const (&texts)[count])
        : rows_(texts) {}
    // Leaves the views alone: a view's handle does not own its string.
    ~QD_API_StringConstants() {}
    QD_API_StringConstants(const QD_API_StringConstants&) = delete;
    QD_API_StringConstants& operator=(const QD_API_StringConstants&) = delete;

    template <int index>
    constexpr const QD_API_String& at() const {
        static_assert(index >= 0 && index < count, "no such row");
        return static_cast<const Row<index>&>(rows_).view;
    }

  private:
    template <int index>
    struct Row {
        constexpr explicit Row(const RString* text) : view(QD_API_String::View{}, *text) {}
        QD_API_String view;
    };

    union {
        ConstantRowsOf<Row, count> rows_;
    };
};

#endif
