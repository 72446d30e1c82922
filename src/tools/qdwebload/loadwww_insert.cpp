// LoadWWW's insertion of one collection, one document or one HTML document,
// with the replace policy, the questions, retries and statistics.
#include <cstdio>
#include <fstream>
#include <memory>

#include "common/communication/editstub.h"
#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "common/errorhandler/messagehandler.h"
#include "common/errorhandler/programerror.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/ordale/objrecord.h"
#include "common/server/changeattr.h"
#include "common/server/newinshtml.h"
#include "common/utils/environ.h"
#include "common/utils/stoprequest.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"
#include "tools/qdwebload/inscoll.h"
#include "tools/qdwebload/insdoc.h"
#include "tools/qdwebload/loadwww.h"
#include "tools/qdwebload/nativeinsert.h"
#include "tools/upload/servernames.h"
#include "tools/upload/statisticstext.h"
#include "tools/upload/tfileio.h"
#include "tools/upload/tfilestream.h"
#include "tools/upload/uploadrecord.h"

namespace {

RString lastToken(const RString& path) {
    RString token, last;
    int position = 0;
    while (path.nextToken(position, '/', token)) last = token;
    return last;
}

// The reasons in words, one line each, from the message texts.
RString joined(const UniversalError& reasons, const RString& language) {
    static MessageHandler* const formatter = new MessageHandler;
    RString text;
    for (int i = 0; i < reasons.count(); ++i) {
        if (!text.isEmpty()) text += "\n";
        text += formatter->message(reasons[i], QDLanguage(language));
    }
    return text;
}

// The text of one of the uploaders' own reasons (source 80001).
RString uploaderText(int code, const RString& quote, const RString& language) {
    UniversalErrorEntry reason(code, quote);
    reason.setSource(80001);
    return joined(UniversalError(reason), language);
}

RString codeText(int code, const RString& text) {
    if (code == 0) return text;
    return RString("ErrorCode: ") + decimal_text(code) + " - " + text;
}

}  // namespace

void LoadWWW::list_(const char* key, const RString& text) {
    statistics_.add(key, text);
}

void LoadWWW::countError_(const char* key, const RString& name, const RString& text) {
    // Only what the server refused is an error: an object that failed
    // because the server is lost ends the run instead.
    if (serverLost_()) return;
    ++counters_[ERRORS];
    list_(key, name + " : " + statisticsLine(text));
}

void LoadWWW::unreadable_(const RString& directory, const RString& file, const RString& reason) {
    const RString path = directory == "/" ? directory + file : directory + "/" + file;
    const RString name = documentName_(file, directory);
    const RString cannot = "cannot read file " + path + " (" + reason + ")";
    // Where an earlier run left a part of it on the server, that part stays.
    const RString line = progress_.leftOut(name, UploadProgress::GivenUp::kUnreadable);
    if (progress_.leftInPart(name))
        fail_(line.isEmpty() ? cannot : cannot + "; " + line);
    else
        fail_(cannot + "; nothing is stored for it");
    countError_("ErrorsDocuments", file, errormessage_);
}

void LoadWWW::sayLeftInPart_(const RString& name, const RString& line) {
    if (line.isEmpty()) return;
    printMessage(line.c_str());
    countError_("ErrorsDocuments", name, line);
}

void LoadWWW::dropped_() {
    const RString line = progress_.dropped();
    if (!line.isEmpty()) printMessage(line.c_str());
}

RString LoadWWW::documentName_(const RString& file, const RString& directory) const {
    const RString rest = relative_(directory);
    const RString folder = rest.isEmpty() ? parent_ : prefix + rest.substring(1);
    return serverNameOf(rest.isEmpty() ? prefix + file : folder + "/" + file);
}

bool LoadWWW::leftToItsHolder_(const RString& name, const RString& entry, bool directory) {
    RString said;
    if (!locks_.leaves(name, said)) return false;
    countError_(directory ? "ErrorsCollections" : "ErrorsDocuments", entry, said);
    return true;
}

