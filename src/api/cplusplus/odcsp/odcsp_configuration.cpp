// Configurations: saved states of an object that the server brings back.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/odcsp/odcsp_userops.h"
#include "api/cplusplus/odcsp/odcsp_versionhelpers.h"
#include "api/cplusplus/private/get_object.h"
#include "common/ordale/objectid.h"

namespace {

// A configuration change may have touched objects even when its request
// reports a failure, so cached copies are dropped on every way out.
class CacheReset {
  public:
    explicit CacheReset(QD_Server& server) : server_(server) {}
    // Runs when the enclosing function's scope ends, and so after any read-back made there:
    // objects which that step cached are dropped as well.
    ~CacheReset() { server_.cache_->clear(); }
    CacheReset(const CacheReset&) = delete;
    CacheReset& operator=(const CacheReset&) = delete;

  private:
    QD_Server& server_;
};

// The version number of a configuration; the empty text is refused.
ErrorPrivate configuration_number(const RString& version, int& major, int& minor) {
    // Both numbers are written only when a version was given, so callers set them to 0 beforehand.
    const ErrorPrivate error = version_given(version);
    if (!error.error()) split_version(version, major, minor);
    return error;
}

// The object a configuration is changed or removed on and the
// configuration's number, checked in that order.
struct ConfigurationTarget {
    ObjectID id;
    int major = 0;
    int minor = 0;
};

// The identifier is resolved first, so a bad identifier together with an empty version reports the
// identifier's error. When only the version is refused, target.id is already filled, so the target
// may be used only after an empty error.
ErrorPrivate configuration_target(OdStub& stub, const RString& identifier, const RString& version,
                                  ConfigurationTarget& target) {
    ErrorPrivate error = get_objectid(stub, identifier, target.id);
    if (error.error()) return error;
    return configuration_number(version, target.major, target.minor);
}

// The configuration just saved, read back by the global id made of the
// reply's id and the low half of the saved object's global id.
ErrorPrivate read_back(QD_Server& server, const RString& record, const ObjectID& resultId,
                       const SortedArray<RString>& selector, QD_Private_Object& saved) {
    const ObjectGOid goid = ObjectGOid::fromRecord(record);
    // If the saved object's global id is the pair A and B, and the reply's id is C, the text
    // looked up is "C B".
    const RString text = resultId.string() + " " + goid.second.string();
    RString configuration;
    ErrorPrivate error = get_object(server, text, selector, configuration);
    // Assigned only after a successful read, so on failure the caller's object keeps its former
    // value.
    if (!error.error()) saved = QD_Private_Object(configuration, selector);
    return error;
}

}  // namespace

// Resolves the identifier, fetches the history with one request and hands the texts to entries. It
// changes nothing at the server, so unlike the functions below it leaves the cache alone. On
// either error entries is untouched.
ErrorPrivate configuration_history(QD_Server& server, const RString& identifier,
                                   QD_Private_ObjectField& entries) {
    OdStub& stub = *server.stub_;
    ObjectID id;
    ErrorPrivate error = get_objectid(stub, identifier, id);
    if (error.error()) return error;
    RStringArray texts;
    if (!stub.getConfigurationHistory(id, texts)) return makeNativeError(stub.state());
    entries.assignTexts(texts);
    entries.params.setTypeInfo(server.typeInfo(), true);
    entries.params.setSortOrder(RString(), false);
    return error;
}

// Has two kinds of success: with progress only progressId is set, otherwise only saved. The caller
// must look at the one that matches the flag it passed.
ErrorPrivate save_configuration(QD_Server& server, const RString& identifier,
                                const RString& version, const RString& comment,
                                const SortedArray<RString>& selector, bool progress,
                                QD_Private_Object& saved, RString& progressId) {
    // Declared before the first step that can fail, so the early returns below clear the cache
    // too.
    CacheReset reset(server);
    OdStub& stub = *server.stub_;
    RString record;
    // The whole record is read, not just the object id, because the read-back at the end takes
    // half of the global id from it.
    ErrorPrivate error = get_object(server, identifier, SortedArray<RString>(), record);
    if (error.error()) return error;
    int major = 0;
    int minor = 0;
    // The version is checked after the object was read but before the save is sent, so an empty
    // version changes nothing at the server.
    error = configuration_number(version, major, minor);
    if (error.error()) return error;
    // A comment "draft" is sent as "QD_ConfigurationComment=draft". An empty comment sends an
    // empty text, not the attribute name with nothing behind it.
    const RString commentText =
        comment.isEmpty() ? RString() : RString("QD_ConfigurationComment=") + comment;
    ObjectID id;
    findObjectID(record, id);
    ObjectID resultId;
    ObjectID progressReport;
    // The second argument tells the server to wait for the end of the work, hence the negation.
    // Both ids are passed on each call, but only one is used afterwards: progressReport without
    // waiting, resultId otherwise.
    const bool done =
        stub.saveConfiguration(id, !progress, major, minor, commentText, resultId, progressReport);
    // The read-back below must not be served a copy from before the save.
    server.cache_->clear();
    if (!done) return makeNativeError(stub.state());
    // No read-back here: the server was told not to wait, so the configuration may not be complete
    // yet.
    if (progress) {
        progressId = progressReport.string();
        return ErrorPrivate();
    }
    return read_back(server, record, resultId, selector, saved);
}

