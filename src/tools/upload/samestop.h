#ifndef QD_TOOLS_UPLOAD_SAMESTOP_H
#define QD_TOOLS_UPLOAD_SAMESTOP_H

// One act of a user's can bring an uploader its stop signal more than once:
// GNU timeout signals the program and then its whole process group; a
// terminal closed under an interactive shell makes the shell pass SIGHUP on
// to its job, and the kernel sends the job SIGHUP again once the shell has
// ended. Those signals come within milliseconds of each other, while a
// second Ctrl-C or kill that a user means comes 0.2 s later or more. So
// every stop signal that comes within kWindowMs of the first one is part of
// that first stop, and only a later one is a second stop (a stop now).

#include <atomic>
#include <climits>

class SameStopWindow {
  public:
    // How long after the first stop signal another one is still the same
    // stop: above the few milliseconds between the signals of one act, even
    // on a loaded machine, and well below the 0.2 s of a second act.
    static constexpr long long kWindowMs = 150;

    // Takes a stop signal that came at `nowMs` (monotonicMs, which a signal
    // handler may call): true when it is a second stop, which comes
    // kWindowMs or more after the first. The first signal, and every one
    // within the window, is a stop between objects (false). Lock-free, so
    // safe in a signal handler and for two signals taken at once on two
    // threads.
    bool isSecondStop(long long nowMs);

  private:
    static constexpr long long kNoSignal = LLONG_MIN;
    std::atomic<long long> firstMs_{kNoSignal};
    static_assert(std::atomic<long long>::is_always_lock_free, "a signal handler takes it");
};

#endif
