#ifndef QD_API_JAVASCRIPT_QDJSSERVERMETHODS_H
#define QD_API_JAVASCRIPT_QDJSSERVERMETHODS_H

// The method rows of QD_API_Server beyond retrieval, find and insert: the
// information and statistics methods, anchor navigation, link, copy, move,
// lock, unlock and replace, version control, configurations and progress
// reports. Each row says what its method reads, in order, and what it
// returns besides `error` (qdjsservercall.h tells how a row runs).

#include <cstddef>

#include "api/javascript/qdjsservercall.h"

namespace qdjs_server {

// -- information --------------------------------------------------------------

// The information methods need no argument: without an argument object they
// read nothing and ask the server all the same.
template <typename InRecord, typename OutRecord>
struct InformationMethod : MethodRecords<InRecord, OutRecord> {
    static constexpr ArgumentUse argumentUse = ArgumentUse::OPTIONAL;
    static constexpr Input<InRecord> inputs[] = {selector(&InRecord::attributeSelector)};
};

template <typename InRecord, typename OutRecord>
struct StatisticsMethod : InformationMethod<InRecord, OutRecord> {
    static constexpr Output<OutRecord> outputs[] = {resultObject("object", &OutRecord::object)};
};

template <typename InRecord, typename OutRecord>
struct ListingMethod : InformationMethod<InRecord, OutRecord> {
    static constexpr Output<OutRecord> outputs[] = {resultObjects("objects", &OutRecord::objects)};
};

template <>
struct ServerMethod<QD_API_Operation::qdStat>
    : StatisticsMethod<QD_API_qdStat_In, QD_API_qdStat_Out> {
    static constexpr const char* textName = "qdStat";
};
template <>
struct ServerMethod<QD_API_Operation::dcStat>
    : StatisticsMethod<QD_API_dcStat_In, QD_API_dcStat_Out> {
    static constexpr const char* textName = "dcStat";
};
template <>
struct ServerMethod<QD_API_Operation::dbStat>
    : StatisticsMethod<QD_API_dbStat_In, QD_API_dbStat_Out> {
    static constexpr const char* textName = "dbStat";
};
template <>
struct ServerMethod<QD_API_Operation::ftStat>
    : StatisticsMethod<QD_API_ftStat_In, QD_API_ftStat_Out> {
    static constexpr const char* textName = "ftStat";
};
template <>
struct ServerMethod<QD_API_Operation::user> : StatisticsMethod<QD_API_user_In, QD_API_user_Out> {
    static constexpr const char* textName = "user";
};
template <>
struct ServerMethod<QD_API_Operation::userlist>
    : ListingMethod<QD_API_userlist_In, QD_API_userlist_Out> {
    static constexpr const char* textName = "userlist";
};
// The error texts spell this one in lower case.
template <>
struct ServerMethod<QD_API_Operation::serverList>
    : ListingMethod<QD_API_serverList_In, QD_API_serverList_Out> {
    static constexpr const char* textName = "serverlist";
};

// The server's type information, languages and index lists.
template <>
struct ServerMethod<QD_API_Operation::info> : InformationMethod<QD_API_info_In, QD_API_info_Out> {
    static constexpr const char* textName = "info";
    static constexpr Output<Out> outputs[] = {
        resultObject("typeinfo", &Out::typeinfo), resultStrings("languages", &Out::languages),
        resultStrings("customidx", &Out::customidx), resultStrings("systemidx", &Out::fixedidx)};
};

// -- anchor navigation ---------------------------------------------------------

template <typename InRecord, typename OutRecord>
struct AnchorEndMethod : MethodRecords<InRecord, OutRecord> {
    static constexpr Input<InRecord> inputs[] = {
        requiredString("objectidentifier", &InRecord::objectIdentifier),
        selector(&InRecord::attributeSelector)};
    static constexpr Output<OutRecord> outputs[] = {resultObject("object", &OutRecord::object)};
};

template <>
struct ServerMethod<QD_API_Operation::dstOfSrcAnchor>
    : AnchorEndMethod<QD_API_dstOfSrcAnchor_In, QD_API_dstOfSrcAnchor_Out> {
    static constexpr const char* textName = "dstOfSrcAnchor";
};
template <>
struct ServerMethod<QD_API_Operation::objectByAnchor>
    : AnchorEndMethod<QD_API_objectByAnchor_In, QD_API_objectByAnchor_Out> {
    static constexpr const char* textName = "objectByAnchor";
};

template <>
struct ServerMethod<QD_API_Operation::srcsOfDst>
    : MethodRecords<QD_API_srcsOfDst_In, QD_API_srcsOfDst_Out> {
    static constexpr const char* textName = "srcsOfDst";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalString("objectquery", &In::objectQuery), selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {resultObjects("objects", &Out::objects)};
};

// -- link, copy, move, lock, unlock, replace ------------------------------------

// The texts name the parent collections shorter than their properties.
constexpr const char DESTINATION[] = "destinationparent";
constexpr const char SOURCE[] = "sourceparent";

template <>
struct ServerMethod<QD_API_Operation::link> : MethodRecords<QD_API_link_In, QD_API_link_Out> {
    static constexpr const char* textName = "link";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("destinationparentidentifier", &In::destinationParentIdentifier,
                       DESTINATION)};
    static constexpr std::nullptr_t outputs = nullptr;
};

