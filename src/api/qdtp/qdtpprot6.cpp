/*
 * Sends source anchor and search requests, handles progress records and carries directory-access
 * messages as raw streams. Operations whose reply fits a common shape go through objectsResult_ or
 * noResult_; find, startProgress, getProgress and qddap call exchange_ and take the reply apart
 * themselves. Those four follow one pattern: touch the reply only after exchange_ returns true,
 * gather problems in one local error, and convert that error into the output last, on success and
 * failure alike. Replies are read in sequence, so the order of the read calls is part of the
 * protocol.
 */
#include "api/qdtp/qdtpprot6.h"

#include "api/cplusplus/public/qd_api_content.h"
#include "api/qdtp/qdtpproterror.h"
#include "common/utils/verbose.h"

namespace {

const char* const kCategory = "QDTPPROT|QDTPPROT6";

}  // namespace

QD_API_srcAnchors_Out QDTPProtocol6::srcAnchors(const QD_API_srcAnchors_In& in,
                                                const QD_API_info_Out& info) {
    traceOperation_(kCategory, 6, "srcAnchors");
    return objectsResult_<QD_API_srcAnchors_Out>(Action::SRCANCHORS,
                                                 QDTPRequestData()
                                                     .add(in.objectIdentifier)
                                                     .add(in.attributeSelector)
                                                     .add(in.objectQuery)
                                                     .add(long(in.mode)),
                                                 info);
}

QD_API_find_Out QDTPProtocol6::find(const QD_API_find_In& in, const QD_API_info_Out& info) {
    traceOperation_(kCategory, 6, "find");
    ErrorPrivate error;
    QDTPResponsePtr response;
    QD_API_find_Out out;
    const QDTPRequestData request = QDTPRequestData()
                                        .add(in.scope)
                                        .add(in.keyQuery)
                                        .add(in.fullTextQuery)
                                        .add(in.objectQuery)
                                        .add(in.languages)
                                        .add(in.attributeSelector)
                                        .add(long(in.startIndex))
                                        .add(long(in.numberOfObjectsToGet))
                                        .add(long(in.exactMatchLimit));
    if (exchange_(Action::FIND, request, error, response)) {
        // The array stands first in the reply and must be read first, or the number reads below
        // would meet its data. The objects are stored before the numbers are checked, so a number
        // of the wrong type does not take them away.
        out.objects.impl_() = responseObjects(error, response, info);
        // The three numbers after the array, by the names the server gives
        // them; a reply that reports an error carries none of them.
        static const char* const kNames[3] = {"endIndex", "haveMore", "numberOfThingsFound"};
        long numbers[3] = {0, 0, 0};
        // An error already present after the array keeps the loop from starting, so no number is
        // looked for in the reply.
        bool all = !error.error();
        for (int i = 0; i < 3 && all; ++i) {
            const QDTPObject number = responseObjectInternal(error, response);
            if (number.isInteger()) {
                numbers[i] = number.makeInteger();
                continue;
            }
            QD_TRACE(kCategory,
                     "QDTPProtocol6::find(): object " << kNames[i] << " is not of type Integer");
            error.add(makeQDTPError(QDTP_WRONG_TYPE,
                                    RString("object ") + kNames[i] + " has type " + number.type()));
            all = false;
        }
        // With Integer 20, Integer 1 and then a String, the loop stops at i = 2 and the error
        // names numberOfThingsFound. The 20 and the 1 stay in the local array, so endIndex and
        // haveMore keep their defaults too.
        if (all) {
            out.endIndex = int32_t(numbers[0]);
            // The flag travels as an Integer; any nonzero value counts as true.
            out.haveMore = numbers[1] != 0;
            out.numberOfThingsFound = int32_t(numbers[2]);
        }
    }
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}

QD_API_startProgress_Out QDTPProtocol6::startProgress(const QD_API_startProgress_In&) {
    traceOperation_(kCategory, 6, "startProgress");
    ErrorPrivate error;
    QDTPResponsePtr response;
    QD_API_startProgress_Out out;
    if (exchange_(Action::STARTPROGRESS, QDTPRequestData(), error, response)) {
        const QDTPObject identifier = responseObjectInternal(error, response);
        // The type is checked before the string is taken. With any other type the identifier stays
        // as the output record created it, and the error carries the type found.
        if (identifier.isString()) {
            out.progressIdentifier = identifier.makeString();
        } else {
            error.add(
                makeQDTPError(QDTP_WRONG_TYPE,
                              RString("object progressidentifier has type ") + identifier.type()));
        }
    }
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}

QD_API_endProgress_Out QDTPProtocol6::endProgress(const QD_API_endProgress_In& in) {
    traceOperation_(kCategory, 6, "endProgress");
    return noResult_<QD_API_endProgress_Out>(Action::ENDPROGRESS,
                                             QDTPRequestData().add(in.progressIdentifier));
}

QD_API_setProgress_Out QDTPProtocol6::setProgress(const QD_API_setProgress_In& in) {
    traceOperation_(kCategory, 6, "setProgress");
    // The warnings are collected before the exchange and handed to noResult_, which builds the
    // whole output, so they cannot be added afterwards from a local error as in find.
    ErrorPrivate notes;
    noteDropped(notes, in.progressMessage.count() > 0, "progressmessage");
    noteDropped(notes, in.progressError.count() > 0, "progresserror");
    return noResult_<QD_API_setProgress_Out>(
        Action::SETPROGRESS, QDTPRequestData().add(in.progressIdentifier).add(in.progress), notes);
}

QD_API_getProgress_Out QDTPProtocol6::getProgress(const QD_API_getProgress_In& in) {
    traceOperation_(kCategory, 6, "getProgress");
    ErrorPrivate error;
    QDTPResponsePtr response;
    QD_API_getProgress_Out out;
    if (exchange_(Action::GETPROGRESS, QDTPRequestData().add(in.progressIdentifier), error,
                  response))
        out.progress = QD_API_Object(responseObject(error, response));
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}

QD_API_qddap_Out QDTPProtocol6::qddap(const QD_API_qddap_In& in) {
    traceOperation_(kCategory, 6, "qddap");
    // The stream pointer can be null, which the trace reports as 0 bytes; it goes to exchange_ as
    // it is.
    ContentPrivate* request = streamOf(in.content);
    QD_TRACE(kCategory, "QDTPProtocol6::qddap(): request of " << (request ? request->length() : 0)
                                                              << " bytes");
    ErrorPrivate error;
    QDTPResponsePtr response;
    QD_API_qddap_Out out;
    if (exchange_(Action::QDDAP, QDTPRequestData(), error, response, request))
        out.content = QD_API_Content(response->content);
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}
