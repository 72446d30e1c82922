#ifndef QD_TOOLS_QDWEBLOAD_LOADWWW_H
#define QD_TOOLS_QDWEBLOAD_LOADWWW_H

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/utils/plainfile.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"
#include "tools/qdupload/apiuploaduser.h"
#include "tools/upload/recordedlocks.h"
#include "tools/upload/uploadstop.h"
#include "tools/upload/walkpaths.h"

class OdStub;
class TFileIO;
class ProgressIndicator;

// The uploaders share one interaction interface.
typedef APIUploadUser LoadWWWUser;

// Mirrors a directory tree (on disk or inside a tar archive) into the
// document server over one native connection: directories become
// collections, files documents, HTML files HTML documents with their links,
// symbolic links inside the tree extra names and collection memberships.
// Settings are public members that the main routine fills before load().
class LoadWWW {
  public:
    LoadWWW(OdStub* stub, const RString& programPath, TFileIO* files);
    ~LoadWWW();
    LoadWWW(const LoadWWW&) = delete;
    LoadWWW& operator=(const LoadWWW&) = delete;

    // Configuration.
    bool addtype(const RString& type, const RString& extension, const RString& mimeType);
    bool selectType(const RString& type, const RString& extension);
    bool setParent(const RString& parent);
    // The parent as the server resolves it, for the record's key: "/" for
    // the default parent and for a given one that is the object "/" stands
    // for, else the id of the object the given name or id stands for.
    RString resolvedParent();
    void update();
    void resetStatistics();
    Attributes statistics();
    bool findProgramDirectory(RString& directory) const;

    // The run and the walk. load() is false when the run did not start or
    // a directory could not be walked (errorMessage() says why), or when a
    // stop ended it (progress() says where).
    bool load();
    bool loadDir(const RString& directory);
    bool loadFiles(const SortedArray<RString>& files, const SortedArray<RString>& subdirectories,
                   const RString& directory, bool standalone);
    bool followLink(const RString& directory, const RString& link, RString& asFile);
    bool readQdm(const RString& file, RString& record);
    bool getQdmType(const RString& file, RString& type, RString& mimeType);
    void addNames();
    void copyCollections();
    void copyDocuments();

    // One object.
    bool insertColl(const RString& directory);
    bool insertDoc(const RString& file, const RString& directory, const RString& type,
                   const RString& mimeType);
    bool insertHtml(const RString& file, const RString& directory);
    bool addCollHead(const RString& documentName);
    bool inheritRights(const RString& collection, Attributes& attributes);

    const RString& errorMessage() const { return errormessage_; }
    int errorCode() const { return errorCode_; }
    const Attributes& typeTable() const { return typeTable_; }
    const Attributes& mimeTable() const { return mimeTable_; }
    const Attributes& enabledTypes() const { return enabled_; }
    bool magicTest() const { return magicTest_; }
    void setMagicTest(bool on) { magicTest_ = on; }
    // Where the run is, and whether a Ctrl-C ended it.
    const UploadProgress& progress() const { return progress_; }

    // Settings (the options that set them in brackets).
    RString basedir = ".";  // -basedir
    RString startdir;       // -startdir
    RString language_;      // -language
    RString wwwServer;      // -hopo
    RString prefix;         // -prefix, empty or ending in "/"
    bool defaultTypeSet = false;
    RString defaultType, defaultMimeType;  // -defaulttype
    bool checkout = false, checkin = false, forcedCheckin = false, noAutoCommit = false;
    bool fullTitle = false;    // -fulltitle
    bool noChanges = false;    // -nochanges
    bool followLinks = true;   // -nolinks
    bool recursive = true;     // -nonrecursive, -nocollections
    bool collections = true;   // -nocollections
    bool replaceDocs = false;  // -replacedocs
    bool dotFiles = true;      // -nodot
    bool exist = false;        // -exist
    bool other = false;        // -other
    bool collectionHeads = true;
    bool sideFiles = false;  // -qdm
    bool inheritRightsOn = false;
    bool older = false;         // -older
    RString defaultAttributes;  // an object record every inserter receives
    LoadWWWUser* user;
    // Where the object on its way is recorded for the next run (none: not
    // recorded); the caller's.
    UploadRecord* record = nullptr;

  private:
    enum Counter {
        COLLECTIONS,
        DOCUMENTS,
        ADDNAMES,
        INSERTED,
        REPLACED,
        EXISTING,
        ERRORS,
        COUNTERS
    };

