/*
 * Keeps one process-wide chain of factories and offers a connection request to its members in
 * order until one takes it. The first use without a chain creates and starts a default one with a
 * direct factory. A chain set from outside replaces the current one but is not started here, and
 * connect requires a running chain.
 */
#include "common/Dispatch/tifs.h"

#include <cstdio>

#include "common/Dispatch/tifdirect.h"
#include "common/utils/mutexlock.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

QDMutexLock chainLock;
TIOINETFactories* theChain = nullptr;

}  // namespace

TIOINETFactories* TIOINETFactories::instance() {
    QDMutexGuard guard(&chainLock);
    if (!theChain) {
        QD_VERBOSE_LINE("TIOINETFactories::instance(): not yet initialized, creating default");
        theChain = new TIOINETFactories;
        theChain->ref();  // the process keeps it
        theChain->append(new TIOINETFactoryDirect);
        theChain->start();
    }
    return theChain;
}

void TIOINETFactories::instance(TIOINETFactories* chain) {
    QDMutexGuard guard(&chainLock);
    // The old chain must be running, as stop asserts it, and must be stopped before the reference
    // goes, as its destructor asserts the opposite. Passing nil leaves no chain, and the next
    // instance() creates the default again.
    if (theChain) {
        theChain->stop();
        theChain->unref();
    }
    theChain = chain;
    if (theChain) theChain->ref();
}

TIOINETFactories::~TIOINETFactories() {
    QD_ASSERT(!running_, "TIOINETFactories::~TIOINETFactories(): still active");
}

void TIOINETFactories::checkElement_(size_t index, const char* operation) const {
    if (factories_[index].ok()) return;
    char text[96];
    std::snprintf(text, sizeof text, "TIOINETFactories::%s(): element %zu is nil", operation,
                  index);
    QD_FAIL(text);
}

void TIOINETFactories::start() {
    QD_ASSERT(!running_, "TIOINETFactories::start(): already running");
    for (size_t i = 0; i < factories_.size(); ++i) {
        checkElement_(i, "start");
        factories_[i]->start();
    }
    running_ = true;
}

void TIOINETFactories::stop() {
    QD_ASSERT(running_, "TIOINETFactories::stop(): not yet running");
    for (size_t i = 0; i < factories_.size(); ++i) {
        checkElement_(i, "stop");
        factories_[i]->stop();
    }
    running_ = false;
}

TIOINETResponsePtr TIOINETFactories::connect(const TIOINETRequestPtr& request) {
    QD_ASSERT(running_, "TIOINETFactories::connect(): not yet running");
    QD_ASSERT(request.ok(), "TIOINETFactories::connect(): nil request");
    // Entered first as a fallback; a member that takes the request enters itself over it, so that
    // a cancel goes to that member.
    set_worker_(request);
    for (size_t i = 0; i < factories_.size(); ++i) {
        checkElement_(i, "connect");
        TIOINETResponsePtr response = factories_[i]->connect(request);
        // Nil means that a member has taken the request and will answer through the issuer, so
        // asking the next one could connect twice. FAILED ends the search too: if the first member
        // says NOT_MINE and the second FAILED, a third is not asked.
        if (!response.ok() || response->error() != TIOINETResponse::NOT_MINE) return response;
    }
    QD_VERBOSE_LINE("TIOINETFactories::connect(): at the end of my list");
    // An empty chain ends here as well.
    return new TIOINETResponse(request.get(), TIOINETResponse::FAILED);
}

// Reached only when the chain is still the request's worker, which means that no member entered
// itself.
void TIOINETFactories::do_cancel_(TIOINETRequest* request) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "TIOINETFactories::do_cancel_(%s): I do not work any requests myself",
                  tracePointer(request).c_str());
    QD_FAIL(text);
}
