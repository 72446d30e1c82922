#ifndef QD_COMMON_RESREP_RES_INIT_H
#define QD_COMMON_RESREP_RES_INIT_H

#include "common/resrep/res_cache.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// Brings the resource repository up once per process and keeps its cache
// alive: init creates the cache, the file maker for the resource root, the
// process-wide maker list and the handler with its default language. init
// touches no file or directory, so start-up costs next to nothing.
class ResInit : public RefCountedMTSafe {
  public:
    ResInit();
    ~ResInit() override;

    // Installs the process-wide instance once (a second call is fatal); the
    // caller keeps it alive.
    static void instance(ResInit* init);
    // The installed instance; fatal when there is none.
    static ResInit* instance();

    // Runs once per process (a second run ends it at the cache's
    // registration).
    void init(const RString& resdir, const RString& defaultLanguage);

  private:
    ResourceCachePtr cache_;
};

typedef SmartPtr<ResInit> ResInitPtr;

#endif
