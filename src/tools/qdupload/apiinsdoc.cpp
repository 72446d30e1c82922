/*
 * Sends one file with its attributes as a document, new or replacing the object in replacing_.
 * flush merges the side attributes once and then takes one of the two ways; both add the
 * uploader's own reason to a failure. A new document also needs documentType_ and the parent_ that
 * setParent looks up.
 */
#include "tools/qdupload/apiinsdoc.h"

#include <iostream>

#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"

RString pathBaseName(const RString& path) {
    RString base;
    int position = 0;
    // Each token overwrites base, so the last one remains: "a/b/c.pdf" gives "c.pdf".
    while (path.nextToken(position, '/', base)) {
    }
    return base;
}

QD_API_Error APIInsDoc::setParent(const RString& name) {
    const QD_API_Error error = lookUpParent(name);
    if (error.error()) return errorWithReason(error, uploadReasonQuoting(2, name));
    return QD_API_Error();
}

QD_API_Error APIInsDoc::flush(const RString& path) {
    mergeSideAttributes();
    return replacing_ ? replace_(path) : insert_(path);
}

QD_API_Error APIInsDoc::replace_(const RString& path) {
    QD_API_replace_In in = replaceRequest(keepAuthor_);
    in.content = contentOf(path);
    // The switches add up as bits: forced checkin with checkin gives 1 + 4 = 5.
    in.mode = (forcedCheckin_ ? 1 : 0) + (checkout_ ? 2 : 0) + (checkin_ ? 4 : 0);
    QD_API_Error error = connection_->replace(in).error;
    if (error.error()) return errorWithReason(error, uploadReasonNaming(3, path));
    return QD_API_Error();
}

QD_API_Error APIInsDoc::insert_(const RString& path) {
    attributes_.remove("Author");
    if (documentType_.isEmpty())
        return errorWithReason(QD_API_Error(), uploadReasonNaming(1, path));
    // The document type is the directory, so type "generic" and file "a/b.pdf" give
    // "generic/0xnnnnnnnn_b.pdf".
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
    in.content = contentOf(path);
    // Unlike in a replacement, 2 stands for checkin_ being off: no switch gives 2, checkin alone
    // 0, forced checkin alone 3.
    in.mode = (forcedCheckin_ ? 1 : 0) + (checkin_ ? 0 : 2);
    QD_API_Error error = connection_->insertDocument(in).error;
    if (error.error()) return errorWithReason(error, uploadReasonNaming(3, path));
    return QD_API_Error();
}
