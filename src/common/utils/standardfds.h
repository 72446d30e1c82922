#ifndef QD_COMMON_UTILS_STANDARDFDS_H
#define QD_COMMON_UTILS_STANDARDFDS_H

// A program started with standard input, output or error closed (`<&-`,
// `>&-`, a careless parent) would hand that number to the first descriptor
// it makes: the stop descriptor, a socket, a file, into which `print` or a
// question's answer then goes. Each of the three that is closed is opened
// on /dev/null instead, as daemons and remote shells do: a closed input
// reads as its end, a closed output takes everything and keeps nothing.
// Every program calls it first thing in main, before anything makes a
// descriptor. True when all three are open afterwards.
bool openClosedStandardDescriptors();

#endif