bool LoadWWW::readable_(const RString& directory, const RString& file, PlainFilePtr& content) {
    // A file of the disk that cannot be read is an error, and nothing is
    // stored for it; a FIFO is never opened.
    if (tarMode_()) {
        const RString path = directory == "/" ? directory + file : directory + "/" + file;
        const auto out = outOfArchive_.find(path.c_str());
        if (out == outOfArchive_.end()) return true;
        unreadable_(directory, file,
                    "a symbolic link to " + out->second + ", which leads out of the archive");
        return false;
    }
    RString reason;
    content = openForUpload(file, reason);
    if (content.ok()) return true;
    unreadable_(directory, file, reason);
    return false;
}

RString LoadWWW::keptErrors_() const {
    return joined(UniversalErrorHandler::instance().errors, language_);
}

RString LoadWWW::keptWarnings_() const {
    return joined(UniversalErrorHandler::instance().warnings, language_);
}

void LoadWWW::keepReasons_(bool on) {
    UniversalErrorHandler::instance().keepErrors = on;
    UniversalErrorHandler::instance().keepWarnings = on;
}

bool LoadWWW::serverLost_() const {
    return isLostServerState(stub_->state());
}

bool LoadWWW::givesUp_() {
    const bool lost = serverLost_();
    progress_.cutByStop(lost);
    return lost || stopRequested();
}

bool LoadWWW::walkEnds_() {
    if (progress_.stopped()) return true;
    if (!serverLost_()) return false;
    // Once a stop was asked for, a lost server ends the run as the stop
    // does; otherwise with the fatal error that says why.
    if (progress_.cutByStop(true)) return true;
    fail_(stub_->stateText(), stub_->state());
    return true;
}

bool LoadWWW::olderThanServer_(const RString& file, const ObjectID& id) {
    if (!older) return false;
    const long mtime = files_->mtime(file);
    if (mtime == -1) return false;
    RString record;
    if (!stub_->GetObject(id, record)) return false;
    RString time;
    findValue(record, "TimeModified=", time);
    if (time.isEmpty()) findValue(record, "TimeCreated=", time);
    const uint32_t server = time.isEmpty() ? 0u : uint32_t(Environ::parseDate(time.c_str()));
    const uint32_t local = uint32_t(mtime) | 0x80000000u;
    if (local < server) {
        list_("OlderFiles", file);
        return true;
    }
    list_("NewerFiles", file);
    return false;
}

bool LoadWWW::attributesFor_(const RString& sideName, const RString& collection, Attributes& side,
                             Attributes& extra) {
    extra = Attributes::parse(defaultAttributes);
    RString record;
    const bool read = sideFiles && readQdm(sideName, record);
    if (read) side = Attributes::parse(record);
    if (inheritRightsOn && side.value("Rights").isEmpty()) inheritRights(collection, extra);
    return read;
}

