#include "common/smtp/mailhdr.h"

const RStringConstant MAIL_BCC("Bcc");
const RStringConstant MAIL_CC("Cc");
const RStringConstant MAIL_CONTENT_DESCRIPTION("Content-Description");
const RStringConstant MAIL_CONTENT_TRANSFER_ENCODING("Content-Transfer-Encoding");
const RStringConstant MAIL_CONTENT_TYPE("Content-Type");
const RStringConstant MAIL_FROM("From");
const RStringConstant MAIL_MIME_VERSION("MIME-Version");
const RStringConstant MAIL_ORGANIZATION("Organization");
const RStringConstant MAIL_REPLY_TO("Reply-To");
const RStringConstant MAIL_SUBJECT("Subject");
const RStringConstant MAIL_TO("To");
const RStringConstant MAIL_X_MAILER("X-Mailer");
