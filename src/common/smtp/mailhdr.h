#ifndef QD_COMMON_SMTP_MAILHDR_H
#define QD_COMMON_SMTP_MAILHDR_H

// Names of the usual mail header fields.

#include "common/utils/str.h"

extern const RStringConstant MAIL_BCC;
extern const RStringConstant MAIL_CC;
extern const RStringConstant MAIL_CONTENT_DESCRIPTION;
extern const RStringConstant MAIL_CONTENT_TRANSFER_ENCODING;
extern const RStringConstant MAIL_CONTENT_TYPE;
extern const RStringConstant MAIL_FROM;
extern const RStringConstant MAIL_MIME_VERSION;
extern const RStringConstant MAIL_ORGANIZATION;
extern const RStringConstant MAIL_REPLY_TO;
extern const RStringConstant MAIL_SUBJECT;
extern const RStringConstant MAIL_TO;
extern const RStringConstant MAIL_X_MAILER;

#endif
