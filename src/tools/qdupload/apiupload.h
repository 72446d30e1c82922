#ifndef QD_TOOLS_QDUPLOAD_APIUPLOAD_H
#define QD_TOOLS_QDUPLOAD_APIUPLOAD_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api.h"
#include "common/server/attributes.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"
#include "tools/qdupload/apiinsbase.h"
#include "tools/qdupload/apiinslists.h"
#include "tools/qdupload/apiuploaduser.h"
#include "tools/upload/recordedlocks.h"
#include "tools/upload/tfileio.h"
#include "tools/upload/uploadstop.h"
#include "tools/upload/walkpaths.h"

// The uploader of qdupload: the configuration of one upload (directories,
// prefix, parent, language, flags, the document type and MIME tables), the
// state of its walk and its statistics, and the operations of the walk.
// The connection, the file access and the interaction object are the
// caller's.
class APIUpload {
  public:
    // A null file access selects the process-wide one on the local disk.
    APIUpload(QD_API* connection, const RString& programPath, TFileIO* files = nullptr);
    ~APIUpload();
    APIUpload(const APIUpload&) = delete;
    APIUpload& operator=(const APIUpload&) = delete;

    // Configuration before the run.
    bool selectType(const RString& type, const RString& extension);
    bool addtype(const RString& type, const RString& extension, const RString& mimeType);
    bool setParent(const RString& parent);
    // The parent as the server resolves it, for the record's key: "/" for
    // the default parent and for a given one that is the object "/" stands
    // for (whose Name may be another, as "rootcollection"), else the Name
    // the given parent resolved to, by which every insertion names it.
    RString resolvedParent();
    void update();
    void resetStatistics();
    // The statistics list with the seven counters added to it.
    Attributes statistics();

    // The text of every reason of the error in the upload language, one a
    // line; with onlyLostServer, of those that find the server lost.
    RString errorText(const QD_API_Error& error, bool onlyLostServer = false) const;
    // Adds the collection's Rights to the list unless it holds Rights.
    bool inheritRights(const RString& collection, Attributes& list);
    // The directory of the running program, ending in "/".
    bool findProgramDirectory(RString& directory) const;
    static bool currentDirectory(RString& directory);

    // Side files: the document and MIME type a side file prescribes, and its
    // attribute record with the prefix put in front of names that other
    // objects hold already.
    bool getQdmType(const RString& path, RString& documentType, RString& mimeType);
    bool readQdm(const RString& path, RString& record, const RString& collection);

    // The run: the walk from startdir below basedir, level by level, then
    // the passes after it. False when it did not start or a directory scan
    // failed (errorMessage() says why), or when a stop ended it
    // (progress() says where).
    bool load();
    bool loadDir(const RString& dir);
    bool followLink(const RString& dir, const RString& link, RString& file);
    bool loadFiles(const std::vector<RString>& files, const std::vector<RString>& subdirectories,
                   const RString& dir, bool standalone);
    QD_API_Error insertColl(const RString& dir);
    QD_API_Error insertHtml(const RString& file, const RString& dir);
    QD_API_Error insertDoc(const RString& file, const RString& dir, const RString& type,
                           const RString& mimeType);
    bool addCollHead(const RString& name);

    // The part of a path below basedir, without a leading "/": false when
    // basedir is not its leading part (compared component by component).
    bool belowBase(const RString& path, RString& rest) const;

    // The passes after the walk.
    void addNames();
    void copyCollections();
    void copyDocuments();
    void removeNames();

    // The MIME type used for an extension: the table's first value.
    RString mimeTypeOf(const RString& extension) const;
    // The enabled type that lists the extension first in key order; empty
    // when none.
    RString typeOfExtension(const RString& extension) const;

    const Attributes& typeTable() const { return types_; }
    const Attributes& mimeTable() const { return mimeTypes_; }
    const Attributes& enabledTypes() const { return enabledTypes_; }
    const Attributes& addedTypes() const { return addedTypes_; }
    const SortedArray<RString>& enabledExtensions() const { return enabledExtensions_; }
    const RString& errorMessage() const { return errormessage_; }
    bool magicTest() const { return magicTest_; }
    // Whether the server was lost during the run (refused, timed out or
    // broken connection): the run then ends at once.
    bool serverLost() const { return serverLost_; }
    // Where the run is, and whether a Ctrl-C ended it.
    const UploadProgress& progress() const { return progress_; }