template <>
struct ServerMethod<QD_API_Operation::copy> : MethodRecords<QD_API_copy_In, QD_API_copy_Out> {
    static constexpr const char* textName = "copy";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("destinationparentidentifier", &In::destinationParentIdentifier,
                       DESTINATION),
        selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {resultObject("object", &Out::object)};
};

template <>
struct ServerMethod<QD_API_Operation::move> : MethodRecords<QD_API_move_In, QD_API_move_Out> {
    static constexpr const char* textName = "move";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("destinationparentidentifier", &In::destinationParentIdentifier,
                       DESTINATION),
        requiredString("sourceparentidentifier", &In::sourceParentIdentifier, SOURCE)};
    static constexpr std::nullptr_t outputs = nullptr;
};

template <typename InRecord, typename OutRecord>
struct LockMethod : MethodRecords<InRecord, OutRecord> {
    static constexpr Input<InRecord> inputs[] = {
        requiredString("objectidentifier", &InRecord::objectIdentifier),
        integer("mode", &InRecord::mode), optionalString("objectquery", &InRecord::objectQuery)};
    static constexpr std::nullptr_t outputs = nullptr;
};

template <>
struct ServerMethod<QD_API_Operation::lock> : LockMethod<QD_API_lock_In, QD_API_lock_Out> {
    static constexpr const char* textName = "lock";
};
template <>
struct ServerMethod<QD_API_Operation::unlock> : LockMethod<QD_API_unlock_In, QD_API_unlock_Out> {
    static constexpr const char* textName = "unlock";
};

template <>
struct ServerMethod<QD_API_Operation::replace>
    : MethodRecords<QD_API_replace_In, QD_API_replace_Out> {
    static constexpr const char* textName = "replace";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalObject("parameters", &In::parameters),
        requiredObject("object", &In::object),
        content("content", &In::content),
        integer("mode", &In::mode),
        selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {resultObject("object", &Out::object)};
};

// -- version control ----------------------------------------------------------

template <>
struct ServerMethod<QD_API_Operation::history>
    : MethodRecords<QD_API_history_In, QD_API_history_Out> {
    static constexpr const char* textName = "history";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalString("objectquery", &In::objectQuery), selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {resultObjects("objects", &Out::objects)};
};

template <>
struct ServerMethod<QD_API_Operation::revert> : MethodRecords<QD_API_revert_In, QD_API_revert_Out> {
    static constexpr const char* textName = "revert";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("version", &In::version), integer("mode", &In::mode),
        optionalString("objectquery", &In::objectQuery)};
    static constexpr std::nullptr_t outputs = nullptr;
};

template <>
struct ServerMethod<QD_API_Operation::checkOut>
    : MethodRecords<QD_API_checkOut_In, QD_API_checkOut_Out> {
    static constexpr const char* textName = "checkOut";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier), integer("mode", &In::mode),
        optionalString("objectquery", &In::objectQuery), optionalString("version", &In::version)};
    static constexpr std::nullptr_t outputs = nullptr;
};

