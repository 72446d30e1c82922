#ifndef QD_API_QDTP_QDTPPROT5_H
#define QD_API_QDTP_QDTPPROT5_H

// Protocol version 5. Its requests announce version 5; the operations that
// this version changes or adds are not built yet, so it carries the
// operations of version 4 unchanged.

#include "api/qdtp/qdtpprot4.h"

class QDTPProtocol5 : public QDTPProtocol4 {
  public:
    int version() const override { return 5; }
};

#endif
