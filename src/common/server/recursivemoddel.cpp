/*
 * Walks a tree of stored objects through the stub and either removes them or sends one request
 * (lock, unlock or change) for those that match a query. The entry points read the first record
 * with startRecord_ and hand it to removeFromParent or modifyWalk_, which recurse through
 * walkChildren_, so members are dealt with before the collection that holds them. One ModDelVisits
 * travels by reference through the recursion and stops cycles and repeats. A failed request
 * becomes a warning and the worker still returns true; a false passes up through each level and
 * ends the walk.
 */
#include "common/server/recursivemoddel.h"

#include <sstream>

#include "common/communication/odstub.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/ordale/objrecord.h"
#include "common/server/secretmask.h"
#include "common/server/stubreason.h"
#include "common/utils/verbose.h"

const char* const RecursiveModDel::SOURCE_NAME = "RecursiveModDel";

namespace {

const ReasonSource REASONS(RecursiveModDel::SOURCE, RecursiveModDel::SOURCE_NAME);

// A notice goes out before its request, a warning after one that failed. REMOVING is announced
// before the case is chosen, so either DELETE_FAILED or UNLINK_FAILED can follow it.
enum Code {
    CHANGING = 1,
    CHANGE_FAILED = 2,
    UNLINKING = 3,
    UNLINK_FAILED = 4,
    REMOVING = 5,
    DELETE_FAILED = 6,
    ANCHORS_LEFT = 7,
    LOCKING = 8,
    LOCK_FAILED = 9,
    UNLOCKING = 10,
    UNLOCK_FAILED = 11,
    NO_PARENT_GIVEN = 12,
    // The children or the parents of an object could not be read: the
    // object is left where it is.
    NOT_READ = 13,
    // A collection met again in the walk: its members are not walked again.
    MET_AGAIN = 14,
};

const RStringConstant ANCHOR("Anchor");
const RStringConstant COLLECTION("collection");

// One of the two fields is enough. A lock, unlock or change walk passes over such a record, while
// removal may look for another object to act on.
bool isRemote(const RString& record) {
    return !recordValue(record, "RemoteID=").isEmpty() || !recordValue(record, "Serv=").isEmpty();
}

// Adds to what the progress already holds, so each object has to use up exactly its span, on early
// exits too, for the total to come out right.
void advance(ModDelProgress* progress, float by) {
    if (progress != nullptr) progress->setValue(progress->value() + by, 1);
}

bool stopped(ModDelProgress* progress) {
    return progress != nullptr && progress->stopRequested();
}

bool traceOn() {
    Verbose& verbose = Verbose::instance();
    return !verbose.quiet() && verbose.isOn("SERVER_RECMODDEL", verboseFlag != 0);
}

void trace(const std::string& text) {
    if (traceOn()) Verbose::instance().writeLine(text.c_str());
}

std::string idText(const ObjectID& id) {
    return id.string().c_str();
}

std::string idsText(const ObjIdArray& ids) {
    std::string out;
    for (const ObjectID& id : ids) out += idText(id) + "\n";
    return out;
}

// The warning pair of a failed request: the stub's reason, then ours.
void requestFailed(OdStub& stub, int code, const RString& record) {
    stubWarning(stub.state());
    REASONS.warning(code, RecursiveModDel::objectText(record));
}

int ask(ModDelApprover* approver, const RString& record, const ObjectID& parent) {
    return approver == nullptr ? 1 : approver->approve(record, parent);
}

}  // namespace

// A title of "en:Report", a name of "r1" and a GOid of "g7" give "Report r1 g7". The mask runs
// last, over the joined text.
RString RecursiveModDel::objectText(const RString& record) {
    RString text = recordValue(record, "Title=").substring(3);
    text += " ";
    text += recordValue(record, "Name=");
    text += " ";
    text += recordValue(record, "GOid=");
    return maskSecrets(text);
}

