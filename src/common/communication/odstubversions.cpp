// The native stub's requests for version control, configurations, progress
// objects and the server's own services.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "common/communication/odobuffer.h"
#include "common/communication/odstub.h"
#include "common/communication/odstubcall.h"
#include "common/ordale/objrecord.h"
#include "common/utils/environ.h"
#include "common/utils/verbose.h"

namespace {

// Fallback for dcServerAddress() when the "dcstat" reply yields no PassivePort= value.
const int DC_DEFAULT_PORT = 4712;

}  // namespace

// Gate that the request methods pass before they build a Call. It traces the name, then compares
// the protocol version with the lowest one that knows the request; equality passes, so minimum 727
// accepts 727 and refuses 726. A refusal leaves OD_NOT_IMPLEMENTED in state_, and the caller must
// return at once so that no request is built. On success state_ is left alone.
bool OdStub::needs_(int minimum, const char* name) {
    trace_(name);
    if (version() >= minimum) return true;
    state_ = OD_NOT_IMPLEMENTED;
    return false;
}

// Version control -------------------------------------------------------

// The requests that name an object (and a version of it) and are answered
// with one object id, from protocol version minimum on.
bool OdStub::versionIdRequest_(int minimum, const char* name, int32_t type, const ObjectID& id,
                               ObjectID& answer) {
    // The gate has to come before the Call is constructed, and a refusal returns with answer
    // untouched.
    if (!needs_(minimum, name)) return false;
    return (Call(*this, type) << id).id(answer);
}

// Same as the overload above for requests that also take a version; the major and minor pair is
// appended after the object id.
bool OdStub::versionIdRequest_(int minimum, const char* name, int32_t type, const ObjectID& id,
                               int32_t major, int32_t minor, ObjectID& answer) {
    if (!needs_(minimum, name)) return false;
    return (Call(*this, type) << id).version(major, minor).id(answer);
}

bool OdStub::checkInVersion(const ObjectID& id, int32_t major, int32_t minor,
                            const RString& parameters, bool keep) {
    if (!needs_(718, "OdStub::checkInVersion")) return false;
    Call call(*this, OD_CHECKINVERSION);
    (call << id).version(major, minor).countedText(parameters);
    // keep is only passed on from protocol 727. With 718 to 726 the request still goes out and can
    // succeed, but the flag is left out, so the result does not tell the caller whether it was
    // taken into account.
    if (version() >= 727) call.flag(keep);
    return call.ok();
}

bool OdStub::checkOutVersion(const ObjectID& id, ObjectID& newId) {
    return versionIdRequest_(718, "OdStub::checkOutVersion", OD_CHECKOUTVERSION, id, newId);
}

// Falls back by version instead of refusing. At 730 the major and minor numbers are ignored and
// the overload without them runs; at 700 that overload's own check for 718 fails and sets
// OD_NOT_IMPLEMENTED.
bool OdStub::checkOutVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& newId) {
    if (version() < 750) return checkOutVersion(id, newId);
    // Traced directly because the version is already known to be at least 750; the fallback path
    // is traced by the other overload.
    trace_("OdStub::checkOutVersion(2)");
    return (Call(*this, OD_CHECKOUT_VERSION2) << id).version(major, minor).id(newId);
}

bool OdStub::revertToVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& newId) {
    return versionIdRequest_(718, "OdStub::revertToVersion", OD_REVERTTOVERSION, id, major, minor,
                             newId);
}

bool OdStub::getVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& versionId) {
    return versionIdRequest_(718, "OdStub::getVersion", OD_GETVERSION, id, major, minor, versionId);
}

bool OdStub::getCommittedVersion(const ObjectID& id, ObjectID& versionId) {
    return versionIdRequest_(718, "OdStub::getCommittedVersion", OD_GETCOMMITTEDVERSION, id,
                             versionId);
}

bool OdStub::getExperimentalVersion(const ObjectID& id, ObjectID& versionId) {
    return versionIdRequest_(718, "OdStub::getExperimentalVersion", OD_GETEXPERIMENTALVERSION, id,
                             versionId);
}

