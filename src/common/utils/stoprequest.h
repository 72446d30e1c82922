#ifndef QD_COMMON_UTILS_STOPREQUEST_H
#define QD_COMMON_UTILS_STOPREQUEST_H

// The process's one stop request (Ctrl-C, SIGTERM, SIGHUP), shared by every
// program.
//
// A signal handler asks for a stop; asking only sets flags and makes one
// descriptor readable. The descriptor is never drained, so every wait that
// watches it returns on the stop, whether it began before or after the
// request. A request comes in one of two strengths:
//
//  - a stop between tasks (stopRequested): the program finishes what it is
//    doing and stops at the next point it chooses; no wait is cut short.
//    The uploaders take the first Ctrl-C so and end after the object in
//    progress.
//  - a stop now (stopNow): every wait of the project's own code gives up at
//    once (the event loop, sleeps, socket reads, writes and connects, the
//    console, child processes), and its caller fails the way it fails on a
//    peer that went away. qdjs takes every Ctrl-C so; the uploaders take the
//    second one so.
//
// A wait that cannot watch the descriptor fails with ECANCELED when it
// notices the stop.

#include <poll.h>
#include <signal.h>

// Asks for a stop; `now` makes it a stop now. Safe within a signal handler
// and on any thread. A stop between tasks never weakens a stop now.
void requestStop(bool now);

// Whether any stop was requested.
bool stopRequested();

// Whether waits give up.
bool stopNow();

// The descriptor that is readable once a stop now was requested; -1 when the
// system could not make one (waits then see the stop only when the signal
// interrupts them). A program that handles Ctrl-C calls it once before it
// installs its handler, so that the handler never has to make it.
int stopDescriptor();

// The signals every program here takes as its stop request: Ctrl-C
// (SIGINT), SIGTERM (kill, timeout, a shutdown) and SIGHUP (a terminal or
// remote session that went away). A program started with SIGHUP ignored
// (`nohup`) keeps ignoring it, so that the run outlives its terminal as
// asked. SIGQUIT keeps its default, and SIGPIPE is left to the program
// (they all ignore it).
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Takes the stop signals with `handler` for the rest of the run, the way
// every program here does: the stop descriptor is made first (the handler
// must not make it), the handler stays for every later signal, and the
// calls it interrupts go on (the waits learn of the stop from the
// descriptor). The handler does only what a signal handler may: it asks
// for a stop. The first signal taken is remembered (stopSignal).
void handleStopSignals(void (*handler)(int));

// The first stop signal taken since the handler was installed (or the
// stop was withdrawn); 0 when none came.
int stopSignal();

// The exit status of a run that a stop signal ended: 128 + the signal's
// number, as a shell reports a program that signal ended (130 for Ctrl-C,
// 143 for SIGTERM, 129 for SIGHUP); 130 when the stop came otherwise.
int stoppedStatus();

// Forgets every request (the descriptor becomes unreadable again): for tests,
// and for a host that starts its work over.
void withdrawStop();

// poll() on the caller's descriptors and the stop descriptor. Returns as
// poll() does, retrying when a signal interrupts it, except that a stop now
// ends it with -1 and errno ECANCELED (also when it was requested before the
// call). `timeoutMs` < 0 waits without limit.
int pollUnlessStopped(pollfd* fds, nfds_t count, int timeoutMs);

// Sleeps `ms` milliseconds; false, at once, when a stop now ends the sleep
// (or was requested before it).
bool sleepUnlessStopped(long ms);

#endif
