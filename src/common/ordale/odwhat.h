#ifndef QD_COMMON_ORDALE_ODWHAT_H
#define QD_COMMON_ORDALE_ODWHAT_H

#include "common/utils/str.h"

// A what-string taken apart:
//   "@(#)[Quendle] [module] name<TAB> 1.23suffix [description] [authors]"
// The form may stand anywhere in the text; valid is false (and the seven
// fields empty) when it does not.
class ODWhat {
  public:
    explicit ODWhat(const RString& text);

    RString text;
    bool valid = false;
    RString product;
    RString module;
    RString name;
    RString version;
    RString versionSuffix;
    RString description;
    RString authors;
};

#endif
