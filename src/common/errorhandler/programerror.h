#ifndef QD_COMMON_ERRORHANDLER_PROGRAMERROR_H
#define QD_COMMON_ERRORHANDLER_PROGRAMERROR_H

#include "common/utils/str.h"

// The programs' own messages, errors and fatal errors on standard error,
// each prefixed with the program name:
//   <name>: <text>                 printMessage
//   <name>. Error: <text>          printError
//   <name>. Fatal error: <text>    fatalError, then the clean-up function and
//   <name> terminated with exit code <code>.
// Each line goes out in one write, which waits while standard error has no
// room until a stop now (common/utils/standardoutput.h): then it is dropped.

// Stores the program name and the clean-up function run by fatalError
// (null for none), replacing earlier ones.
void setProgramName(const RString& name, void (*cleanup)());

void printMessage(const char* text);
void printError(const char* text);

// Ends the process through exit(code), so exit handlers and stream flushing
// run.
[[noreturn]] void fatalError(const char* text, int code);

// As fatalError, but the two lines go out only as far as standard error
// takes them at once (see fatalErrorNow): for an end the user asked for
// (Ctrl-C), which must come also when nobody reads the program's output.
// The clean-up function is not run.
[[noreturn]] void fatalErrorWithoutWaiting(const char* text, int code);

// The same lines for a thread other than the one the program is busy on:
// written straight to the descriptor (never waiting for a stream lock the
// busy thread may hold, nor for room in a pipe or socket: what does not fit
// at once is dropped), after which the process ends at once, without the
// clean-up function, exit handlers or stream flushing.
[[noreturn]] void fatalErrorNow(const char* text, int code);

#endif
