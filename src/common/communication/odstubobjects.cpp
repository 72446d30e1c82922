// The native stub's requests that read objects and run queries, and those
// that insert, change, move, remove and lock objects.

#include <cstdio>
#include <iostream>

#include "common/communication/odobuffer.h"
#include "common/communication/odstub.h"
#include "common/fulltext/common/ftdoclist.h"
#include "common/ordale/objrecord.h"
#include "common/utils/environ.h"
#include "common/utils/verbose.h"

namespace {

enum : int32_t {
    GETOBJECT = 7,
    IDSBYQUERY = 9,
    IDSBYQUERYCOLL = 10,
    OBJECTBYIDQUERY = 11,
    INSERTDOC = 14,
    INSERTANCHOR = 15,
    INSERTCOLL = 17,
    MVCPDOCSCOLL = 22,
    MVCPCOLLSCOLL = 23,
    CHANGEOBJECT = 27,
    CHANGEDOC = 28,
    GETANDLOCK = 29,
    REQUEST31 = 31,
    INSERTOBJECT = 32,
    REQUEST33 = 33,
    FTQUERY = 34,
    FTQUERYCOLL = 35,
    DELETEOBJECT = 37,
    LOCKOBJECT = 47,
    UNLOCKOBJECT = 48,
    GETOBJECTSTATS = 49,
    CHANGEOBJECTVERSIONED = 59,
    RETRIEVE_OBJECT = 79,
    RETRIEVE_OBJECTS = 80,
    LOCK_VERSION = 83,
    REQUEST101 = 101,
};

const int32_t SYNTAX_ERROR = 23;
const int32_t NO_COLLECTIONS = 6;

}  // namespace

void OdStub::trace_(const char* text) {
    QD_VERBOSE_LINE("%s", text);
}

bool OdStub::begin_(int32_t type, int32_t& number) {
    number = ++requestCounter_;
    if (!newRequest_(number, type)) return false;
    encoder_->start(uint32_t(number), uint32_t(type));
    return true;
}

void OdStub::send_() {
    encoder_->send(*stream_);
    flush_();
}

bool OdStub::finishId_(int32_t number, int32_t type, ObjectID* out) {
    Request* answer = waitRequ(number, type);
    const bool ok = answer->ok;
    if (ok && out) *out = answer->id;
    delete answer;
    return ok;
}

bool OdStub::finishOk_(int32_t number, int32_t type) {
    return finishId_(number, type, nullptr);
}

void OdStub::splitByLengths(const Request& reply, int count, RStringArray& out) {
    const int size = reply.text.length();
    int position = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t length = i < int(reply.lengths.size()) ? reply.lengths[size_t(i)] : 0;
        if (length <= 0 || position >= size) {
            out.append(RString());
            continue;
        }
        const int piece = length < size - position ? int(length) : size - position;
        out.append(RString(reply.text.c_str() + position, piece));
        position += piece;
    }
}

// Objects and locks -----------------------------------------------------

bool OdStub::objectRecord_(int32_t type, const ObjectID& id, RString& record,
                           const uint32_t* flags) {
    int32_t number = 0;
    if (!begin_(type, number)) return false;
    if (flags) *encoder_ << OD_UL32(*flags);
    *encoder_ << id;
    send_();
    Request* answer = waitRequ(number, type);
    record = answer->objectText;
    const bool ok = answer->ok;
    delete answer;
    return ok;
}

bool OdStub::GetObject(const ObjectID& id, RString& record) {
    return objectRecord_(GETOBJECT, id, record, nullptr);
}

bool OdStub::retrieveObject(const ObjectID& id, RString& record, uint32_t flags) {
    return objectRecord_(RETRIEVE_OBJECT, id, record, &flags);
}

bool OdStub::GetAndLock(const ObjectID& id, RString& record) {
    return objectRecord_(GETANDLOCK, id, record, nullptr);
}

bool OdStub::lockVersion(const ObjectID& id, RString& record) {
    return objectRecord_(LOCK_VERSION, id, record, nullptr);
}

