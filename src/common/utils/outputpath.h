#ifndef QD_COMMON_UTILS_OUTPUTPATH_H
#define QD_COMMON_UTILS_OUTPUTPATH_H

#include <sys/stat.h>

#include <string>

// Files a run writes at a path the user names (a log), outside its own
// private folders. Written by root, a name that another local user can
// change leads the run's writes, and what they say, wherever that user
// wants: so such a path is taken only where nobody else may change what
// its names lead to, as logrotate and OpenSSH judge a path they trust.
// Every folder on the way, as the path resolves (from the root for a
// relative path, through each `..` and each link's target), must be the
// user's or root's, and its group and others may write in it only where
// it is sticky; there the kernel's guards for such folders apply
// (guardedpath.h): another user's link, FIFO or file is refused. A regular
// file with more than one name is never written into anywhere: another
// name of it may be another user's, or lead the writes into a file the
// user did not name.

// Why a folder of that status, reached at path, may not hold a file the
// user writes; empty when it may. The words name the folder, its owner or
// its mode, and why.
std::string unsafeOutputFolder(const struct stat& folder, const std::string& path);

// Why a regular file of that status may not be written into because of its
// links; empty when it may.
std::string linkedOutputFile(const struct stat& file, const std::string& path);

// Opens the path for writing from its start, as openGuarded opens
// GuardedKind::kOutput (made where missing with mode 0664 before the
// umask, a FIFO only where a process reads it, never waiting), and only
// where the rules above allow it: the descriptor, or -1 and why not in
// problem (the path named), refused saying whether a rule refused it. A
// link put at the name between the walk and the open is walked and judged
// in its turn.
int openOutputPath(const std::string& path, std::string& problem, bool& refused);

// Why openOutputPath would refuse the path, without opening or making
// anything; empty when it would not (a path missing or out of reach is
// not refused: the open says so when it comes).
std::string outputPathRefusal(const std::string& path);

#endif