// Answered with a list of ids, so it cannot go through versionIdRequest_(), which reads a single
// one.
bool OdStub::getVersionHistory(const ObjectID& id, ObjIdArray& ids) {
    if (!needs_(718, "OdStub::getVersionHistory")) return false;
    return (Call(*this, OD_GETVERSIONHISTORY) << id).idsIfOk(ids);
}

bool OdStub::getActualVersion(const ObjectID& id, ObjectID& versionId) {
    return versionIdRequest_(718, "OdStub::getActualVersion", OD_GETACTUALVERSION, id, versionId);
}

bool OdStub::duplicate(const ObjectID& id, const ObjectID& parent, ObjectID& newId) {
    if (!needs_(719, "OdStub::duplicate")) return false;
    Call call(*this, OD_DUPLICATE);
    // Asked before anything is appended, so the verbose line below is written only for a call that
    // was registered.
    if (!call.registered()) return false;
    QD_VERBOSE_LINE("OdStub::duplicate(): oid: %s, parent: %s", id.string().c_str(),
                    parent.string().c_str());
    return (call << id << parent).id(newId);
}

bool OdStub::getFinalVersion(const ObjectID& id, ObjectID& versionId) {
    return versionIdRequest_(722, "OdStub::getFinalVersion", OD_GETFINALVERSION, id, versionId);
}

bool OdStub::commitVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& versionId) {
    return versionIdRequest_(750, "OdStub::commitVersion", OD_COMMITVERSION, id, major, minor,
                             versionId);
}

bool OdStub::linkDocumentVersion(const ObjectID& id, int32_t major, int32_t minor,
                                 const ObjectID& other) {
    if (!needs_(723, "OdStub::linkDocumentVersion")) return false;
    // The brackets matter: a member call binds tighter than <<, so without the outer pair ok()
    // would be applied to other instead of to the finished call.
    return ((Call(*this, OD_LINKDOCUMENTVERSION) << id).version(major, minor) << other).ok();
}

bool OdStub::insertVersion(const ObjectID& id, int32_t major, int32_t minor, const RString& record,
                           const RString& parameters, ObjectID& newId) {
    if (!needs_(727, "OdStub::insertVersion")) return false;
    // record must be appended before parameters. Both are RString, so swapping them would still
    // compile.
    Call call(*this, OD_INSERTVERSION);
    (call << id).version(major, minor).countedText(record).countedText(parameters);
    return call.id(newId);
}

bool OdStub::deleteVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& resultId) {
    return versionIdRequest_(727, "OdStub::deleteVersion", OD_DELETEVERSION, id, major, minor,
                             resultId);
}

bool OdStub::purgeVersions(const ObjectID& id, int32_t major, int32_t minor) {
    if (!needs_(727, "OdStub::purgeVersions")) return false;
    return (Call(*this, OD_PURGEVERSIONS) << id).version(major, minor).ok();
}

bool OdStub::checkOutFromParent(const ObjectID& id, const ObjectID& parent, ObjectID& newId) {
    if (!needs_(725, "OdStub::checkOutFromParent")) return false;
    return (Call(*this, OD_CHECKOUTFROMPARENT) << id << parent).id(newId);
}

// There is no needs_() gate here: the basic request is sent at any protocol version, and only the
// item list depends on it. Below 751 the items are left out and the result does not show it.
bool OdStub::putVersion(const RString& host, int port, const Array<RString>& items,
                        const ObjectID& id, const RString& parameters) {
    Call call(*this, OD_PUTVERSION);
    if (!call.registered()) return false;
    QD_TRACE("DEB_RECALLER", "OdStub::putVersion host: " << host.c_str() << ", port: " << port);
    call << id << OD_L32(port) << host << parameters;
    // The item list goes out twice.
    if (version() >= 751) call.countedItems(items).countedItems(items);
    return call.ok();
}

