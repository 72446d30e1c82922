#include "tools/qdupload/apiinsbase.h"

#include "tools/qdupload/apiconvert.h"

bool APIInsBase::object(const RString& identifier, QD_API_Object& out) {
    QD_API_object_In in;
    in.objectIdentifier = apiString(identifier);
    const QD_API_object_Out result = connection_->object(in);
    return keep_(result.error, result.object, out);
}

bool APIInsBase::replace(const RString& identifier, const QD_API_Object& object) {
    QD_API_replace_In in;
    in.objectIdentifier = apiString(identifier);
    in.object = object;
    in.parameters = strictReplaceParameters();
    in.mode = 0;
    error_ = connection_->replace(in).error;
    return !error_.error();
}

bool APIInsBase::find(const RString& objectQuery, QD_API_ObjectArray& out) {
    QD_API_find_In in;
    in.objectQuery = apiString(objectQuery);
    const QD_API_find_Out result = connection_->find(in);
    return keep_(result.error, result.objects, out);
}

RString APIInsBase::errorText(const RString& language) const {
    QD_API_Reason reason;
    if (!error_.lastReason(reason)) return RString();
    return plainString(reason.description(apiString(language)));
}
