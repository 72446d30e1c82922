#ifndef QD_API_CPLUSPLUS_ODCSP_APIODCSP_H
#define QD_API_CPLUSPLUS_ODCSP_APIODCSP_H

// The client API over the native protocol: one object works on one native
// connection, held by its QD_Server (the stub, the connect error, the
// server information and the object cache).
//
// Every operation runs the frame of odcsp_frame.h: enter and leave trace
// lines under the category QD_API_ODCSP, the connection check (an object
// whose connect failed returns that connect error from every operation and
// sends nothing), the option-bit check where the operation has a mode, then
// its own requests. None throws; every failure is in the result's error.
//
// The operations live in several files, one per group: apiodcsp.cpp
// (construction, clone, identify, object, info, find), odcsp_navigation.cpp
// (children, parents, move, link, copy, remove) and odcsp_write.cpp,
// odcsp_content.cpp, odcsp_user.cpp, odcsp_stats.cpp, odcsp_progress.cpp,
// odcsp_lock.cpp, odcsp_configuration.cpp, odcsp_versioncontrol.cpp,
// odcsp_history.cpp and odcsp_anchors.cpp for the rest.

#include <string>

#include "api/cplusplus/public/qd_api.h"

class QD_Server;

class QD_API_ODCSP : public QD_API {
  public:
    // Connects at once. A failed connect does not fail the construction:
    // the connect error is kept, and every operation returns it.
    QD_API_ODCSP(const QD_API_String& host, int port);
    // Without a server: setServer hands one in (for example a QD_Server made
    // without connecting whose stub is an existing connection). No operation
    // may run before; one that does returns reason 50001:1 "no connection".
    QD_API_ODCSP();
    // Over an existing server, which the object then owns.
    explicit QD_API_ODCSP(QD_Server* server);
    ~QD_API_ODCSP() override;
    QD_API_ODCSP(const QD_API_ODCSP&) = delete;
    QD_API_ODCSP& operator=(const QD_API_ODCSP&) = delete;

    // Takes ownership; a server set before is deleted.
    void setServer(QD_Server* server);
    QD_Server* server() const { return server_; }
    // What made the connection's opening fail (nothing listening, a peer of
    // another protocol, silence, a server lost in the handshake, naming host
    // and port; a READY the server refused, in its own words); empty when
    // the connection opened.
    // otherProtocol, when given, tells whether the peer may speak another
    // protocol (it answered with foreign bytes, stayed silent or hung up).
    std::string openingProblem(bool* otherProtocol = nullptr) const;

    // Every operation of the client API but the three insertion helpers,
    // which QD_API builds on insert; clone among them.
    QD_API_OPERATIONS(QD_API_OVERRIDE_IMPLEMENTED)

  private:
    QD_Server* server_ = nullptr;
};

#endif
