#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/cplusplus/private/error_private.h"
#include "common/utils/array.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"
#include "tools/qdupload/apiupload.h"
#include "tools/upload/magictest.h"
#include "tools/upload/servernames.h"
#include "tools/upload/tfilestream.h"
#include "tools/upload/walkpaths.h"

namespace {

// The extension of a file name: its last "."-separated part, lower case.
RString extensionOf(const RString& name) {
    RString last;
    int position = 0;
    while (name.nextToken(position, '.', last)) {
    }
    return last.toLower();
}

}  // namespace

bool APIUpload::belowBase(const RString& path, RString& rest) const {
    const std::string base = basedir.c_str(), full = path.c_str();
    if (!isLeadingPath(base, full)) return false;
    rest = path.substring(base == "/" ? 1 : basedir.length());
    if (rest.startsWith("/")) rest = rest.substring(1);
    return true;
}

bool APIUpload::changeDirectory_(const RString& dir) {
    if (files_->chdir(dir) == 0) return true;
    const int error = systemError_();
    errormessage_ =
        refusedStepText("change directory failed: " + dir, error, files_->chdirRefusal());
    return false;
}

int APIUpload::systemError_() const {
    return files_->archiveMode() ? 0 : errno;
}

bool APIUpload::load() {
    runIdle = false;
    serverLost_ = false;
    progress_ = UploadProgress(record, replaceDocs);
    progress_.setServerLook(
        [this](const RString& name, bool headDue) { return onServer_(name, headDue); });
    clearError_();
    if (resetStatisticsOn) resetStatistics();
    // Before anything else: an earlier run's lock would refuse this one its
    // page.
    if (!releaseLeftLocks_()) {
        runIdle = true;
        return false;
    }
    walked_.clear();
    // A tree that holds the state folder (a home folder) or the run's log
    // must not store them.
    passedOver_.noteRunsOwn();
    if (startdir.isEmpty()) startdir = basedir;
    if (!(startdir == basedir)) collections = true;

    RString invoked;
    files_->getcwd(invoked);
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::load: invokedir: " << invoked);
    bool started = changeDirectory_(basedir);
    if (started) {
        files_->getcwd(basedir);
        QD_TRACE("DEB_APIUPLOAD", "APIUpload::load: basedir: " << basedir);
        started = changeDirectory_(invoked) && changeDirectory_(startdir);
    }
    if (started) {
        files_->getcwd(startdir);
        QD_TRACE("DEB_APIUPLOAD", "APIUpload::load: startdir: " << startdir);
        RString rest;
        if (!belowBase(startdir, rest)) {
            errormessage_ = basedir + " is not a prefix of " + startdir;
            started = false;
        }
    }
    if (started) {
        update();
        started = makeFoldersAbove_() && loadDir(startdir);
    }
    // The program's fatal error says why the run did not start: one line.
    if (!started && !progress_.stopped()) return false;
    if (started && !walkLevels_() && !progress_.stopped()) return false;
    // A stop skips the passes: a second run makes the names and links. A
    // lost server ends them, and the run.
    if (!progress_.stopHere()) {
        if (additionalNames.count() > 0) addNames();
        if (collectionCopies.count() > 0 && !serverLost_) copyCollections();
        if (documentCopies.count() > 0 && !serverLost_) copyDocuments();
    }
    // The temporary names of what was stored go even after a stop between
    // objects, unless nothing more can be asked of the server.
    if (!stopNow() && !serverLost_) removeNames();
    runIdle = true;
    return !progress_.stopped() && !serverLost_;
}

bool APIUpload::makeFoldersAbove_() {
    for (const RString& folder : foldersBetween(basedir, startdir)) {
        // Beside the folder, where its side file lies.
        if (!changeDirectory_(folder) || (sideFiles && !changeDirectory_("../"))) return false;
        folderLeftOut_ = false;
        const QD_API_Error error = insertColl(folder);
        if (serverLost_ || progress_.stopped()) return false;
        // Counted already; the start folder then says what it lacks.
        if (error.error()) user->error(errorText(error));
    }
    return true;
}