bool LoadWWW::insertColl(const RString& directory) {
    clearError_();
    const RString rest = relative_(directory);
    if (rest.isEmpty()) return true;
    ++counters_[COLLECTIONS];
    const RString own = lastToken(rest);
    const RString name = serverNameOf(rest.startsWith("/") ? rest.substring(1) : rest);
    RString parent;
    int last = -1;
    for (int at = 0; (at = name.index(at, '/')) >= 0; ++at) last = at;
    if (parentPending_) {
        parent = parent_;
        parentPending_ = false;
    } else if (rest == archiveBase_) {
        // An archive's base goes into the parent collection, not into the
        // folders above it, which the run does not make.
        parent = parent_;
    } else {
        parent = last >= 0 ? placeIn_(prefix + name.substring(0, last - 1)) : parent_;
    }
    const RString collection = prefix + name;
    user->message("- collection: " + collection);
    bool done = false;
    if (!noChanges) {
        InsColl inserter(stub_);
        parent = serverNameOf(parent);
        Attributes side, extra;
        if (attributesFor_(own, parent, side, extra)) inserter.addSideAttributes(side);
        inserter.addName(collection);
        inserter.setLanguage(language_);
        inserter.addAttributes(extra.toRecord());
        if (!inserter.setParent(parent)) {
            fail_(inserter.errorMessage());
            if (progress_.cutByStop(serverLost_())) return true;
            countError_("ErrorsCollections", own, errormessage_);
            return false;
        }
        inserter.setTitle(fullTitle ? rest : own);
        int answer = LoadWWWUser::Retry;
        RString otherCase;
        const ObjectID found = stored_(collection, inserter.parent(), true, otherCase);
        if (serverLost_()) return false;
        // Someone else's lock on it, which the run has named or finds before
        // it completes it, leaves it as it is.
        const bool leftBefore = found != 0 && progress_.leftIncompleteBefore(collection);
        const bool heldElsewhere =
            leftBefore ? locks_.saysHeldElsewhere(*stub_, found, collection) : !exist;
        if (found != 0 && heldElsewhere && leftToItsHolder_(collection, own, true)) {
            ++counters_[EXISTING];
            return true;
        }
        // An earlier run's own writes of this folder are completed whatever
        // its stored name's letter case.
        const bool completing = leftBefore && progress_.completes(collection);
        // Another folder's: neither this folder nor what it holds goes in,
        // as they would land in that one.
        if (found != 0 && !completing && keptInOtherCase_(otherCase, collection, own, true)) {
            folderLeftOut_ = true;
            return false;
        }
        if (found != 0) {
            ++counters_[EXISTING];
            inserter.setReplacedId(found);
            if (completing)
                answer = LoadWWWUser::Replace;
            else if (exist)
                return true;
            else if (!replaceDocs)
                answer = user->askReplace("collection " + collection + " exists");
        }
        const bool replacing = found != 0 && (replaceDocs || answer == LoadWWWUser::Replace);
        // A stop now that came during the look-ups leaves nothing of it.
        if (progress_.cutByStop(false)) return true;
        progress_.writing(collection, directory);
        locks_.forgetRefusal();
        while (answer == LoadWWWUser::Retry || answer == LoadWWWUser::Replace) {
            user->message(replacing ? "replacing attributes" : "inserting collection");
            if (inserter.insert()) {
                done = true;
                ++counters_[replacing ? REPLACED : INSERTED];
                progress_.stored();
                break;
            }
            fail_(codeText(inserter.errorCode(), inserter.errorMessage()), inserter.errorCode());
            if (givesUp_() || refusedForALock_()) break;
            answer = user->askOnFailure(errormessage_);
        }
        // A collection the stop cut short is named as incomplete, not
        // counted.
        if (progress_.stopped()) return true;
        if (!done && serverLost_()) progress_.lost();
        if (!done && leftToItsLockHolder_(collection, own, true)) return true;
        dropped_();
        // An existing collection the answer left as it is.
        if (!done && found != 0 && errormessage_.isEmpty())
            fail_(uploaderText(12, collection, language_));
    }
    if (!done && !noChanges) countError_("ErrorsCollections", own, errormessage_);
    return true;
}