    // Set directly by the main routine and the tests.
    RString basedir = ".";
    RString startdir;
    RString language_;
    RString wwwServer;
    RString prefix;
    RString parent = "/";
    bool parentPending = false;
    bool defaultTypeSet = false;
    RString defaultType;
    RString defaultMimeType;
    bool checkout = false;
    bool checkin = false;
    bool forcedCheckin = false;
    bool fullTitle = false;
    bool noChanges = false;
    bool followLinks = true;
    bool recursive = true;
    bool collections = true;
    bool replaceDocs = false;
    bool dotFiles = true;
    bool exist = false;
    bool other = false;
    bool collectionHeads = true;
    bool sideFiles = false;
    bool inheritRightsOn = false;
    bool resetStatisticsOn = true;
    bool runIdle = true;
    bool older = false;
    // Over QDTP the server takes a page's links from the page and its base.
    bool serverTakesLinks = false;
    // Over the native protocol the server finds names without letter case:
    // two entries of a folder that differ only in it would be one object.
    bool namesIgnoreCase = false;
    // Over the native protocol the client refuses to insert a document
    // without content before it sends the insertion: an empty file is
    // never stored as a new document.
    bool emptyInsertionsRefused = false;
    APIUploadUser* user;
    // Where the object on its way is recorded for the next run (none: not
    // recorded); the caller's.
    UploadRecord* record = nullptr;
    // Over the native protocol, the connection's stub (the caller's): the
    // record keeps the locks its requests take (a page's replacement), and
    // the run gives back those that earlier runs left first. Nil over QDTP,
    // whose server locks and unlocks within one request.
    OdStub* nativeStub = nullptr;
    // Attribute texts ("name=value") every inserted object gets; empty in
    // qdupload.
    QD_API_StringArray extraAttributes;

    // Filled by the walk, consumed by the passes after it.
    Attributes additionalNames;
    Attributes collectionCopies;
    Attributes documentCopies;
    SortedArray<RString> temporaryNames;
    std::set<RString> pendingDirectories;

    // The counters of the statistics.
    int32_t collectionCount = 0;
    int32_t documentCount = 0;
    int32_t addNameCount = 0;
    int32_t insertedCount = 0;
    int32_t replacedCount = 0;
    int32_t existingCount = 0;
    int32_t errorCount = 0;
    Attributes statisticsList;

    // The content test needs the magic file beside the program.
    void setMagicTest(bool on) { magicTest_ = on && magicLoaded_; }

