/*
 * Files errors, warnings and messages with one current handler and passes them to registered
 * listeners. The static calls fill in a missing source and hand the entry to the handler's filing
 * methods, which store a typed copy if that kind is kept and then call the listeners. Success is
 * judged by a separate failed flag, not by the error list, so an error counts even when it is not
 * stored. Listeners run inside the filing call and may clear the reasons or change the
 * registrations meanwhile.
 */
#include "common/errorhandler/universalerrorhandler.h"

#include <algorithm>

#include "common/utils/qdassert.h"

namespace {

UniversalErrorHandler* current = nullptr;

// The entry with the caller's source and name when it has no source yet.
UniversalErrorEntry withSource(const UniversalErrorEntry& entry, int source,
                               const RString& sourceName) {
    UniversalErrorEntry copy(entry);
    // Source 0 counts as unset: with caller 12, an entry of source 0 becomes 12 and takes the
    // caller's name, while one of source 3 keeps both its own.
    if (copy.source() == 0) copy.setSource(source).setSourceName(sourceName);
    return copy;
}

}  // namespace

UniversalErrorHandler& UniversalErrorHandler::instance() {
    if (!current) current = new UniversalErrorHandler;
    return *current;
}

// Only the pointer changes: the earlier handler is not deleted here, and after null the next
// instance() creates a new one.
void UniversalErrorHandler::setInstance(UniversalErrorHandler* handler) {
    current = handler;
}

// The result is false even if a listener clears the error, so a caller can file and report failure
// in one return statement.
bool UniversalErrorHandler::error(const UniversalErrorEntry& entry, int source,
                                  const RString& sourceName) {
    instance().fileError(withSource(entry, source, sourceName));
    return false;
}

void UniversalErrorHandler::warning(const UniversalErrorEntry& entry, int source,
                                    const RString& sourceName) {
    instance().fileWarning(withSource(entry, source, sourceName));
}

void UniversalErrorHandler::notice(const UniversalErrorEntry& entry, int source,
                                   const RString& sourceName) {
    instance().fileMessage(withSource(entry, source, sourceName));
}

bool UniversalErrorHandler::trace(int source, const RString& sourceName) {
    instance().fileError(
        UniversalErrorEntry().setSource(source).setSourceName(sourceName).setUnrolled(true));
    return false;
}

bool UniversalErrorHandler::check(int source, const RString& sourceName) {
    if (!ok()) trace(source, sourceName);
    // Asked again because a listener called by trace() may have cleared the errors, which turns
    // the result to true.
    return ok();
}

bool UniversalErrorHandler::ok() {
    return !instance().failed;
}

// When no error is stored, out stays untouched; with keepErrors off that happens even while ok()
// is false.
bool UniversalErrorHandler::firstError(UniversalErrorEntry& out) {
    const UniversalError& errors = instance().errors;
    if (errors.count() == 0) return false;
    out = errors[0];
    return true;
}

bool UniversalErrorHandler::lastError(UniversalErrorEntry& out) {
    const UniversalError& errors = instance().errors;
    if (errors.count() == 0) return false;
    // Traces share this list, so after an error and a kept trace() this yields the trace record,
    // whose code is 0.
    out = errors[errors.count() - 1];
    return true;
}

bool UniversalErrorHandler::hasWarnings() {
    return instance().warnings.count() != 0;
}

bool UniversalErrorHandler::hasMessages() {
    return instance().messages.count() != 0;
}

// List and flag are reset together because ok() reads only the flag; allReasons still holds the
// errors afterwards.
void UniversalErrorHandler::clearErrors() {
    errors.clear();
    failed = false;
}

void UniversalErrorHandler::clear() {
    clearErrors();
    clearWarnings();
    clearMessages();
    clearAllReasons();
}

// The first registration for a source creates its array. Duplicates are kept, so a listener added
// twice is called twice.
template <class L>
void UniversalErrorHandler::addListener_(ListenerMap<L>& map, L* listener, int source) {
    map[source].push_back(listener);
}

// Takes out one registration, the earliest, so a listener added twice needs two removals; an
// unknown source or listener is ignored.
template <class L>
void UniversalErrorHandler::removeListener_(ListenerMap<L>& map, L* listener, int source) {
    auto entry = map.find(source);
    if (entry == map.end()) return;
    auto& listeners = entry->second;
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) listeners.erase(found);
    // Comes last, since listeners refers into the element erased here.
    if (listeners.empty()) map.erase(entry);
}

