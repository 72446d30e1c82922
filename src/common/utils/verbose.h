#ifndef QD_COMMON_UTILS_VERBOSE_H
#define QD_COMMON_UTILS_VERBOSE_H

// The process-wide switch set by a program's -verbose option (0 at start).
// While it is set the utility and transport classes write their plain
// diagnostic lines to standard error, each flushed at once.
extern int verboseFlag;

#endif