void OdStub::lateUnlock_(int32_t type, const ObjectID& id) {
    int32_t number = 0;
    if (!begin_(type, number)) return;
    *encoder_ << id;
    send_();
    if (version() >= 740) {
        delete waitRequ(number, type);
        return;
    }
    // Older servers' answers are dropped by the reader: nothing would ever
    // collect this registration, and up to 704 it would block the next
    // request of the type.
    Request* pending = remWaiting(number, type);
    delete pending;
}

void OdStub::unlock(const ObjectID& id) {
    lateUnlock_(OD_UNLOCK, id);
}

void OdStub::unlockVersion(const ObjectID& id) {
    lateUnlock_(OD_UNLOCK_VERSION, id);
}

// Queries ---------------------------------------------------------------

bool OdStub::idsByQuery(const RString& query, ObjIdArray& ids) {
    ids.clear();
    if (query.isEmpty()) return true;
    int32_t number = 0;
    if (!begin_(IDSBYQUERY, number)) return false;
    *encoder_ << query;
    send_();
    Request* answer = waitRequ(number, IDSBYQUERY);
    ids = answer->ids;
    const bool ok = answer->ok;
    delete answer;
    return ok;
}

int OdStub::countByQuery(const RString& query, ObjIdArray& ids) {
    idsByQuery(query, ids);
    return ids.count();
}

bool OdStub::idsByQueryColl(const RString& query, const ObjIdArray& scope, ObjIdArray& ids) {
    if (query.isEmpty() || scope.count() == 0) {
        ids.clear();
        return true;
    }
    int32_t number = 0;
    if (!begin_(IDSBYQUERYCOLL, number)) {
        ids.clear();
        return false;
    }
    *encoder_ << scope << query;
    send_();
    Request* answer = waitRequ(number, IDSBYQUERYCOLL);
    ids = answer->ids;
    const bool ok = answer->ok;
    delete answer;
    return ok;
}

int OdStub::countByQueryColl(const RString& query, const ObjIdArray& scope, ObjIdArray& ids) {
    idsByQueryColl(query, scope, ids);
    return ids.count();
}

bool OdStub::countedObjects_(int32_t type, ObjIdArray& ids, const RString* query,
                             RStringArray& records, uint32_t leading, bool cut) {
    if (ids.count() == 0) {
        records.clear();
        return true;
    }
    int32_t number = 0;
    if (!begin_(type, number)) {
        ids.clear();
        records.clear();
        return false;
    }
    if (type != GETOBJECTSTATS) *encoder_ << OD_UL32(leading);
    *encoder_ << ids;
    if (query && !query->isEmpty()) *encoder_ << *query;
    send_();
    Request* answer = waitRequ(number, type);
    ids = answer->ids;
    records.clear();
    if (cut) splitByLengths(*answer, answer->ids.count(), records);
    const bool ok = answer->ok;
    delete answer;
    return ok;
}

bool OdStub::ObjectByIdQuery(ObjIdArray& ids, const RString& query, RStringArray& records,
                             bool flag) {
    trace_("OdStub::ObjectByIdQuery");
    const bool ok =
        countedObjects_(OBJECTBYIDQUERY, ids, &query, records, flag ? 1 : 0, version() >= 7);
    return ok;
}

bool OdStub::retrieveObjectsByQuery(ObjIdArray& ids, const RString& query, RStringArray& records,
                                    uint32_t flags) {
    trace_("OdStub::retrieveObjectsByQuery");
    return countedObjects_(RETRIEVE_OBJECTS, ids, &query, records, flags, true);
}

bool OdStub::getObjectStats(ObjIdArray& ids, RStringArray& texts) {
    trace_("OdStub::getObjectStats");
    return countedObjects_(GETOBJECTSTATS, ids, nullptr, texts, 0, true);
}

bool OdStub::ftQuery_(const RString& query, const ObjIdArray* scope, FtDocList& list) {
    list.clear();
    if (query.isEmpty()) {
        setState_(SYNTAX_ERROR);
        return false;
    }
    if (scope && scope->count() == 0) {
        setState_(NO_COLLECTIONS);
        return false;
    }
    const int32_t type = scope ? FTQUERYCOLL : FTQUERY;
    int32_t number = 0;
    if (!begin_(type, number)) return false;
    if (scope) *encoder_ << *scope;
    *encoder_ << query;
    send_();
    Request* answer = waitRequ(number, type);
    list = answer->ftList;
    const bool ok = answer->ok;
    delete answer;
    return ok;
}

