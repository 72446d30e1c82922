#include "common/resrep/res_init.h"

#include "common/resrep/res_absmaker.h"
#include "common/resrep/res_handler.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {
ResInit* installedInit = nullptr;
}

ResInit::ResInit() {
    QD_TRACE("DEB_QD_RESCALL", "ResInit::ResInit() called.");
}

ResInit::~ResInit() = default;

void ResInit::instance(ResInit* init) {
    QD_ASSERT(installedInit == nullptr, "Instance already allocated");
    installedInit = init;
}

ResInit* ResInit::instance() {
    QD_ASSERT(installedInit != nullptr, "Instance not allocated");
    return installedInit;
}

void ResInit::init(const RString& resdir, const RString& defaultLanguage) {
    QD_TRACE("DEB_QD_RESCALL", "ResInit::init(resdir, defaultLanguage) called.");
    ResourceCachePtr cache = new ResourceCache();
    ResourceCache::instance(cache.get());
    cache_ = cache;
    defaultFileABSMaker = new FileABSMaker(resdir);
    defaultABSMakers.addABSMaker(defaultFileABSMaker.get());
    localResourceHandler = new LocalResourceHandler(&defaultABSMakers, defaultLanguage);
    localResourceHandler->ref();  // lives until the process ends
    defaultFileABSMaker->setResdir(resdir);
}