bool APIUpload::releaseLeftLocks_() {
    if (!nativeStub) return true;
    locks_.setRecord(record);
    nativeStub->watchLocks(&locks_);
    if (!record || locks_.releaseLeft(*nativeStub, *record)) return true;
    // Said as every other loss of the connection is.
    noteServerLost_(QD_API_Error::fromPrivate_(
        makeNativeError(nativeStub->state(), nativeStub->lossProblem())));
    serverLost_ = true;
    progress_.cutByStop(true);
    return false;
}

bool APIUpload::walkLevels_() {
    while (recursive && !pendingDirectories.empty()) {
        std::set<RString> level;
        level.swap(pendingDirectories);
        for (const RString& dir : level)
            if (!loadDir(dir)) return false;
    }
    return true;
}

bool APIUpload::leadsBack_(const RString& target) {
    RString warning;
    const bool back = walked_.leadsBack(realPathOf(target), target, warning);
    // Not an error: the directory is walked once, nothing is lost.
    if (!warning.isEmpty()) user->message("warning: " + warning);
    return back;
}

bool APIUpload::loadDir(const RString& dir) {
    clearError_();
    if (progress_.stopHere()) return false;
    RString rest;
    belowBase(dir, rest);
    user->message("\n-----> scanning: " + (rest.isEmpty() ? rest : "/" + rest) + " ----------");
    // A directory reached a second time (through a followed link) is not
    // walked again.
    if (!walked_.enter(realPathOf(dir))) return true;
    auto fail = [&]() {
        QD_TRACE("DEB_APIUPLOAD", "APIUpload::loadDir: " << errormessage_);
        files_->closeDir();
        if (files_->chdirRefusal().empty()) return false;
        // Refused by the guards (another user's link on the way, in a folder
        // others may write in): the folder is an error of its own, and the
        // rest of the tree, which is not at fault, goes in.
        countFailure_("ErrorsCollections", rest.isEmpty() ? dir : rest, errormessage_);
        user->error(errormessage_);
        return true;
    };
    // Entered first, and listed through what was entered: a folder behind
    // a link the guards refuse is never opened nor listed.
    if (!changeDirectory_(dir)) return fail();
    if (!files_->openDir(dir)) {
        const int error = systemError_();
        errormessage_ = refusedStepText("open directory failed: " + dir, error);
        QD_TRACE("DEB_APIUPLOAD", "APIUpload::loadDir: " << errormessage_);
        return false;
    }
    if (sideFiles) {
        if (!changeDirectory_("../")) return fail();
    }
    if (collections) {
        folderLeftOut_ = false;
        const QD_API_Error error = insertColl(dir);
        if (folderLeftOut_) {
            files_->closeDir();
            return true;
        }
        if (error.error() || progress_.stopped()) {
            errormessage_ = errorText(error);
            QD_TRACE("DEB_APIUPLOAD", "APIUpload::loadDir: " << errormessage_);
            if (serverLost_ || progress_.stopped()) {
                files_->closeDir();
                return false;
            }
            // Counted already. The walk goes on: what the folder holds fails
            // object by object (a folder whose name holds a query operator
            // cannot be found as a parent), and the rest of the tree goes in.
            user->error(errormessage_);
        }
    }
    if (sideFiles && !changeDirectory_(dir)) return fail();

    std::vector<RString> entries;
    std::vector<std::string> listed;
    for (RString name = files_->readDir(); !name.isEmpty(); name = files_->readDir()) {
        if (name == "." || name == "..") continue;
        listed.push_back(name.c_str());
        if (!dotFiles && name.startsWith(".")) {
            // Left out by -nodot: no run of these options stores it.
            if (!noChanges) {
                const RString object = documentNameOf_(name, dir);
                sayLeftInPart_(object, progress_.leftOut(object));
            }
            continue;
        }
        entries.push_back(name);
    }
    files_->closeDir();
    // An object an earlier run left incomplete whose file is gone from here
    // cannot be found by any rerun.
    if (!noChanges)
        for (const auto& [object, line] : progress_.listed(dir, listed))
            sayLeftInPart_(object, line);
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    dropNameCollisions_(dir, entries);

    const RString base = dir == "/" ? dir : dir + "/";
    std::vector<RString> links, subdirectories, fileNames;
    for (const RString& name : entries) {
        const RString path = base + name;
        if (files_->isLink(path)) {
            links.push_back(name);
        } else if (files_->isDir(path)) {
            if (passedOver_.holdsFolder(path.c_str())) continue;
            subdirectories.push_back(name);
            pendingDirectories.insert(path);
        } else if (!passedOver_.holdsFile(path.c_str())) {
            fileNames.push_back(name);
        }
    }
    if (followLinks) {
        for (const RString& link : links) {
            RString file;
            followLink(dir, link, file);
            if (!file.isEmpty()) fileNames.push_back(file);
        }
        std::sort(fileNames.begin(), fileNames.end());
    }
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::loadDir: *** -----> Directory: " << dir);
    return loadFiles(fileNames, subdirectories, dir, false);
}

