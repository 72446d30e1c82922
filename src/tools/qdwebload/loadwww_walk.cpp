// The walk of LoadWWW: the run, the directory scan, symbolic links, the
// classification of files, side files and the passes after the walk.
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "common/communication/editstub.h"
#include "common/communication/odstub.h"
#include "common/ordale/objrecord.h"
#include "common/server/changeattr.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"
#include "tools/qdupload/linkchain.h"
#include "tools/qdwebload/loadwww.h"
#include "tools/qdwebload/nativeinsert.h"
#include "tools/upload/magictest.h"
#include "tools/upload/qdmfile.h"
#include "tools/upload/servernames.h"
#include "tools/upload/statisticstext.h"
#include "tools/upload/tfileio.h"
#include "tools/upload/tfilestream.h"
#include "tools/upload/walkpaths.h"

namespace {

// The last '.'-separated token, lower-cased.
RString extensionOf(const RString& name) {
    RString token, last = name;
    int position = 0;
    while (name.nextToken(position, '.', token)) last = token;
    return last.toLower();
}

RString joinPath(const RString& directory, const RString& name) {
    return directory == "/" ? directory + name : directory + "/" + name;
}

}  // namespace

bool LoadWWW::tarMode_() const {
    return files_->archiveMode();
}

int LoadWWW::systemError_() const {
    return tarMode_() ? 0 : errno;
}

void LoadWWW::chdirFailed_(const RString& where) {
    const int error = systemError_();
    fail_(refusedStepText("change directory failed: " + where, error, files_->chdirRefusal()));
}

int LoadWWW::cut_(const RString& path) const {
    if (tarMode_()) return 0;
    const int at = path.findEnd(basedir);
    return at < 0 ? 0 : at;
}

RString LoadWWW::relative_(const RString& path) const {
    // The archive's root is the base itself, as the base directory is on
    // disk: it has no part of its own and gets no collection.
    if (tarMode_() && path == "/") return RString();
    return path.substring(cut_(path));
}

RString LoadWWW::placeIn_(const RString& collection) {
    if (unmadeBase_.isEmpty() || serverNameOf(collection) != unmadeBase_) return collection;
    if (unmadeBaseStored_ < 0) unmadeBaseStored_ = lookup_(unmadeBase_) != 0;
    return unmadeBaseStored_ ? collection : parent_;
}

ObjectID LoadWWW::lookup_(const RString& name) {
    // A name that holds a query operator cannot be found by name: the query
    // would ask for something else. Nothing is asked of a lost server.
    if (!isPlainQueryValue(name) || serverLost_()) return ObjectID(uint32_t(0));
    ObjIdArray ids;
    if (stub_->countByQuery(RString("Name=") + name, ids) <= 0) return ObjectID(uint32_t(0));
    return nativeinsert::namedExactly(*stub_, ids, name);
}

ObjectID LoadWWW::existing_(const RString& name, RString& otherCase) {
    otherCase = RString();
    const ObjectID found = lookup_(name);
    // Only a run without -replace keeps an object of another spelling, so
    // only it reads the found object's names.
    RString record;
    if (found != 0 && !replaceDocs && stub_->GetObject(found, record))
        otherCase = nativeinsert::otherCaseName(record, name);
    return found;
}

ObjectID LoadWWW::stored_(const RString& name, const ObjectID& parent, bool collection,
                          RString& otherCase) {
    const ObjectID found = existing_(name, otherCase);
    RStringArray records;
    if (found != 0 || serverLost_() || !progress_.leftIncompleteBefore(name) ||
        !stub_->retrieveChildren(parent, records))
        return found;
    const int sole = ChangeAttr::soleHeldTemporaryName(records, collection);
    ObjectID halfRenamed;
    return sole >= 0 && findObjectID(records[sole], halfRenamed) ? halfRenamed : found;
}

