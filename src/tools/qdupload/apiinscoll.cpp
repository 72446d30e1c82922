#include "tools/qdupload/apiinscoll.h"

#include <iostream>

#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"

QD_API_Error APIInsColl::setParent(const RString& name) {
    QD_API_object_In in;
    in.objectIdentifier = apiString(name);
    QD_API_object_Out result = connection_->object(in);
    if (result.error.error()) return result.error;
    parent_ = objectValue(result.object, "GOid");
    return QD_API_Error();
}

QD_API_Error APIInsColl::insert() {
    takeSideTitle(attributes_, side_);
    removeNamesOf(side_, override_);
    attributes_.mergeForUpdate(side_, false);
    // Only a user with system rights may set another author.
    if (keepAuthor_ && userName().findEnd("(system)") < 0) keepAuthor_ = false;

    if (replacing_) {
        if (!keepAuthor_) attributes_.remove("Author");
        attributes_.mergeForUpdate(objectAttributes(*replacing_), true);
        QD_API_replace_In in;
        in.objectIdentifier = apiString(objectAttributes(*replacing_).shortestValue("GOid"));
        in.object = apiObject(attributes_);
        in.parameters = strictReplaceParameters();
        in.mode = 0;
        return connection_->replace(in).error;
    }
    attributes_.remove("Author");
    attributes_.add("Type", "Document");
    attributes_.add("DocumentType", "collection");
    if (!timeCreated_.isEmpty()) attributes_.add("TimeCreated", timeCreated_);
    if (cluster_) attributes_.add("CollectionType", "cluster");
    if (verboseFlag) {
        std::cerr << "APIInsColl::insert: DocumentTemplate:\n" << std::flush;
        std::cerr << "APIInsColl::insert: " << attributes_.toRecord() << "\n" << std::flush;
    }
    QD_API_insertCollection_In in;
    in.object = apiObject(attributes_);
    in.parentIdentifier = apiString(parent_);
    return connection_->insertCollection(in).error;
}
