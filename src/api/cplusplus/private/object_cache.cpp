/*
 * Answers object requests from three maps joined by the object id: text keys lead to an id, and
 * the id leads to the object and to the selector it was fetched with. Lookups by text end in
 * element_id, which decides whether the cached selector is enough, and removals by text end in
 * remove_id. insert removes old entries first, so keys of a replaced object do not linger. Object
 * and selector are entered and removed together.
 */
#include "api/cplusplus/private/object_cache.h"

#include "common/utils/verbose.h"

namespace {

const char* const CACHE = "QD_API_ODCSP_CACHE";

RString firstValue(const QD_Private_Object& object, const char* name) {
    RString value;
    object.value(RString(name), value);
    return value;
}

}  // namespace

// A global id text "1 2" becomes "1_2", so both spellings find the same entry.
RString QD_Private_API_Cache::key_(const RString& text) {
    RString key = text;
    key.replace(' ', '_');
    return key;
}

void QD_Private_API_Cache::insert(ObjectID id, const QD_Private_Object& object,
                                  const SortedArray<RString>& selector) {
    const RString remote = firstValue(object, "RemoteID");
    const RString goid = key_(firstValue(object, "GOid"));
    // Clears an object cached under another id with the same GOid. An object with a RemoteID does
    // not claim that key, so it leaves the holder of the GOid in place.
    if (remote.isEmpty()) {
        remove(goid);
    }
    // The id's own old entry goes in any case, so that names the object no
    // longer has stop finding it.
    remove_id(id);
    QD_TRACE(CACHE, "QD_Private_API_Cache::insert(): goid: " << goid.c_str()
                                                             << ", id: " << id.string().c_str()
                                                             << ", remoteid: " << remote.c_str());
    if (remote.isEmpty() && !goid.isEmpty()) idByText_.insert(goid, id);
    if (firstValue(object, "Serv").isEmpty()) {
        AttributeEntry names;
        if (object.attribute(RString("Name"), names))
            for (int i = 0; i < names.count(); ++i) idByText_.insert(names.value(i), id);
    }
    // Both maps must get the entry, since element_id compares a request with the selector stored
    // for the same id.
    objectById_.insert(id, object);
    selectorById_.insert(id, selector);
}

bool QD_Private_API_Cache::element(const RString& text, const SortedArray<RString>& selector,
                                   ObjectID& id, QD_Private_Object& object) const {
    QD_TRACE(CACHE, "QD_Private_API_Cache::element(): objid: " << text.c_str());
    const RString key = key_(text);
    int index = 0;
    if (!idByText_.find(key, index)) {
        QD_TRACE(CACHE, "QD_Private_API_Cache::element(): cache miss: objid: " << key.c_str());
        return false;
    }
    // The id is set before the selector is compared, so it may have changed even when the answer
    // is false.
    id = idByText_[index].value;
    return element_id(id, selector, object);
}

bool QD_Private_API_Cache::element_id(ObjectID id, const SortedArray<RString>& selector,
                                      QD_Private_Object& object) const {
    QD_TRACE(CACHE, "QD_Private_API_Cache::element_id(): id: " << id.string().c_str());
    int index = 0;
    if (!objectById_.find(id, index)) {
        QD_TRACE(CACHE,
                 "QD_Private_API_Cache::element_id(): cache miss: id: " << id.string().c_str());
        return false;
    }
    object = objectById_[index].value;
    // Whatever is left after the subtraction was asked for but not fetched. A request for Title,
    // Author and QD_RealParentCount is a hit if Title and Author were fetched; if only Title was,
    // Author remains and it is a miss.
    SortedArray<RString> missing = selector;
    if (selectorById_.find(id, index)) missing.subtract(selectorById_[index].value);
    missing.remove(RString("QD_RealParentCount"));
    missing.remove(RString("QD_RealChildrenCount"));
    if (missing.count() > 0) {
        QD_TRACE(CACHE, "QD_Private_API_Cache::element(): cache miss (wrong selector): id: "
                            << id.string().c_str());
        return false;
    }
    QD_TRACE(CACHE, "QD_Private_API_Cache::element(): cache hit: id: " << id.string().c_str());
    return true;
}

bool QD_Private_API_Cache::contains(ObjectID id, const SortedArray<RString>& selector) const {
    QD_Private_Object scratch;
    return element_id(id, selector, scratch);
}

void QD_Private_API_Cache::remove(const RString& text) {
    const RString key = key_(text);
    QD_TRACE(CACHE, "QD_Private_API_Cache::remove(): objid: " << key.c_str());
    int index = 0;
    // The text only finds the id; remove_id then drops the object's other keys as well.
    if (idByText_.find(key, index)) remove_id(idByText_[index].value);
}

void QD_Private_API_Cache::remove_id(ObjectID id) {
    QD_TRACE(CACHE, "QD_Private_API_Cache::remove_id(): id: " << id.string().c_str());
    int index = 0;
    if (!objectById_.find(id, index)) return;
    // The keys to drop are derived from the stored object, so they must be read before its entry
    // goes.
    const QD_Private_Object object = objectById_[index].value;
    // A text key is dropped only while it still names this id: another
    // object entered under the same name keeps its entry.
    auto dropKey = [this, id](const RString& text) {
        int at = 0;
        if (idByText_.find(text, at) && idByText_[at].value == id) idByText_.remove(text);
    };
    // insert made no such key for an object with a RemoteID; the id test in dropKey then spares a
    // key that belongs to another object.
    dropKey(key_(firstValue(object, "GOid")));
    // The same condition as in insert, so that names are looked for only where they were entered.
    if (firstValue(object, "Serv").isEmpty()) {
        AttributeEntry names;
        if (object.attribute(RString("Name"), names))
            for (int i = 0; i < names.count(); ++i) dropKey(names.value(i));
    }
    objectById_.remove(id);
    selectorById_.remove(id);
}

void QD_Private_API_Cache::clear() {
    idByText_.clear();
    objectById_.clear();
    selectorById_.clear();
}
