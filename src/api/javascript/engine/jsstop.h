#ifndef QD_API_JAVASCRIPT_ENGINE_JSSTOP_H
#define QD_API_JAVASCRIPT_ENGINE_JSSTOP_H

// Stopping the running script from outside (Ctrl-C), for a signal handler.
//
// The stop is the process's one stop request (common/utils/stoprequest.h)
// in its strength "now": every wait of the project's own code gives up on
// it. requestStop makes that request and adds what the engine needs; all of
// it is safe in a handler: it asks the engine to break in on the live
// context in the form that merely sets the engine's flags, and wakes the
// stop thread (watchStops). At the engine's next check the running script
// ends, with nothing a script could catch, and so does every script run
// below and above it on the context; a native whose wait gave up returns
// the same way (heedStop). The caller sees a failed run and asks
// stopRequested why.
//
// Some code heeds only the engine's urgent form of the request: WebAssembly
// that loops, Atomics.wait. That form takes a lock, which no signal handler
// may, so the stop thread asks for it. A native call waiting outside the
// project's code heeds neither: when the host has not taken the stop
// (takeStop) within STOP_GRACE_MS of the request, the stop thread gives up
// on it and ends the process through the host's function.

#include <jsapi.h>

#include "common/utils/stoprequest.h"

namespace jse {

const int STOP_GRACE_MS = 500;

// Asks for a stop; safe within a signal handler, on any thread. False once
// the host has ended the taking of stops (endStops): what the stop still
// means for the end under way is then the caller's to decide.
[[nodiscard]] bool requestStop();
bool stopRequested();

// Starts the stop thread, once per process. `unanswered` is called on that
// thread when a stop was not taken in time, and at the process's end for a
// stop nothing took (endStopsAtExit); it must end the process without
// waiting for anything the busy thread may hold.
void watchStops(void (*unanswered)());

// As watchStops, but the thread starts when it is first needed
// (needStopThread): until then a stop reaches what the handler reaches, the
// engine's next check and the project's own waits, which is all a script
// can be in before it names one of the program's classes or functions or
// the engine's WebAssembly. A program that starts no thread pays nothing
// for stops it never gets.
void watchStopsWhenNeeded(void (*unanswered)());

// Starts the stop thread that watchStopsWhenNeeded left for later, if it is
// not started yet; not for a signal handler. The engine layer calls it
// before it installs a class or function of the program on a global and
// before it makes the WebAssembly object: a native may wait outside the
// project's code, and WebAssembly loops heed only the urgent request.
void needStopThread();

// For the host that ends the process on a stop: true when a stop was
// requested, and from then on the stop thread leaves the ending to the host.
// Should the stop thread have given up already, this waits for it to end
// the process.
bool takeStop();

// takeStop, after which no further stop is taken: a host that has run its
// scripts calls it before it shuts down, so that a stop is either taken or
// refused, never lost.
bool endStops();

// For the engine layer as the process ends, however it ends (the host's
// return, a fatal error, a script's exit()): from now on the requests break
// in on no context, and no stop is taken. A stop that came before and that
// nothing took is answered as one the host did not take in time, once the
// streams are flushed as the end would have flushed them.
void endStopsAtExit();

// The engine layer names the live context (null when none), which the
// requests break in on. Once it returns, no request touches the context it
// replaced.
void setStopTarget(JSContext* cx);

// For the engine layer's interrupt callback: asks again, in the urgent form,
// so that the runs further out (a script that called a stored method, say)
// end as well, whatever they wait in.
void repeatStop(JSContext* cx);

// For the natives that may wait in the project's own code (on a peer, on
// the input, on a child, on the clock): what the native returned, unless a
// stop stands (its wait gave up on it, or it came during the call). The
// call then fails without an exception, which nothing of the script can
// catch: the script ends at the call, as it would at the engine's next
// check. One atomic load when no stop stands.
inline bool heedStop(JSContext* cx, bool ok) {
    if (!::stopNow()) return ok;
    JS_ClearPendingException(cx);
    return false;
}

// A native that heeds the stop (heedStop) after `native` returns:
// JS_FN("sleep", jse::stoppable<sleepSeconds>, 1, 0).
template <JSNative native>
bool stoppable(JSContext* cx, unsigned argc, JS::Value* vp) {
    return heedStop(cx, native(cx, argc, vp));
}

}  // namespace jse

#endif
