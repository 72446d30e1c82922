/*
 * Receives inserts of every kind and routes them by the template: ins_obj checks the attribute
 * names, then follows Type to documents or anchors, or without a Type follows TType to users or
 * groups. Documents get their parent resolved to an id and go on to ins_doc, while anchors are
 * completed, checked and sent from here. Users and groups share insertAccount and differ in their
 * key attribute and reason code. insert_checkin is a separate step that takes the id of an insert
 * that has succeeded.
 */
#include "api/cplusplus/private/author_title.h"
#include "api/cplusplus/private/get_object.h"
#include "api/cplusplus/private/insert.h"
#include "api/cplusplus/private/write_helpers.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

const char* const QD_DEFAULT_HTML_BASE = "http://127.0.0.1/";

using namespace write_names;

namespace {

const RStringConstant PARENT("Parent");
const RStringConstant HTML_LANGUAGE("HTML_Language");
const RStringConstant UNAME("UName");
const RStringConstant UGROUP("UGroup");
const RStringConstant POSITION("Position");
const RStringConstant DOC("Doc");
const RStringConstant GDEST("GDest");
const RStringConstant RDEST("RDest");
const RStringConstant RHINT("RHint");
const RStringConstant DEST("Dest");
const RStringConstant HINT("Hint");
const RStringConstant ACCESS_MODE("QD_AccessMode");
const RStringConstant VERSION_CONTROL("VersionControl");

bool badNameCharacter(char c) {
    return c == '\n' || c == '\r' || c == '=';
}

// The parameters as "name=value" pairs joined by "," in name order, the
// first value of each: the quote of a refused destination.
RString parameterList(const Attributes& parameters) {
    // Host "h", RDest "d" and Hint "x" give "Hint=x,Host=h,RDest=d". An entry without values still
    // shows as its name and "=".
    RString text;
    for (int i = 0; i < parameters.count(); ++i) {
        const AttributeEntry& entry = parameters.entry(i);
        if (i > 0) text += ",";
        text += entry.name() + "=";
        if (entry.count() > 0) text += entry.value(0);
    }
    return text;
}

// The destination parameters of an anchor: none, GDest alone, Host with
// RDest, Host with RHint, or Hint alone.
ErrorPrivate checkDestination(const Attributes& parameters) {
    // The flags record presence, not content, so a parameter that is present but empty counts as
    // given. The tests below return at the first broken rule, and their order decides which reason
    // the caller sees.
    const bool g = parameters.contains(GDEST);
    const bool h = parameters.contains(HOST);
    const bool rd = parameters.contains(RDEST);
    const bool rh = parameters.contains(RHINT);
    const bool d = parameters.contains(DEST);
    const bool hi = parameters.contains(HINT);
    // The id is parsed before the combination is judged, so a malformed GDest next to a Host is
    // reported as a bad GDest. The parsed halves serve only this test; the parameter travels as
    // text.
    if (g) {
        uint32_t high = 0;
        uint32_t low = 0;
        if (!parse_global_id(parameters.value(GDEST).c_str(), high, low))
            return makeApiError(QD_API_BAD_GDEST);
        if (h || rd || rh || d || hi)
            return makeApiError(QD_API_BAD_DESTINATION, parameterList(parameters));
    }
    // Host with both RDest and RHint passes this block and is refused by the RDest test that
    // follows.
    if (h) {
        if (!rd && !rh)
            return makeApiError(QD_API_BAD_DESTINATION,
                                RString("\"Host\" requires either \"RDest\" or \"RHint\""));
        if (g || d || hi) return makeApiError(QD_API_BAD_DESTINATION, parameterList(parameters));
    }
    if (rd && (!h || g || rh || d || hi))
        return makeApiError(QD_API_BAD_DESTINATION, parameterList(parameters));
    // What still arrives here is RHint without Host: RHint beside RDest was refused just above,
    // and Host beside Dest or Hint before that.
    if (rh && (!h || g || rd || d || hi))
        return makeApiError(QD_API_BAD_DESTINATION, parameterList(parameters));
    // Dest is refused even when it stands alone. Past this line only the five permitted forms
    // remain.
    if (d) return makeApiError(QD_API_BAD_DESTINATION, RString("\"Dest\" requires session IDs"));
    return ErrorPrivate();
}

// Users and groups: one procedure, told apart by their key attribute.
ErrorPrivate insertAccount(OdStub& stub, const Attributes& templ, const RString& key, int missing,
                           const char* function, ObjectID& id) {
    QD_VERBOSE_TEXT(RString(function) + "()");
    RString value;
    // The caller passes the reason code for its own key, so a user without UName and a group
    // without UGroup report different reasons.
    if (!templ.value(key, value)) return makeApiError(missing);
    QD_VERBOSE_TEXT(RString(function) + "(): " + key + "=" + value);
    // The parameters are empty because an account has no parent, and the template is sent as it
    // came.
    return insert_object(stub, templ.toRecord(), RString(), function, id);
}

}  // namespace

