#ifndef QD_API_QDTP_QDTPPROT6_H
#define QD_API_QDTP_QDTPPROT6_H

// Protocol version 6. Its requests announce version 6; the operations that
// this version changes or adds are not built yet, so it carries the
// operations of version 5 unchanged.

#include "api/qdtp/qdtpprot5.h"

class QDTPProtocol6 : public QDTPProtocol5 {
  public:
    int version() const override { return 6; }
};

#endif
