#include "tools/qdupload/apiinsdoc.h"

#include <iostream>

#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"

RString pathBaseName(const RString& path) {
    RString base;
    int position = 0;
    while (path.nextToken(position, '/', base)) {
    }
    return base;
}

QD_API_Error APIInsDoc::setParent(const RString& name) {
    QD_API_object_In in;
    in.objectIdentifier = apiString(name);
    QD_API_object_Out result = connection_->object(in);
    if (result.error.error()) return errorWithReason(result.error, uploadReasonQuoting(2, name));
    parent_ = objectValue(result.object, "GOid");
    return QD_API_Error();
}

QD_API_Error APIInsDoc::flush(const RString& path) {
    takeSideTitle(attributes_, side_);
    removeNamesOf(side_, override_);
    attributes_.mergeForUpdate(side_, false);
    return replacing_ ? replace_(path) : insert_(path);
}

QD_API_Error APIInsDoc::replace_(const RString& path) {
    if (!keepAuthor_) attributes_.remove("Author");
    attributes_.mergeForUpdate(objectAttributes(*replacing_), true);
    QD_API_replace_In in;
    in.objectIdentifier = apiString(objectAttributes(*replacing_).shortestValue("GOid"));
    in.object = apiObject(attributes_);
    in.content = QD_API_Content(QD_API_Content::File(), apiString(path));
    in.mode = (forcedCheckin_ ? 1 : 0) + (checkout_ ? 2 : 0) + (checkin_ ? 4 : 0);
    QD_API_Error error = connection_->replace(in).error;
    if (error.error()) return errorWithReason(error, uploadReasonNaming(3, path));
    return QD_API_Error();
}

QD_API_Error APIInsDoc::insert_(const RString& path) {
    attributes_.remove("Author");
    if (documentType_.isEmpty())
        return errorWithReason(QD_API_Error(), uploadReasonNaming(1, path));
    attributes_.add("Path", documentType_ + "/0xnnnnnnnn_" + pathBaseName(path));
    attributes_.add("Type", "Document");
    attributes_.add("DocumentType", documentType_);
    if (!timeCreated_.isEmpty()) attributes_.add("TimeCreated", timeCreated_);
    if (verboseFlag)
        std::cerr << "APIInsDoc::flush: DocumentTemplate: \n"
                  << attributes_.toRecord() << "\n"
                  << std::flush;
    QD_API_insertDocument_In in;
    in.object = apiObject(attributes_);
    in.parentIdentifier = apiString(parent_);
    in.content = QD_API_Content(QD_API_Content::File(), apiString(path));
    in.mode = (forcedCheckin_ ? 1 : 0) + (checkin_ ? 0 : 2);
    QD_API_Error error = connection_->insertDocument(in).error;
    if (error.error()) return errorWithReason(error, uploadReasonNaming(3, path));
    return QD_API_Error();
}
