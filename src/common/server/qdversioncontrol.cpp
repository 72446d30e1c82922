#include "common/server/qdversioncontrol.h"

#include <cstdlib>

#include "common/communication/odstub.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/ordale/objrecord.h"
#include "common/server/secretmask.h"
#include "common/server/stubreason.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

const char* const QDVersionControl::SOURCE_NAME = "QDVersionControl";

namespace {

const ReasonSource REASONS(QDVersionControl::SOURCE, QDVersionControl::SOURCE_NAME);

// Servers above this protocol version keep versions.
constexpr int LAST_UNVERSIONED = 717;
constexpr int NOT_VERSION_CONTROLLED = 44;
constexpr int NO_EXPERIMENTAL_VERSION = 46;

enum Code {
    STATE_FAILED = 1,
    INITIAL_CHECKIN_FAILED = 2,
    CHECKOUT_FAILED = 3,
    NOT_CHECKED_OUT = 4,
    CHECKIN_FAILED = 5,
    CHILDREN_FAILED = 6,
    LOCK_STATE_FAILED = 8,
    UNLOCK_STATE_FAILED = 9,
    VERSION_NOT_ABOVE = 10,
    CHECKOUT_FOR_VERSION_FAILED = 11,
    REVERT_CHILDREN_FAILED = 12,
    REVERT_FAILED = 13,
    VERSION_UNKNOWN = 14,
    VERSION_IS_LAST = 15,
    DOCUMENT_HANDLED = 20,
    CHECKIN_NUMBERED_BY_SERVER = 23,
    CHECKIN_GIVEN_VERSION = 24,
    NOTHING_TO_CHECK_IN = 25,
    CHECKING_OUT = 26,
    ALREADY_CHECKED_OUT = 27,
    REVERTING = 28,
};

const RStringConstant VERSION_KEY("QD_Version=");
const RStringConstant EXPERIMENTAL("experimental");

RString cat(const char* text, const RString& value) {
    RString out(text);
    out += value;
    return out;
}

RString versionText(uint32_t major, uint32_t minor) {
    // Quotes show versions in signed decimal.
    RString out = decimal_text(int32_t(major));
    out += ".";
    out += decimal_text(int32_t(minor));
    return out;
}

// The module's reason with the id as its quote, then the stub's reason.
void errorWithStub(int code, const ObjectID& id, int stubCode) {
    REASONS.error(code, id.string());
    stubError(stubCode);
}

uint32_t readNumber(const RString& text) {
    return uint32_t(std::strtoul(text.c_str(), nullptr, 0));
}

}  // namespace

RString VersionNumber::string() const {
    return versionText(major, minor);
}

QDVersionControl::QDVersionControl(OdStub& stub, bool automaticCheckout, bool forcedControl,
                                   bool commitVersion, bool revertIfNotChanged, bool autoCommit)
    : stub(stub),
      automatic_checkout(automaticCheckout),
      forced_control(forcedControl),
      commit_version(commitVersion),
      revert_if_not_changed(revertIfNotChanged),
      auto_commit(autoCommit),
      server_versioning(stub.version() > LAST_UNVERSIONED) {
    QD_VERBOSE_TEXT(cat("QDVersionControl::QDVersionControl: automatic_checkout: ",
                        decimal_text(automatic_checkout)));
    QD_VERBOSE_TEXT(
        cat("QDVersionControl::QDVersionControl: forced_control: ", decimal_text(forced_control)));
    QD_VERBOSE_TEXT(
        cat("QDVersionControl::QDVersionControl: commit_version: ", decimal_text(commit_version)));
    QD_VERBOSE_TEXT(cat("QDVersionControl::QDVersionControl: revert_if_not_changed: ",
                        decimal_text(revert_if_not_changed)));
    if (stub.state() != 0)
        QD_VERBOSE_TEXT(
            cat("QDVersionControl::QDVersionControl: ", odErrorDescription(stub.state())));
    QD_VERBOSE_TEXT(
        cat("QDVersionControl::QDVersionControl: ODSCP Version=", decimal_text(stub.version())));
}

void QDVersionControl::parseVersion(const RString& text, uint32_t& major, uint32_t& minor) {
    const int dot = text.index('.');
    if (dot < 0) {
        major = readNumber(text);
        minor = 0;
        return;
    }
    major = readNumber(text.substring(0, dot - 1));
    minor = readNumber(text.substring(dot + 1));
}

