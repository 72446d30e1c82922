#include <vector>

#include "common/errorhandler/programerror.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/ordale/objrecord.h"
#include "common/server/changeattr.h"
#include "common/utils/environ.h"
#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"
#include "tools/qdupload/apiinscoll.h"
#include "tools/qdupload/apiinsdoc.h"
#include "tools/qdupload/apiinshtml.h"
#include "tools/qdupload/apiserverlinks.h"
#include "tools/qdupload/apiupload.h"
#include "tools/qdupload/serverlost.h"
#include "tools/upload/servernames.h"
#include "tools/upload/statisticstext.h"
#include "tools/upload/uploadrecord.h"

namespace {

// Everything of a path up to its last "/" (empty when it has none).
RString upToLastSlash(const RString& path) {
    int last = -1;
    for (int i = 0; i < path.length(); ++i)
        if (path[i] == '/') last = i;
    return last < 0 ? RString() : path.substring(0, last - 1);
}

RString lastElement(const RString& path) {
    int last = -1;
    for (int i = 0; i < path.length(); ++i)
        if (path[i] == '/') last = i;
    return path.substring(last + 1);
}

// What a side file read for an object gives the walk.
struct SideFile {
    bool read = false;
    Attributes attributes;
    RString rights;     // its first Rights value
    RString firstName;  // its smallest Name value
    bool names(const RString& name) const {
        const AttributeEntry* entry = attributes.get(RString("Name"));
        return entry && entry->values().contains(name);
    }
};

// Whether a local file is older than the server's copy (both as date
// values: seconds since 1970 with bit 31 set); false when the file's time
// is not known.
bool olderThanServer(long fileTime, const QD_API_Object& found) {
    RString date = objectValue(found, "TimeModified");
    if (date.isEmpty()) date = objectValue(found, "TimeCreated");
    const uint32_t fileValue = uint32_t(fileTime) | 0x80000000u;
    return fileValue < uint32_t(Environ::parseDate(date.c_str()));
}

// Whether an insertion failed for want of its parent collection: asking
// to try again is of no use, the parent would not be found again.
bool parentMissing(const QD_API_Error& error) {
    QD_API_Reason reason;
    return error.lastReason(reason) && reason.source() == kUploadSource && reason.code() == 2;
}

// Extra attribute texts split at their first "=" into both lists.
template <class Inserter>
void addExtraAttributes(Inserter& inserter, const QD_API_StringArray& extra) {
    Attributes list;
    for (int i = 0; i < extra.count(); ++i) {
        QD_API_String text;
        extra.string(i, text);
        addNameValueText(list, plainString(text));
    }
    inserter.addAttributes(list);
    inserter.addOverrideAttributes(list);
}

// Whether a look-up failed for want of an object of the name: the native
// server's and the client API's "not found", a QDTP server's refusal to
// give one (the uploader's reason 13), and no other failure.
bool findsNoObject(const QD_API_Error& error) {
    for (int i = 0; i < error.count(); ++i) {
        QD_API_Reason reason;
        if (!error.reason(i, reason)) continue;
        const int source = reason.source(), code = reason.code();
        if ((source == 50001 && code == 2) || (source == 1 && code == 8) ||
            (source == 70015 && code == 11) || (source == kUploadSource && code == 13))
            return true;
    }
    return false;
}

// The native stub's id of an object the client API found: the local part of
// its global id; 0 when it has none.
ObjectID localIdOf(const QD_API_Object& object) {
    return ObjectGOid(objectValue(object, "GOid").c_str()).second;
}

}  // namespace

// A file that cannot be read is an error of its own, and nothing of it is
// sent: the protocol would otherwise be handed an empty content. Where an
// earlier run left a part of it on the server, that part stays, and the
// lines say so instead of "nothing is stored".
bool APIUpload::unreadable_(const RString& path, const RString& file, const RString& name,
                            QD_API_Error& error, PlainFilePtr& content) {
    RString reason;
    content = openForUpload(path, reason);
    if (content.ok()) return false;
    // First the server's word on what an earlier run left of it, which the
    // error then tells.
    const RString line = progress_.leftOut(name, UploadProgress::GivenUp::kUnreadable);
    error = unreadableError_(path, reason, name);
    errormessage_ = errorText(error);
    countFailure_("ErrorsDocuments", file, errormessage_);
    if (!line.isEmpty()) printMessage(line.c_str());
    return true;
}

