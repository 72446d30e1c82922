// QD_API_ODCSP: replacement and insertion of objects and versions. The
// work that depends on the kind of object is done by the insert and replace
// functions of the private layer; these operations add the options, version
// control around the change, reading the result back with the caller's
// selector, restoring the caller's TimeModified on request, and the object
// cache. Warnings of successful steps reach the caller in the result's
// error.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/odcsp/odcsp_versionhelpers.h"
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

// The object just written, as read back, that a write's last step works
// on: the record, the caller's attributes and selector. replaceVersion
// traces only the TimeModified value of that step (valueTrace).
struct WrittenObject {
    RString record;
    const Attributes& wanted;
    const SortedArray<RString>& selector;
    bool valueTrace = false;
};

// Sets the TimeModified of the object written to the first TimeModified
// value of the caller's object. Nothing is sent when the caller gives none.
// keepTime sends the change with the request that keeps the object's
// modification time. With valueTrace only the value is traced, under
// DEB_TMP; otherwise the steps, under DEB_API.
ErrorPrivate restoreTimeModified(OdcspOperation& op, const WrittenObject& written, bool keepTime) {
    if (!written.valueTrace)
        QD_TRACE(DEB_API, "QD_API_ODCSP::" << op.name() << "(): Keep TimeModified");
    const RString value = written.wanted.value(TIME_MODIFIED);
    if (value.isEmpty()) return ErrorPrivate();
    if (written.valueTrace)
        QD_TRACE("DEB_TMP", "QD_API_ODCSP::" << op.name() << "(): TimeModified");
    else
        QD_TRACE(DEB_API, "QD_API_ODCSP::" << op.name() << "(): TimeModified has length");
    const Attributes unchanged = Attributes::parse(written.record);
    Attributes changed = unchanged;
    changed.remove(TIME_MODIFIED);
    changed.add(TIME_MODIFIED, value);
    return change_object(op.stub(), written.record, unchanged, changed, true, false, true,
                         keepTime);
}

// The last step of a write: with keep set the object written gets the
// caller's TimeModified, and object then gets the record as read before
// that step (it carries the time the server gave the object). On failure
// the reasons are in op and object stays empty.
void deliverWritten(OdcspOperation& op, const WrittenObject& written, bool keep, bool keepTime,
                    QD_API_Object& object) {
    if (keep && op.add(restoreTimeModified(op, written, keepTime))) {
        QD_VERBOSE_LINE("QD_API_ODCSP::%s(): could not set TimeModified", op.name());
        return;
    }
    object = QD_API_Object(QD_Private_Object(written.record, written.selector));
}