bool LoadWWW::keptInOtherCase_(const RString& otherCase, const RString& name, const RString& entry,
                               bool directory) {
    // -replace renames it: the object gets the entry's name and content.
    if (otherCase.isEmpty() || replaceDocs) return false;
    fail_(keptInOtherCaseText(otherCase, name));
    countError_(directory ? "ErrorsCollections" : "ErrorsDocuments", entry, errormessage_);
    return true;
}

bool LoadWWW::load() {
    clearError_();
    resetStatistics();
    progress_ = UploadProgress(record, replaceDocs);
    progress_.setServerLook(
        [this](const RString& name, bool headDue) { return onServer_(name, headDue); });
    locks_.setRecord(record);
    stub_->watchLocks(&locks_);
    // Before anything else: an earlier run's lock would refuse this one its
    // object.
    if (record && !locks_.releaseLeft(*stub_, *record) && walkEnds_()) return false;
    walked_.clear();
    // In an archive both name its folders from its root, however they are
    // written: "site", "site/", "./site" and "/site" are /site, "/" and "."
    // the root. A tree on the disk that holds the state folder (a home
    // folder) or the run's log must not store them; an archive holds
    // neither, its names are all its own.
    if (tarMode_()) {
        basedir = resolvedPath(basedir);
        if (!startdir.isEmpty()) startdir = resolvedPath(startdir);
        passedOver_ = PassedOver();
    } else {
        passedOver_.noteRunsOwn();
    }
    if (startdir.isEmpty()) startdir = basedir;
    // An archive's base is a folder of the tree, named by its whole path;
    // only a walk from it with collections makes its collection.
    const RString baseRest = relative_(basedir);
    archiveBase_ = baseRest;
    // Where the walk of the folders above the start begins.
    const RString baseFolder = tarMode_() ? basedir : RString();
    const bool baseUnmade =
        tarMode_() && !baseRest.isEmpty() && (!collections || startdir != basedir);
    unmadeBase_ = baseUnmade ? serverNameOf(prefix + baseRest.substring(1)) : RString();
    unmadeBaseStored_ = -1;
    if (startdir != basedir) collections = true;
    RString invoked;
    files_->getcwd(invoked);
    QD_VERBOSE_TEXT("\nLoadWWW::load: invokedir: " + invoked);
    auto enter = [&](const RString& directory) {
        if (files_->chdir(directory) == 0) return true;
        chdirFailed_(directory);
        return false;
    };
    if (!enter(basedir)) return false;
    files_->getcwd(basedir);
    QD_VERBOSE_TEXT("LoadWWW::load: basedir: " + basedir);
    if (!enter(invoked) || !enter(startdir)) return false;
    if (!tarMode_() || startdir == ".") files_->getcwd(startdir);
    QD_VERBOSE_TEXT("LoadWWW::load: startdir: " + startdir);
    if (!tarMode_() && !isLeadingPath(basedir.c_str(), startdir.c_str())) {
        fail_(basedir + " is not a prefix of " + startdir);
        return false;
    }
    update();
    if (!makeFoldersAbove_(tarMode_() ? baseFolder : basedir, startdir)) return false;
    if (!loadDir(startdir)) return false;
    if (!walkLevels_()) return false;
    // A stop that came during the walk, its last object included, skips
    // the passes: a second run makes the names and copies. A lost server
    // ends them.
    if (progress_.stopHere()) return false;
    if (addNames_.count() > 0) addNames();
    if (collCopies_.count() > 0 && !walkEnds_()) copyCollections();
    if (docCopies_.count() > 0 && !walkEnds_()) copyDocuments();
    return !walkEnds_();
}

bool LoadWWW::makeFoldersAbove_(const RString& base, const RString& start) {
    for (const RString& folder : foldersBetween(base, start)) {
        // Beside the folder, where its side file lies.
        if (files_->chdir(folder) != 0 || (sideFiles && files_->chdir("../") != 0)) {
            chdirFailed_(folder);
            return false;
        }
        folderLeftOut_ = false;
        const bool placed = insertColl(folder);
        if (walkEnds_()) return false;
        // Counted already; the start folder then says what it lacks.
        if (!placed) user->error(errormessage_);
    }
    return true;
}

