#include "api/cplusplus/private/write_helpers.h"

#include "api/cplusplus/private/author_title.h"
#include "api/cplusplus/private/get_content.h"
#include "api/cplusplus/private/insert.h"
#include "api/cplusplus/private/spool_content.h"
#include "common/communication/oderror.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

namespace write_names {
const RStringConstant TYPE("Type");
const RStringConstant TTYPE("TType");
const RStringConstant DOCUMENT_TYPE("DocumentType");
const RStringConstant MIME_TYPE("MimeType");
const RStringConstant PATH("Path");
const RStringConstant HOST("Host");
const RStringConstant SRC("Src");
const RStringConstant HTML_BASE("HTML_Base");
const RStringConstant DOCUMENT("Document");
const RStringConstant ANCHOR("Anchor");
const RStringConstant USER("User");
const RStringConstant GROUP("Group");
const RStringConstant TANCHOR("TAnchor");
const RStringConstant TEXT("text");
const RStringConstant COLLECTION("collection");
const RStringConstant REMOTE("Remote");
const RStringConstant CGI("CGI");
const RStringConstant API_INSERT("API_INSERT");
}  // namespace write_names

namespace {

// Kinds of documents whose content is stored as sent.
const char* const PLAIN_KINDS[] = {"Program", "Image",      "Movie",  "Sound",
                                   "Scene",   "PostScript", "Generic"};

// Keeps the recorder's errors and warnings for the duration of one parse,
// and leaves it cleared and switched off again whatever happens.
class RecorderScope {
  public:
    RecorderScope() : recorder_(UniversalErrorHandler::instance()) {
        recorder_.clear();
        recorder_.keepErrors = true;
        recorder_.keepWarnings = true;
    }
    ~RecorderScope() {
        recorder_.clear();
        recorder_.keepErrors = false;
        recorder_.keepWarnings = false;
    }
    RecorderScope(const RecorderScope&) = delete;
    RecorderScope& operator=(const RecorderScope&) = delete;

    const UniversalError& all() const { return recorder_.allReasons; }
    bool errors() const { return recorder_.errors.count() > 0; }

  private:
    UniversalErrorHandler& recorder_;
};

}  // namespace

bool is_plain_kind(const RString& documentType) {
    for (const char* kind : PLAIN_KINDS)
        if (documentType == kind) return true;
    return false;
}

ErrorPrivate insert_object(OdStub& stub, const RString& record, const RString& parameters,
                           const char* function, ObjectID& id) {
    ObjectID created;
    if (!stub.InsertObject(record, parameters, created)) {
        QD_VERBOSE_TEXT(RString(function) + "(): OdStub::InsertObject() failed, error was: " +
                        decimal_text(stub.state()));
        return makeNativeError(stub.state());
    }
    id = created;
    return ErrorPrivate();
}

ErrorPrivate document_model(OdStub& stub, Attributes& model, RString& documentType) {
    ErrorPrivate result = author_bug(stub, model);
    result.add(make_title(stub, model));
    if (result.error()) return result;
    if (!model.value(write_names::DOCUMENT_TYPE, documentType))
        result.add(makeApiReason(QD_API_NO_DOCUMENTTYPE));
    return result;
}

ErrorPrivate write_refusal(const RString& why, int code, const RString& quote) {
    QD_VERBOSE_TEXT(why);
    return makeApiError(code, quote);
}

ErrorPrivate put_content(OdStub& stub, const ContentPrivate& content, const ObjectID& id,
                         bool version, const char* function) {
    SpoolerPtr spooler;
    INETAddress endpoint;
    ErrorPrivate result = spool_content(stub, content, spooler, endpoint);
    if (result.error()) {
        // A cache that cannot be reached because the server is lost (its
        // address asked of it, say) says so too: a caller ends its work on
        // that reason, not on the cache's.
        if (isLostServerState(stub.state())) result.add(makeNativeError(stub.state()));
        return result;
    }
    if (!spooler.ok()) {
        // spool_content promises a spooler with every success; without one
        // nothing can be sent, which the caller hears as a failure.
        QD_VERBOSE_TEXT(RString(function) + "(): nil spooler");
        result.add(makeApiReason(6));
        return result;
    }
    spooler->begin();
    const RString host(endpoint.host());
    const bool sent = version ? stub.putVersion(host, endpoint.port(), id, RString())
                              : stub.putDocument(host, endpoint.port(), id, RString());
    // A content that failed as it was sent (a file that shrank, grew or
    // could not be read) says why first: the cache's answer only says that
    // too few bytes came.
    const ContentImplPtr& source = content.impl();
    if (source.ok() && source->error.error()) result.add(source->error);
    if (!sent) {
        QD_VERBOSE_TEXT(RString(function) +
                        "(): OdStub::putDocument() failed, error: " + decimal_text(stub.state()));
        result.add(makeNativeError(stub.state()));
    }
    spooler->end();
    return result;
}

ErrorPrivate parse_html(NewInsHTML& inserter, ContentPrivate content, const char* function,
                        bool& ok) {
    ok = false;
    RString text;
    ErrorPrivate result = eat_content(content, text);
    if (result.error()) return result;
    RecorderScope recorder;
    ok = inserter.parse(text);
    if (ok) {
        // The document is stored: what other code recorded as an error on
        // the way is reported, but does not turn the success into a failure.
        for (const UniversalErrorEntry& reason : recorder.all()) {
            UniversalErrorEntry entry(reason);
            if (entry.type() == UniversalErrorEntry::ERROR) {
                QD_VERBOSE_TEXT(RString(function) +
                                "(): errors were collected though parse() returned ok");
                entry.setType(UniversalErrorEntry::WARNING);
            }
            result.add(entry);
        }
        return result;
    }
    QD_VERBOSE_TEXT(RString(function) + "(): parsing failed");
    result.add(recorder.all());
    if (result.error()) {
        const UniversalErrorEntry& last = result.reasons()[result.reasons().count() - 1];
        QD_VERBOSE_TEXT(RString(function) + "(): an error was recorded (source: " +
                        decimal_text(last.source()) + ", code: " + decimal_text(last.code()) + ")");
    } else {
        QD_VERBOSE_TEXT(RString(function) + "(): have to fake an error");
        result.add(makeApiReason(QD_API_HTML_PARSE_FAILED));
    }
    return result;
}

void set_html_base(NewInsHTML& inserter, const RString& base) {
    // A base that is no URI is recorded by the parser; the links then stay
    // unresolved, as they would against no base at all.
    inserter.setBase(base.isEmpty() ? RString(QD_DEFAULT_HTML_BASE) : base);
}
