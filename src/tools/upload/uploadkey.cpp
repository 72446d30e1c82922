/*
 * Builds a server's key text from its sorted, distinct addresses, or from the lower-cased name
 * when a proxy resolves it or the lookup yields nothing.
 */
#include "tools/upload/uploadkey.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/utils/inetsocket.h"

namespace {

std::string lowerCase(std::string text) {
    // The cast matters: tolower is undefined for a negative char other than EOF.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The addresses the name reaches here, as dotted texts in numeric order
// (their order from the resolver is no part of what the name stands for).
std::vector<std::string> addressTexts(const std::string& host, int port) {
    std::vector<INETAddress> addresses = INETSocket::addressesOf(host.c_str(), port);
    std::sort(addresses.begin(), addresses.end(), [](const INETAddress& a, const INETAddress& b) {
        return ntohl(a.sockAddrIn().sin_addr.s_addr) < ntohl(b.sockAddrIn().sin_addr.s_addr);
    });
    std::vector<std::string> texts;
    for (const INETAddress& address : addresses) {
        const std::string text = address.host();
        // Sorting put equal addresses side by side, so comparing with the last text drops every
        // repeat.
        if (texts.empty() || texts.back() != text) texts.push_back(text);
    }
    return texts;
}

}  // namespace

std::string uploadServerKey(const std::string& host, int port, bool proxied) {
    const std::string suffix = ":" + std::to_string(port);
    // Returns before any lookup here; the ending keeps this key apart from a direct one.
    if (proxied) return lowerCase(host) + suffix + " through a proxy";
    const std::vector<std::string> addresses = addressTexts(host, port);
    if (addresses.empty()) return lowerCase(host) + suffix;
    std::string joined;
    for (const std::string& address : addresses) joined += (joined.empty() ? "" : ",") + address;
    return joined + suffix;
}