bool OdStub::putVersion(const RString& host, int port, const ObjectID& id,
                        const RString& parameters) {
    // The empty array still counts as a list, so from protocol 751 two empty lists are appended to
    // the request.
    return putVersion(host, port, Array<RString>(), id, parameters);
}

bool OdStub::changeObjectKeepTime(const ObjectID& id, const RString& modify) {
    // Checks the version itself, with the same state and result as needs_() but without its trace
    // line.
    if (version() < 728) {
        state_ = OD_NOT_IMPLEMENTED;
        return false;
    }
    return (Call(*this, OD_CHANGEOBJECTKEEPTIME) << id << modify).ok();
}

bool OdStub::freeVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& resultId) {
    return versionIdRequest_(729, "OdStub::freeVersion", OD_FREE_VERSION, id, major, minor,
                             resultId);
}

// Has no version gate, and appends both texts with << where insertVersion() uses countedText();
// the two forms are separate calls and should not be exchanged casually.
bool OdStub::InsertVersionAnchor(const RString& record, const RString& parameters,
                                 ObjectID& newId) {
    return (Call(*this, OD_INSERT_VERSION_ANCHOR) << record << parameters).id(newId);
}

bool OdStub::getInitialVersion(const ObjectID& id, ObjectID& versionId) {
    return versionIdRequest_(750, "OdStub::getInitialVersion", OD_GET_INITIAL_VERSION, id,
                             versionId);
}

// Id mapping and access -------------------------------------------------

ObjectID OdStub::mapId(uint32_t first, uint32_t second) {
    // The method returns an id, not a bool, so a refusal shows as a default ObjectID together with
    // OD_WRONG_VERSION in the state.
    if (version() < 704) {
        setState_(OD_WRONG_VERSION);
        return ObjectID();
    }
    const OdReply answer = (Call(*this, OD_MAPID) << OD_UL32(first) << OD_UL32(second)).reply();
    // A missing reply also gives a default ObjectID.
    return answer ? answer->id : ObjectID();
}

// Reads two hexadecimal numbers separated by a space: "0x10 0x2f" becomes mapId(16, 47), while
// "0x10" alone becomes mapId(16, 0).
ObjectID OdStub::mapId(const RString& text) {
    // unsigned long is what %lx writes to, and the zeros are what remains when scanning stops
    // early.
    unsigned long first = 0;
    unsigned long second = 0;
    // A part that does not parse stays 0.
    std::sscanf(text.c_str(), "0x%lx 0x%lx", &first, &second);
    // Where unsigned long has 64 bits, the casts keep the low 32, so 0x100000001 is passed on as
    // 1.
    return mapId(uint32_t(first), uint32_t(second));
}

// Builds its request by hand on the encoder instead of through Call, and reads no reply. With a
// protocol below 704 or without an encoder it returns silently, leaving state_ as it was.
void OdStub::request42() {
    if (version() < 704 || !encoder_) return;
    // Incremented first, then used: a counter at 7 gives request number 8. It comes after the
    // check above, so a skipped request uses up no number.
    const int32_t number = ++requestCounter_;
    encoder_->start(uint32_t(number), OD_REQUEST42);
    // The request must be started before it is sent, and flush_() follows once it has been handed
    // to the stream.
    encoder_->send(*stream_);
    flush_();
}

bool OdStub::userInGroups(const RString& user, const RString& groups) {
    if (!needs_(722, "OdStub::userInGroups")) return false;
    return Call(*this, OD_USERINGROUPS).countedText(user).countedText(groups).ok();
}

bool OdStub::checkAccessRights(const RString& request, RString& answer) {
    if (!needs_(725, "OdStub::checkAccessRights")) return false;
    const OdReply reply = (Call(*this, OD_CHECKACCESSRIGHTS) << request).reply();
    if (!reply) return false;
    answer = reply->text;
    // Success is judged by the text, not by the reply's ok. An empty text therefore returns false
    // after answer has been overwritten, whereas a missing reply leaves answer unchanged.
    return !answer.isEmpty();
}