bool LoadWWW::walkLevels_() {
    while (recursive && pending_.count() > 0) {
        const SortedArray<RString> level = pending_;
        pending_.clear();
        for (int i = 0; i < level.count(); ++i)
            if (!loadDir(level[i])) return false;
    }
    return true;
}

bool LoadWWW::loadDir(const RString& directory) {
    clearError_();
    if (progress_.stopHere()) return false;
    user->message("\n-----> scanning: " + relative_(directory) + " ----------");
    // A directory reached a second time (through a followed link) is not
    // walked again.
    if (!walked_.enter(walkKey_(directory))) return true;
    auto fail = [&](const RString& where) {
        chdirFailed_(where);
        files_->closeDir();
        if (files_->chdirRefusal().empty()) return false;
        // Refused by the guards (another user's link on the way, in a folder
        // others may write in): the folder is an error of its own, and the
        // rest of the tree, which is not at fault, goes in.
        countError_("ErrorsCollections", relative_(directory), errormessage_);
        user->error(errormessage_);
        return true;
    };
    // Entered first, and listed through what was entered: a folder behind
    // a link the guards refuse is never opened nor listed.
    if (files_->chdir(directory) != 0) return fail(directory);
    if (!files_->openDir(directory)) {
        const int error = systemError_();
        fail_(refusedStepText("open directory failed: " + directory, error));
        return false;
    }
    if (sideFiles && files_->chdir("../") != 0) return fail("../");
    // A collection that could not be placed is counted; the walk goes on:
    // what the folder holds fails object by object (a folder whose name
    // holds a query operator cannot be found as a parent), and the rest of
    // the tree goes in. A stop or a lost server ends the walk here.
    if (collections) {
        folderLeftOut_ = false;
        const bool placed = insertColl(directory);
        if (walkEnds_()) {
            files_->closeDir();
            return false;
        }
        if (!placed) user->error(errormessage_);
        if (folderLeftOut_) {
            files_->closeDir();
            return true;
        }
    }
    if (sideFiles && files_->chdir(directory) != 0) return fail(directory);

    SortedArray<RString> entries, dotted;
    std::vector<std::string> listed;
    for (RString name = files_->readDir(); !name.isEmpty(); name = files_->readDir()) {
        if (name == "." || name == ".." || name == "./" || name == "../") continue;
        // An archive's folder ends in "/", which its path and its object's
        // name do not.
        const RString plain =
            name[name.length() - 1] == '/' ? name.substring(0, name.length() - 2) : name;
        listed.push_back(plain.c_str());
        if (name[0] == '.' && !dotFiles) {
            dotted.insert(plain);
            continue;
        }
        entries.insert(name);
    }
    // An object an earlier run left incomplete whose file is gone from here
    // cannot be found by any rerun.
    if (!noChanges)
        for (const auto& [object, line] : progress_.listed(directory, listed))
            sayLeftInPart_(object, line);
    // Left out by -nodot: no run of these options stores them.
    leftOut_(dotted, directory);
    SortedArray<RString> links, subdirectories, fileList;
    // The native protocol finds names without letter case.
    ServerNameOwners owners(false);
    for (int i = 0; i < entries.count(); ++i) {
        RString name = entries[i];
        const RString owner = owners.claim(name);
        if (!owner.isEmpty()) {
            // "a b" and "a%20b", or "x.h" and "X.h", would be one object:
            // the second is an error.
            fail_(joinPath(directory, owner) + " and " + joinPath(directory, name) +
                  " get the same server name" +
                  (differInLetterCaseOnly(owner, name)
                       ? " (the server's names do not tell letter case apart)"
                       : "") +
                  "; the second is not stored");
            countError_(files_->isDir(name) ? "ErrorsCollections" : "ErrorsDocuments", name,
                        errormessage_);
            user->error(errormessage_);
            continue;
        }
        if (files_->isLink(name)) {
            links.insert(name);
        } else if (files_->isDir(name)) {
            if (passedOver_.holdsFolder(joinPath(directory, name).c_str())) continue;
            if (name[name.length() - 1] == '/') name = name.substring(0, name.length() - 2);
            subdirectories.insert(name);
            pending_.insert(joinPath(directory, name));
        } else if (!passedOver_.holdsFile(joinPath(directory, name).c_str())) {
            fileList.insert(name);
        }
    }
    if (followLinks) {
        for (int i = 0; i < links.count(); ++i) {
            RString asFile;
            followLink(directory, links[i], asFile);
            if (!asFile.isEmpty()) fileList.insert(asFile);
        }
    }
    QD_VERBOSE_TEXT("LoadWWW::loadDir: *** -----> Directory: " + directory +
                    " LoadWWW::loadDir: subdirectories: ");
    for (int i = 0; i < subdirectories.count(); ++i)
        QD_VERBOSE_TEXT("LoadWWW::loadDir: " + subdirectories[i]);
    loadFiles(fileList, subdirectories, directory, false);
    files_->closeDir();
    return !walkEnds_();
}