UniversalErrorEntry RecursiveModDel::metAgainWarning(const RString& quote) {
    UniversalErrorEntry entry(MET_AGAIN, quote);
    entry.setSource(SOURCE).setSourceName(SOURCE_NAME).setType(UniversalErrorEntry::WARNING);
    return entry;
}

bool RecursiveModDel::isMetAgainWarning(const UniversalErrorEntry& reason) {
    return reason.source() == SOURCE && reason.code() == MET_AGAIN;
}

// The first meeting puts id in entered and returns true; the second puts it in reported and warns;
// from the third on the branch ends without a word. Callers must ask before they walk the members,
// or a collection that contains itself would recurse without end.
bool RecursiveModDel::enter_(const RString& record, const ObjectID& id, ModDelVisits& visits) {
    if (visits.entered.insert(id)) return true;
    if (visits.reported.insert(id)) REASONS.warning(MET_AGAIN, objectText(record));
    return false;
}

bool RecursiveModDel::startRecord_(OdStub& stub, const ObjectID& id, const RString& query,
                                   RString& record, bool& matched) {
    if (!stub.GetObject(id, record)) {
        stubError(stub.state());
        return false;
    }
    // The query is put to a set of one, so a record in the answer means that id matches. A query
    // that fails counts as no match and does not stop the operation.
    ObjIdArray one;
    one.insert(id);
    RStringArray records;
    matched = stub.ObjectByIdQuery(one, query, records, false) && records.count() > 0;
    return true;
}

bool RecursiveModDel::remove(OdStub& stub, const ObjectID& id, const ObjectID& parent,
                             const RString& query, bool deleteEverywhere, bool withAnchors,
                             ModDelProgress* progress, float span, ModDelHandler* handler) {
    RString record;
    bool matched = false;
    if (!startRecord_(stub, id, query, record, matched)) return false;
    ModDelVisits visits;
    removeFromParent(stub, record, query, matched, deleteEverywhere, withAnchors, parent, progress,
                     handler, span, visits);
    return true;
}

bool RecursiveModDel::lock(OdStub& stub, const ObjectID& id, const RString& query,
                           ModDelProgress* progress, float span, ModDelApprover* approver) {
    return modifyFrom_(stub, id, query, progress, span, approver, LOCKING, LOCK_FAILED,
                       [&](const ObjectID& object) { return stub.lockObject(object); });
}

bool RecursiveModDel::unlock(OdStub& stub, const ObjectID& id, const RString& query,
                             ModDelProgress* progress, float span, ModDelApprover* approver) {
    return modifyFrom_(stub, id, query, progress, span, approver, UNLOCKING, UNLOCK_FAILED,
                       [&](const ObjectID& object) { return stub.unlockObject(object); });
}

bool RecursiveModDel::change(OdStub& stub, const ObjectID& id, const RString& changeText,
                             const RString& query, ModDelProgress* progress, float span,
                             ModDelApprover* approver) {
    return modifyFrom_(
        stub, id, query, progress, span, approver, CHANGING, CHANGE_FAILED,
        [&](const ObjectID& object) { return stub.changeObject(object, changeText); });
}

bool RecursiveModDel::modifyFrom_(OdStub& stub, const ObjectID& id, const RString& query,
                                  ModDelProgress* progress, float span, ModDelApprover* approver,
                                  int notice, int warning, const Request& request) {
    RString record;
    bool matched = false;
    if (!startRecord_(stub, id, query, record, matched)) return false;
    ModDelVisits visits;
    modifyWalk_(stub, record, query, matched, progress, approver, span, visits, notice, warning,
                request);
    return UniversalErrorHandler::ok();
}