// A reason of the content streams is the file's own failure as it was sent
// (it shrank, grew or could not be read): the line names the file and what
// happened, as for a file that cannot be read at all, and the other
// reasons, which only say that the request could not go on, are left out.
RString APIUpload::failureText_(const QD_API_Error& error, const RString& path,
                                const RString& name) const {
    for (int i = 0; i < error.count(); ++i) {
        QD_API_Reason reason;
        if (!error.reason(i, reason) || reason.source() != kContentSource) continue;
        return errorText(unreadableError_(path, plainString(reason.quote()), name));
    }
    return errorText(error);
}

QD_API_Error APIUpload::unreadableError_(const RString& path, const RString& why,
                                         const RString& name) const {
    const RString quoted = path + " (" + why + ")";
    // Each code spelt out, so the scan of raised reasons finds its text.
    return errorWithReason(QD_API_Error(), progress_.leftInPart(name)
                                               ? uploadReasonQuoting(14, quoted)
                                               : uploadReasonQuoting(10, quoted));
}

void APIUpload::sayLeftInPart_(const RString& name, const RString& line) {
    if (line.isEmpty()) return;
    printMessage(line.c_str());
    countFailure_("ErrorsDocuments", name, line);
}

void APIUpload::dropped_() {
    const RString line = progress_.dropped();
    if (!line.isEmpty()) printMessage(line.c_str());
}

bool APIUpload::heldElsewhere_(const QD_API_Object& found, const RString& name) {
    RString said;
    if (locks_.leaves(name, said)) return true;
    // Over QDTP no lock is asked for: the server's refusal says it all.
    const ObjectID id = localIdOf(found);
    return nativeStub && id != 0 && locks_.saysHeldElsewhere(*nativeStub, id, name);
}

bool APIUpload::leftToItsHolder_(const RString& name, const RString& entry, bool directory) {
    RString said;
    if (!locks_.leaves(name, said)) return false;
    countFailure_(directory ? "ErrorsCollections" : "ErrorsDocuments", entry, said);
    return true;
}

UploadProgress::OnServer APIUpload::onServer_(const RString& name, bool headDue) {
    using OnServer = UploadProgress::OnServer;
    QD_API_Object found;
    // A lost server is found by the walk's next request, and said there.
    if (!insBase_.object(name, found))
        return findsNoObject(insBase_.error()) ? OnServer::kNothing : OnServer::kUnknown;
    // A folder's head page is whole only once its folder names it so; one
    // that a run left at that step is otherwise whole.
    const AttributeEntry* hints = objectAttributes(found).get(RString("PresentationHints"));
    if (collectionHeads && namesFolderHead(lastElement(name)) &&
        !(hints && hints->values().contains(RString("FullCollectionHead"))))
        return OnServer::kInPart;
    if (headDue) return OnServer::kWhole;
    // Over QDTP the rest of an object goes in one request.
    if (!nativeStub) return OnServer::kWhole;
    // A page's anchors follow it one by one, and nothing on the server
    // tells a page cut short among them from a whole one.
    if (objectValue(found, "MimeType") == "text/html") return OnServer::kInPart;
    // A document's content follows its insertion, and the server takes it
    // whole or not at all: before it the document is empty.
    ObjIdArray ids;
    ids.insert(localIdOf(found));
    RStringArray stats;
    if (!nativeStub->getObjectStats(ids, stats) || stats.count() == 0) return OnServer::kUnknown;
    RString size;
    findValue(stats[0], "Size=", size);
    return size.isEmpty() || size == "0" ? OnServer::kInPart : OnServer::kWhole;
}

