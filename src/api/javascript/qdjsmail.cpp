#include "api/javascript/qdjsmail.h"

#include <js/PropertyAndElement.h>

#include <mutex>
#include <vector>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "common/smtp/mailhdr.h"
#include "common/smtp/smtpsender.h"
#include "common/utils/verbose.h"

namespace {

const char kCategory[] = "DEB_JS_MAIL";
const char kServerProperty[] = "Smtpserver";
const int kSmtpPort = 25;
const int kAccepted = 250;

std::mutex defaultServerLock;
RString& defaultServerName() {
    static RString name("localhost");
    return name;
}

RString bytesToRString(const std::string& bytes) {
    return RString(bytes.data(), int(bytes.size()));
}

// The text of the object's property of that name (which may hold any byte);
// false, with nothing pending, when it cannot be read or has no text.
bool propertyText(JSContext* cx, JS::HandleObject obj, const std::string& name, std::string& text) {
    JS::RootedString nameString(cx, jse::newString(cx, name));
    JS::RootedId id(cx);
    JS::RootedValue value(cx);
    if (nameString && JS_StringToId(cx, nameString, &id) &&
        JS_GetPropertyById(cx, obj, id, &value) && jse::valueToBytes(cx, value, text))
        return true;
    JS_ClearPendingException(cx);
    return false;
}

// The server the object names, or the default one; false after reporting a
// value that has no text.
bool serverOf(JSContext* cx, JS::HandleObject obj, RString& server) {
    server = QDJS_Mail::defaultServer();
    JS::RootedValue value(cx);
    if (!jse::getProperty(cx, obj, kServerProperty, &value)) {
        JS_ClearPendingException(cx);
        return true;
    }
    if (value.isUndefined()) return true;
    std::string text;
    if (!jse::valueToBytes(cx, value, text))
        return jse::reportError(cx, "SendMail.send: invalid value of property Smtpserver");
    if (!text.empty()) {
        server = bytesToRString(text);
        QD_TRACE(kCategory, "QDJS_Mail::send(): setting smtphost via property: " << text);
    }
    return true;
}

// What one property of the script makes of the message.
void takeProperty(SMTPSender& sender, const std::string& name, const RString& text) {
    QD_TRACE(kCategory, "Handling property: " << name << " = " << text.c_str());
    HeaderFields& fields = sender.header().fields();
    if (name == "To" || name == "Cc") {
        sender.addRecipients(text);
        fields.add(bytesToRString(name), text);
    } else if (name == "Bcc") {
        sender.addBlindRecipients(text);
    } else if (name == "From") {
        sender.setFrom(text);
        fields.set(MAIL_FROM, text);
    } else if (name == "Body") {
        sender.setBody(text);
    } else if (name == "Errorsto") {
        fields.add("Errors-To", text);
    } else if (name == "Replyto") {
        fields.add(MAIL_REPLY_TO, text);
    } else {
        fields.add(bytesToRString(name), text);
    }
}

}  // namespace

const JSFunctionSpec QDJS_Mail::methods[] = {
    JS_FN("send", method<&send>, 0, 0),
    JS_FN("errorCode", method<&errorCode>, 0, 0),
    JS_FN("errorMessage", method<&errorMessage>, 0, 0),
    JS_FS_END,
};

void QDJS_Mail::setDefaultServer(const RString& server) {
    std::lock_guard<std::mutex> guard(defaultServerLock);
    defaultServerName() = server;
}

RString QDJS_Mail::defaultServer() {
    std::lock_guard<std::mutex> guard(defaultServerLock);
    return defaultServerName();
}

std::unique_ptr<QDJS_MailError> QDJS_Mail::construct(JSContext* cx, const JS::CallArgs& call) {
    QD_TRACE(kCategory, "QDJS_Mail::mail_constructor()");
    jse::NativeArgs args(cx, call, "SendMail.constructor");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return nullptr;
    return std::make_unique<QDJS_MailError>();
}

bool QDJS_Mail::initialize(JSContext* cx, JS::HandleObject obj, QDJS_MailError&,
                           const JS::CallArgs&) {
    const RString server = defaultServer();
    JS::RootedString text(cx, jse::newString(cx, server.c_str(), size_t(server.length())));
    if (!text) return false;
    JS::RootedValue value(cx, JS::StringValue(text));
    return jse::setProperty(cx, obj, kServerProperty, value);
}

bool QDJS_Mail::send(JSContext* cx, const JS::CallArgs& call, QDJS_MailError& error) {
    QD_TRACE(kCategory, "QDJS_Mail::send()");
    jse::NativeArgs args(cx, call, "SendMail.send");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return false;
    // Each send tells of its own failure only.
    error = QDJS_MailError();

    JS::RootedObject self(cx, &call.thisv().toObject());
    RString server;
    if (!serverOf(cx, self, server)) return false;
    std::vector<std::string> names;
    if (!jse::propertyNames(cx, self, names)) return false;

    SMTPSender sender(server, kSmtpPort);
    for (const std::string& name : names) {
        std::string text;
        if (name == kServerProperty || !propertyText(cx, self, name, text)) continue;
        takeProperty(sender, name, bytesToRString(text));
    }
    const int result = sender.send();
    QD_TRACE(kCategory, "QDJS_Mail::send(): rv = " << result);
    if (result != kAccepted) {
        error.code = sender.errorCode();
        error.message.assign(sender.errorText().c_str(), size_t(sender.errorText().length()));
        QD_TRACE(kCategory, "Error: " << error.message);
    }
    call.rval().setBoolean(result == kAccepted);
    return true;
}

bool QDJS_Mail::errorCode(JSContext* cx, const JS::CallArgs& call, QDJS_MailError& error) {
    QD_TRACE(kCategory, "QDJS_Mail::errorCode()");
    jse::NativeArgs args(cx, call, "SendMail.errorCode");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return false;
    call.rval().setInt32(error.code);
    return true;
}

bool QDJS_Mail::errorMessage(JSContext* cx, const JS::CallArgs& call, QDJS_MailError& error) {
    QD_TRACE(kCategory, "QDJS_Mail::errorMessage()");
    jse::NativeArgs args(cx, call, "SendMail.errorMessage");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return false;
    return args.returnBytes(error.message);
}
