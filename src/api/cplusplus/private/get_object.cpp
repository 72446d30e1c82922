#include "api/cplusplus/private/get_object.h"

#include <cstdio>

#include "common/communication/editstub.h"
#include "common/communication/oderror.h"
#include "common/ordale/objrecord.h"
#include "common/utils/nstr.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

namespace {

const char* const CACHE = "QD_API_ODCSP_CACHE";
const char* const PARENT_COUNT = "QD_RealParentCount";
const char* const CHILDREN_COUNT = "QD_RealChildrenCount";

// Protocol versions from which the retrieve requests and the retrieve
// flags of QD_RETRIEVE_OBJECTS exist.
const int RETRIEVE_METHOD_R5 = 736;
const int RETRIEVE_OBJECTS_FLAGS = 730;
const uint32_t ACCESS_FLAG = 2;

// The error of a request that failed: the stub's state as native code (a
// failure is never reported with the code 0 of success).
ErrorPrivate nativeFailure(const OdStub& stub) {
    return makeNativeError(stub.state() != 0 ? stub.state() : OD_UNDEFINED_ERROR);
}

bool wants(const SortedArray<RString>& selector, const char* name) {
    return selector.contains(RString(name));
}

void replaceCount(QD_Private_Object& object, const char* name, long count) {
    object.remove(RString(name));
    object.insert(AttributeEntry(RString(name), decimal_text(count)));
}

// Adds the statistics attributes that the selector names from a
// GETOBJECTSTATS text.
void insertSelected(QD_Private_Object& object, const RString& stats,
                    const SortedArray<RString>& selector) {
    const Attributes found = Attributes::parse(stats);
    for (int i = 0; i < found.count(); ++i)
        if (selector.contains(found.entry(i).name())) object.insert(found.entry(i));
}

RString idsText(const ObjIdArray& ids) {
    RString text;
    for (int i = 0; i < ids.count(); ++i) {
        if (i > 0) text += " ";
        text += ids[i].string();
    }
    return text;
}

RString dottedAddress(uint32_t high) {
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (high >> 24) & 0xff, (high >> 16) & 0xff,
                  (high >> 8) & 0xff, high & 0xff);
    return RString(text);
}

// A failed mapping: the reasons of remote_server_error, and the mapping's
// own failure when those find nothing wrong with the server, so that the
// caller never mistakes the all-ones id for an object. A server lost at the
// mapping, or while the remote server is looked up, is said as such: the
// caller ends its work there rather than taking it for a refusal.
ErrorPrivate mappingFailed(OdStub& stub, uint32_t high, ObjectID& id) {
    const int mapState = stub.state() != 0 ? stub.state() : OD_UNDEFINED_ERROR;
    id = ObjectID(QD_NO_OBJECT_ID);
    if (isLostServerState(mapState)) return makeNativeError(mapState);
    ErrorPrivate error = remote_server_error(stub, high);
    if (isLostServerState(stub.state()))
        error.add(makeNativeError(stub.state()));
    else if (!error.error())
        error.add(makeNativeError(mapState));
    return error;
}

ErrorPrivate selectVersion(OdStub& stub, const RString& version, ObjectID& id) {
    if (version.isEmpty()) return ErrorPrivate();
    ObjectID selected;
    bool ok;
    bool current = false;
    if (version == "QD_VERSION_EXPERIMENTAL") {
        ok = stub.getExperimentalVersion(id, selected);
    } else if (version == "QD_VERSION_COMMITTED") {
        ok = stub.getCommittedVersion(id, selected);
    } else if (version == "QD_VERSION_ACTUAL") {
        ok = stub.getActualVersion(id, selected);
    } else if (version == "QD_VERSION_CURRENT") {
        ok = stub.getActualVersion(id, selected);
        current = true;
    } else {
        int major = 0;
        int minor = 0;
        split_version(version, major, minor);
        ok = stub.getVersion(id, major, minor, selected);
    }
    if (ok && stub.state() == 0) {
        id = selected;
        return ErrorPrivate();
    }
    // The current version of an object without versions is the object.
    if (current && (stub.state() == OD_NOT_IMPLEMENTED || stub.state() == 44))
        return ErrorPrivate();
    return nativeFailure(stub);
}

