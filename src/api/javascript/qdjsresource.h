#ifndef QD_API_JAVASCRIPT_QDJSRESOURCE_H
#define QD_API_JAVASCRIPT_QDJSRESOURCE_H

// The resource functions of every global object, over the resource
// repository (common/resrep):
//
//   resdef("app/texts.lrc", "app");            // binds the scope to the files
//                                              // app/texts.<lang>.lrc
//   lrc("greeting", "app", "Hello");           // the text in the current
//                                              // language, else "Hello"
//   lrc("greeting", "app", {name: n}, "Hi %name%");  // %name% filled in
//
// QDJS_Res holds the settings both functions share, class-wide: the warn
// level (0: resource problems are script errors; otherwise most of them
// pass silently), the language lrc asks for, the default language the
// repository falls back to, and the resource directory (as configured,
// "$HOME" unexpanded; the repository expands it). qdjs installs one
// instance before it reads its options.

#include <jsapi.h>

#include "common/utils/mutexlock.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class QDJS_Res : public RefCountedMTSafe {
  public:
    QDJS_Res();
    QDJS_Res(const int& warnlevel, const RString& actlang, const RString& deflang,
             const RString& resdir);
    ~QDJS_Res() override;

    // Installs the process-wide instance once; a second one is fatal.
    static void instance(QDJS_Res* res);
    // The installed instance; fatal when there is none.
    static QDJS_Res* instance();

    static void setWarnlevel(const int& warn);
    // An empty language keeps the current one.
    static void setActLanguage(const RString& language);
    static void setDefaultLanguage(const RString& language);
    static void setResDir(const RString& resdir);

    static int warnlevel() { return warnlevel_; }
    static const RString& actLanguage() { return actLanguage_; }
    static const RString& defaultLanguage() { return defaultLanguage_; }
    static const RString& resDir() { return resDir_; }

    // resdef and lrc.
    static const JSFunctionSpec functions[];

  private:
    static int warnlevel_;
    static RString actLanguage_;
    static RString defaultLanguage_;
    static RString resDir_;
    static QDJS_Res* instance_;
    static QDMutexLock lock_;
};

#endif