void APIUpload::writingDocument_(const RString& name, const RString& path, bool exists,
                                 bool headPage) {
    // A run lost at an object cannot know what the server would have
    // answered, but this refusal is the client's own: it comes after the
    // insertion's look-ups and before the insertion goes out, whatever the
    // server. A run that ends at it leaves nothing of the file on the
    // server, and no rerun could store it, so no record promises one. (The
    // length is read here, a moment before the client reads it: a file
    // written to just then goes in as the client finds it, unrecorded.)
    if (emptyInsertionsRefused && !exists && files_->size(path) == 0)
        progress_.writingRefused(name, "the native protocol stores no empty document");
    else
        // Over the native protocol a document goes in request by request
        // (its insertion, its content, a page's anchors); over QDTP in one,
        // but a folder's head page is whole only once the request that makes
        // it the head is answered too.
        progress_.writing(name, path, !serverTakesLinks || headPage);
}

RString APIUpload::documentNameOf_(const RString& file, const RString& dir) const {
    RString remainder;
    if (!belowBase(dir, remainder)) remainder = dir;
    return blanksEscaped(remainder.isEmpty() ? prefix + file : prefix + remainder + "/" + file);
}

void APIUpload::countFailure_(const char* key, const RString& name, const RString& text) {
    ++errorCount;
    statisticsList.add(key, name + " : " + statisticsLine(text));
}

static SideFile readSideFile(APIUpload& upload, const RString& path, const RString& collection) {
    SideFile side;
    RString record;
    if (!upload.readQdm(path, record, collection)) return side;
    side.read = true;
    side.attributes = Attributes::parse(record);
    side.rights = side.attributes.value("Rights");
    side.firstName = side.attributes.value("Name");
    return side;
}

// The side file of path (with -qdm): its attributes go to the inserter as
// side attributes, and name is noted as temporary when the side file names
// the object otherwise.
static SideFile takeSideFile(APIUpload& upload, APIInsLists& inserter, const RString& path,
                             const RString& collection, const RString& name) {
    SideFile side;
    if (upload.sideFiles) side = readSideFile(upload, path, collection);
    if (side.read) {
        inserter.addSideAttributes(side.attributes);
        if (!side.firstName.isEmpty() && !side.names(name)) upload.temporaryNames.insert(name);
    }
    return side;
}

