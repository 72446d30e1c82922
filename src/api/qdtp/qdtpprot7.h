#ifndef QD_API_QDTP_QDTPPROT7_H
#define QD_API_QDTP_QDTPPROT7_H

// Protocol version 7. Its requests announce version 7; the operations that
// this version changes or adds are not built yet, so it carries the
// operations of version 6 unchanged.

#include "api/qdtp/qdtpprot6.h"

class QDTPProtocol7 : public QDTPProtocol6 {
  public:
    int version() const override { return 7; }
};

#endif