// Restore, merge and remove share the same steps: find the target, send the one request that
// differs, and turn a refusal into the connection's native error. progressId is written only when
// progress is set and the request succeeded.
ErrorPrivate change_configuration(QD_Server& server, ConfigurationChange change,
                                  const RString& identifier, const RString& version, bool progress,
                                  RString& progressId) {
    CacheReset reset(server);
    OdStub& stub = *server.stub_;
    // Filled completely before the switch, so a bad identifier or an empty version ends the call
    // with no change requested.
    ConfigurationTarget target;
    ErrorPrivate error = configuration_target(stub, identifier, version, target);
    if (error.error()) return error;
    ObjectID resultId;
    bool done = false;
    switch (change) {
        case ConfigurationChange::Restore:
            done = stub.restoreConfiguration(target.id, !progress, target.major, target.minor,
                                             resultId);
            break;
        case ConfigurationChange::Merge:
            done =
                stub.loadConfiguration(target.id, !progress, target.major, target.minor, resultId);
            break;
        case ConfigurationChange::Remove:
            // The delete request has no wait argument, so progress cannot influence it. Removal
            // must be called with progress false, or the reply's id would be handed out as a
            // progress id.
            done = stub.deleteConfiguration(target.id, target.major, target.minor, resultId);
            break;
    }
    if (!done) return makeNativeError(stub.state());
    // Without waiting, the reply's id names the progress report of the
    // change, as it does for a save.
    if (progress) progressId = resultId.string();
    return ErrorPrivate();
}

namespace {

// The one option of save, restore and merge: do not wait, hand out a
// progress id instead.
constexpr uint32_t kProgressFlag = 1;

// The shared body of restore and merge. Out must have progressIdentifier and error, and In must
// have mode, objectIdentifier and version.
template <class Out, class In>
Out change_operation(QD_Server* server, const char* name, ConfigurationChange change,
                     const In& in) {
    OdcspOperation op(server, name);
    Out out;
    // The options are looked at only on a working connection, and no change is requested unless
    // both tests pass. Mode 1 is accepted, while mode 2 sets a bit above the known flag and is
    // refused.
    if (op.connected() && op.optionsAccepted(uint32_t(in.mode), kProgressFlag)) {
        RString progressId;
        // On success the identifier is set in both modes. When the caller chose to wait,
        // progressId was never written and the text is empty.
        if (!op.add(change_configuration(op.server(), change, in.objectIdentifier.impl_(),
                                         in.version.impl_(), (in.mode & kProgressFlag) != 0,
                                         progressId)))
            out.progressIdentifier = QD_API_String(progressId);
    }
    // Taken after all steps, so a failed connection, a refused option and a failed request reach
    // the caller the same way.
    out.error = op.result();
    return out;
}

}  // namespace

QD_API_DEFINITION(QD_API_ODCSP, configurationHistory) {
    return odcspOperation<QD_API_configurationHistory_Out>(
        server(), "configurationHistory", [&](OdcspOperation& op, auto& out) {
            QD_Private_ObjectField entries;
            // The list is handed over only when add received no error, so a failed call returns no
            // partial history.
            if (!op.add(configuration_history(op.server(), in.objectIdentifier.impl_(), entries)))
                out.objects.impl_() = entries;
        });
}

QD_API_DEFINITION(QD_API_ODCSP, saveConfiguration) {
    OdcspOperation op(server(), "saveConfiguration");
    QD_API_saveConfiguration_Out out;
    if (op.connected() && op.optionsAccepted(uint32_t(in.mode), kProgressFlag)) {
        QD_Private_Object saved;
        RString progressId;
        const bool progress = (in.mode & kProgressFlag) != 0;
        if (!op.add(save_configuration(op.server(), in.objectIdentifier.impl_(), in.version.impl_(),
                                       in.comment.impl_(), in.attributeSelector.impl_(), progress,
                                       saved, progressId))) {
            // Only one of the two results is filled, following the same flag that was passed to
            // the save.
            if (progress)
                out.progressIdentifier = QD_API_String(progressId);
            else
                out.object = QD_API_Object(saved);
        }
    }
    out.error = op.result();
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, restoreConfiguration) {
    return change_operation<QD_API_restoreConfiguration_Out>(server(), "restoreConfiguration",
                                                             ConfigurationChange::Restore, in);
}

QD_API_DEFINITION(QD_API_ODCSP, mergeConfiguration) {
    return change_operation<QD_API_mergeConfiguration_Out>(server(), "mergeConfiguration",
                                                           ConfigurationChange::Merge, in);
}

QD_API_DEFINITION(QD_API_ODCSP, removeConfiguration) {
    return odcspOperation<QD_API_removeConfiguration_Out>(
        server(), "removeConfiguration", [&](OdcspOperation& op, auto&) {
            // Only satisfies the parameter: with progress false it is never written.
            RString noProgress;
            op.add(change_configuration(op.server(), ConfigurationChange::Remove,
                                        in.objectIdentifier.impl_(), in.version.impl_(), false,
                                        noProgress));
        });
}
