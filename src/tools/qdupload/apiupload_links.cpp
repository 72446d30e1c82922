/*
 * Runs the passes that follow the tree walk: links met on the way become further names of stored
 * objects or are linked into a second collection, and temporary names are taken off again.
 * followLink fills additionalNames, collectionCopies and documentCopies during the walk, and load
 * starts the passes afterwards. Objects are looked up through insBase_ before they are changed or
 * linked, and one failing name or target is reported while the others go on. A lost server ends
 * the naming and copying passes, leaving serverLost_ set and progress_ cut.
 */
#include <set>

#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"
#include "tools/qdupload/apiupload.h"
#include "tools/qdupload/linkchain.h"
#include "tools/upload/statisticstext.h"

void APIUpload::addNames() {
    if (additionalNames.count() > 0) user->message("\n-----> add additional names");
    for (int i = 0; i < additionalNames.count() && !progress_.stopHere(); ++i) {
        const AttributeEntry& entry = additionalNames.entry(i);
        const RString linkName = entry.name();
        const RString targetName = entry.count() > 0 ? entry.value(0) : RString();
        clearError_();
        ++addNameCount;
        user->message("name " + linkName + " -> " + targetName);

        // The target may itself be a link waiting in the same list, so the whole list is handed
        // over to find the name at the end of the chain.
        const RString endName = linkChainEnd(additionalNames, targetName);
        QD_API_Object linked, target;
        insBase_.object(linkName, linked);
        // The check has to come before the next lookup, because it reads the error insBase_ holds
        // from its latest call.
        if (lookupLost_()) return;
        const bool found = insBase_.object(endName, target);
        if (lookupLost_()) return;
        const RString linkedId = objectValue(linked, "GOid");
        const RString targetId = objectValue(target, "GOid");
        // Equal ids mean that the link name already leads to the target object. The test of found
        // keeps two lookups without a result from passing as the same object.
        if (found && linkedId == targetId && (exist || replaceDocs)) {
            if (!noChanges) ++existingCount;
            continue;
        }
        // A run without changes gets this far, so its lookups are real but nothing is written.
        if (noChanges) continue;

        bool added = false;
        if (found) {
            target.insert(QD_API_Attribute("Name", apiString(linkName)));
            // Once a stop is requested a failure is not tried again.
            while (!(added = insBase_.replace(endName, target)) && !stopRequested() &&
                   !lookupLost_() &&
                   user->askOnFailure(insBase_.errorText(language_)) == APIUploadUser::Retry) {
            }
            // The loop condition calls lookupLost_, which may have set serverLost_. The loss is
            // then the run's fatal error and is not counted as an error of this name.
            if (serverLost_) return;
        }
        if (added) {
            ++insertedCount;
            user->message("name added");
        } else {
            // Also reached when the target was not found; the text is then that of the lookup of
            // endName, the latest insBase_ call.
            statisticsList.add("ErrorsNames", linkName + " : " + insBase_.errorText(language_));
            ++errorCount;
        }
    }
}

void APIUpload::copyCollections() {
    copyLinks_(collectionCopies, "\n-----> copy collections", "collection");
}

void APIUpload::copyDocuments() {
    copyLinks_(documentCopies, "\n-----> copy documents", "document");
}

