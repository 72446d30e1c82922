#ifndef QD_COMMON_ORDALE_ATTRIBUTENAMES_H
#define QD_COMMON_ORDALE_ATTRIBUTENAMES_H

#include <cstring>

#include "common/utils/str.h"

// The characters that separate words in index terms (tab and line feed are
// not among them).
extern const char WORD_DELIMITERS[];

// Calls visit(word) for every non-empty word of text split at runs of the
// word delimiters.
template <class Visit>
void forEachWord(const RString& text, Visit visit) {
    const char* p = text.c_str();
    const char* end = p + text.length();
    while (p < end) {
        p += std::strspn(p, WORD_DELIMITERS);
        size_t n = std::strcspn(p, WORD_DELIMITERS);
        if (n == 0) break;
        visit(RString(p, static_cast<int>(n)));
        p += n;
    }
}

// Shared attribute-name constants: rows of one table of constants over the
// literals, never freed.
extern const RString* NAME_ANCHOR;
extern const RString* NAME_LINK;
extern const RString* NAME_DOCUMENT;
extern const RString* NAME_USER;
extern const RString* NAME_GROUP;
extern const RString* NAME_SERVER;
extern const RString* NAME_OBJECTID;
extern const RString* NAME_SYSTEM;
extern const RString* NAME_ANONYMOUS;
extern const RString* NAME_TYPE;
extern const RString* NAME_DOCUMENTTYPE;
extern const RString* NAME_RIGHTS;
extern const RString* NAME_PARENT;
extern const RString* NAME_SUBDOCS;
extern const RString* NAME_TITLE;
extern const RString* NAME_DESCRIPTION;
extern const RString* NAME_HINT;
extern const RString* NAME_UNAME;
extern const RString* NAME_ACCOUNT;
extern const RString* NAME_PRICE;
extern const RString* NAME_UGROUP;
extern const RString* NAME_USERVER;
extern const RString* NAME_HOST;
extern const RString* NAME_PASSWD;
extern const RString* NAME_TIMECREATED;
extern const RString* NAME_TIMEMODIFIED;
extern const RString* NAME_REMOTEID;
extern const RString* NAME_REPL;
extern const RString* NAME_TIMEOPEN;
extern const RString* NAME_TIMEEXPIRE;
extern const RString* NAME_AUTHOR;
extern const RString* NAME_NAME;
extern const RString* NAME_LICENSE;
extern const RString* NAME_KEYWORD;
extern const RString* NAME_PATH;
extern const RString* NAME_SIZE;
extern const RString* SIZE_EQ;
extern const RString* NAME_EQ;
extern const RString* LICENSE_EQ;
extern const RString* HINT_EQ;
extern const RString* UNAME_EQ;
extern const RString* ACCOUNT_EQ;
extern const RString* PRICE_EQ;
extern const RString* UGROUP_EQ;
extern const RString* USERVER_EQ;
extern const RString* HOST_EQ;
extern const RString* GROUP_EQ;
extern const RString* SERVER_EQ;
extern const RString* PASSWD_EQ;
extern const RString* KEYWORD_EQ;

#endif
