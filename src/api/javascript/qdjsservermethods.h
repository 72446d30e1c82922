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

using Op = QD_API_Operation;

// -- information --------------------------------------------------------------

// The information methods need no argument: without an argument object they
// read nothing and ask the server all the same.
template <Op op, typename In = InOf<op>>
struct InformationMethod : MethodRow<op> {
    static constexpr ArgumentUse argumentUse = ArgumentUse::OPTIONAL;
    static constexpr Input<In> inputs[] = {selector(&In::attributeSelector)};
};

template <Op op, typename Out = OutOf<op>>
struct StatisticsMethod : InformationMethod<op> {
    static constexpr Output<Out> outputs[] = {resultObject("object", &Out::object)};
};

template <Op op, typename Out = OutOf<op>>
struct ListingMethod : InformationMethod<op> {
    static constexpr Output<Out> outputs[] = {resultObjects("objects", &Out::objects)};
};

QDJS_SERVER_MEMBER(StatisticsMethod, qdStat);
QDJS_SERVER_MEMBER(StatisticsMethod, dcStat);
QDJS_SERVER_MEMBER(StatisticsMethod, dbStat);
QDJS_SERVER_MEMBER(StatisticsMethod, ftStat);
QDJS_SERVER_MEMBER(StatisticsMethod, user);
QDJS_SERVER_MEMBER(ListingMethod, userlist);
// The error texts spell this one in lower case.
QDJS_SERVER_ROW_OF(ListingMethod, serverList) {
    static constexpr const char* textName = "serverlist";
};

// The server's type information, languages and index lists.
QDJS_SERVER_ROW_OF(InformationMethod, info) {
    static constexpr Output<Out> outputs[] = {
        resultObject("typeinfo", &Out::typeinfo), resultStrings("languages", &Out::languages),
        resultStrings("customidx", &Out::customidx), resultStrings("systemidx", &Out::fixedidx)};
};

// -- anchor navigation ---------------------------------------------------------

template <Op op, typename In = InOf<op>, typename Out = OutOf<op>>
struct AnchorEndMethod : MethodRow<op> {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {resultObject("object", &Out::object)};
};

QDJS_SERVER_MEMBER(AnchorEndMethod, dstOfSrcAnchor);
QDJS_SERVER_MEMBER(AnchorEndMethod, objectByAnchor);

QDJS_SERVER_ROW(srcsOfDst) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalString("objectquery", &In::objectQuery), selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {resultObjects("objects", &Out::objects)};
};

// -- link, copy, move, lock, unlock, replace ------------------------------------

// The texts name the parent collections shorter than their properties.
constexpr const char DESTINATION[] = "destinationparent";
constexpr const char SOURCE[] = "sourceparent";

QDJS_SERVER_ROW(link) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("destinationparentidentifier", &In::destinationParentIdentifier,
                       DESTINATION)};
};

QDJS_SERVER_ROW(copy) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("destinationparentidentifier", &In::destinationParentIdentifier,
                       DESTINATION),
        selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {resultObject("object", &Out::object)};
};

QDJS_SERVER_ROW(move) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("destinationparentidentifier", &In::destinationParentIdentifier,
                       DESTINATION),
        requiredString("sourceparentidentifier", &In::sourceParentIdentifier, SOURCE)};
};

template <Op op, typename In = InOf<op>>
struct LockMethod : MethodRow<op> {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier), integer("mode", &In::mode),
        optionalString("objectquery", &In::objectQuery)};
};

QDJS_SERVER_MEMBER(LockMethod, lock);
QDJS_SERVER_MEMBER(LockMethod, unlock);

QDJS_SERVER_ROW(replace) {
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

QDJS_SERVER_ROW(history) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalString("objectquery", &In::objectQuery), selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {resultObjects("objects", &Out::objects)};
};

QDJS_SERVER_ROW(revert) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("version", &In::version), integer("mode", &In::mode),
        optionalString("objectquery", &In::objectQuery)};
};

