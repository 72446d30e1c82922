/*
 * Turns a document template into a stored object. ins_doc has document_model work on a copy of the
 * template and report the document type, then hands that copy to the inserter for the type.
 * Remote, CGI and collection documents take a single insert request, plain ones an insert followed
 * by a content transfer, and HTML is parsed by NewInsHTML unless it is to be stored as is.
 * Warnings and reasons gather in one ErrorPrivate on the way, and a document whose content or
 * parse fails is deleted again.
 */
#include "api/cplusplus/private/author_title.h"
#include "api/cplusplus/private/insert.h"
#include "api/cplusplus/private/write_helpers.h"
#include "common/server/newinshtml.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

using namespace write_names;

namespace {

const RStringConstant PROTOCOL("Protocol");
const RStringConstant PORT("Port");
const RStringConstant GOPHER_TYPE("GopherType");
const RStringConstant SQL_STATEMENT("SQLStmt");

// Remote protocols and the port they get when the template names none
// (nullptr: the template must name one).
struct RemoteProtocol {
    const char* name;
    const char* defaultPort;
};
// ins_remote compares these names with the Protocol value as given; it is not lower-cased first,
// as ins_doc does with the MimeType.
const RemoteProtocol REMOTE_PROTOCOLS[] = {
    {"wais", "210"},  {"http", "80"}, {"https", "443"}, {"gopher", "70"},
    {"telnet", "23"}, {"ftp", "21"},  {"sql", nullptr},
};

// Stricter than has_content alone: content that is present but of length 0 is refused like missing
// content, since the inserters that ask here need bytes to store.
bool hasLength(const ContentPrivate& content) {
    return has_content(content) && content.length() != 0;
}

// What names the document a refusal is about: its Name, else its Title
// without the language.
RString documentNamed(const Attributes& templ) {
    RString name;
    if (templ.value(RString("Name"), name) && !name.isEmpty()) return name;
    templ.value(RString("Title"), name);
    // A colon at index 2 marks the language prefix: "en:Report" gives "Report" and "en:" gives an
    // empty text. The length test comes first so that index 2 exists.
    return name.length() > 2 && name[2] == ':' ? name.substring(3) : name;
}

RString parentParameter(const ObjectID& parent) {
    return "Parent=" + parent.string();
}

// The INSERTOBJECT of remote, CGI and collection documents.
ErrorPrivate insertUnder(OdStub& stub, const Attributes& model, const ObjectID& parent,
                         const char* function, ObjectID& id) {
    return insert_object(stub, model.toRecord(), parentParameter(parent), function, id);
}

}  // namespace

ErrorPrivate ins_doc(OdStub& stub, const Attributes& templ, const ObjectID& parent,
                     const RString& base, const RString& language, const ContentPrivate& content,
                     bool insertHtmlAsPlain, ObjectID& id) {
    Attributes model(templ);
    RString type;
    // document_model must run before the dispatch, because the branches below choose by the type
    // it reports. Its result is kept, so warnings from it reach the caller together with those of
    // the inserter.
    ErrorPrivate result = document_model(stub, model, type);
    if (result.error()) return result;
    if (type == TEXT) {
        RString mime;
        // For text the document type does not decide between plain and parsed storage, so a
        // missing MimeType is refused rather than guessed.
        if (!model.value(MIME_TYPE, mime)) {
            result.add(makeApiReason(QD_API_TEXT_NO_MIMETYPE));
            return result;
        }
        // Only the local copy is lower-cased: "Text/HTML" takes the HTML branch while the model
        // keeps its own spelling.
        mime.toLower();
        if (mime == "text/htf") {
            result.add(makeApiReason(QD_API_TEXT_NO_MIMETYPE));
        } else if (mime == "text/plain") {
            result.add(ins_plain(stub, model, parent, content, id));
        } else if (mime == "text/html") {
            result.add(
                ins_html(stub, model, parent, base, language, content, insertHtmlAsPlain, id));
        } else {
            result.add(makeApiReason(QD_API_TEXT_BAD_MIMETYPE, mime));
        }
    } else if (type == COLLECTION) {
        // Superfluous content is a warning only, and the insert goes on. The remote and CGI
        // branches do the same.
        if (has_content(content)) result.add(makeApiWarning(QD_API_COLLECTION_CONTENT_IGNORED));
        result.add(ins_coll(stub, model, parent, id));
    } else if (type == REMOTE) {
        if (has_content(content)) result.add(makeApiWarning(QD_API_REMOTE_CONTENT_IGNORED));
        result.add(ins_remote(stub, model, parent, id));
    } else if (type == CGI) {
        if (has_content(content)) result.add(makeApiWarning(QD_API_CGI_CONTENT_IGNORED));
        result.add(ins_cgi(stub, model, parent, id));
    } else if (is_plain_kind(type)) {
        // These kinds share the plain inserter with text/plain, but no MimeType is asked for.
        result.add(ins_plain(stub, model, parent, content, id));
    } else {
        QD_VERBOSE_TEXT("QD_API_ODCSP::insert(): not implemented: \"DocumentType=" + type + "\"");
        result.add(makeApiReason(QD_API_INSERT_UNSUPPORTED, "insert DocumentType=" + type));
    }
    return result;
}

