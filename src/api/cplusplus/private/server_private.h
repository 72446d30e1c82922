#ifndef QD_API_CPLUSPLUS_PRIVATE_SERVER_PRIVATE_H
#define QD_API_CPLUSPLUS_PRIVATE_SERVER_PRIVATE_H

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/object_cache.h"
#include "common/communication/editstub.h"
#include "common/server/attributes.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// The native connection object behind one client API connection.
//
// It owns the EditStub through which every request goes and keeps the
// error of the connection attempt: when error_ holds an error, the client
// API operations return it unchanged and send nothing. The server's
// information is read once, on first use, from the command "stat"
// (languages, attribute types, custom and system indexes); the reply to
// "ftstat" (the full-text engine's description) is likewise asked for once.
//
// The object cache exists from construction but is used only while
// cacheEnabled_ is on, which nothing in the system sets: retrieval neither
// reads nor fills it otherwise, and clear() finds it empty.
//
// The members are public because the retrieval operations and the native
// client API read them directly (and the script classes that wrap an
// existing stub set stub_ after constructing without a connection).
class QD_Server {
  public:
    // Without a connection: stub_ stays empty until the creator sets it.
    QD_Server();
    // Connects (binary wanted, distributed, no compression). A failure
    // leaves error_ with one native reason whose code is the stub's state.
    QD_Server(const RString& host, int port);
    QD_Server(const QD_Server&) = delete;
    QD_Server& operator=(const QD_Server&) = delete;

    // The server's information (read once, see getinfos). Without a usable
    // connection: languages holds "en", customIdx is empty, typeInfo and
    // systemIdx hold the fixed entries.
    const SortedArray<RString>& languages();
    // Attribute name to type name ("LangKeyword", "NameKey", "Time",
    // "Integer", "Float" or a custom index's type). An attribute that is
    // both a custom index and a fixed one has both types; the values of an
    // entry are a set, so use attributeType() for the one that counts.
    const Attributes& typeInfo();
    const SortedArray<RString>& customIdx();
    const SortedArray<RString>& systemIdx();
    // The type that counts for an attribute: its custom index's type when
    // the server declares one, else the fixed type; "" when it has none.
    RString attributeType(const RString& name);
    // Reads the server information unless that was done before.
    void getinfos();
    // The reply to "ftstat", asked for once; empty without a connection.
    const RString& ftstat();

    EditStubPtr stub_;
    ErrorPrivate error_;
    bool cacheEnabled_ = false;
    QD_Private_API_CachePtr cache_;

  private:
    bool infoRead_ = false;
    SortedArray<RString> languages_;
    Attributes typeInfo_;
    Attributes customTypes_;
    SortedArray<RString> customIdx_;
    SortedArray<RString> systemIdx_;
    bool ftstatRead_ = false;
    RString ftstatText_;
};

#endif
