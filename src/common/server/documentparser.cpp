#include "common/server/documentparser.h"

void DocumentParser::setInput(const RString& text) {
    stringMode_ = true;
    input_ = text;
    offset_ = 0;
    length_ = text.length();
}

ParserEvent* DocumentParser::getNextEvent() {
    return takeFirstEvent();
}

void DocumentParser::putBackEvent(ParserEvent* event) {
    if (event != nullptr) events_.prepend(event);
}

int DocumentParser::readChar() {
    ++offset_;
    if (offset_ > length_) return 0;
    return static_cast<unsigned char>(input_[offset_ - 1]);
}
