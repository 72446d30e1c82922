// The native stub's requests for version control, configurations, progress
// objects and the server's own services.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "common/communication/odobuffer.h"
#include "common/communication/odstub.h"
#include "common/ordale/objrecord.h"
#include "common/utils/environ.h"
#include "common/utils/verbose.h"

namespace {

enum : int32_t {
    CHECKINVERSION = 50,
    CHECKOUTVERSION = 51,
    REVERTTOVERSION = 52,
    GETVERSION = 53,
    GETCOMMITTEDVERSION = 54,
    GETEXPERIMENTALVERSION = 55,
    GETVERSIONHISTORY = 56,
    GETACTUALVERSION = 57,
    DUPLICATE = 58,
    GETFINALVERSION = 60,
    COMMITVERSION = 61,
    USERINGROUPS = 62,
    LINKDOCUMENTVERSION = 63,
    INSERTVERSION = 65,
    DELETEVERSION = 66,
    PURGEVERSIONS = 67,
    CHECKOUTFROMPARENT = 68,
    CHECKACCESSRIGHTS = 69,
    INSERTCONFIGURATION = 70,
    DELETECONFIGURATION = 71,
    GETCONFIGURATIONHISTORY = 72,
    PUTVERSION = 73,
    CHANGEOBJECTKEEPTIME = 74,
    REQUEST75 = 75,
    SAVECONFIGURATION = 76,
    LOADCONFIGURATION = 77,
    RESTORECONFIGURATION = 78,
    RETRIEVE_CHILDREN = 81,
    FREE_VERSION = 82,
    INSERT_VERSION_ANCHOR = 85,
    START_PROGRESS = 86,
    END_PROGRESS = 87,
    UPDATE_PROGRESS = 88,
    GET_PROGRESS = 89,
    EXECUTE_QDDAP = 92,
    GET_INITIAL_VERSION = 98,
    GET_SERVER_LIST = 99,
    CHECKOUT_VERSION2 = 100,
};

const int DC_DEFAULT_PORT = 4712;

}  // namespace

bool OdStub::needs_(int minimum, const char* name) {
    trace_(name);
    if (version() >= minimum) return true;
    state_ = OD_NOT_IMPLEMENTED;
    return false;
}

void OdStub::countedString_(const RString& text) {
    *encoder_ << OD_UL32(uint32_t(text.length()) + 1) << text;
}

bool OdStub::idRequest_(int32_t type, const ObjectID& id, ObjectID& out) {
    int32_t number = 0;
    if (!begin_(type, number)) return false;
    *encoder_ << id;
    send_();
    return finishId_(number, type, &out);
}

bool OdStub::versionIdRequest_(int32_t type, const ObjectID& id, int32_t major, int32_t minor,
                               ObjectID& out) {
    int32_t number = 0;
    if (!begin_(type, number)) return false;
    *encoder_ << id << OD_UL32(uint32_t(major)) << OD_UL32(uint32_t(minor));
    send_();
    return finishId_(number, type, &out);
}

// Version control -------------------------------------------------------

bool OdStub::checkInVersion(const ObjectID& id, int32_t major, int32_t minor,
                            const RString& parameters, bool keep) {
    if (!needs_(718, "OdStub::checkInVersion")) return false;
    int32_t number = 0;
    if (!begin_(CHECKINVERSION, number)) return false;
    *encoder_ << id << OD_UL32(uint32_t(major)) << OD_UL32(uint32_t(minor));
    countedString_(parameters);
    if (version() >= 727) *encoder_ << OD_UL32(keep ? 1 : 0);
    send_();
    return finishOk_(number, CHECKINVERSION);
}

bool OdStub::checkOutVersion(const ObjectID& id, ObjectID& newId) {
    if (!needs_(718, "OdStub::checkOutVersion")) return false;
    return idRequest_(CHECKOUTVERSION, id, newId);
}

bool OdStub::checkOutVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& newId) {
    if (version() < 750) return checkOutVersion(id, newId);
    trace_("OdStub::checkOutVersion(2)");
    return versionIdRequest_(CHECKOUT_VERSION2, id, major, minor, newId);
}

