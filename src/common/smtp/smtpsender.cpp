#include "common/smtp/smtpsender.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/smtp/mailhdr.h"
#include "common/smtp/smtprequest.h"
#include "common/utils/environ.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char kDefaultMailer[] = "DO-Dovu 1.0";
const char kFieldSep[] = ": ";
const char kFieldEnd[] = "\r\n";
const char kEndOfData[] = "\r\n.\r\n";
// The "To" field of a message whose every recipient is blind.
const char kUndisclosedRecipients[] = "undisclosed-recipients:;";
const int kReadPiece = 512;
const char kNotResponding[] = "SMTP server not responding";
const char kConnectionClosed[] = "Connection closed";

// The error of a reply past the parser's bound; it names the bound.
RString replyTooLongText() {
    char text[64];
    std::snprintf(text, sizeof text, "SMTP server's reply is too long (over %d bytes)",
                  SMTPReply::kMaxLength);
    return RString(text);
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What makes a text unfit for a command line or a header line: a line break
// would start a new one, a NUL ends it early for many servers. Null when the
// text is fit.
const char* unsafeCharacter(const RString& text) {
    if (text.index('\r') >= 0 || text.index('\n') >= 0) return "Line break";
    if (text.index('\0') >= 0) return "NUL";
    return nullptr;
}

// Sends every line end as CRLF and doubles a '.' at the start of every line,
// so that no line of the message can end the data. A server splits lines
// and removes the added dot only at CRLF: a bare LF would leave the doubled
// dot in the stored message (and RFC 5321 forbids bare LFs). Text already in
// CRLF goes out unchanged apart from the dots; a lone CR is not a line end
// and passes through.
RString wireText(const RString& message) {
    const char* text = message.c_str();
    const int length = message.length();
    std::string out;
    out.reserve(static_cast<size_t>(length) + static_cast<size_t>(length) / 16 + 16);
    bool lineStart = true;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (lineStart && c == '.') out += '.';
        if (c == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += c;
        lineStart = (c == '\n');
    }
    return RString(out.data(), static_cast<int>(out.size()));
}

}  // namespace

SMTPSender::SMTPSender(const RString& host, int port)
    : greeted_(false), host_(host), port_(port), errorCode_(0), replyTooLong_(false) {}

SMTPSender::~SMTPSender() {
    if (greeted_) quit();
    if (socket_.ok()) disconnect_();
}

void SMTPSender::addRecipients(const RString& list) {
    addAddresses_(list, false);
}

void SMTPSender::addBlindRecipients(const RString& list) {
    addAddresses_(list, true);
}

void SMTPSender::clearRecipients() {
    recipients_.clear();
    visibleRecipients_.clear();
}

void SMTPSender::addAddresses_(const RString& list, bool blind) {
    int pos = 0;
    const int length = list.length();
    while (pos < length) {
        while (pos < length && list[pos] == ',') ++pos;
        if (pos >= length) break;
        int end = list.index(pos, ',');
        if (end < 0) end = length;
        int start = pos;
        while (start < end && isWhiteSpace(list[start])) ++start;
        const RString address = list.substring(start, end - 1);
        recipients_.insert(address);
        if (!blind) visibleRecipients_.insert(address);
        pos = end;
    }
}

void SMTPSender::clearError() {
    errorCode_ = 0;
    errorText_ = RString();
}

int SMTPSender::setError_(int code, const RString& text) {
    if (errorCode_ == 0) {
        errorCode_ = code;
        errorText_ = text;
    }
    return errorCode_;
}

bool SMTPSender::connect_() {
    if (verboseFlag) {
        std::fprintf(stderr, "SMTPSender::connect_(): %s, %d\n", host_.c_str(), port_);
        std::fflush(stderr);
    }
    if (socket_.ok()) disconnect_();
    // A NUL would cut the name short and reach another host.
    if (host_.index('\0') >= 0) return false;
    socket_ = new IdleLimitSocket(host_.c_str(), port_);
    if (!socket_->valid()) {
        socket_ = nullptr;
        return false;
    }
    return true;
}

void SMTPSender::disconnect_() {
    if (verboseFlag) {
        std::fprintf(stderr, "SMTPSender::disconnect_()\n");
        std::fflush(stderr);
    }
    if (socket_.ok() && socket_->valid()) socket_->close();
    socket_ = nullptr;
    greeted_ = false;
}

SMTPReplyPtr SMTPSender::read_() {
    QD_ASSERT(socket_.ok(), "SMTPSender::read_(): no connection");
    replyTooLong_ = false;
    SMTPReplyPtr reply(new SMTPReply());
    char piece[kReadPiece];
    while (!reply->complete() && !reply->failed()) {
        const int got = socket_->read(piece, kReadPiece);
        if (got <= 0) {
            if (verboseFlag) {
                std::fprintf(stderr, "SMTPReply::read_: eof\n");
                std::fflush(stderr);
            }
            return SMTPReplyPtr();
        }
        // Bytes after the end of the reply are dropped: the server speaks
        // only when spoken to.
        reply->add(piece, got);
    }
    if (reply->tooLong()) {
        // The rest of the reply is not read: the connection is lost for
        // further commands.
        if (verboseFlag) {
            std::fprintf(stderr, "SMTPReply::read_: reply too long\n");
            std::fflush(stderr);
        }
        replyTooLong_ = true;
        return SMTPReplyPtr();
    }
    if (verboseFlag) {
        std::fprintf(stderr, "SMTPReply::read_: \"%d %s\"\n", reply->code(), reply->text().c_str());
        std::fflush(stderr);
    }
    return reply;
}