QD_API_Error APIUpload::insertColl(const RString& dir) {
    clearError_();
    RString relative;
    belowBase(dir, relative);
    if (relative.isEmpty()) return QD_API_Error();
    const RString directoryName = lastElement(relative);
    ++collectionCount;
    const RString pathName = blanksEscaped(prefix + relative);
    RString parentName =
        relative.index('/') < 0 ? parent : blanksEscaped(prefix + upToLastSlash(relative));
    if (parentPending) {
        parentName = parent;
        parentPending = false;
    }
    user->message("- collection: " + pathName);
    if (noChanges) return QD_API_Error();

    APIInsColl inserter(connection_);
    const SideFile side = takeSideFile(*this, inserter, directoryName, parentName, pathName);
    Attributes record;
    if (inheritRightsOn && side.rights.isEmpty()) inheritRights(parentName, record);
    if (lookupLost_()) return insBase_.error();
    record.add("Name", pathName);
    inserter.addAttributes(record);
    inserter.setLanguage(language_);
    QD_API_Error result = inserter.setParent(parentName);
    if (result.error()) {
        errormessage_ = errorText(result);
        if (!progress_.cutByStop(noteServerLost_(result)))
            countFailure_("ErrorsCollections", directoryName, errormessage_);
        return result;
    }
    inserter.setTitle(fullTitle ? "/" + relative : directoryName);

    QD_API_Object found;
    bool exists = !side.firstName.isEmpty() && insBase_.object(side.firstName, found);
    const RString asked = exists ? side.firstName : pathName;
    if (!exists) exists = storedObject_(pathName, parentName, true, found);
    if (lookupLost_()) return insBase_.error();
    // Someone else's lock on it, which the run has named or finds before it
    // completes it, leaves it as it is.
    const bool leftBefore = exists && progress_.leftIncompleteBefore(pathName);
    const bool heldElsewhere = leftBefore ? heldElsewhere_(found, pathName) : !exist;
    if (exists && heldElsewhere && leftToItsHolder_(pathName, directoryName, true)) {
        ++existingCount;
        return QD_API_Error();
    }
    // An earlier run's own writes of this folder are completed whatever its
    // stored name's letter case.
    const bool completing = leftBefore && progress_.completes(pathName);
    // Another folder's: neither this folder nor what it holds goes in, as
    // they would land in that one.
    if (exists && !completing && storedInOtherCase_(found, asked, directoryName, true)) {
        folderLeftOut_ = true;
        return QD_API_Error();
    }
    int answer = APIUploadUser::Retry;
    bool replaceMark = false;
    if (exists) {
        ++existingCount;
        inserter.setObject(found);
        if (completing) {
            answer = APIUploadUser::Replace;
            replaceMark = true;
        } else if (exist) {
            return QD_API_Error();
        } else if (!replaceDocs) {
            answer =
                user->askReplace("collection " + pathName + " exists\r\nreplace this collection ?");
            if (answer == APIUploadUser::Ignore) temporaryNames.remove(pathName);
            replaceMark = answer == APIUploadUser::Replace;
        }
    }
    // A stop now that came during the look-ups leaves nothing of it.
    if (progress_.cutByStop(false)) return QD_API_Error();
    progress_.writing(pathName, dir);
    bool done = false;
    while (!done && (answer == APIUploadUser::Retry || answer == APIUploadUser::Replace)) {
        const bool replacing = exists && (replaceDocs || replaceMark);
        user->message(replacing ? "replacing attributes" : "inserting collection");
        result = inserter.insert();
        if (!result.error()) {
            ++(replacing ? replacedCount : insertedCount);
            done = true;
            break;
        }
        errormessage_ = errorText(result);
        QD_TRACE("DEB_APIUPLOAD", "APIUpload::insertColl errormessage_:" << errormessage_);
        if (givesUp_(result)) break;
        answer = user->askOnFailure(errormessage_);
        if (answer == APIUploadUser::Replace) replaceMark = true;
    }
    if (done) progress_.stored();
    // Over QDTP (the protocol whose server takes the links) an object goes in
    // one request: lost there, its reply, which would tell, never came.
    if (!done && serverLost_) progress_.lost(serverTakesLinks);
    // A collection the stop cut short is named as incomplete, not counted.
    if (!done && !progress_.stopped() && !serverLost_) {
        dropped_();
        // An existing collection the answer left as it is.
        if (exists && errormessage_.isEmpty())
            errormessage_ =
                errorText(errorWithReason(QD_API_Error(), uploadReasonQuoting(12, pathName)));
        countFailure_("ErrorsCollections", directoryName, errormessage_);
    }
    return result;
}

bool APIUpload::storedObject_(const RString& name, const RString& parentName, bool collection,
                              QD_API_Object& found) {
    if (insBase_.object(name, found)) return true;
    // Only over the native protocol, whose names do not tell letter case
    // apart, is a rename in letter case made through a temporary name.
    if (!namesIgnoreCase || findsServerLost(insBase_.error()) ||
        !progress_.leftIncompleteBefore(name))
        return false;
    QD_API_ObjectArray members;
    if (!insBase_.children(parentName, members)) return false;
    Array<RString> records;
    std::vector<int> memberOf;  // each record's index in members
    for (int i = 0; i < members.count(); ++i) {
        QD_API_Object member;
        if (!members.object(i, member)) continue;
        records.append(objectAttributes(member).toRecord());
        memberOf.push_back(i);
    }
    const int sole = ChangeAttr::soleHeldTemporaryName(records, collection);
    return sole >= 0 && members.object(memberOf[size_t(sole)], found);
}

bool APIUpload::headOfItsFolder_(const RString& file, const RString& documentName) {
    if (!collectionHeads || !namesFolderHead(file)) return true;
    progress_.headStep();
    if (addCollHead(documentName)) {
        user->message("HTML document is FullCollectionHead");
        return true;
    }
    // A lost server or a stop now leaves it incomplete, so that the rerun
    // names it.
    if (progress_.cutByStop(serverLost_)) return false;
    if (serverLost_) {
        progress_.lost(serverTakesLinks);
        return false;
    }
    // A refusal leaves the page as it is stored; where an earlier run left
    // it in part, its record stays for a run the server lets make it the
    // head.
    if (!progress_.leftInPart(documentName)) return true;
    sayLeftInPart_(documentName, progress_.dropped());
    return false;
}