bool OdStub::GetObjByFtQuery(const RString& query, FtDocList& list) {
    return ftQuery_(query, nullptr, list);
}

bool OdStub::GetObjByFtQueryColl(const RString& query, const ObjIdArray& scope, FtDocList& list) {
    return ftQuery_(query, &scope, list);
}

// Sends two id lists (after a leading word when given) and hands the
// reply's ids to result, emptied once the reply is in.
bool OdStub::twoListRequest_(int32_t type, const uint32_t* leading, const ObjIdArray& first,
                             const ObjIdArray& second, ObjIdArray& result) {
    int32_t number = 0;
    if (!begin_(type, number)) {
        result.clear();
        return false;
    }
    if (leading) *encoder_ << OD_UL32(*leading);
    *encoder_ << first << second;
    send_();
    Request* answer = waitRequ(number, type);
    result.clear();
    const bool ok = answer->ok;
    if (ok) result = answer->ids;
    delete answer;
    return ok;
}

bool OdStub::request31First(ObjIdArray& first, const ObjIdArray& second) {
    if (first.count() == 0 || second.count() == 0) {
        first.clear();
        return true;
    }
    const uint32_t leading = 0;
    const ObjIdArray sent = first;
    return twoListRequest_(REQUEST31, &leading, sent, second, first);
}

bool OdStub::request31Second(const ObjIdArray& first, ObjIdArray& second) {
    const uint32_t leading = 1;
    const ObjIdArray sent = second;
    return twoListRequest_(REQUEST31, &leading, first, sent, second);
}

bool OdStub::request33(ObjIdArray& first, const ObjIdArray& second) {
    const ObjIdArray sent = first;
    return twoListRequest_(REQUEST33, nullptr, sent, second, first);
}

ObjectID OdStub::collectionByName(const RString& name) {
    RString key = name;
    key.transliterate();
    ObjIdArray ids;
    countByQuery(NAME_KEY + key, ids);
    for (const ObjectID& id : ids)
        if (isCollection(id)) return id;
    return ObjectID();
}

bool OdStub::isCollection(const ObjectID& id) {
    RString record;
    GetObject(id, record);
    RString type;
    return findValue(record, DOCUMENTTYPE_KEY, type) && type == COLLECTION_VALUE;
}

// Inserting, changing, moving, removing and locking ---------------------

bool OdStub::insertDocument(const RString& record, const ObjectID& parent, const RString& text,
                            ObjectID& newId) {
    int32_t number = 0;
    if (!begin_(INSERTDOC, number)) return false;
    *encoder_ << parent << record;
    if (!text.isEmpty()) *encoder_ << text;
    send_();
    return finishId_(number, INSERTDOC, &newId);
}

bool OdStub::insertAnchor(const RString& record, const ObjectID& document, ObjectID& newId) {
    int32_t number = 0;
    if (!begin_(INSERTANCHOR, number)) return false;
    *encoder_ << document << record;
    send_();
    return finishId_(number, INSERTANCHOR, &newId);
}

bool OdStub::insertCollection(const RString& record, const ObjectID& parent, ObjectID& newId) {
    int32_t number = 0;
    if (!begin_(INSERTCOLL, number)) return false;
    *encoder_ << parent << record;
    send_();
    return finishId_(number, INSERTCOLL, &newId);
}

bool OdStub::InsertObject(const RString& record, const RString& parameters, ObjectID& newId) {
    int32_t number = 0;
    if (!begin_(INSERTOBJECT, number)) return false;
    *encoder_ << record << parameters;
    send_();
    return finishId_(number, INSERTOBJECT, &newId);
}

bool OdStub::changeDocument(const ObjectID& id, const RString& first, const RString& second,
                            const RString& third) {
    int32_t number = 0;
    if (!begin_(CHANGEDOC, number)) return false;
    *encoder_ << id << first << second << third;
    send_();
    return finishOk_(number, CHANGEDOC);
}