QDJS_SERVER_ROW(checkOut) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier), integer("mode", &In::mode),
        optionalString("objectquery", &In::objectQuery), optionalString("version", &In::version)};
};

QDJS_SERVER_ROW(checkIn) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalString("comment", &In::comment), optionalString("version", &In::version),
        optionalString("objectquery", &In::objectQuery), integer("mode", &In::mode)};
};

QDJS_SERVER_ROW(linkVersion) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("destinationparentidentifier", &In::destinationParentIdentifier,
                       DESTINATION),
        optionalString("version", &In::version)};
};

// insertVersion makes a version of an object the server may not know yet:
// its identifier is optional, and its version is read last.
QDJS_SERVER_ROW(insertVersion) {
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

QDJS_SERVER_ROW(replaceVersion) {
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

QDJS_SERVER_ROW(removeVersion) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("version", &In::version), integer("mode", &In::mode)};
};

// freeVersion and setCommittedVersion read and return alike.
template <Op op, typename In = InOf<op>, typename Out = OutOf<op>>
struct VersionStateMethod : MethodRow<op> {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalString("version", &In::version), selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {resultObject("object", &Out::object)};
};

QDJS_SERVER_MEMBER(VersionStateMethod, freeVersion);
QDJS_SERVER_MEMBER(VersionStateMethod, setCommittedVersion);

// -- configurations -----------------------------------------------------------

QDJS_SERVER_ROW(configurationHistory) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier)};
    static constexpr Output<Out> outputs[] = {resultObjects("objects", &Out::objects)};
};

QDJS_SERVER_ROW(saveConfiguration) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier), selector(&In::attributeSelector),
        optionalString("comment", &In::comment), requiredString("version", &In::version),
        integer("mode", &In::mode)};
    static constexpr Output<Out> outputs[] = {
        resultObject("object", &Out::object),
        resultString("progressidentifier", &Out::progressIdentifier)};
};

// restoreConfiguration and mergeConfiguration read and return alike.
template <Op op, typename In = InOf<op>, typename Out = OutOf<op>>
struct ConfigurationMethod : MethodRow<op> {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("version", &In::version), integer("mode", &In::mode)};
    static constexpr Output<Out> outputs[] = {
        resultString("progressidentifier", &Out::progressIdentifier)};
};

QDJS_SERVER_MEMBER(ConfigurationMethod, restoreConfiguration);
QDJS_SERVER_MEMBER(ConfigurationMethod, mergeConfiguration);

QDJS_SERVER_ROW(removeConfiguration) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        requiredString("version", &In::version)};
};

// -- progress reports ---------------------------------------------------------

// startProgress takes whatever it is given and asks for a new report.
QDJS_SERVER_ROW(startProgress) {
    static constexpr ArgumentUse argumentUse = ArgumentUse::IGNORED;
    static constexpr std::nullptr_t inputs = nullptr;
    static constexpr Output<Out> outputs[] = {
        resultString("progressidentifier", &Out::progressIdentifier)};
};

QDJS_SERVER_ROW(endProgress) {
    static constexpr Input<In> inputs[] = {
        requiredString("progressidentifier", &In::progressIdentifier)};
};

// setProgress and getProgress quote the property in their texts; endProgress
// does not.
constexpr const char QUOTED_PROGRESS_ID[] = "'progressidentifier'";

QDJS_SERVER_ROW(setProgress) {
    static constexpr Input<In> inputs[] = {
        requiredString("progressidentifier", &In::progressIdentifier, QUOTED_PROGRESS_ID),
        typedObject("progress", &In::progress),
        optionalError("progressmessage", &In::progressMessage),
        optionalError("progresserror", &In::progressError)};
};

QDJS_SERVER_ROW(getProgress) {
    static constexpr Input<In> inputs[] = {
        requiredString("progressidentifier", &In::progressIdentifier, QUOTED_PROGRESS_ID)};
    static constexpr Output<Out> outputs[] = {
        resultObject("progress", &Out::progress),
        resultError("progressmessage", &Out::progressMessage)};
};

}  // namespace qdjs_server

#endif
