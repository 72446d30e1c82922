/*
 * Hands the tokenizer one character at a time, from a stream or from a held copy of a string, and
 * keeps the queue of events made from them. Both modes share offset_: a string counts up from 0,
 * while a stream starts at -1 and takes its position from tellg() on request. Setting an input
 * leaves the queued events alone.
 */
#include "common/server/documentparser.h"

#include <iostream>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

void DocumentParser::setInput(std::istream& input) {
    stringMode_ = false;
    input_ = &input;
    input_text_ = RString();
    text_ = "";
    offset_ = -1;
    // Measured by seeking to the end and back. A stream that can't tell its position keeps length
    // 0, and reportProgress_() then does nothing.
    const std::streampos start = input.tellg();
    length_ = 0;
    if (start != std::streampos(-1)) {
        input.seekg(0, std::ios::end);
        const std::streampos end = input.tellg();
        if (end != std::streampos(-1)) length_ = static_cast<int>(end);
        input.seekg(start);
    }
}

void DocumentParser::setInput(const RString& text) {
    stringMode_ = true;
    input_ = nullptr;
    input_text_ = text;
    text_ = input_text_.c_str();
    offset_ = 0;
    length_ = text.length();
}

ParserEvent* DocumentParser::getNextEvent() {
    return takeFirstEvent();
}

void DocumentParser::putBackEvent(ParserEvent* event) {
    if (event != nullptr) events_.prepend(event);
}

int DocumentParser::nextEventOffset() {
    if (const ParserEvent* first = static_cast<const ParserEvent*>(events_.first()))
        return first->offset;
    // Goes through the virtual call, so a derived class can make the event here; putting it back
    // returns its ownership to the queue.
    ParserEvent* event = getNextEvent();
    if (event == nullptr) return NO_EVENT_OFFSET;
    putBackEvent(event);
    return event->offset;
}

bool DocumentParser::streamGood_() const {
    return input_->good();
}

bool DocumentParser::streamEof_() const {
    return input_->eof();
}

std::istream* DocumentParser::inputStream() {
    offset_ = -1;
    if (verboseFlag) std::cerr << "StreamFunktion benoetigt synch, siehe Parser" << std::endl;
    return input_;
}

int DocumentParser::getStreamChar() {
    QD_ASSERT(input_->good(), "input_->good()");
    // An unknown offset stays -1, since counting up from it would give a false position.
    if (offset_ >= 0) ++offset_;
    if (progress_ != nullptr) reportProgress_();
    // The end-of-file value arrives as 255 and sets the stream's end state.
    return static_cast<unsigned char>(input_->get());
}

void DocumentParser::synchOffset() {
    QD_ASSERT(input_->good(), "input_->good()");
    const std::streampos position = input_->tellg();
    if (position != std::streampos(-1)) offset_ = static_cast<int>(position);
}

void DocumentParser::reportProgress_() {
    if (length_ <= 0) return;
    const float fraction = static_cast<float>(offset_) / static_cast<float>(length_);
    if (fraction > progress_->get()) progress_->set(fraction, 1);
}