bool OdStub::revertToVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& newId) {
    if (!needs_(718, "OdStub::revertToVersion")) return false;
    return versionIdRequest_(REVERTTOVERSION, id, major, minor, newId);
}

bool OdStub::getVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& versionId) {
    if (!needs_(718, "OdStub::getVersion")) return false;
    return versionIdRequest_(GETVERSION, id, major, minor, versionId);
}

bool OdStub::getCommittedVersion(const ObjectID& id, ObjectID& versionId) {
    if (!needs_(718, "OdStub::getCommittedVersion")) return false;
    return idRequest_(GETCOMMITTEDVERSION, id, versionId);
}

bool OdStub::getExperimentalVersion(const ObjectID& id, ObjectID& versionId) {
    if (!needs_(718, "OdStub::getExperimentalVersion")) return false;
    return idRequest_(GETEXPERIMENTALVERSION, id, versionId);
}

bool OdStub::getVersionHistory(const ObjectID& id, ObjIdArray& ids) {
    if (!needs_(718, "OdStub::getVersionHistory")) return false;
    int32_t number = 0;
    if (!sendIdRequest_(GETVERSIONHISTORY, id, number)) return false;
    Request* answer = waitRequ(number, GETVERSIONHISTORY);
    ids.clear();
    const bool ok = answer->ok;
    if (ok) ids = answer->ids;
    delete answer;
    return ok;
}

bool OdStub::getActualVersion(const ObjectID& id, ObjectID& versionId) {
    if (!needs_(718, "OdStub::getActualVersion")) return false;
    return idRequest_(GETACTUALVERSION, id, versionId);
}

bool OdStub::duplicate(const ObjectID& id, const ObjectID& parent, ObjectID& newId) {
    if (!needs_(719, "OdStub::duplicate")) return false;
    int32_t number = 0;
    if (!begin_(DUPLICATE, number)) return false;
    QD_VERBOSE_LINE("OdStub::duplicate(): oid: %s, parent: %s", id.string().c_str(),
                    parent.string().c_str());
    *encoder_ << id << parent;
    send_();
    return finishId_(number, DUPLICATE, &newId);
}

bool OdStub::getFinalVersion(const ObjectID& id, ObjectID& versionId) {
    if (!needs_(722, "OdStub::getFinalVersion")) return false;
    return idRequest_(GETFINALVERSION, id, versionId);
}

bool OdStub::commitVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& versionId) {
    if (!needs_(750, "OdStub::commitVersion")) return false;
    return versionIdRequest_(COMMITVERSION, id, major, minor, versionId);
}

bool OdStub::linkDocumentVersion(const ObjectID& id, int32_t major, int32_t minor,
                                 const ObjectID& other) {
    if (!needs_(723, "OdStub::linkDocumentVersion")) return false;
    int32_t number = 0;
    if (!begin_(LINKDOCUMENTVERSION, number)) return false;
    *encoder_ << id << OD_UL32(uint32_t(major)) << OD_UL32(uint32_t(minor)) << other;
    send_();
    return finishOk_(number, LINKDOCUMENTVERSION);
}

bool OdStub::insertVersion(const ObjectID& id, int32_t major, int32_t minor, const RString& record,
                           const RString& parameters, ObjectID& newId) {
    if (!needs_(727, "OdStub::insertVersion")) return false;
    int32_t number = 0;
    if (!begin_(INSERTVERSION, number)) return false;
    *encoder_ << id << OD_UL32(uint32_t(major)) << OD_UL32(uint32_t(minor));
    countedString_(record);
    countedString_(parameters);
    send_();
    return finishId_(number, INSERTVERSION, &newId);
}

bool OdStub::deleteVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& resultId) {
    if (!needs_(727, "OdStub::deleteVersion")) return false;
    return versionIdRequest_(DELETEVERSION, id, major, minor, resultId);
}

