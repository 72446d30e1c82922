#ifndef QD_COMMON_UTILS_STOPCUT_H
#define QD_COMMON_UTILS_STOPCUT_H

// Blocking system calls that a stop now (common/utils/stoprequest.h) cuts
// short, so that a read or write that would go at once costs its one call,
// with no poll() for the stop before it.
//
// A caller lists the call for the time it lasts, then checks stopNow() and
// makes the call: a stop requested before the listing is seen by the check,
// one requested after it finds the call listed and cuts it.
//
//  - CutReadOnStop: a read of a socket. A stop now shuts the reading side
//    of every listed socket (shutdown(2), safe in a signal handler): the
//    blocked read returns 0 at once, and so does every later read of that
//    connection; the caller reports ECANCELED. The connection is given up
//    then, as every connection is at a stop now.
//  - CutWriteOnStop: a write of the calling thread (to a pipe, FIFO,
//    terminal or socket of standard output). A thread of the process's own,
//    started at the first such write and waiting on the stop descriptor,
//    sends the listed thread a signal (SIGURG, handled without SA_RESTART)
//    until the write has returned: a write that took nothing fails with
//    EINTR, one that took part of the bytes returns their count. A signal
//    sent as the write returned may end the thread's next call instead,
//    during the stop now, when every wait gives up anyway. The signal is
//    handled only while a stop now stands: at any other time it keeps its
//    default (ignored), so that one sent from outside ends no call.
//
// Each kind has 32 places, one for each call in progress. Neither holds a
// place when there is none left; a write holds none either when the thread
// could not be started, when the calling thread blocks the signal, or when a
// stop now stands already. listed() is then false, and the caller waits the
// stoppable way (pollUnlessStopped) instead.

class CutReadOnStop {
  public:
    explicit CutReadOnStop(int fd);
    ~CutReadOnStop();
    CutReadOnStop(const CutReadOnStop&) = delete;
    CutReadOnStop& operator=(const CutReadOnStop&) = delete;

    bool listed() const { return place_ >= 0; }

  private:
    int place_ = -1;
};

class CutWriteOnStop {
  public:
    CutWriteOnStop();
    ~CutWriteOnStop();
    CutWriteOnStop(const CutWriteOnStop&) = delete;
    CutWriteOnStop& operator=(const CutWriteOnStop&) = delete;

    bool listed() const { return place_ >= 0; }

  private:
    int place_ = -1;
};

// Shuts the reading side of every listed socket. requestStop(true) calls
// it; safe in a signal handler and on any thread.
void cutListedReads();

// The signal that cuts the listed writes is handled from a stop now on
// (requestStop(true) calls it first; safe in a signal handler) until the
// stop is withdrawn (withdrawStop calls leaveCutSignal).
void takeCutSignal();
void leaveCutSignal();

#endif
