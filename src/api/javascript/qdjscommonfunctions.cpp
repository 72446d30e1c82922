#include "api/javascript/qdjscommonfunctions.h"

#include <sys/time.h>

#include <cstdio>
#include <string>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsstop.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsshell.h"
#include "common/utils/environ.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"

namespace {

// Both wait for room on standard error until a stop (jse::stoppable).
bool writeError(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_StderrCB err;
    args.rval().setUndefined();
    const bool ok = QDJS_Utils::write(cx, args, &err, false);
    err.flush();
    return ok;
}

bool writelnError(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_StderrCB err;
    args.rval().setUndefined();
    bool ok = QDJS_Utils::write(cx, args, &err, false);
    if (ok) err.write("\n", 1);
    err.flush();
    return ok;
}

// "YYYY/MM/DD hh:mm:ss" in universal time, a point and the microseconds.
bool timestamp(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "timestamp");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return false;
    struct timeval now;
    ::gettimeofday(&now, nullptr);
    std::string stamp = Environ::timeString(now.tv_sec, false).c_str();
    stamp += "." + std::to_string(static_cast<int>(now.tv_usec));
    return args.returnBytes(stamp);
}

// The count of msleep and sleep: one integer argument. Negative counts
// sleep no time.
bool sleepCount(const jse::NativeArgs& args, int32_t& count) {
    if (!args.count(1, 1, jse::INVALID_NUMBER_OF_ARGUMENTS) ||
        !args.integer(0, count, "argument must be an integer"))
        return false;
    if (count < 0) count = 0;
    return true;
}

// Both sleeps end at once on a stop, and the script with them (jse::stoppable).
bool msleep(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "msleep");
    int32_t ms = 0;
    if (!sleepCount(args, ms)) return false;
    return sleepUnlessStopped(ms) && args.returnUndefined();
}

bool sleepSeconds(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "sleep");
    int32_t seconds = 0;
    if (!sleepCount(args, seconds)) return false;
    QD_TRACE("DEB_JS_SLEEP", "QDJS_CommonFunctions::sleep(): sleeping for " << seconds << " secs");
    return sleepUnlessStopped(1000L * seconds) && args.returnUndefined();
}

}  // namespace

const JSFunctionSpec QDJS_CommonFunctions::functions[] = {
    JS_FN("writeError", jse::stoppable<writeError>, 0, 0),
    JS_FN("writelnError", jse::stoppable<writelnError>, 0, 0),
    JS_FN("timestamp", timestamp, 0, 0),
    JS_FN("msleep", jse::stoppable<msleep>, 1, 0),
    JS_FN("sleep", jse::stoppable<sleepSeconds>, 1, 0),
    JS_FS_END,
};
