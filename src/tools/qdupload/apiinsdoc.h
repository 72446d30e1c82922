#ifndef QD_TOOLS_QDUPLOAD_APIINSDOC_H
#define QD_TOOLS_QDUPLOAD_APIINSDOC_H

#include "tools/qdupload/apiinslists.h"

// Puts one ordinary file on the server as a document: inserts it into its
// collection, or replaces the attributes and content of the document handed
// over with setObject. A failure's last reason is the uploader's own (module
// 80001): 1 no document type, 2 parent not found, 3 the server refused.
class APIInsDoc : public APIInsLists {
  public:
    explicit APIInsDoc(QD_API* connection) : APIInsLists(connection) {}

    void setDocumentType(const RString& type) { documentType_ = type; }
    void setKeepAuthor(bool keep) { keepAuthor_ = keep; }
    void setCheckout(bool on) { checkout_ = on; }
    void setCheckin(bool on) { checkin_ = on; }
    void setForcedCheckin(bool on) { forcedCheckin_ = on; }

    // Looks the collection up; its GOid becomes the parent.
    QD_API_Error setParent(const RString& name);
    // Sends the file at path as the content. A second call after a failure
    // sends the same attributes again.
    QD_API_Error flush(const RString& path);

  private:
    QD_API_Error replace_(const RString& path);
    QD_API_Error insert_(const RString& path);

    RString documentType_;
    bool keepAuthor_ = false;
    bool checkout_ = false;
    bool checkin_ = false;
    bool forcedCheckin_ = false;
};

// The last "/"-separated part of a path (runs of "/" count as one).
RString pathBaseName(const RString& path);

#endif
