#include "common/resrep/res_handler.h"

#include <iostream>

#include "common/resrep/res_cache.h"
#include "common/resrep/res_errors.h"
#include "common/utils/verbose.h"

LocalResourceHandler* localResourceHandler = nullptr;

ErrorPrivate FileRecordResource::resDef(const RString& path, const RString& scope) {
    QD_TRACE("DEB_QD_RESCALL", "ErrorPrivate FileRecordResource::resDef called.");
    QD_TRACE("DEB_QD_RES",
             "FileRecordResource::resDef: Path: '" << path << "', scope: '" << scope << "'");
    QD_TRACE("DEB_QD_RES", "FileRecordResource::resDef: Slrdm().count: " << scopes_.count());
    ErrorPrivate result;
    LangResourceDefMapPtr existing;
    if (scopes_.getScopeResDefinitionMap(scope, existing)) {
        if (existing->pathExists(path)) {
            QD_TRACE("DEB_QD_RES", "FileRecordResource::resDef: Path is the same!");
        } else {
            QD_TRACE("DEB_QD_RES", "FileRecordResource::resDef: Path is not the same!");
            result.add(resReason(RES_ERR_RECORD, 1));
        }
        return result;
    }
    LangResourceDefMapPtr languages = new LangResourceDefMap();
    if (absmakers_)
        result.add(absmakers_->makeAbsolute(path, languages));
    else
        result.add(resReason(RES_ERR_RECORD, 4));
    result.add(scopes_.addScopeResDefinitionMap(scope, languages));
    scopes_.displayMap();
    return result;
}

ErrorPrivate FileRecordResource::getResource(const RString& scope, const RString& resname,
                                             RString& resvalue, const RString& language,
                                             const RString& deflang, const RString& defaultText,
                                             const RString& file) {
    QD_TRACE("DEB_QD_RESCALL", "ErrorPrivate FileRecordResource::getResource called.");
    QD_TRACE("DEB_QD_RES", "FileRecordResource::getResource: Scope: '" << scope << "' Resname: '"
                                                                       << resname << "'");
    ErrorPrivate result;
    LangResourceDefMapPtr languages;
    if (!scopes_.getScopeResDefinitionMap(scope, languages)) {
        result.add(resReason(RES_ERR_RECORD, 3));
        return result;
    }
    QD_TRACE("DEB_QD_RES1", "FileRecordResource::getResource: Scope found: " << scope);
    ResourceDefPtr definition = new ResourceDef();
    if (!languages->getResDefinition(language, definition)) {
        QD_TRACE("DEB_QD_RES1",
                 "FileRecordResource::getResource: call to lrdm.getResDefinition(language, rd) not "
                 "successful!");
        if (!languages->getResDefinition(deflang, definition)) return result;
    }
    QD_TRACE("DEB_QD_RES1",
             "FileRecordResource::getResource: Definition found: " << definition->getPath());
    result.add(lookup_(*definition, resname, resvalue, file));
    if (resvalue.isEmpty()) resvalue = defaultText;
    return result;
}

// The map from the cache, or built and cached on first use; a map whose
// build fails is dropped, so its file is read again next time.
ErrorPrivate FileRecordResource::lookup_(const ResourceDef& definition, const RString& resname,
                                         RString& resvalue, const RString& file) {
    ErrorPrivate result;
    // A file that cannot be used gives the default text, like a missing name.
    resvalue = RString();
    ResourceCache* cache = ResourceCache::instance();
    ResourceMapPtr map;
    if (cache->getResourceMap(definition.getPath(), map)) {
        QD_TRACE("DEB_QD_RES1",
                 "FileRecordResource::getResource: cache_->getResourceMap successful.");
        result.add(map->getResource(resname, resvalue));
        return result;
    }
    QD_TRACE("DEB_QD_RES",
             "FileRecordResource::getResource: cache_->getResourceMap not successful.");
    map = new ResourceMap();
    // The reasons of the file's text name the file itself where it has a path.
    const RString& path = definition.getPath();
    result.add(map->buildMap(definition.getFetcher(), path.isEmpty() ? file : path));
    if (result.error()) return result;
    result.add(cache->insertResourceMap(definition.getPath(), map));
    if (result.error()) return result;
    result.add(map->getResource(resname, resvalue));
    return result;
}

