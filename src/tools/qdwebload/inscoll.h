#ifndef QD_TOOLS_QDWEBLOAD_INSCOLL_H
#define QD_TOOLS_QDWEBLOAD_INSCOLL_H

#include <cstdint>

#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/utils/str.h"
#include "tools/qdwebload/nativeinsert.h"

// Creates the collection of one directory of the walked tree through the
// native stub, or brings the attributes of an existing collection up to
// date (lock, one modification of the differences, unlock).  Failures leave
// the stub's error code and a text.
class InsColl : public NativeObjectWriter {
  public:
    explicit InsColl(OdStub* stub);
    ~InsColl();

    void setReplacedId(const ObjectID& id) { replaced_ = id; }
    void setCreationTime(const RString& time) { creationTime_ = time; }
    void setCluster(bool on) { cluster_ = on; }
    void setKeepAuthor(bool on) { keepAuthor_ = on; }

    // By name or "0x" id; false with "Error: Parent does not exist: " and
    // the name.
    bool setParent(const RString& name);
    bool insert();

    const ObjectID& parent() const { return parent_; }
    const ObjectID& collection() const { return collection_; }

  private:
    bool fail_(const RString& text);
    bool insertNew_(const AttributeEntry& repl, bool systemUser);
    bool replace_(bool systemUser);

    ObjectID parent_;
    ObjectID collection_;
    ObjectID replaced_;
    RString creationTime_;
    bool cluster_ = false;
    bool keepAuthor_ = false;
};

#endif
