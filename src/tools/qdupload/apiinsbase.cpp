/*
 * Asks the server single questions through a client connection and keeps the error of the latest
 * one. Each APIInsBase method fills a request, sends it and stores the error in error_, which
 * errorText later reads. Fetching by name goes through objectByName, which may need further
 * requests to find the exact spelling. The connection is used without a null test and is not
 * deleted here, so the caller must supply it and keep it alive.
 */
#include "tools/qdupload/apiinsbase.h"

#include "api/qdtp/qdtpproterror.h"
#include "tools/qdupload/apiconvert.h"
#include "tools/upload/servernames.h"

namespace {

// Over QDTP a server that refuses to give an object answers with reasons of
// its own and no result; the client's last reason then only says that the
// result could not be read.
bool refusedWithoutResult(const QD_API_Error& error) {
    // Both signs are needed: the client's "unreadable" reason in last place, and somewhere in the
    // list a reason of type 0 from the server itself. Without the second, the unreadable result is
    // not taken for a refusal.
    QD_API_Reason last;
    if (!error.lastReason(last) || last.source() != QDTP_SOURCE_CLIENT ||
        last.code() != QDTP_RESULT_UNREADABLE)
        return false;
    for (int i = 0; i < error.count(); ++i) {
        QD_API_Reason reason;
        if (error.reason(i, reason) && reason.source() == QDTP_SOURCE_SERVER && reason.type() == 0)
            return true;
    }
    return false;
}

QD_API_object_Out objectById(QD_API& connection, const RString& identifier) {
    QD_API_object_In in;
    in.objectIdentifier = apiString(identifier);
    return connection.object(in);
}

}  // namespace

QD_API_object_Out objectByName(QD_API& connection, const RString& identifier) {
    const QD_API_object_Out first = objectById(connection, identifier);
    // The usual way out, after one request: the look-up failed, or the object does not hold the
    // name merely in another spelling.
    if (first.error.error() || !!otherCaseName(first.object, identifier).isEmpty()) return first;
    QD_API_find_In in;
    in.keyQuery = apiString("Name=" + identifier);
    in.languages.insert(apiString("en"));
    const QD_API_find_Out found = connection.find(in);
    // A failed search skips the loop, and the first answer is returned. For "sub", a found object
    // named only "Sub" is passed over and one named "sub" is taken.
    for (int i = 0; !found.error.error() && i < found.objects.count(); ++i) {
        QD_API_Object object;
        if (!found.objects.object(i, object) || !otherCaseName(object, identifier).isEmpty())
            continue;
        // The match is fetched again by its "GOid", so the caller gets the answer of a full object
        // request, as in the direct case. If that fails, the next match is tried.
        const QD_API_object_Out own = objectById(connection, objectValue(object, "GOid"));
        if (!own.error.error()) return own;
    }
    // No match could be fetched, so the object with the other spelling is still given.
    return first;
}

bool APIInsBase::object(const RString& identifier, QD_API_Object& out) {
    const QD_API_object_Out result = objectByName(*connection_, identifier);
    // Any other outcome, success included, is kept as it came.
    if (!refusedWithoutResult(result.error)) return keep_(result.error, result.object, out);
    // Said in words the caller can act on: which name the server refused.
    return keep_(errorWithReason(result.error, uploadReasonQuoting(13, identifier)), result.object,
                 out);
}

bool APIInsBase::replace(const RString& identifier, const QD_API_Object& object) {
    QD_API_replace_In in;
    in.objectIdentifier = apiString(identifier);
    in.object = object;
    in.parameters = strictReplaceParameters();
    in.mode = 0;
    // There is no value to hand out, so the error is stored directly instead of through keep_.
    error_ = connection_->replace(in).error;
    return !error_.error();
}

bool APIInsBase::find(const RString& objectQuery, QD_API_ObjectArray& out) {
    QD_API_find_In in;
    // Sent as an object query, whereas objectByName searches with a key query.
    in.objectQuery = apiString(objectQuery);
    const QD_API_find_Out result = connection_->find(in);
    return keep_(result.error, result.objects, out);
}

bool APIInsBase::children(const RString& identifier, QD_API_ObjectArray& out) {
    QD_API_children_In in;
    in.objectIdentifier = apiString(identifier);
    const QD_API_children_Out result = connection_->children(in);
    return keep_(result.error, result.objects, out);
}

// Describes the kept error, so it must be asked before the next operation replaces that error.
// Only the last reason is used, which for a refused object is the one that object() added.
RString APIInsBase::errorText(const RString& language) const {
    QD_API_Reason reason;
    if (!error_.lastReason(reason)) return RString();
    return plainString(reason.description(apiString(language)));
}
