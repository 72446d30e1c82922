/*
 * Converts between attribute lists, client API objects and error reasons, and applies the
 * uploader's rules for titles and name/value texts. The functions keep no state: they return new
 * values or change the list passed as the first argument.
 */
#include "tools/qdupload/apiconvert.h"

#include "api/cplusplus/private/object_private.h"
#include "common/communication/editconst.h"
#include "common/ordale/objrecord.h"
#include "tools/upload/servernames.h"

QD_API_Object apiObject(const Attributes& attributes) {
    return QD_API_Object(QD_Private_Object(attributes));
}

// The reference leads into the object, so it must not be used after the object is gone.
const Attributes& objectAttributes(const QD_API_Object& object) {
    return object.impl_().attributes();
}

// Looks through all values of "Name". An empty result therefore has two meanings, an exact match
// or no match at all, and callers cannot tell them apart.
RString otherCaseName(const QD_API_Object& object, const RString& name) {
    const AttributeEntry* names = objectAttributes(object).get(RString("Name"));
    return names ? otherCaseSpelling(names->values(), name) : RString();
}

RString objectValue(const QD_API_Object& object, const char* key) {
    RString value;
    object.impl_().value(RString(key), value);
    return value;
}

QD_API_Object strictReplaceParameters() {
    QD_API_Object parameters;
    parameters.insert(QD_API_Attribute("strictreplace", "true"));
    return parameters;
}

UniversalErrorEntry uploadReasonQuoting(int code, const RString& quote) {
    UniversalErrorEntry reason(code, quote);
    reason.setSource(kUploadSource);
    return reason;
}

UniversalErrorEntry uploadReasonNaming(int code, const RString& file) {
    UniversalErrorEntry reason(code);
    reason.setSource(kUploadSource).setFile(file);
    return reason;
}

QD_API_Error errorWithReason(const QD_API_Error& result, const UniversalErrorEntry& reason) {
    // Works on a copy, so the result passed in keeps its own reasons. The added one comes last,
    // which is where lastReason() finds it.
    ErrorPrivate reasons(result.impl_().reasons());
    reasons.add(reason);
    return QD_API_Error::fromPrivate_(reasons);
}

RString blanksEscaped(const RString& text) {
    return serverNameOf(text);
}

bool isLanguageCode(const RString& code) {
    return EditConst::languages().contains(code);
}

RString titleWithLanguage(const RString& title, const RString& language) {
    const int colon = title.index(':');
    // The second argument of substring is the index of the last character kept: in "ge:Titel" the
    // colon is at 2 and 0 to 1 gives "ge". Without a colon the whole title is tested, so a title
    // that is just "ge" also stays unchanged.
    const RString before = colon < 0 ? title : title.substring(0, colon - 1);
    if (!before.isEmpty() && isLanguageCode(before)) return title;
    return language + ":" + title;
}

void addRecordLines(Attributes& list, const RString& record) {
    // nextKeyValue moves position on from line to line.
    int position = 0;
    RString name, value;
    while (nextKeyValue(record, position, name, value)) list.add(name, value);
}

void addNameValueText(Attributes& list, const RString& text) {
    // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c".
    const int equals = text.index('=');
    if (equals < 0)
        list.add(text, RString());
    else
        list.add(text.substring(0, equals - 1), text.substring(equals + 1));
}

void removeNamesOf(Attributes& list, const Attributes& other) {
    // The loop indexes other while list shrinks, so the two must be different objects.
    for (int i = 0; i < other.count(); ++i) list.remove(other.entry(i).name());
}

void takeSideTitle(Attributes& list, const Attributes& side) {
    const AttributeEntry* title = side.get(RString("Title"));
    // A title entry without values counts as no title and leaves the list's own titles in place.
    if (!title || title->count() == 0) return;
    // The old titles go first, so that only the side file's remain. The entry inserted next still
    // lives in side, which must not be the same object as list.
    list.remove("Title");
    list.insert(*title);
}
