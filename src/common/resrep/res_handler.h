#ifndef QD_COMMON_RESREP_RES_HANDLER_H
#define QD_COMMON_RESREP_RES_HANDLER_H

#include "api/cplusplus/private/error_private.h"
#include "common/resrep/res_absmaker.h"
#include "common/resrep/res_resdef.h"
#include "common/utils/array.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// The scopes of resource files and the lookup in them. A scope is a name
// that a script gives to one resource path; it has one file a language.
class FileRecordResource : public RefCountedMTSafe {
  public:
    FileRecordResource() = default;
    // The makers are not owned; null means none.
    explicit FileRecordResource(ABSMakerList* defabs) : absmakers_(defabs) {}

    // Defines the scope from the path. Defining it again with the same path
    // changes nothing; with another path gives 100011/1. Without makers,
    // 100011/4. A path that yields no file leaves the scope undefined.
    ErrorPrivate resDef(const RString& path, const RString& scope);

    // The text of resname in the scope's file for language, else in its file
    // for deflang; defaultText when that text is missing or empty. 100011/3
    // for an undefined scope (resvalue unchanged). A file is parsed once and
    // cached, unless its parse fails: then it is read again next time. The
    // reasons of a file's text name its path; `file` only a file without one.
    ErrorPrivate getResource(const RString& scope, const RString& resname, RString& resvalue,
                             const RString& language, const RString& deflang,
                             const RString& defaultText, const RString& file);

    void DisplayABSMakers() const;

    ScopeLangResourceDefMap& Slrdm() { return scopes_; }

  private:
    ErrorPrivate lookup_(const ResourceDef& definition, const RString& resname, RString& resvalue,
                         const RString& file);

    ABSMakerList* absmakers_ = nullptr;
    ScopeLangResourceDefMap scopes_;
};

typedef SmartPtr<FileRecordResource> FileRecordResourcePtr;

// The entry point of the repository, with its default language.
class LocalResourceHandler : public RefCountedMTSafe {
  public:
    LocalResourceHandler(ABSMakerList* defabsmkrs, const RString& defLang);

    ErrorPrivate resDef(const RString& path, const RString& scope);
    ErrorPrivate getResource(const RString& scope, const RString& resname, RString& resvalue,
                             const RString& language, const RString& defaultText,
                             const RString& file);
    void DisplayFRRs() const;

    const RString& defaultLanguage() const { return defLang_; }

  private:
    FileRecordResource& current_() const;

    Array<FileRecordResourcePtr> records_;
    FileRecordResourcePtr default_;
    RString defLang_;
};

// The process-wide handler, set by ResInit::init and never deleted.
extern LocalResourceHandler* localResourceHandler;

// The calls of the script functions: through localResourceHandler, or the
// error 100011/2 when the repository was never initialised.
ErrorPrivate resourceDefine(const RString& path, const RString& scope);
ErrorPrivate resourceLookup(const RString& scope, const RString& resname, RString& resvalue,
                            const RString& language, const RString& defaultText,
                            const RString& file);

#endif