bool OdStub::purgeVersions(const ObjectID& id, int32_t major, int32_t minor) {
    if (!needs_(727, "OdStub::purgeVersions")) return false;
    int32_t number = 0;
    if (!begin_(PURGEVERSIONS, number)) return false;
    *encoder_ << id << OD_UL32(uint32_t(major)) << OD_UL32(uint32_t(minor));
    send_();
    return finishOk_(number, PURGEVERSIONS);
}

bool OdStub::checkOutFromParent(const ObjectID& id, const ObjectID& parent, ObjectID& newId) {
    if (!needs_(725, "OdStub::checkOutFromParent")) return false;
    int32_t number = 0;
    if (!begin_(CHECKOUTFROMPARENT, number)) return false;
    *encoder_ << id << parent;
    send_();
    return finishId_(number, CHECKOUTFROMPARENT, &newId);
}

namespace {

void itemList(OdOBuffer& out, const Array<RString>& items) {
    out << OD_L32(items.count());
    for (int i = 0; i < items.count(); ++i) {
        out << OD_L32(items[i].length());
        out.write(items[i].c_str(), items[i].length());
    }
}

}  // namespace

bool OdStub::putVersion(const RString& host, int port, const Array<RString>& items,
                        const ObjectID& id, const RString& parameters) {
    int32_t number = 0;
    if (!begin_(PUTVERSION, number)) return false;
    QD_TRACE("DEB_RECALLER", "OdStub::putVersion host: " << host.c_str() << ", port: " << port);
    *encoder_ << id << OD_L32(port) << host << parameters;
    if (version() >= 751) {
        itemList(*encoder_, items);
        itemList(*encoder_, items);
    }
    send_();
    return finishOk_(number, PUTVERSION);
}

bool OdStub::putVersion(const RString& host, int port, const ObjectID& id,
                        const RString& parameters) {
    return putVersion(host, port, Array<RString>(), id, parameters);
}

bool OdStub::changeObjectKeepTime(const ObjectID& id, const RString& modify) {
    if (version() < 728) {
        state_ = OD_NOT_IMPLEMENTED;
        return false;
    }
    return errorRequest_(CHANGEOBJECTKEEPTIME, id, &modify);
}

bool OdStub::freeVersion(const ObjectID& id, int32_t major, int32_t minor, ObjectID& resultId) {
    if (!needs_(729, "OdStub::freeVersion")) return false;
    return versionIdRequest_(FREE_VERSION, id, major, minor, resultId);
}

bool OdStub::InsertVersionAnchor(const RString& record, const RString& parameters,
                                 ObjectID& newId) {
    int32_t number = 0;
    if (!begin_(INSERT_VERSION_ANCHOR, number)) return false;
    *encoder_ << record << parameters;
    send_();
    return finishId_(number, INSERT_VERSION_ANCHOR, &newId);
}

bool OdStub::getInitialVersion(const ObjectID& id, ObjectID& versionId) {
    if (!needs_(750, "OdStub::getInitialVersion")) return false;
    return idRequest_(GET_INITIAL_VERSION, id, versionId);
}

// Id mapping and access -------------------------------------------------

ObjectID OdStub::mapId(uint32_t first, uint32_t second) {
    if (version() < 704) {
        setState_(OD_WRONG_VERSION);
        return ObjectID();
    }
    int32_t number = 0;
    if (!begin_(OD_MAPID, number)) return ObjectID();
    *encoder_ << OD_UL32(first) << OD_UL32(second);
    send_();
    Request* answer = waitRequ(number, OD_MAPID);
    const ObjectID id = answer->id;
    delete answer;
    return id;
}

ObjectID OdStub::mapId(const RString& text) {
    unsigned long first = 0;
    unsigned long second = 0;
    // A part that does not parse stays 0.
    std::sscanf(text.c_str(), "0x%lx 0x%lx", &first, &second);
    return mapId(uint32_t(first), uint32_t(second));
}

void OdStub::request42() {
    if (version() < 704 || !encoder_) return;
    const int32_t number = ++requestCounter_;
    encoder_->start(uint32_t(number), OD_REQUEST42);
    send_();
}