// All four reads must succeed before the first step runs, so no caller works on half a list. A
// true result alone does not mean that the members were walked: callers have to look at walked,
// and share is left untouched when it is false.
bool RecursiveModDel::walkChildren_(OdStub& stub, const ObjectID& id, const RString& query,
                                    ModDelProgress* progress, float span, float& share,
                                    bool& walked, const ChildStep& step) {
    walked = false;
    ObjIdArray matching;
    RStringArray matchingRecords;
    ObjIdArray others;
    RStringArray otherRecords;
    if (!stub.children(id, matching) ||
        !stub.ObjectByIdQuery(matching, query, matchingRecords, false) ||
        !stub.childList3(id, others))
        return true;
    others.subtract(matching);
    if (!stub.ObjectByIdQuery(others, RString(), otherRecords, false)) return true;
    walked = true;
    // One share goes to each child and the extra one to the object itself. With a span of 1, one
    // other and two matching records, the share is 1/4: three for the children, the last for the
    // caller to add. With no children it is the whole span.
    share = span / float(otherRecords.count() + matchingRecords.count() + 1);
    for (int i = 0; i < otherRecords.count(); ++i)
        if (!step(otherRecords[i], false, share) || stopped(progress)) return false;
    for (int i = 0; i < matchingRecords.count(); ++i)
        if (!step(matchingRecords[i], true, share) || stopped(progress)) return false;
    return true;
}

bool RecursiveModDel::modifyWalk_(OdStub& stub, const RString& record, const RString& query,
                                  bool matched, ModDelProgress* progress, ModDelApprover* approver,
                                  float span, ModDelVisits& visits, int notice, int warning,
                                  const Request& request) {
    ObjectID id;
    findObjectID(record, id);
    const bool collection = recordValue(record, "DocumentType=") == COLLECTION;
    // enter_ has a side effect, so it stands last: an object that was handled or is remote is
    // passed over without being marked as entered or reported.
    if (visits.handled.contains(id) || isRemote(record) ||
        (collection && !enter_(record, id, visits))) {
        advance(progress, span);
        return true;
    }
    float share = span;
    bool walked = false;
    const auto recurse = [&](const RString& child, bool childMatched, float childShare) {
        return modifyWalk_(stub, child, query, childMatched, progress, approver, childShare, visits,
                           notice, warning, request);
    };
    if (!walkChildren_(stub, id, query, progress, span, share, walked, recurse)) return false;
    if (!walked) {
        // Unread children leave part of the tree unknown, so the collection gets no request even
        // when it matches.
        if (collection) {
            requestFailed(stub, NOT_READ, record);
            advance(progress, span);
            return true;
        }
        // A document has no children to walk.
        share = span;
    }
    int answer = 1;
    if (matched) {
        REASONS.notice(notice, objectText(record));
        answer = ask(approver, record, ObjectID());
        if (answer == 1) {
            // A failed request leaves the object unmarked, so a document met again through another
            // collection is tried once more.
            if (request(id))
                visits.handled.insert(id);
            else
                requestFailed(stub, warning, record);
        }
    }
    advance(progress, share);
    return answer != 0;
}

