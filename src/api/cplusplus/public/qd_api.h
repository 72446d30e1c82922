#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_H

#include <cstdint>

#include "api/cplusplus/public/qd_api_operations.h"
#include "api/cplusplus/public/qd_api_records.h"
#include "common/utils/smartptr.h"

// The client API's reason (module 50001) for a connection that cannot be
// cloned.
enum { QD_API_ERR_NOT_CLONEABLE = 120 };

// The argument of QD_API::init.
struct QD_API_init_In {
    QD_API_String programPath;       // argv[0] as started
    QD_API_String messageDirectory;  // empty: the program's own directory
    QD_API_String clientVersion;     // the program's what-string
    int32_t debugLevel = -1;         // new verboseFlag; -1 leaves it
};

// The client API of the document server: one connection, seen as a set of
// operations that each take an input record and return an output record
// whose first field is the operation's error.
class QD_API {
  public:
    // Once per process, before the API is used: message formatting for
    // reason descriptions, the program name of error lines, the client
    // version text sent at identification, the debug level. Never an
    // error; a malformed what-string adds warning 50001/76.
    static QD_API_Error init(const QD_API_init_In& in);
    // The client version text the native protocol sends.
    static const char* clientVersion();

    // The operations of QD_API_OPERATIONS, in its order: the REQUIRED ones
    // pure, the DERIVED ones (insertDocument, insertCollection and
    // insertAnchor) built on insert.  clone, the OPTIONAL one, follows the
    // destructor.
#define QD_API_DECLARE_(name, kind) QD_API_DECLARE_##kind##_(name)
#define QD_API_DECLARE_REQUIRED_(name) virtual QD_API_SIGNATURE(name) = 0;
#define QD_API_DECLARE_DERIVED_(name) virtual QD_API_SIGNATURE(name);
#define QD_API_DECLARE_OPTIONAL_(name)
    QD_API_OPERATIONS(QD_API_DECLARE_)
#undef QD_API_DECLARE_
#undef QD_API_DECLARE_REQUIRED_
#undef QD_API_DECLARE_DERIVED_
#undef QD_API_DECLARE_OPTIONAL_

    virtual ~QD_API();
    // A new, independent connection to the same server as the user asked
    // for; a connection that cannot be cloned answers error
    // QD_API_ERR_NOT_CLONEABLE (quoting the user) and no connection.
    virtual QD_API_clone_Out clone(const QD_API_clone_In& in);
};

// Shares one connection between several users; deletes it with the last
// reference when it owns it.
class QD_APIHolder : public RefCountedMTSafe {
  public:
    QD_APIHolder(QD_API* api, bool owns) : owns(owns), api(api) {}
    ~QD_APIHolder() override;

    bool owns;
    QD_API* api;
};

using QD_APIHolderPtr = SmartPtr<QD_APIHolder>;

#endif
