#ifndef QD_COMMON_SMTP_SMTPSENDER_H
#define QD_COMMON_SMTP_SMTPSENDER_H

// Delivers mail to an SMTP server over a blocking TCP connection: greets the
// server, names the sender and the recipients, transmits header and body
// (every line end as CRLF, dot-stuffed) and reports the server's answer as a
// code and a text.
//
// A greeted connection stays open after send() so that further messages can
// follow; quit() or the destructor ends it. Only the first error since
// construction (or clearError()) is kept. Addresses and header fields that
// hold a CR, LF or NUL are refused before anything is sent, so that no
// caller text can add commands or header lines.
//
// The connect ends after the opening's limit (openingLimitSeconds()), every
// later wait for the server after the shared inactivity limit
// (idleTimeoutSeconds()), and writing to a server that has gone never
// raises SIGPIPE. A reply longer than SMTPReply::kMaxLength ends the
// exchange at once (554), however fast its bytes come.

#include "common/http/httphdr.h"
#include "common/smtp/smtpreply.h"
#include "common/utils/idlesocket.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

class SMTPSender {
  public:
    SMTPSender(const RString& host, int port);
    SMTPSender(const SMTPSender&) = delete;
    SMTPSender& operator=(const SMTPSender&) = delete;
    virtual ~SMTPSender();

    // Splits the list at commas and adds each address, leading white space
    // removed; the set is kept in byte order without duplicates.
    void addRecipients(const RString& list);
    // The same for recipients that no header may name: they receive the
    // message, but a "To" field that send() makes up leaves them out.
    void addBlindRecipients(const RString& list);
    void clearRecipients();
    const SortedArray<RString>& recipients() const { return recipients_; }

    HttpHeader& header() { return header_; }
    const HttpHeader& header() const { return header_; }
    void setHeader(const HttpHeader& header) { header_ = header; }

    const RString& body() const { return body_; }
    void setBody(const RString& body) { body_ = body; }

    // The envelope sender; user@host is filled in by send() when empty.
    const RString& from() const { return from_; }
    void setFrom(const RString& from) { from_ = from; }

    // 250 on success, else the recorded error code.
    int send();
    // Ends a greeted connection; 221 when the server says goodbye, 250 at
    // once when not greeted.
    int quit();

    int errorCode() const { return errorCode_; }
    const RString& errorText() const { return errorText_; }
    void clearError();

  protected:
    bool connect_();
    void disconnect_();
    // The server's next reply, or nil when none could be read: the
    // connection ended or fell silent, or the reply passed
    // SMTPReply::kMaxLength.
    SMTPReplyPtr read_();
    void write_(const RString& text);
    // Records code and text unless an error is already recorded; returns the
    // recorded code.
    int setError_(int code, const RString& text);

  private:
    int fail_(int code, const RString& text);
    int greet_();
    bool inputIsSafe_();
    void addAddresses_(const RString& list, bool blind);
    int command_(int command, const RString& argument, SMTPReplyPtr& reply);
    int connectionClosed_();
    RString message_() const;

    RString from_;
    SortedArray<RString> recipients_;
    SortedArray<RString> visibleRecipients_;  // those a made-up "To" may name
    HttpHeader header_;
    RString body_;
    bool greeted_;
    RString host_;
    int port_;
    IdleLimitSocketPtr socket_;
    int errorCode_;
    RString errorText_;
    bool replyTooLong_;  // the last read_() gave up on a reply too long
};

#endif
