/*
 * Replaces a stored document: the entry compares the template's DocumentType with the stored one,
 * and the stored kind then picks the handler. Collections, remote documents and CGI documents take
 * no content, so content given for them only adds a warning. Text and the other plain kinds send
 * the attributes first and the content after. HTML pages with content go through the NewInsHTML
 * parser, unless the caller wants them stored as they are. Outcomes gather in one ErrorPrivate,
 * which can hold warnings and errors side by side.
 */
#include "api/cplusplus/private/change_object.h"
#include "api/cplusplus/private/insert.h"
#include "api/cplusplus/private/replace.h"
#include "api/cplusplus/private/write_helpers.h"
#include "common/communication/editconst.h"
#include "common/server/newinshtml.h"
#include "common/utils/verbose.h"

using namespace write_names;

namespace {

ErrorPrivate repl_coll(OdStub& stub, const ObjectID&, const RString& record, const Attributes& orig,
                       const Attributes& templ, bool strict) {
    QD_VERBOSE_TEXT("repl_coll()");
    // Checked ahead of change_object, so a template with a Path is turned down before a request
    // goes out.
    if (templ.contains(PATH)) return makeApiError(QD_API_PATH_NOT_ALLOWED);
    return change_object(stub, record, orig, templ, strict, false, false, false);
}

ErrorPrivate repl_remote(OdStub& stub, const ObjectID&, const RString& record,
                         const Attributes& orig, const Attributes& templ, bool strict) {
    QD_VERBOSE_TEXT("repl_remote()");
    return change_object(stub, record, orig, templ, strict, true, false, false);
}

// CGI documents cannot be replaced over this protocol: always reason 1.
ErrorPrivate repl_cgi(OdStub&, const ObjectID&, const RString&, const Attributes&,
                      const Attributes&, bool) {
    return makeApiError(QD_API_INSERT_UNSUPPORTED, RString("replace DocumentType=CGI"));
}

// The stored MimeType decides the route, not the template's, so a template that names another
// MimeType is still handled as the kind the object has now.
ErrorPrivate replaceText(OdStub& stub, const ObjectID& id, const RString& record,
                         const Attributes& orig, const Attributes& templ, bool strict,
                         const RString& base, const RString& language,
                         const ContentPrivate& content, bool htmlAsPlain) {
    RString mime;
    if (!orig.value(MIME_TYPE, mime)) return makeApiError(QD_API_TEXT_NO_MIMETYPE);
    // Lowercasing lets a stored "Text/HTML" match. The comparisons below take the whole value, so
    // one with parameters behind the type ends in QD_API_STORED_BAD_MIMETYPE.
    mime.toLower();
    if (mime == "text/htf") return makeApiError(QD_API_TEXT_NO_MIMETYPE);
    if (mime == "text/plain") return repl_plain(stub, id, record, orig, templ, strict, content);
    if (mime == "text/html")
        return repl_html(stub, id, record, orig, templ, strict, base, language, content,
                         htmlAsPlain);
    return makeApiError(QD_API_STORED_BAD_MIMETYPE, mime);
}

// The first wanted Title (without its language, which the inserter takes
// when no language was given) as the title of a page that has none.
void set_default_title(NewInsHTML& inserter, const Attributes& templ, const RString& language) {
    RString title = templ.value("Title");
    // The end index of substring is inclusive: for "en:Home", substring(0, 1) is "en" and
    // substring(3) is "Home". A prefix that is not a known language stays part of the title. The
    // length test keeps title[2] within the text.
    if (title.length() > 2 && title[2] == ':' &&
        EditConst::languages().contains(title.substring(0, 1))) {
        // A language given by the caller wins; the prefix counts only when there is none.
        if (language.isEmpty()) inserter.setLanguage(title.substring(0, 1));
        title = title.substring(3);
    }
    if (!title.isEmpty()) inserter.setDefaultTitle(title);
}

}  // namespace

