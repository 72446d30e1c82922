#include "tools/qdupload/apiinsbase.h"

#include "tools/qdupload/apiconvert.h"

bool APIInsBase::object(const RString& identifier, QD_API_Object& out) {
    QD_API_object_In in;
    in.objectIdentifier = apiString(identifier);
    QD_API_object_Out result = connection_->object(in);
    error_ = result.error;
    if (error_.error()) return false;
    out = result.object;
    return true;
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
    QD_API_find_Out result = connection_->find(in);
    error_ = result.error;
    if (error_.error()) return false;
    out = result.objects;
    return true;
}

RString APIInsBase::errorText(const RString& language) const {
    QD_API_Reason reason;
    if (!error_.lastReason(reason)) return RString();
    return plainString(reason.description(apiString(language)));
}
