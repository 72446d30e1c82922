#ifndef QD_COMMON_RESREP_RES_RESDEF_H
#define QD_COMMON_RESREP_RES_RESDEF_H

#include "api/cplusplus/private/error_private.h"
#include "common/resrep/res_fetcher.h"
#include "common/utils/mutexlock.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

// A file name cut at its last two dots: "app.en.lrc" is base "app",
// language "en", extension "lrc". A name with one dot has only a language
// and an extension ("app.lrc": language "app"); a name without a dot in its
// last path component is all extension.
struct FileNameParts {
    RString base;
    RString language;
    RString extension;
};

void splitFileName(FileNameParts& parts, const RString& name);

// The names in one directory that can be resource files: no directories
// (links followed), ending in a dot and "lrc" in any case with a non-empty
// part before that dot. Names keep their case and the directory's order.
class ReadDir {
  public:
    // No reasons when the directory could be listed; 100006/1 when it cannot
    // be opened, 100006/2 when its first entry cannot be read.
    ErrorPrivate read(const RString& path);

    const SortedMap<int, RString>& files() const { return files_; }
    int fileCount() const { return fileCount_; }

  private:
    SortedMap<int, RString> files_;
    int fileCount_ = 0;
};

// One resource file: its full name and the fetcher that reads it.
class ResourceDef : public RefCountedMTSafe {
  public:
    ResourceDef() = default;
    ResourceDef(const FetcherPtr& fetcher, const RString& path) : fetcher_(fetcher), path_(path) {}

    const RString& getPath() const { return path_; }
    const FetcherPtr& getFetcher() const { return fetcher_; }

  private:
    FetcherPtr fetcher_;
    RString path_;
};

typedef SmartPtr<ResourceDef> ResourceDefPtr;

// The resource files of one scope: language (compared exactly) to file.
class LangResourceDefMap : public RefCountedMTSafe {
  public:
    typedef SortedMap<RString, ResourceDefPtr> Map;

    LangResourceDefMap();

    // 100004/3 when the language has a definition already (the first stays).
    ErrorPrivate addResDefinition(const RString& language, const ResourceDefPtr& rd);
    // True and rd set to the stored definition; false with rd unchanged.
    // rd must not be nil.
    bool getResDefinition(const RString& language, ResourceDefPtr& rd);
    // Whether a definition belongs to the family of files that the resource
    // path names, resolved below the resource root as the directory scan
    // resolves it.
    bool pathExists(const RString& path) const;

    const Map& map() const { return map_; }
    void displayMap(const RString& prefix) const;

  private:
    Map map_;
    QDMutexLock lock_;
};

typedef SmartPtr<LangResourceDefMap> LangResourceDefMapPtr;

// All scopes of a record resource: scope name to its language map.
class ScopeLangResourceDefMap : public SortedMap<RString, LangResourceDefMapPtr> {
  public:
    // Enters the map under the scope unless it holds no definition (then
    // nothing happens). 100005/3 when the scope is entered already.
    ErrorPrivate addScopeResDefinitionMap(const RString& scope, const LangResourceDefMapPtr& lrdm);
    bool getScopeResDefinitionMap(const RString& scope, LangResourceDefMapPtr& lrdm);
    void displayMap() const;

  private:
    QDMutexLock lock_;
};

#endif