bool LoadWWW::insertDoc(const RString& file, const RString& directory, const RString& type,
                        const RString& mimeType) {
    clearError_();
    ++counters_[DOCUMENTS];
    const RString rest = relative_(directory);
    const RString folder = rest.isEmpty() ? parent_ : prefix + rest.substring(1);
    const RString collection = rest.isEmpty() ? parent_ : placeIn_(folder);
    const RString name = documentName_(file, directory);
    user->message("- document: " + file);
    if (noChanges) return true;
    PlainFilePtr content;
    if (!readable_(directory, file, content)) return false;
    InsDoc inserter(stub_, files_);
    inserter.setContent(content);
    inserter.setCheckout(checkout);
    inserter.setCheckin(checkin);
    inserter.setForcedCheckin(forcedCheckin);
    inserter.setNoAutoCommit(noAutoCommit);
    inserter.setLanguage(language_);
    inserter.setVersionCheck(true);
    if (!inserter.setParent(serverNameOf(collection))) {
        fail_(inserter.errorMessage());
        if (progress_.cutByStop(serverLost_())) return false;
        countError_("ErrorsDocuments", file, errormessage_);
        return false;
    }
    inserter.setDocumentType(type);
    if (!mimeType.isEmpty()) inserter.addMimeType(mimeType);
    inserter.addName(name);
    Attributes side, extra;
    if (attributesFor_(file, collection, side, extra)) inserter.addSideAttributes(side);
    inserter.setTitle(file);
    inserter.addAttributes(extra.toRecord());
    int answer = LoadWWWUser::Retry;
    RString otherCase;
    const ObjectID found = stored_(name, inserter.parent(), false, otherCase);
    if (serverLost_()) return false;
    if (found != 0) {
        // A local id: resolving its text would map it as a global one.
        inserter.setReplacedId(found);
        if (!replaceExisting_(file, name, found, otherCase, "document", answer))
            return !serverLost_();
    }
    const bool replacing = found != 0 && (replaceDocs || answer == LoadWWWUser::Replace);
    // A stop now that came during the look-ups leaves nothing of it.
    if (progress_.cutByStop(false)) return true;
    // A document goes in request by request: its insertion, its content, a
    // page's anchors.
    progress_.writing(name, directory + "/" + file, true);
    locks_.forgetRefusal();
    bool done = false;
    keepReasons_(true);
    while (answer == LoadWWWUser::Retry || answer == LoadWWWUser::Replace) {
        user->message(replacing ? "replacing document" : "inserting document");
        if (inserter.flush(file)) {
            done = true;
            ++counters_[replacing ? REPLACED : INSERTED];
            progress_.stored();
            UniversalErrorHandler::instance().clear();
            break;
        }
        RString text = keptErrors_();
        if (text.isEmpty()) text = codeText(inserter.errorCode(), inserter.errorMessage());
        fail_(text, inserter.errorCode());
        if (givesUp_() || refusedForALock_()) {
            UniversalErrorHandler::instance().clear();
            break;
        }
        answer = user->askOnFailure(
            RString(replacing ? "replacing of document " : "inserting of document ") + file +
            " not successful\n" + errormessage_);
        UniversalErrorHandler::instance().clear();
    }
    keepReasons_(false);
    // A document the stop cut short is named as incomplete, not counted.
    if (progress_.stopped()) return true;
    if (!done && serverLost_()) progress_.lost();
    if (done || leftToItsLockHolder_(name, file, false)) return true;
    dropped_();
    if (!errormessage_.isEmpty()) countError_("ErrorsDocuments", file, errormessage_);
    return true;
}

bool LoadWWW::replaceExisting_(const RString& file, const RString& name, const ObjectID& found,
                               const RString& otherCase, const char* kind, int& answer) {
    const bool leftBefore = progress_.leftIncompleteBefore(name);
    if (!leftBefore && keptInOtherCase_(otherCase, name, file, false)) {
        user->error(errormessage_);
        return false;
    }
    ++counters_[EXISTING];
    // Half stored by an earlier run: stored whole again, whatever -older,
    // -exist or a question would have done; but someone else's lock on it,
    // which the run has named or finds now, leaves it as it is, and the one
    // line that says so is all that is said of it.
    if (leftBefore) {
        if (locks_.saysHeldElsewhere(*stub_, found, name) && leftToItsHolder_(name, file, false))
            return false;
        progress_.completes(name);
        answer = LoadWWWUser::Replace;
        return true;
    }
    if (olderThanServer_(file, found) || exist || leftToItsHolder_(name, file, false)) return false;
    if (!replaceDocs)
        answer = user->askReplace(older ? "modification date of original file newer\nreplace " +
                                              RString(kind) + " " + file
                                        : RString(kind) + " " + file + " exists");
    return true;
}

