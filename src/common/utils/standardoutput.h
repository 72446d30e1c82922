#ifndef QD_COMMON_UTILS_STANDARDOUTPUT_H
#define QD_COMMON_UTILS_STANDARDOUTPUT_H

// The programs' own writes to standard output and standard error (a
// script's print, an error report, the lines of a fatal error) as waits of
// the program's: when the descriptor cannot take the bytes (a pipe or FIFO
// nobody reads, a terminal held by flow control, a full socket), the write
// waits for room with pollUnlessStopped, so that a stop now ends it and the
// program can end (common/utils/stoprequest.h). What can go at once goes,
// stop or not.
//
// The descriptor's own description keeps its flags: the shell and the other
// programs sharing it expect it to block. A pipe, FIFO, socket or /dev/null
// takes a write that does not wait (RWF_NOWAIT) on the descriptor itself; a
// terminal, or a pipe of a kernel without such writes, is written through
// a description of the program's own opened on it without blocking; a
// regular file, which never keeps a writer waiting, directly. Every write
// goes to the file the descriptor is open on then (a log file or a test's
// capture put in its place later included); after a regular file, the
// first few writes to a pipe or terminal put in its place may wait without
// heeding a stop.
//
// Safe on any thread, not in a signal handler.

#include <cstddef>

// Writes all `length` bytes to `fd` (STDOUT_FILENO or STDERR_FILENO). False
// when a stop now ended the wait (errno ECANCELED) or the descriptor failed
// (its errno: EPIPE, EIO of a terminal that hung up, EBADF); the bytes before
// stay written.
bool writeStandard(int fd, const char* data, size_t length);

#endif