bool APIUpload::addCollHead(const RString& name) {
    QD_API_Object object;
    // Without the object's attributes the strict replacement would take
    // them away.
    if (!insBase_.object(name, object)) {
        errormessage_ = "Error: " + insBase_.errorText(language_);
        noteServerLost_(insBase_.error());
        return false;
    }
    object.insert(QD_API_Attribute("PresentationHints", "FullCollectionHead"));
    QD_API_replace_In in;
    // By its id: its name could find another object spelt otherwise.
    const RString id = objectValue(object, "GOid");
    in.objectIdentifier = apiString(id.isEmpty() ? name : id);
    in.object = object;
    in.parameters = strictReplaceParameters();
    const QD_API_Error error = connection_->replace(in).error;
    QD_API_Reason reason;
    if (!error.lastReason(reason)) return true;
    errormessage_ = "Error: " + plainString(reason.description(apiString(language_)));
    errorCode_ = reason.code();
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::addCollHead: errormessage_ = " << errormessage_);
    noteServerLost_(error);
    return false;
}

bool APIUpload::existingDocument_(APIInsLists& inserter, const RString& path, const RString& file,
                                  const RString& name, const RString& parentName,
                                  const RString& sideName, const char* kind, bool& exists,
                                  int& answer) {
    QD_API_Object found;
    exists = !sideName.isEmpty() && insBase_.object(sideName, found);
    const RString asked = exists ? sideName : name;
    if (!exists) exists = storedObject_(name, parentName, false, found);
    if (lookupLost_()) return false;
    if (!exists) return true;
    const bool leftBefore = progress_.leftIncompleteBefore(name);
    if (!leftBefore && storedInOtherCase_(found, asked, file, false)) return false;
    ++existingCount;
    inserter.setObject(found);
    // Half stored by an earlier run: stored whole again, whatever -older,
    // -exist or a question would have done; but someone else's lock on it,
    // which the run has named or finds now, leaves it as it is, and the one
    // line that says so is all that is said of it.
    if (leftBefore) {
        if (heldElsewhere_(found, name) && leftToItsHolder_(name, file, false)) return false;
        progress_.completes(name);
        answer = APIUploadUser::Replace;
        return true;
    }
    const long fileTime = older ? files_->mtime(path) : -1;
    if (fileTime != -1) {
        if (olderThanServer(fileTime, found)) {
            statisticsList.add("OlderFiles", file);
            return false;
        }
        statisticsList.add("NewerFiles", file);
    }
    if (exist || leftToItsHolder_(name, file, false)) return false;
    if (replaceDocs) return true;
    answer = user->askReplace(
        older ? "modification date of original file newer\r\nreplace " + RString(kind) + " " + file
              : RString(kind) + " " + file + " exists\r\nreplace " + kind + " ?");
    // The object stays as it is, so none of its names may be taken away.
    if (answer == APIUploadUser::Ignore) temporaryNames.remove(name);
    return true;
}

