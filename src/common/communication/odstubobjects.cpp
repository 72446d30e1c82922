// The native stub's requests that read objects and run queries, and those
// that insert, change, move, remove and lock objects.

#include <cstdio>
#include <iostream>

#include "common/communication/odobuffer.h"
#include "common/communication/odstub.h"
#include "common/communication/odstubcall.h"
#include "common/fulltext/common/ftdoclist.h"
#include "common/ordale/objrecord.h"
#include "common/utils/environ.h"
#include "common/utils/verbose.h"

namespace {

// State numbers that ftQuery_ sets by itself when it turns a query down before anything is sent.
// In those two cases the state comes from the client, not from a reply.
const int32_t SYNTAX_ERROR = 23;
const int32_t NO_COLLECTIONS = 6;

}  // namespace

// The text goes in as an argument to "%s", so a percent sign in it is printed and not read as a
// format.
void OdStub::trace_(const char* text) {
    QD_VERBOSE_LINE("%s", text);
}

// Cuts the reply's one joined text into count pieces by the reply's list of lengths and appends
// them to out, which is not cleared here. Exactly count entries are added whatever the lengths
// say, so entry i stays in step with id i. With the text "abcdefgh", lengths 3, 0, 9 and count 4,
// the pieces are "abc", "", "defgh" and "".
void OdStub::splitByLengths(const Request& reply, int count, RStringArray& out) {
    const int size = reply.text.length();
    int position = 0;
    for (int i = 0; i < count; ++i) {
        // An item beyond the end of the lengths counts as length 0 and so becomes an empty entry.
        const int32_t length = i < int(reply.lengths.size()) ? reply.lengths[size_t(i)] : 0;
        if (length <= 0 || position >= size) {
            out.append(RString());
            continue;
        }
        // The last piece is limited to what is left of the text: a length of 9 at position 3 of 8
        // characters takes 5. That keeps the read inside the text and brings position to size at
        // most.
        const int piece = length < size - position ? int(length) : size - position;
        out.append(RString(reply.text.c_str() + position, piece));
        position += piece;
    }
}

// Objects and locks -----------------------------------------------------

bool OdStub::objectRecord_(int32_t type, const ObjectID& id, RString& record,
                           const uint32_t* flags) {
    // The common path of the calls that fetch one record. flags is a pointer so that a word of 0
    // can be told from no word at all; when given, it goes out ahead of the id.
    Call call(*this, type);
    if (flags) call << OD_UL32(*flags);
    const OdReply answer = (call << id).reply();
    // Without a reply the caller's record keeps its old content. With one it is overwritten, even
    // if the reply reports failure, so callers must go by the result and not by the record.
    if (!answer) return false;
    record = answer->objectText;
    return answer->ok;
}

bool OdStub::GetObject(const ObjectID& id, RString& record) {
    return objectRecord_(OD_GETOBJECT, id, record, nullptr);
}

// The address of flags is passed, so the word goes out even when it is 0; GetObject passes null
// and sends the id alone.
bool OdStub::retrieveObject(const ObjectID& id, RString& record, uint32_t flags) {
    return objectRecord_(OD_RETRIEVE_OBJECT, id, record, &flags);
}

// Tells the watch, if there is one, that a lock is being asked for. It runs before the request is
// made, so each call needs lockAnswered_ afterwards to withdraw the notice if the lock was not
// granted.
void OdStub::lockGoesOut_(int32_t type, const ObjectID& id) {
    // Nothing goes out once the server is gone for good.
    if (lockWatch_ && state_ != OD_SERVER_NOT_RESPONDING) lockWatch_->locking(type, id);
}

// Second half of the pair with lockGoesOut_. A lock not granted, which includes a request that was
// never registered, is reported to the watch with the current state, except when that state means
// a lost server. A granted lock needs no further notice.
bool OdStub::lockAnswered_(int32_t type, const ObjectID& id, bool locked) {
    if (!locked && lockWatch_ && !isLostServerState(state_))
        lockWatch_->notLocked(type, id, state_);
    // The result is handed through unchanged, so the lock calls can wrap their request in this
    // call and return it in one statement.
    return locked;
}

// Tells the watch that a lock is given up. With a lost server nothing is reported, so the watch
// keeps its entry for the object.
void OdStub::unlockWentOut_(int32_t type, const ObjectID& id) {
    if (lockWatch_ && !isLostServerState(state_)) lockWatch_->unlocked(type, id);
}

