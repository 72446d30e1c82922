#include "api/javascript/qdjsblockingcall.h"

namespace {

QDJS_BlockingHook* installedHook = nullptr;

}  // namespace

void qdjs_setBlockingHook(QDJS_BlockingHook* hook) {
    installedHook = hook;
}

QDJS_BlockingHook* qdjs_blockingHook() {
    return installedHook;
}

void qdjs_beginBlockingCall() {
    if (installedHook) installedHook->before();
}

void qdjs_endBlockingCall() {
    if (installedHook) installedHook->after();
}
