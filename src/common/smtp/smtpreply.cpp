#include "common/smtp/smtpreply.h"

#include <cstdlib>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Parser states.
enum {
    LINE_START = 0,
    ONE_DIGIT = 1,
    TWO_DIGITS = 2,
    THREE_DIGITS = 3,
    MORE_TEXT = 4,  // text of a line that more lines follow
    MORE_CR = 5,
    LAST_TEXT = 6,  // text of the last line
    LAST_CR = 7,
    COMPLETE = 8,
    FAILED = 9
};

}  // namespace

SMTPReply::SMTPReply() : code_(-1), state_(LINE_START), length_(0), tooLong_(false) {}

SMTPReply::SMTPReply(const SMTPReply& other)
    : RefCountedMTSafe(),
      code_(other.code_),
      text_(other.text_),
      state_(other.state_),
      codeText_(other.codeText_),
      length_(other.length_),
      tooLong_(other.tooLong_) {}

void SMTPReply::reset() {
    code_ = -1;
    text_ = RString();
    state_ = LINE_START;
    codeText_ = RString();
    length_ = 0;
    tooLong_ = false;
}

bool SMTPReply::add(char c) {
    // Counted before the byte is kept, so that the text never holds more
    // than the bound, however the bytes are split among lines.
    if (state_ < COMPLETE && c != '\r' && c != '\n' && ++length_ > kMaxLength) {
        tooLong_ = true;
        state_ = FAILED;
        return false;
    }
    switch (state_) {
        case LINE_START:
            if (isDigit(c)) {
                codeText_ = RString(&c, 1);
                state_ = ONE_DIGIT;
            } else {
                state_ = FAILED;
            }
            break;
        case ONE_DIGIT:
        case TWO_DIGITS:
            if (isDigit(c)) {
                codeText_ += c;
                ++state_;
            } else {
                state_ = FAILED;
            }
            break;
        case THREE_DIGITS:
            state_ = (c == ' ') ? LAST_TEXT : (c == '-') ? MORE_TEXT : FAILED;
            break;
        case MORE_TEXT:
        case LAST_TEXT:
            if (c == '\r') {
                state_ = state_ == MORE_TEXT ? MORE_CR : LAST_CR;
            } else if (c == '\n') {
                endLine_();
            } else {
                text_ += c;
            }
            break;
        case MORE_CR:
        case LAST_CR:
            if (c == '\n') {
                endLine_();
            } else {
                state_ = FAILED;
            }
            break;
        default:
            state_ = FAILED;
            break;
    }
    return state_ != FAILED;
}

// A line has ended: after a "-" line the next line starts, after a " "
// line the reply is complete.
void SMTPReply::endLine_() {
    if (state_ == MORE_TEXT || state_ == MORE_CR) {
        text_ += '\n';
        state_ = LINE_START;
    } else {
        code_ = std::atoi(codeText_.c_str());
        state_ = COMPLETE;
    }
}

int SMTPReply::add(const char* data, int count) {
    int accepted = 0;
    for (int i = 0; i < count && state_ != COMPLETE; ++i) {
        if (!add(data[i])) break;
        ++accepted;
    }
    return accepted;
}