bool OdStub::GetAndLock(const ObjectID& id, RString& record) {
    lockGoesOut_(OD_GETANDLOCK, id);
    // The request is an argument here, so it has been sent and answered before the body of
    // lockAnswered_ reads state_. The state passed to the watch is therefore the one this request
    // left behind.
    return lockAnswered_(OD_GETANDLOCK, id, objectRecord_(OD_GETANDLOCK, id, record, nullptr));
}

bool OdStub::lockVersion(const ObjectID& id, RString& record) {
    lockGoesOut_(OD_LOCK_VERSION, id);
    return lockAnswered_(OD_LOCK_VERSION, id, objectRecord_(OD_LOCK_VERSION, id, record, nullptr));
}

// Common path of the two unlocks that return nothing. What the server answers is not looked at:
// once the request was registered and sent, the watch is told of the unlock. An unregistered
// request ends early, and the watch hears nothing.
void OdStub::lateUnlock_(int32_t type, const ObjectID& id) {
    Call call(*this, type);
    if (!call.registered()) return;
    (call << id).send();
    // From 740 on the reply is waited for, which also takes it out of the stub; the temporary
    // OdReply then frees it. The watch is told only after the wait, so that unlockWentOut_ sees a
    // server lost in the meantime.
    if (version() >= 740) {
        call.wait();
        unlockWentOut_(type, id);
        return;
    }
    // Older servers' answers are dropped by the reader: nothing would ever
    // collect this registration, and up to 704 it would block the next
    // request of the type.
    delete remWaiting(call.number(), type);
    unlockWentOut_(type, id);
}

void OdStub::unlock(const ObjectID& id) {
    lateUnlock_(OD_UNLOCK, id);
}

void OdStub::unlockVersion(const ObjectID& id) {
    lateUnlock_(OD_UNLOCK_VERSION, id);
}

// Queries ---------------------------------------------------------------

bool OdStub::idsByQuery(const RString& query, ObjIdArray& ids) {
    // ids is emptied first, so an empty query gives true with no ids and sends nothing.
    ids.clear();
    if (query.isEmpty()) return true;
    return (Call(*this, OD_IDSBYQUERY) << query).ids(ids);
}

int OdStub::countByQuery(const RString& query, ObjIdArray& ids) {
    // The success flag is dropped and the count is simply what ended up in ids. A result of 0 can
    // mean no match, an empty query or a request that was not registered; callers that must tell
    // these apart need idsByQuery.
    idsByQuery(query, ids);
    return ids.count();
}

bool OdStub::idsByQueryColl(const RString& query, const ObjIdArray& scope, ObjIdArray& ids) {
    // An empty scope can match nothing, so it is answered here as a success without ids, just like
    // an empty query. Otherwise the scope goes out ahead of the query.
    if (query.isEmpty() || scope.count() == 0) {
        ids.clear();
        return true;
    }
    return (Call(*this, OD_IDSBYQUERYCOLL) << scope << query).ids(ids);
}

int OdStub::countByQueryColl(const RString& query, const ObjIdArray& scope, ObjIdArray& ids) {
    idsByQueryColl(query, scope, ids);
    return ids.count();
}

// Shared path of the calls that send a list of ids and get one text per id. ids is both input and
// output: it carries the ids asked for and comes back with the ids of the reply, which need not be
// the same. records is matched to the new ids, not to those sent.
bool OdStub::countedObjects_(int32_t type, ObjIdArray& ids, const RString* query,
                             RStringArray& records, uint32_t leading, bool cut) {
    // Nothing to ask for counts as success, and no request is made.
    if (ids.count() == 0) {
        records.clear();
        return true;
    }
    Call call(*this, type);
    // The stats request has no leading word; its body starts with the id list, and the value of
    // leading is ignored.
    if (type != OD_GETOBJECTSTATS) call << OD_UL32(leading);
    call << ids;
    // An empty query is left out of the body altogether, not sent as an empty text.
    if (query && !query->isEmpty()) call << *query;
    const OdReply answer = call.reply();
    records.clear();
    // Without a reply both lists come back empty, so the ids passed in are gone and a caller who
    // wants to retry must keep a copy.
    if (!answer) {
        ids.clear();
        return false;
    }
    // ids is replaced even if the reply reports failure. The split below counts by the reply's
    // ids, so records[i] belongs to ids[i]. If cut is false, records stays empty.
    ids = answer->ids;
    if (cut) splitByLengths(*answer, answer->ids.count(), records);
    return answer->ok;
}

