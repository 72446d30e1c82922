/*
 * Builds the attribute list of an HTML page and sends it with the file, as a new document or a
 * replacement. flush merges three sources in turn: what headAttributes_ derives from the head text
 * and the settings, the collected attributes_, and the side file's list. It then filters out the
 * managed names, restores the title and hands a copy of the list to replace_ or insert_. The
 * merging is done on local lists, so the members can serve a retry.
 */
#include "tools/qdupload/apiinshtml.h"

#include "common/communication/userauthor.h"
#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"
#include "tools/qdupload/apiinsbase.h"
#include "tools/qdupload/serverlost.h"

// The set is built on the first call and kept until the process ends. It contains "Title", which
// is why flush has to save the title before filtering and put it back afterwards.
const SortedArray<RString>& APIInsHTML::managedNames() {
    static const SortedArray<RString>* names = [] {
        auto* set = new SortedArray<RString>;
        for (const char* name : {"Body",    "BodyType", "BodyOffset", "DocumentType", "FrameTarget",
                                 "Meta",    "MimeType", "ObjectID",   "Title",        "Type",
                                 "Vhtml",   "Parent",   "Subdocs",    "GOid",         "Serv",
                                 "TAnchor", "Dest",     "GDest",      "Cost",         "TType",
                                 "UGroup",  "UName",    "RemoteID",   "Repl",         "Path"})
            set->insert(RString(name));
        return set;
    }();
    return *names;
}

QD_API_Error APIInsHTML::setBase(const RString& url) {
    // The earlier base is cleared first, so that url is read on its own and not relative to it.
    // Call setBase before setURL: a successful call overwrites documentUrl_, while a failed one
    // leaves documentUrl_ as it was.
    baseUrl_.invalidate();
    if (!baseUrl_.load(url)) return errorWithReason(QD_API_Error(), uploadReasonQuoting(5, url));
    documentUrl_ = baseUrl_;
    return QD_API_Error();
}

QD_API_Error APIInsHTML::setURL(const RString& url) {
    if (!documentUrl_.load(url))
        return errorWithReason(QD_API_Error(), uploadReasonQuoting(6, url));
    return QD_API_Error();
}

Attributes APIInsHTML::headAttributes_() {
    Attributes list;
    RString headRecord;
    if (!headText_.isEmpty()) {
        const int newline = headText_.index('\n');
        // The end index of substring is inclusive. In "de:Hallo" followed by a second line the
        // newline is at 8, so characters 0 to 7 become the title and the record starts at 9.
        title_ = newline < 0 ? headText_ : headText_.substring(0, newline - 1);
        if (newline >= 0) headRecord = headText_.substring(newline + 1);
        // The length test makes sure that index 2 exists. "de:Hallo" sets language_ to "de" and
        // leaves "Hallo"; a prefix that is no language code stays part of the title. The language
        // found here also reaches the server through parameters_.
        if (title_.length() > 2 && title_[2] == ':' && isLanguageCode(title_.substring(0, 1))) {
            language_ = title_.substring(0, 1);
            title_ = title_.substring(3);
        }
    }
    // The default title comes in after the prefix was split off, so a language code in front of it
    // is not taken out.
    if (title_.isEmpty() && !defaultTitle_.isEmpty()) title_ = defaultTitle_;
    if (!isLanguageCode(language_)) language_ = "en";
    addRecordLines(list, headRecord);
    for (int i = 0; i < names_.count(); ++i) list.add("Name", names_[i]);
    for (int i = 0; i < keywords_.count(); ++i) list.add("Keyword", keywords_[i]);
    // The URL gives a name only when the base path ends in a page, not in "/": "docs/a.html"
    // qualifies, "docs/" does not. The empty test has to come before the index, which would
    // otherwise be -1. A document URL without a path falls back to the base path.
    if (!noUrlName_ && documentUrl_.valid() && documentUrl_.scheme() == "http" &&
        !baseUrl_.path().isEmpty() && baseUrl_.path()[baseUrl_.path().length() - 1] != '/')
        list.add("Name", documentUrl_.path().isEmpty() ? baseUrl_.path() : documentUrl_.path());
    if (!rights_.isEmpty()) list.add("Rights", rights_);
    if (!timeExpire_.isEmpty()) list.add("TimeExpire", timeExpire_);
    if (!timeOpen_.isEmpty()) list.add("TimeOpen", timeOpen_);
    if (!title_.isEmpty()) list.add("Title", language_ + ":" + title_);
    return list;
}

