#ifndef QD_API_JAVASCRIPT_QDJSMAIL_H
#define QD_API_JAVASCRIPT_QDJSMAIL_H

// The script class "SendMail": one mail message per send() through an SMTP
// server on port 25. The script's own properties make the message: "To",
// "Cc" and "Bcc" name the recipients ("To" and "Cc" also go into the header
// as written, "Bcc" never does), "From" the sender, "Body" the text,
// "Errorsto" and "Replyto" the fields "Errors-To" and "Reply-To", and every
// other property a header field of its own name; "Smtpserver" names the
// server (the default server when empty or absent). A refused or failed
// delivery is a result: send() gives false, errorCode() and errorMessage()
// tell why. The whole dialogue ends after QD_IDLE_TIMEOUT on a silent server.

#include <jsapi.h>

#include <memory>
#include <string>

#include "api/javascript/engine/jsclass.h"
#include "common/utils/str.h"

// The outcome of the last send of a SendMail object: code 0 and no text
// when it succeeded or none was made.
struct QDJS_MailError {
    int code = 0;
    std::string message;
};

class QDJS_Mail : public jse::ScriptClass<QDJS_Mail, QDJS_MailError> {
  public:
    static constexpr const char* name = "SendMail";
    static constexpr const char* missingInstanceText = "not a SendMail object";
    static const JSFunctionSpec methods[];

    // The server that new objects name and that an empty "Smtpserver" means;
    // "localhost" until an embedding program sets another.
    static void setDefaultServer(const RString& server);
    static RString defaultServer();

    static std::unique_ptr<QDJS_MailError> construct(JSContext* cx, const JS::CallArgs& args);
    static bool initialize(JSContext* cx, JS::HandleObject obj, QDJS_MailError& error,
                           const JS::CallArgs& args);

    static bool send(JSContext* cx, const JS::CallArgs& args, QDJS_MailError& error);
    static bool errorCode(JSContext* cx, const JS::CallArgs& args, QDJS_MailError& error);
    static bool errorMessage(JSContext* cx, const JS::CallArgs& args, QDJS_MailError& error);
};

#endif