bool OdStub::ObjectByIdQuery(ObjIdArray& ids, const RString& query, RStringArray& records,
                             bool flag) {
    trace_("OdStub::ObjectByIdQuery");
    // flag travels as the leading word, 1 or 0. Below version 7 the reply's text is not split: ids
    // is still filled, but records comes back empty.
    const bool ok =
        countedObjects_(OD_OBJECTBYIDQUERY, ids, &query, records, flag ? 1 : 0, version() >= 7);
    return ok;
}

bool OdStub::retrieveObjectsByQuery(ObjIdArray& ids, const RString& query, RStringArray& records,
                                    uint32_t flags) {
    trace_("OdStub::retrieveObjectsByQuery");
    return countedObjects_(OD_RETRIEVE_OBJECTS, ids, &query, records, flags, true);
}

bool OdStub::getObjectStats(ObjIdArray& ids, RStringArray& texts) {
    trace_("OdStub::getObjectStats");
    // The 0 only fills the parameter; countedObjects_ does not send a leading word for this type.
    return countedObjects_(OD_GETOBJECTSTATS, ids, nullptr, texts, 0, true);
}

// scope decides the request: null asks for OD_FTQUERY without a scope, a list asks for
// OD_FTQUERYCOLL with the list ahead of the query. A list that is given but empty is an error, not
// the same as null. The query is checked first, so with both empty the state is SYNTAX_ERROR.
bool OdStub::ftQuery_(const RString& query, const ObjIdArray* scope, FtDocList& list) {
    // Cleared before the checks, so each early return leaves an empty list instead of the hits of
    // an earlier query.
    list.clear();
    if (query.isEmpty()) {
        setState_(SYNTAX_ERROR);
        return false;
    }
    if (scope && scope->count() == 0) {
        setState_(NO_COLLECTIONS);
        return false;
    }
    const int32_t type = scope ? OD_FTQUERYCOLL : OD_FTQUERY;
    Call call(*this, type);
    if (scope) call << *scope;
    const OdReply answer = (call << query).reply();
    if (!answer) return false;
    // The list is taken over before ok is looked at, so it may hold entries although the result is
    // false.
    list = answer->ftList;
    return answer->ok;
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
    Call call(*this, type);
    // idsIfOk leaves its output alone for an unregistered request, so result is emptied here.
    // Otherwise a caller whose result is also its input would find its own list there and could
    // take it for the answer.
    if (!call.registered()) {
        result.clear();
        return false;
    }
    // A pointer again, so that request31First can send the word 0 while request33 sends none.
    if (leading) call << OD_UL32(*leading);
    return (call << first << second).idsIfOk(result);
}

bool OdStub::request31First(ObjIdArray& first, const ObjIdArray& second) {
    // If either list is empty the answer is an empty first and success, without a request.
    if (first.count() == 0 || second.count() == 0) {
        first.clear();
        return true;
    }
    const uint32_t leading = 0;
    // first is both the list to send and the place for the result, so the request reads from a
    // separate list while twoListRequest_ writes to first.
    const ObjIdArray sent = first;
    return twoListRequest_(OD_REQUEST31, &leading, sent, second, first);
}

// Sends the same request as request31First with the word 1 in place of 0, and the result lands in
// second. The lists keep their order on the wire: first, then second. Empty lists are not caught
// here and do go out.
bool OdStub::request31Second(const ObjIdArray& first, ObjIdArray& second) {
    const uint32_t leading = 1;
    const ObjIdArray sent = second;
    return twoListRequest_(OD_REQUEST31, &leading, first, sent, second);
}

// The result replaces first; second is only read. There is no leading word and no check for empty
// lists.
bool OdStub::request33(ObjIdArray& first, const ObjIdArray& second) {
    const ObjIdArray sent = first;
    return twoListRequest_(OD_REQUEST33, nullptr, sent, second, first);
}

// Looks the name up in its transliterated form and returns the first hit, in the order of the
// reply, that is a collection. Other objects may carry the same name, hence the test of each hit.
// Every test is a further request to the server. Without a match the result is a default ObjectID.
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
    // The result of GetObject is not tested; the record alone decides. It starts out empty and
    // stays so if no reply came.
    GetObject(id, record);
    RString type;
    return findValue(record, DOCUMENTTYPE_KEY, type) && type == COLLECTION_VALUE;
}

