// Client-side image maps of image documents, and the picture size they are
// computed with, read from the first bytes the document cache sends.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/communication/editstub.h"
#include "common/communication/htmlassembly.h"
#include "common/ordale/objrecord.h"
#include "common/utils/environ.h"
#include "common/utils/idletimeout.h"
#include "common/utils/socket.h"
#include "common/utils/stoprequest.h"

namespace {

constexpr int DEFAULT_CACHE_PORT = 4712;
constexpr int IMAGE_HEADER_BYTES = 1024;
constexpr std::string_view CACHE_HEADER_TAG("ODHDR");
constexpr size_t MAX_CACHE_HEADER_BYTES = 16384;

RString pageLocalGOid(const RString& record) {
    return recordValue(record, "GOid=").replace(' ', '_');
}

// A TCP connection to the document cache, closed with this object.
class CacheConnection {
  public:
    ~CacheConnection() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Connects within the opening's limit; a stop now ends the wait. As
    // every client connection, it sends without Nagle's algorithm
    // (sendWithoutDelay()).
    bool open(const RString& address, int port) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<uint16_t>(port));
        if (port <= 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1)
            return false;
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0) return false;
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
            if (errno != EINPROGRESS || !wait_(POLLOUT, openingLimitSeconds())) return false;
            int error = 0;
            socklen_t length = sizeof error;
            if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                return false;
        }
        return sendWithoutDelay(fd_);
    }

    // The address and port of this end, to which the cache is asked to send.
    bool localEndpoint(RString& address, int32_t& port) const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
        char text[INET_ADDRSTRLEN];
        if (!inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return false;
        address = text;
        port = ntohs(local.sin_port);
        return true;
    }

    bool writeByte(char byte) {
        for (;;) {
            if (stopNow()) return false;
            const ssize_t written = ::send(fd_, &byte, 1, MSG_NOSIGNAL);
            if (written == 1) return true;
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && errno == EAGAIN && wait_(POLLOUT)) continue;
            return false;
        }
    }

    // Up to size bytes once some are there; 0 at the end, -1 on an error,
    // after the inactivity limit of silence or on a stop now.
    int read(char* buffer, int size) {
        for (;;) {
            if (stopNow()) return -1;
            const ssize_t count = ::recv(fd_, buffer, static_cast<size_t>(size), 0);
            if (count >= 0) return static_cast<int>(count);
            if (errno == EINTR) continue;
            if (errno == EAGAIN && wait_(POLLIN)) continue;
            return -1;
        }
    }

  private:
    // False after seconds (by default the inactivity limit) of silence, or
    // at once on a stop now.
    bool wait_(short events, int seconds = idleTimeoutSeconds()) {
        pollfd entry{fd_, events, 0};
        return pollUnlessStopped(&entry, 1, seconds * 1000) > 0;
    }

    int fd_ = -1;
};

// The picture's first bytes, read until they tell the size, the cache ends,
// or 1024 bytes are there. A document-cache header in front of them (the
// cache may send one) is skipped.
bool readPictureSize(CacheConnection& cache, int32_t& width, int32_t& height) {
    enum { UNKNOWN, IN_HEADER, PICTURE } state = UNKNOWN;
    std::string bytes;
    char chunk[IMAGE_HEADER_BYTES];
    for (;;) {
        const int got = cache.read(chunk, IMAGE_HEADER_BYTES);
        if (got <= 0) return false;
        bytes.append(chunk, static_cast<size_t>(got));
        if (state == UNKNOWN) {
            const size_t compared = std::min(bytes.size(), CACHE_HEADER_TAG.size());
            if (bytes.compare(0, compared, CACHE_HEADER_TAG, 0, compared) != 0) {
                state = PICTURE;
            } else if (compared == CACHE_HEADER_TAG.size()) {
                state = IN_HEADER;
            } else {
                continue;
            }
        }
        if (state == IN_HEADER) {
            const size_t end = bytes.find('\0');
            if (end == std::string::npos) {
                if (bytes.size() > MAX_CACHE_HEADER_BYTES) return false;
                continue;
            }
            bytes.erase(0, end + 1);
            state = PICTURE;
        }
        if (bytes.size() > static_cast<size_t>(IMAGE_HEADER_BYTES))
            bytes.resize(IMAGE_HEADER_BYTES);
        if (imageSizeFromHeader(bytes.data(), static_cast<int>(bytes.size()), width, height))
            return true;
        if (bytes.size() >= static_cast<size_t>(IMAGE_HEADER_BYTES)) return false;
    }
}

}  // namespace

