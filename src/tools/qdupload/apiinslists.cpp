/*
 * Implements the steps that the inserters share: filling the attribute lists, looking up the user
 * and the parent, and starting a replacement request. mergeSideAttributes has to run before
 * replaceRequest, which copies attributes_ into the request as it then stands.
 */
#include "tools/qdupload/apiinslists.h"

#include "tools/qdupload/apiconvert.h"
#include "tools/qdupload/apiinsbase.h"

void APIInsLists::addList(Attributes& to, const Attributes& list) {
    for (int i = 0; i < list.count(); ++i) to.insert(list.entry(i));
}

void APIInsLists::addAttributes(const RString& record) {
    addRecordLines(attributes_, record);
}

void APIInsLists::addSideAttributes(const RString& record) {
    addRecordLines(side_, record);
}

void APIInsLists::addOverrideAttributes(const RString& record) {
    addRecordLines(override_, record);
}

RString APIInsLists::userName(QD_API_Error* error) const {
    QD_API_user_In in;
    QD_API_user_Out result = connection_->user(in);
    if (error) *error = result.error;
    // The error was already handed out above, on success too, so a caller can tell a failed
    // question from a user without a name.
    if (result.error.error()) return RString();
    return objectValue(result.object, "UName");
}

QD_API_Error APIInsLists::lookUpParent(const RString& name) {
    const QD_API_object_Out result = objectByName(*connection_, name);
    // A failed lookup leaves the earlier parent_ in place.
    if (result.error.error()) return result.error;
    parent_ = objectValue(result.object, "GOid");
    return QD_API_Error();
}

void APIInsLists::mergeSideAttributes() {
    takeSideTitle(attributes_, side_);
    // The overriding list only strikes names from side_ here; its own values are not merged. The
    // title is dealt with first, while side_ still holds it.
    removeNamesOf(side_, override_);
    attributes_.mergeForUpdate(side_, false);
}

QD_API_Content APIInsLists::contentOf(const RString& path) const {
    if (content_.ok()) return QD_API_Content(QD_API_Content::Descriptor(), content_->fd());
    return QD_API_Content(QD_API_Content::File(), apiString(path));
}

QD_API_replace_In APIInsLists::replaceRequest(bool keepAuthor) {
    if (!keepAuthor) attributes_.remove("Author");
    // replacing_ is dereferenced unchecked, so setObject must have been called. Mode, content and
    // parameters are left to the caller.
    attributes_.mergeForUpdate(objectAttributes(*replacing_), true);
    QD_API_replace_In in;
    in.objectIdentifier = apiString(objectAttributes(*replacing_).shortestValue("GOid"));
    in.object = apiObject(attributes_);
    return in;
}

void APIInsLists::setTitle(const RString& title) {
    attributes_.add("Title", titleWithLanguage(title, language_));
}