  private:
    // Looks a document up by its side file's first name, then by its own,
    // and decides with -older, -exist, -replacedocs and the user what
    // happens to it: false when it stays as it is; otherwise exists tells
    // whether it is replaced, answer holds the user's answer (Retry when
    // none was asked), and the inserter has the object to replace.
    bool existingDocument_(APIInsLists& inserter, const RString& path, const RString& file,
                           const RString& name, const RString& parentName, const RString& sideName,
                           const char* kind, bool& exists, int& answer);
    // The object of that name, true with it in found. Where none is and an
    // earlier run left the object of that name incomplete, the run may have
    // ended between the two steps of its rename in letter case (native
    // protocol): the member of the parent (a folder, or else a document)
    // left under the rename's temporary name alone is taken, when exactly
    // one is.
    bool storedObject_(const RString& name, const RString& parentName, bool collection,
                       QD_API_Object& found);
    void clearError_();
    // Before the walk: has the native stub's locks kept in the record, and
    // gives back those that earlier runs left. False when the server was
    // lost on the way (errormessage_ says why).
    bool releaseLeftLocks_();
    // After a page that was not stored: where someone else's lock refused
    // it, a line says who holds it and that the page is left as it is
    // (true then).
    bool saysLockedElsewhere_(const RString& name);
    // Whether the last write was refused for someone else's lock: no
    // question is asked then, since the line of saysLockedElsewhere_()
    // says what stands in the way.
    bool refusedForALock_() const;
    // Where the run has said that someone else's lock leaves the object of
    // that name as it is: true, with the one error that counts for it
    // (named by entry); nothing of it is tried, and its record stays.
    bool leftToItsHolder_(const RString& name, const RString& entry, bool directory);
    // Before the run completes the object of that name that an earlier run
    // left incomplete (found on the server): whether someone else's lock
    // leaves it as it is, which the run has said or says now.
    bool heldElsewhere_(const QD_API_Object& found, const RString& name);
    // What the server holds of the object of that name, which an earlier
    // run left in part (headDue: at the step that makes it its folder's
    // head): one look-up by its name, and over the native protocol for a
    // document its statistics.
    UploadProgress::OnServer onServer_(const RString& name, bool headDue);
    // The writes of a document begin: recorded, unless the insertion of an
    // empty file is refused whatever happens. headPage: a page that its
    // folder is to name as its head, a step of its own after the page.
    void writingDocument_(const RString& name, const RString& path, bool exists, bool headPage);
    // The server name of a file of the folder dir, as insertDoc names it.
    RString documentNameOf_(const RString& file, const RString& dir) const;
    // Makes a page named as a folder's head (index.html and the like) its
    // folder's head: false when the server was lost or a stop now came at
    // that request, the page then left incomplete, or when the server
    // refused it a page an earlier run left in part (its record kept).
    bool headOfItsFolder_(const RString& file, const RString& documentName);
    // Notes a failure that says the server cannot be reached; true when
    // error is one. errormessage_ then says why.
    bool noteServerLost_(const QD_API_Error& error);
    // After a failed write of the object under way: whether it is given up
    // without a question. So it is when the server is lost or a stop was
    // requested; a stop that caused the failure also ends the walk, the
    // object left incomplete.
    bool givesUp_(const QD_API_Error& error);
    // After a question outside the writes (a look-up): true when it found
    // the server lost. The object is given up and the walk ends (as a stop
    // ends it, when one was asked for).
    bool lookupLost_();
    // The walk below startdir, level by level: false when a directory scan
    // failed or a stop ended it.
    bool walkLevels_();
    // The collections of the folders between the base and a start folder
    // two or more levels below it, each made as the walk would make it:
    // false when a stop or a lost server ends the run.
    bool makeFoldersAbove_();
    bool changeDirectory_(const RString& dir);
    // The system's reason of the last failed file step (errno), or 0 in
    // archive mode, whose steps have none.
    int systemError_() const;
    bool classifyByContent_(const RString& file, RString& type, RString& mimeType);
    void countFailure_(const char* key, const RString& name, const RString& text);
    // ::readQdm of the side file qdm. One the guards refuse (another user's
    // link in a folder others may write in) is not read, and is an error of
    // its own, said and counted once.
    bool readSideFile_(const RString& qdm, RString& record);
    // The line of an object an earlier run left in part on the server that
    // this run gives up (empty: none to say), shown and counted as the
    // object's error.
    void sayLeftInPart_(const RString& name, const RString& line);
    // The object under way was not stored: progress_.dropped(), and the
    // line of one an earlier run left in part on the server shown (its
    // error is the refusal's).
    void dropped_();
    // The text of a failed insertion or replacement of the file at path,
    // stored as name.
    RString failureText_(const QD_API_Error& error, const RString& path, const RString& name) const;
    // The error of the file at path that could not be read, for why: "The
    // file cannot be read" where an earlier run left a part of it on the
    // server as name (that part stays), else "...; nothing is stored for it".
    QD_API_Error unreadableError_(const RString& path, const RString& why,
                                  const RString& name) const;
    // Removes from a directory's entries (sorted) each one whose server
    // name an earlier entry has already ("a b" and "a%20b"): it is counted
    // as an error that names both, and not stored.
    void dropNameCollisions_(const RString& dir, std::vector<RString>& entries);
    // Counts and shows the error of an entry that is not stored because
    // another has its server name already; `clash` names both and says why.
    void reportSameServerName_(const RString& entry, const RString& clash, bool directory);
    // Set by insertColl when the folder is not stored and its walk ends.
    bool folderLeftOut_ = false;
    // True, with the error counted and shown, when the object a look-up by
    // `asked` found is named so only in another letter case (a name of an
    // earlier run that the native protocol's look-up takes for this one) and
    // -replace is not given: that object is not this entry's and stays as it
    // is. With -replace it is the entry's, renamed by the replacement.
    bool storedInOtherCase_(const QD_API_Object& found, const RString& asked, const RString& entry,
                            bool directory);
    // True, with the error counted and in error, when the file at path
    // cannot be read; the records of earlier runs that named its object
    // (name) then end, but for one that left a part of it on the server,
    // which a line then says is kept. Else content is the file opened,
    // which its content is read through.
    bool unreadable_(const RString& path, const RString& file, const RString& name,
                     QD_API_Error& error, PlainFilePtr& content);
    // Whether a followed link leads to a directory the walk has been in or
    // to one of its ancestors; reported once per target.
    bool leadsBack_(const RString& target);
    void copyLinks_(const Attributes& copies, const char* header, const char* kind);
    void removeName_(const RString& name);

    QD_API* connection_;
    TFileIO* files_;
    RString programPath_;
    Attributes types_;
    Attributes mimeTypes_;
    Attributes enabledTypes_;
    Attributes addedTypes_;
    SortedArray<RString> enabledExtensions_;
    SortedArray<RString> knownExtensions_;
    bool magicTest_ = true;
    bool magicLoaded_ = false;
    // The directories scanned so far, by their real paths.
    WalkedDirectories walked_;
    // The side files the guards refused, each said once.
    std::set<std::string> refusedSideFiles_;
    // What the run writes itself, which the walk passes over.
    PassedOver passedOver_;
    RString errormessage_;
    int32_t errorCode_ = 0;
    bool serverLost_ = false;
    UploadProgress progress_;
    RecordedLocks locks_{progress_};
    APIInsBase insBase_;
};

// The process-wide file access on the local disk.
TFileIO& defaultFileAccess();

#endif