// Configurations --------------------------------------------------------

bool OdStub::insertConfiguration(const ObjectID& id, int32_t major, int32_t minor,
                                 const RString& parameters, ObjectID& newId) {
    if (!needs_(726, "OdStub::insertConfiguration")) return false;
    Call call(*this, OD_INSERTCONFIGURATION);
    (call << id).version(major, minor);
    // From 726 to 732 the request goes out without the parameters; 733 is the first version that
    // gets them.
    if (version() >= 733) call.countedText(parameters);
    return call.id(newId);
}

bool OdStub::deleteConfiguration(const ObjectID& id, int32_t major, int32_t minor,
                                 ObjectID& resultId) {
    if (!needs_(726, "OdStub::deleteConfiguration")) return false;
    return (Call(*this, OD_DELETECONFIGURATION) << id).version(major, minor).id(resultId);
}

// Shared by getConfigurationHistory() and retrieveChildren(). It does not check the version, so a
// caller must pass needs_() first.
bool OdStub::entriesRequest_(int32_t type, const ObjectID& id, RStringArray& texts) {
    const OdReply answer = (Call(*this, type) << id).reply();
    if (!answer) return false;
    // Cleared only once a reply has arrived: with no reply the caller keeps the old entries, with
    // an error reply the list ends up empty and the result is false.
    texts.clear();
    if (answer->ok) splitByLengths(*answer, answer->count, texts);
    return answer->ok;
}

bool OdStub::getConfigurationHistory(const ObjectID& id, RStringArray& texts) {
    if (!needs_(726, "OdStub::getConfigurationHistory")) return false;
    return entriesRequest_(OD_GETCONFIGURATIONHISTORY, id, texts);
}

bool OdStub::request75(const ObjectID& id, const RString& first, const RString& second,
                       const RString& third) {
    // Same untraced version check as in changeObjectKeepTime().
    if (version() < 728) {
        state_ = OD_NOT_IMPLEMENTED;
        return false;
    }
    return (Call(*this, OD_REQUEST75) << id << first << second << third).ok();
}

bool OdStub::saveConfiguration(const ObjectID& id, bool flag, int32_t major, int32_t minor,
                               const RString& parameters, ObjectID& idWhenFlag,
                               ObjectID& idOtherwise) {
    if (!needs_(728, "OdStub::saveConfiguration")) return false;
    Call call(*this, OD_SAVECONFIGURATION);
    (call << id).flag(flag).version(major, minor).countedText(parameters);
    // flag is sent to the server and also picks the output: true hands idWhenFlag to the call,
    // false idOtherwise. The one not picked is never written.
    return call.id(flag ? idWhenFlag : idOtherwise);
}

// Unlike saveConfiguration(), there is one output id whatever flag says.
bool OdStub::loadConfiguration(const ObjectID& id, bool flag, int32_t major, int32_t minor,
                               ObjectID& resultId) {
    if (!needs_(728, "OdStub::loadConfiguration")) return false;
    return (Call(*this, OD_LOADCONFIGURATION) << id).flag(flag).version(major, minor).id(resultId);
}

bool OdStub::restoreConfiguration(const ObjectID& id, bool flag, int32_t major, int32_t minor,
                                  ObjectID& resultId) {
    if (!needs_(728, "OdStub::restoreConfiguration")) return false;
    return (Call(*this, OD_RESTORECONFIGURATION) << id)
        .flag(flag)
        .version(major, minor)
        .id(resultId);
}

bool OdStub::retrieveChildren(const ObjectID& id, RStringArray& texts) {
    if (!needs_(729, "OdStub::retrieveChildren")) return false;
    return entriesRequest_(OD_RETRIEVE_CHILDREN, id, texts);
}

// Progress --------------------------------------------------------------