RString QDVersionControl::autoCommitLine_() const {
    return RString(auto_commit ? "QD_AutoCommit=true\n" : "QD_AutoCommit=false\n");
}

bool QDVersionControl::versionState(ObjectID& id, bool& controlled, bool& experimental,
                                    uint32_t& major, uint32_t& minor) {
    QD_VERBOSE_TEXT("QDVersionControl::versionState()");
    controlled = false;
    experimental = false;
    ObjectID committed;
    if (!stub.getCommittedVersion(id, committed)) {
        if (stub.state() == NOT_VERSION_CONTROLLED) {
            QD_VERBOSE_TEXT("QDVersionControl::versionState(): dokument is not version controlled");
            QD_VERBOSE_TEXT("QDVersionControl::versionState: dokument is not version controlled");
            return true;
        }
        errorWithStub(STATE_FAILED, id, stub.state());
        return false;
    }
    QD_VERBOSE_TEXT("QDVersionControl::versionState(): dokument is version controlled");
    controlled = true;
    id = committed;
    RString record;
    if (!stub.GetObject(id, record)) {
        errorWithStub(STATE_FAILED, id, stub.state());
        return false;
    }
    RString version;
    findValue(record, VERSION_KEY, version);
    parseVersion(version, major, minor);
    ObjectID working;
    if (stub.getExperimentalVersion(id, working)) {
        QD_VERBOSE_TEXT("QDVersionControl::versionState: dokument has experimental version");
        id = working;
        experimental = true;
        return true;
    }
    if (stub.state() == NO_EXPERIMENTAL_VERSION) {
        QD_VERBOSE_TEXT("QDVersionControl::versionState: there is no experimental version");
        return true;
    }
    errorWithStub(STATE_FAILED, id, stub.state());
    return false;
}

bool QDVersionControl::QDVersionGetAndLock(const ObjectID& id, RString& record) {
    QD_VERBOSE_TEXT(cat("QDVersionControl::QDVersionGetAndLock: ", id.string()));
    ObjectID work = id;
    if (server_versioning) {
        bool controlled, experimental;
        uint32_t major = 0, minor = 0;
        if (!versionState(work, controlled, experimental, major, minor))
            return REASONS.error(LOCK_STATE_FAILED);
        QD_VERBOSE_TEXT(cat("QDVersionControl::QDVersionGetAndLock: version_controlled: ",
                            decimal_text(controlled)));
        QD_VERBOSE_TEXT(cat("QDVersionControl::QDVersionGetAndLock: experimental_version: ",
                            decimal_text(experimental)));
        bool checkOutNow = false;
        if (!controlled && forced_control) {
            QD_VERBOSE_TEXT("QDVersionControl::QDVersionGetAndLock: checkin initial revision");
            if (!stub.checkInVersion(work, -1, -1, RString(), revert_if_not_changed)) {
                errorWithStub(INITIAL_CHECKIN_FAILED, work, stub.state());
                return false;
            }
            controlled = true;
            checkOutNow = true;
        } else if (controlled && !experimental && automatic_checkout) {
            QD_VERBOSE_TEXT("QDVersionControl::QDVersionGetAndLock: checkout dokument");
            checkOutNow = true;
        }
        if (checkOutNow) {
            ObjectID copy;
            if (!stub.checkOutVersion(id, copy)) {
                QD_VERBOSE_TEXT("QDVersionControl::QDVersionGetAndLock: checkout dokument failed");
                errorWithStub(CHECKOUT_FAILED, work, stub.state());
                return false;
            }
            QD_VERBOSE_TEXT("QDVersionControl::QDVersionGetAndLock: checkout dokument OK");
            work = copy;
            experimental = true;
        }
        // The lock goes ahead: the caller edits the committed version, and
        // is told so by this reason alone.
        if (controlled && !experimental)
            UniversalErrorHandler::warning(UniversalErrorEntry(NOT_CHECKED_OUT, work.string()),
                                           SOURCE, SOURCE_NAME);
    }
    if (!stub.GetAndLock(work, record)) {
        QD_VERBOSE_TEXT("QDVersionControl::QDVersionGetAndLock: low_level GetAndLock failed");
        stubError(stub.state());
        return false;
    }
    QD_VERBOSE_TEXT(cat("QDVersionControl::QDVersionGetAndLock: Object: ", maskSecrets(record)));
    return true;
}

