/*
 * Puts one document on the server in two steps, its attributes first and its content second.
 * flush() drives both: a nonzero replaced_ selects locking and updating an existing object, zero
 * selects inserting a new one, and either path leaves in document_ the id that the content is then
 * sent for. The content goes over a separate connection to the document cache while putDocument
 * waits on the stub, so the spooler must be running before that request is made. When the content
 * fails, undo_() unlocks or deletes the object according to replaced_. Parent, type and the other
 * settings must be in place before flush().
 */
#include "tools/qdwebload/insdoc.h"

#include <fcntl.h>

#include <cstdio>
#include <limits>

#include "common/communication/editconst.h"
#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "common/doccache/common/dcconnfactory.h"
#include "common/ordale/dcheader.h"
#include "common/ordale/objrecord.h"
#include "common/server/documentparser.h"
#include "common/server/qdversioncontrol.h"
#include "common/spool/spooler.h"
#include "common/spool/totio.h"
#include "common/utils/buffer.h"
#include "common/utils/verbose.h"
#include "tools/qdwebload/fromelsewhere.h"
#include "tools/qdwebload/nativeinsert.h"
#include "tools/upload/servernames.h"
#include "tools/upload/tfileio.h"

namespace {

TFileIO& defaultFiles() {
    static TFileIO files;
    return files;
}

// Moves the indicator on by each block's share of the document.
class InsDocProgress : public SpoolObserver {
  public:
    // Must be called before each transfer, because the one adapter of the process keeps the
    // indicator and total of the transfer before.
    void serve(ProgressIndicator* progress, int64_t total) {
        progress_ = progress;
        total_ = total;
    }
    void spooled(int bytes) override {
        // An empty document has no share to give.
        if (!progress_ || total_ <= 0) return;
        // With 64 KiB blocks and a document of 640 KiB, each call adds 65536 / 655360, which is
        // 0.1. The sum starts from the 0 that flush() sets.
        progress_->set(progress_->get() + float(bytes) / float(total_), 1);
    }

  private:
    ProgressIndicator* progress_ = nullptr;
    int64_t total_ = 0;
};

InsDocProgress& progressAdapter() {
    static InsDocProgress adapter;
    return adapter;
}

// A spooler that closes its cache connection when the transfer fails, so
// that the cache sees the document end short at once and answers the
// pending PUTDOCUMENT instead of waiting out its time-out.
class ContentSpooler : public Spooler {
  public:
    explicit ContentSpooler(const DcConnectionPtr& connection) : connection_(connection) {}
    // end() is called here and not left to the base destructor, since by then a virtual call to
    // done_() would no longer reach this class.
    ~ContentSpooler() override { end(); }

  protected:
    void done_() override {
        if (error().failed() && connection_.get())
            connection_->doTheHack(TransparentIO::HACK_CLOSE);
    }

  private:
    DcConnectionPtr connection_;
};

// A size is written only when it is above 0. For an empty document the header carries the
// reference number alone, and the close of the connection marks its end.
DataPtr headerBlock(int64_t size) {
    QDDcHeader header(0);
    if (size > 0) header.size(long(size));
    header.refno(InsDoc::REFNO);
    OBuffer out(64);
    header.write(out);
    return Data::copyOf(out.data(), out.length());
}

// write() may take fewer bytes than offered, so the rest is offered again: of 64 bytes, a first
// write of 40 leaves 24 for the next. A result of 0 or less ends the loop, which keeps it from
// spinning on a dead connection.
bool writeAll(DcConnection& connection, const DataPtr& block) {
    int written = 0;
    while (written < block->length()) {
        const int n = connection.write(block->bytes() + written, block->length() - written);
        if (n <= 0) return false;
        written += n;
    }
    return true;
}

}  // namespace

InsDoc::InsDoc(OdStub* stub, TFileIO* files)
    : NativeObjectWriter(stub), files_(files ? files : &defaultFiles()) {}

