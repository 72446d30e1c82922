#include "common/resrep/res_resdef.h"

#include <sys/stat.h>

#include "common/resrep/res_absmaker.h"
#include "common/resrep/res_errors.h"
#include "common/utils/dir.h"
#include "common/utils/filestat.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

bool isSeparator(char c) {
    return c == '.' || c == '/' || c == '\\';
}

// The bytes from index `from` up to, not including, `to`.
RString slice(const RString& s, int from, int to) {
    return to > from ? s.substring(from, to - 1) : RString();
}

}  // namespace

void splitFileName(FileNameParts& parts, const RString& name) {
    parts = FileNameParts();
    int last = name.length() - 1;
    while (last >= 0 && !isSeparator(name[last])) --last;
    if (last < 0 || name[last] != '.') {
        parts.extension = name;
        return;
    }
    parts.extension = slice(name, last + 1, name.length());
    int before = last - 1;
    while (before >= 0 && !isSeparator(name[before])) --before;
    if (before >= 0 && name[before] == '.') {
        parts.language = slice(name, before + 1, last);
        parts.base = slice(name, 0, before);
    } else {
        parts.language = slice(name, 0, last);
    }
}

ErrorPrivate ReadDir::read(const RString& path) {
    QD_TRACE("DEB_QD_RESCALL", "ErrorPrivate ReadDir::read(const RString& path) called.");
    QD_TRACE("DEB_QD_RES", "Path: " << path);
    ErrorPrivate result;
    files_.clear();
    fileCount_ = 0;
    QDDirectory directory;
    if (!directory.open(path.c_str())) {
        result.add(resReason(RES_ERR_READDIR, 1));
        return result;
    }
    QDDirEntry entry;
    if (!directory.first(entry)) {
        result.add(resReason(RES_ERR_READDIR, 2));
        return result;
    }
    int position = 0;
    do {
        FileStat status;
        if (!status.load(path + RString("/") + entry.name) || S_ISDIR(status.status().st_mode))
            continue;
        RString upper = entry.name;
        upper.toUpper();
        FileNameParts parts;
        splitFileName(parts, upper);
        if (parts.language.isEmpty() || parts.extension != "LRC") continue;
        files_.insert(position, entry.name);
        fileCount_ = ++position;
    } while (directory.next(entry));
    return result;
}

LangResourceDefMap::LangResourceDefMap() {
    QD_TRACE("DEB_QD_RESCALL", "LangResourceDefMap::LangResourceDefMap() called.");
}

ErrorPrivate LangResourceDefMap::addResDefinition(const RString& language,
                                                  const ResourceDefPtr& rd) {
    QDMutexGuard guard(&lock_);
    QD_TRACE("DEB_QD_RESCALL", "ErrorPrivate LangResourceDefMap::addResDefinition called.");
    QD_TRACE("DEB_QD_RES",
             "LangResourceDefMap::addResDefinition: Address of LRDM: " << tracePointer(this));
    ErrorPrivate result;
    if (!map_.insert(language, rd)) {
        QD_TRACE("DEB_QD_RES", "LangResourceDefMap::addResDefinition: Couldn't insert into map!");
        result.add(resReason(RES_ERR_LANGDEFS, map_.contains(language) ? 3 : 1));
    }
    return result;
}

bool LangResourceDefMap::getResDefinition(const RString& language, ResourceDefPtr& rd) {
    QDMutexGuard guard(&lock_);
    QD_TRACE("DEB_QD_RESCALL", "ErrorPrivate LangResourceDefMap::getResDefinition called.");
    QD_TRACE("DEB_QD_RES",
             "LangResourceDefMap::getResDefinition: Address of LRDM: " << tracePointer(this));
    QD_ASSERT(rd.ok(), "ResourceDefPtr not allocated!");
    int index;
    if (!map_.find(language, index)) return false;
    rd = map_[index].value;
    return true;
}