// Inserting, changing, moving, removing and locking ---------------------

bool OdStub::insertDocument(const RString& record, const ObjectID& parent, const RString& text,
                            ObjectID& newId) {
    Call call(*this, OD_INSERTDOC);
    call << parent << record;
    // The text is an optional third field: an empty one is not sent, and the body ends after the
    // record. newId is set only when the reply reports success.
    if (!text.isEmpty()) call << text;
    return call.id(newId);
}

bool OdStub::insertAnchor(const RString& record, const ObjectID& document, ObjectID& newId) {
    return (Call(*this, OD_INSERTANCHOR) << document << record).id(newId);
}

bool OdStub::insertCollection(const RString& record, const ObjectID& parent, ObjectID& newId) {
    return (Call(*this, OD_INSERTCOLL) << parent << record).id(newId);
}

bool OdStub::InsertObject(const RString& record, const RString& parameters, ObjectID& newId) {
    return (Call(*this, OD_INSERTOBJECT) << record << parameters).id(newId);
}

// All three texts go out even when empty, so the body always has the same number of fields, unlike
// that of insertDocument.
bool OdStub::changeDocument(const ObjectID& id, const RString& first, const RString& second,
                            const RString& third) {
    return (Call(*this, OD_CHANGEDOC) << id << first << second << third).ok();
}

bool OdStub::changeObject(const ObjectID& id, const RString& modify) {
    return (Call(*this, OD_CHANGEOBJECT) << id << modify).ok();
}

bool OdStub::changeObjectVersioned(const ObjectID& id, const RString& modify) {
    return (Call(*this, OD_CHANGEOBJECTVERSIONED) << id << modify).ok();
}

bool OdStub::request101(const ObjectID& id, const RString& text) {
    // Servers before 750 are not asked at all: the call fails here with OD_NOT_IMPLEMENTED as its
    // state.
    if (version() < 750) {
        state_ = OD_NOT_IMPLEMENTED;
        return false;
    }
    return (Call(*this, OD_REQUEST101) << id << text).ok();
}

// Moves (flag 1) or copies (flag 0) the ids from one collection to another. It uses send and wait
// separately, not ok(), so that the trace below is written between the two.
bool OdStub::moveCopy_(int32_t type, bool move, const ObjectID& from, const ObjectID& to,
                       const ObjIdArray& ids) {
    Call call(*this, type);
    // This must come before the rest: wait() gives nil for an unregistered request, and the last
    // line reads through its answer.
    if (!call.registered()) return false;
    // The count goes out unsigned here, unlike an id list's.
    call.flag(move) << from << to << OD_UL32(uint32_t(ids.count()));
    for (const ObjectID& id : ids) call << id;
    call.send();
    // Only the request for documents is traced, not the one for collections. As the trace comes
    // before the wait, it is on the error stream even while the server has not answered.
    if (verboseFlag && type == OD_MVCPDOCSCOLL) {
        RString text = "\nCall=MVCPDOCSCOLL\nmove=";
        text += move ? "1" : "0";
        text += "\nfrom=" + from.string() + "\nto=" + to.string() + "\nObjs=";
        for (const ObjectID& id : ids) text += id.string() + " ";
        std::cerr << text.c_str() << '\n' << std::endl;
    }
    return call.wait()->ok;
}

bool OdStub::moveCopyDocs(bool move, const ObjectID& from, const ObjectID& to,
                          const ObjIdArray& ids) {
    return moveCopy_(OD_MVCPDOCSCOLL, move, from, to, ids);
}

bool OdStub::moveCopyColls(bool move, const ObjectID& from, const ObjectID& to,
                           const ObjIdArray& ids) {
    return moveCopy_(OD_MVCPCOLLSCOLL, move, from, to, ids);
}

bool OdStub::deleteObject(const ObjectID& id) {
    return (Call(*this, OD_DELETEOBJECT) << id).ok();
}

// The watch is told before the request goes out and again if the lock is not granted, in the same
// order as in GetAndLock.
bool OdStub::lockObject(const ObjectID& id) {
    lockGoesOut_(OD_LOCKOBJECT, id);
    return lockAnswered_(OD_LOCKOBJECT, id, (Call(*this, OD_LOCKOBJECT) << id).ok());
}

