#ifndef QD_API_CPLUSPLUS_ODCSP_ODCSP_USEROPS_H
#define QD_API_CPLUSPLUS_ODCSP_ODCSP_USEROPS_H

// The work of the user, statistics, list, progress, lock and configuration
// operations of the native client API over one QD_Server, without the
// operation frame (trace lines, connection and option checks), which the
// QD_API_ODCSP methods put around them. Each returns the operation's error:
// no reasons on success.

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "api/cplusplus/private/server_private.h"
#include "common/server/attributes.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

class QD_API;

// Reason codes of source 50001 met here.
enum {
    QD_API_NOT_QDDAP = 1,      // a server at or below 740 has no directory request
    QD_API_QDSTAT_EMPTY = 22,  // the statistics replies were empty
    QD_API_DCSTAT_EMPTY = 23,
    QD_API_FTSTAT_EMPTY = 24,
    QD_API_DBSTAT_EMPTY = 25,
    QD_API_USERLIST_EMPTY = 26,
    QD_API_NO_USER_OBJECT = 29,  // (warning) the user object was built locally
};

// Servers above this protocol version speak the directory protocol.
constexpr int QD_QDDAP_MIN_EXCLUSIVE_VERSION = 740;

// user: the identification path (servers up to 740) from what the last
// identification left in the connection, and the directory path over api's
// own qddap operation. Warnings of the reads are part of the error.
ErrorPrivate identified_user(QD_Server& server, const SortedArray<RString>& selector,
                             QD_Private_Object& user);
ErrorPrivate directory_user(QD_API& api, const RString& userText,
                            const SortedArray<RString>& selector, QD_Private_Object& user);

// One statistics command ("odstat", "dcstat", "stat", "ftstat"); an empty
// reply is emptyCode, the in-band "request pending" answer a native error.
ErrorPrivate server_statistics(QD_Server& server, const char* command, int emptyCode,
                               const SortedArray<RString>& selector, QD_Private_Object& object);
// The connected users ("who l") with the sort parameters of the list.
ErrorPrivate connected_users(QD_Server& server, QD_Private_ObjectField& users);
// The servers of the pool with the sort parameters of the list.
ErrorPrivate pool_servers(QD_Server& server, const SortedArray<RString>& selector,
                          QD_Private_ObjectField& servers);

// Progress reports, named by the text form of their object id.
ErrorPrivate start_progress(QD_Server& server, RString& progressId);
ErrorPrivate end_progress(QD_Server& server, const RString& progressId);
ErrorPrivate set_progress(QD_Server& server, const RString& progressId, const Attributes& progress,
                          const ErrorPrivate& messages, const ErrorPrivate& errors);
// The error list of the status, when it carries one, is the result.
ErrorPrivate get_progress(QD_Server& server, const RString& progressId, QD_Private_Object& progress,
                          ErrorPrivate& messages);

// Lock and unlock of one object (plain, or with the get-and-lock pair) or
// of a tree filtered by a query. mode is checked by the caller.
enum { QD_LOCK_RECURSIVE = 1, QD_LOCK_GET_AND_LOCK = 2 };
ErrorPrivate lock_objects(QD_Server& server, const RString& identifier, int mode,
                          const RString& query, bool lock);

// Configurations.
enum class ConfigurationChange { Restore, Merge, Remove };
ErrorPrivate configuration_history(QD_Server& server, const RString& identifier,
                                   QD_Private_ObjectField& entries);
ErrorPrivate save_configuration(QD_Server& server, const RString& identifier,
                                const RString& version, const RString& comment,
                                const SortedArray<RString>& selector, bool progress,
                                QD_Private_Object& saved, RString& progressId);
// Restores, merges or removes one configuration of an object; with
// progress (never for a removal) the change is not waited for and
// progressId names its progress report.
ErrorPrivate change_configuration(QD_Server& server, ConfigurationChange change,
                                  const RString& identifier, const RString& version, bool progress,
                                  RString& progressId);

#endif
