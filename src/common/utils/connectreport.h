#ifndef QD_COMMON_UTILS_CONNECTREPORT_H
#define QD_COMMON_UTILS_CONNECTREPORT_H

#include <string>
#include <vector>

#include "common/utils/inetaddr.h"

// What a connect to a host met, as the line for the user needs it: the host
// as it was given, the addresses it stands for and what each try gave.
// The programs connect over IPv4 only; the IPv6 addresses a name also has
// are kept so that the line can say why they were not tried.

// One address the connect tried and what it met: 0 when it connected, else
// the errno; limitMs the time that try was given (0: the system's own).
struct ConnectTry {
    INETAddress address;
    int error = 0;
    long limitMs = 0;
};

struct ConnectReport {
    std::string host;
    int port = 0;
    // The host is an IPv4 address as it stands (no name was looked up).
    bool dotted = false;
    // The host is an IPv6 address ("::1", "[::1]").
    bool ipv6Literal = false;
    // The host holds a blank or is empty: no lookup is tried.
    bool unusableName = false;
    // The IPv4 addresses, in the resolver's order, each once.
    std::vector<INETAddress> addresses;
    // The name's IPv6 addresses as texts, each once.
    std::vector<std::string> ipv6;
    std::vector<ConnectTry> tries;

    bool noAddress() const { return addresses.empty(); }
};

// The host resolved as the connect resolves it (tries left empty): an
// IPv4 address as it stands, an IPv6 address or a name with a blank as no
// address, a name by the resolver into its IPv4 and IPv6 addresses.
ConnectReport resolveHost(const char* host, int port);

// "HOST port N", the host in double quotes where it is empty or holds a
// blank, so that a stray one shows.
std::string hostAndPortText(const std::string& host, int port);

// Why a connect failed, in words for the user. peer goes before the host in
// the line ("the proxy at "; empty for the server itself); a name the
// resolver turned into one address names it ("localhost (127.0.0.1) port
// 4180"), and a name of several addresses gets what each of them gave. A
// host the programs cannot use (an IPv6 address, a name with IPv6 addresses
// only) gets a line that says they connect over IPv4 only.
std::string connectFailureText(const std::string& peer, const ConnectReport& report);

// The same from the parts of one try: `at` ("HOST port N", or a longer name
// of the peer) and what it met: the host gives no address, nothing listens
// there (ECONNREFUSED), nothing answered it within limitSeconds, the
// connect's time-out (ETIMEDOUT; 0: the system's own), or the system's
// reason for error (0: none known).
std::string connectFailureText(const std::string& at, int error, bool noAddress, int limitSeconds);

#endif
