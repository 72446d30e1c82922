#ifndef QD_COMMON_UTILS_SHELLCOMMAND_H
#define QD_COMMON_UTILS_SHELLCOMMAND_H

// A command run by /bin/sh -c as the C library's system() runs it, with the
// same result, but with a wait that gives up on the process's stop
// (stoprequest.h) instead of ignoring Ctrl-C while the command runs.

// How long a command that a stop ended may take to end on its SIGINT before
// it gets SIGKILL.
const int COMMAND_GRACE_MS = 100;

// Runs `command` and sets `status` to its wait status, as system() returns
// it (127 << 8 when the shell cannot be started, -1 when the command's end
// cannot be learnt). False when a stop now ended the wait, or stood before
// it (then no command runs): the shell and the processes below it were sent
// SIGINT, those still there after COMMAND_GRACE_MS SIGKILL, the shell was
// reaped, and `status` says how it ended. The caller's Ctrl-C reaches the
// command as before (it stays in the caller's process group), and SIGQUIT
// is ignored by the caller while the command runs, as system() does. The
// command starts with an empty signal mask and every signal at its default
// (SIGPIPE included), but for a SIGHUP the caller ignores (nohup).
bool runShellCommand(const char* command, int& status);

#endif