bool OdStub::errorRequest_(int32_t type, const ObjectID& id, const RString* text) {
    int32_t number = 0;
    if (!begin_(type, number)) return false;
    *encoder_ << id;
    if (text) *encoder_ << *text;
    send_();
    return finishOk_(number, type);
}

bool OdStub::changeObject(const ObjectID& id, const RString& modify) {
    return errorRequest_(CHANGEOBJECT, id, &modify);
}

bool OdStub::changeObjectVersioned(const ObjectID& id, const RString& modify) {
    return errorRequest_(CHANGEOBJECTVERSIONED, id, &modify);
}

bool OdStub::request101(const ObjectID& id, const RString& text) {
    if (version() < 750) {
        state_ = OD_NOT_IMPLEMENTED;
        return false;
    }
    return errorRequest_(REQUEST101, id, &text);
}

bool OdStub::moveCopy_(int32_t type, bool move, const ObjectID& from, const ObjectID& to,
                       const ObjIdArray& ids) {
    int32_t number = 0;
    if (!begin_(type, number)) return false;
    // The count goes out unsigned here, unlike an id list's.
    *encoder_ << OD_UL32(move ? 1 : 0) << from << to << OD_UL32(uint32_t(ids.count()));
    for (const ObjectID& id : ids) *encoder_ << id;
    send_();
    if (verboseFlag && type == MVCPDOCSCOLL) {
        RString text = "\nCall=MVCPDOCSCOLL\nmove=";
        text += move ? "1" : "0";
        text += "\nfrom=" + from.string() + "\nto=" + to.string() + "\nObjs=";
        for (const ObjectID& id : ids) text += id.string() + " ";
        std::cerr << text.c_str() << '\n' << std::endl;
    }
    return finishOk_(number, type);
}

bool OdStub::moveCopyDocs(bool move, const ObjectID& from, const ObjectID& to,
                          const ObjIdArray& ids) {
    return moveCopy_(MVCPDOCSCOLL, move, from, to, ids);
}

bool OdStub::moveCopyColls(bool move, const ObjectID& from, const ObjectID& to,
                           const ObjIdArray& ids) {
    return moveCopy_(MVCPCOLLSCOLL, move, from, to, ids);
}

bool OdStub::deleteObject(const ObjectID& id) {
    return errorRequest_(DELETEOBJECT, id, nullptr);
}

bool OdStub::lockObject(const ObjectID& id) {
    return errorRequest_(LOCKOBJECT, id, nullptr);
}

bool OdStub::unlockObject(const ObjectID& id) {
    return errorRequest_(UNLOCKOBJECT, id, nullptr);
}

// Anchor builders -------------------------------------------------------

namespace {

void addLine(RString& record, const char* name, const RString& value) {
    if (value.isEmpty()) return;
    record += name;
    record += value;
    record += "\n";
}

}  // namespace

RString OdStub::anchorRecord(const RString& author, const RString& rights, const RString& expire,
                             const RString& open, const RString& created, const RString* title,
                             const RString* keyword, const RString& position,
                             const RString* linkType) {
    if (position.isEmpty()) return RString();
    RString record = "Type=Anchor\n";
    addLine(record, "Author=", author);
    addLine(record, "Rights=", rights);
    addLine(record, "TimeExpire=", expire);
    addLine(record, "TimeOpen=", open);
    addLine(record, "TimeCreated=", created.isEmpty() ? Environ::timeString() : created);
    if (title) addLine(record, "Title=", *title);
    if (keyword) addLine(record, "Keyword=", *keyword);
    addLine(record, "Position=", position);
    if (linkType) addLine(record, "LinkType=", *linkType);
    return record;
}

RString OdStub::offsetPosition(const ObjectID& start, const ObjectID& end) {
    if (end.id() < start.id()) return RString();
    return start.string() + " " + end.string() + "\n";
}

bool OdStub::insertDocAnchor(const RString& record, const ObjectID& document, ObjectID& newId,
                             const RString& hint) {
    return InsertObject(record, "Doc=" + document.string() + "\nHint=" + hint + "\n", newId);
}

bool OdStub::insertDestAnchor(const RString& record, const ObjectID& document, ObjectID& newId,
                              const ObjectID& destination) {
    return InsertObject(
        record, "Doc=" + document.string() + "\nDest=" + destination.string() + "\n", newId);
}

