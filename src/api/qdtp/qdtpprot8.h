#ifndef QD_API_QDTP_QDTPPROT8_H
#define QD_API_QDTP_QDTPPROT8_H

// Protocol version 8. Its requests announce version 8; the operations that
// this version changes or adds are not built yet, so it carries the
// operations of version 7 unchanged.

#include "api/qdtp/qdtpprot7.h"

class QDTPProtocol8 : public QDTPProtocol7 {
  public:
    int version() const override { return 8; }
};

#endif