bool LoadWWW::followLink(const RString& directory, const RString& link, RString& asFile) {
    RString target;
    if (!files_->readlink(link, target)) {
        const int error = systemError_();
        user->error(refusedStepText(" Cannot read link " + joinPath(directory, link), error));
        return false;
    }
    // A relative target is read from the link's own directory, on disk and
    // in an archive alike (an archive's absolute targets start at its root);
    // "." and ".." are resolved so that the target's name is its object's
    // and a target that climbs out of the tree is seen to be outside.
    const RString written = target;
    if (!target.startsWith("/")) target = joinPath(directory, target);
    RString resolved;
    const bool inArchive = resolvePath(target, resolved);
    const RString linkPath = joinPath(directory, link);
    if (tarMode_() && !inArchive) {
        // Nothing outside the archive is read: the link is a file whose
        // content is not there, typed by its name and, where its type is
        // stored, an error that names it, as the disk run tells a link to
        // a file that is not there.
        outOfArchive_[linkPath.c_str()] = written;
        asFile = link;
        return true;
    }
    target = resolved;
    if (passedOver_.within(target.c_str())) return true;
    if (!tarMode_() && !isLeadingPath(basedir.c_str(), target.c_str())) {
        // Told and judged where the link leads, which a folder reached
        // through a link can put elsewhere than its path reads.
        const RString destination = linkDestination(link, written);
        user->message("- link: " + link + " -> " + destination);
        if (user->askFollowLink("Destination of link is outside") != LoadWWWUser::Follow)
            return true;
        if (!files_->isDir(destination)) {
            asFile = link;
        } else {
            RString warning;
            const bool back = walked_.leadsBack(walkKey_(destination), destination, warning);
            // Not an error: the directory is walked once, nothing is lost.
            if (!warning.isEmpty()) user->message("warning: " + warning);
            if (!back) pending_.insert(linkPath);
        }
        return true;
    }
    const int cut = cut_(target);
    const RString targetName = serverNameOf(prefix + target.substring(cut + 1));
    const RString linkName = serverNameOf(prefix + linkPath.substring(cut_(linkPath) + 1));
    addNames_.add(linkName, targetName);
    const bool isDirectory = files_->isDir(tarMode_() ? target + "/" : target);
    (isDirectory ? collCopies_ : docCopies_).add(serverNameOf(directory), targetName);
    return true;
}

RString LoadWWW::specialFileReason_(const RString& file) {
    RString target;
    if (tarMode_() && files_->archive()->missingHardLinkTarget(file, target))
        return "a hard link to " + target + ", " + files_->archive()->hardLinkTargetProblem(target);
    return "not a regular file";
}