bool LoadWWW::insertHtml(const RString& file, const RString& directory) {
    clearError_();
    ++counters_[DOCUMENTS];
    const RString rest = relative_(directory);
    const RString folder = rest.isEmpty() ? parent_ : prefix + rest.substring(1);
    const RString collection = rest.isEmpty() ? parent_ : placeIn_(folder);
    const RString name = documentName_(file, directory);
    const RString base = serverNameOf("http://" + wwwServer + "/" + urlPathOfServerName(name));
    user->message("- HTML document: " + file);
    if (verboseFlag) std::fprintf(stderr, "LoadWWW::insertHtml: base = %s\n", base.c_str());
    if (noChanges) return true;
    PlainFilePtr content;
    if (!readable_(directory, file, content)) return false;
    NewInsHTML inserter(stub_);
    inserter.setAutomaticCheckout(checkout);
    inserter.setCommitVersion(checkin);
    inserter.setForcedControl(forcedCheckin);
    inserter.setNoAutoCommit(noAutoCommit);
    SortedArray<RString> names;
    names.insert(name);
    inserter.setNames(names);
    inserter.setLanguage(language_);
    inserter.setDefaultTitle(file);
    Attributes side, extra;
    if (attributesFor_(file, collection, side, extra)) inserter.addAttributes(side);
    for (const AttributeEntry& entry : extra) inserter.insertExtraAttribute(entry);
    if (!inserter.setBase(base)) {
        fail_("setting the base of the HTML document failed");
        countError_("ErrorsDocuments", file, errormessage_);
        return false;
    }
    // The parent by its exact server name, as the other inserters find
    // theirs: a look-up by the name's transliterated key (which folds an
    // accented letter to its plain one) could miss it or meet another
    // collection.
    const RString parentName = collection.startsWith("0x") ? collection : serverNameOf(collection);
    const ObjectID parentId =
        collection.startsWith("0x") ? ObjectID(collection) : lookup_(parentName);
    if (serverLost_()) return false;
    // As for the other documents: without its parent the page is an error
    // of its own, and no question is asked, since a retry would not find it
    // either.
    if (parentId == 0) {
        fail_(nativeinsert::parentMissingText(parentName));
        countError_("ErrorsDocuments", file, errormessage_);
        return false;
    }
    inserter.setParentId(parentId);
    int answer = LoadWWWUser::Retry;
    RString otherCase;
    const ObjectID found = stored_(name, parentId, false, otherCase);
    if (serverLost_()) return false;
    if (found != 0) {
        inserter.setReplaceId(found);
        if (!replaceExisting_(file, name, found, otherCase, "HTML document", answer))
            return !serverLost_();
    }
    const bool replacing = found != 0 && (replaceDocs || answer == LoadWWWUser::Replace);
    // A stop now that came during the look-ups leaves nothing of it.
    if (progress_.cutByStop(false)) return true;
    // A document goes in request by request: its insertion, its content, a
    // page's anchors.
    progress_.writing(name, directory + "/" + file, true);
    locks_.forgetRefusal();
    bool done = false;
    RString reasons;
    keepReasons_(true);
    while (answer == LoadWWWUser::Retry || answer == LoadWWWUser::Replace) {
        std::unique_ptr<std::istream> in;
        if (tarMode_())
            in.reset(new TFileInStream(file, files_->archive(), true));
        else
            in.reset(new TFileInStream(content));
        const bool good = in->good();
        const bool ok = good && inserter.parse(*in);
        inserter.reset();
        user->message(replacing ? "replacing HTML document" : "inserting HTML document");
        if (good && ok) {
            done = true;
            const RString warnings = keptWarnings_();
            if (!warnings.isEmpty()) user->message(warnings);
            ++counters_[replacing ? REPLACED : INSERTED];
        } else if (good) {
            reasons = keptErrors_();
            fail_(
                RString(replacing ? "replacing of HTML document " : "inserting of HTML document ") +
                file + " not successful\n" + reasons);
            answer = givesUp_() || refusedForALock_() ? LoadWWWUser::Ignore
                                                      : user->askOnFailure(errormessage_);
        } else {
            fail_("cannot open file " + file);
            answer = givesUp_() ? LoadWWWUser::Ignore : user->askOnFailure(errormessage_);
        }
        UniversalErrorHandler::instance().clear();
        if (done) break;
    }
    keepReasons_(false);
    // A page the stop cut short is named as incomplete, not counted.
    if (progress_.stopped()) return true;
    if (!done && serverLost_()) progress_.lost();
    // The page is whole once its folder names it as its head.
    if (done) {
        if (headOfItsFolder_(file, name)) progress_.stored();
        return true;
    }
    if (leftToItsLockHolder_(name, file, false)) return true;
    dropped_();
    if (!reasons.isEmpty()) countError_("ErrorsDocuments", file, reasons);
    return true;
}

bool LoadWWW::headOfItsFolder_(const RString& file, const RString& documentName) {
    if (!collectionHeads || !namesFolderHead(file)) return true;
    progress_.headStep();
    locks_.forgetRefusal();
    if (addCollHead(documentName)) {
        user->message("HTML document is FullCollectionHead");
        return true;
    }
    // A lost server or a stop now leaves it incomplete, so that the rerun
    // names it.
    if (progress_.cutByStop(serverLost_())) return false;
    if (serverLost_()) {
        progress_.lost();
        return false;
    }
    // Someone else's lock: the page is not its folder's head, an error; an
    // earlier run's record that names it stays, so that a later run makes
    // it the head. Another refusal leaves the page as it is stored, and
    // where an earlier run left it in part, its record stays too.
    if (leftToItsLockHolder_(documentName, file, false)) return false;
    if (!progress_.leftInPart(documentName)) return true;
    sayLeftInPart_(documentName, progress_.dropped());
    return false;
}

