#ifndef QD_API_CPLUSPLUS_PRIVATE_GET_OBJECT_H
#define QD_API_CPLUSPLUS_PRIVATE_GET_OBJECT_H

#include <cstdint>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "api/cplusplus/private/server_private.h"
#include "common/communication/odstub.h"
#include "common/ordale/objectid.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// Turning what a caller names into object ids, and fetching objects.
//
// Every operation returns an ErrorPrivate: no reasons on success; a failed
// native request gives one reason of source 1 whose code is the stub's
// state; the operations' own refusals are reasons of source 50001:
//
//   2       no object of that name, global id or root ("/" quoted for the root);
//           also a malformed global id text
//   94      a name holding key-query operators ("&&", "||", "&!") or a NUL,
//           which would change the query it goes into; nothing is sent
//   87..93  the server that holds a global id's object cannot be reached
//           (see remote_server_error)
//
// Selectors name the synthetic attributes a caller wants kept or computed:
// the access attributes (QD_EffectiveAccess, QD_ExtendedAccess, QD_UserLock,
// QD_SessionLock), which the server adds when asked, and the statistics
// QD_RealParentCount and QD_RealChildrenCount (collections only), counted
// anew on every request.
//
// Servers above protocol 735 are asked with the retrieve requests (with the
// access bit 2 when wanted); older ones with GETOBJECT / OBJECTBYIDQUERY and
// one statistics request per object for the access attributes.
//
// Verbose messages go to standard error while the verbose switch is on;
// statistics and cache traces to the debug category QD_API_ODCSP_CACHE.

// The id with all bits set: a resolution that failed.
constexpr uint32_t QD_NO_OBJECT_ID = 0xffffffffu;

// Reason codes of source 50001 used here.
enum {
    QD_API_NO_OBJECT = 2,
    QD_API_BAD_QUERY_NAME = 94,
    QD_API_SERVER_DOWN = 87,
    QD_API_SERVER_FORCED_DOWN = 88,
    QD_API_SERVER_NOT_IN_POOL = 89,
    QD_API_SERVER_UNKNOWN = 90,
    QD_API_SERVER_QUERY_FAILED = 91,
    QD_API_SERVER_AMBIGUOUS = 92,
    QD_API_SERVER_UNREADABLE = 93,
};

// The four access attribute names, and whether a selector holds one.
const SortedArray<RString>& access_attributes();
bool wants_access_attributes(const SortedArray<RString>& selector);

// Reads "0x" + 8 hex digits, a blank or '_', "0x" + 8 hex digits (exactly
// 21 characters; digits of either case, the x lower-case). False, and the
// outputs untouched, for anything else (null included).
bool parse_global_id(const char* text, uint32_t& high, uint32_t& low);

// "major.minor" read in base 10; a missing or unreadable part is 0, so "2"
// is 2.0, "1.08" is 1.8 and "1.2.3" is 1.2.
void split_version(const RString& version, int& major, int& minor);

// Resolves a name, a global id text or "" (the collection named "/") to an
// object id, then selects a version: "" none, "QD_VERSION_EXPERIMENTAL",
// "QD_VERSION_COMMITTED", "QD_VERSION_ACTUAL", "QD_VERSION_CURRENT" (the
// object itself when it has no versions: states 37 and 44), or a version
// number "major.minor". A name that several objects share resolves to the
// smallest id. When a global id cannot be mapped, id is QD_NO_OBJECT_ID and
// the error says why (never success).
ErrorPrivate get_objectid(OdStub& stub, const RString& text, ObjectID& id,
                          const RString& version = RString());

// The reasons 87-93 for the server whose IPv4 address is high (looked up as
// the object with "UServer=" and the dotted address); none when that server
// is up and in the pool.
ErrorPrivate remote_server_error(OdStub& stub, uint32_t high);

// One object's record (written again by Attributes::toRecord: TType first,
// then the attributes in name order) by name or id text and version.
ErrorPrivate get_object(QD_Server& server, const RString& text,
                        const SortedArray<RString>& selector, RString& record,
                        const RString& version = RString(), bool useCache = true);
// The same for a known id.
ErrorPrivate get_object(QD_Server& server, ObjectID id, const SortedArray<RString>& selector,
                        RString& record, bool useCache = true);

// The objects of an id list with one request, filtered by an object query
// when one is given. On return ids holds the ids of the returned objects, in
// the order of objects (ascending). flags are the retrieve flags; the access
// bit is added when the selector wants access attributes. When a statistics
// request fails, all objects stay in the result, from the failing one on
// without their statistics.
ErrorPrivate get_objects(QD_Server& server, ObjIdArray& ids, const RString& query,
                         const SortedArray<RString>& selector, QD_Private_ObjectField& objects,
                         uint32_t flags = 0, bool useCache = true);

// The server objects of the pool; none is success with an empty list.
ErrorPrivate get_servers(OdStub& stub, const SortedArray<RString>& selector,
                         QD_Private_ObjectField& objects);

#endif
