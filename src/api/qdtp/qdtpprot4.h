#ifndef QD_API_QDTP_QDTPPROT4_H
#define QD_API_QDTP_QDTPPROT4_H

// Protocol version 4. Its requests announce version 4; the operations that
// this version changes or adds are not built yet, so it carries the
// operations of version 3 unchanged.

#include "api/qdtp/qdtpprot3.h"

class QDTPProtocol4 : public QDTPProtocol3 {
  public:
    int version() const override { return 4; }
};

#endif
