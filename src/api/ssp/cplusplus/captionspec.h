#ifndef QD_API_SSP_CPLUSPLUS_CAPTIONSPEC_H
#define QD_API_SSP_CPLUSPLUS_CAPTIONSPEC_H

#include "api/cplusplus/private/error_private.h"
#include "common/ordale/qdlanguage.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

// One human-readable caption in one language.
struct SSP_Caption {
    SSP_Caption() = default;
    SSP_Caption(const QDLanguage& language, const RString& text) : language(language), text(text) {}

    QDLanguage language;
    RString text;
};

// The captions of a parameter, member, method, class or allowed value: at
// most one per language, kept in the order of the language codes.
class SSP_CaptionSpec {
  public:
    // 50026/1 (quote: the language) when the language has a caption already;
    // the first caption stays.
    ErrorPrivate add(const SSP_Caption& caption);

    int count() const { return captions_.count(); }
    // False, out untouched, for an index outside 0..count()-1.
    bool element(int index, SSP_Caption& out) const;
    bool contains(const QDLanguage& language) const { return captions_.contains(language); }
    bool get(const QDLanguage& language, SSP_Caption& out) const;
    bool contains(int languageNumber) const;
    bool get(int languageNumber, SSP_Caption& out) const;

  private:
    SortedMap<QDLanguage, SSP_Caption> captions_;
};

#endif
