// Base's remove: members of a collection that loses its last parent go
// first, a physical removal of a collection with members is refused, and
// the parents are told before and after.

#include <cstdlib>
#include <string>

#include "api/ssp/cplusplus/builtin_base_api.h"
#include "api/ssp/cplusplus/builtin_recursion.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/dc_ptr_utils.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_REMOVE";
enum { kModule = 70022 };

// A decimal count; false for an empty or malformed text.
bool readCount(const QD_API_String& text, long& count) {
    // Given an empty text, strtol leaves end at the start, where *end is '\0', so without this
    // test an empty count would pass as 0.
    if (text.length() == 0) return false;
    char* end = nullptr;
    count = std::strtol(text.string(), &end, 10);
    // The whole text has to be used up: "12" gives 12, "12x" stops at the x and fails. The count
    // is written in either case, so callers look at it only after true.
    return end != nullptr && *end == '\0';
}

// The result of value() is dropped, so callers judge by the text alone: execute_ takes an empty
// parent count as the sign to ask the server.
QD_API_String attributeOf(const QD_API_Object& object, const QD_API_String& name) {
    QD_API_String value;
    object.value(name, value);
    return value;
}

// The attribute as the server has it now.
QD_API_String fetchedAttribute(DC_API_Private& context, const DC_Ptr& instance,
                               const QD_API_String& name, ErrorPrivate* failure) {
    QD_API_object_In in;
    in.objectIdentifier = instance.goid();
    in.attributeSelector.insert(name);
    const QD_API_object_Out out = context.connection().object(in);
    // A failed request gives an empty text. Its reasons reach the caller only through failure; a
    // null failure means that the caller can do without the value.
    if (out.error.error()) {
        if (failure != nullptr) failure->add(out.error.impl_());
        return QD_API_String();
    }
    return attributeOf(out.object, name);
}

// Calls the parent's own notification method, so a subclass's override gets its turn. The list
// carries the mode "remove" and the child's attribute object; pre chooses between the method for
// before the removal and the one for after it.
ErrorPrivate notifyRemoveChild(DC_API_Private& context, const SSP_Value_Ptr& parent,
                               const DC_Ptr& child, bool pre) {
    SSP_ParametersPtr list = new SSP_Parameters;
    list->insert(SSP_Variable(dc_mode, new SSP_Value_String("remove")));
    list->insert(SSP_Variable(dc_object, new SSP_Value_QD_API_Object(child.object())));
    DC_MethodPtr called;
    return context.call(RString(), parent,
                        pre ? dc_qd_notify_pre_removeChild : dc_qd_notify_post_removeChild, list,
                        SSP_LanguageProps(), called);
}

ErrorPrivate notifyRemoveChildByObject(DC_API_Private& context, const QD_API_Object& parent,
                                       const DC_Ptr& child, bool pre) {
    SSP_Value_Ptr instance;
    // The parents listing gives plain attribute objects, but a method call needs an instance, so
    // the parent is read by its GOid first. If that fails, this parent is not notified.
    const ErrorPrivate read = context.read(attributeOf(parent, dc_api_GOid).impl_(), instance);
    if (read.error()) return read;
    return notifyRemoveChild(context, instance, child, pre);
}

// The members the collection has now, after its walk. A count that cannot
// be learnt is an error: a collection is never removed with members left.
ErrorPrivate childrenCount(DC_API_Private& context, const DC_Ptr& instance, long& count) {
    ErrorPrivate failure;
    const QD_API_String counted =
        fetchedAttribute(context, instance, dc_api_QD_RealChildrenCount, &failure);
    // Only a failed request ends here. An answer without a usable count goes on to the listing
    // below, which counts the members themselves.
    if (failure.error()) return failure;
    if (readCount(counted, count)) return failure;
    QD_API_children_In in;
    in.objectIdentifier = instance.goid();
    const QD_API_children_Out out = context.connection().children(in);
    if (out.error.error()) return out.error.impl_();
    count = out.objects.count();
    return failure;
}

}  // namespace

