#ifndef QD_TOOLS_QDWEBLOAD_INSCOLL_H
#define QD_TOOLS_QDWEBLOAD_INSCOLL_H

#include <cstdint>

#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/utils/str.h"

class OdStub;

// Creates the collection of one directory of the walked tree through the
// native stub, or brings the attributes of an existing collection up to
// date (lock, one modification of the differences, unlock).  Failures leave
// the stub's error code and a text.
class InsColl {
  public:
    explicit InsColl(OdStub* stub);
    ~InsColl();
    InsColl(const InsColl&) = delete;
    InsColl& operator=(const InsColl&) = delete;

    void setLanguage(const RString& language) { language_ = language; }
    void setReplacedId(const ObjectID& id) { replaced_ = id; }
    void setCreationTime(const RString& time) { creationTime_ = time; }
    void setCluster(bool on) { cluster_ = on; }
    void setKeepAuthor(bool on) { keepAuthor_ = on; }
    void addName(const RString& name) { attributes_.add("Name", name); }
    void addAttributes(const Attributes& attributes);
    void addAttributes(const RString& record);
    void addSideAttributes(const Attributes& attributes);
    void addSideAttributes(const RString& record);
    void setTitle(const RString& title);

    // By name or "0x" id; false with "Error: Parent does not exist".
    bool setParent(const RString& name);
    bool insert();

    int errorCode() const { return errorCode_; }
    RString errorMessage() const { return errorText_; }
    const ObjectID& parent() const { return parent_; }
    const ObjectID& collection() const { return collection_; }
    const Attributes& attributes() const { return attributes_; }

  private:
    void clearError_();
    bool fail_(const RString& text);
    bool insertNew_(const AttributeEntry& repl, bool systemUser);
    bool replace_(bool systemUser);

    OdStub* stub_;
    ObjectID parent_;
    ObjectID collection_;
    ObjectID replaced_;
    RString creationTime_;
    RString language_;
    bool cluster_ = false;
    bool keepAuthor_ = false;
    int32_t errorCode_ = 0;
    RString errorText_;
    Attributes attributes_;
    Attributes side_;
};

#endif
