#include "common/ordale/attributenames.h"

#include "common/ordale/indexterms.h"

const char WORD_DELIMITERS[] = " .,\\;-():%?\"'!<>=@[]`|";

const RString* NAME_ANCHOR;
const RString* NAME_LINK;
const RString* NAME_DOCUMENT;
const RString* NAME_USER;
const RString* NAME_GROUP;
const RString* NAME_SERVER;
const RString* NAME_OBJECTID;
const RString* NAME_SYSTEM;
const RString* NAME_ANONYMOUS;
const RString* NAME_TYPE;
const RString* NAME_DOCUMENTTYPE;
const RString* NAME_RIGHTS;
const RString* NAME_PARENT;
const RString* NAME_SUBDOCS;
const RString* NAME_TITLE;
const RString* NAME_DESCRIPTION;
const RString* NAME_HINT;
const RString* NAME_UNAME;
const RString* NAME_ACCOUNT;
const RString* NAME_PRICE;
const RString* NAME_UGROUP;
const RString* NAME_USERVER;
const RString* NAME_HOST;
const RString* NAME_PASSWD;
const RString* NAME_TIMECREATED;
const RString* NAME_TIMEMODIFIED;
const RString* NAME_REMOTEID;
const RString* NAME_REPL;
const RString* NAME_TIMEOPEN;
const RString* NAME_TIMEEXPIRE;
const RString* NAME_AUTHOR;
const RString* NAME_NAME;
const RString* NAME_LICENSE;
const RString* NAME_KEYWORD;
const RString* NAME_PATH;
const RString* NAME_SIZE;
const RString* SIZE_EQ;
const RString* NAME_EQ;
const RString* LICENSE_EQ;
const RString* HINT_EQ;
const RString* UNAME_EQ;
const RString* ACCOUNT_EQ;
const RString* PRICE_EQ;
const RString* UGROUP_EQ;
const RString* USERVER_EQ;
const RString* HOST_EQ;
const RString* GROUP_EQ;
const RString* SERVER_EQ;
const RString* PASSWD_EQ;
const RString* KEYWORD_EQ;

int AttributeNames_Initializer::users = 0;
int AttributeNames_Initializer::builds = 0;

AttributeNames_Initializer::AttributeNames_Initializer() {
    if (users++ == 0) AttributeNames_Init();
}

// The constants live until the process ends.
AttributeNames_Initializer::~AttributeNames_Initializer() {
    --users;
}

void AttributeNames_Init() {
    if (NAME_ANCHOR) return;
    ++AttributeNames_Initializer::builds;
    struct Constant {
        const RString** target;
        const char* text;
    };
    static const Constant CONSTANTS[] = {
        {&NAME_ANCHOR, "Anchor"},
        {&NAME_LINK, "Link"},
        {&NAME_DOCUMENT, "Document"},
        {&NAME_USER, "User"},
        {&NAME_GROUP, "Group"},
        {&NAME_SERVER, "Server"},
        {&NAME_OBJECTID, "ObjectID"},
        {&NAME_SYSTEM, "system"},
        {&NAME_ANONYMOUS, "anonymous"},
        {&NAME_TYPE, "Type"},
        {&NAME_DOCUMENTTYPE, "DocumentType"},
        {&NAME_RIGHTS, "Rights"},
        {&NAME_PARENT, "Parent"},
        {&NAME_SUBDOCS, "Subdocs"},
        {&NAME_TITLE, "Title"},
        {&NAME_DESCRIPTION, "Description"},
        {&NAME_HINT, "Hint"},
        {&NAME_UNAME, "UName"},
        {&NAME_ACCOUNT, "Account"},
        {&NAME_PRICE, "Price"},
        {&NAME_UGROUP, "UGroup"},
        {&NAME_USERVER, "UServer"},
        {&NAME_HOST, "Host"},
        {&NAME_PASSWD, "Passwd"},
        {&NAME_TIMECREATED, "TimeCreated"},
        {&NAME_TIMEMODIFIED, "TimeModified"},
        {&NAME_REMOTEID, "RemoteID"},
        {&NAME_REPL, "Repl"},
        {&NAME_TIMEOPEN, "TimeOpen"},
        {&NAME_TIMEEXPIRE, "TimeExpire"},
        {&NAME_AUTHOR, "Author"},
        {&NAME_NAME, "Name"},
        {&NAME_LICENSE, "License"},
        {&NAME_KEYWORD, "Keyword"},
        {&NAME_PATH, "Path"},
        {&NAME_SIZE, "Size"},
        {&SIZE_EQ, "Size="},
        {&NAME_EQ, "Name="},
        {&LICENSE_EQ, "License="},
        {&HINT_EQ, "Hint="},
        {&UNAME_EQ, "UName="},
        {&ACCOUNT_EQ, "Account="},
        {&PRICE_EQ, "Price="},
        {&UGROUP_EQ, "UGroup="},
        {&USERVER_EQ, "UServer="},
        {&HOST_EQ, "Host="},
        {&GROUP_EQ, "Group="},
        {&SERVER_EQ, "Server="},
        {&PASSWD_EQ, "Passwd="},
        {&KEYWORD_EQ, "Keyword="},
    };
    for (const Constant& c : CONSTANTS) *c.target = new RString(c.text);
    buildIndexRegistry_();
}
