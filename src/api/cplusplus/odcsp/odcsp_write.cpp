// QD_API_ODCSP: replacement and insertion of objects and versions. The
// work that depends on the kind of object is done by the insert and replace
// functions of the private layer; these operations add the options, version
// control around the change, reading the result back with the caller's
// selector, restoring the caller's TimeModified on request, and the object
// cache. Warnings of successful steps reach the caller in the result's
// error.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/private/change_object.h"
#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/get_object.h"
#include "api/cplusplus/private/insert.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/private/replace.h"
#include "api/cplusplus/private/version_insert.h"
#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/utils/verbose.h"

namespace {

// Reason codes (source 50001) of these operations.
enum {
    VERSION_MISSING = 28,
    UNKNOWN_PARAMETER = 86,
};

// Option bits of replace.
enum : uint32_t {
    REPLACE_FORCE_CHECKIN = 1,
    REPLACE_AUTO_CHECKOUT = 2,
    REPLACE_CHECKIN = 4,
    REPLACE_PLAIN = 8,
    REPLACE_REVERT_IF_UNCHANGED = 16,
    REPLACE_KEEP_TIME_MODIFIED = 32,
    REPLACE_HIGHEST_FLAG = 32,
};

// Option bits of insert.
enum : uint32_t {
    INSERT_CHECKIN = 1,
    INSERT_CHECKOUT = 2,
    INSERT_PLAIN = 4,
    INSERT_KEEP_TIME_MODIFIED = 8,
    INSERT_HIGHEST_FLAG = 8,
};

// Option bits of insertVersion and replaceVersion.
enum : uint32_t {
    VERSION_PLAIN = 1,
    VERSION_KEEP_TIME_MODIFIED = 2,
    VERSION_HIGHEST_FLAG = 2,
};

const char* const DEB_API = "DEB_API";
const char* const TIME_MODIFIED = "TimeModified";

// The trace lines of one operation's modification-time step; a null line
// is not written.
struct TimeModifiedTraces {
    const char* keepLine;
    const char* valueCategory;
    const char* valueLine;
};

// Sets the TimeModified of the object just written (its record as read
// back) to the first TimeModified value of the caller's object. Nothing is
// sent when the caller gives none. keepTime sends the change with the
// request that keeps the object's modification time.
ErrorPrivate restoreTimeModified(OdStub& stub, const RString& record, const Attributes& wanted,
                                 bool keepTime, const TimeModifiedTraces& traces) {
    if (traces.keepLine != nullptr) QD_TRACE(DEB_API, traces.keepLine);
    const RString value = wanted.value(TIME_MODIFIED);
    if (value.isEmpty()) return ErrorPrivate();
    QD_TRACE(traces.valueCategory, traces.valueLine);
    const Attributes unchanged = Attributes::parse(record);
    Attributes changed = unchanged;
    changed.remove(TIME_MODIFIED);
    changed.add(TIME_MODIFIED, value);
    return change_object(stub, record, unchanged, changed, true, false, true, keepTime);
}

// The TimeModified step of the operation called name, on the object just
// written (record); false, with its reasons in op, when it failed.
bool keepTimeModified(OdcspOperation& op, const char* name, const RString& record,
                      const Attributes& wanted, bool keepTime, const TimeModifiedTraces& traces) {
    if (!op.add(restoreTimeModified(op.stub(), record, wanted, keepTime, traces))) return true;
    QD_VERBOSE_LINE("QD_API_ODCSP::%s(): could not set TimeModified", name);
    return false;
}

// The first value of a parameter, "" when it has none.
RString firstValue(const AttributeEntry& entry) {
    return entry.count() > 0 ? entry.value(0) : RString();
}

// The parameters of replace: only the three keys are known, and the first
// other one is refused (reason 86 quoting it) before anything is sent.
struct ReplaceParameters {
    bool strict = true;
    RString htmlBase;
    RString htmlLanguage;
};

bool readReplaceParameters(OdcspOperation& op, const Attributes& parameters,
                           ReplaceParameters& out) {
    for (int i = 0; i < parameters.count(); ++i) {
        const AttributeEntry& entry = parameters.entry(i);
        if (entry.name() == "strictreplace") {
            out.strict = firstValue(entry) != "false";
        } else if (entry.name() == "HTML_Base") {
            out.htmlBase = firstValue(entry);
        } else if (entry.name() == "HTML_Language") {
            out.htmlLanguage = firstValue(entry);
        } else {
            op.addApiError(UNKNOWN_PARAMETER, entry.name());
            return false;
        }
    }
    return true;
}

// Empties the object cache when it goes out of scope once armed: the
// operations that change the server arm it before their first change
// request, so that no return path leaves an object cached that the server
// may have changed.
class CacheReset {
  public:
    explicit CacheReset(OdcspOperation& op) : op_(op) {}
    ~CacheReset() {
        if (armed_) op_.clearCache();
    }
    CacheReset(const CacheReset&) = delete;
    CacheReset& operator=(const CacheReset&) = delete;
    void arm() { armed_ = true; }
    // Empties the cache now; the objects read after this are fresh.
    void resetNow() {
        op_.clearCache();
        armed_ = false;
    }

