#include "common/smtp/smtprequest.h"

#include "common/utils/qdassert.h"

namespace {

const char* const kCommandTexts[] = {"HELO ", "MAIL FROM:", "RCPT TO:", "DATA",
                                     "RSET",  "NOOP",       "QUIT"};

RString inAngleBrackets(const RString& address) {
    const int open = address.index('<');
    const int close = address.index('>');
    if (open < 0 || close < 0) {
        RString bracketed("<");
        bracketed += address;
        bracketed += '>';
        return bracketed;
    }
    return address.substring(open, close);
}

}  // namespace

void SMTPRequest::set(int command, const RString& argument) {
    command_ = command;
    argument_ = argument;
    if ((command == MAIL || command == RCPT) && argument.length() > 0)
        argument_ = inAngleBrackets(argument);
}

RString SMTPRequest::get() const {
    QD_ASSERT(command_ >= 0, "SMTPRequest::get(): uninitialized");
    QD_ASSERT(command_ <= QUIT, "SMTPRequest::get(): uninitialized");
    RString line(kCommandTexts[command_]);
    line += argument_;
    line += "\r\n";
    return line;
}