bool QDVersionControl::QDVersionUnlock(const ObjectID& id) {
    QD_VERBOSE_TEXT(cat("QDVersionControl::QDVersionUnlock: ", id.string()));
    stub.unlock(id);
    if (!server_versioning) return true;
    ObjectID work = id;
    bool controlled, experimental;
    uint32_t major = 0, minor = 0;
    if (!versionState(work, controlled, experimental, major, minor))
        return REASONS.error(UNLOCK_STATE_FAILED);
    if (experimental && commit_version) {
        QD_VERBOSE_TEXT("QDVersionControl::QDVersionUnLock: checkin document");
        if (!stub.checkInVersion(work, -1, -1, autoCommitLine_(), revert_if_not_changed)) {
            errorWithStub(CHECKIN_FAILED, work, stub.state());
            return false;
        }
    }
    return true;
}

// The public entry points start their walk from the record of id.
bool QDVersionControl::startRecord_(const ObjectID& id, RString& record) {
    if (stub.GetObject(id, record)) return true;
    stubError(stub.state());
    return false;
}

bool QDVersionControl::checkIn(const ObjectID& id, const RString& query, ObjIdArray& visited,
                               uint32_t major, uint32_t minor, const RString& comment,
                               bool recursive) {
    RString record;
    if (!startRecord_(id, record)) return false;
    recCheckIn(id, record, query, visited, major, minor, comment, recursive);
    return true;
}

bool QDVersionControl::checkOut(const ObjectID& id, const RString& query, ObjIdArray& visited,
                                bool recursive, int32_t major, int32_t minor) {
    RString record;
    if (!startRecord_(id, record)) return false;
    recCheckOut(id, record, query, visited, recursive, major, minor);
    return true;
}

bool QDVersionControl::revert(const ObjectID& id, const RString& query, ObjIdArray& visited,
                              uint32_t major, uint32_t minor, bool recursive) {
    RString record;
    if (!startRecord_(id, record)) return false;
    recRevertToVersion(id, record, query, visited, major, minor, recursive);
    return true;
}

void QDVersionControl::walk_(const ObjectID& id, const RString& record, const RString& query,
                             ObjIdArray& visited, bool recursive, const char* method,
                             int collectionError, int documentError,
                             const std::function<void(const ObjectID&, const RString&)>& recurse,
                             const std::function<void(const ObjectID&)>& documentStep) {
    const RString prefix = cat("QDVersionControl::", RString(method));
    if (!visited.insert(id)) {
        QD_VERBOSE_TEXT(cat("!!!!!!!!!! already visited : ", maskSecrets(record)));
        return;
    }
    RString type;
    findValue(record, DOCUMENTTYPE_KEY, type);
    if (type == "collection") {
        QD_VERBOSE_TEXT(cat("\n", prefix) + ": *** collection: \n" + maskSecrets(record));
        if (!recursive) {
            QD_VERBOSE_TEXT(prefix + ": collection and NOT recursive");
            return;
        }
        ObjIdArray children;
        if (!stub.children(id, children)) {
            errorWithStub(collectionError, id, stub.state());
            return;
        }
        ObjIdArray unvisited;
        for (const ObjectID& child : children)
            if (!visited.contains(child)) unvisited.insert(child);
        for (int start = 0; start < unvisited.count(); start += BATCH) {
            ObjIdArray batch;
            for (int i = start; i < unvisited.count() && i < start + BATCH; ++i)
                batch.insert(unvisited[i]);
            RStringArray records;
            if (!stub.ObjectByIdQuery(batch, query, records, true)) {
                errorWithStub(collectionError, id, stub.state());
                return;
            }
            for (int i = 0; i < batch.count() && i < records.count(); ++i)
                recurse(batch[i], records[i]);
        }
        return;
    }
    type = RString();
    findValue(record, TYPE_KEY, type);
    if (type != "Document") return;
    ObjectID documentId;
    findObjectID(record, documentId);
    QD_VERBOSE_TEXT(prefix + ": --- document" + documentId.string());
    ObjIdArray one;
    one.insert(documentId);
    RStringArray records;
    if (!stub.ObjectByIdQuery(one, query, records, true)) {
        errorWithStub(documentError, documentId, stub.state());
        return;
    }
    if (records.count() == 0) return;
    REASONS.notice(DOCUMENT_HANDLED, documentId.string());
    documentStep(documentId);
}