UploadProgress::OnServer LoadWWW::onServer_(const RString& name, bool headDue) {
    using OnServer = UploadProgress::OnServer;
    // A name that holds a query operator cannot be looked up by name.
    if (!isPlainQueryValue(name)) return OnServer::kUnknown;
    ObjIdArray named;
    // A refused query tells nothing; an answer without an id, no object.
    if (!stub_->idsByQuery(RString("Name=") + name, named)) return OnServer::kUnknown;
    if (named.count() == 0) return OnServer::kNothing;
    const ObjectID id = nativeinsert::namedExactly(*stub_, named, name);
    RString record;
    if (!stub_->GetObject(id, record)) return OnServer::kUnknown;
    const Attributes stored = Attributes::parse(record);
    // A folder's head page is whole only once its folder names it so; one
    // that a run left at that step is otherwise whole.
    const AttributeEntry* hints = stored.get(RString("PresentationHints"));
    if (collectionHeads && namesFolderHead(lastToken(name)) &&
        !(hints && hints->values().contains(RString("FullCollectionHead"))))
        return OnServer::kInPart;
    if (headDue) return OnServer::kWhole;
    // A page's anchors follow it one by one, and nothing on the server
    // tells a page cut short among them from a whole one.
    if (stored.value("MimeType") == "text/html") return OnServer::kInPart;
    // A document's content follows its insertion, and the server takes it
    // whole or not at all: before it the document is empty.
    ObjIdArray ids;
    ids.insert(id);
    RStringArray stats;
    if (!stub_->getObjectStats(ids, stats) || stats.count() == 0) return OnServer::kUnknown;
    RString size;
    findValue(stats[0], "Size=", size);
    return size.isEmpty() || size == "0" ? OnServer::kInPart : OnServer::kWhole;
}

bool LoadWWW::refusedForALock_() const {
    ObjectID id;
    return locks_.lockedElsewhere(id);
}

bool LoadWWW::leftToItsLockHolder_(const RString& name, const RString& entry, bool directory) {
    if (!saysLockedElsewhere_(name)) return false;
    progress_.leftToItsHolder();
    leftToItsHolder_(name, entry, directory);
    return true;
}

bool LoadWWW::saysLockedElsewhere_(const RString& name) {
    ObjectID id;
    if (!locks_.lockedElsewhere(id)) return false;
    locks_.sayLockedElsewhere(name, RecordedLocks::holderOf(*stub_, id),
                              record && record->leftIncomplete(name.c_str()));
    return true;
}

bool LoadWWW::addCollHead(const RString& documentName) {
    clearError_();
    const ObjectID id = lookup_(documentName);
    RString record;
    bool changed = false;
    if (stub_->GetAndLock(id, record)) {
        RString hints;
        findValue(record, "PresentationHints=", hints);
        changed = true;
        if (hints.isEmpty()) {
            Attributes add;
            add.add("PresentationHints", "FullCollectionHead");
            changed = ChangeAttr::changeAttributes(*stub_, add, Attributes(), record, false);
        }
        stub_->unlock(id);
        // The unlock is the step's last request: a server lost there leaves
        // the page incomplete, as a loss at the change does.
        if (changed && !serverLost_()) return true;
    }
    const RString what = id == 0   ? "no object is named " + documentName
                         : changed ? RString("the page's lock was not given back")
                                   : RString("the presentation hints were not changed");
    fail_(RString("Error: ") + nativeinsert::failureText(*stub_, what), stub_->state());
    return false;
}

bool LoadWWW::inheritRights(const RString& collection, Attributes& attributes) {
    if (attributes.contains("Rights")) return true;
    const ObjectID id = lookup_(serverNameOf(collection));
    RString record;
    if (id == 0 || !stub_->GetObject(id, record)) return true;
    const Attributes stored = Attributes::parse(record);
    if (stored.contains("Rights")) attributes.insert(stored.attribute("Rights"));
    return true;
}