bool OdStub::userInGroups(const RString& user, const RString& groups) {
    if (!needs_(722, "OdStub::userInGroups")) return false;
    int32_t number = 0;
    if (!begin_(USERINGROUPS, number)) return false;
    countedString_(user);
    countedString_(groups);
    send_();
    return finishOk_(number, USERINGROUPS);
}

bool OdStub::checkAccessRights(const RString& request, RString& answer) {
    if (!needs_(725, "OdStub::checkAccessRights")) return false;
    int32_t number = 0;
    if (!begin_(CHECKACCESSRIGHTS, number)) return false;
    *encoder_ << request;
    send_();
    Request* reply = waitRequ(number, CHECKACCESSRIGHTS);
    answer = reply->text;
    delete reply;
    return !answer.isEmpty();
}

// Configurations --------------------------------------------------------

bool OdStub::insertConfiguration(const ObjectID& id, int32_t major, int32_t minor,
                                 const RString& parameters, ObjectID& newId) {
    if (!needs_(726, "OdStub::insertConfiguration")) return false;
    int32_t number = 0;
    if (!begin_(INSERTCONFIGURATION, number)) return false;
    *encoder_ << id << OD_UL32(uint32_t(major)) << OD_UL32(uint32_t(minor));
    if (version() >= 733) countedString_(parameters);
    send_();
    return finishId_(number, INSERTCONFIGURATION, &newId);
}

bool OdStub::deleteConfiguration(const ObjectID& id, int32_t major, int32_t minor,
                                 ObjectID& resultId) {
    if (!needs_(726, "OdStub::deleteConfiguration")) return false;
    return versionIdRequest_(DELETECONFIGURATION, id, major, minor, resultId);
}

bool OdStub::entriesRequest_(int32_t type, const ObjectID& id, RStringArray& texts) {
    int32_t number = 0;
    if (!sendIdRequest_(type, id, number)) return false;
    Request* answer = waitRequ(number, type);
    texts.clear();
    const bool ok = answer->ok;
    if (ok) splitByLengths(*answer, answer->count, texts);
    delete answer;
    return ok;
}

bool OdStub::getConfigurationHistory(const ObjectID& id, RStringArray& texts) {
    if (!needs_(726, "OdStub::getConfigurationHistory")) return false;
    return entriesRequest_(GETCONFIGURATIONHISTORY, id, texts);
}

bool OdStub::request75(const ObjectID& id, const RString& first, const RString& second,
                       const RString& third) {
    if (version() < 728) {
        state_ = OD_NOT_IMPLEMENTED;
        return false;
    }
    int32_t number = 0;
    if (!begin_(REQUEST75, number)) return false;
    *encoder_ << id << first << second << third;
    send_();
    return finishOk_(number, REQUEST75);
}

bool OdStub::configurationRequest_(int32_t type, const ObjectID& id, bool flag, int32_t major,
                                   int32_t minor, ObjectID& out) {
    int32_t number = 0;
    if (!begin_(type, number)) return false;
    *encoder_ << id << OD_UL32(flag ? 1 : 0) << OD_UL32(uint32_t(major))
              << OD_UL32(uint32_t(minor));
    send_();
    return finishId_(number, type, &out);
}

bool OdStub::saveConfiguration(const ObjectID& id, bool flag, int32_t major, int32_t minor,
                               const RString& parameters, ObjectID& idWhenFlag,
                               ObjectID& idOtherwise) {
    if (!needs_(728, "OdStub::saveConfiguration")) return false;
    int32_t number = 0;
    if (!begin_(SAVECONFIGURATION, number)) return false;
    *encoder_ << id << OD_UL32(flag ? 1 : 0) << OD_UL32(uint32_t(major))
              << OD_UL32(uint32_t(minor));
    countedString_(parameters);
    send_();
    return finishId_(number, SAVECONFIGURATION, flag ? &idWhenFlag : &idOtherwise);
}

bool OdStub::loadConfiguration(const ObjectID& id, bool flag, int32_t major, int32_t minor,
                               ObjectID& resultId) {
    if (!needs_(728, "OdStub::loadConfiguration")) return false;
    return configurationRequest_(LOADCONFIGURATION, id, flag, major, minor, resultId);
}

