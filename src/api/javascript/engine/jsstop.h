#ifndef QD_API_JAVASCRIPT_ENGINE_JSSTOP_H
#define QD_API_JAVASCRIPT_ENGINE_JSSTOP_H

// Stopping the running script from outside (Ctrl-C), for a signal handler.
//
// requestStop does only what a handler may: it sets a flag, asks the engine
// to break in on the live context in the form that merely sets the engine's
// flags, and wakes the stop thread (watchStops). At the engine's next check
// the running script ends, with nothing a script could catch, and so does
// every script run below and above it on the context; the caller sees a
// failed run and asks stopRequested why.
//
// Some waits heed only the engine's urgent form of the request: a regular
// expression that backtracks, Atomics.wait. That form takes a lock, which no
// signal handler may, so the stop thread asks for it. A native call waiting
// outside the engine (on a peer, on its input) heeds neither: when the host
// has not taken the stop (takeStop) within STOP_GRACE_MS of the request, the
// stop thread gives up on it and ends the process through the host's
// function.

#include <jsapi.h>

namespace jse {

const int STOP_GRACE_MS = 500;

// Asks for a stop; safe within a signal handler, on any thread. False once
// the host has ended the taking of stops (endStops): the caller then ends
// the process the usual way.
[[nodiscard]] bool requestStop();
bool stopRequested();

// Starts the stop thread, once per process. `unanswered` is called on that
// thread when a stop was not taken in time; it must end the process without
// waiting for anything the busy thread may hold.
void watchStops(void (*unanswered)());

// For the host that ends the process on a stop: true when a stop was
// requested, and from then on the stop thread leaves the ending to the host.
// Should the stop thread have given up already, this waits for it to end
// the process.
bool takeStop();

// takeStop, after which no further stop is taken: a host that has run its
// scripts calls it before it shuts down, so that a stop is either taken or
// refused, never lost.
bool endStops();

// The engine layer names the live context (null when none), which the
// requests break in on.
void setStopTarget(JSContext* cx);

// For the engine layer's interrupt callback: asks again, in the urgent form,
// so that the runs further out (a script that called a stored method, say)
// end as well, whatever they wait in.
void repeatStop(JSContext* cx);

}  // namespace jse

#endif