std::string LoadWWW::walkKey_(const RString& directory) const {
    return tarMode_() ? std::string(directory.c_str()) : realPathOf(directory);
}

bool LoadWWW::readSideFile_(const RString& qdm, RString& text) {
    RString refusal;
    if (::readQdm(qdm, text, tarMode_() ? files_->archive() : TarPtr(), &refusal)) return true;
    if (refusal.isEmpty()) return false;
    RString shown = qdm;
    if (!qdm.startsWith("/")) {
        files_->getcwd(shown);
        shown = joinPath(shown, qdm);
    }
    if (!refusedSideFiles_.insert(shown.c_str()).second) return false;
    const RString line = "cannot read side file " + shown + " (" + refusal + "); it is not used";
    countError_("ErrorsDocuments", qdm, line);
    user->error(line);
    return false;
}

bool LoadWWW::readQdm(const RString& file, RString& record) {
    RString text;
    if (!readSideFile_(file + ".qdm", text)) return false;
    record = text;
    Attributes attributes = Attributes::parse(record);
    if (attributes.value("Type") == "Anchor" || attributes.value("Name").isEmpty() ||
        prefix.isEmpty())
        return true;
    const AttributeEntry names = attributes.attribute("Name");
    attributes.remove("Name");
    for (int i = 0; i < names.count(); ++i) attributes.add("Name", prefix + names.value(i));
    record = attributes.toRecord();
    return true;
}

bool LoadWWW::getQdmType(const RString& file, RString& type, RString& mimeType) {
    QD_VERBOSE_TEXT("LoadWWW::getQdmType - filename: " + file);
    RString text;
    if (!readSideFile_(file + ".qdm", text)) {
        QD_VERBOSE_TEXT("LoadWWW::getQdmType - failure");
        return false;
    }
    const Attributes attributes = Attributes::parse(text);
    type = attributes.value("DocumentType");
    mimeType = attributes.value("MimeType");
    QD_VERBOSE_TEXT("LoadWWW::getQdmType - type: " + type);
    QD_VERBOSE_TEXT("LoadWWW::getQdmType - mimetype: " + mimeType);
    if (type.isEmpty()) QD_VERBOSE_TEXT("LoadWWW::getQdmType - no Type in qdm file ?!");
    return !type.isEmpty();
}