// With two or more parents, a match and deleteEverywhere off, only the link to parent is cut and
// the members stay as they are. Otherwise the members of a collection are walked first, and then
// the object is deleted or unlinked. id names the object in messages and visits, while target,
// which can become another object, is the one the requests go to.
bool RecursiveModDel::removeFromParent(OdStub& stub, const RString& record, const RString& query,
                                       bool matched, bool deleteEverywhere, bool withAnchors,
                                       const ObjectID& parent, ModDelProgress* progress,
                                       ModDelHandler* handler, float span, ModDelVisits& visits) {
    ObjectID id;
    findObjectID(record, id);
    trace("recmoddel orignal id: " + idText(id));
    trace("recmoddel  remove it from original parent: " + idText(parent));
    // In a removal, handled holds deleted objects. One that was merely unlinked is left out, as it
    // may have to leave another parent later in the walk.
    if (visits.handled.contains(id)) {
        advance(progress, span);
        return true;
    }
    int answer = 1;
    ObjectID target = id;
    ObjIdArray parents;
    if (!stub.parents(target, parents)) {
        requestFailed(stub, NOT_READ, record);
        advance(progress, span);
        return true;
    }
    trace("recmoddel  found parents: \n" + idsText(parents));
    // This query serves the trace alone. It works on a copy, because parents decides the case
    // further down.
    if (traceOn()) {
        ObjIdArray copy = parents;
        RStringArray parentRecords;
        stub.ObjectByIdQuery(copy, RString(), parentRecords, false);
        std::string text;
        for (int i = 0; i < parentRecords.count(); ++i)
            text += maskSecrets(parentRecords[i]).c_str();
        trace("recmoddel fetched parents:\n" + text);
    }
    // A remote record whose parents do not include the given one is looked up by its RemoteID
    // value or, with a Serv field alone, by its own GOid. The first hit becomes target and its
    // parents replace those read before, so that the count below belongs to the object the
    // requests go to. Without a hit, id stays the target.
    if (isRemote(record) && !parents.contains(parent)) {
        trace("recmoddel this is a remoteID document: id" + idText(id));
        trace("recmoddel the parents are not okay");
        RString key("RemoteID=");
        RString remote = recordValue(record, "RemoteID=");
        if (!remote.isEmpty()) {
            trace("recmoddel it has a REMOTEID field");
        } else {
            trace("recmoddel it has a Serv field");
            remote = recordValue(record, "GOid=");
        }
        key += remote;
        ObjIdArray dummies;
        if (stub.idsByQuery(key, dummies) && dummies.count() > 0) {
            target = dummies[0];
            trace("recmoddel I found the dummy object: " + idText(target));
            trace("recmoddel orignal parent: " + idText(parent));
            ObjIdArray dummyParents;
            if (!stub.parents(target, dummyParents)) {
                requestFailed(stub, NOT_READ, record);
                advance(progress, span);
                return true;
            }
            parents = dummyParents;
            trace("recmoddel  parents: \n" + idsText(parents));
        }
    }
    const RString type = recordValue(record, "DocumentType=");
    // Example: a matching document lies in A and B, both walked, without deleteEverywhere. Met
    // below A it has two parents, skips this block and loses its link to A. Met below B it has one
    // parent left and enters this block, where it is unlinked from parents[0], which is B.
    if (parents.count() < 2 || deleteEverywhere || !matched) {
        float share = span;
        bool walkedChildren = false;
        if (type == COLLECTION) {
            if (!enter_(record, id, visits)) {
                advance(progress, span);
                return true;
            }
            bool walked = false;
            const bool goOn = walkChildren_(
                stub, target, query, progress, span, share, walked,
                [&](const RString& child, bool childMatched, float childShare) {
                    return removeFromParent(stub, child, query, childMatched, deleteEverywhere,
                                            withAnchors, id, progress, handler, childShare, visits);
                });
            if (!goOn) return false;
            if (!walked) {
                requestFailed(stub, NOT_READ, record);
                advance(progress, span);
                return true;
            }
            walkedChildren = true;
            // A collection that does not match is just a way to its members: it stays, and its own
            // share is still added.
            if (!matched) {
                advance(progress, share);
                return true;
            }
        }
        REASONS.notice(REMOVING, objectText(record));
        if (handler != nullptr)
            answer = ask(&handler->approver(), record, type == ANCHOR ? parent : ObjectID());
        if (answer == 1) {
            // The links go first, while target can still be asked for its anchors. If some remain,
            // a warning is given and the removal goes on.
            if (withAnchors && !removeAnchors(stub, target, handler))
                REASONS.warning(ANCHORS_LEFT, objectText(record));
            ObjIdArray alone;
            alone.insert(target);
            bool moved = false, deleted = false, isDelete = false;
            // The order of the cases matters. An anchor is unlinked even with deleteEverywhere,
            // because it is tested first. parents[0] is read only where the list cannot be empty,
            // since an object without parents has gone to the delete by then.
            if (type == ANCHOR) {
                trace("recmoddel unlinking anchor: " + idText(target));
                moved = stub.moveCopyDocs(true, ObjectID(), ObjectID(), alone);
            } else if (type == COLLECTION && parents.count() == 1 && !deleteEverywhere) {
                trace("recmoddel unlinking collection: " + idText(target));
                moved = stub.moveCopyColls(true, parents[0], ObjectID(), alone);
            } else if (parents.count() == 0 || deleteEverywhere) {
                trace("recmoddel deleting object: " + idText(target));
                isDelete = true;
                deleted = stub.deleteObject(target);
                // Marks id and not target, because id is what the test at the top looks for.
                if (deleted) visits.handled.insert(id);
            } else {
                trace("recmoddel unlinking document: " + idText(target));
                moved = stub.moveCopyDocs(true, parents[0], ObjectID(), alone);
            }
            if (isDelete) {
                if (deleted && handler != nullptr) handler->removed(id, ObjectID());
                if (!deleted) requestFailed(stub, DELETE_FAILED, record);
            } else {
                if (moved && handler != nullptr) handler->removed(id, parent);
                if (!moved) requestFailed(stub, UNLINK_FAILED, record);
            }
        }
        // After a walk the children have used their shares and one is left; otherwise the whole
        // span is still due.
        advance(progress, walkedChildren ? share : span);
        return answer != 0;
    }
    if (parent == ObjectID()) {
        REASONS.error(NO_PARENT_GIVEN, objectText(record));
        return false;
    }
    REASONS.notice(UNLINKING, objectText(record));
    if (handler != nullptr) answer = ask(&handler->approver(), record, parent);
    if (answer == 1) {
        trace("recmoddel unlinking: " + idText(id) + " from :" + idText(parent));
        ObjIdArray alone;
        alone.insert(target);
        const bool moved = type == COLLECTION ? stub.moveCopyColls(true, parent, ObjectID(), alone)
                                              : stub.moveCopyDocs(true, parent, ObjectID(), alone);
        if (moved && handler != nullptr) handler->removed(id, parent);
        if (!moved) requestFailed(stub, UNLINK_FAILED, record);
    }
    advance(progress, span);
    return answer != 0;
}

