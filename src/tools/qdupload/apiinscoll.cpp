/*
 * Sends one collection to the server, as a new object below parent_ or as a replacement of the
 * object in replacing_. insert first folds the side attributes into attributes_, then builds one
 * of the two requests and returns the connection's error unchanged. setParent supplies parent_,
 * which only the insertion reads.
 */
#include "tools/qdupload/apiinscoll.h"

#include <iostream>

#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"
#include "tools/qdupload/serverlost.h"

QD_API_Error APIInsColl::setParent(const RString& name) {
    return lookUpParent(name);
}

QD_API_Error APIInsColl::insert() {
    mergeSideAttributes();
    // Only a user with system rights may set another author.
    QD_API_Error userError;
    // The user name is asked for only when keepAuthor_ is set; otherwise userError stays as
    // constructed.
    if (keepAuthor_ && userName(&userError).findEnd("(system)") < 0) keepAuthor_ = false;
    // A lost server is asked nothing more.
    if (findsServerLost(userError)) return userError;

    if (replacing_) {
        QD_API_replace_In in = replaceRequest(keepAuthor_);
        in.parameters = strictReplaceParameters();
        in.mode = 0;
        return connection_->replace(in).error;
    }
    // A new collection drops the author whatever keepAuthor_ says; the flag counts for
    // replacements only.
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