bool EditStub::imageSize(const RString& record, int32_t& width, int32_t& height) {
    RString reply;
    command(RString("dcstat"), reply);
    RString host = recordValue(reply, "PassiveAddr=");
    if (host.isEmpty()) host = this->host();
    const RString portText = recordValue(reply, "PassivePort=");
    const int port = portText.isEmpty() ? DEFAULT_CACHE_PORT : std::atoi(portText.c_str());
    RString address;
    if (!Environ::hostAddress(host, address)) return false;

    CacheConnection cache;
    if (!cache.open(address, port)) return false;
    // An empty header; the cache answers with its own, ended by a zero byte.
    if (!cache.writeByte('\0')) return false;
    for (;;) {
        char byte = 1;
        if (cache.read(&byte, 1) != 1) return false;
        if (byte == '\0') break;
    }
    RString localAddress;
    int32_t localPort = 0;
    if (!cache.localEndpoint(localAddress, localPort)) return false;
    ObjectID document;
    findObjectID(record, document);
    if (!pipeDocument(localAddress, localPort, document, RString())) return false;

    return readPictureSize(cache, width, height);
}

bool EditStub::buildImageMap(const RString& record, RString& map, const RString& linkSuffix) {
    ObjectID image;
    findObjectID(record, image);
    ObjIdArray ids;
    if (!anchors(image, ids)) return false;
    RStringArray regions;
    if (ids.count() == 0 || !ObjectByIdQuery(ids, RString("TAnchor=Src"), regions, false) ||
        regions.count() == 0)
        return false;

    RString text("<MAP NAME=\"");
    text += escapeAttributeValue(pageLocalGOid(record));
    text += "\">\n";
    bool sized = false;
    int32_t width = 0;
    int32_t height = 0;
    auto learnSize = [&]() { return sized || (sized = imageSize(record, width, height)); };
    for (const RString& region : regions) {
        RString reference;
        RString destination;
        if (findValue(region, RString("Dest="), destination)) {
            if (!learnSize()) return false;
            ObjIdArray one;
            one.insert(ObjectID(destination));
            RStringArray targets;
            if (!ObjectByIdQuery(one, RString(), targets, true) || targets.count() == 0) continue;
            const RString& target = targets[0];
            RString serv;
            SortedArray<RString> names;
            if (findValue(target, RString("Serv="), serv)) {
                reference = RString("/") + pageLocalGOid(target);
            } else if (findAllValues(target, RString("Name="), names) > 0) {
                shortestString(names, reference);
                if (!reference.startsWith(RString("/"))) reference = RString("/") + reference;
            } else {
                reference = RString("/") + pageLocalGOid(target);
            }
        } else {
            reference = recordValue(region, "Hint=URL:");
            if (reference.isEmpty()) continue;
            if (!learnSize()) return false;
        }
        RString shape;
        RString coords;
        if (!imageMapArea(recordValue(region, "Position="), width, height, shape, coords)) continue;
        if (!linkSuffix.isEmpty()) {
            reference += ";";
            reference += linkSuffix;
        }
        text += "<AREA SHAPE=\"";
        text += shape;
        text += "\" COORDS=\"";
        text += coords;
        text += "\" HREF=\"";
        text += addressAttributeValue(reference);
        text += "\">\n";
    }
    text += "</MAP>";
    map = text;
    return true;
}
