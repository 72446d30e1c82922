#ifndef QD_COMMON_UTILS_STREAMFLUSH_H
#define QD_COMMON_UTILS_STREAMFLUSH_H

// The last flush of a stream a program wrote, at the end of its run: the
// bytes the stream holds are written out, waiting for room only until a stop
// now (common/utils/stoprequest.h), so that an end the user asked for never
// blocks on a reader that does not read.
//
// A stream on a regular file is flushed as always: such a file never keeps
// its writer waiting, so its bytes are written whole, or as many as the file
// took before it failed (full, or at the size limit). One on a pipe, FIFO,
// terminal or socket is written without blocking; once a stop now stands
// it takes what it can at once, and the rest is dropped from the stream
// (so that closing it later does not wait either).

#include <cstddef>
#include <cstdio>

struct FlushOutcome {
    size_t unwritten = 0;  // of the bytes the stream held
    int error = 0;         // the errno of the failure; 0 when a stop left them
};

FlushOutcome flushUnlessStopped(FILE* stream);

#endif
