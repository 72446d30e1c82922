#ifndef QD_TOOLS_QDWEBLOAD_INSDOC_H
#define QD_TOOLS_QDWEBLOAD_INSDOC_H

#include <cstdint>

#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/utils/str.h"
#include "tools/qdwebload/dcistream.h"
#include "tools/qdwebload/nativeinsert.h"

class OdStub;
class TFileIO;
class QDVersionControl;
class ProgressIndicator;

// Creates or replaces one ordinary document through the native stub: the
// object record goes to the server (INSERTOBJECT, or lock and one
// modification), the content straight to the document cache over a
// connection of its own, pumped by a spooler while the server's PUTDOCUMENT
// request waits.  A failure leaves an error code and text and undoes what
// it can: a replaced document is unlocked, a new object is deleted again.
class InsDoc : public NativeObjectWriter {
  public:
    // The reference number of every content transfer.
    static constexpr long REFNO = 2;
    // Bytes per block read from the content: one read and one gathered
    // write per 64 KiB (4 KiB blocks cost a system call each and moved a
    // document at little more than half the speed of a plain copy loop).
    static constexpr int BLOCKSIZE = 64 * 1024;
    // Blocks waiting in the sink before the source is asked to wait.
    static constexpr int SINK_BLOCKS = 4;

    // files null: the process-wide disk access.
    InsDoc(OdStub* stub, TFileIO* files);
    ~InsDoc();

    void setCheckout(bool on) { automaticCheckout_ = on; }
    void setCheckin(bool on) { commitVersion_ = on; }
    void setForcedCheckin(bool on) { forcedControl_ = on; }
    void setNoAutoCommit(bool on) { noAutoCommit_ = on; }
    void setVersionCheck(bool on) { versionCheck_ = on; }
    void setDocumentType(const RString& type) { documentType_ = type; }
    void setCreationTime(const RString& time) { creationTime_ = time; }
    // Null leaves the indicator unchanged.
    void setProgress(ProgressIndicator* progress) {
        if (progress) progress_ = progress;
    }
    void setParentId(const ObjectID& id) { parent_ = id; }
    void setReplacedId(const ObjectID& id) { replaced_ = id; }
    // The file of the disk whose content flush sends, opened when it was
    // judged; without one flush opens its path (only a regular file, and
    // without blocking).
    void setContent(const PlainFilePtr& file) { content_ = file; }

    void addMimeType(const RString& type) { attributes_.add("MimeType", type); }

    // By name or "0x" id; false with "Error: Parent does not exist: " and
    // the name.
    bool setParent(const RString& name);
    // By name or "0x" id; false with "Error: Document to replace does not exist".
    bool setReplaced(const RString& name);
    // Inserts or replaces the document with the content of the file at path
    // (relative to the file access's current directory).
    bool flush(const RString& path);

    const ObjectID& document() const { return document_; }
    const ObjectID& parent() const { return parent_; }

  private:
    bool lookup_(const RString& name, ObjectID& field, const RString& missing);
    // Replacement: lock, check the type, send the attribute differences.
    bool lockAndUpdate_(QDVersionControl& control, bool systemUser);
    // Insertion: the object without content.
    bool insertObject_(const AttributeEntry& repl, bool systemUser);
    // Unlocks the replaced or deletes the inserted document; false.
    bool undo_(QDVersionControl& control);
    // The content stream and its size, from the disk or an archive entry;
    // false with the error text set.
    bool openContent_(const RString& path, IStreamPtr& content, int64_t& size);
    // The header and the content over one cache connection while
    // PUTDOCUMENT waits; false with the error set (nothing undone).
    bool sendContent_(const RString& path);
    bool finishInsertion_();

    TFileIO* files_;
    ObjectID parent_;
    ObjectID replaced_;
    ObjectID document_;
    RString creationTime_;
    RString documentType_;
    bool versionCheck_ = true;
    bool plainMerge_ = false;
    bool keepAuthor_ = false;
    bool automaticCheckout_ = false;
    bool commitVersion_ = false;
    bool forcedControl_ = false;
    bool revertIfNotChanged_ = false;
    bool noAutoCommit_ = false;
    ProgressIndicator* progress_ = nullptr;
    PlainFilePtr content_;
};

#endif
