#ifndef QD_COMMON_UTILS_IDLETIMEOUT_H
#define QD_COMMON_UTILS_IDLETIMEOUT_H

// The one inactivity limit that every network client applies to a wait that
// has no time-out of its own: a peer that stays silent this long is given up
// (a peer that answers slowly but steadily never is). Read from the
// environment setting QD_IDLE_TIMEOUT (whole seconds, above 0) at each call,
// so tests and callers may change it at run time.

constexpr const char* IDLE_TIMEOUT_SETTING = "QD_IDLE_TIMEOUT";
constexpr int DEFAULT_IDLE_TIMEOUT_SECONDS = 600;

// The limit in seconds: the setting when it is a number above 0, else the
// default.
int idleTimeoutSeconds();

// The most the opening of a connection waits for its peer: the TCP connect
// (a port whose packets a firewall drops answers it never, and the system
// would try for minutes) and, where a protocol has one, the exchange that
// opens it.
constexpr int OPENING_LIMIT_SECONDS = 20;

// OPENING_LIMIT_SECONDS, or the inactivity limit when that is shorter.
int openingLimitSeconds();

#endif