InsDoc::~InsDoc() = default;

// An id of 0 means not found. The field is overwritten in that case too, so after a failed
// setReplaced() replaced_ is 0 and flush() would insert a new document.
bool InsDoc::lookup_(const RString& name, ObjectID& field, const RString& missing) {
    clearError_();
    field = nativeinsert::lookup(*stub_, name);
    if (field != 0) return true;
    errorText_ = missing;
    return false;
}

bool InsDoc::setParent(const RString& name) {
    return lookup_(name, parent_, nativeinsert::parentMissingText(name));
}

bool InsDoc::setReplaced(const RString& name) {
    return lookup_(name, replaced_, "Error: Document to replace does not exist");
}

bool InsDoc::flush(const RString& path) {
    clearError_();
    if (progress_) progress_->set(0.0f, 1);
    // Has to come before the branch below, as both paths send attributes_. The entry it returns is
    // used by the insertion only.
    const AttributeEntry repl = nativeinsert::applySideFile(attributes_, side_);
    const bool systemUser = nativeinsert::systemUser(*stub_, keepAuthor_);
    QDVersionControl control(*stub_, automaticCheckout_, forcedControl_, commitVersion_,
                             revertIfNotChanged_, !noAutoCommit_);
    if (replaced_ != 0) {
        if (!lockAndUpdate_(control, systemUser)) return false;
    } else if (!insertObject_(repl, systemUser)) {
        return false;
    }
    // The content comes second because putDocument needs the id in document_. From here on the
    // server holds a lock or a new object, so a failure has to go through undo_().
    if (!sendContent_(path)) return undo_(control);
    if (replaced_ != 0) {
        control.QDVersionUnlock(document_);
        // The unlock is the replacement's last request: a server lost there
        // leaves the document on its way, so that the rerun completes it.
        if (isLostServerState(stub_->state())) {
            errorCode_ = stub_->state();
            return false;
        }
        return true;
    }
    return finishInsertion_();
}

bool InsDoc::lockAndUpdate_(QDVersionControl& control, bool systemUser) {
    document_ = replaced_;
    RString record;
    // Without the lock there is nothing to release, so this failure returns directly, while the
    // later ones in this method go through undo_().
    if (!control.QDVersionGetAndLock(document_, record)) {
        errorCode_ = stub_->state();
        return false;
    }
    // From here on the id comes from the record just fetched under the lock, and the update, the
    // content and the unlock all use it.
    findObjectID(record, document_);
    RString type;
    // A record without a type is refused like a collection. The check can only follow the lock,
    // since the record arrives with it.
    if (!findValue(record, "DocumentType=", type) || type == "collection") {
        errorText_ = RString("Error: ") + replaced_.string() + " is not a document";
        return undo_(control);
    }
    if (versionCheck_) {
        // versionState() works on a copy, so document_ keeps the locked id whatever the call does
        // with its argument.
        ObjectID version = document_;
        bool controlled = false, experimental = false;
        uint32_t major = 0, minor = 0;
        // For an experimental version the new name is left out of the update. If the state cannot
        // be determined, the name stays in.
        if (control.versionState(version, controlled, experimental, major, minor) && experimental)
            attributes_.remove("Name");
    }
    if (!Attributes::updateAttributes(*stub_, record, attributes_, SortedArray<RString>(), false,
                                      plainMerge_, keepAuthor_, systemUser, false)) {
        // Text and code are taken from the stub before undo_() sends its unlock, a further request
        // on the same stub that can change its state.
        errorText_ = RString("Error: ") +
                     nativeinsert::failureText(*stub_, "the attributes were not changed");
        errorCode_ = stub_->state();
        return undo_(control);
    }
    return true;
}