bool OdStub::startProgress(uint32_t& progress) {
    if (!needs_(731, "OdStub::startProgress")) return false;
    // The progress object is answered as an ObjectID, of which the caller gets only the number.
    // That number is what the other progress methods expect back. On failure progress stays
    // unchanged.
    ObjectID id;
    if (!Call(*this, OD_START_PROGRESS).id(id)) return false;
    progress = id.id();
    return true;
}

bool OdStub::endProgress(uint32_t progress) {
    if (!needs_(731, "OdStub::endProgress")) return false;
    // The number is wrapped as an ObjectID again, as in getProgressStatus().
    return (Call(*this, OD_END_PROGRESS) << ObjectID(progress)).ok();
}

bool OdStub::updateProgressStatus(uint32_t progress, const RString& status) {
    if (!needs_(731, "OdStub::updateProgressStatus")) return false;
    // Here the number goes out as a plain OD_UL32, not as an ObjectID as in the other two requests
    // that take it.
    return (Call(*this, OD_UPDATE_PROGRESS) << OD_UL32(progress)).countedText(status).ok();
}

bool OdStub::getProgressStatus(uint32_t progress, RString& status) {
    if (!needs_(731, "OdStub::getProgressStatus")) return false;
    const OdReply answer = (Call(*this, OD_GET_PROGRESS) << ObjectID(progress)).reply();
    if (!answer || !answer->ok) return false;
    // The status is taken from objectText, not from text, which executeQDDAP() and
    // checkAccessRights() read. It is written only after an ok reply.
    status = answer->objectText;
    return true;
}

// Server services -------------------------------------------------------

bool OdStub::executeQDDAP(const RString& request, RString& answer) {
    if (!needs_(734, "OdStub::executeQDDAP")) return false;
    const OdReply reply = Call(*this, OD_EXECUTE_QDDAP).countedText(request).reply();
    // No reply and an error reply are treated alike, and both leave answer as it was.
    if (!reply || !reply->ok) return false;
    answer = reply->text;
    return true;
}

// Works like entriesRequest_() but sends no object id and takes the number of entries from the
// reply's id list instead of its count field.
bool OdStub::getServerList(RStringArray& texts) {
    if (!needs_(750, "OdStub::getServerList")) return false;
    const OdReply answer = Call(*this, OD_GET_SERVER_LIST).reply();
    if (!answer) return false;
    texts.clear();
    // An error reply's text is the server's complaint, not a list.
    if (answer->ok) splitByLengths(*answer, answer->ids.count(), texts);
    return answer->ok;
}

bool OdStub::dcServerAddress(INETAddress& address) {
    // An address found once is reused without asking the server again. Failures are not
    // remembered, so the next call sends "dcstat" anew.
    if (dcAddressKnown_) {
        address = dcAddress_;
        return true;
    }
    RString reply;
    command("dcstat", reply);
    RString portText;
    findValue(reply, "PassivePort=", portText);
    // A missing port gives 4712 and "4800" gives 4800. Text that is not a number becomes 0 through
    // atoi, not the default.
    const int port = portText.isEmpty() ? DC_DEFAULT_PORT : std::atoi(portText.c_str());
    RString addressText;
    findValue(reply, "PassiveAddr=", addressText);
    INETAddress found;
    // An address named by the server takes precedence. If it does not produce a set INETAddress,
    // the method fails without trying host_.
    if (!addressText.isEmpty()) {
        found = INETAddress(addressText.c_str(), port);
    } else {
        // Without a server address the stub's own host is used, first as it stands. Only if that
        // leaves the address unset is the name looked up through Environ::hostAddress().
        found = INETAddress(host_.c_str(), port);
        RString resolved;
        if (!found.isSet() && Environ::hostAddress(host_, resolved))
            found = INETAddress(resolved.c_str(), port);
    }
    if (!found.isSet()) return false;
    // Reached only with a set address, so dcAddressKnown_ being true means dcAddress_ is usable.
    // Keep both assignments behind the check above; address too is written only on success.
    dcAddressKnown_ = true;
    dcAddress_ = found;
    address = found;
    return true;
}