void APIUpload::copyLinks_(const Attributes& copies, const char* header, const char* kind) {
    if (copies.count() > 0) user->message(header);
    for (int i = 0; i < copies.count() && !progress_.stopHere(); ++i) {
        const AttributeEntry& entry = copies.entry(i);
        clearError_();
        const int after = entry.name().findEnd(basedir);
        const RString rest = after < 0 ? RString() : entry.name().substring(after);
        // The part below basedir gives the parent's name: a rest of "/img" becomes prefix + "img".
        // An empty rest means the base directory itself, which is stored under parent.
        const RString parentName = rest.isEmpty() ? parent : prefix + rest.substring(1);
        QD_API_Object parentObject;
        // Nothing can be linked into a collection that is not there.
        if (!insBase_.object(parentName, parentObject)) {
            // Called for its effect only: it records a lost server and cuts the progress.
            lookupLost_();
            return;
        }

        // Targets are told apart by their whole global id: its first half
        // names the server, which all of them share.
        std::set<RString> done;
        for (int t = 0; t < entry.count(); ++t) {
            const RString targetName = entry.value(t);
            user->message(RString("- copy ") + kind + " " + targetName + " -> " + parentName);
            // Placed after the message, so that a run without changes still lists the copies it
            // would make.
            if (noChanges) continue;
            QD_API_Object target;
            // A target that was not stored (a file that could not be read,
            // say) has its own error already; the copy says why it is left.
            if (!insBase_.object(targetName, target)) {
                if (lookupLost_()) return;
                user->message(RString(kind) + " not linked: " + insBase_.errorText(language_));
                continue;
            }
            const RString goid = objectValue(target, "GOid");
            // The set is made anew for each parent, so one object can be linked into several
            // collections but is linked only once into each. Two target names that lead to one
            // object share its id and meet here.
            if (!done.insert(goid).second) {
                user->message(RString(kind) + " linked already");
                continue;
            }
            QD_API_link_In in;
            in.objectIdentifier = apiString(goid);
            in.destinationParentIdentifier = apiString(parentName);
            const QD_API_Error error = connection_->link(in).error;
            // The link goes through connection_ and not insBase_, so lookupLost_ would not see
            // this error. The loss is noted from the returned error, and the progress is cut by
            // hand.
            if (noteServerLost_(error)) {
                progress_.cutByStop(true);
                return;
            }
            if (!error.error()) {
                user->message(RString(kind) + " linked");
                continue;
            }
            user->message(RString(kind) + " link failed: " + statisticsLine(errorText(error)));
        }
    }
}

void APIUpload::removeNames() {
    if (temporaryNames.count() > 0) user->message("\n-----> remove temp. names");
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::removeNames:");
    for (int i = 0; i < temporaryNames.count() && !stopNow(); ++i) removeName_(temporaryNames[i]);
    // Cleared so that a later call, such as the one in loadFiles when no run is active, does not
    // go over the same names again.
    temporaryNames.clear();
}

void APIUpload::removeName_(const RString& name) {
    clearError_();
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::removeName: " << name);
    user->message("remove name " + name);
    QD_API_Object object;
    if (!insBase_.object(name, object)) {
        QD_TRACE("DEB_APIUPLOAD", "APIUpload::removeName: " << name << "couldn't get object.");
        return;
    }
    QD_API_Attribute names;
    if (!object.attribute(QD_API_String("Name"), names)) {
        QD_TRACE("DEB_APIUPLOAD",
                 "APIUpload::removeName: couldn't get the name attribut of object:" << name);
        return;
    }
    // Works on a copy of the values: "a" and "tmp" without "tmp" leave "a", which is written back,
    // while "tmp" alone leaves nothing and the object is not touched.
    QD_API_StringArray remaining = names.values();
    if (!remaining.remove(apiString(name))) {
        QD_TRACE(
            "DEB_APIUPLOAD",
            "APIUpload::removeName: couldn't remove the dyn.gen.name from the object:" << name);
        return;
    }
    // The name is the object's only name: taking it away would leave the
    // object nameless and unreachable by its path, so it stays.
    if (remaining.count() == 0) {
        QD_TRACE("DEB_APIUPLOAD", "APIUpload::removeName: " << name << " is the only name, kept");
        return;
    }
    // The old attribute goes first, so that the shortened list takes its place and is not added to
    // it.
    object.remove(QD_API_String("Name"));
    object.insert(QD_API_Attribute("Name", remaining));
    // The object is still addressed by the name being removed, which the server knows until this
    // replace succeeds.
    if (!insBase_.replace(name, object))
        QD_TRACE("DEB_APIUPLOAD", "APIUpload::removeName: couldn't change the object:" << name);
}
