/*
 * Runs an operation on the sub-collections and members that a collection walk lists, calling the
 * method of each one's own class. The walk passes the listed objects to prepareCollection or
 * execute, which read them as instances, call the method with the shared parameter list and add
 * the outcome to error_. DC_WalkGuard works beside them: it records per engine which collections
 * the running operation has entered, across the nested walks that those method calls start. That
 * record lasts until the outermost guard of the engine ends.
 */
#include "api/ssp/cplusplus/builtin_recursion.h"

#include <map>

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/server/recursivemoddel.h"
#include "common/utils/verbose.h"

namespace {

const char kRemoveTrace[] = "DEB_DC_REMOVE";

// What one engine's running operation has met. depth counts the living guards; the sets outlast an
// inner guard, so a collection reached again from a sibling is still known.
struct Walks {
    int depth = 0;
    std::set<std::string> walked;
    std::set<std::string> reported;
};

std::map<const DC_API_Private*, Walks>& walksByEngine() {
    static std::map<const DC_API_Private*, Walks> walks;
    return walks;
}

std::string goidOf(const QD_API_Object& object) {
    QD_API_String goid;
    object.value(dc_api_GOid, goid);
    return goid.string();
}

// The engine's instance call of a method on the instance's own class.
ErrorPrivate callMethod(DC_API_Private& engine, const SSP_Value_Ptr& instance,
                        const RString& method, SSP_ParametersPtr& parameters) {
    DC_MethodPtr called;
    return engine.call(RString(), instance, method, parameters, SSP_LanguageProps(), called);
}

// The sub-collections come listed with their "GOid" alone, which does not
// tell their class: such an object is fetched whole before it is read.
ErrorPrivate readListed(DC_API_Private& engine, const QD_API_Object& object,
                        SSP_Value_Ptr& instance) {
    // Only the presence of either attribute counts; the fetched value is not used.
    QD_API_Attribute known;
    if (object.attribute(dc_api_QD_DC_InstanceOf, known) ||
        object.attribute(dc_api_DocumentType, known))
        return engine.read(object, instance);
    return engine.read(RString(goidOf(object).c_str()), instance);
}

}  // namespace

DC_WalkGuard::DC_WalkGuard(const DC_API_Private& engine, const QD_API_String& collection)
    : engine_(&engine), collection_(collection) {
    Walks& walks = walksByEngine()[engine_];
    ++walks.depth;
    // With A holding B and B holding A, the guards for A and B are first; the next guard for A is
    // not, and sets report_. A further one for A finds it in reported and stays silent.
    first_ = walks.walked.insert(collection.string()).second;
    if (!first_) report_ = walks.reported.insert(collection.string()).second;
}

ErrorPrivate DC_WalkGuard::metAgain() const {
    if (!report_) return ErrorPrivate();
    return makeSingleError(RecursiveModDel::metAgainWarning(collection_.impl_()));
}

ErrorPrivate DC_WalkGuard::toldOnce(const DC_API_Private& engine, const ErrorPrivate& reasons) {
    // find() instead of operator[] makes no entry for an engine without a running operation. The
    // operation's guard must still be alive, or the record of what was reported is gone.
    const auto found = walksByEngine().find(&engine);
    if (found == walksByEngine().end() || found->second.reported.empty()) return reasons;
    ErrorPrivate kept;
    for (const UniversalErrorEntry& reason : reasons.reasons())
        if (!RecursiveModDel::isMetAgainWarning(reason)) kept.add(reason);
    return kept;
}

DC_WalkGuard::~DC_WalkGuard() {
    auto found = walksByEngine().find(engine_);
    // The last guard drops the entry, so the engine's next operation can walk the same collections
    // again.
    if (--found->second.depth == 0) walksByEngine().erase(found);
}

DC_ApiRecursion::DC_ApiRecursion(DC_API_Private& engine, const RString& operation,
                                 const SSP_ParametersPtr& parameters, const RString& objectQuery)
    : QD_RecursiveCallback(&engine.connection(), QD_API_String(objectQuery)),
      engine_(engine),
      method_(dc_qd_api_ + operation),
      parameters_(parameters) {}

