#ifndef QD_API_JAVASCRIPT_QDJSFILE_H
#define QD_API_JAVASCRIPT_QDJSFILE_H

// The script class File: a local file by its path, opened with a C stream
// mode, read as bytes or lines, written, repositioned, queried, copied,
// moved, removed, and locked with an empty "<path>.lock" file beside it.
//
// Strings hold one character a byte both ways. Positions and sizes are
// exact Numbers (beyond 2^31 too). Failures of the file system are results
// (false, -1 or an empty string) with the reason in error(): the errno of
// the object's last failed call while the stream is closed or in error, -2
// for ever once the file access list (qdjsaccesslist.h) refused a path.

#include <jsapi.h>

#include <cstdio>
#include <memory>
#include <string>

#include "api/javascript/engine/jsclass.h"
#include "api/javascript/qdjsfilestream.h"
#include "common/utils/str.h"

struct QDJS_FilePrivate {
    explicit QDJS_FilePrivate(const RString& path) : name(path) {}
    // Closes the stream and removes a lock file this object holds.
    ~QDJS_FilePrivate();
    QDJS_FilePrivate(const QDJS_FilePrivate&) = delete;
    QDJS_FilePrivate& operator=(const QDJS_FilePrivate&) = delete;

    // The stream is set (or closed) only through these: the open Files are
    // known, for the end of the run (QDJS_File::flushOpenFiles). `waiting`
    // is the stream's own part when it is one on a FIFO or character
    // device (qdjsfilestream.h), null otherwise.
    void setStream(FILE* stream, QDJS_FileStream* waiting);
    int closeStream();

    RString name;  // the path; after a move the new one
    FILE* file = nullptr;
    QDJS_FileStream* waitingStream = nullptr;  // owned by `file`
    bool update = false;                       // opened with '+' after the mode's first letter
    RString heldLock;                          // the lock file this object made (empty: none)
    int refused = 0;                           // -2 after an access-list refusal
    int lastErrno = 0;                         // of the last failed call
    std::string buffer;                        // reused for written values
    char* line = nullptr;                      // reused by readln (getdelim)
    size_t lineCapacity = 0;
};

class QDJS_File : public jse::ScriptClass<QDJS_File, QDJS_FilePrivate> {
  public:
    static constexpr const char* name = "File";
    static constexpr const char* missingInstanceText = "not a File object";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];

    static std::unique_ptr<QDJS_FilePrivate> construct(JSContext* cx, const JS::CallArgs& args);

    // The end of the run for every open File, however the run ends: what
    // the streams hold is written out (common/utils/streamflush.h,
    // qdjsfilestream.h), to a regular file whole, to a pipe, FIFO or
    // terminal waiting for room only until a stop now. For a File that
    // could not take all its bytes (those a stop dropped from a write it
    // ended included) a line on standard error names the file and the
    // bytes not written, "File NAME: N bytes not written (REASON)". The
    // streams stay open.
    static void flushOpenFiles();

    // The same from another thread than the script's, once a stop now
    // stands, for an end that cannot wait for the script's thread (one
    // waiting outside qdjs's own waits, say in the open of a FIFO that no
    // reader opens): a File whose stream that thread holds is left out,
    // and nothing waits for a lock.
    static void flushOpenFilesNow();
};

#endif