ErrorPrivate ins_plain(OdStub& stub, const Attributes& templ, const ObjectID& parent,
                       const ContentPrivate& content, ObjectID& id) {
    QD_VERBOSE_TEXT("ins_plain()");
    // Tested before the first request, so that a template without bytes never creates an object
    // that would have to be deleted again.
    if (!hasLength(content)) return makeApiError(QD_API_NO_CONTENT, documentNamed(templ));
    Attributes model(templ);
    // Replaces a Path the template may carry; the change stays in the local copy.
    model.set(PATH, API_INSERT);
    // The new id is held here until the content is stored, so the caller's id stays untouched on
    // both failure paths.
    ObjectID created;
    if (!stub.InsertObject(model.toRecord(), parentParameter(parent), created)) {
        QD_VERBOSE_TEXT("ins_plain(): OdStub::InsertObject() failed, error: " +
                        decimal_text(stub.state()));
        return makeNativeError(stub.state());
    }
    // The transfer needs the id of an existing object, which is why the insert comes first and a
    // failure here has something to undo.
    ErrorPrivate result = put_content(stub, content, created, false, "ins_plain");
    if (result.error()) {
        // No object without its content stays behind. The reasons say why
        // the transfer failed; the deletion's own outcome adds nothing the
        // caller could act on.
        stub.deleteObject(created);
        return result;
    }
    id = created;
    return result;
}

ErrorPrivate ins_html(OdStub& stub, const Attributes& templ, const ObjectID& parent,
                      const RString& base, const RString& language, const ContentPrivate& content,
                      bool insertHtmlAsPlain, ObjectID& id) {
    QD_VERBOSE_TEXT("ins_html()");
    if (!hasLength(content)) return makeApiError(QD_API_NO_CONTENT, documentNamed(templ));
    // Decided before an inserter is set up. The base and the language play no part on this path,
    // as ins_plain does not take them.
    if (insertHtmlAsPlain) {
        QD_VERBOSE_TEXT("ins_html(): inserting html as is (i.e., plain)");
        return ins_plain(stub, templ, parent, content, id);
    }
    // Parent, base, language and attributes must all be set before parse_html, which does the
    // inserting. An empty language is not passed on, so the inserter keeps its own setting.
    NewInsHTML inserter(&stub);
    inserter.setParentId(parent);
    set_html_base(inserter, base);
    if (!language.isEmpty()) inserter.setLanguage(language);
    inserter.setAttributes(templ);
    // Kept apart from the result, which may hold warnings after a success: ok alone decides
    // whether the id is handed out or the document is deleted.
    bool ok = false;
    // After a failure, a documentId() that still equals ObjectID() means that no document was
    // stored, so there is nothing to delete.
    ErrorPrivate result = parse_html(inserter, content, "ins_html", ok);
    if (ok) {
        id = inserter.documentId();
    } else if (inserter.documentId() != ObjectID()) {
        // The parse failed after the document went in (a link it could not
        // store): a failed insert leaves no document the caller does not
        // know of.
        QD_VERBOSE_TEXT("ins_html(): deleting the document of the failed insert " +
                        inserter.documentId().string());
        stub.deleteObject(inserter.documentId());
    }
    return result;
}