void SMTPSender::write_(const RString& text) {
    QD_ASSERT(socket_.ok(), "SMTPSender::write_(): no connection");
    if (verboseFlag) {
        std::fprintf(stderr, "SMTPSender::write: %d bytes\n", text.length());
        std::fflush(stderr);
    }
    // A failed write shows as the missing reply that follows.
    socket_->write(text.c_str(), text.length());
}

// Records a failure of the message in hand. The returned code is the one
// recorded, unless that reads as success (a 250 an earlier quit() kept).
int SMTPSender::fail_(int code, const RString& text) {
    const int recorded = setError_(code, text);
    return recorded == 250 ? code : recorded;
}

// The server went away, fell silent or sent a reply too long to read: the
// connection cannot be used again.
int SMTPSender::connectionClosed_() {
    const bool silent = socket_.ok() && socket_->error() == ETIMEDOUT;
    const RString why = replyTooLong_ ? replyTooLongText()
                        : silent      ? RString(kNotResponding)
                                      : RString(kConnectionClosed);
    disconnect_();
    return fail_(554, why);
}

// Sends one command and reads its reply; 0 when a reply came, else the
// recorded error.
int SMTPSender::command_(int command, const RString& argument, SMTPReplyPtr& reply) {
    SMTPRequest request;
    request.set(command, argument);
    write_(request.get());
    reply = read_();
    return reply.ok() ? 0 : connectionClosed_();
}

int SMTPSender::greet_() {
    if (greeted_) return 250;
    if (!connect_()) return fail_(554, "Could not connect to SMTP server");

    SMTPReplyPtr reply = read_();
    if (!reply.ok()) return connectionClosed_();
    if (reply->code() != 220) return fail_(reply->code(), reply->text());

    RString localName;
    if (!Environ::hostName(Environ::hostAddress(), localName)) localName = Environ::hostName();
    if (int failed = command_(SMTPRequest::HELO, localName, reply)) return failed;
    greeted_ = (reply->code() == 250);
    return greeted_ ? 250 : fail_(reply->code(), reply->text());
}

// Refuses line breaks and NULs in the envelope addresses and the header
// fields, and a colon in a field name: they would let the text of an address
// or a field add commands or header lines.
bool SMTPSender::inputIsSafe_() {
    const char* unsafe = unsafeCharacter(from_);
    for (int i = 0; !unsafe && i < recipients_.count(); ++i)
        unsafe = unsafeCharacter(recipients_[i]);
    if (unsafe) {
        fail_(554, RString(unsafe) + " in address");
        return false;
    }
    const HeaderFields& fields = header_.fields();
    for (int i = 0; !unsafe && i < fields.count(); ++i) {
        const HeaderField& field = fields[i];
        unsafe = unsafeCharacter(field.name());
        if (!unsafe && field.name().index(':') >= 0) unsafe = "Colon";
        for (int v = 0; !unsafe && v < field.values().count(); ++v)
            unsafe = unsafeCharacter(field.values()[v]);
    }
    if (unsafe) {
        fail_(554, RString(unsafe) + " in header field");
        return false;
    }
    return true;
}

RString SMTPSender::message_() const {
    RString message = header_.fields().all(kFieldSep, kFieldEnd, RString());
    if (message.length() > 0) message += "\r\n";
    message += body_;
    return wireText(message);
}

int SMTPSender::send() {
    if (recipients_.count() == 0) return fail_(554, "No recipients specified");

    if (from_.length() == 0) {
        from_ = Environ::userName();
        from_ += '@';
        from_ += Environ::hostName();
    }
    HeaderFields& fields = header_.fields();
    if (fields.get(MAIL_X_MAILER).length() == 0) fields.set(MAIL_X_MAILER, kDefaultMailer);
    if (fields.get(MAIL_TO).length() == 0) {
        RString to;
        for (int i = 0; i < visibleRecipients_.count(); ++i) {
            if (i > 0) to += ", ";
            to += visibleRecipients_[i];
        }
        fields.set(MAIL_TO, to.isEmpty() ? RString(kUndisclosedRecipients) : to);
    }
    if (!inputIsSafe_()) return fail_(554, RString());

    const int greeting = greet_();
    if (greeting != 250) return greeting;

    SMTPReplyPtr reply;
    if (int failed = command_(SMTPRequest::MAIL, from_, reply)) return failed;
    if (reply->code() != 250) return fail_(reply->code(), reply->text());

    int accepted = 0;
    for (int i = 0; i < recipients_.count(); ++i) {
        if (int failed = command_(SMTPRequest::RCPT, recipients_[i], reply)) return failed;
        if (reply->code() == 250) {
            ++accepted;
        } else {
            fail_(reply->code(), reply->text());
        }
    }
    if (accepted == 0) return fail_(554, "No valid recipients specified");

    if (int failed = command_(SMTPRequest::DATA, RString(), reply)) return failed;
    if (reply->code() != 354) return fail_(reply->code(), reply->text());

    write_(message_());
    write_(kEndOfData);
    reply = read_();
    if (!reply.ok()) return connectionClosed_();
    if (reply->code() != 250) return fail_(reply->code(), reply->text());
    return 250;
}

int SMTPSender::quit() {
    if (!greeted_) return 250;
    SMTPReplyPtr reply;
    if (int failed = command_(SMTPRequest::QUIT, RString(), reply)) return failed;
    disconnect_();
    if (reply->code() == 221) return 221;
    return setError_(reply->code(), reply->text());
}
