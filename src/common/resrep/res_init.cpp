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
    FileABSMakerPtr& fileMaker = defaultFileABSMaker();
    ABSMakerList& makers = defaultABSMakers();
    fileMaker = new FileABSMaker(resdir);
    makers.addABSMaker(fileMaker.get());
    localResourceHandler = new LocalResourceHandler(&makers, defaultLanguage);
    localResourceHandler->ref();  // lives until the process ends
    fileMaker->setResdir(resdir);
}
