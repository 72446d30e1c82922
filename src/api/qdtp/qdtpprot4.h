#ifndef QD_API_QDTP_QDTPPROT4_H
#define QD_API_QDTP_QDTPPROT4_H

// Protocol version 4: replace, insert and content send the caller's mode,
// a failed content carries no stream, and linkVersion goes to the server.

#include "api/qdtp/qdtpprot3.h"

class QDTPProtocol4 : public QDTPProtocol3 {
  public:
    int version() const override { return 4; }

    // The mode follows the attribute selector, before the document.
    QDTP_ONE_SIGNATURE(replace) override;
    QDTP_ONE_SIGNATURE(insert) override;
    // The mode follows the parameters. After a failed exchange the content
    // has no stream: the reasons are in the output's error alone.
    QDTP_ONE_SIGNATURE(content) override;
    QDTP_ONE_SIGNATURE(linkVersion) override;
};

#endif