    void clearError_();
    void fail_(const RString& text, int code = 0);
    // The part of a path after the base directory ("" for the base itself);
    // the whole path in tar mode.
    RString relative_(const RString& path) const;
    int cut_(const RString& path) const;
    // The collection, by name, that receives what a folder named
    // `collection` holds: itself, but for an archive's base that the run
    // makes no collection for (-nocollections, or a start below it) and the
    // store lacks, whose content goes where the base's content goes from the
    // disk, into the configured parent.
    RString placeIn_(const RString& collection);
    bool tarMode_() const;
    // The system's reason of the last failed file step (errno), or 0 in
    // archive mode, whose steps have none.
    int systemError_() const;
    // The error of a change into where that failed (errormessage_): the
    // system's reason, or why the guards for folders others may write in
    // refused it.
    void chdirFailed_(const RString& where);
    // What names a directory in the set of those walked: its real path on
    // disk, its path in an archive.
    std::string walkKey_(const RString& directory) const;
    // Why a file that has no content to read is not stored.
    RString specialFileReason_(const RString& file);
    ObjectID lookup_(const RString& name);
    // The object that stores the entry of server name `name` (as lookup_
    // finds it), 0 when none; otherCase is the stored name when the object
    // holds the entry's only in another letter case (asked only without
    // -replace, which stores the entry in its place).
    ObjectID existing_(const RString& name, RString& otherCase);
    // existing_, and where it finds none and an earlier run left the object
    // of that name incomplete, that run may have ended between the two steps
    // of its rename in letter case: the member of the parent (a folder, or
    // else a document) left under the rename's temporary name alone, when
    // exactly one is.
    ObjectID stored_(const RString& name, const ObjectID& parent, bool collection,
                     RString& otherCase);
    // True, with the error counted and in errormessage_, when the object
    // found for `name` holds it only as `otherCase` (an earlier upload's
    // spelling) and -replace is not given: the object stays as it is and
    // the entry is not stored.
    bool keptInOtherCase_(const RString& otherCase, const RString& name, const RString& entry,
                          bool directory);
    // Makes a page named as a folder's head (index.html and the like) its
    // folder's head: false when the server was lost or a stop now came at
    // that request, the page then left incomplete, or when someone else's
    // lock or a refusal leaves it a page an earlier run left in part (its
    // record kept).
    bool headOfItsFolder_(const RString& file, const RString& documentName);
    // What the server holds of the object of that name, which an earlier
    // run left in part (headDue: at the step that makes it its folder's
    // head): its look-up by name, its record, and for a document its
    // statistics.
    UploadProgress::OnServer onServer_(const RString& name, bool headDue);
    // After a write of the object `name` that failed: true, with a line
    // that says so (and whom the server names), when someone else holds a
    // lock on it. Where an earlier run left it incomplete its record is
    // kept, since the object is not whole.
    bool saysLockedElsewhere_(const RString& name);
    // Whether the last write was refused for someone else's lock: no
    // question is asked then, since the line of saysLockedElsewhere_()
    // says what stands in the way.
    bool refusedForALock_() const;
    // After a write of the object `name` that failed: true when someone
    // else's lock refused it. The line that says so is all that is said of
    // it, and its text the one error counted (named by entry); its record
    // stays.
    bool leftToItsLockHolder_(const RString& name, const RString& entry, bool directory);
    // Where the run has said that someone else's lock leaves the object of
    // that name as it is: true, with the one error that counts for it
    // (named by entry); nothing of it is tried, and its record stays.
    bool leftToItsHolder_(const RString& name, const RString& entry, bool directory);
    // The server name of a file of the directory.
    RString documentName_(const RString& file, const RString& directory) const;
    // The entries of the directory that the walk reached and stores nothing
    // of (their types or -nodot leave them out): the records of earlier
    // runs that named them end, but for those that left a part of one on
    // the server, which a line says are kept.
    void leftOut_(const SortedArray<RString>& files, const RString& directory);
    // The line of an object an earlier run left in part on the server that
    // this run gives up (empty: none to say), shown and counted as the
    // object's error.
    void sayLeftInPart_(const RString& name, const RString& line);
    // The object under way was not stored: progress_.dropped(), and the
    // line of one an earlier run left in part on the server shown (its
    // error is the refusal's).
    void dropped_();
    void list_(const char* key, const RString& text);
    void countError_(const char* key, const RString& name, const RString& text);
    // ::readQdm of the side file qdm. One the guards refuse (another user's
    // link in a folder others may write in) is not read, and is an error of
    // its own, said and counted once.
    bool readSideFile_(const RString& qdm, RString& text);
    // A file that cannot be read, for the reason given: an error counted
    // that names its path, and nothing of it is sent; the records of
    // earlier runs that named its object end, but for one that left a part
    // of it on the server, which the error then says is kept.
    void unreadable_(const RString& directory, const RString& file, const RString& reason);
    // False, with the error counted, when a file of the disk cannot be read;
    // else content is the file opened (null in an archive), which its
    // content is read through.
    bool readable_(const RString& directory, const RString& file, PlainFilePtr& content);
    // The -older check: true when the file is older than the server's object
    // (listed under "OlderFiles"), false otherwise.
    bool olderThanServer_(const RString& file, const ObjectID& id);
    // The document of file is on the server already (found, by its server
    // name): counted, and false when it stays as it is (older file, or
    // -exist, or stored in another letter case without -replace); else
    // answer is the user's choice, asked unless -replace, or
    // Replace for a document an earlier run left incomplete. kind names the
    // document in the question ("document", "HTML document").
    bool replaceExisting_(const RString& file, const RString& name, const ObjectID& found,
                          const RString& otherCase, const char* kind, int& answer);
    // After a failed write of the object under way: whether it is given up
    // without a question. So it is once a stop was requested or the server
    // is lost; a stop that caused the failure (a stop now, or the server
    // lost after the request) also ends the walk, the object left
    // incomplete.
    bool givesUp_();
    // Whether the connection is gone for good (no answer within the idle
    // limit, say): no request of the run can succeed any more, and none is
    // sent.
    bool serverLost_() const;
    // Asked after every object and pass: whether the walk ends here, for a
    // stop or a lost server. A lost server sets the error message to why;
    // once a stop was asked for it ends the walk as a stop (the object on
    // its way left incomplete).
    bool walkEnds_();
    // The walk of the directories below startdir, level by level: false
    // when a directory could not be walked or a stop ended the walk.
    bool walkLevels_();
    // The collections of the folders between the base and a start folder
    // two or more levels below it, each made as the walk would make it:
    // false when a stop or a lost server ends the run.
    bool makeFoldersAbove_(const RString& base, const RString& start);
    // The kept error reasons in words, joined with "\n".
    RString keptErrors_() const;
    RString keptWarnings_() const;
    static void keepReasons_(bool on);
    // The side file's attributes (with -qdm; true when it was read) and the
    // extra attributes: the default record, with the collection's rights
    // when the side file gives none.
    bool attributesFor_(const RString& sideName, const RString& collection, Attributes& side,
                        Attributes& extra);
    void copyPass_(Attributes& copies, bool documents);