void QDVersionControl::recCheckIn(const ObjectID& id, const RString& record, const RString& query,
                                  ObjIdArray& visited, uint32_t major, uint32_t minor,
                                  const RString& comment, bool recursive) {
    walk_(
        id, record, query, visited, recursive, "recCheckIn", CHILDREN_FAILED, CHECKIN_FAILED,
        [&](const ObjectID& child, const RString& childRecord) {
            recCheckIn(child, childRecord, query, visited, major, minor, comment, recursive);
        },
        [&](const ObjectID& document) { checkInDocument_(document, major, minor, comment); });
}

void QDVersionControl::recCheckOut(const ObjectID& id, const RString& record, const RString& query,
                                   ObjIdArray& visited, bool recursive, int32_t major,
                                   int32_t minor) {
    walk_(
        id, record, query, visited, recursive, "recCheckOut", CHILDREN_FAILED, CHECKOUT_FAILED,
        [&](const ObjectID& child, const RString& childRecord) {
            recCheckOut(child, childRecord, query, visited, recursive, major, minor);
        },
        [&](const ObjectID& document) { checkOutDocument_(document, major, minor); });
}

void QDVersionControl::recRevertToVersion(const ObjectID& id, const RString& record,
                                          const RString& query, ObjIdArray& visited, uint32_t major,
                                          uint32_t minor, bool recursive) {
    walk_(
        id, record, query, visited, recursive, "recRevertToVersion", REVERT_CHILDREN_FAILED,
        REVERT_FAILED,
        [&](const ObjectID& child, const RString& childRecord) {
            recRevertToVersion(child, childRecord, query, visited, major, minor, recursive);
        },
        [&](const ObjectID& document) { revertDocument_(document, major, minor); });
}

bool QDVersionControl::documentState_(ObjectID& work, DocumentState& state, int failure) {
    if (versionState(work, state.controlled, state.experimental, state.lastMajor, state.lastMinor))
        return true;
    REASONS.error(failure, work.string());
    return false;
}

void QDVersionControl::checkInDocument_(const ObjectID& id, uint32_t major, uint32_t minor,
                                        const RString& comment) {
    ObjectID work = id;
    DocumentState state;
    if (!documentState_(work, state, CHECKIN_FAILED)) return;
    const bool given = major != 0 || minor != 0;
    if (given && state.controlled) {
        if (state.lastMajor > major || (state.lastMajor == major && state.lastMinor >= minor)) {
            REASONS.error(CHECKIN_FAILED, work.string());
            REASONS.error(VERSION_NOT_ABOVE);
            return;
        }
        if (!state.experimental) {
            QD_VERBOSE_TEXT(
                "QDVersionControl::recCheckIn: document is checked out to assign user "
                "defined version");
            ObjectID copy;
            if (!stub.checkOutVersion(id, copy)) {
                REASONS.error(CHECKOUT_FAILED, work.string());
                REASONS.error(CHECKOUT_FOR_VERSION_FAILED);
                stubError(stub.state());
                return;
            }
            work = copy;
            state.experimental = true;
        }
    }
    if ((!state.controlled && forced_control) || (state.controlled && state.experimental)) {
        QD_VERBOSE_TEXT("QDVersionControl::recCheckIn: try to checkin Document");
        RString text;
        if (!comment.isEmpty()) text = cat("QD_VersionComment=", comment) + "\n";
        text += autoCommitLine_();
        bool done;
        if (given) {
            REASONS.notice(CHECKIN_GIVEN_VERSION, versionText(major, minor));
            QD_VERBOSE_TEXT(cat("QDVersionControl::recCheckIn: major: ", decimal_text(major)));
            QD_VERBOSE_TEXT(cat("QDVersionControl::recCheckIn: minor: ", decimal_text(minor)));
            done = stub.checkInVersion(work, int32_t(major), int32_t(minor), text,
                                       revert_if_not_changed);
        } else {
            REASONS.notice(CHECKIN_NUMBERED_BY_SERVER);
            done = stub.checkInVersion(work, -1, -1, text, revert_if_not_changed);
        }
        QD_VERBOSE_TEXT(cat("QDVersionControl::recCheckIn: comment: ", comment));
        if (!done) {
            errorWithStub(CHECKIN_FAILED, work, stub.state());
            return;
        }
        QD_VERBOSE_TEXT("QDVersionControl::recCheckIn: checked in");
        return;
    }
    if (state.controlled) {
        QD_VERBOSE_TEXT("QDVersionControl::recTrace: document already checked in");
        REASONS.notice(NOTHING_TO_CHECK_IN);
    }
}