namespace {

const char kLetterCaseOnly[] =
    " differ only in letter case, which the server's names do not tell apart";

}  // namespace

void APIUpload::dropNameCollisions_(const RString& dir, std::vector<RString>& entries) {
    ServerNameOwners owners(!namesIgnoreCase);
    std::vector<RString> kept;
    for (const RString& entry : entries) {
        const RString owner = owners.claim(entry);
        if (owner.isEmpty()) {
            kept.push_back(entry);
            continue;
        }
        const RString both = dir + "/" + owner + " and " + dir + "/" + entry;
        reportSameServerName_(entry,
                              differInLetterCaseOnly(owner, entry)
                                  ? both + kLetterCaseOnly
                                  : both + " are both " + serverNameOf(entry),
                              files_->isDir(dir + "/" + entry));
    }
    entries.swap(kept);
}

void APIUpload::reportSameServerName_(const RString& entry, const RString& clash, bool directory) {
    const QD_API_Error error = errorWithReason(QD_API_Error(), uploadReasonQuoting(11, clash));
    countFailure_(directory ? "ErrorsCollections" : "ErrorsDocuments", entry, errorText(error));
    user->error(errorText(error));
}

bool APIUpload::storedInOtherCase_(const QD_API_Object& found, const RString& asked,
                                   const RString& entry, bool directory) {
    if (!namesIgnoreCase) return false;
    const RString twin = otherCaseName(found, asked);
    if (twin.isEmpty()) return false;
    // -replace renames it: the object gets the entry's name and content.
    if (replaceDocs) return false;
    const RString text = keptInOtherCaseText(twin, asked);
    countFailure_(directory ? "ErrorsCollections" : "ErrorsDocuments", entry, text);
    user->error(text);
    return true;
}

bool APIUpload::followLink(const RString& dir, const RString& link, RString& file) {
    RString target;
    if (!files_->readlink(link, target)) {
        const int error = systemError_();
        user->error(refusedStepText(" Cannot read link " + dir + "/" + link, error));
        return false;
    }
    // "." and ".." are resolved first: a target that climbs out of the tree
    // is outside, whatever its text begins with.
    const RString written = target;
    if (!target.startsWith("/")) target = dir + "/" + target;
    target = resolvedPath(target);
    if (passedOver_.within(target.c_str())) return true;
    RString targetRest;
    if (!belowBase(target, targetRest)) {
        // Told and judged where the link leads, which a folder reached
        // through a link can put elsewhere than its path reads.
        const RString destination = linkDestination(link, written);
        user->message("- link: " + link + " -> " + destination);
        if (user->askFollowLink("Destination of link is outside") != APIUploadUser::Follow)
            return true;
        if (files_->isDir(destination)) {
            if (!leadsBack_(destination)) pendingDirectories.insert(dir + "/" + link);
        } else {
            file = link;
        }
        return true;
    }
    RString linkRest;
    belowBase(dir + "/" + link, linkRest);
    const RString targetName = blanksEscaped(prefix + targetRest);
    const RString linkName = blanksEscaped(prefix + linkRest);
    additionalNames.add(linkName, targetName);
    Attributes& copies = files_->isDir(target) ? collectionCopies : documentCopies;
    copies.add(blanksEscaped(dir), targetName);
    return true;
}

bool APIUpload::classifyByContent_(const RString& file, RString& type, RString& mimeType) {
    TFileInStream in(file, TarPtr(), false, 512);
    const std::string& head = in.content();
    Array<RString> parts;
    MagicNumberTest* tester = MagicNumberTest::instance();
    if (tester->test(head.data(), long(head.size()), parts) != 0) {
        QD_TRACE("DEB_APIUPLOAD", "APIUpload::loadFiles: " << tester->message());
        return false;
    }
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::loadFiles: DocumentType = " << parts[0]);
    if (parts.count() != 2) return false;
    const bool html = parts[0] == "text" && parts[1] == "text/html";
    type = html ? RString("Html") : parts[0];
    if (!enabledTypes_.contains(type)) return false;
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::loadFiles: Type = " << parts[1]);
    mimeType = html ? RString() : parts[1];
    return true;
}

