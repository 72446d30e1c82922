/*
 * Inserts a new version of a document and replaces the attributes and content of a stored one.
 * Both operations descend through three levels: the _obj functions check attribute names and the
 * object type, the _doc functions accept only plain content, and the _plain functions do the work
 * on the server. An insert first creates the version and then sends its content to the new id,
 * deleting the version again if that fails. A replacement goes through the same helper for
 * attributes and content at once.
 */
#include "api/cplusplus/private/version_insert.h"

#include "api/cplusplus/private/author_title.h"
#include "api/cplusplus/private/change_object.h"
#include "api/cplusplus/private/insert.h"
#include "api/cplusplus/private/replace.h"
#include "api/cplusplus/private/write_helpers.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

using namespace write_names;

// Each step adds its reasons to one result, which is tested before the next step, so a refused
// type or name returns before any version is created. The template is copied because it is const
// and the helpers work on the model.
ErrorPrivate ins_version_obj(OdStub& stub, const Attributes& templ, const Attributes& parameters,
                             const ObjectID& document, int major, int minor, const RString& comment,
                             const ContentPrivate& content, bool plain, ObjectID& newId) {
    ErrorPrivate result = check_attribute_names(templ, parameters);
    if (result.error()) return result;
    Attributes model(templ);
    RString type;
    if (!model.value(TYPE, type)) return makeApiError(QD_API_VERSION_NOT_A_DOCUMENT);
    result.add(author_bug(stub, model));
    if (result.error()) return result;
    if (type != DOCUMENT) {
        result.add(makeApiReason(QD_API_VERSION_NOT_A_DOCUMENT));
        return result;
    }
    result.add(ins_version_doc(stub, model, parameters, document, major, minor, comment,
                               parameters.value(HTML_BASE), content, plain, newId));
    return result;
}

// Ignores the base it is given, since only plain content gets past the first test. Types that
// document_model() reports as collection, remote or CGI are refused before the insert.
ErrorPrivate ins_version_doc(OdStub& stub, const Attributes& templ, const Attributes& parameters,
                             const ObjectID& document, int major, int minor, const RString& comment,
                             const RString&, const ContentPrivate& content, bool plain,
                             ObjectID& newId) {
    if (!plain)
        return makeApiError(QD_API_INSERT_UNSUPPORTED, RString("insertVersion() with  not plain"));
    Attributes model(templ);
    RString type;
    ErrorPrivate result = document_model(stub, model, type);
    if (result.error()) return result;
    if (type == COLLECTION || type == REMOTE || type == CGI) {
        result.add(makeApiReason(QD_API_VERSION_NOT_A_DOCUMENT));
        return result;
    }
    result.add(ins_version_plain(stub, model, parameters, document, major, minor, comment, content,
                                 newId));
    return result;
}

// Creates the version, then fills it. newId is written only when both steps succeed, so after an
// error the caller's value is unchanged.
ErrorPrivate ins_version_plain(OdStub& stub, const Attributes& templ, const Attributes& parameters,
                               const ObjectID& document, int major, int minor,
                               const RString& comment, const ContentPrivate& content,
                               ObjectID& newId) {
    QD_VERBOSE_TEXT("ins_version_plain()");
    // Tested before the server is asked for anything, so an empty content never creates a version
    // that would have to be removed.
    if (!has_content(content) || content.length() == 0)
        return makeApiError(QD_API_VERSION_NO_CONTENT, document.string());
    // A comment with a line break would add record lines of its own.
    RString oneLine(comment);
    // Each character is replaced on its own, so "a\r\nb" becomes "a", two spaces and "b".
    oneLine.replace('\n', ' ');
    oneLine.replace('\r', ' ');
    Attributes model(templ);
    model.set(PATH, API_INSERT);
    RString parameterRecord = parameters.toRecord();
    // An empty comment adds no line to the record at all.
    if (!oneLine.isEmpty()) parameterRecord += "QD_VersionComment=" + oneLine + "\n";
    ObjectID created;
    if (!stub.insertVersion(document, major, minor, model.toRecord(), parameterRecord, created)) {
        QD_VERBOSE_TEXT("ins_plain(): OdStub::InsertObject() failed, error: " +
                        decimal_text(stub.state()));
        return makeNativeError(stub.state());
    }
    ErrorPrivate result = put_content(stub, content, created, true, "ins_plain");
    if (!result.error()) {
        newId = created;
        return result;
    }
    // No version without its content stays behind.
    ObjectID deleted;
    // Whatever the deletion gives, the caller receives the error from put_content(), which is the
    // cause; trouble while deleting is only traced.
    if (!stub.deleteVersion(document, major, minor, deleted)) {
        QD_VERBOSE_TEXT("ins_version_plain(): OdStub::deleteVersion() failed, error: " +
                        decimal_text(stub.state()));
    } else if (deleted != created) {
        // The deletion names the document and version numbers, not the new id, so the id it
        // reports is compared with the one created above.
        QD_VERBOSE_TEXT("ins_version_plain(): OdStub::deleteVersion() deleted " + deleted.string() +
                        " instead of " + created.string());
    }
    return result;
}

ErrorPrivate repl_version_obj(OdStub& stub, const ObjectID& id, const RString& record,
                              const Attributes& templ, bool strict, const RString& base,
                              const ContentPrivate& content, bool plain) {
    QD_VERBOSE_TEXT("repl_version_obj()");
    ErrorPrivate refused = check_attribute_names(templ);
    if (refused.error()) return refused;
    const Attributes orig = Attributes::parse(record);
    RString stored;
    if (!orig.value(TYPE, stored)) return makeApiError(QD_API_VERSION_STORED_NOT_DOCUMENT);
    // A type in the template is optional but must equal the stored one. This test precedes the
    // document test, so a stored collection with a template that says document gives
    // QD_API_TYPE_CHANGED, while the same object with no type in the template gives
    // QD_API_VERSION_STORED_NOT_DOCUMENT.
    RString wanted;
    if (templ.value(TYPE, wanted) && wanted != stored) return makeApiError(QD_API_TYPE_CHANGED);
    if (stored != DOCUMENT) return makeApiError(QD_API_VERSION_STORED_NOT_DOCUMENT);
    // The record travels on both as text and parsed, so the levels below need not parse it again.
    return repl_version_doc(stub, id, record, orig, templ, strict, base, content, plain);
}

ErrorPrivate repl_version_doc(OdStub& stub, const ObjectID& id, const RString& record,
                              const Attributes& orig, const Attributes& templ, bool strict,
                              const RString&, const ContentPrivate& content, bool plain) {
    QD_VERBOSE_TEXT("repl_version_doc()");
    if (!plain)
        return makeApiError(QD_API_INSERT_UNSUPPORTED, RString("replaceVersion() with not plain"));
    return repl_version_plain(stub, id, record, orig, templ, strict, content);
}

// Unlike an insert, this creates no version, so there is none to delete here on failure; the
// helper's result is returned as it is.
ErrorPrivate repl_version_plain(OdStub& stub, const ObjectID& id, const RString& record,
                                const Attributes& orig, const Attributes& templ, bool strict,
                                const ContentPrivate& content) {
    return replace_attributes_and_content(stub, id, record, orig, templ, strict, content, true,
                                          "repl_version_plain");
}