QD_API_Error APIUpload::insertHtml(const RString& file, const RString& dir) {
    const RString path = dir + "/" + file;
    clearError_();
    ++documentCount;
    RString relative;
    belowBase(dir, relative);
    const RString parentName = relative.isEmpty() ? parent : blanksEscaped(prefix + relative);
    const RString documentName =
        blanksEscaped(relative.isEmpty() ? prefix + file : parentName + "/" + file);
    const RString base = "http://" + wwwServer + "/" + urlPathOfServerName(documentName);
    user->message("- HTML document: " + file);
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::insertHtml: base = " << base);
    if (noChanges) return QD_API_Error();
    QD_API_Error unreadable;
    PlainFilePtr content;
    if (unreadable_(path, file, documentName, unreadable, content)) return unreadable;
    if (serverTakesLinks && serverCutsFolderOf(documentName)) {
        for (const RString& link : folderRelativeLinks(content, base))
            user->message(
                "Warning: the server may give the link the Hint of another document "
                "(its address grammar reads the \";\" of the page's folder as "
                "params): page " +
                documentName + ", link " + link);
    }

    APIInsHTML inserter(connection_);
    inserter.setContent(content);
    SortedArray<RString> names;
    names.insert(documentName);
    inserter.setNames(names);
    inserter.setLanguage(language_);
    inserter.setDefaultTitle(file);
    addExtraAttributes(inserter, extraAttributes);
    inserter.setCheckout(checkout);
    inserter.setCheckin(checkin);
    inserter.setForcedCheckin(forcedCheckin);
    const SideFile side = takeSideFile(*this, inserter, path, parentName, documentName);
    if (side.read) {
        const RString title = side.attributes.value("Title");
        if (title.length() >= 3 && title[2] == ':') inserter.setLanguage(title.substring(0, 1));
    }
    if (inheritRightsOn && side.rights.isEmpty()) {
        Attributes rights;
        inheritRights(parentName, rights);
        if (lookupLost_()) return insBase_.error();
        inserter.addAttributes(rights);
    }
    inserter.setHtmlBase(base);
    inserter.setParent(parentName);

    bool exists = false;
    int answer = APIUploadUser::Retry;
    if (!existingDocument_(inserter, path, file, documentName, parentName, side.firstName,
                           "HTML document", exists, answer))
        return QD_API_Error();
    bool replaceMark = answer == APIUploadUser::Replace;
    // A stop now that came during the look-ups leaves nothing of it.
    if (progress_.cutByStop(false)) return QD_API_Error();
    writingDocument_(documentName, path, exists, collectionHeads && namesFolderHead(file));
    locks_.forgetRefusal();
    UniversalErrorHandler::instance().keepErrors = true;
    UniversalErrorHandler::instance().keepWarnings = true;
    QD_API_Error result;
    RString failureText;
    bool done = false, replacing = false;
    while (!done && (answer == APIUploadUser::Retry || answer == APIUploadUser::Replace)) {
        replacing = exists && (replaceDocs || replaceMark);
        user->message((replacing ? "replacing HTML document: " : "inserting HTML document: ") +
                      file);
        result = inserter.flush(path);
        if (!result.error()) {
            done = true;
            break;
        }
        failureText = failureText_(result, path, documentName);
        errormessage_ =
            RString(replacing ? "replacing of HTML document " : "inserting of HTML document ") +
            file + " not successful\n" + failureText;
        QD_TRACE("DEB_APIUPLOAD", "APIUpload::insertHtml: errormessage_ = " << errormessage_);
        // Someone else's lock: the line that says so is the answer.
        if (givesUp_(result) || parentMissing(result) || refusedForALock_()) break;
        answer = user->askOnFailure(errormessage_);
        if (answer == APIUploadUser::Replace) replaceMark = true;
    }
    if (done) {
        const RString warnings = errorText(result);
        if (!warnings.isEmpty()) {
            QD_TRACE("DEB_APIUPLOAD", "APIUpload::insertHtml: warnings = " << warnings);
            user->message(warnings);
        }
        ++(replacing ? replacedCount : insertedCount);
        // The page is whole once its folder names it as its head.
        if (headOfItsFolder_(file, documentName)) progress_.stored();
    } else if (serverLost_) {
        progress_.lost(serverTakesLinks);
    } else if (!progress_.stopped()) {
        // A page the stop cut short is named as incomplete, not counted.
        // Refused for someone else's lock, its one line is all that is said
        // of it, and its one error.
        if (saysLockedElsewhere_(documentName)) {
            progress_.leftToItsHolder();
            leftToItsHolder_(documentName, file, false);
            return QD_API_Error();
        }
        dropped_();
        if (!failureText.isEmpty()) countFailure_("ErrorsDocuments", file, failureText);
    }
    return result;
}

bool APIUpload::refusedForALock_() const {
    ObjectID id;
    return nativeStub && locks_.lockedElsewhere(id);
}

