#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_LANGUAGESTRING_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_LANGUAGESTRING_H

#include "api/cplusplus/public/qd_api_string.h"

class QDLanguage;

// A text together with the language it is written in. The language is kept
// as its standard two-letter code; German reads back as the legacy "ge".
class QD_API_LanguageString {
  public:
    // English, empty text.
    QD_API_LanguageString();
    // An unknown code gives the empty language.
    QD_API_LanguageString(const QD_API_String& language, const QD_API_String& string);
    QD_API_LanguageString(const QD_API_LanguageString& other);
    ~QD_API_LanguageString();
    QD_API_LanguageString& operator=(const QD_API_LanguageString& other);

    QD_API_String language() const;
    QD_API_String string() const { return string_; }
    // False, and no change, for a code the language table does not know.
    bool setLanguage(const QD_API_String& code);
    bool setString(const QD_API_String& text);

    bool operator==(const QD_API_LanguageString& other) const;

  private:
    QD_API_Handle<QDLanguage> language_;
    QD_API_String string_;
};

#endif
