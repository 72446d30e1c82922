#include "common/smtp/mailhdr.h"

const RString MAIL_BCC("Bcc");
const RString MAIL_CC("Cc");
const RString MAIL_CONTENT_DESCRIPTION("Content-Description");
const RString MAIL_CONTENT_TRANSFER_ENCODING("Content-Transfer-Encoding");
const RString MAIL_CONTENT_TYPE("Content-Type");
const RString MAIL_FROM("From");
const RString MAIL_MIME_VERSION("MIME-Version");
const RString MAIL_ORGANIZATION("Organization");
const RString MAIL_REPLY_TO("Reply-To");
const RString MAIL_SUBJECT("Subject");
const RString MAIL_TO("To");
const RString MAIL_X_MAILER("X-Mailer");