template <>
struct ServerMethod<QD_API_Operation::checkIn>
    : MethodRecords<QD_API_checkIn_In, QD_API_checkIn_Out> {
    static constexpr const char* textName = "checkIn";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalString("comment", &In::comment), optionalString("version", &In::version),
        optionalString("objectquery", &In::objectQuery), integer("mode", &In::mode)};
    static constexpr std::nullptr_t outputs = nullptr;
};

template <>
struct ServerMethod<QD_API_Operation::linkVersion>
    : MethodRecords<QD_API_linkVersion_In, QD_API_linkVersion_Out> {
    static constexpr const char* textName = "linkVersion";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("destinationparentidentifier", &In::destinationParentIdentifier,
                       DESTINATION),
        optionalString("version", &In::version)};
    static constexpr std::nullptr_t outputs = nullptr;
};

// insertVersion makes a version of an object the server may not know yet:
// its identifier is optional, and its version is read last.
template <>
struct ServerMethod<QD_API_Operation::insertVersion>
    : MethodRecords<QD_API_insertVersion_In, QD_API_insertVersion_Out> {
    static constexpr const char* textName = "insertVersion";
    static constexpr Input<In> inputs[] = {
        optionalString("objectidentifier", &In::objectIdentifier),
        optionalObject("parameters", &In::parameters),
        requiredObject("object", &In::object),
        content("content", &In::content),
        integer("mode", &In::mode),
        selector(&In::attributeSelector),
        optionalString("comment", &In::comment),
        requiredString("version", &In::version)};
    static constexpr Output<Out> outputs[] = {resultObject("object", &Out::object)};
};

template <>
struct ServerMethod<QD_API_Operation::replaceVersion>
    : MethodRecords<QD_API_replaceVersion_In, QD_API_replaceVersion_Out> {
    static constexpr const char* textName = "replaceVersion";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalObject("parameters", &In::parameters),
        requiredObject("object", &In::object),
        content("content", &In::content),
        integer("mode", &In::mode),
        requiredString("version", &In::version),
        selector(&In::attributeSelector),
        optionalString("comment", &In::comment)};
    static constexpr Output<Out> outputs[] = {resultObject("object", &Out::object)};
};

template <>
struct ServerMethod<QD_API_Operation::removeVersion>
    : MethodRecords<QD_API_removeVersion_In, QD_API_removeVersion_Out> {
    static constexpr const char* textName = "removeVersion";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("version", &In::version), integer("mode", &In::mode)};
    static constexpr std::nullptr_t outputs = nullptr;
};

// freeVersion and setCommittedVersion read and return alike.
template <typename InRecord, typename OutRecord>
struct VersionStateMethod : MethodRecords<InRecord, OutRecord> {
    static constexpr Input<InRecord> inputs[] = {
        requiredString("objectidentifier", &InRecord::objectIdentifier),
        optionalString("version", &InRecord::version), selector(&InRecord::attributeSelector)};
    static constexpr Output<OutRecord> outputs[] = {resultObject("object", &OutRecord::object)};
};

template <>
struct ServerMethod<QD_API_Operation::freeVersion>
    : VersionStateMethod<QD_API_freeVersion_In, QD_API_freeVersion_Out> {
    static constexpr const char* textName = "freeVersion";
};
template <>
struct ServerMethod<QD_API_Operation::setCommittedVersion>
    : VersionStateMethod<QD_API_setCommittedVersion_In, QD_API_setCommittedVersion_Out> {
    static constexpr const char* textName = "setCommittedVersion";
};

// -- configurations -----------------------------------------------------------

template <>
struct ServerMethod<QD_API_Operation::configurationHistory>
    : MethodRecords<QD_API_configurationHistory_In, QD_API_configurationHistory_Out> {
    static constexpr const char* textName = "configurationHistory";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier)};
    static constexpr Output<Out> outputs[] = {resultObjects("objects", &Out::objects)};
};