QD_API_Error APIInsHTML::flush(const RString& path) {
    // This has to run before the request is built, because it settles language_, which parameters_
    // sends.
    Attributes list = headAttributes_();
    // Taken before the merges, so that the side file's title can replace whatever title they
    // leave.
    const AttributeEntry sideTitle = side_.attribute("Title");
    list.mergeForUpdate(attributes_, false);
    // The overridden names are removed from a copy; side_ itself stays whole for the next attempt.
    Attributes side = side_;
    removeNamesOf(side, override_);
    QD_API_Error userError;
    // The name is needed by replace_, to compare with the document's author. An error other than a
    // lost server does not stop the flush.
    const RString user = authorOfUser(userName(&userError));
    // A lost server is asked nothing more.
    if (findsServerLost(userError)) return userError;
    list.mergeForUpdate(side, false);
    // The merged title is saved here because the filter on the next line covers "Title" too; it is
    // merged back alone afterwards.
    const AttributeEntry title = list.attribute("Title");
    list.filterForUpdate(managedNames(), false, false, false, false);
    if (title.count() > 0) {
        Attributes titleOnly;
        titleOnly.insert(title);
        list.mergeForUpdate(titleOnly, false);
    }
    if (sideTitle.count() > 0) {
        list.remove("Title");
        list.insert(sideTitle);
    }
    if (showOnly_) {
        // The record travels as a reason in an error object, so a caller has to look at showOnly()
        // to tell this outcome from a failure.
        UniversalErrorEntry reason(1, list.toRecord());
        return errorWithReason(QD_API_Error(), reason);
    }
    return replacing_ ? replace_(list, user, path) : insert_(list, path);
}

QD_API_Object APIInsHTML::parameters_(bool replacing) const {
    // A replacement starts from the strict parameters, an insertion from an empty set; the base
    // and language are added to either.
    QD_API_Object parameters = replacing ? strictReplaceParameters() : QD_API_Object();
    if (!htmlBase_.isEmpty())
        parameters.insert(QD_API_Attribute("HTML_Base", apiString(htmlBase_)));
    if (!language_.isEmpty())
        parameters.insert(QD_API_Attribute("HTML_Language", apiString(language_)));
    return parameters;
}

int APIInsHTML::replaceMode_() const {
    // Checkout together with checkin gives 2 + 4 = 6.
    return (forcedCheckin_ ? 1 : 0) + (checkout_ ? 2 : 0) + (checkin_ ? 4 : 0);
}

QD_API_Error APIInsHTML::replace_(Attributes list, const RString& user, const RString& path) {
    const Attributes& old = objectAttributes(*replacing_);
    const RString identifier = old.contains("Name") ? old.value("Name") : old.value("GOid");
    // The object is fetched anew because the comparison of authors and the rights below must rest
    // on what the server holds now; the object handed over supplies only the identifier and the
    // attributes to carry along.
    const QD_API_object_Out current = objectByName(*connection_, identifier);
    if (current.error.error())
        return errorWithReason(current.error, uploadReasonQuoting(7, identifier));
    const Attributes& fetched = objectAttributes(current.object);

    Attributes carried = old;
    // Without this the old title would take part in the merge with the new one.
    carried.remove("Title");
    list.mergeForUpdate(carried, true);
    // Someone other than the author keeps the document's rights as they are.
    if (user != fetched.value("Author")) {
        // This drops rights from setRights as well as those carried over. If the fetched document
        // has none, none are sent.
        list.remove("Rights");
        if (fetched.contains("Rights")) list.insert(fetched.attribute("Rights"));
    }
    QD_TRACE("DEB_APIUPLOAD", "APIInsHTML::flush replace_attrs: " << list.toRecord());

    QD_API_replace_In in;
    // By its id: its name could find another object spelt otherwise.
    const RString id = fetched.value("GOid");
    in.objectIdentifier = apiString(id.isEmpty() ? identifier : id);
    in.object = apiObject(list);
    in.content = contentOf(path);
    in.parameters = parameters_(true);
    in.mode = replaceMode_();
    QD_API_Error error = connection_->replace(in).error;
    if (error.error()) return errorWithReason(error, uploadReasonQuoting(8, identifier));
    return error;  // its warnings (links without a Hint, say)
}

QD_API_Error APIInsHTML::insert_(Attributes list, const RString& path) {
    list.remove("Author");
    // These three are managed names, so they are added here, after the filter in flush has run.
    list.add("Type", "Document");
    list.add("DocumentType", "text");
    list.add("MimeType", "text/html");
    if (!timeCreated_.isEmpty()) list.add("TimeCreated", timeCreated_);

    // setParent only stored the text, so the parent is looked up on each insertion, before
    // anything is sent.
    const QD_API_object_Out parent = objectByName(*connection_, parent_);
    if (parent.error.error()) return errorWithReason(parent.error, uploadReasonQuoting(2, parent_));

    QD_API_insertDocument_In in;
    in.object = apiObject(list);
    // By its id: its name could find another folder spelt otherwise.
    const RString parentId = objectValue(parent.object, "GOid");
    in.parentIdentifier = apiString(parentId.isEmpty() ? parent_ : parentId);
    in.content = contentOf(path);
    in.parameters = parameters_(false);
    // With checkin_ off this adds 2, so the bits differ from those of replaceMode_.
    in.mode = (forcedCheckin_ ? 1 : 0) + (checkin_ ? 0 : 2);
    QD_API_Error error = connection_->insertDocument(in).error;
    // The reasons before say why; this one names the file, not the
    // collection it was to go into.
    if (error.error()) return errorWithReason(error, uploadReasonNaming(9, path));
    return error;  // its warnings (links without a Hint, say)
}
