// The attribute list of an HTML document to be stored: the caller's values,
// the document's TITLE, META lines and HTML-derived attributes, merged and
// filtered, and the title that wins.

#include "common/communication/editconst.h"
#include "common/ordale/objectid.h"
#include "common/ordale/objrecord.h"
#include "common/server/newinshtml.h"

namespace {

const RStringConstant TITLE("Title");

bool knownLanguage(const RString& code) {
    return EditConst::languages().contains(code);
}

}  // namespace

// Built once, on the first call. The list goes to filterForUpdate both for the wanted attributes
// and, in replace_, for the stored ones. Title is among the names, which is why both places set
// the titles aside before filtering.
const SortedArray<RString>& NewInsHTML::managedNames() {
    static const SortedArray<RString> names = [] {
        SortedArray<RString> set;
        for (const char* name : {"Body",    "BodyType", "BodyOffset", "DocumentType", "FrameTarget",
                                 "Meta",    "MimeType", "ObjectID",   "Title",        "Type",
                                 "Vhtml",   "Parent",   "Subdocs",    "GOid",         "Serv",
                                 "TAnchor", "Dest",     "GDest",      "Cost",         "TType",
                                 "UGroup",  "UName",    "RemoteID",   "Repl",         "Path"})
            set.insert(RString(name));
        return set;
    }();
    return names;
}

// The values wait in extraAttributes_ until buildWantedAttributes merges them after the META
// lines. A Title given here replaces every other title.
void NewInsHTML::addAttributes(const Attributes& attributes) {
    for (const AttributeEntry& entry : attributes) extraAttributes_.insert(entry);
}

void NewInsHTML::addAttributes(const RString& record) {
    int position = 0;
    RString name, value;
    while (nextKeyValue(record, position, name, value)) extraAttributes_.add(name, value);
}

// Settles title_ and language_, then adds the names, keywords, rights and times to list. It has to
// run before addHtmlAttributes, which writes the title from these two fields.
void NewInsHTML::collectAttributes(Attributes& list) {
    RString rest;
    if (!titleText_.isEmpty()) {
        // The first line is the title and the lines after it are further attributes. For
        // "en:Report\nName=r1\n" lineEnd is 9, so the title is the bytes 0 to 8, "en:Report", and
        // rest starts at "Name".
        const int lineEnd = titleText_.index('\n');
        title_ = lineEnd < 0 ? titleText_ : titleText_.substring(0, lineEnd - 1);
        rest = lineEnd < 0 ? titleText_ : titleText_.substring(lineEnd + 1);
        if (!rest.isEmpty()) titleText_ = RString();
    }
    // Two letters and a colon count as a language only when the code is known; otherwise they stay
    // in the title. The length test keeps the index 2 in range.
    if (title_.length() > 2 && title_[2] == ':') {
        const RString candidate = title_.substring(0, 1);
        if (knownLanguage(candidate)) {
            language_ = candidate;
            title_ = title_.substring(3);
        }
    }
    // Comes after the prefix is cut, so that a title of only "en:" also falls back to the default
    // title.
    if (title_.isEmpty() && !defaultTitle_.isEmpty()) title_ = defaultTitle_;
    if (!knownLanguage(language_)) language_ = EditConst::defaultLanguage();
    int position = 0;
    RString name, value;
    while (nextKeyValue(rest, position, name, value)) list.add(name, value);
    for (const RString& n : names_) list.add("Name", n);
    // Emptied once copied, as extraValues_ is below, so that the next document read by this object
    // does not inherit them.
    names_.clear();
    for (const RString& keyword : extraValues_) list.add("Keyword", keyword);
    extraValues_.clear();
    if (!rights_.isEmpty()) list.add("Rights", rights_);
    if (!text4_.isEmpty()) list.add("TimeExpire", text4_);
    if (!text5_.isEmpty()) list.add("TimeOpen", text5_);
}

// Adds names that managedNames() lists, so it must run after the filtering in
// buildWantedAttributes.
void NewInsHTML::addHtmlAttributes(Attributes& list) {
    int position = 0;
    RString name, value;
    while (nextKeyValue(bodyAttrs_, position, name, value))
        if (name == "Body") list.add(name, value);
    if (bodyoffs_ != 0) list.add("BodyOffset", ObjectID(uint32_t(bodyoffs_)).string());
    // A frameset always gets the target "_self", even over a BASE TARGET. A plain body gets a
    // BodyType only when it has a target.
    if (state_ == 2) {
        list.add("BodyType", "FrameSet");
        target_ = "_self";
    } else if (!target_.isEmpty()) {
        list.add("BodyType", "Body");
    }
    if (!target_.isEmpty()) list.add("FrameTarget", target_);
    if (!doctype_.isEmpty()) list.add("Vhtml", doctype_);
    if (!title_.isEmpty()) {
        RString title = language_;
        title += ":";
        title += title_;
        list.add(TITLE, title);
    }
}

void NewInsHTML::buildWantedAttributes(Attributes& list) {
    collectAttributes(list);
    AttributeEntry override;
    extraAttributes_.lookup(TITLE, override);
    list.mergeForUpdate(attributes_, false);
    attributes_ = Attributes();
    Attributes meta = Attributes::parse(meta_);
    // META titles without a colon get the prefix "en:", so "Report" becomes "en:Report", while
    // "de:Bericht" stays. The new entry is filled before the old one is removed from meta, because
    // titles refers to the old one.
    if (const AttributeEntry* titles = meta.get(TITLE)) {
        AttributeEntry prefixed(TITLE);
        for (int i = 0; i < titles->count(); ++i) {
            const RString& title = titles->value(i);
            prefixed.addValue(title.index(':') < 0 ? RString("en:") + title : title);
        }
        meta.remove(TITLE);
        meta.insert(prefixed);
    }
    list.mergeForUpdate(meta, false);
    meta_ = RString();
    list.mergeForUpdate(extraAttributes_, false);
    // Keeps the titles merged so far across the filter; they are merged back once the document's
    // own title is in the list.
    AttributeEntry collected;
    list.lookup(TITLE, collected);
    list.filterForUpdate(managedNames(), false, false, false, false);
    addHtmlAttributes(list);
    if (collected.count() > 0) {
        Attributes titles;
        titles.insert(collected);
        list.mergeForUpdate(titles, false);
    }
    // Comes last, so that the caller's title stands alone whatever the document said.
    if (override.count() > 0) {
        list.remove(TITLE);
        list.insert(override);
    }
}
