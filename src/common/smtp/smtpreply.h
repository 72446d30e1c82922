#ifndef QD_COMMON_SMTP_SMTPREPLY_H
#define QD_COMMON_SMTP_SMTPREPLY_H

// A (possibly multi-line) SMTP server reply, parsed one byte at a time. The
// code is that of the last line; the text holds the text of every line, the
// lines joined by "\n".

#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class SMTPReply : public virtual RefCountedMTSafe {
  public:
    static constexpr int kComplete = 8;
    static constexpr int kError = 9;

    SMTPReply();
    SMTPReply(const SMTPReply& other);

    void reset();

    // Feeds one byte; false when the reply is malformed.
    bool add(char c);
    // Feeds bytes until the reply is complete, a byte is refused or the
    // count is used up; returns the number of bytes accepted.
    int add(const char* data, int count);

    bool complete() const { return state_ == kComplete; }
    bool failed() const { return state_ == kError; }
    int code() const { return code_; }
    const RString& text() const { return text_; }

  private:
    void endLine_();

    int code_;
    RString text_;
    int state_;
    RString codeText_;
};

typedef SmartPtr<SMTPReply> SMTPReplyPtr;

#endif
