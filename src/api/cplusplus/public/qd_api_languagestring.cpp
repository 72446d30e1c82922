#include "api/cplusplus/public/qd_api_languagestring.h"

#include "common/ordale/qdlanguage.h"

QD_API_LanguageString::QD_API_LanguageString() : language_(new QDLanguage("en")) {}

QD_API_LanguageString::QD_API_LanguageString(const QD_API_String& language,
                                             const QD_API_String& string)
    : language_(new QDLanguage(language.string())), string_(string) {}

QD_API_LanguageString::QD_API_LanguageString(const QD_API_LanguageString& other) = default;
QD_API_LanguageString::~QD_API_LanguageString() = default;
QD_API_LanguageString& QD_API_LanguageString::operator=(const QD_API_LanguageString& other) =
    default;

QD_API_String QD_API_LanguageString::language() const {
    // Callers of this interface have always seen German as "ge".
    if (language_->code() == "de") return QD_API_String("ge");
    return QD_API_String(language_->code());
}

bool QD_API_LanguageString::setLanguage(const QD_API_String& code) {
    if (!QDLanguage::isValid(code.string())) return false;
    *language_ = QDLanguage(code.string());
    return true;
}

bool QD_API_LanguageString::setString(const QD_API_String& text) {
    string_ = text;
    return true;
}

bool QD_API_LanguageString::operator==(const QD_API_LanguageString& other) const {
    return language_->code() == other.language_->code() && string_.compare(other.string_) == 0;
}
