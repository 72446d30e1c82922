#include "api/javascript/qdjssocket.h"

#include <js/String.h>

#include <algorithm>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsvalues.h"
#include "common/utils/verbose.h"

namespace {

const char kCategory[] = "DEB_JS_SOCKET";
const char kMissingArgument[] = "missing argument";
// The most one read of the connection asks for.
const size_t kReadPiece = 65536;
const int32_t kHighestPort = 65535;

}  // namespace

bool QDJS_SocketPrivate::open(const std::string& host, int32_t port, int32_t timeoutSeconds) {
    if (isOpen()) close();
    // A port out of range would wrap round to another one; a NUL would cut
    // the host name short.
    if (port < 1 || port > kHighestPort || host.find('\0') != std::string::npos) return false;
    IdleLimitSocketPtr socket(new IdleLimitSocket);
    const unsigned long timeout =
        timeoutSeconds > 0 ? static_cast<unsigned long>(timeoutSeconds) : 0;
    if (!socket->connectWithin(host.c_str(), port, timeout)) return false;
    socket_ = socket;
    return true;
}

std::string QDJS_SocketPrivate::read(size_t wanted) {
    std::string bytes;
    if (!isOpen()) return bytes;
    while (bytes.size() < wanted) {
        const size_t had = bytes.size();
        bytes.resize(had + std::min(wanted - had, kReadPiece));
        const int got = socket_->read(&bytes[had], int(bytes.size() - had));
        bytes.resize(had + size_t(std::max(got, 0)));
        if (got == 0) eof_ = true;
        if (got <= 0) break;
    }
    return bytes;
}

bool QDJS_SocketPrivate::write(const std::string& bytes) {
    if (!isOpen()) return false;
    return bytes.empty() || socket_->write(bytes.data(), int(bytes.size())) == int(bytes.size());
}

bool QDJS_SocketPrivate::close() {
    if (!isOpen()) return false;
    const bool closed = socket_->close();
    socket_ = nullptr;
    return closed;
}

// The natives of the methods, behind the class's check of `this`.
namespace {
namespace natives {

bool open(JSContext* cx, const JS::CallArgs& call, QDJS_SocketPrivate& self) {
    QD_TRACE(kCategory, "QDJS_Socket::socket_open()");
    jse::NativeArgs args(cx, call, "Socket.open");
    std::string host;
    int32_t port = 0, timeout = 0;
    if (!args.count(2, ~0u, kMissingArgument) || !args.count(0, 3, jse::TOO_MANY_ARGUMENTS) ||
        !args.bytes(0, host, "first argument must be a string") ||
        !args.integer(1, port, "second argument must be an integer") ||
        (args.length() == 3 && !args.integer(2, timeout, "third argument must be an integer")))
        return false;
    call.rval().setBoolean(self.open(host, port, timeout));
    return true;
}

bool read(JSContext* cx, const JS::CallArgs& call, QDJS_SocketPrivate& self) {
    QD_TRACE(kCategory, "QDJS_Socket::socket_read()");
    jse::NativeArgs args(cx, call, "Socket.read");
    int32_t wanted = 0;
    if (!args.count(1, ~0u, kMissingArgument) || !args.count(0, 1, jse::TOO_MANY_ARGUMENTS) ||
        !args.integer(0, wanted, "argument must be an integer"))
        return false;
    if (wanted <= 0) return args.returnBytes(std::string());
    // No string can hold more; the bytes are gathered as they come, so a
    // large count costs nothing ahead.
    return args.returnBytes(self.read(std::min<size_t>(size_t(wanted), JS::MaxStringLength)));
}

bool write(JSContext* cx, const JS::CallArgs& call, QDJS_SocketPrivate& self) {
    QD_TRACE(kCategory, "QDJS_Socket::socket_write()");
    bool sent = true;
    for (unsigned i = 0; sent && i < call.length(); ++i) {
        std::string bytes;
        if (!jse::valueToBytes(cx, call[i], bytes)) {
            // A value without a text is passed by.
            JS_ClearPendingException(cx);
            continue;
        }
        sent = self.write(bytes);
    }
    call.rval().setBoolean(sent);
    return true;
}

bool eof(JSContext* cx, const JS::CallArgs& call, QDJS_SocketPrivate& self) {
    QD_TRACE(kCategory, "QDJS_Socket::socket_eof()");
    jse::NativeArgs args(cx, call, "Socket.eof");
    return args.count(0, 0, jse::TOO_MANY_ARGUMENTS) && args.returnBoolean(self.eof());
}

bool close(JSContext* cx, const JS::CallArgs& call, QDJS_SocketPrivate& self) {
    QD_TRACE(kCategory, "QDJS_Socket::socket_close()");
    jse::NativeArgs args(cx, call, "Socket.close");
    return args.count(0, 0, jse::TOO_MANY_ARGUMENTS) && args.returnBoolean(self.close());
}

bool error(JSContext* cx, const JS::CallArgs& call, QDJS_SocketPrivate&) {
    QD_TRACE(kCategory, "QDJS_Socket::socket_error()");
    jse::NativeArgs args(cx, call, "Socket.error");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return false;
    // A Socket keeps no error state a script could read.
    call.rval().setInt32(1);
    return true;
}

}  // namespace natives
}  // namespace

const JSFunctionSpec QDJS_Socket::methods[] = {
    JS_FN("close", method<&natives::close>, 0, JSFUN_CONSTRUCTOR),
    JS_FN("eof", method<&natives::eof>, 0, JSFUN_CONSTRUCTOR),
    JS_FN("open", method<&natives::open>, 1, JSFUN_CONSTRUCTOR),
    JS_FN("read", method<&natives::read>, 1, JSFUN_CONSTRUCTOR),
    JS_FN("write", method<&natives::write>, 1, JSFUN_CONSTRUCTOR),
    JS_FN("error", method<&natives::error>, 0, JSFUN_CONSTRUCTOR),
    JS_FS_END,
};

const jse::MethodAlias QDJS_Socket::aliases[] = {{"connect", "open"}, {nullptr, nullptr}};

std::unique_ptr<QDJS_SocketPrivate> QDJS_Socket::construct(JSContext* cx,
                                                           const JS::CallArgs& call) {
    QD_TRACE(kCategory, "QDJS_Socket::socket_constructor()");
    jse::NativeArgs args(cx, call, "Socket.constructor");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return nullptr;
    return std::make_unique<QDJS_SocketPrivate>();
}
