#ifndef QD_API_QDTP_QDTPPROT7_H
#define QD_API_QDTP_QDTPPROT7_H

// Protocol version 7: configurations can be saved, restored, merged and
// removed, and a progress report carries its message and error both ways.

#include "api/qdtp/qdtpprot6.h"

class QDTPProtocol7 : public QDTPProtocol6 {
  public:
    int version() const override { return 7; }

    // The saved configuration's object, then (unless the reply reports an
    // error by then) the identifier of the progress record of the work.
    QDTP_ONE_SIGNATURE(saveConfiguration) override;
    // The progress identifier, read whatever the server's reasons say; the
    // two requests differ in their action alone.
    QDTP_ONE_SIGNATURE(restoreConfiguration) override;
    QDTP_ONE_SIGNATURE(mergeConfiguration) override;
    QDTP_ONE_SIGNATURE(removeConfiguration) override;
    // The message and the error follow the progress object, each as an
    // Error object with its Reason objects.
    QDTP_ONE_SIGNATURE(setProgress) override;
    // The progress object, then (unless the reply reports an error by then)
    // the message, whose reasons go to the output's message alone.
    QDTP_ONE_SIGNATURE(getProgress) override;

  private:
    // Reads the object a reply starts with; true when no error came with it,
    // so that the results after it may be read.
    bool objectLeavesMore_(const char* name, ErrorPrivate& error, QDTPResponsePtr& response,
                           QD_API_Object& object);
    // The progress identifier that ends the reply of a configuration's work;
    // left unchanged when the reply holds none.
    void readProgressIdentifier_(const char* name, ErrorPrivate& error, QDTPResponsePtr& response,
                                 QD_API_String& progressIdentifier);
    // restore and merge: one request, then the progress identifier.
    template <class Out, class In>
    Out configurationWork_(int action, const char* name, const In& in);
};

#endif
