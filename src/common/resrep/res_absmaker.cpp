/*
 * Finds the language variants of a resource file by listing a directory. FileABSMaker joins its
 * root and the resource path, splits off the file name and compares it with each listed name;
 * every match becomes a definition that is added to the caller's map under its language.
 * ABSMakerList passes the same path and the same map to its makers in turn and gathers their
 * reasons in one result. The root is normalised when it is set, so that locate() can simply put
 * the path behind it.
 */
#include "common/resrep/res_absmaker.h"

#include "common/resrep/res_errors.h"
#include "common/utils/environ.h"
#include "common/utils/verbose.h"

ABSMakerList& defaultABSMakers() {
    static ABSMakerList* const list = new ABSMakerList;
    return *list;
}

// The reference is to the pointer itself, so assigning through it changes the maker for the whole
// process.
FileABSMakerPtr& defaultFileABSMaker() {
    static FileABSMakerPtr* const maker = new FileABSMakerPtr;
    return *maker;
}

namespace {

// The first n characters of s. The second argument of substring() is the last index, not a length,
// hence n - 1; the case n = 0 is answered separately, as it has no last index.
RString leftPart(const RString& s, int n) {
    return n > 0 ? s.substring(0, n - 1) : RString();
}

}  // namespace

void PathUtil::stripLeading(char c, RString& s) const {
    int n = 0;
    while (n < s.length() && s[n] == c) ++n;
    if (n > 0) s = s.substring(n);
}

RString PathUtil::fileName(const RString& s) const {
    for (int i = s.length() - 1; i >= 0; --i)
        if (s[i] == '/' || s[i] == '\\') return s.substring(i + 1);
    return s;
}

void PathUtil::simplify(RString& s) const {
    // One pass that does not search the inserted value again: a HOME that
    // itself holds "$HOME" can neither loop nor grow the root without end.
    if (s.findEnd("$HOME") >= 0) {
        RString home;
        Environ::getenv("HOME", home);
        s.replace(RString("$HOME"), home);
    }
    // A root of "./" is not caught here but by the loop below, which strips it to the same empty
    // root.
    if (s == ".") {
        s = RString();
        return;
    }
    while (s.length() >= 2 && s[0] == '.' && (s[1] == '/' || s[1] == '\\')) s = s.substring(2);
    // An empty root must stay empty: a '/' added to it would turn paths relative to the working
    // directory into paths from the top of the file system.
    if (!s.isEmpty() && s[s.length() - 1] != '/') s += '/';
}

FileABSMaker::FileABSMaker() {
    QD_TRACE("DEB_QD_RESCALL", "FileABSMaker::FileABSMaker() called.");
}

FileABSMaker::FileABSMaker(const RString& resdir) : resdir_(resdir) {
    QD_TRACE("DEB_QD_RESCALL",
             "FileABSMaker::FileABSMaker (const RString& resdir) : resdir_(resdir) called.");
    QD_TRACE("DEB_QD_RES", "FileABSMaker::FileABSMaker: resdir: " << resdir);
    if (!resdir_.isEmpty()) {
        char last = resdir_[resdir_.length() - 1];
        if (last != '\\' && last != '/' && last != ':') resdir_ += '/';
    }
    PathUtil().simplify(resdir_);
    QD_TRACE("DEB_QD_RES", "FileABSMaker::FileABSMaker: Stored resdir_: " << resdir_);
}

void FileABSMaker::setResdir(const RString& resdir) {
    QD_TRACE("DEB_QD_RESCALL", "FileABSMaker::setResdir (resdir) called.");
    QD_TRACE("DEB_QD_RES", "FileABSMaker::setResdir: resdir: " << resdir);
    resdir_ = resdir;
    PathUtil().simplify(resdir_);
    QD_TRACE("DEB_QD_RES", "FileABSMaker::setResdir: resdir after simplify: " << resdir_);
}

// With the root "res/" the path "/m/app.lrc" loses its leading slash, the full path becomes
// "res/m/app.lrc", dir becomes "res/m/" and parts describes "app.lrc". Without a root the path is
// used as it is, so an absolute one stays absolute.
void FileABSMaker::locate(const RString& path, RString& dir, FileNameParts& parts) const {
    PathUtil util;
    RString rel = path;
    // Below a root an absolute path is taken relative to it.
    if (!resdir_.isEmpty()) {
        util.stripLeading('\\', rel);
        util.stripLeading('/', rel);
    }
    RString full = resdir_ + rel;
    RString name = util.fileName(full);
    // Cutting off just the name leaves the separator at the end of dir, so a listed name can be
    // appended directly.
    dir = leftPart(full, full.length() - name.length());
    splitFileName(parts, name);
}

