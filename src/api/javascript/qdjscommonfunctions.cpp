#include "api/javascript/qdjscommonfunctions.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsshell.h"
#include "common/utils/environ.h"
#include "common/utils/verbose.h"

namespace {

bool writeError(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_StderrCB err;
    args.rval().setUndefined();
    return QDJS_Utils::write(cx, args, &err, false);
}

bool writelnError(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_StderrCB err;
    args.rval().setUndefined();
    bool ok = QDJS_Utils::write(cx, args, &err, false);
    if (ok) std::fputc('\n', stderr);
    std::fflush(stderr);
    return ok;
}

// "YYYY/MM/DD hh:mm:ss" in universal time, a point and the microseconds.
bool timestamp(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() > 0) return jse::reportError(cx, "timestamp: too many arguments");
    struct timeval now;
    ::gettimeofday(&now, nullptr);
    std::string stamp = Environ::timeString(now.tv_sec, false).c_str();
    stamp += "." + std::to_string(static_cast<int>(now.tv_usec));
    JSString* str = jse::newString(cx, stamp);
    if (!str) return false;
    args.rval().setString(str);
    return true;
}

// The count of msleep and sleep: one integer argument. Negative counts
// sleep no time.
bool sleepCount(JSContext* cx, const JS::CallArgs& args, const char* name, int32_t& count) {
    if (args.length() != 1) return jse::reportError(cx, "%s: invalid number of arguments", name);
    if (!jse::isInteger(args[0]))
        return jse::reportError(cx, "%s: argument must be an integer", name);
    count = jse::integerOf(args[0]);
    if (count < 0) count = 0;
    return true;
}

bool msleep(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    int32_t ms = 0;
    if (!sleepCount(cx, args, "msleep", ms)) return false;
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) < 0 && errno == EINTR) {
    }
    args.rval().setUndefined();
    return true;
}

bool sleepSeconds(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QD_TRACE("DEB_JS_SLEEP", "QDJS_CommonFunctions::sleep()");
    int32_t seconds = 0;
    if (!sleepCount(cx, args, "sleep", seconds)) return false;
    QD_TRACE("DEB_JS_SLEEP", "QDJS_CommonFunctions::sleep(): sleeping for " << seconds << " secs");
    ::sleep(static_cast<unsigned>(seconds));
    args.rval().setUndefined();
    return true;
}

const JSFunctionSpec commonFunctions[] = {
    JS_FN("writeError", writeError, 0, 0), JS_FN("writelnError", writelnError, 0, 0),
    JS_FN("timestamp", timestamp, 0, 0),   JS_FN("msleep", msleep, 1, 0),
    JS_FN("sleep", sleepSeconds, 1, 0),    JS_FS_END,
};

}  // namespace

bool QDJS_CommonFunctions::qdjs_InitCommonFunctions(JSContext* cx, JS::HandleObject obj) {
    return JS_DefineFunctions(cx, obj, commonFunctions);
}