bool LoadWWW::loadFiles(const SortedArray<RString>& fileList, const SortedArray<RString>&,
                        const RString& directory, bool standalone) {
    if (standalone || enabled_.count() == 0) update();
    if (standalone) resetStatistics();
    if (files_->chdir(directory) != 0) {
        chdirFailed_(directory);
        return false;
    }
    // The file names by type, and their MIME types: plain maps, since a
    // name may hold a line end, which an attribute value would lose.
    std::map<RString, SortedArray<RString>> typed;
    std::map<RString, RString> hints;
    SortedArray<RString> others, unclassified;
    for (int i = 0; i < fileList.count(); ++i) {
        const RString& file = fileList[i];
        // A FIFO, socket or device (or an archive member of such a type) has
        // no content: neither its side file nor its bytes decide a type, and
        // nothing is stored for it.
        if (files_->isSpecialFile(file)) {
            unreadable_(directory, file, specialFileReason_(file));
            user->error(errormessage_);
            continue;
        }
        RString type, mime;
        if (sideFiles && getQdmType(file, type, mime) && enabled_.contains(type)) {
            QD_VERBOSE_TEXT("LoadWWW::loadFiles - qdm type found");
            if (type == "text" && (mime.isEmpty() || mime == "text/htf" || mime == "text/html")) {
                typed["Html"].insert(file);
            } else {
                typed[type].insert(file);
                if (!mime.isEmpty()) hints.emplace(file, mime);
            }
            continue;
        }
        const RString extension = extensionOf(file);
        if (extensions_.contains(extension)) {
            for (const AttributeEntry& entry : enabled_)
                if (entry.values().contains(extension)) typed[entry.name()].insert(file);
            continue;
        }
        others.insert(file);
    }
    for (int i = 0; i < others.count(); ++i) {
        const RString& file = others[i];
        if (!magicTest_) {
            unclassified.insert(file);
            continue;
        }
        TFileInStream in(file, files_->archive(), tarMode_(), 512);
        const std::string& head = in.content();
        MagicNumberTest* tester = MagicNumberTest::instance();
        Array<RString> results;
        if (!tester || tester->test(head.data(), long(head.size()), results) != 0 ||
            results.count() != 2) {
            if (tester) QD_VERBOSE_TEXT("LoadWWW::loadFiles: " + tester->message());
            unclassified.insert(file);
            continue;
        }
        QD_VERBOSE_TEXT("LoadWWW::loadFiles: DocumentType = " + results[0]);
        const bool html = results[0] == "text" && results[1] == "text/html";
        const RString type = html ? RString("Html") : results[0];
        if (!enabled_.contains(type)) {
            unclassified.insert(file);
            continue;
        }
        QD_VERBOSE_TEXT("LoadWWW::loadFiles: Type = " + results[1]);
        typed[type].insert(file);
        if (!html) hints.emplace(file, results[1]);
    }
    for (int i = unclassified.count() - 1; i >= 0; --i)
        if (extensionOf(unclassified[i]) == "qdm") unclassified.remove(unclassified[i]);
    if (defaultTypeSet) {
        for (int i = 0; i < unclassified.count(); ++i) {
            typed[defaultType].insert(unclassified[i]);
            if (!defaultMimeType.isEmpty()) hints.emplace(unclassified[i], defaultMimeType);
        }
        unclassified.clear();
    }
    // HTML documents first, then the other types in key order.
    // Each object is finished before a stop ends the walk; one the stop cut
    // short is named as incomplete, not reported as an error. One that finds
    // the server lost ends the walk at once.
    const SortedArray<RString> htmlFiles = typed["Html"];
    for (int i = 0; i < htmlFiles.count(); ++i) {
        if (progress_.stopHere()) return false;
        const bool inserted = insertHtml(htmlFiles[i], directory);
        if (walkEnds_()) return false;
        if (!inserted) user->error(errormessage_);
    }
    typed.erase("Html");
    for (const auto& [type, ofType] : typed) {
        if (!enabled_.contains(type)) {
            leftOut_(ofType, directory);
            continue;
        }
        for (int i = 0; i < ofType.count(); ++i) {
            if (progress_.stopHere()) return false;
            const RString& file = ofType[i];
            const auto hint = hints.find(file);
            RString mime = hint == hints.end() ? RString() : hint->second;
            if (mime.isEmpty()) mime = mimeTable_.value(extensionOf(file));
            const bool inserted = insertDoc(file, directory, type, mime);
            if (walkEnds_()) return false;
            if (!inserted) user->error(errormessage_);
        }
    }
    // Their types left out (-html alone, say): no run of these options
    // stores them.
    leftOut_(unclassified, directory);
    if (unclassified.count() > 0) {
        if (other) user->message("* Remaining files:");
        for (int i = 0; i < unclassified.count(); ++i) {
            if (other) user->message("  " + unclassified[i]);
            list_("FilesNotKnown", unclassified[i]);
        }
    }
    return true;
}

void LoadWWW::leftOut_(const SortedArray<RString>& files, const RString& directory) {
    if (noChanges) return;
    for (int i = 0; i < files.count(); ++i) {
        const RString name = documentName_(files[i], directory);
        sayLeftInPart_(name, progress_.leftOut(name));
    }
}