// Statistics of one object; false with the stub's state on a failed request.
bool addStatistics(OdStub& stub, ObjectID id, const SortedArray<RString>& selector,
                   QD_Private_Object& object, bool dropNullChild) {
    if (wants(selector, PARENT_COUNT)) {
        QD_TRACE(CACHE, "getting parents");
        ObjIdArray parents;
        if (!stub.parents(id, parents)) return false;
        parents.remove(ObjectID());
        replaceCount(object, PARENT_COUNT, parents.count());
        QD_TRACE(CACHE, "QD_RealParentCount=" << parents.count());
    }
    RString type;
    if (wants(selector, CHILDREN_COUNT) && object.value(RString("DocumentType"), type) &&
        type == "collection") {
        QD_TRACE(CACHE, "getting children");
        ObjIdArray children;
        if (!stub.children(id, children)) return false;
        if (dropNullChild) children.remove(ObjectID());
        replaceCount(object, CHILDREN_COUNT, children.count());
        QD_TRACE(CACHE, "QD_RealChildrenCount=" << children.count());
    }
    return true;
}

}  // namespace

const SortedArray<RString>& access_attributes() {
    static const SortedArray<RString>* names = [] {
        auto* set = new SortedArray<RString>;
        for (const char* name :
             {"QD_EffectiveAccess", "QD_ExtendedAccess", "QD_UserLock", "QD_SessionLock"})
            set->insert(RString(name));
        return set;
    }();
    return *names;
}

bool wants_access_attributes(const SortedArray<RString>& selector) {
    for (const RString& name : access_attributes())
        if (selector.contains(name)) return true;
    return false;
}

bool parse_global_id(const char* text, uint32_t& high, uint32_t& low) {
    if (!text) return false;
    int length = 0;
    while (length <= 21 && text[length]) ++length;
    if (length != 21) return false;
    auto half = [text](int start, uint32_t& out) {
        if (text[start] != '0' || text[start + 1] != 'x') return false;
        uint32_t value = 0;
        for (int i = start + 2; i < start + 10; ++i) {
            const char c = text[i];
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return false;
            }
            value = (value << 4) | uint32_t(digit);
        }
        out = value;
        return true;
    };
    uint32_t first = 0;
    uint32_t second = 0;
    if (!half(0, first) || (text[10] != ' ' && text[10] != '_') || !half(11, second)) return false;
    high = first;
    low = second;
    return true;
}

void split_version(const RString& version, int& major, int& minor) {
    int position = 0;
    RString majorText;
    RString minorText;
    if (version.nextToken(position, '.', majorText) && position < version.length())
        minorText = version.substring(position + 1);
    major = NString(majorText).toInt(10);
    minor = NString(minorText).toInt(10);
}

ErrorPrivate get_objectid(OdStub& stub, const RString& text, ObjectID& id, const RString& version) {
    QD_VERBOSE_TEXT("get_objectid(): name or id: " + text);
    ObjIdArray ids;
    const bool globalId = text.length() >= 2 && text[0] == '0' && text[1] == 'x';
    if (!globalId && !isPlainQueryValue(text)) {
        QD_VERBOSE_TEXT("get_objectid(): name holds query operators: " + text);
        return makeApiError(QD_API_BAD_QUERY_NAME, text);
    }
    if (text.isEmpty() || !globalId) {
        const RString query = text.isEmpty() ? RString("Name=/") : "Name=" + text;
        if (!stub.idsByQuery(query, ids) || stub.state() != 0) {
            QD_VERBOSE_TEXT("get_objectid(): OdStub::getObjByQuery() failed: " +
                            decimal_text(stub.state()));
            return nativeFailure(stub);
        }
        if (!text.isEmpty() && ids.count() > 0) {
            RString record;
            if (!stub.GetObject(ids[0], record)) {
                // Without the record neither a remote stand-in nor the
                // version can be checked: that is a failure, not the
                // unversioned object.
                QD_VERBOSE_TEXT("get_objectid(): OdStub::GetObject() failed: " +
                                decimal_text(stub.state()));
                return nativeFailure(stub);
            }
            RString remote;
            uint32_t high = 0;
            uint32_t low = 0;
            if (findValue(record, "RemoteID=", remote) &&
                parse_global_id(remote.c_str(), high, low)) {
                stub.mapId(high, low);
                if (stub.state() != 0) {
                    QD_VERBOSE_TEXT("get_objectid(): OdStub::mapId() failed: " +
                                    decimal_text(stub.state()));
                    return mappingFailed(stub, high, id);
                }
            }
        }
    } else {
        uint32_t high = 0;
        uint32_t low = 0;
        if (!parse_global_id(text.c_str(), high, low)) {
            QD_VERBOSE_TEXT("get_objectid(): bad name");
        } else {
            const ObjectID mapped = stub.mapId(high, low);
            if (stub.state() != 0) {
                QD_VERBOSE_TEXT("get_objectid(): OdStub::mapId() failed: " +
                                decimal_text(stub.state()));
                return mappingFailed(stub, high, id);
            }
            id = mapped;
            return selectVersion(stub, version, id);
        }
    }
    if (ids.count() == 0) {
        QD_VERBOSE_TEXT("get_objectid(): no object returned");
        return makeApiError(QD_API_NO_OBJECT, text.isEmpty() ? RString("/") : text);
    }
    id = ids[0];
    return selectVersion(stub, version, id);
}