void QDVersionControl::checkOutDocument_(const ObjectID& id, int32_t major, int32_t minor) {
    ObjectID work = id;
    DocumentState state;
    if (!documentState_(work, state, CHECKIN_FAILED)) return;
    if (!state.controlled && forced_control) {
        QD_VERBOSE_TEXT("QDVersionControl::recCheckOut: Initial Revision");
        if (!stub.checkInVersion(work, -1, -1, RString(), revert_if_not_changed)) {
            errorWithStub(INITIAL_CHECKIN_FAILED, work, stub.state());
            return;
        }
        state.controlled = true;
    }
    if (state.controlled && !state.experimental) {
        REASONS.notice(CHECKING_OUT);
        QD_VERBOSE_TEXT("QDVersionControl::recCheckOut: try to checkout document");
        ObjectID copy;
        if (!stub.checkOutVersion(id, major, minor, copy)) {
            errorWithStub(CHECKOUT_FAILED, work, stub.state());
            return;
        }
        QD_VERBOSE_TEXT("QDVersionControl::recTrace: document checked out");
    } else if (state.controlled) {
        QD_VERBOSE_TEXT("QDVersionControl::recTrace: document already checked out");
        REASONS.notice(ALREADY_CHECKED_OUT);
    }
}

void QDVersionControl::revertDocument_(const ObjectID& id, uint32_t major, uint32_t minor) {
    ObjectID work = id;
    DocumentState state;
    if (!documentState_(work, state, REVERT_FAILED)) return;
    if (!state.controlled) return;
    QD_VERBOSE_TEXT("QDVersionControl::recRevertToVersion: try to revert Document");
    ObjIdArray history;
    RStringArray records;
    if (!stub.getVersionHistory(work, history) ||
        !stub.ObjectByIdQuery(history, RString(), records, true)) {
        errorWithStub(STATE_FAILED, work, stub.state());
        return;
    }
    Array<VersionNumber> versions;
    VersionNumber last;
    for (int i = 0; i < records.count(); ++i) {
        RString text;
        findValue(records[i], VERSION_KEY, text);
        if (text == EXPERIMENTAL) continue;
        VersionNumber version;
        parseVersion(text, version.major, version.minor);
        versions.append(version);
        if (version.major > last.major ||
            (version.major == last.major && version.minor > last.minor))
            last = version;
    }
    QD_VERBOSE_TEXT(cat("QDVersionControl::recRevertToVersion: last checked in: ", last.string()));
    const VersionNumber wanted(major, minor);
    QD_VERBOSE_TEXT(
        cat("QDVersionControl::recRevertToVersion: revert to version: ", wanted.string()));
    if (major == 0 && minor == 0) {
        REASONS.error(REVERT_FAILED, work.string());
        return;
    }
    bool known = false;
    for (int i = 0; i < versions.count() && !known; ++i) known = versions[i] == wanted;
    if (!known) {
        REASONS.error(REVERT_FAILED, work.string());
        REASONS.error(VERSION_UNKNOWN);
        return;
    }
    if (wanted == last && !state.experimental) {
        QD_VERBOSE_TEXT("QDVersionControl::recRevertToVersion: is already last checked in version");
        REASONS.error(REVERT_FAILED, work.string());
        REASONS.error(VERSION_IS_LAST);
        return;
    }
    REASONS.notice(REVERTING, wanted.string());
    QD_VERBOSE_TEXT(cat("QDVersionControl::recRevertToVersion: major: ", decimal_text(major)));
    QD_VERBOSE_TEXT(cat("QDVersionControl::recRevertToVersion: minor: ", decimal_text(minor)));
    ObjectID result;
    if (!stub.revertToVersion(work, int32_t(major), int32_t(minor), result)) {
        errorWithStub(REVERT_FAILED, work, stub.state());
        return;
    }
    QD_VERBOSE_TEXT("QDVersionControl::recRevertToVersion: document reverted");
}