// Looks at the names only, never at the values, and stops at the first bad one: "Ti=tle" is
// refused and quoted.
ErrorPrivate check_attribute_names(const Attributes& list) {
    for (int i = 0; i < list.count(); ++i) {
        const RString& name = list.entry(i).name();
        for (int c = 0; c < name.length(); ++c)
            if (badNameCharacter(name.c_str()[c]))
                return makeApiError(QD_API_BAD_ATTRIBUTE_NAME, name);
    }
    return ErrorPrivate();
}

ErrorPrivate check_attribute_names(const Attributes& templ, const Attributes& parameters) {
    ErrorPrivate result = check_attribute_names(templ);
    result.add(check_attribute_names(parameters));
    return result;
}

ErrorPrivate ins_obj(OdStub& stub, const Attributes& templ, const Attributes& parameters,
                     const ContentPrivate& content, bool insertHtmlAsPlain, ObjectID& id) {
    // Comes before anything else because the lists are later written out as records, where such a
    // name could no longer be told from a separate line or value.
    ErrorPrivate result = check_attribute_names(templ, parameters);
    if (result.error()) return result;
    Attributes model(templ);
    RString type;
    // Type takes precedence: a template with both Type and TType is handled by its Type, and TType
    // is never looked at.
    if (model.value(TYPE, type)) {
        // Runs for documents and anchors alike, but not for users and groups, which take the TType
        // path. ins_anchor calls it again for its own copy.
        result.add(author_bug(stub, model));
        if (result.error()) return result;
        if (type == DOCUMENT) {
            RString parentName;
            // An empty Parent would resolve to the root collection: refused
            // rather than filling the root by accident.
            if (!parameters.value(PARENT, parentName) || parentName.isEmpty())
                return makeApiError(QD_API_NO_PARENT);
            ObjectID parent;
            // The parent may be given as a name; the inserters work with the id, so it is resolved
            // once here and a failure ends the insert before anything is written.
            result.add(get_objectid(stub, parentName, parent));
            if (result.error()) return result;
            // Of the parameters only the base and the language go on to the document inserters;
            // other entries have no effect on a document.
            result.add(ins_doc(stub, model, parent, parameters.value(HTML_BASE),
                               parameters.value(HTML_LANGUAGE), content, insertHtmlAsPlain, id));
        } else if (type == ANCHOR) {
            // An anchor has no content of its own, so what was given is dropped with a warning and
            // the insert goes on.
            if (has_content(content)) result.add(makeApiWarning(QD_API_ANCHOR_CONTENT_IGNORED));
            result.add(ins_anchor(stub, model, parameters, id));
        } else {
            result.add(makeApiReason(QD_API_INSERT_UNSUPPORTED, "insert Type=" + type));
        }
        return result;
    }
    RString ttype;
    // Reached only without a Type. A TType other than user or group is refused with its own
    // reason, and a template with neither attribute falls through to the last return.
    if (model.value(TTYPE, ttype)) {
        if (ttype == USER) {
            if (has_content(content)) result.add(makeApiWarning(QD_API_USER_CONTENT_IGNORED));
            result.add(ins_user(stub, model, id));
        } else if (ttype == GROUP) {
            if (has_content(content)) result.add(makeApiWarning(QD_API_GROUP_CONTENT_IGNORED));
            result.add(ins_group(stub, model, id));
        } else {
            result.add(makeApiReason(QD_API_BAD_TTYPE));
        }
        return result;
    }
    return makeApiError(QD_API_INSERT_UNSUPPORTED,
                        RString("insert that kind of object (neither Type nor TType)"));
}

ErrorPrivate ins_user(OdStub& stub, const Attributes& templ, ObjectID& id) {
    return insertAccount(stub, templ, UNAME, QD_API_USER_NO_UNAME, "ins_user", id);
}

ErrorPrivate ins_group(OdStub& stub, const Attributes& templ, ObjectID& id) {
    return insertAccount(stub, templ, UGROUP, QD_API_GROUP_NO_UGROUP, "ins_group", id);
}