template <>
struct ServerMethod<QD_API_Operation::saveConfiguration>
    : MethodRecords<QD_API_saveConfiguration_In, QD_API_saveConfiguration_Out> {
    static constexpr const char* textName = "saveConfiguration";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier), selector(&In::attributeSelector),
        optionalString("comment", &In::comment), requiredString("version", &In::version),
        integer("mode", &In::mode)};
    static constexpr Output<Out> outputs[] = {
        resultObject("object", &Out::object),
        resultString("progressidentifier", &Out::progressIdentifier)};
};

// restoreConfiguration and mergeConfiguration read and return alike.
template <typename InRecord, typename OutRecord>
struct ConfigurationMethod : MethodRecords<InRecord, OutRecord> {
    static constexpr Input<InRecord> inputs[] = {
        requiredString("objectidentifier", &InRecord::objectIdentifier),
        requiredString("version", &InRecord::version), integer("mode", &InRecord::mode)};
    static constexpr Output<OutRecord> outputs[] = {
        resultString("progressidentifier", &OutRecord::progressIdentifier)};
};

template <>
struct ServerMethod<QD_API_Operation::restoreConfiguration>
    : ConfigurationMethod<QD_API_restoreConfiguration_In, QD_API_restoreConfiguration_Out> {
    static constexpr const char* textName = "restoreConfiguration";
};
template <>
struct ServerMethod<QD_API_Operation::mergeConfiguration>
    : ConfigurationMethod<QD_API_mergeConfiguration_In, QD_API_mergeConfiguration_Out> {
    static constexpr const char* textName = "mergeConfiguration";
};

template <>
struct ServerMethod<QD_API_Operation::removeConfiguration>
    : MethodRecords<QD_API_removeConfiguration_In, QD_API_removeConfiguration_Out> {
    static constexpr const char* textName = "removeConfiguration";
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("version", &In::version)};
    static constexpr std::nullptr_t outputs = nullptr;
};

// -- progress reports ---------------------------------------------------------

// startProgress takes whatever it is given and asks for a new report.
template <>
struct ServerMethod<QD_API_Operation::startProgress>
    : MethodRecords<QD_API_startProgress_In, QD_API_startProgress_Out> {
    static constexpr const char* textName = "startProgress";
    static constexpr ArgumentUse argumentUse = ArgumentUse::IGNORED;
    static constexpr std::nullptr_t inputs = nullptr;
    static constexpr Output<Out> outputs[] = {
        resultString("progressidentifier", &Out::progressIdentifier)};
};

template <>
struct ServerMethod<QD_API_Operation::endProgress>
    : MethodRecords<QD_API_endProgress_In, QD_API_endProgress_Out> {
    static constexpr const char* textName = "endProgress";
    static constexpr Input<In> inputs[] = {
        requiredString("progressidentifier", &In::progressIdentifier)};
    static constexpr std::nullptr_t outputs = nullptr;
};

// setProgress and getProgress quote the property in their texts; endProgress
// does not.
constexpr const char QUOTED_PROGRESS_ID[] = "'progressidentifier'";

template <>
struct ServerMethod<QD_API_Operation::setProgress>
    : MethodRecords<QD_API_setProgress_In, QD_API_setProgress_Out> {
    static constexpr const char* textName = "setProgress";
    static constexpr Input<In> inputs[] = {
        requiredString("progressidentifier", &In::progressIdentifier, QUOTED_PROGRESS_ID),
        typedObject("progress", &In::progress),
        optionalError("progressmessage", &In::progressMessage),
        optionalError("progresserror", &In::progressError)};
    static constexpr std::nullptr_t outputs = nullptr;
};

template <>
struct ServerMethod<QD_API_Operation::getProgress>
    : MethodRecords<QD_API_getProgress_In, QD_API_getProgress_Out> {
    static constexpr const char* textName = "getProgress";
    static constexpr Input<In> inputs[] = {
        requiredString("progressidentifier", &In::progressIdentifier, QUOTED_PROGRESS_ID)};
    static constexpr Output<Out> outputs[] = {
        resultObject("progress", &Out::progress),
        resultError("progressmessage", &Out::progressMessage)};
};

}  // namespace qdjs_server

#endif