ErrorPrivate remote_server_error(OdStub& stub, uint32_t high) {
    const RString address = dottedAddress(high);
    RString display = address;
    ErrorPrivate error;
    ObjIdArray ids;
    if (!stub.idsByQuery("UServer=" + address, ids) || stub.state() != 0) {
        error.add(makeApiReason(QD_API_SERVER_QUERY_FAILED));
        return error;
    }
    if (ids.count() == 0) {
        error.add(makeApiReason(QD_API_SERVER_UNKNOWN, address));
        return error;
    }
    if (ids.count() > 1) {
        error.add(makeApiReason(QD_API_SERVER_AMBIGUOUS));
        return error;
    }
    RString record;
    if (!stub.retrieveObject(ids[0], record, 0)) {
        error.add(makeApiReason(QD_API_SERVER_UNREADABLE));
        return error;
    }
    RString value;
    if (findValue(record, "OHName=", value) && !value.isEmpty()) display = value;
    RString state;
    RString scope;
    findValue(record, "QD_ServerState=", state);
    findValue(record, "QD_PoolScope=", scope);
    if (!state.isEmpty() && state != "UP") {
        const int code = state == "DOWN"          ? QD_API_SERVER_DOWN
                         : state == "FORCED_DOWN" ? QD_API_SERVER_FORCED_DOWN
                                                  : QD_API_SERVER_AMBIGUOUS;
        error.add(makeApiReason(code, display));
    }
    if (!scope.isEmpty() && scope != "ENABLED")
        error.add(makeApiReason(QD_API_SERVER_NOT_IN_POOL, display));
    return error;
}

ErrorPrivate get_object(QD_Server& server, ObjectID id, const SortedArray<RString>& selector,
                        RString& record, bool useCache) {
    OdStub& stub = *server.stub_;
    QD_Private_Object object;
    const bool cached =
        useCache && server.cacheEnabled_ && server.cache_->element_id(id, selector, object);
    if (!cached) {
        RString text;
        if (stub.version() >= RETRIEVE_METHOD_R5) {
            QD_VERBOSE_TEXT("get_object() (by id, RETRIEVE METHOD R5)");
            if (!stub.retrieveObject(id, text,
                                     wants_access_attributes(selector) ? ACCESS_FLAG : 0)) {
                QD_VERBOSE_TEXT("get_object(): OdStub::retrieveObject() failed: " +
                                decimal_text(stub.state()));
                return nativeFailure(stub);
            }
            object = QD_Private_Object(text, true);
        } else {
            QD_VERBOSE_TEXT("get_object() (by id)");
            if (!stub.GetObject(id, text)) {
                QD_VERBOSE_TEXT("get_object(): OdStub::GetObject() failed: " +
                                decimal_text(stub.state()));
                return nativeFailure(stub);
            }
            object = QD_Private_Object(text, true);
            if (wants_access_attributes(selector)) {
                ObjIdArray one;
                one.insert(id);
                RStringArray stats;
                if (!stub.getObjectStats(one, stats) || stats.count() == 0) {
                    QD_VERBOSE_TEXT("get_object(): failed getting stats for ID " + id.string());
                    return nativeFailure(stub);
                }
                insertSelected(object, stats[0], selector);
            }
        }
        if (server.cacheEnabled_) server.cache_->insert(id, object, selector);
    }
    // Statistics are counted now, never taken from the cache; the null
    // parent is no collection.
    if (!addStatistics(stub, id, selector, object, false)) return nativeFailure(stub);
    record = object.attributes().toRecord();
    return ErrorPrivate();
}

ErrorPrivate get_object(QD_Server& server, const RString& text,
                        const SortedArray<RString>& selector, RString& record,
                        const RString& version, bool useCache) {
    QD_VERBOSE_TEXT("get_object() (by name or id)");
    const bool statistics = wants(selector, PARENT_COUNT) || wants(selector, CHILDREN_COUNT);
    ObjectID id;
    if (useCache && server.cacheEnabled_ && version.isEmpty()) {
        QD_Private_Object object;
        if (server.cache_->element(text, selector, id, object)) {
            if (!statistics) {
                record = object.attributes().toRecord();
                return ErrorPrivate();
            }
            return get_object(server, id, selector, record, false);
        }
    }
    ErrorPrivate error = get_objectid(*server.stub_, text, id, version);
    if (error.error()) return error;
    if (useCache && server.cacheEnabled_ && !version.isEmpty() && !statistics) {
        QD_Private_Object object;
        if (server.cache_->element_id(id, selector, object)) {
            record = object.attributes().toRecord();
            return ErrorPrivate();
        }
    }
    return get_object(server, id, selector, record, false);
}