bool LangResourceDefMap::pathExists(const RString& path) const {
    QD_TRACE("DEB_QD_RESCALL", "bool LangResourceDefMap::pathExists(const RString& path) called.");
    QD_TRACE("DEB_QD_RES", "LangResourceDefMap::pathExists: Adress of LangResourceDefMap: "
                               << tracePointer(this));
    QD_TRACE("DEB_QD_RES", "LangResourceDefMap::pathExists: map().count(): " << map_.count());
    QD_TRACE("DEB_QD_RES", "LangResourceDefMap::pathExists: path: " << path);
    // The path is resolved exactly as the scan that made the definitions
    // resolved it, so defining a scope again with its own path is always
    // recognised.
    FileABSMaker rootless;
    const FileABSMaker& maker = defaultFileABSMaker().ok() ? *defaultFileABSMaker() : rootless;
    RString dir;
    FileNameParts wanted;
    maker.locate(path, dir, wanted);
    PathUtil util;
    bool exists = false;
    for (const auto& entry : map_) {
        const RString& defined = entry.value->getPath();
        QD_TRACE("DEB_QD_RES", "LangResourceDefMap::pathExists: map.getPath(): " << defined);
        RString name = util.fileName(defined);
        FileNameParts parts;
        splitFileName(parts, name);
        if (slice(defined, 0, defined.length() - name.length()) == dir &&
            parts.base == wanted.language && parts.extension == wanted.extension)
            exists = true;
    }
    return exists;
}

void LangResourceDefMap::displayMap(const RString& prefix) const {
    if (prefix.isEmpty())
        QD_TRACE("DEB_QD_RES", "LangResourceDefMap::displayMap: map_count: " << map_.count());
    for (int i = 0; i < map_.count(); ++i) {
        QD_ASSERT(map_[i].value.ok(), "to() is not assigned (nil)");
        QD_TRACE("DEB_QD_RES", prefix << "LangResourceDefMap::displayMap: Entry " << i
                                      << " (from): " << map_[i].key
                                      << " (to): " << map_[i].value->getPath());
    }
}

ErrorPrivate ScopeLangResourceDefMap::addScopeResDefinitionMap(const RString& scope,
                                                               const LangResourceDefMapPtr& lrdm) {
    QDMutexGuard guard(&lock_);
    QD_TRACE("DEB_QD_RESCALL",
             "ErrorPrivate ScopeLangResourceDefMap::addScopeResDefinitionMap called.");
    QD_TRACE("DEB_QD_RES", "ScopeLangResourceDefMap::addScopeResDefinitionMap: Scope: " << scope);
    QD_ASSERT(lrdm.ok(), "LangResourceDefMapPtr is nil!");
    ErrorPrivate result;
    if (lrdm->map().count() == 0) return result;
    if (!insert(scope, lrdm)) result.add(resReason(RES_ERR_SCOPEDEFS, contains(scope) ? 3 : 1));
    return result;
}

bool ScopeLangResourceDefMap::getScopeResDefinitionMap(const RString& scope,
                                                       LangResourceDefMapPtr& lrdm) {
    QDMutexGuard guard(&lock_);
    QD_TRACE("DEB_QD_RESCALL", "bool ScopeLangResourceDefMap::getScopeResDefinitionMap called.");
    QD_TRACE("DEB_QD_RES", "ScopeLangResourceDefMap::getScopeResDefinitionMap: scope: " << scope);
    int index;
    if (!find(scope, index)) return false;
    lrdm = (*this)[index].value;
    return true;
}

void ScopeLangResourceDefMap::displayMap() const {
    QD_TRACE("DEB_QD_RES", "ScopeLangResourceDefMap::displayMap: map_count: " << count());
    QD_TRACE("DEB_QD_RES",
             "ScopeLangResourceDefMap::displayMap: ********* MAP CONTENTS: **********");
    for (int i = 0; i < count(); ++i) {
        const Entry& entry = (*this)[i];
        QD_TRACE("DEB_QD_RES", "ScopeLangResourceDefMap::displayMap: Entry "
                                   << i << " (from): " << entry.key
                                   << " (to): " << tracePointer(entry.value.get()));
        if (entry.value.ok()) entry.value->displayMap("ScopeLangResourceDefMap::displayMap: ****");
    }
    QD_TRACE("DEB_QD_RES",
             "ScopeLangResourceDefMap::displayMap: ********** END OF MAP  ***********");
}