bool OdStub::insertDocAnchor(const ObjectID& document, const RString& author, const RString& rights,
                             const RString& expire, const RString& open, const RString& created,
                             const RString& position, const RString& hint, const RString& linkType,
                             ObjectID& newId) {
    const RString record =
        anchorRecord(author, rights, expire, open, created, nullptr, nullptr, position, &linkType);
    if (record.isEmpty()) return false;
    return insertDocAnchor(record, document, newId, hint);
}

bool OdStub::insertDocAnchor(const ObjectID& document, const RString& author, const RString& rights,
                             const RString& expire, const RString& open, const RString& created,
                             const RString& position, const RString& hint, ObjectID& newId) {
    return insertDocAnchor(document, author, rights, expire, open, created, position, hint,
                           RString(), newId);
}

bool OdStub::insertDocAnchor(const ObjectID& document, const RString& author, const RString& rights,
                             const RString& expire, const RString& open, const RString& created,
                             const ObjectID& start, const ObjectID& end, const RString& hint,
                             const RString& linkType, ObjectID& newId) {
    return insertDocAnchor(document, author, rights, expire, open, created,
                           offsetPosition(start, end), hint, linkType, newId);
}

bool OdStub::insertDocAnchor(const ObjectID& document, const RString& author, const RString& rights,
                             const RString& expire, const RString& open, const RString& created,
                             const ObjectID& start, const ObjectID& end, const RString& hint,
                             ObjectID& newId) {
    return insertDocAnchor(document, author, rights, expire, open, created,
                           offsetPosition(start, end), hint, RString(), newId);
}

bool OdStub::insertDestAnchor(const ObjectID& document, const RString& author,
                              const RString& rights, const RString& expire, const RString& open,
                              const RString& created, const RString& position,
                              const ObjectID& destination, const RString& linkType,
                              ObjectID& newId) {
    const RString record =
        anchorRecord(author, rights, expire, open, created, nullptr, nullptr, position, &linkType);
    if (record.isEmpty()) return false;
    return insertDestAnchor(record, document, newId, destination);
}

bool OdStub::insertDestAnchor(const ObjectID& document, const RString& author,
                              const RString& rights, const RString& expire, const RString& open,
                              const RString& created, const RString& position,
                              const ObjectID& destination, ObjectID& newId) {
    return insertDestAnchor(document, author, rights, expire, open, created, position, destination,
                            RString(), newId);
}

bool OdStub::insertDestAnchor(const ObjectID& document, const RString& author,
                              const RString& rights, const RString& expire, const RString& open,
                              const RString& created, const ObjectID& start, const ObjectID& end,
                              const ObjectID& destination, const RString& linkType,
                              ObjectID& newId) {
    return insertDestAnchor(document, author, rights, expire, open, created,
                            offsetPosition(start, end), destination, linkType, newId);
}

bool OdStub::insertDestAnchor(const ObjectID& document, const RString& author,
                              const RString& rights, const RString& expire, const RString& open,
                              const RString& created, const ObjectID& start, const ObjectID& end,
                              const ObjectID& destination, ObjectID& newId) {
    return insertDestAnchor(document, author, rights, expire, open, created,
                            offsetPosition(start, end), destination, RString(), newId);
}

bool OdStub::insertSrcAnchor(const ObjectID& document, const RString& author, const RString& rights,
                             const RString& expire, const RString& open, const RString& created,
                             const RString& title, const RString& keyword, const RString& position,
                             ObjectID& newId) {
    const RString record =
        anchorRecord(author, rights, expire, open, created, &title, &keyword, position, nullptr);
    if (record.isEmpty()) return false;
    return insertAnchor(record, document, newId);
}

bool OdStub::insertSrcAnchor(const ObjectID& document, const RString& author, const RString& rights,
                             const RString& expire, const RString& open, const RString& created,
                             const RString& title, const RString& keyword, const ObjectID& start,
                             const ObjectID& end, ObjectID& newId) {
    return insertSrcAnchor(document, author, rights, expire, open, created, title, keyword,
                           offsetPosition(start, end), newId);
}