ErrorPrivate get_objects(QD_Server& server, ObjIdArray& ids, const RString& query,
                         const SortedArray<RString>& selector, QD_Private_ObjectField& objects,
                         uint32_t flags, bool useCache) {
    OdStub& stub = *server.stub_;
    objects.objects.clear();
    ObjIdArray cachedIds;
    ObjIdArray getIds;
    if (query.isEmpty() && useCache && server.cacheEnabled_) {
        for (const ObjectID& id : ids)
            (server.cache_->contains(id, selector) ? cachedIds : getIds).insert(id);
    } else {
        getIds = ids;
    }
    QD_TRACE(CACHE, "cached_ids.count(): " << cachedIds.count());
    QD_TRACE(CACHE, "cached_ids: " << idsText(cachedIds).c_str());
    QD_TRACE(CACHE, "get_ids.count(): " << getIds.count());
    QD_TRACE(CACHE, "get_ids: " << idsText(getIds).c_str());

    RStringArray records;
    if (getIds.count() > 0) {
        const bool access = wants_access_attributes(selector);
        bool ok;
        bool byIdQuery = false;
        if (stub.version() >= RETRIEVE_METHOD_R5) {
            QD_VERBOSE_TEXT("get_objects(): RETRIEVE METHOD R5");
            ok = stub.retrieveObjectsByQuery(getIds, query, records,
                                             access ? flags | ACCESS_FLAG : flags);
        } else {
            QD_VERBOSE_TEXT("get_objects(): old method");
            if (stub.version() >= RETRIEVE_OBJECTS_FLAGS) {
                ok = stub.retrieveObjectsByQuery(getIds, query, records, flags);
            } else {
                ok = stub.ObjectByIdQuery(getIds, query, records, false);
                byIdQuery = true;
            }
        }
        if (!ok) return nativeFailure(stub);
        if (byIdQuery && access) {
            for (int i = 0; i < getIds.count() && i < records.count(); ++i) {
                QD_Private_Object object(records[i], selector);
                ObjIdArray one;
                one.insert(getIds[i]);
                RStringArray stats;
                if (!stub.getObjectStats(one, stats) || stats.count() == 0) {
                    QD_VERBOSE_TEXT("get_objects(): failed getting stats for object:\n" +
                                    records[i] + "\n");
                    return nativeFailure(stub);
                }
                insertSelected(object, stats[0], selector);
                records[i] = object.attributes().toRecord();
            }
        }
    } else {
        getIds.clear();
    }

    // Both lists ascend: merge them, the answered id first on a tie.
    ids.clear();
    const int answered = getIds.count() < records.count() ? getIds.count() : records.count();
    int c = 0;
    int g = 0;
    while (c < cachedIds.count() || g < answered) {
        const bool takeAnswered =
            g < answered && (c >= cachedIds.count() || getIds[g].id() <= cachedIds[c].id());
        if (takeAnswered) {
            const ObjectID id = getIds[g];
            ids.append(id);
            objects.objects.append(QD_Private_Object(records[g], selector));
            if (server.cacheEnabled_)
                server.cache_->insert(id, QD_Private_Object(records[g], true), selector);
            ++g;
        } else {
            const ObjectID id = cachedIds[c];
            QD_Private_Object object;
            server.cache_->element_id(id, selector, object);
            ids.append(id);
            objects.objects.append(object);
            ++c;
        }
    }

    if (wants(selector, PARENT_COUNT) || wants(selector, CHILDREN_COUNT)) {
        for (int i = 0; i < objects.objects.count(); ++i)
            if (!addStatistics(stub, ids[i], selector, objects.objects[i], true))
                return nativeFailure(stub);
    }
    return ErrorPrivate();
}

ErrorPrivate get_servers(OdStub& stub, const SortedArray<RString>& selector,
                         QD_Private_ObjectField& objects) {
    objects.objects.clear();
    QD_VERBOSE_TEXT("get_servers()");
    RStringArray records;
    if (!stub.getServerList(records)) return nativeFailure(stub);
    if (records.count() == 0) QD_VERBOSE_TEXT("get_servers(): no server objects found");
    for (int i = 0; i < records.count(); ++i)
        objects.objects.append(QD_Private_Object(records[i], selector));
    return ErrorPrivate();
}
