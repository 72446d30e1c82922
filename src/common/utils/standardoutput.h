#ifndef QD_COMMON_UTILS_STANDARDOUTPUT_H
#define QD_COMMON_UTILS_STANDARDOUTPUT_H

// The programs' own writes to standard output and standard error (a
// script's print, an error report, the lines of a fatal error) as waits of
// the program's: when the descriptor cannot take the bytes (a pipe or FIFO
// nobody reads, a terminal held by flow control, a full socket), the write
// waits for room, and a stop now ends the wait so that the program can end
// (common/utils/stoprequest.h). What can go at once goes, stop or not.
//
// Each piece is one plain write(2) to the descriptor itself, whatever file
// it is open on then (a log file or a test's capture put in its place
// included), and the descriptor's description keeps its flags: the shell
// and the other programs sharing it expect it to block. A regular file or
// /dev/null never keeps the write waiting; a write that waits for room is
// cut short by the stop (common/utils/stopcut.h). A description that
// another program made non-blocking is waited on with pollUnlessStopped.
//
// Safe on any thread, not in a signal handler.

#include <cstddef>

// Writes all `length` bytes to `fd` (STDOUT_FILENO or STDERR_FILENO). False
// when a stop now ended the wait (errno ECANCELED) or the descriptor failed
// (its errno: EPIPE, EIO of a terminal that hung up, EBADF); the bytes before
// stay written.
bool writeStandard(int fd, const char* data, size_t length);

#endif
