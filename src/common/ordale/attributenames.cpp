#include "common/ordale/attributenames.h"

#include "common/utils/constinit.h"

const char WORD_DELIMITERS[] = " .,\\;-():%?\"'!<>=@[]`|";

namespace {
#define ATTRIBUTE_NAMES(X)               \
    X(NAME_ANCHOR, "Anchor")             \
    X(NAME_LINK, "Link")                 \
    X(NAME_DOCUMENT, "Document")         \
    X(NAME_USER, "User")                 \
    X(NAME_GROUP, "Group")               \
    X(NAME_SERVER, "Server")             \
    X(NAME_OBJECTID, "ObjectID")         \
    X(NAME_SYSTEM, "system")             \
    X(NAME_ANONYMOUS, "anonymous")       \
    X(NAME_TYPE, "Type")                 \
    X(NAME_DOCUMENTTYPE, "DocumentType") \
    X(NAME_RIGHTS, "Rights")             \
    X(NAME_PARENT, "Parent")             \
    X(NAME_SUBDOCS, "Subdocs")           \
    X(NAME_TITLE, "Title")               \
    X(NAME_DESCRIPTION, "Description")   \
    X(NAME_HINT, "Hint")                 \
    X(NAME_UNAME, "UName")               \
    X(NAME_ACCOUNT, "Account")           \
    X(NAME_PRICE, "Price")               \
    X(NAME_UGROUP, "UGroup")             \
    X(NAME_USERVER, "UServer")           \
    X(NAME_HOST, "Host")                 \
    X(NAME_PASSWD, "Passwd")             \
    X(NAME_TIMECREATED, "TimeCreated")   \
    X(NAME_TIMEMODIFIED, "TimeModified") \
    X(NAME_REMOTEID, "RemoteID")         \
    X(NAME_REPL, "Repl")                 \
    X(NAME_TIMEOPEN, "TimeOpen")         \
    X(NAME_TIMEEXPIRE, "TimeExpire")     \
    X(NAME_AUTHOR, "Author")             \
    X(NAME_NAME, "Name")                 \
    X(NAME_LICENSE, "License")           \
    X(NAME_KEYWORD, "Keyword")           \
    X(NAME_PATH, "Path")                 \
    X(NAME_SIZE, "Size")                 \
    X(SIZE_EQ, "Size=")                  \
    X(NAME_EQ, "Name=")                  \
    X(LICENSE_EQ, "License=")            \
    X(HINT_EQ, "Hint=")                  \
    X(UNAME_EQ, "UName=")                \
    X(ACCOUNT_EQ, "Account=")            \
    X(PRICE_EQ, "Price=")                \
    X(UGROUP_EQ, "UGroup=")              \
    X(USERVER_EQ, "UServer=")            \
    X(HOST_EQ, "Host=")                  \
    X(GROUP_EQ, "Group=")                \
    X(SERVER_EQ, "Server=")              \
    X(PASSWD_EQ, "Passwd=")              \
    X(KEYWORD_EQ, "Keyword=")

#define NAME_INDEX(name, text) name##_INDEX,
enum : int { ATTRIBUTE_NAMES(NAME_INDEX) kCount };
#undef NAME_INDEX

#define NAME_TEXT(name, text) text,
constexpr const char* kTexts[kCount] = {ATTRIBUTE_NAMES(NAME_TEXT)};
#undef NAME_TEXT
QD_CONSTINIT const RStringConstants<kCount> kNames(kTexts);
}  // namespace

#define NAME_DEFINE(name, text) const RString* name = &kNames.at<name##_INDEX>();
ATTRIBUTE_NAMES(NAME_DEFINE)
#undef NAME_DEFINE