// The steps depend on their order: the parent is read before anything changes, the walk over the
// members comes before they are counted, and the count before the first notification. A refusal
// for members left therefore reaches no parent of this collection.
ErrorPrivate DC_Base_remove::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    SSP_Value_Ptr self;
    ErrorPrivate result = dc_readThis(*arguments, self);
    if (result.error()) return result;
    const DC_Ptr& instance = *self.value();
    const QD_API_String goid = instance.goid();
    QD_TRACE(kTrace, "DC_Base_remove::execute_(): id = " << goid.string());

    SSP_Value_String parentIdentifier;
    SSP_Value_Ptr parent;
    // The parent is optional, but one that is named and cannot be read ends the call. Going on
    // without it would turn the request into a physical removal, see physical below.
    if (!arguments->getValue(dc_parentidentifier, parentIdentifier).error() &&
        parentIdentifier.value().length() > 0) {
        QD_TRACE(kTrace, "DC_Base_remove::execute_(): have parentid = "
                             << parentIdentifier.value().c_str());
        result.add(context.read(parentIdentifier.value(), parent));
        if (result.error()) return result;
    }
    QD_TRACE(kTrace, "DC_Base_remove::execute_(): parentid = " << parentIdentifier.value().c_str());

    const bool isCollection = instance.classdef()->isa(dc_Collection);
    if (isCollection) {
        QD_TRACE(kTrace, "DC_Base_remove::execute_(): collection");
        // The count the instance already holds is preferred; the server is asked only when it is
        // missing.
        QD_API_String parents = attributeOf(instance.object(), dc_api_QD_RealParentCount);
        if (parents.length() == 0)
            parents = fetchedAttribute(context, instance, dc_api_QD_RealParentCount, nullptr);
        QD_TRACE(kTrace, "DC_Base_remove::execute_(): parent_count: " << parents.string());
        long parentCount = 0;
        // Only a count of exactly 1 starts the walk. With "2" the members stay reachable through
        // the other parent, and an unreadable count leaves them alone as well.
        if (readCount(parents, parentCount) && parentCount == 1) {
            QD_TRACE(kTrace, "DC_Base_remove::execute_(): recursive operation");
            // The guard lives to the end of this block, so it covers the whole recursion over the
            // members and is gone before they are counted.
            DC_WalkGuard guard(context, goid);
            if (guard.first()) {
                SSP_Value_String query;
                arguments->getValue(dc_objectquery, query);
                DC_RemoveRecursion recursion(context, arguments, query.value());
                recursion.recurse(goid,
                                  parent.value().ok() ? parent.value()->object() : QD_API_Object());
                // Reasons from the walk are collected without leaving. Whether a physical removal
                // may go on is decided by the member count taken afterwards.
                result.add(recursion.error());
                QD_TRACE(kTrace, "DC_Base_remove::execute_(): recursion done, errors: "
                                     << result.reasons().count());
            } else {
                // Met again along a cycle of collections: the walk that
                // entered it first removes it.
                result.add(guard.metAgain());
                return result;
            }
        }
    }

    SSP_Value_Integer mode(0);
    arguments->getValue(dc_mode, mode);
    QD_TRACE(kTrace, "DC_Base_remove::execute_(): mode = " << mode.value());
    // Bit 0 of the mode asks for a physical removal, and a missing parent forces one. With a
    // parent, modes 0 and 2 are not physical while 1 and 3 are; without one, each of them is.
    // Hence parent is set wherever !physical holds below.
    const bool physical = (mode.value() & 1) != 0 || !parent.value().ok();
    QD_TRACE(kTrace, "DC_Base_remove::execute_(): physical: " << (physical ? 1 : 0));

    // Stays 0 for anything but a collection, so the refusal below cannot meet other objects.
    long children = 0;
    if (isCollection) {
        const ErrorPrivate counted = childrenCount(context, instance, children);
        result.add(counted);
        if (counted.error()) return result;
    }
    QD_TRACE(kTrace, "DC_Base_remove::execute_(): iscollection: "
                         << (isCollection ? 1 : 0) << ", children_count: " << children
                         << ", physical: " << (physical ? 1 : 0));
    if (children > 0 && physical) {
        result.add(ssp_reason(kModule, 1, goid.impl_()));
        return result;
    }

    // Filled only for a physical removal, which concerns all parents. Otherwise it stays empty,
    // the loops over it do nothing, and just the named parent is notified. A failed listing leaves
    // it empty too and does not stop the removal.
    QD_API_ObjectArray parents;
    if (physical) {
        QD_TRACE(kTrace, "DC_Base_remove::execute_(): no parent or physical");
        QD_API_parents_In in;
        in.objectIdentifier = goid;
        const QD_API_parents_Out listed = context.connection().parents(in);
        if (!listed.error.error()) parents = listed.objects;
    }
    // The notifications cannot stop a removal.
    QD_API_Object each;
    for (int i = 0; parents.object(i, each); ++i)
        notifyRemoveChildByObject(context, each, instance, true);
    if (!physical) notifyRemoveChild(context, parent, instance, true);

    QD_TRACE(kTrace, "DC_Base_remove::execute_(): number of parents: " << parents.count());
    QD_TRACE(kTrace, "DC_Base_remove::execute_(): remove instance "
                         << goid.string() << " from parent " << parentIdentifier.value().c_str());
    // The mode goes on as it was given, not as the physical flag worked out above; the parent
    // identifier is empty when none was named.
    result.add(DC_WalkGuard::toldOnce(
        context,
        DC_PtrImplUtils::remove_object(context, self.value(),
                                       QD_API_String(parentIdentifier.value()), mode.value())));
    QD_TRACE(kTrace,
             "DC_Base_remove::execute_(): removed instance, errors: " << result.reasons().count());
    // The second round of notifications is sent only when no error has been collected, those of
    // the walk included.
    if (result.error()) return result;
    // Uses the list taken before the removal, since the parents of a removed object can no longer
    // be asked for.
    for (int i = 0; parents.object(i, each); ++i)
        notifyRemoveChildByObject(context, each, instance, false);
    if (!physical) notifyRemoveChild(context, parent, instance, false);
    return result;
}
