#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_STRING_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_STRING_H

#include "api/cplusplus/public/qd_api_handle.h"

class RString;

// The client API's byte string. Copies share the characters until one of
// them changes (the core string's copy-on-write). The text may hold NUL
// bytes; comparisons stop at the first one.
class QD_API_String {
  public:
    QD_API_String();
    QD_API_String(const QD_API_String& other);
    QD_API_String(const char* text);
    QD_API_String(const char* bytes, int n);
    ~QD_API_String();

    QD_API_String& operator=(const QD_API_String& other);

    int length() const;
    const char* string() const;

    QD_API_String& operator+=(const QD_API_String& other);
    QD_API_String& operator+=(const char* text);
    QD_API_String& operator+=(char byte);
    QD_API_String& append(const char* bytes, int n);

    // Byte comparison of the NUL-terminated texts: the difference of the
    // first differing bytes (unsigned), 0 when equal.
    int compare(const QD_API_String& other) const;
    int compare(const char* text) const;
    static int compare(const char* text, const QD_API_String& s);

    // For the implementations: the core string behind the handle.
    const RString& impl_() const { return *string_; }
    explicit QD_API_String(const RString& text);

  private:
    template <int count>
    friend class QD_API_StringConstants;
    // A view of a string constant: the handle points at it and owns
    // nothing. Only QD_API_StringConstants makes one, in storage that is
    // never destroyed, so the constant is never freed; its views are const,
    // so never written. A copy of a view owns its own string, as any copy.
    struct View {};
    constexpr QD_API_String(View, const RString& constant);  // qd_api_stringconstants.h

    QD_API_Handle<RString> string_;
};

QD_API_String operator+(const QD_API_String& a, const QD_API_String& b);

#endif