void FileRecordResource::DisplayABSMakers() const {
    QD_TRACE("DEB_QD_RES", "FileRecordResource::DisplayABSMakers():    absmakers:");
    if (absmakers_)
        absmakers_->DisplayABSMakers();
    else
        QD_TRACE("DEB_QD_RES", "FileRecordResource::DisplayABSMakers():    no absmakers");
}

LocalResourceHandler::LocalResourceHandler(ABSMakerList* defabsmkrs, const RString& defLang)
    : default_(new FileRecordResource(defabsmkrs)), defLang_(defLang) {
    QD_TRACE("DEB_QD_RESCALL",
             "LocalResourceHandler::LocalResourceHandler(ABSMakerList*, const RString&) called.");
    QD_TRACE("DEB_QD_RES",
             "LocalResourceHandler::LocalResourceHandler: default language: " << defLang_);
}

FileRecordResource& LocalResourceHandler::current_() const {
    return records_.count() > 0 ? *records_[records_.count() - 1] : *default_;
}

ErrorPrivate LocalResourceHandler::resDef(const RString& path, const RString& scope) {
    QD_TRACE("DEB_QD_RESCALL", "ErrorPrivate LocalResourceHandler::resDef called.");
    ErrorPrivate result;
    result.add(current_().resDef(path, scope));
    return result;
}

ErrorPrivate LocalResourceHandler::getResource(const RString& scope, const RString& resname,
                                               RString& resvalue, const RString& language,
                                               const RString& defaultText, const RString& file) {
    QD_TRACE("DEB_QD_RESCALL", "ErrorPrivate LocalResourceHandler::getResource called.");
    ErrorPrivate result;
    result.add(
        current_().getResource(scope, resname, resvalue, language, defLang_, defaultText, file));
    if (result.error())
        QD_TRACE("DEB_QD_RES1", "LocalResourceHandler::getResource: error");
    else
        QD_TRACE("DEB_QD_RES1", "LocalResourceHandler::getResource: no error");
    return result;
}

void LocalResourceHandler::DisplayFRRs() const {
    QD_TRACE("DEB_QD_RES",
             "LocalResourceHandler::DisplayFRRs: default FRR: " << tracePointer(default_.get()));
    if (default_.ok())
        default_->DisplayABSMakers();
    else
        QD_TRACE("DEB_QD_RES", "LocalResourceHandler::DisplayFRRs: no default FRR");
    if (records_.count() == 0) {
        std::cout << "fileRecordResourceField empty!" << std::endl;
        return;
    }
    std::cout << "FRR list (" << records_.count()
              << (records_.count() == 1 ? " entry):" : " entries):") << std::endl;
    for (const FileRecordResourcePtr& record : records_) {
        std::cout << "  " << tracePointer(record.get()) << std::endl;
        record->DisplayABSMakers();
    }
}

ErrorPrivate resourceDefine(const RString& path, const RString& scope) {
    if (localResourceHandler) return localResourceHandler->resDef(path, scope);
    ErrorPrivate result;
    result.add(resReason(RES_ERR_RECORD, 2));
    return result;
}

ErrorPrivate resourceLookup(const RString& scope, const RString& resname, RString& resvalue,
                            const RString& language, const RString& defaultText,
                            const RString& file) {
    if (localResourceHandler)
        return localResourceHandler->getResource(scope, resname, resvalue, language, defaultText,
                                                 file);
    ErrorPrivate result;
    result.add(resReason(RES_ERR_RECORD, 2));
    return result;
}