bool APIUpload::saysLockedElsewhere_(const RString& name) {
    ObjectID id;
    if (!nativeStub || !locks_.lockedElsewhere(id)) return false;
    locks_.sayLockedElsewhere(name, RecordedLocks::holderOf(*nativeStub, id),
                              record && record->leftIncomplete(name.c_str()));
    return true;
}

QD_API_Error APIUpload::insertDoc(const RString& file, const RString& dir, const RString& type,
                                  const RString& mimeType) {
    const RString path = dir + "/" + file;
    clearError_();
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::insertDoc: file= " << file);
    ++documentCount;
    RString remainder;
    if (!belowBase(dir, remainder)) remainder = dir;
    const RString collectionName = remainder.isEmpty() ? parent : blanksEscaped(prefix + remainder);
    const RString generatedName = documentNameOf_(file, dir);
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::insertDoc: dyn.name0= " << generatedName);
    user->message("- document: " + file);
    if (noChanges) return QD_API_Error();
    QD_API_Error unreadable;
    PlainFilePtr content;
    if (unreadable_(path, file, generatedName, unreadable, content)) return unreadable;

    APIInsDoc inserter(connection_);
    inserter.setContent(content);
    addExtraAttributes(inserter, extraAttributes);
    inserter.setCheckout(checkout);
    inserter.setCheckin(checkin);
    inserter.setForcedCheckin(forcedCheckin);
    inserter.setLanguage(language_);
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::insertDoc: setParent= " << collectionName);
    const QD_API_Error parentError = inserter.setParent(collectionName);
    if (parentError.error()) {
        errormessage_ = errorText(parentError);
        if (!progress_.cutByStop(noteServerLost_(parentError)))
            countFailure_("ErrorsDocuments", file, errormessage_);
        return parentError;
    }
    inserter.setDocumentType(type);
    Attributes given;
    if (!mimeType.isEmpty()) given.add("MimeType", mimeType);
    given.add("Name", generatedName);
    inserter.addAttributes(given);

    Attributes defaults;
    const SideFile side = takeSideFile(*this, inserter, path, collectionName, generatedName);
    if (inheritRightsOn && side.rights.isEmpty()) inheritRights(collectionName, defaults);
    if (lookupLost_()) return insBase_.error();
    inserter.setTitle(file);
    inserter.addAttributes(defaults.toRecord());

    bool exists = false;
    int answer = APIUploadUser::Retry;
    if (!existingDocument_(inserter, path, file, generatedName, collectionName, side.firstName,
                           "document", exists, answer))
        return QD_API_Error();
    bool replaceWanted = answer == APIUploadUser::Replace;
    // A stop now that came during the look-ups leaves nothing of it.
    if (progress_.cutByStop(false)) return QD_API_Error();
    writingDocument_(generatedName, path, exists, false);
    UniversalErrorHandler::instance().keepErrors = true;
    UniversalErrorHandler::instance().keepWarnings = true;
    bool done = false;
    while (!done && (answer == APIUploadUser::Retry || answer == APIUploadUser::Replace)) {
        const bool replacing = exists && (replaceDocs || replaceWanted);
        user->message(replacing ? "replacing document" : "inserting document");
        const QD_API_Error result = inserter.flush(path);
        if (!result.error()) {
            ++(replacing ? replacedCount : insertedCount);
            done = true;
            break;
        }
        errormessage_ = RString(replacing ? "replacing of document " : "inserting of document ") +
                        file + " not successful\n" + failureText_(result, path, generatedName);
        QD_TRACE("DEB_APIUPLOAD", "APIUpload::insertDoc: errormessage_ = " << errormessage_);
        if (givesUp_(result)) break;
        answer = user->askOnFailure(errormessage_);
        if (answer == APIUploadUser::Replace) replaceWanted = true;
    }
    if (done) {
        progress_.stored();
    } else if (serverLost_) {
        progress_.lost(serverTakesLinks);
    } else if (!progress_.stopped()) {
        // A document the stop cut short is named as incomplete, not counted.
        dropped_();
        if (!errormessage_.isEmpty()) countFailure_("ErrorsDocuments", file, errormessage_);
    }
    return QD_API_Error();
}