bool OdStub::unlockObject(const ObjectID& id) {
    // A refused unlock leaves the lock where it was.
    const bool unlocked = (Call(*this, OD_UNLOCKOBJECT) << id).ok();
    // Here the reply counts, unlike in lateUnlock_: the watch drops the lock only when the server
    // confirmed the unlock.
    if (unlocked) unlockWentOut_(OD_UNLOCKOBJECT, id);
    return unlocked;
}

// Anchor builders -------------------------------------------------------

namespace {

// Appends one "name=value" line; name already includes the equals sign. "Title=" with "Home" adds
// "Title=Home" and a newline, while an empty value adds nothing, so optional fields can be passed
// without a check.
void addLine(RString& record, const char* name, const RString& value) {
    if (value.isEmpty()) return;
    record += name;
    record += value;
    record += "\n";
}

}  // namespace

// Builds the attribute lines of an anchor. title, keyword and linkType are left out when null and
// also when empty. Every record built starts with the type line and so is not empty, which lets
// the callers read an empty result as one thing only: there was no position.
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
    // An anchor without a creation time gets the one Environ::timeString gives at this moment.
    addLine(record, "TimeCreated=", created.isEmpty() ? Environ::timeString() : created);
    if (title) addLine(record, "Title=", *title);
    if (keyword) addLine(record, "Keyword=", *keyword);
    addLine(record, "Position=", position);
    if (linkType) addLine(record, "LinkType=", *linkType);
    return record;
}

// Writes a range as its two ends with a space between them. Equal ends are accepted; an end before
// the start, such as 5 to 3, gives an empty text. anchorRecord then returns an empty record, and
// the insert fails without a request.
RString OdStub::offsetPosition(const ObjectID& start, const ObjectID& end) {
    if (end.id() < start.id()) return RString();
    return start.string() + " " + end.string() + "\n";
}

// Sends a finished record through InsertObject, with the document and the hint as parameter lines.
// The Hint line is written even when hint is empty.
bool OdStub::insertDocAnchor(const RString& record, const ObjectID& document, ObjectID& newId,
                             const RString& hint) {
    return InsertObject(record, "Doc=" + document.string() + "\nHint=" + hint + "\n", newId);
}

// Works like the hint form, but the second parameter line names the destination object.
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
    // Without a position, or with a reversed range, the call ends here: nothing is sent, newId
    // keeps its value and state_ is not touched.
    if (record.isEmpty()) return false;
    return insertDocAnchor(record, document, newId, hint);
}

bool OdStub::insertDocAnchor(const ObjectID& document, const RString& author, const RString& rights,
                             const RString& expire, const RString& open, const RString& created,
                             const RString& position, const RString& hint, ObjectID& newId) {
    // An empty link type makes addLine skip the LinkType line, so this form needs no path of its
    // own.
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

// This overload takes as many arguments as the one with a position and a link type. Only the types
// of the seventh and eighth, ObjectID here and RString there, tell the two apart.
bool OdStub::insertDocAnchor(const ObjectID& document, const RString& author, const RString& rights,
                             const RString& expire, const RString& open, const RString& created,
                             const ObjectID& start, const ObjectID& end, const RString& hint,
                             ObjectID& newId) {
    return insertDocAnchor(document, author, rights, expire, open, created,
                           offsetPosition(start, end), hint, RString(), newId);
}

// The destination does not become part of the anchor's record; it travels in the parameter lines
// that the short form of insertDestAnchor adds.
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

// Again the argument types choose the overload: start and end are ids here, where the form of
// equal length has a position text and then the destination.
bool OdStub::insertDestAnchor(const ObjectID& document, const RString& author,
                              const RString& rights, const RString& expire, const RString& open,
                              const RString& created, const ObjectID& start, const ObjectID& end,
                              const ObjectID& destination, ObjectID& newId) {
    return insertDestAnchor(document, author, rights, expire, open, created,
                            offsetPosition(start, end), destination, RString(), newId);
}

// A source anchor carries a title and a keyword but no link type. It goes out by insertAnchor,
// with the document as a field of its own, and not by InsertObject with parameter lines.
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
    // The range becomes a position text, so a reversed one fails in the form above before any
    // request is made.
    return insertSrcAnchor(document, author, rights, expire, open, created, title, keyword,
                           offsetPosition(start, end), newId);
}
