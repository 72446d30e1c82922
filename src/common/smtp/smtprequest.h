#ifndef QD_COMMON_SMTP_SMTPREQUEST_H
#define QD_COMMON_SMTP_SMTPREQUEST_H

// One SMTP command line.

#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class SMTPRequest : public RefCountedMTSafe {
  public:
    enum Command { HELO = 0, MAIL = 1, RCPT = 2, DATA = 3, RSET = 4, NOOP = 5, QUIT = 6 };

    SMTPRequest() : command_(-1) {}

    // Stores the command and its argument; MAIL and RCPT put a non-empty
    // address into angle brackets (of "Name <addr>" only "<addr>" remains).
    void set(int command, const RString& argument);
    // The command's text, the argument when there is one, and CRLF.
    RString get() const;

    int command() const { return command_; }
    const RString& argument() const { return argument_; }

  private:
    int command_;
    RString argument_;
};

#endif
