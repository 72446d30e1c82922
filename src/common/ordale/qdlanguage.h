#ifndef QD_COMMON_ORDALE_QDLANGUAGE_H
#define QD_COMMON_ORDALE_QDLANGUAGE_H

#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// A language as its two-letter ISO 639 code, or the empty language. The
// legacy codes "ge", "jp", "sp" and "kr" are read as "de", "ja", "es" and
// "ko"; a code that is not in the table gives the empty language.
class QDLanguage {
  public:
    QDLanguage() = default;
    QDLanguage(const char* text);
    QDLanguage(const RString& text) : QDLanguage(text.c_str()) {}

    const RString& code() const { return code_; }
    const char* c_str() const { return code_.c_str(); }
    bool isEmpty() const { return code_.length() == 0; }
    // The English name of the code; empty for the empty language.
    RString name() const;

    bool operator==(const QDLanguage& other) const { return code_ == other.code_; }
    bool operator!=(const QDLanguage& other) const { return !(code_ == other.code_); }
    bool operator<(const QDLanguage& other) const { return code_ < other.code_; }

    // Two characters whose standard code (legacy codes mapped) is known.
    static bool isValid(const char* text);
    // The same without the legacy mapping: "ge" is false, "de" true.
    static bool isISOCode(const char* text);
    // The standard code of a legacy code, the text itself otherwise.
    static RString canonical(const char* text);
    // The standard language of a language number 0 to 8 (Styrian is German);
    // the empty language for any other number.
    static QDLanguage predefined(int languageNumber);

  private:
    RString code_;
};

// A sorted set of languages, each once, read from lists of codes separated
// by blanks, tabs and commas; invalid codes are skipped.
class QDLanguageArray : public SortedArray<QDLanguage> {
  public:
    QDLanguageArray() = default;
    explicit QDLanguageArray(const char* text) { add(text); }

    void add(const char* text);
    void remove(const char* text);
    using SortedArray<QDLanguage>::contains;
    bool contains(const char* text) const { return contains(QDLanguage(text)); }
};

#endif