// Reads the object just replaced back with the caller's selector; false,
// with the reasons in op, when that failed.
bool readReplaced(OdcspOperation& op, const ObjectID& id, RString& record,
                  const SortedArray<RString>& selector) {
    if (!op.add(get_object(op.server(), id, selector, record, true))) return true;
    QD_VERBOSE_LINE("QD_API_ODCSP::%s(): could not get newly replaced object", op.name());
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

// The steps of replace after the frame's; the reasons are in op.
void replaceObject(OdcspOperation& op, const QD_API_replace_In& in, QD_API_Object& object) {
    const uint32_t mode = static_cast<uint32_t>(in.mode);
    ReplaceParameters parameters;
    ObjectID id;
    if (!op.optionsAccepted(mode, REPLACE_HIGHEST_FLAG) ||
        !readReplaceParameters(op, in.parameters.impl_().attributes(), parameters) ||
        op.add(get_objectid(op.stub(), in.objectIdentifier.impl_(), id, RString())))
        return;
    // From the version preparation on the server may change (a check-in or
    // check-out), so every return path below empties the cache.
    CacheReset cacheReset(op);
    cacheReset.arm();
    EditStub& stub = op.stub();
    bool controlled = false;
    bool checkedOut = false;
    RString record;
    const ObjectID resolved = id;
    if (op.add(prepare_version_replace(stub, id, (mode & REPLACE_AUTO_CHECKOUT) != 0,
                                       (mode & REPLACE_FORCE_CHECKIN) != 0, controlled,
                                       checkedOut)) ||
        (id == resolved && op.add(selectWorkingVersion(stub, id, controlled, checkedOut))) ||
        op.add(get_object(op.server(), id, SortedArray<RString>(), record, true)) ||
        op.add(repl_obj(stub, id, record, in.object.impl_().attributes(), parameters.strict,
                        parameters.htmlBase, parameters.htmlLanguage, in.content.impl_(),
                        (mode & REPLACE_PLAIN) != 0)) ||
        op.add(replace_checkin(stub, id, controlled, checkedOut, (mode & REPLACE_CHECKIN) != 0,
                               (mode & REPLACE_REVERT_IF_UNCHANGED) != 0)))
        return;
    cacheReset.resetNow();
    WrittenObject written = {RString(), in.object.impl_().attributes(),
                             in.attributeSelector.impl_()};
    if (!readReplaced(op, id, written.record, written.selector)) return;
    // The time step changes the object again: the cache is emptied after
    // it, whatever its outcome.
    const bool keep = (mode & REPLACE_KEEP_TIME_MODIFIED) != 0;
    if (keep) cacheReset.arm();
    deliverWritten(op, written, keep, (mode & (REPLACE_FORCE_CHECKIN | REPLACE_CHECKIN)) != 0,
                   object);
}

// The steps of insert after the frame's. A new object is in no cache, so
// insert leaves the cache alone.
void insertObject(OdcspOperation& op, const QD_API_insert_In& in, QD_API_Object& object) {
    const uint32_t mode = static_cast<uint32_t>(in.mode);
    if (!op.optionsAccepted(mode, INSERT_HIGHEST_FLAG)) return;
    EditStub& stub = op.stub();
    WrittenObject written = {RString(), in.object.impl_().attributes(),
                             in.attributeSelector.impl_()};
    ObjectID id;
    if (op.add(ins_obj(stub, written.wanted, in.parameters.impl_().attributes(), in.content.impl_(),
                       (mode & INSERT_PLAIN) != 0, id)) ||
        op.add(insert_checkin(stub, id, (mode & INSERT_CHECKIN) != 0,
                              (mode & INSERT_CHECKOUT) != 0)) ||
        op.add(get_object(op.server(), id, written.selector, written.record, true)))
        return;
    QD_TRACE(DEB_API, "QD_API_ODCSP::insert(): Object: " << written.wanted.toRecord().c_str());
    deliverWritten(op, written, (mode & INSERT_KEEP_TIME_MODIFIED) != 0,
                   (mode & INSERT_CHECKIN) != 0, object);
}

// The steps of insertVersion after the frame's. A new version is in no
// cache, so insertVersion leaves the cache alone.
void insertVersionObject(OdcspOperation& op, const QD_API_insertVersion_In& in,
                         QD_API_Object& object) {
    const uint32_t mode = static_cast<uint32_t>(in.mode);
    ObjectID document;
    if (!op.optionsAccepted(mode, VERSION_HIGHEST_FLAG) ||
        op.add(get_objectid(op.stub(), in.objectIdentifier.impl_(), document, RString())))
        return;
    const RString& version = in.version.impl_();
    if (op.add(version_given(version))) return;
    int major = -1;
    int minor = -1;
    if (version != "QD_VERSION_EXPERIMENTAL") split_version(version, major, minor);
    WrittenObject written = {RString(), in.object.impl_().attributes(),
                             in.attributeSelector.impl_()};
    ObjectID newVersion;
    if (op.add(ins_version_obj(op.stub(), written.wanted, in.parameters.impl_().attributes(),
                               document, major, minor, in.comment.impl_(), in.content.impl_(),
                               (mode & VERSION_PLAIN) != 0, newVersion)) ||
        op.add(get_object(op.server(), newVersion, written.selector, written.record, true)))
        return;
    deliverWritten(op, written, (mode & VERSION_KEEP_TIME_MODIFIED) != 0, true, object);
}

// The steps of replaceVersion after the frame's.
void replaceVersionObject(OdcspOperation& op, const QD_API_replaceVersion_In& in,
                          QD_API_Object& object) {
    const uint32_t mode = static_cast<uint32_t>(in.mode);
    if (!op.optionsAccepted(mode, VERSION_HIGHEST_FLAG)) return;
    // Only two parameters are read; others are ignored.
    const Attributes& parameters = in.parameters.impl_().attributes();
    const bool strict = parameters.value("strictreplace") != "false";
    const RString htmlBase = parameters.value("HTML_Base");
    EditStub& stub = op.stub();
    ObjectID id;
    RString record;
    if (op.add(get_objectid(stub, in.objectIdentifier.impl_(), id, in.version.impl_())) ||
        op.add(get_object(op.server(), id, SortedArray<RString>(), record, true)))
        return;
    // The version's own id, as its record names it.
    findObjectID(record, id);
    CacheReset cacheReset(op);
    cacheReset.arm();
    WrittenObject written = {RString(), in.object.impl_().attributes(),
                             in.attributeSelector.impl_(), true};
    if (op.add(repl_version_obj(stub, id, record, written.wanted, strict, htmlBase,
                                in.content.impl_(), (mode & VERSION_PLAIN) != 0)))
        return;
    cacheReset.resetNow();
    if (!readReplaced(op, id, written.record, written.selector)) return;
    const bool keep = (mode & VERSION_KEEP_TIME_MODIFIED) != 0;
    if (keep) cacheReset.arm();
    deliverWritten(op, written, keep, true, object);
}

// The line a write gives of its call: replace and insert trace it under
// DEB_API before the frame's enter line; insertVersion writes a verbose line
// after the enter line and before the connection check, so that it shows
// also when the connect failed.
enum class CallLine { None, ApiTrace, Verbose };

// The frame of the four writes around their steps, which run once the
// connection holds.
template <class Out, class In>
Out writeOperation(QD_Server* server, const char* name, const In& in,
                   void (*steps)(OdcspOperation&, const In&, QD_API_Object&), CallLine line) {
    if (line == CallLine::ApiTrace) QD_TRACE(DEB_API, "QD_API_ODCSP::" << name << "()");
    OdcspOperation op(server, name);
    if (line == CallLine::Verbose) QD_VERBOSE_LINE("QD_API_ODCSP::%s()", name);
    Out out;
    if (op.connected()) steps(op, in, out.object);
    out.error = op.result();
    return out;
}

}  // namespace

QD_API_DEFINITION(QD_API_ODCSP, replace) {
    return writeOperation<QD_API_replace_Out>(server_, "replace", in, replaceObject,
                                              CallLine::ApiTrace);
}

QD_API_DEFINITION(QD_API_ODCSP, insert) {
    return writeOperation<QD_API_insert_Out>(server_, "insert", in, insertObject,
                                             CallLine::ApiTrace);
}

QD_API_DEFINITION(QD_API_ODCSP, insertVersion) {
    return writeOperation<QD_API_insertVersion_Out>(server_, "insertVersion", in,
                                                    insertVersionObject, CallLine::Verbose);
}

QD_API_DEFINITION(QD_API_ODCSP, replaceVersion) {
    return writeOperation<QD_API_replaceVersion_Out>(server_, "replaceVersion", in,
                                                     replaceVersionObject, CallLine::None);
}