bool APIUpload::loadFiles(const std::vector<RString>& files,
                          const std::vector<RString>& subdirectories, const RString& dir,
                          bool standalone) {
    if (standalone || enabledTypes_.count() == 0) update();
    if (standalone && resetStatisticsOn) resetStatistics();
    if (!changeDirectory_(dir)) return false;

    std::map<RString, std::vector<RString>> typed;
    std::unordered_map<std::string, RString> mimeHints;
    std::vector<RString> others, unknown;
    for (const RString& file : files) {
        // A FIFO, socket or device has no content: neither its side file
        // nor its bytes decide a type, and nothing is stored for it.
        if (files_->isSpecialFile(file)) {
            QD_API_Error error;
            PlainFilePtr none;
            if (unreadable_(dir + "/" + file, file, documentNameOf_(file, dir), error, none))
                user->error(errormessage_);
            continue;
        }
        RString type, mime;
        // By the path its insertion reads it by too: a refused one is said
        // once.
        if (sideFiles && getQdmType((dir == "/" ? dir : dir + "/") + file, type, mime) &&
            enabledTypes_.contains(type)) {
            QD_TRACE("DEB_APIUPLOAD", "APIUpload::loadFiles - qdm type found");
            if (type == "text" && (mime.isEmpty() || mime == "text/htf" || mime == "text/html")) {
                typed["Html"].push_back(file);
            } else {
                typed[type].push_back(file);
                mimeHints[file.c_str()] = mime;
            }
            continue;
        }
        const RString byExtension = typeOfExtension(extensionOf(file));
        if (!byExtension.isEmpty())
            typed[byExtension].push_back(file);
        else
            others.push_back(file);
    }
    for (const RString& file : others) {
        RString type, mime;
        if (magicTest_ && classifyByContent_(file, type, mime)) {
            typed[type].push_back(file);
            if (!mime.isEmpty()) mimeHints[file.c_str()] = mime;
        } else if (!(extensionOf(file) == "qdm")) {
            unknown.push_back(file);
        }
    }
    if (defaultTypeSet) {
        for (const RString& file : unknown) {
            typed[defaultType].push_back(file);
            mimeHints[file.c_str()] = defaultMimeType;
        }
        unknown.clear();
    }

    for (int i = 0; i < enabledTypes_.count(); ++i) {
        const RString& type = enabledTypes_.entry(i).name();
        if (type == "Html") continue;
        std::vector<RString>& ofType = typed[type];
        std::sort(ofType.begin(), ofType.end());
        for (const RString& file : ofType) {
            if (progress_.stopHere()) return false;
            auto hint = mimeHints.find(file.c_str());
            const bool hinted = hint != mimeHints.end() && !hint->second.isEmpty();
            const RString mime = hinted ? hint->second : mimeTypeOf(extensionOf(file));
            const QD_API_Error error = insertDoc(file, dir, type, mime);
            if (serverLost_ || progress_.stopped()) return false;
            if (!error.error()) continue;
            errormessage_ = errorText(error);
            user->error(errormessage_);
        }
    }
    std::vector<RString>& html = typed["Html"];
    std::sort(html.begin(), html.end());
    for (const RString& file : html) {
        if (progress_.stopHere()) return false;
        const QD_API_Error error = insertHtml(file, dir);
        if (serverLost_ || progress_.stopped()) return false;
        if (!error.error()) continue;
        errormessage_ = errorText(error);
        user->error(errormessage_);
    }
    if (!unknown.empty() && other) {
        user->message("* Remaining files:");
        for (const RString& file : unknown) user->message("  " + file);
    }
    for (const RString& file : unknown) {
        statisticsList.add("FilesNotKnown", file);
        // Its type left out (-html alone, say): no run of these options
        // stores it.
        if (!noChanges) {
            const RString object = documentNameOf_(file, dir);
            sayLeftInPart_(object, progress_.leftOut(object));
        }
    }
    if (runIdle) removeNames();
    return true;
}