void UniversalErrorHandler::addHandler(ReasonListener* listener, int source) {
    QD_ASSERT(listener, "UniversalErrorHandler::addHandler(): listener is nil");
    addErrorListener(listener, source);
    addWarningListener(listener, source);
    addMessageListener(listener, source);
}

void UniversalErrorHandler::removeHandler(ReasonListener* listener, int source) {
    removeErrorListener(listener, source);
    removeWarningListener(listener, source);
    removeMessageListener(listener, source);
}

void UniversalErrorHandler::addErrorListener(ErrorListener* listener, int source) {
    addListener_(errorListeners_, listener, source);
}
void UniversalErrorHandler::addWarningListener(WarningListener* listener, int source) {
    addListener_(warningListeners_, listener, source);
}
void UniversalErrorHandler::addMessageListener(MessageListener* listener, int source) {
    addListener_(messageListeners_, listener, source);
}
void UniversalErrorHandler::removeErrorListener(ErrorListener* listener, int source) {
    removeListener_(errorListeners_, listener, source);
}
void UniversalErrorHandler::removeWarningListener(WarningListener* listener, int source) {
    removeListener_(warningListeners_, listener, source);
}
void UniversalErrorHandler::removeMessageListener(MessageListener* listener, int source) {
    removeListener_(messageListeners_, listener, source);
}

// Two passes: the listeners of the reason's own module, then those of module
// 0. Each pass walks a copy of the listener array, so listeners may register
// or remove listeners while they are called. Filing ends as soon as stop()
// says a listener has cleared the reasons.
template <class L, class Call, class Stop>
void UniversalErrorHandler::notify_(const ListenerMap<L>& map, const UniversalErrorEntry& entry,
                                    Call call, Stop stop) {
    for (int source : {entry.source(), 0}) {
        auto found = map.find(source);
        if (found == map.end()) continue;
        // A listener removed during this pass is still called from the copy, so it must stay alive
        // until the pass ends.
        std::vector<L*> listeners = found->second;
        for (L* listener : listeners) {
            call(listener);
            if (stop()) return;
        }
    }
}

UniversalErrorEntry UniversalErrorHandler::keep_(const UniversalErrorEntry& entry, int32_t type,
                                                 bool keep, UniversalError& kept) {
    UniversalErrorEntry copy(entry);
    copy.setType(type);
    if (keep) {
        // Stored twice, by kind and in overall filing order; the copy returned stays valid for
        // listeners that clear both lists.
        kept.append(copy);
        allReasons.append(copy);
    }
    return copy;
}

void UniversalErrorHandler::fileError(const UniversalErrorEntry& entry) {
    // Leaves before failed is set, so a dropped trace neither marks a failure nor reaches a
    // listener.
    if (entry.unrolled() && !keepTrace) return;
    const UniversalErrorEntry copy = keep_(entry, UniversalErrorEntry::ERROR, keepErrors, errors);
    // Must precede the listeners: the stop test below takes a false flag to mean that one of them
    // cleared the errors.
    failed = true;
    notify_(
        errorListeners_, copy,
        [&copy](ErrorListener* l) { copy.unrolled() ? l->trace(copy) : l->error(copy); },
        [this] { return !failed; });
}

// The failed flag is left alone, so warnings do not change what ok() returns.
void UniversalErrorHandler::fileWarning(const UniversalErrorEntry& entry) {
    const UniversalErrorEntry copy =
        keep_(entry, UniversalErrorEntry::WARNING, keepWarnings, warnings);
    notify_(
        warningListeners_, copy, [&copy](WarningListener* l) { l->warning(copy); },
        [this] { return warnings.count() == 0; });
}

void UniversalErrorHandler::fileMessage(const UniversalErrorEntry& entry) {
    const UniversalErrorEntry copy =
        keep_(entry, UniversalErrorEntry::MESSAGE, keepMessages, messages);
    notify_(
        messageListeners_, copy, [&copy](MessageListener* l) { l->message(copy); },
        [this] { return messages.count() == 0; });
}
