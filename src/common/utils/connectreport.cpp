#include "common/utils/connectreport.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/utils/verbose.h"

namespace {

const char* const kBlanks = " \t\n";

std::string ipv6Text(const in6_addr& address) {
    char text[INET6_ADDRSTRLEN];
    return ::inet_ntop(AF_INET6, &address, text, sizeof text) ? text : std::string();
}

// The text between the brackets of "[::1]", the text itself otherwise.
std::string withoutBrackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

bool isIPv6Address(const std::string& host, in6_addr& address) {
    return ::inet_pton(AF_INET6, withoutBrackets(host).c_str(), &address) == 1;
}

// A name's IPv4 and IPv6 addresses, asked of the resolver for both
// families at once: a lookup for IPv4 alone gets the C library's mapping
// of a hosts file's "::1" to 127.0.0.1, which is no address of the name.
void lookUpName(ConnectReport& report) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(report.host.c_str(), nullptr, &hints, &found) != 0) found = nullptr;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            address.sin_port = htons(uint16_t(report.port));
            const INETAddress ipv4(address);
            if (std::find(report.addresses.begin(), report.addresses.end(), ipv4) ==
                report.addresses.end())
                report.addresses.push_back(ipv4);
        } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
            const std::string text =
                ipv6Text(reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr);
            if (!text.empty() &&
                std::find(report.ipv6.begin(), report.ipv6.end(), text) == report.ipv6.end())
                report.ipv6.push_back(text);
        }
    }
    if (found != nullptr) ::freeaddrinfo(found);
    if (found == nullptr)
        QD_VERBOSE_TEXT("INETSocket::connect(): no such host");
    else if (report.addresses.empty())
        QD_VERBOSE_TEXT("INETSocket::connect(): not an internet host");
}

std::string joined(const std::vector<std::string>& texts, const char* separator = ", ") {
    std::string all;
    for (size_t i = 0; i < texts.size(); ++i) all += (i == 0 ? "" : separator) + texts[i];
    return all;
}

// Where the host is this machine over IPv6, the address that reaches it
// over IPv4 is worth saying.
std::string loopbackHint(const std::vector<std::string>& ipv6) {
    const bool loopback = !ipv6.empty() && std::all_of(ipv6.begin(), ipv6.end(), [](auto& text) {
        in6_addr address;
        return ::inet_pton(AF_INET6, text.c_str(), &address) == 1 && IN6_IS_ADDR_LOOPBACK(&address);
    });
    return loopback ? " (for this machine give 127.0.0.1)" : "";
}

const char* const kIPv4Only = "these programs connect over IPv4 only";

// The system's reason, with what it means where its words do not say it:
// a black-hole route makes the connect fail with EINVAL.
std::string systemReason(int error) {
    const std::string text = std::strerror(error);
    if (error == EINVAL)
        return text + " (the route to the host refuses the packets, as a black-hole route does)";
    return text;
}

long wholeSeconds(long ms) {
    return (ms + 999) / 1000;
}

// What one of several tries gave, for the line that lists them all.
std::string tryText(const ConnectTry& attempt) {
    const std::string address = attempt.address.host();
    switch (attempt.error) {
        case 0:
            return address + ": no connection";
        case ECONNREFUSED:
            return address + " refused it: nothing listens there";
        case ETIMEDOUT:
            return "nothing answered at " + address +
                   (attempt.limitMs > 0
                        ? " within " + std::to_string(wholeSeconds(attempt.limitMs)) + " s"
                        : "") +
                   ": a firewall may drop its packets";
        default:
            return address + ": " + systemReason(attempt.error);
    }
}

// The host as given, in double quotes where it is empty or holds a blank.
std::string hostText(const std::string& host) {
    const bool quoted = host.empty() || host.find_first_of(kBlanks) != std::string::npos;
    return quoted ? "\"" + host + "\"" : host;
}

}  // namespace

ConnectReport resolveHost(const char* host, int port) {
    ConnectReport report;
    report.host = host;
    report.port = port;
    const INETAddress dotted(host, port);
    in6_addr ipv6;
    if (dotted.isSet()) {
        report.dotted = true;
        report.addresses.push_back(dotted);
    } else if (report.host.empty() || report.host.find_first_of(kBlanks) != std::string::npos) {
        report.unusableName = true;
    } else if (isIPv6Address(report.host, ipv6)) {
        report.ipv6Literal = true;
        report.ipv6.push_back(ipv6Text(ipv6));
    } else {
        lookUpName(report);
    }
    return report;
}

std::string hostAndPortText(const std::string& host, int port) {
    return hostText(host) + " port " + std::to_string(port);
}

std::string connectFailureText(const std::string& peer, const ConnectReport& report) {
    const std::string at = peer + hostAndPortText(report.host, report.port);
    if (report.ipv6Literal)
        return "no connection to " + at + ": " + report.host + " is an IPv6 address, and " +
               kIPv4Only + loopbackHint(report.ipv6);
    if (report.noAddress()) {
        if (report.ipv6.empty()) return connectFailureText(at, 0, true, 0);
        return "no connection to " + at + ": the host name gives only IPv6 addresses (" +
               joined(report.ipv6) + "), and " + kIPv4Only + loopbackHint(report.ipv6);
    }
    // A name that also has IPv6 addresses may be served there alone.
    const bool several = report.ipv6.size() > 1;
    const std::string untried = report.ipv6.empty()
                                    ? std::string()
                                    : std::string("; its IPv6 address") + (several ? "es " : " ") +
                                          joined(report.ipv6) + (several ? " are" : " is") +
                                          " not tried: " + kIPv4Only;
    if (report.tries.empty()) return connectFailureText(at, 0, false, 0) + untried;
    if (report.tries.size() == 1) {
        const ConnectTry& attempt = report.tries.front();
        const std::string tried = report.dotted ? at
                                                : peer + hostText(report.host) + " (" +
                                                      attempt.address.host() + ") port " +
                                                      std::to_string(report.port);
        return connectFailureText(tried, attempt.error, false, int(wholeSeconds(attempt.limitMs))) +
               untried;
    }
    std::vector<std::string> tries;
    for (const ConnectTry& attempt : report.tries) tries.push_back(tryText(attempt));
    return "no connection to " + at + " at any of its " + std::to_string(report.tries.size()) +
           " addresses: " + joined(tries, "; ") + untried;
}

std::string connectFailureText(const std::string& at, int error, bool noAddress, int limitSeconds) {
    if (noAddress) return "no connection to " + at + ": the host name gives no address";
    if (error == ECONNREFUSED)
        return "the connection to " + at + " was refused: nothing listens there";
    // A connect that hears nothing back at all is most often a firewall's
    // rule that drops its packets: the line says where to look.
    if (error == ETIMEDOUT)
        return "nothing answered the connection to " + at +
               (limitSeconds > 0 ? " within " + std::to_string(limitSeconds) + " s" : "") +
               ": a firewall may drop its packets";
    if (error > 0) return "no connection to " + at + ": " + systemReason(error);
    return "no connection to " + at;
}
