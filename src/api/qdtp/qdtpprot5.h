#ifndef QD_API_QDTP_QDTPPROT5_H
#define QD_API_QDTP_QDTPPROT5_H

// Protocol version 5: the version-control operations that work on a
// version by its name (insert, replace, remove, free) and the history of
// an object's configurations.

#include "api/qdtp/qdtpprot4.h"

class QDTPProtocol5 : public QDTPProtocol4 {
  public:
    int version() const override { return 5; }

    // Seven objects in record order without the content; the document,
    // when the content has a stream, follows them as in insert. The two
    // requests differ in their action alone.
    QDTP_ONE_SIGNATURE(insertVersion) override;
    QDTP_ONE_SIGNATURE(replaceVersion) override;
    // Reads nothing after the reasons.
    QDTP_ONE_SIGNATURE(removeVersion) override;
    QDTP_ONE_SIGNATURE(freeVersion) override;
    QDTP_LIST_SIGNATURE(configurationHistory) override;

  private:
    // insertVersion and replaceVersion: the operation's trace line, the
    // content's, and the exchange of the version fields.
    template <class Out, class In>
    Out writeVersion_(int action, const char* name, const In& in);
};

#endif