ErrorPrivate repl_doc(OdStub& stub, const ObjectID& id, const RString& record,
                      const Attributes& orig, const Attributes& templ, bool strict,
                      const RString& base, const RString& language, const ContentPrivate& content,
                      bool htmlAsPlain) {
    QD_VERBOSE_TEXT("repl_doc()");
    RString stored;
    if (!orig.value(DOCUMENT_TYPE, stored))
        return write_refusal("repl_doc(): original object has no DocumentType",
                             QD_API_NO_STORED_DOCUMENTTYPE);
    RString wanted;
    // Unlike Type, which a template may omit, a missing DocumentType counts as an attempt to
    // remove it and is refused.
    if (!templ.value(DOCUMENT_TYPE, wanted))
        return write_refusal("repl_doc(): attempt to remove DocumentType",
                             QD_API_DOCUMENTTYPE_CHANGED);
    if (wanted != stored) return makeApiError(QD_API_DOCUMENTTYPE_CHANGED);

    if (stored == TEXT)
        return replaceText(stub, id, record, orig, templ, strict, base, language, content,
                           htmlAsPlain);
    if (is_plain_kind(stored)) return repl_plain(stub, id, record, orig, templ, strict, content);
    // For the kinds below, the warning about ignored content is added before the handler's
    // outcome, so the caller gets it even when the handler then fails, as with CGI.
    ErrorPrivate result;
    if (stored == COLLECTION) {
        if (has_content(content))
            result.add(makeApiWarning(QD_API_REPL_COLLECTION_CONTENT_IGNORED));
        result.add(repl_coll(stub, id, record, orig, templ, strict));
    } else if (stored == REMOTE) {
        if (has_content(content)) result.add(makeApiWarning(QD_API_REPL_REMOTE_CONTENT_IGNORED));
        result.add(repl_remote(stub, id, record, orig, templ, strict));
    } else if (stored == CGI) {
        if (has_content(content)) result.add(makeApiWarning(QD_API_REPL_CGI_CONTENT_IGNORED));
        result.add(repl_cgi(stub, id, record, orig, templ, strict));
    } else {
        result.add(makeApiReason(QD_API_INSERT_UNSUPPORTED, "replace DocumentType=" + stored));
    }
    return result;
}

ErrorPrivate repl_plain(OdStub& stub, const ObjectID& id, const RString& record,
                        const Attributes& orig, const Attributes& templ, bool strict,
                        const ContentPrivate& content) {
    return replace_attributes_and_content(stub, id, record, orig, templ, strict, content, false,
                                          "repl_plain");
}

ErrorPrivate replace_attributes_and_content(OdStub& stub, const ObjectID& id, const RString& record,
                                            const Attributes& orig, const Attributes& templ,
                                            bool strict, const ContentPrivate& content,
                                            bool version, const char* function) {
    QD_VERBOSE_TEXT(RString(function) + "()");
    ErrorPrivate result = change_object(stub, record, orig, templ, strict, false, false, version);
    // An error here means the attributes were not accepted, so the content is not sent. Without
    // content, the attribute change is the whole replace and its warnings are returned as they
    // are.
    if (result.error() || !has_content(content)) return result;
    QD_VERBOSE_TEXT(RString(function) + "(): content given");
    result.add(put_content(stub, content, id, version, function));
    // An earlier error has already returned, so an error found here comes from put_content. Its
    // own reason stays in the result, and the one added below tells the state of the object.
    if (result.error()) {
        // Nothing is undone: the caller must hear that the object now has
        // the new attributes but its old content.
        result.add(makeApiReason(QD_API_CONTENT_NOT_REPLACED,
                                 RString("attributes replaced, content unchanged")));
    }
    return result;
}

ErrorPrivate repl_html(OdStub& stub, const ObjectID& id, const RString& record,
                       const Attributes& orig, const Attributes& templ, bool strict,
                       const RString& base, const RString& language, const ContentPrivate& content,
                       bool htmlAsPlain) {
    QD_VERBOSE_TEXT("repl_html()");
    // Without content there is nothing to parse, and the page is treated like any object whose
    // attributes alone change.
    if (!has_content(content)) {
        QD_VERBOSE_TEXT("repl_html(): no content given");
        return change_object(stub, record, orig, templ, strict, false, false, false);
    }
    QD_VERBOSE_TEXT("repl_html(): content given");
    // Base and language play no part on this path, since only the inserter uses them.
    if (htmlAsPlain) {
        QD_VERBOSE_TEXT("repl_html(): replacing html as is (i.e., plain)");
        return repl_plain(stub, id, record, orig, templ, strict, content);
    }
    NewInsHTML inserter(&stub);
    inserter.setReplaceId(id);
    set_html_base(inserter, base);
    if (!language.isEmpty()) inserter.setLanguage(language);
    ErrorPrivate result;
    // In strict mode the attributes go through change_object first, and a refusal there stops the
    // replace before the page is parsed. Otherwise the inserter gets the template and applies it
    // along with the page, with no separate change_object call.
    if (strict) {
        result.add(change_object(stub, record, orig, templ, true, false, false, false));
        if (result.error()) return result;
        // The page is parsed without the wanted attributes; their Title
        // still stands in for a missing <title>, as it does when the page
        // is inserted.
        set_default_title(inserter, templ, language);
    } else {
        inserter.setAttributes(templ);
    }
    bool ok = false;
    result.add(parse_html(inserter, content, "repl_html", ok));
    return result;
}
