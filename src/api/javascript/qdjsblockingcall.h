#ifndef QD_API_JAVASCRIPT_QDJSBLOCKINGCALL_H
#define QD_API_JAVASCRIPT_QDJSBLOCKINGCALL_H

#include <cerrno>

// A program that runs scripts beside other work can be told when a script
// class starts and ends a call that may block (a file-system or stream call,
// a socket connect, read, write or close, a content build): it installs a
// hook object. qdjs installs none, and then the brackets do nothing.

class QDJS_BlockingHook {
  public:
    virtual ~QDJS_BlockingHook() = default;
    virtual void before() = 0;
    virtual void after() = 0;
};

// The installed hook (null for none); the caller keeps it alive.
void qdjs_setBlockingHook(QDJS_BlockingHook* hook);
QDJS_BlockingHook* qdjs_blockingHook();

void qdjs_beginBlockingCall();
void qdjs_endBlockingCall();

// Brackets one blocking step: before() now, after() when it goes out of
// scope. The step's errno survives the hook.
class QDJS_BlockingCall {
  public:
    QDJS_BlockingCall() { qdjs_beginBlockingCall(); }
    ~QDJS_BlockingCall() {
        const int stepErrno = errno;
        qdjs_endBlockingCall();
        errno = stepErrno;
    }
    QDJS_BlockingCall(const QDJS_BlockingCall&) = delete;
    QDJS_BlockingCall& operator=(const QDJS_BlockingCall&) = delete;
};

// The reverse bracket, for script code that a host runs inside one of its
// blocking calls (a method of a script interpreter, a content build): the
// hook sees the script run as the end of the blocking call, and the return
// to the host as the start of one.
class QDJS_ScriptRun {
  public:
    QDJS_ScriptRun() { qdjs_endBlockingCall(); }
    ~QDJS_ScriptRun() { qdjs_beginBlockingCall(); }
    QDJS_ScriptRun(const QDJS_ScriptRun&) = delete;
    QDJS_ScriptRun& operator=(const QDJS_ScriptRun&) = delete;
};

#endif
