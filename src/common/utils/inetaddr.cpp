#include "common/utils/inetaddr.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

static_assert(sizeof(INETAddress) == 16, "INETAddress must have the layout of sockaddr_in");

INETAddress::INETAddress() {
    std::memset(&address_, 0, sizeof address_);
    address_.sin_family = AF_INET;
}

INETAddress::INETAddress(const char* dotted, int port) : INETAddress() {
    in_addr_t address = ::inet_addr(dotted);
    if (address == INADDR_NONE) {
        if (verboseFlag) {
            std::fputs("INETAddress::INETAddress(const char*,int): ::inet_addr() failed\n", stderr);
            std::fflush(stderr);
        }
        return;
    }
    address_.sin_addr.s_addr = address;
    address_.sin_port = htons(uint16_t(port));
}

INETAddress::INETAddress(const sockaddr_in& address) {
    *this = address;
}

INETAddress& INETAddress::operator=(const sockaddr_in& address) {
    QD_ASSERT(address.sin_family == AF_INET,
              "INETAddress::operator=(const sockaddr_in&): not AF_INET");
    std::memcpy(&address_, &address, sizeof address_);
    return *this;
}

const char* INETAddress::host() const {
    return ::inet_ntoa(address_.sin_addr);
}

int INETAddress::port() const {
    return ntohs(address_.sin_port);
}

bool INETAddress::operator==(const INETAddress& other) const {
    return address_.sin_addr.s_addr == other.address_.sin_addr.s_addr &&
           address_.sin_port == other.address_.sin_port;
}

bool INETAddress::operator<(const INETAddress& other) const {
    uint32_t mine = address_.sin_addr.s_addr, theirs = other.address_.sin_addr.s_addr;
    if (mine != theirs) return mine < theirs;
    return uint16_t(address_.sin_port) < uint16_t(other.address_.sin_port);
}
