#ifndef QD_COMMON_UTILS_PEERTEXT_H
#define QD_COMMON_UTILS_PEERTEXT_H

// The first bytes a peer of another protocol sent, as a short printable
// quote for a line that says what the peer is: what it speaks often shows
// in them ("HTTP/1.0 400 Bad Request", "220 mail.example.org ESMTP",
// "SSH-2.0-OpenSSH_9.2").

#include <cstddef>
#include <string>

// Up to kPeerTextBytes bytes of bytes, to the first line end; a byte that is
// not printable ASCII stands as '?'.
constexpr size_t kPeerTextBytes = 24;
std::string peerText(const char* bytes, size_t count);

#endif
