#ifndef QD_COMMON_SMTP_MAILHDR_H
#define QD_COMMON_SMTP_MAILHDR_H

// Names of the usual mail header fields.

#include "common/utils/str.h"

extern const RString MAIL_BCC;
extern const RString MAIL_CC;
extern const RString MAIL_CONTENT_DESCRIPTION;
extern const RString MAIL_CONTENT_TRANSFER_ENCODING;
extern const RString MAIL_CONTENT_TYPE;
extern const RString MAIL_FROM;
extern const RString MAIL_MIME_VERSION;
extern const RString MAIL_ORGANIZATION;
extern const RString MAIL_REPLY_TO;
extern const RString MAIL_SUBJECT;
extern const RString MAIL_TO;
extern const RString MAIL_X_MAILER;

#endif