void LoadWWW::addNames() {
    user->message("\n-----> add additional names");
    for (const AttributeEntry& entry : addNames_) {
        if (progress_.stopHere() || walkEnds_()) return;
        clearError_();
        ++counters_[ADDNAMES];
        const RString& name = entry.name();
        const RString target = entry.value(0);
        user->message("name " + name + " -> " + target);
        const RString end = linkChainEnd(addNames_, target);
        ObjIdArray named, targets;
        stub_->countByQuery("Name=" + name, named);
        stub_->countByQuery("Name=" + end, targets);
        if (serverLost_()) return;
        const bool carries = targets.count() > 0 && named == targets;
        if (noChanges) continue;
        if (carries && (exist || replaceDocs)) {
            ++counters_[EXISTING];
            continue;
        }
        // Someone else's lock on the target, which the run has named,
        // leaves it as it is: the name is not added, and nothing is tried.
        RString said;
        if (targets.count() > 0 && locks_.leaves(end, said)) {
            list_("ErrorsNames", name + " : " + statisticsLine(said));
            ++counters_[ERRORS];
            continue;
        }
        bool done = false;
        RString why = "no object is named " + end;
        if (targets.count() > 0) {
            RString record;
            locks_.forgetRefusal();
            locks_.setSubject(end);
            if (!stub_->GetAndLock(targets[0], record)) {
                locks_.setSubject(RString());
                if (serverLost_()) return;
                fail_(nativeinsert::failureText(*stub_, "the object could not be locked"),
                      stub_->state());
                user->error(errormessage_);
                saysLockedElsewhere_(end);
                list_("ErrorsNames", errormessage_);
                ++counters_[ERRORS];
                continue;
            }
            Attributes add;
            add.add("Name", name);
            for (int answer = LoadWWWUser::Retry; answer == LoadWWWUser::Retry;) {
                if (ChangeAttr::changeAttributes(*stub_, add, Attributes(), record, false)) {
                    ++counters_[INSERTED];
                    done = true;
                    user->message("name added");
                    break;
                }
                why = nativeinsert::failureText(*stub_, "the name was not added");
                // Once a stop is requested a failure is not tried again, nor
                // one that found the server lost.
                if (stopRequested() || serverLost_()) break;
                answer = user->askOnFailure(why);
            }
            if (serverLost_()) return;
            stub_->unlock(targets[0]);
            locks_.setSubject(RString());
        }
        if (!done) {
            list_("ErrorsNames", name + " : " + why);
            ++counters_[ERRORS];
        }
    }
}

void LoadWWW::copyPass_(Attributes& copies, bool documents) {
    user->message(documents ? "\n-----> copy documents" : "\n-----> copy collections");
    for (const AttributeEntry& entry : copies) {
        if (progress_.stopHere() || walkEnds_()) return;
        clearError_();
        const RString& directory = entry.name();
        const RString rest = relative_(directory);
        const RString destination =
            rest.isEmpty() ? parent_ : placeIn_(prefix + directory.substring(cut_(directory) + 1));
        const ObjectID target = lookup_(destination);
        ObjIdArray ids;
        for (int i = 0; i < entry.count(); ++i) {
            user->message(RString(documents ? "- copy document " : "- copy collection ") +
                          entry.value(i) + " -> " + destination);
            const ObjectID found = lookup_(entry.value(i));
            if (found != 0) {
                ids.insert(found);
            } else if (!noChanges) {
                // A target that was not stored (a file that could not be
                // read, say) has its own error already; the copy says why
                // it is left.
                user->message(RString(documents ? "document" : "collection") +
                              " not copied: no object is named " + entry.value(i));
            }
        }
        if (target == 0 || ids.count() == 0 || noChanges) continue;
        const bool copied = documents
                                ? stub_->moveCopyDocs(false, ObjectID(uint32_t(0)), target, ids)
                                : stub_->moveCopyColls(false, ObjectID(uint32_t(0)), target, ids);
        if (copied)
            user->message(documents ? "document copied" : "collection copied");
        else
            user->message(RString(documents ? "document" : "collection") + " not copied: " +
                          nativeinsert::failureText(*stub_, "the copy was refused"));
    }
}

void LoadWWW::copyCollections() {
    copyPass_(collCopies_, false);
}

void LoadWWW::copyDocuments() {
    copyPass_(docCopies_, true);
}
