#ifndef QD_COMMON_SMTP_SMTPREPLY_H
#define QD_COMMON_SMTP_SMTPREPLY_H

// A (possibly multi-line) SMTP server reply, parsed one byte at a time. The
// code is that of the last line; the text holds the text of every line, the
// lines joined by "\n".
//
// A reply longer than kMaxLength bytes (its lines together, line ends not
// counted) is refused as too long: a server that never ends its line, or
// never ends a multi-line reply, cannot fill the memory.

#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class SMTPReply : public RefCountedMTSafe {
  public:
    static constexpr int kComplete = 8;
    static constexpr int kError = 9;
    // RFC 5321 allows 512 bytes a line; this leaves room for any server
    // that stretches it.
    static constexpr int kMaxLength = 64 * 1024;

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
    // The reply failed for passing kMaxLength.
    bool tooLong() const { return tooLong_; }
    int code() const { return code_; }
    const RString& text() const { return text_; }

  private:
    void endLine_();

    int code_;
    RString text_;
    int state_;
    RString codeText_;
    int length_;  // bytes taken so far, line ends not counted
    bool tooLong_;
};

typedef SmartPtr<SMTPReply> SMTPReplyPtr;

#endif
