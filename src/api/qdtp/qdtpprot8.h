#ifndef QD_API_QDTP_QDTPPROT8_H
#define QD_API_QDTP_QDTPPROT8_H

// Protocol version 8, the newest: check-out names the version to check
// out, and the committed version and the server list reach the server.

#include "api/qdtp/qdtpprot7.h"

class QDTPProtocol8 : public QDTPProtocol7 {
  public:
    int version() const override { return 8; }

    // The version follows the object identifier.
    QDTP_ONE_SIGNATURE(checkOut) override;
    QDTP_ONE_SIGNATURE(setCommittedVersion) override;
    QDTP_LIST_SIGNATURE(serverList) override;
};

#endif
