#ifndef QD_TOOLS_QDUPLOAD_APIINSCOLL_H
#define QD_TOOLS_QDUPLOAD_APIINSCOLL_H

#include "tools/qdupload/apiinslists.h"

// Puts the collection of one directory on the server: inserts a new
// collection below its parent, or replaces the attributes of the one handed
// over with setObject. Errors carry the client API's reasons only.
class APIInsColl : public APIInsLists {
  public:
    explicit APIInsColl(QD_API* connection) : APIInsLists(connection) {}

    void setCluster(bool on) { cluster_ = on; }
    void setKeepAuthor(bool keep) { keepAuthor_ = keep; }

    QD_API_Error setParent(const RString& name);
    QD_API_Error insert();

  private:
    bool cluster_ = false;
    bool keepAuthor_ = false;
};

#endif