    // Set by insertColl when the folder is not stored and its walk ends.
    bool folderLeftOut_ = false;
    OdStub* stub_;
    RString programPath_;
    TFileIO* files_;
    SortedArray<RString> pending_;
    WalkedDirectories walked_;
    // The side files the guards refused, each said once.
    std::set<std::string> refusedSideFiles_;
    // What the run writes itself, which a walk of the disk passes over.
    PassedOver passedOver_;
    // The archive's symbolic links whose targets lie outside it, by the
    // link's path, with the target as the member gives it: each is a file
    // that cannot be read, as a link whose target is missing is on the disk.
    std::map<std::string, RString> outOfArchive_;
    RString parent_ = "/";
    ObjectID parentId_;  // of a given parent
    bool parentPending_ = false;
    // The server name of an archive's base when the run makes no collection
    // for it (else empty), and whether the store holds one: -1 not yet asked.
    RString unmadeBase_;
    int unmadeBaseStored_ = -1;
    // An archive's base by its whole path ("/srv/www/site"; empty on the
    // disk and for the archive's root): its collection goes into the
    // parent collection however deep it lies.
    RString archiveBase_;
    Attributes typeTable_, mimeTable_, enabled_, added_;
    Attributes addNames_, collCopies_, docCopies_;
    SortedArray<RString> extensions_;
    Attributes statistics_;
    int32_t counters_[COUNTERS] = {};
    bool magicTest_ = true;
    RString errormessage_;
    int32_t errorCode_ = 0;
    UploadProgress progress_;
    // The locks the run holds, in the record while it holds them.
    RecordedLocks locks_{progress_};
};

#endif