// Works in stages: fill in or refuse the template's attributes, resolve the document, check the
// destination, then send one request. The local refusals on the template come before the first
// lookup of the document.
ErrorPrivate ins_anchor(OdStub& stub, const Attributes& templ, const Attributes& parameters,
                        ObjectID& id) {
    QD_VERBOSE_TEXT("ins_anchor()");
    ErrorPrivate result = check_attribute_names(templ, parameters);
    if (result.error()) return result;
    // Both lists are copied because both change below: the model may gain Type and TAnchor, and
    // the parameters get a resolved Doc and may lose QD_AccessMode.
    Attributes model(templ);
    Attributes params(parameters);
    result.add(author_bug(stub, model));
    if (result.error()) return result;

    RString type;
    if (model.value(TYPE, type)) {
        if (type != ANCHOR) {
            result.add(makeApiReason(QD_API_NOT_AN_ANCHOR, type));
            return result;
        }
    } else {
        QD_VERBOSE_TEXT("ins_anchor(): no \"Type\" in template; correcting");
        model.set(TYPE, ANCHOR);
    }
    if (!model.contains(TANCHOR)) {
        QD_VERBOSE_TEXT("ins_anchor(): no TAnchor field in template");
        // The default changes what kind of anchor is stored, so the caller gets a warning, whereas
        // a missing Type is filled in with a trace only.
        model.set(TANCHOR, SRC);
        result.add(makeApiWarning(QD_API_ANCHOR_NO_TANCHOR));
    }
    // There is no default for a position, so the insert ends here.
    if (!model.contains(POSITION)) {
        QD_VERBOSE_TEXT("ins_anchor(): no \"Position\" attribute");
        result.add(makeApiReason(QD_API_ANCHOR_NO_POSITION));
        return result;
    }
    if (model.contains(PATH)) {
        result.add(makeApiReason(QD_API_PATH_NOT_ALLOWED));
        return result;
    }
    RString docName;
    if (!params.value(DOC, docName)) {
        QD_VERBOSE_TEXT("ins_anchor(): no \"Doc\" parameter given for anchor object");
        result.add(makeApiReason(QD_API_ANCHOR_NO_DOC));
        return result;
    }
    ObjectID document;
    // Resolved before the destination is checked, so an unknown document is reported ahead of a
    // bad destination.
    result.add(get_objectid(stub, docName, document));
    if (result.error()) return result;
    // The request carries the id in place of the name the caller gave. A refused destination
    // quoted after this point shows the id too.
    params.set(DOC, document.string());
    result.add(checkDestination(params));
    if (result.error()) return result;

    // Taken after the last change to the model; an attribute set later would not be sent.
    const RString record = model.toRecord();
    ObjectID created;
    // Only this exact value selects the version request. With no access mode or another one the
    // plain insert is used, and another value is sent along with the parameters.
    if (params.value(ACCESS_MODE) == VERSION_CONTROL) {
        // Must go before params is turned into a record: it chooses the request and is not part of
        // what that request sends.
        params.remove(ACCESS_MODE);
        if (!stub.InsertVersionAnchor(record, params.toRecord(), created)) {
            QD_VERBOSE_TEXT("ins_anchor(): OdStub::InsertVersionAnchor() failed, error was: " +
                            decimal_text(stub.state()));
            result.add(makeNativeError(stub.state()));
            return result;
        }
    } else if (!stub.InsertObject(record, params.toRecord(), created)) {
        QD_VERBOSE_TEXT("ins_anchor(): OdStub::InsertObject() failed, error was: " +
                        decimal_text(stub.state()));
        result.add(makeNativeError(stub.state()));
        return result;
    }
    id = created;
    return result;
}

// The id is both input and output. A failed check-in leaves the object as inserted, and a failed
// check-out leaves it checked in; neither step is undone.
ErrorPrivate insert_checkin(OdStub& stub, ObjectID& id, bool checkIn, bool checkOut) {
    if (!checkIn) return ErrorPrivate();
    if (!stub.checkInVersion(id, -1, -1, RString(), false)) return makeNativeError(stub.state());
    if (checkOut) {
        // A separate variable keeps the id on the checked-in object when the check-out fails.
        ObjectID checkedOut;
        if (!stub.checkOutVersion(id, checkedOut)) return makeNativeError(stub.state());
        id = checkedOut;
    }
    return ErrorPrivate();
}