  private:
    OdcspOperation& op_;
    bool armed_ = false;
};

// The version of a version-controlled document that a replacement works on
// when no check-out named one: the experimental version of a checked-out
// document, else the committed one. A document outside version control is
// changed itself.
ErrorPrivate selectWorkingVersion(OdStub& stub, ObjectID& id, bool controlled, bool checkedOut) {
    if (!controlled) return ErrorPrivate();
    ObjectID version;
    const bool found = checkedOut ? stub.getExperimentalVersion(id, version)
                                  : stub.getCommittedVersion(id, version);
    if (!found) return makeNativeError(stub.state());
    id = version;
    return ErrorPrivate();
}

QD_API_Object resultObject(const RString& record, const SortedArray<RString>& selector) {
    return QD_API_Object(QD_Private_Object(record, selector));
}

}  // namespace

QD_API_DEFINITION(QD_API_ODCSP, replace) {
    QD_TRACE(DEB_API, "QD_API_ODCSP::replace()");
    OdcspOperation op(server_, "replace");
    QD_API_replace_Out out;
    const uint32_t mode = static_cast<uint32_t>(in.mode);
    ReplaceParameters parameters;
    ObjectID id;
    if (!op.connected() || !op.optionsAccepted(mode, REPLACE_HIGHEST_FLAG) ||
        !readReplaceParameters(op, in.parameters.impl_().attributes(), parameters) ||
        op.add(get_objectid(op.stub(), in.objectIdentifier.impl_(), id, RString()))) {
        out.error = op.result();
        return out;
    }
    // From the version preparation on the server may change (a check-in or
    // check-out), so every return path below empties the cache.
    CacheReset cacheReset(op);
    cacheReset.arm();
    QD_Server& server = op.server();
    EditStub& stub = op.stub();
    bool controlled = false;
    bool checkedOut = false;
    RString record;
    const ObjectID resolved = id;
    if (op.add(prepare_version_replace(stub, id, (mode & REPLACE_AUTO_CHECKOUT) != 0,
                                       (mode & REPLACE_FORCE_CHECKIN) != 0, controlled,
                                       checkedOut)) ||
        (id == resolved && op.add(selectWorkingVersion(stub, id, controlled, checkedOut))) ||
        op.add(get_object(server, id, SortedArray<RString>(), record, true)) ||
        op.add(repl_obj(stub, id, record, in.object.impl_().attributes(), parameters.strict,
                        parameters.htmlBase, parameters.htmlLanguage, in.content.impl_(),
                        (mode & REPLACE_PLAIN) != 0)) ||
        op.add(replace_checkin(stub, id, controlled, checkedOut, (mode & REPLACE_CHECKIN) != 0,
                               (mode & REPLACE_REVERT_IF_UNCHANGED) != 0))) {
        out.error = op.result();
        return out;
    }
    cacheReset.resetNow();
    const SortedArray<RString>& selector = in.attributeSelector.impl_();
    RString replaced;
    if (op.add(get_object(server, id, selector, replaced, true))) {
        QD_VERBOSE_LINE("QD_API_ODCSP::replace(): could not get newly replaced object");
        out.error = op.result();
        return out;
    }
    if ((mode & REPLACE_KEEP_TIME_MODIFIED) != 0) {
        // The time step changes the object again: the cache is emptied
        // after it, whatever its outcome.
        cacheReset.arm();
        const bool keepTime = (mode & (REPLACE_FORCE_CHECKIN | REPLACE_CHECKIN)) != 0;
        const TimeModifiedTraces traces = {"QD_API_ODCSP::replace(): Keep TimeModified", DEB_API,
                                           "QD_API_ODCSP::replace(): TimeModified has length"};
        if (!keepTimeModified(op, "replace", replaced, in.object.impl_().attributes(), keepTime,
                              traces)) {
            out.error = op.result();
            return out;
        }
    }
    // The object as read before the TimeModified step: it carries the time
    // the server gave the replaced object.
    out.object = resultObject(replaced, selector);
    out.error = op.result();
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, insert) {
    QD_TRACE(DEB_API, "QD_API_ODCSP::insert()");
    OdcspOperation op(server_, "insert");
    QD_API_insert_Out out;
    const uint32_t mode = static_cast<uint32_t>(in.mode);
    if (!op.connected() || !op.optionsAccepted(mode, INSERT_HIGHEST_FLAG)) {
        out.error = op.result();
        return out;
    }
    // A new object is in no cache, so insert leaves the cache alone.
    EditStub& stub = op.stub();
    const Attributes& wanted = in.object.impl_().attributes();
    const SortedArray<RString>& selector = in.attributeSelector.impl_();
    ObjectID id;
    RString record;
    if (op.add(ins_obj(stub, wanted, in.parameters.impl_().attributes(), in.content.impl_(),
                       (mode & INSERT_PLAIN) != 0, id)) ||
        op.add(insert_checkin(stub, id, (mode & INSERT_CHECKIN) != 0,
                              (mode & INSERT_CHECKOUT) != 0)) ||
        op.add(get_object(op.server(), id, selector, record, true))) {
        out.error = op.result();
        return out;
    }
    QD_TRACE(DEB_API, "QD_API_ODCSP::insert(): Object: " << wanted.toRecord().c_str());
    if ((mode & INSERT_KEEP_TIME_MODIFIED) != 0) {
        const TimeModifiedTraces traces = {"QD_API_ODCSP::insert(): Keep TimeModified", DEB_API,
                                           "QD_API_ODCSP::insert(): TimeModified has length"};
        if (!keepTimeModified(op, "insert", record, wanted, (mode & INSERT_CHECKIN) != 0, traces)) {
            out.error = op.result();
            return out;
        }
    }
    out.object = resultObject(record, selector);
    out.error = op.result();
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, insertVersion) {
    OdcspOperation op(server_, "insertVersion");
    QD_VERBOSE_LINE("QD_API_ODCSP::insertVersion()");
    QD_API_insertVersion_Out out;
    const uint32_t mode = static_cast<uint32_t>(in.mode);
    ObjectID document;
    if (!op.connected() || !op.optionsAccepted(mode, VERSION_HIGHEST_FLAG) ||
        op.add(get_objectid(op.stub(), in.objectIdentifier.impl_(), document, RString()))) {
        out.error = op.result();
        return out;
    }
    const RString& version = in.version.impl_();
    if (version.isEmpty()) {
        op.addApiError(VERSION_MISSING);
        out.error = op.result();
        return out;
    }
    int major = -1;
    int minor = -1;
    if (version != "QD_VERSION_EXPERIMENTAL") split_version(version, major, minor);
    // A new version is in no cache, so insertVersion leaves the cache alone.
    EditStub& stub = op.stub();
    const Attributes& wanted = in.object.impl_().attributes();
    const SortedArray<RString>& selector = in.attributeSelector.impl_();
    ObjectID newVersion;
    RString record;
    if (op.add(ins_version_obj(stub, wanted, in.parameters.impl_().attributes(), document, major,
                               minor, in.comment.impl_(), in.content.impl_(),
                               (mode & VERSION_PLAIN) != 0, newVersion)) ||
        op.add(get_object(op.server(), newVersion, selector, record, true))) {
        out.error = op.result();
        return out;
    }
    if ((mode & VERSION_KEEP_TIME_MODIFIED) != 0) {
        const TimeModifiedTraces traces = {
            "QD_API_ODCSP::insertVersion(): Keep TimeModified", DEB_API,
            "QD_API_ODCSP::insertVersion(): TimeModified has length"};
        if (!keepTimeModified(op, "insertVersion", record, wanted, true, traces)) {
            out.error = op.result();
            return out;
        }
    }
    out.object = resultObject(record, selector);
    out.error = op.result();
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, replaceVersion) {
    OdcspOperation op(server_, "replaceVersion");
    QD_API_replaceVersion_Out out;
    const uint32_t mode = static_cast<uint32_t>(in.mode);
    if (!op.connected() || !op.optionsAccepted(mode, VERSION_HIGHEST_FLAG)) {
        out.error = op.result();
        return out;
    }
    // Only two parameters are read; others are ignored.
    const Attributes& parameters = in.parameters.impl_().attributes();
    const bool strict = parameters.value("strictreplace") != "false";
    const RString htmlBase = parameters.value("HTML_Base");
    QD_Server& server = op.server();
    EditStub& stub = op.stub();
    ObjectID id;
    RString record;
    if (op.add(get_objectid(stub, in.objectIdentifier.impl_(), id, in.version.impl_())) ||
        op.add(get_object(server, id, SortedArray<RString>(), record, true))) {
        out.error = op.result();
        return out;
    }
    // The version's own id, as its record names it.
    findObjectID(record, id);
    CacheReset cacheReset(op);
    cacheReset.arm();
    const Attributes& wanted = in.object.impl_().attributes();
    if (op.add(repl_version_obj(stub, id, record, wanted, strict, htmlBase, in.content.impl_(),
                                (mode & VERSION_PLAIN) != 0))) {
        out.error = op.result();
        return out;
    }
    cacheReset.resetNow();
    const SortedArray<RString>& selector = in.attributeSelector.impl_();
    RString replaced;
    if (op.add(get_object(server, id, selector, replaced, true))) {
        QD_VERBOSE_LINE("QD_API_ODCSP::replaceVersion(): could not get newly replaced object");
        out.error = op.result();
        return out;
    }
    if ((mode & VERSION_KEEP_TIME_MODIFIED) != 0) {
        cacheReset.arm();
        const TimeModifiedTraces traces = {nullptr, "DEB_TMP",
                                           "QD_API_ODCSP::replaceVersion(): TimeModified"};
        if (!keepTimeModified(op, "replaceVersion", replaced, wanted, true, traces)) {
            out.error = op.result();
            return out;
        }
    }
    out.object = resultObject(replaced, selector);
    out.error = op.result();
    return out;
}