// Checks and completes the template locally in a fixed order (Host, Protocol, then the rules of
// the protocol) and returns the first refusal, so a template with several faults reports one at a
// time.
ErrorPrivate ins_remote(OdStub& stub, const Attributes& templ, const ObjectID& parent,
                        ObjectID& id) {
    QD_VERBOSE_TEXT("ins_remote()");
    Attributes model(templ);
    if (!model.contains(HOST))
        return write_refusal("ins_remote(): no \"Host\" field in template", QD_API_REMOTE_NO_HOST);
    RString protocol;
    if (!model.value(PROTOCOL, protocol))
        return write_refusal("ins_remote(): no \"Protocol\" field in template",
                             QD_API_REMOTE_NO_PROTOCOL);
    // Stays null when no table entry matches, which is the unknown protocol case. The names in the
    // table differ, so the loop finds at most one entry although it does not stop at a match.
    const RemoteProtocol* known = nullptr;
    for (const RemoteProtocol& candidate : REMOTE_PROTOCOLS)
        if (protocol == candidate.name) known = &candidate;
    if (!known)
        return write_refusal("ins_remote(): unknown protocol " + protocol,
                             QD_API_REMOTE_UNKNOWN_PROTOCOL, protocol);
    // A Port in the template wins: "ftp" without a Port gets "21", with Port "8021" it keeps
    // "8021". For sql the default is nullptr, so a missing Port stays missing and is refused
    // below.
    if (known->defaultPort && !model.contains(PORT)) model.set(PORT, RString(known->defaultPort));
    if (protocol == "gopher" && !model.contains(GOPHER_TYPE))
        return write_refusal("ins_remote(): no \"GopherType\" given in gopher remote object",
                             QD_API_GOPHER_NO_TYPE);
    // An sql object is described by its port and its statement; a Path is refused rather than
    // ignored.
    if (protocol == "sql") {
        if (!model.contains(PORT))
            return write_refusal("ins_remote() (sql): no \"Port\" field given", QD_API_SQL_NO_PORT);
        if (model.contains(PATH))
            return write_refusal("ins_remote() (sql): must have no path", QD_API_SQL_WITH_PATH);
        if (!model.contains(SQL_STATEMENT))
            return write_refusal("ins_remote() (sql): no \"SQLStmt\"", QD_API_SQL_NO_STATEMENT);
    }
    return insertUnder(stub, model, parent, "ins_remote", id);
}

// Nothing is filled in here, so the template goes out without a working copy, unlike in the other
// inserters.
ErrorPrivate ins_cgi(OdStub& stub, const Attributes& templ, const ObjectID& parent, ObjectID& id) {
    QD_VERBOSE_TEXT("ins_cgi()");
    if (!templ.contains(PATH))
        return write_refusal("ins_cgi(): no \"Path\" attribute", QD_API_CGI_NO_PATH);
    return insertUnder(stub, templ, parent, "ins_cgi", id);
}

ErrorPrivate ins_coll(OdStub& stub, const Attributes& templ, const ObjectID& parent, ObjectID& id) {
    QD_VERBOSE_TEXT("ins_coll()");
    Attributes model(templ);
    // The results of author_bug and make_title are joined before the error test, so a template
    // that fails both reports both.
    ErrorPrivate result = author_bug(stub, model);
    result.add(make_title(stub, model));
    if (result.error()) return result;
    RString type;
    // A missing Type is filled in and the insert goes on; a different one ends it. DocumentType
    // below follows the same pattern.
    if (!model.value(TYPE, type)) {
        QD_VERBOSE_TEXT("ins_doc(): no \"Type\" in template; correcting");
        model.set(TYPE, DOCUMENT);
    } else if (type != DOCUMENT) {
        result.add(makeApiReason(QD_API_NOT_AN_ANCHOR));
        return result;
    }
    RString kind;
    if (!model.value(DOCUMENT_TYPE, kind)) {
        model.set(DOCUMENT_TYPE, COLLECTION);
    } else if (kind != COLLECTION) {
        result.add(makeApiReason(QD_API_NOT_A_COLLECTION));
        return result;
    }
    // Added to the earlier result instead of replacing it, so that warnings gathered above survive
    // a successful insert.
    result.add(insertUnder(stub, model, parent, "ins_coll", id));
    return result;
}