bool RecursiveModDel::removeAnchors(OdStub& stub, const ObjectID& id, ModDelHandler* handler) {
    // Turned false by a failed delete alone: ids and records that cannot be read are skipped and
    // leave the result as it was.
    bool ok = true;
    // Deletes the source anchors among the links that point at target.
    auto deleteLinksTo = [&](const ObjectID& target) {
        ObjIdArray sources;
        if (!stub.srcsOfDst(target, sources, 0)) return;
        for (const ObjectID& source : sources) {
            RString record;
            if (!stub.GetObject(source, record) || recordValue(record, "TAnchor=") != "Src")
                continue;
            if (stub.deleteObject(source)) {
                if (handler != nullptr) handler->removed(source, ObjectID());
            } else {
                ok = false;
            }
        }
    };
    deleteLinksTo(id);
    ObjIdArray own;
    if (!stub.anchors(id, own)) return ok;
    for (const ObjectID& anchor : own) {
        RString record;
        if (!stub.GetObject(anchor, record)) continue;
        const RString kind = recordValue(record, "TAnchor=");
        // An anchor of this kind is itself a target, so the links to it go. The others are taken
        // as links from the object, and their Dest field names where they lead.
        if (kind == "Dest") {
            deleteLinksTo(anchor);
            continue;
        }
        const ObjectID destination(recordValue(record, "Dest="));
        if (destination == ObjectID()) continue;
        ObjIdArray sources;
        // The one source must be this anchor. With a second link to the same destination the count
        // is 2 and the destination stays.
        if (!stub.srcsOfDst(destination, sources, 0) || sources.count() != 1 ||
            sources[0] != anchor)
            continue;
        // Only a destination that is really in no collection goes: parents
        // that cannot be read keep it.
        ObjIdArray parents;
        if (!stub.parents(destination, parents) || parents.count() != 0) continue;
        if (stub.deleteObject(destination)) {
            if (handler != nullptr) handler->removed(destination, ObjectID());
        } else {
            ok = false;
        }
    }
    return ok;
}