bool InsDoc::insertObject_(const AttributeEntry& repl, bool systemUser) {
    // The filter runs first, so that it cannot drop the entries added after it: the side file's
    // replacement, the author, the path and the types.
    attributes_.filterForUpdate(SortedArray<RString>(), false, keepAuthor_, systemUser, false);
    if (repl.count() > 0 && repl.firstValue().length() > 0) attributes_.insert(repl);
    nativeinsert::addAuthorWhenMissing(attributes_, stub_->user());
    // Checked before any request goes out, so the caller can return without undoing anything.
    if (documentType_.length() == 0) {
        errorText_ = "Error: No DocumentType specified";
        return false;
    }
    // The type is the first part of the path: for Html the value is Html/0xnnnnnnnn_0xmmmmmmmm.
    attributes_.add("Path", documentType_ + "/0xnnnnnnnn_0xmmmmmmmm");
    attributes_.add("Type", "Document");
    attributes_.add("DocumentType", documentType_);
    if (creationTime_.length() > 0) attributes_.add("TimeCreated", creationTime_);
    const RString record = attributes_.toRecord();
    if (verboseFlag) {
        std::fprintf(stderr, "InsDoc::flush: DocumentTemplate: \n%s\n", record.c_str());
        std::fflush(stderr);
    }
    // On success document_ receives the new object's id. On failure no object exists, and flush()
    // returns without calling undo_().
    if (!stub_->InsertObject(record, RString("Parent=") + parent_.string(), document_)) {
        errorText_ = nativeinsert::failureText(*stub_, "the document was not inserted");
        errorCode_ = stub_->state();
        return false;
    }
    return true;
}

// Leaves errorText_ and errorCode_ alone, so the caller reports the failure that led here. The
// result is false throughout, which lets callers return it directly.
bool InsDoc::undo_(QDVersionControl& control) {
    // Nothing is asked of a lost server.
    if (isLostServerState(stub_->state())) return false;
    if (replaced_ != 0)
        control.QDVersionUnlock(document_);
    else
        stub_->deleteObject(document_);
    return false;
}

bool InsDoc::openContent_(const RString& path, IStreamPtr& content, int64_t& size) {
    PlainFilePtr file;
    StreamRange range;
    if (files_->archiveMode()) {
        // The entry's bytes are read where they lie in the archive.
        Tar& archive = *files_->archive();
        if (!archive.open(path, false, 0)) {
            QD_VERBOSE_TEXT("InsDoc::flush(): could not open file");
            errorText_ = "Could not open file";
            errorCode_ = -1;
            return false;
        }
        // Offset and size must be read while the archive is still positioned on the entry, before
        // close().
        const int64_t offset = archive.entryDataOffset();
        size = archive.currentSize();
        archive.close();
        // An empty entry has no last byte, and the range below would end before it starts. The
        // content stays null, which sendContent_() allows because it touches the stream only for a
        // size other than 0.
        if (size == 0) return true;
        file = files_->archive().get();
        // The end is inclusive: an entry of 10 bytes at offset 1024 spans 1024 to 1033.
        range = StreamRange(StreamRange::SPAN, offset, offset + size - 1);
    } else {
        // Never a second blocking open of the name: another user may have
        // given it to a FIFO since it was judged.
        RString reason;
        file = content_.ok() ? content_ : openForUpload(path, reason);
        if (!file.ok()) {
            QD_VERBOSE_TEXT("InsDoc::flush(): could not open file");
            errorText_ = "Could not open file";
            errorCode_ = -1;
            return false;
        }
    }
    content = new IFStream(file, range);
    if (!content->ok()) {
        QD_VERBOSE_TEXT("InsDoc::flush() file stat error");
        errorText_ = "Could not get file stat";
        errorCode_ = -1;
        return false;
    }
    // On disk the size is that of the opened stream, so it belongs to the very file that is read
    // and not to whatever the path names now.
    if (!files_->archiveMode()) size = content->size();
    // The cache header holds the size in 32 bits.
    if (size > std::numeric_limits<int32_t>::max()) {
        errorText_ = "File too large for the document cache";
        errorCode_ = -1;
        return false;
    }
    return true;
}

