#ifndef QD_API_JAVASCRIPT_QDJSSOCKET_H
#define QD_API_JAVASCRIPT_QDJSSOCKET_H

// The script class "Socket": one outgoing TCP connection of a script. It
// connects to a host and port (within a time-out of its own, or else the
// opening's limit: 20 s, or QD_IDLE_TIMEOUT when shorter), reads a requested
// number of bytes, writes the text of values, tells whether the peer has
// ended the connection, and closes it. Network trouble is a result, never a
// script error: a connection that cannot be made gives false, a read that
// fails gives the bytes that came before the failure, a write that does not
// get every byte out gives false. Every later wait on a silent peer ends
// after QD_IDLE_TIMEOUT.

#include <jsapi.h>

#include <memory>
#include <string>

#include "api/javascript/engine/jsclass.h"
#include "common/utils/idlesocket.h"

// The connection a Socket object owns.
class QDJS_SocketPrivate {
  public:
    // Connects anew, ending a connection that stands; a time-out of 0 or
    // less waits the opening's limit (openingLimitSeconds()). False for a
    // host holding a NUL or a port outside 1..65535, without trying.
    bool open(const std::string& host, int32_t port, int32_t timeoutSeconds);
    // Reads until `wanted` bytes have come, the peer has ended the
    // connection (which sets eof) or a read fails; what came is kept.
    // Nothing without a connection.
    std::string read(size_t wanted);
    // Every byte sent; false without a connection.
    bool write(const std::string& bytes);
    // False without a connection.
    bool close();

    bool eof() const { return eof_; }
    bool isOpen() const { return socket_.ok(); }

  private:
    IdleLimitSocketPtr socket_;
    bool eof_ = false;  // once set, for the object's life
};

class QDJS_Socket : public jse::ScriptClass<QDJS_Socket, QDJS_SocketPrivate> {
  public:
    static constexpr const char* name = "Socket";
    static constexpr const char* missingInstanceText = "not a Socket object";
    static const JSFunctionSpec methods[];
    static const jse::MethodAlias aliases[];

    static std::unique_ptr<QDJS_SocketPrivate> construct(JSContext* cx, const JS::CallArgs& args);
};

#endif
