#ifndef QD_COMMON_SERVER_QDVERSIONCONTROL_H
#define QD_COMMON_SERVER_QDVERSIONCONTROL_H

#include <cstdint>
#include <functional>

#include "common/ordale/objectid.h"
#include "common/utils/array.h"
#include "common/utils/str.h"

class OdStub;

// A document version: major and minor number, written "major.minor".
class VersionNumber {
  public:
    VersionNumber() = default;
    VersionNumber(uint32_t major, uint32_t minor) : minor(minor), major(major) {}
    virtual ~VersionNumber() = default;
    bool operator==(const VersionNumber& other) const {
        return major == other.major && minor == other.minor;
    }
    RString string() const;

    uint32_t minor = 0;
    uint32_t major = 0;
};

// Client side of document version control over the native stub: locking a
// document for editing with automatic check-out and check-in, recursive
// check-in, check-out and revert of documents and collection trees, and the
// version state of one document.
//
// Outcomes are reasons of source 30006 "QDVersionControl" (errors, and
// notices for the documents handled); the boolean results only say whether
// an operation could start or finish. One instance serves one operation.
class QDVersionControl {
  public:
    static constexpr int SOURCE = 30006;
    static const char* const SOURCE_NAME;
    // Children of a collection are read this many per query request.
    static constexpr int BATCH = 100;

    QDVersionControl(OdStub& stub, bool automaticCheckout, bool forcedControl, bool commitVersion,
                     bool revertIfNotChanged, bool autoCommit);

    // Locks the document for editing (checking it out first as the flags
    // say) and gives the record of the object that was locked.
    bool QDVersionGetAndLock(const ObjectID& id, RString& record);
    // Unlocks and, with commit_version, checks the working copy in.
    bool QDVersionUnlock(const ObjectID& id);

    // major and minor 0 and 0: no version given (the server numbers it).
    bool checkIn(const ObjectID& id, const RString& query, ObjIdArray& visited, uint32_t major,
                 uint32_t minor, const RString& comment, bool recursive);
    bool checkOut(const ObjectID& id, const RString& query, ObjIdArray& visited, bool recursive,
                  int32_t major, int32_t minor);
    bool revert(const ObjectID& id, const RString& query, ObjIdArray& visited, uint32_t major,
                uint32_t minor, bool recursive);

    // On success id names the experimental version when there is one, else
    // the committed version of a controlled document, else the document.
    bool versionState(ObjectID& id, bool& controlled, bool& experimental, uint32_t& major,
                      uint32_t& minor);

    void recCheckIn(const ObjectID& id, const RString& record, const RString& query,
                    ObjIdArray& visited, uint32_t major, uint32_t minor, const RString& comment,
                    bool recursive);
    void recCheckOut(const ObjectID& id, const RString& record, const RString& query,
                     ObjIdArray& visited, bool recursive, int32_t major, int32_t minor);
    void recRevertToVersion(const ObjectID& id, const RString& record, const RString& query,
                            ObjIdArray& visited, uint32_t major, uint32_t minor, bool recursive);

    bool serverVersioning() const { return server_versioning; }

    // "major.minor" of a "QD_Version" value, each part read with its base
    // taken from the text (0x hexadecimal, leading 0 octal).
    static void parseVersion(const RString& text, uint32_t& major, uint32_t& minor);

  private:
    // The walk the three workers share for one (id, record): collections
    // (when recursive) hand their children, read in batches, to recurse;
    // documents that match the query get notice 20 and documentStep.
    // collectionError and documentError are the operation's codes.
    void walk_(const ObjectID& id, const RString& record, const RString& query, ObjIdArray& visited,
               bool recursive, const char* method, int collectionError, int documentError,
               const std::function<void(const ObjectID&, const RString&)>& recurse,
               const std::function<void(const ObjectID&)>& documentStep);
    // Reads the record of id that a walk starts from; false (with the
    // stub's error) when it cannot be read.
    bool startRecord_(const ObjectID& id, RString& record);
    // What versionState found for the document a walk reached.
    struct DocumentState {
        bool controlled = false;
        bool experimental = false;
        uint32_t lastMajor = 0;
        uint32_t lastMinor = 0;
    };
    // The start of every document step: the document's version state (work
    // moves to the version versionState names). When it cannot be read, the
    // step's failure reason quoting work, and false.
    bool documentState_(ObjectID& work, DocumentState& state, int failure);
    void checkInDocument_(const ObjectID& id, uint32_t major, uint32_t minor,
                          const RString& comment);
    void checkOutDocument_(const ObjectID& id, int32_t major, int32_t minor);
    void revertDocument_(const ObjectID& id, uint32_t major, uint32_t minor);
    RString autoCommitLine_() const;

    OdStub& stub;
    bool automatic_checkout;
    bool forced_control;
    bool commit_version;
    bool revert_if_not_changed;
    bool auto_commit;
    bool server_versioning;
};

#endif