bool OdStub::restoreConfiguration(const ObjectID& id, bool flag, int32_t major, int32_t minor,
                                  ObjectID& resultId) {
    if (!needs_(728, "OdStub::restoreConfiguration")) return false;
    return configurationRequest_(RESTORECONFIGURATION, id, flag, major, minor, resultId);
}

bool OdStub::retrieveChildren(const ObjectID& id, RStringArray& texts) {
    if (!needs_(729, "OdStub::retrieveChildren")) return false;
    return entriesRequest_(RETRIEVE_CHILDREN, id, texts);
}

// Progress --------------------------------------------------------------

bool OdStub::startProgress(uint32_t& progress) {
    if (!needs_(731, "OdStub::startProgress")) return false;
    int32_t number = 0;
    if (!begin_(START_PROGRESS, number)) return false;
    send_();
    ObjectID id;
    const bool ok = finishId_(number, START_PROGRESS, &id);
    if (ok) progress = id.id();
    return ok;
}

bool OdStub::endProgress(uint32_t progress) {
    if (!needs_(731, "OdStub::endProgress")) return false;
    return errorRequest_(END_PROGRESS, ObjectID(progress), nullptr);
}

bool OdStub::updateProgressStatus(uint32_t progress, const RString& status) {
    if (!needs_(731, "OdStub::updateProgressStatus")) return false;
    int32_t number = 0;
    if (!begin_(UPDATE_PROGRESS, number)) return false;
    *encoder_ << OD_UL32(progress);
    countedString_(status);
    send_();
    return finishOk_(number, UPDATE_PROGRESS);
}

bool OdStub::getProgressStatus(uint32_t progress, RString& status) {
    if (!needs_(731, "OdStub::getProgressStatus")) return false;
    int32_t number = 0;
    if (!sendIdRequest_(GET_PROGRESS, ObjectID(progress), number)) return false;
    Request* answer = waitRequ(number, GET_PROGRESS);
    const bool ok = answer->ok;
    if (ok) status = answer->objectText;
    delete answer;
    return ok;
}

// Server services -------------------------------------------------------

bool OdStub::executeQDDAP(const RString& request, RString& answer) {
    if (!needs_(734, "OdStub::executeQDDAP")) return false;
    int32_t number = 0;
    if (!begin_(EXECUTE_QDDAP, number)) return false;
    countedString_(request);
    send_();
    Request* reply = waitRequ(number, EXECUTE_QDDAP);
    const bool ok = reply->ok;
    if (ok) answer = reply->text;
    delete reply;
    return ok;
}

bool OdStub::getServerList(RStringArray& texts) {
    if (!needs_(750, "OdStub::getServerList")) return false;
    int32_t number = 0;
    if (!begin_(GET_SERVER_LIST, number)) return false;
    send_();
    Request* answer = waitRequ(number, GET_SERVER_LIST);
    texts.clear();
    const bool ok = answer->ok;
    // An error reply's text is the server's complaint, not a list.
    if (ok) splitByLengths(*answer, answer->ids.count(), texts);
    delete answer;
    return ok;
}

bool OdStub::dcServerAddress(INETAddress& address) {
    if (dcAddressKnown_) {
        address = dcAddress_;
        return true;
    }
    RString reply;
    command("dcstat", reply);
    RString portText;
    findValue(reply, "PassivePort=", portText);
    const int port = portText.isEmpty() ? DC_DEFAULT_PORT : std::atoi(portText.c_str());
    RString addressText;
    findValue(reply, "PassiveAddr=", addressText);
    INETAddress found;
    if (!addressText.isEmpty()) {
        found = INETAddress(addressText.c_str(), port);
    } else {
        found = INETAddress(host_.c_str(), port);
        RString resolved;
        if (!found.isSet() && Environ::hostAddress(host_, resolved))
            found = INETAddress(resolved.c_str(), port);
    }
    if (!found.isSet()) return false;
    dcAddressKnown_ = true;
    dcAddress_ = found;
    address = found;
    return true;
}