// The order is fixed: connect to the cache, open the content, start the spooler, then ask the
// server to take the document. Each failure only sets the error and returns false, and flush()
// does the undoing.
bool InsDoc::sendContent_(const RString& path) {
    INETAddress cache;
    if (!stub_->dcServerAddress(cache)) {
        QD_VERBOSE_TEXT("InsDoc::flush: dcServerAddress failed");
        errorText_ = "Could not get dcserver address";
        errorCode_ = -1;
        return false;
    }
    DcConnectionPtr connection =
        DcConnectionFactory::instance()->make(TIOINETAttributes(cache), nullptr);
    if (!connection.get() || connection->error() != DcConnection::ERR_OK ||
        connection->state() != DcConnection::NEGOTIATED) {
        QD_VERBOSE_TEXT("InsDoc::flush(): DcConnection error");
        errorText_ = "Could establish connection to dcserver";
        errorCode_ = -1;
        return false;
    }
    // Noted now because the connection is given up before putDocument, which passes this end's
    // host and port to the server.
    const INETAddress here = connection->attributes().thisAddress;
    IStreamPtr content;
    int64_t size = 0;
    if (!openContent_(path, content, size)) return false;
    const DataPtr header = headerBlock(size);
    SmartPtr<ContentSpooler> spooler;
    if (size == 0) {
        // A header without a size ends at the close: an empty document is
        // complete before the server is asked to take it.
        writeAll(*connection, header);
    } else {
        FromArgs args;
        args.blocksize = BLOCKSIZE;
        args.userdata.push_back(SpoolDataPtr(header, SpoolDataPtr::HEADER));
        spooler = new ContentSpooler(connection);
        if (progress_) {
            progressAdapter().serve(progress_, size);
            spooler->observer(&progressAdapter());
        }
        spooler->from(new FromDcStream(args, content));
        // Up to 4 blocks of 64 KiB, so 256 KiB, wait in the sink before the source has to pause.
        spooler->to(new ToTransparentIO(nullptr, TransparentIOPtr(connection.get()), -1, BLOCKSIZE,
                                        SINK_BLOCKS));
    }
    // The spooler holds its own reference and keeps the connection open. For an empty document
    // there is no spooler, so this release is what closes the connection and ends the header.
    connection = nullptr;
    if (spooler.get()) spooler->begin();
    const bool stored = stub_->putDocument(RString(here.host()), here.port(), document_, RString());
    // The spooler is ended before the stream is examined, so that the problem read below is final.
    spooler = nullptr;
    // The file's own failure as it was sent is the file's error, not the
    // cache's, which only saw too few bytes come.
    const auto* file = dynamic_cast<const IFStream*>(content.get());
    // Tested before the server's answer, so a read error fails the document even when putDocument
    // reported success. For an empty archive entry the content is null and the cast yields null.
    if (file && !file->problem().isEmpty()) {
        errorText_ =
            "cannot read file " + path + " (" + file->problem() + "); nothing is stored for it";
        errorCode_ = -1;
        return false;
    }
    if (!stored) {
        errorText_ =
            RString("Error: couldn't put document: ") +
            nativeinsert::failureText(*stub_, "the document cache did not take the content");
        errorCode_ = stub_->state();
        return false;
    }
    return true;
}

// Acts only under forced version control, checking the new document in or out as commitVersion_
// says. The content is already stored by then, and a false result does not delete the document.
bool InsDoc::finishInsertion_() {
    if (!forcedControl_) return true;
    QDVersionControl control(*stub_, automaticCheckout_, forcedControl_, commitVersion_,
                             revertIfNotChanged_, !noAutoCommit_);
    ObjIdArray visited;
    const bool done = commitVersion_
                          ? control.checkIn(document_, RString(), visited, 0, 0, RString(), false)
                          : control.checkOut(document_, RString(), visited, false, -1, -1);
    return done;
}
