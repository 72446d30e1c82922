#ifndef QD_TOOLS_UPLOAD_UPLOADKEY_H
#define QD_TOOLS_UPLOAD_UPLOADKEY_H

#include <string>

// The server of an upload's record key (UploadRecord::Key), which a command
// line may write in many ways, written one way for all of them: a rerun
// typed another way must find what the earlier run left, and two uploads to
// different servers must never meet.

// The server by the IPv4 addresses its name reaches, resolved as the
// connection resolves it ("localhost", "127.0.0.1" and a machine name that
// stands for 127.0.0.1 are one server), and the port: "127.0.0.1:418". A
// name of several addresses keeps them all, in order ("10.0.0.1,10.0.0.2"):
// the first of them changes from run to run where a name server rotates
// them. Where the name reaches no address here, or a proxy resolves it
// (proxied), the name in lower case stands for it, and a proxied server
// never meets one reached directly. An IPv6 address is no IPv4 address:
// "::1" is not 127.0.0.1.
std::string uploadServerKey(const std::string& host, int port, bool proxied);

#endif
