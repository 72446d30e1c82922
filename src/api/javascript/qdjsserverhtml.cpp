// QD_API_Server.html: a stored HTML document taken apart for embedding in a
// page of the script's own.

#include <string>

#include "api/cplusplus/public/qd_api.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsblockingcall.h"
#include "api/javascript/qdjsservercall.h"
#include "api/javascript/qdjsvalues.h"
#include "common/server/htmlbody.h"
#include "common/utils/verbose.h"

namespace qdjs_server {

namespace {

constexpr int READ_BLOCK = 4096;

// The four parts of a page, as the result names them.
struct PageParts {
    RString head;
    RString doctype;
    RString body;
    RString bodyAttributes;
};

// Reads the content to its end into text. A read that gives nothing while
// the stream still claims to be good ends the loop too, so a stream that
// stalls cannot spin the script; a result without a stream is an empty
// text. False when the content reports an error; what was read is then of
// no use.
bool readWhole(QD_API_Content content, RString& text, QD_API_Error& error) {
    if (!content.hasStream_()) return true;
    char buffer[READ_BLOCK];
    while (!content.eof() && content.ok()) {
        const int count = content.read(buffer, READ_BLOCK);
        if (count <= 0) break;
        text.append(buffer, count);
    }
    error = content.error();
    return !error.error();
}

PageParts split(const RString& text) {
    HTMLBody page;
    RString upToBodyEnd;
    (void)page.getBody(text, upToBodyEnd);  // a text that ends early keeps what was collected
    PageParts parts{page.head(), page.doctype(), page.body(), page.bodyAttributes()};
    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::server_html()\nhead="
                                      << parts.head << "\nbody=" << parts.body << "\nbodyattrs="
                                      << parts.bodyAttributes << "\ndoctype=" << parts.doctype);
    return parts;
}

bool setText(JSContext* cx, JS::HandleObject result, const char* property, const RString& text) {
    JS::RootedString string(cx, qdjs::newString(cx, text));
    if (!string) return false;
    JS::RootedValue value(cx, JS::StringValue(string));
    return jse::setProperty(cx, result, property, value);
}

// The result: error, then the four parts (empty after a failure).
JSObject* newHtmlResult(const MethodCall& call, const QD_API_Error& error, const PageParts& parts) {
    JS::RootedObject result(call.cx, call.newResult(error));
    if (!result) return nullptr;
    if (!setText(call.cx, result, "head", parts.head) ||
        !setText(call.cx, result, "doctype", parts.doctype) ||
        !setText(call.cx, result, "body", parts.body) ||
        !setText(call.cx, result, "bodyattributes", parts.bodyAttributes))
        return nullptr;
    return result;
}

}  // namespace

bool serverHtml(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS_MaybeGC(cx);
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const MethodCall call{cx, args, "html", false};
    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::server_html()");
    QD_API* api = connectionOf(call);
    if (!api) return false;

    // Only the identifier is read: the content always comes in mode 1.
    QD_API_content_In in;
    JS::RootedObject argument(cx);
    if (call.argumentObject(&argument) != Outcome::READ) return false;
    FieldPlace target;
    target.string = &in.objectIdentifier;
    if (call.read(argument, "objectidentifier", InputKind::REQUIRED_STRING, target) !=
        Outcome::READ)
        return false;

    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::server_html() going to call api");
    QD_API_content_Out out;
    QD_API_Error failure;
    RString text;
    {
        QDJS_BlockingCall blocking;
        out = api->content(in);
        if (out.error.error())
            failure = out.error;
        else
            (void)readWhole(out.content, text, failure);
    }
    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::server_html() going to call api done");

    // A success reports no reasons, so warnings of the transfer stay out.
    const bool failed = failure.error();
    JS::RootedObject result(cx, failed ? newHtmlResult(call, failure, PageParts())
                                       : newHtmlResult(call, QD_API_Error(), split(text)));
    if (!result) return call.resultFailed();
    QD_TRACE("DEB_JS_QDJSSERVER",
             "QDJS_Server::server_html() response created" << (failed ? ", it's an error" : ""));
    args.rval().setObject(*result);
    return true;
}

}  // namespace qdjs_server