void DC_ApiRecursion::callOn_(const QD_API_Object& object, bool skipCollections) {
    SSP_Value_Ptr instance;
    ErrorPrivate read = readListed(engine_, object, instance);
    // Added before the test, so reasons that are no error are kept too.
    error_.add(read);
    if (read.error()) return;
    QD_API_String type;
    // The type is taken from the instance, as the listed object may carry only its "GOid".
    instance.value()->object().value(dc_api_DocumentType, type);
    if (skipCollections && type.compare(dc_collection) == 0) return;
    error_.add(callMethod(engine_, instance, method_, parameters_));
}

// A sub-collection handles its own members in its own method.
int DC_ApiRecursion::prepareCollection(const QD_API_Object&, const QD_API_Object& sub) {
    callOn_(sub, false);
    return 1;
}

// Collections among the members had their call from prepareCollection.
int DC_ApiRecursion::execute(const QD_API_Object&, const QD_API_Object& member) {
    callOn_(member, true);
    return 0;
}

bool DC_ApiRecursion::handleError(const QD_API_Error& error) {
    error_.add(error.impl_());
    return true;
}

DC_RemoveRecursion::DC_RemoveRecursion(DC_API_Private& engine, const SSP_ParametersPtr& parameters,
                                       const RString& objectQuery)
    : QD_RecursiveCallback(&engine.connection(), QD_API_String(objectQuery)),
      engine_(engine),
      parameters_(parameters) {}

// The returned value is put back after the method call: with "A" in the list and "B" being
// emptied, the list holds "B" during the call and "A" again afterwards.
QD_API_String DC_RemoveRecursion::setParentIdentifier(const QD_API_String& identifier) {
    SSP_Value_String before;
    if (parameters_->contains(dc_parentidentifier)) {
        parameters_->getValue(dc_parentidentifier, before);
        parameters_->setValue(dc_parentidentifier, SSP_Value_String(identifier));
    } else {
        parameters_->insert(SSP_Variable(dc_parentidentifier, new SSP_Value_String(identifier)));
    }
    QD_TRACE(kRemoveTrace, "DC_RemoveRecursion::setParentIdentifier(): "
                               << before.value().c_str() << " -> " << identifier.string());
    return QD_API_String(before.value());
}

QD_API_String DC_RemoveRecursion::setParentIdentifier(const QD_API_Object& parent) {
    QD_API_String goid;
    parent.value(dc_api_GOid, goid);
    return setParentIdentifier(goid);
}

// A cluster is a collection and may match the object query too: it is
// listed twice, but removed once.
void DC_RemoveRecursion::removeFrom_(const QD_API_Object& parent, const QD_API_Object& object,
                                     bool isSub) {
    SSP_Value_Ptr instance;
    ErrorPrivate read = readListed(engine_, object, instance);
    error_.add(read);
    if (read.error()) return;
    const QD_API_String goid = instance.value()->goid();
    if (isSub) {
        QD_TRACE(kRemoveTrace,
                 "DC_RemoveRecursion::prepareCollection(): entering collection " << goid.string());
    } else {
        QD_TRACE(kRemoveTrace, "DC_RemoveRecursion::execute(): handling " << goid.string());
        // Leaves before handled_ is touched, so prepareCollection can still take this collection
        // if it is listed there later.
        if (instance.value()->classdef()->isa(dc_Collection)) return;
    }
    // Entered before the call, so a removal that fails is not tried a second time for the same
    // "GOid".
    if (!handled_.insert(goid.string()).second) return;
    if (!isSub)
        QD_TRACE(kRemoveTrace,
                 "DC_RemoveRecursion::execute(): calling remove on non-collection instance");
    const QD_API_String before = setParentIdentifier(parent);
    error_.add(callMethod(engine_, instance, dc_qd_api_remove, parameters_));
    // Runs after a failed call too, since the failure comes back as a value and the list is shared
    // with the caller.
    setParentIdentifier(before);
}

// The sub-collection's own qd_api_remove empties it when it loses its
// last parent.
int DC_RemoveRecursion::prepareCollection(const QD_API_Object& parent, const QD_API_Object& sub) {
    removeFrom_(parent, sub, true);
    return 1;
}

int DC_RemoveRecursion::execute(const QD_API_Object& parent, const QD_API_Object& member) {
    removeFrom_(parent, member, false);
    return 0;
}

bool DC_RemoveRecursion::handleError(const QD_API_Error& error) {
    error_.add(error.impl_());
    return true;
}