ErrorPrivate FileABSMaker::makeAbsolute(const RString& path, LangResourceDefMapPtr ret) {
    QD_TRACE("DEB_QD_RESCALL",
             "FileABSMaker::makeAbsolute(RString& path, LangResourceDefMapPtr ret) called.");
    QD_TRACE("DEB_QD_RES",
             "FileABSMaker::makeAbsolute: path: " << path << " ret: " << tracePointer(ret.get()));
    RString dir;
    FileNameParts wanted;
    locate(path, dir, wanted);
    QD_TRACE("DEB_QD_RES", "FileABSMaker::makeAbsolute: abspath: " << dir);

    ErrorPrivate result;
    ReadDir listing;
    result.add(listing.read(dir));
    if (result.error()) {
        QD_TRACE("DEB_QD_RES", "FileABSMaker::makeAbsolute: Error reading directory " << dir);
        return result;
    }
    bool found = false;
    for (int i = 0; i < listing.files().count(); ++i) {
        const RString& listed = listing.files()[i].value;
        FileNameParts parts;
        splitFileName(parts, listed);
        // The wanted name has no language part, so its split leaves "app" of "app.lrc" in the
        // language field. That is why it is compared with the base of a listed name such as
        // "app.en.lrc".
        if (parts.extension != wanted.extension || parts.base != wanted.language) continue;
        found = true;
        // The listed name itself, so that a file whose extension is not
        // written in lower case is fetched under the name it has.
        RString file = dir + listed;
        QD_TRACE("DEB_QD_RES",
                 "FileABSMaker::makeAbsolute: Path found while scanning dir: " << file);
        // No file is opened at this point: the fetcher just stores the path and opens the file
        // when its read() is called.
        ResourceDefPtr definition = new ResourceDef(new FileFetcher(file), file);
        // A definition that cannot be added leaves its reasons in the result, and the scan goes
        // on. Since found is already set, such a failure is not reported as a missing file as
        // well.
        result.add(ret->addResDefinition(parts.language, definition));
    }
    if (!found) result.add(resReason(RES_ERR_FILEMAKER, 1));
    return result;
}

ErrorPrivate ABSMakerList::addABSMaker(const ABSMakerPtr& maker) {
    QD_TRACE("DEB_QD_RESCALL", "ABSMakerList::addABSMaker(ABSMakerPtr) called.");
    QD_TRACE("DEB_QD_RES",
             "ABSMakerList::addABSMaker: Adr. of ABSMakerList: " << tracePointer(this));
    QD_TRACE("DEB_QD_RES",
             "ABSMakerList::addABSMaker: Adr. of absmaker: " << tracePointer(maker.get()));
    ErrorPrivate result;
    // The key is the next free position. The count grows only after a successful insert, which
    // keeps the keys running from 0 to count_ - 1 without gaps, as the loop in makeAbsolute()
    // expects.
    if (makers_.insert(count_, maker))
        ++count_;
    else
        result.add(resReason(RES_ERR_MAKERLIST, 1));
    return result;
}

ErrorPrivate ABSMakerList::makeAbsolute(const RString& path, const LangResourceDefMapPtr& ret) {
    QD_TRACE("DEB_QD_RESCALL",
             "ErrorPrivate ABSMakerList::makeAbsolute (const RString& path, LangResourceDefMap& "
             "ret) called.");
    QD_TRACE("DEB_QD_RES", "ABSMakerList::makeAbsolute: path: " << path);
    QD_TRACE("DEB_QD_RES", "ABSMakerList::makeAbsolute: # of ABSMakers in list: " << count_);
    ErrorPrivate result;
    for (int i = 0; i < count_; ++i) {
        int index;
        // A position without a usable maker adds a warning and does not stop the others. An empty
        // list gives a result without reasons, although nothing was resolved.
        if (makers_.find(i, index) && makers_[index].value.ok())
            result.add(makers_[index].value->makeAbsolute(path, ret));
        else
            result.add(resReason(RES_ERR_MAKERLIST, 2, UniversalErrorEntry::WARNING));
    }
    return result;
}

void ABSMakerList::DisplayABSMakers() const {
    QD_TRACE("DEB_QD_RES",
             "ABSMakerList::DisplayABSMakers:      ABSMakercount: " << makers_.count());
    for (int i = 0; i < makers_.count(); ++i)
        QD_TRACE("DEB_QD_RES", "ABSMakerList::DisplayABSMakers:      ABSMaker "
                                   << makers_[i].key << ": "
                                   << tracePointer(makers_[i].value.get()));
}
