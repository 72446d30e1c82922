#ifndef QD_COMMON_COMMUNICATION_EDITCONST_H
#define QD_COMMON_COMMUNICATION_EDITCONST_H

#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// Constants shared by the record writers and readers of the stub, the link
// code and document assembly: the default language, the known language codes
// and attribute keys with their "=". Built once, on first use, and never
// freed, so the static constructors of any unit may use them.
class EditConst {
  public:
    static const RString& defaultLanguage();
    // 41 codes, sorted, each once.
    static const SortedArray<RString>& languages();
    static const RString& titleKey();
    static const RString& authorKey();
    static const RString& timeCreatedKey();
    static const RString& timeOpenKey();
    static const RString& timeExpireKey();
    static const RString& rightsKey();
    static const RString& parentKey();
    static const RString& keywordKey();
    static const RString& positionKey();
};

#endif
