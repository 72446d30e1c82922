#include "common/server/htmljsparser.h"

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

// The C locale's classes, for every byte whatever the process's locale.
bool isBlank(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

}  // namespace

void HTMLJavaScriptParser::reset() {
    QD_TRACE("DEB_JS", "HTMLJavaScriptParser::reset()");
    state_ = HTML;
    line_ = startLine_ = 1;
    text_ = rawTag_ = tag_ = RString();
    previous_ = 0;
    skip_ = doubleQuote_ = singleQuote_ = afterEquals_ = false;
}

void HTMLJavaScriptParser::add(HTMLJavaScriptParserUser* user, const RString& text, int line) {
    QD_ASSERT(user != nullptr, "HTMLJavaScriptParser::add(): user is nil!");
    QD_TRACE("DEB_PARSE", "HTMLJavaScriptParser::add() state:" << int(state_) << ":"
                                                               << int(singleQuote_) << ":"
                                                               << int(doubleQuote_));
    QD_TRACE("DEB_PARSE", "HTMLJavaScriptParser::add()\n[" << text.c_str() << "]");
    if (line > 0) line_ = startLine_ = line;
    // A user may feed the splitter again from inside a piece it receives.
    HTMLJavaScriptParserUser* outer = user_;
    user_ = user;
    const RString bytesHeld = text;  // the caller's text may change meanwhile
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(bytesHeld.c_str());
    for (int i = 0, n = bytesHeld.length(); i < n; ++i) step_(bytes[i]);
    finish_();
    user_ = outer;
}

void HTMLJavaScriptParser::step_(unsigned char c) {
    if (c == '\n') ++line_;
    switch (state_) {
        case HTML:
            return html_(c);
        case TAG_NAME:
            return tagName_(c);
        case SCRIPT:
            return script_(c);
        case SCRIPT_TAG:
            return scriptTag_(c);
        case SERVER_ATTRIBUTE:
            return serverAttribute_(c);
        case SKIPPED_VALUE:
            return skippedValue_(c);
        case SRC_VALUE:
            return srcValue_(c);
        case AFTER_SRC:
            return afterSrc_(c);
        case IN_TAG:
            return inTag_(c);
        case BACKQUOTED:
            return backquoted_(c);
    }
}

void HTMLJavaScriptParser::html_(unsigned char c) {
    if (c == '<') {
        skip_ = false;
        clearTag_();
        state_ = TAG_NAME;
        return;
    }
    if (skip_) {
        // After a server tag its blanks and one line end are dropped.
        if (c == '\n') {
            skip_ = false;
            return;
        }
        if (isBlank(c)) return;
        skip_ = false;
    }
    text_ += char(c);
}

void HTMLJavaScriptParser::tagName_(unsigned char c) {
    if (c == '>') {
        if (tag_ == "server") {
            flush_(PURE_HTML);
            previous_ = 0;
            singleQuote_ = doubleQuote_ = false;
            state_ = SCRIPT;
            return;
        }
        if (tag_ == "/server") error_(1);
        appendRawTag_();
        text_ += '>';
        state_ = HTML;
    } else if (c == '<') {
        appendRawTag_();
        clearTag_();
    } else if (isBlank(c)) {
        if (tag_ == "server") {
            flush_(PURE_HTML);
            clearTag_();
            singleQuote_ = doubleQuote_ = false;
            state_ = SERVER_ATTRIBUTE;
            return;
        }
        appendRawTag_();
        text_ += char(c);
        previous_ = 0;
        singleQuote_ = doubleQuote_ = afterEquals_ = false;
        state_ = IN_TAG;
    } else {
        appendTag_(c);
    }
}

void HTMLJavaScriptParser::script_(unsigned char c) {
    previous_ = c;
    if (c == '<') {
        clearTag_();
        state_ = SCRIPT_TAG;
        return;
    }
    text_ += char(c);
}

void HTMLJavaScriptParser::scriptTag_(unsigned char c) {
    if (c == '<') {
        appendRawTag_();
        clearTag_();
    } else if (c == '>') {
        if (tag_ == "/server") {
            flush_(JAVASCRIPT);
            skip_ = true;
            state_ = HTML;
            return;
        }
        appendRawTag_();
        text_ += '>';
        state_ = SCRIPT;
    } else if (c == '/' || isLetter(c)) {
        appendTag_(c);
    } else {
        appendRawTag_();
        text_ += char(c);
        previous_ = c;
        state_ = SCRIPT;
    }
}

void HTMLJavaScriptParser::serverAttribute_(unsigned char c) {
    if (c == '=') {
        if (tag_ == "src") {
            state_ = SRC_VALUE;
            return;
        }
        error_(2);
        state_ = SKIPPED_VALUE;
    } else if (c == '>') {
        if (!tag_.isEmpty()) error_(2);
        skip_ = true;
        state_ = HTML;
    } else if (isBlank(c)) {
        if (!tag_.isEmpty()) {
            error_(2);
            tag_ = RString();
        }
    } else {
        tag_ += lower(c);
    }
}

void HTMLJavaScriptParser::skippedValue_(unsigned char c) {
    if (c == '>') {
        skip_ = true;
        state_ = HTML;
    } else if (isBlank(c)) {
        tag_ = RString();
        state_ = SERVER_ATTRIBUTE;
    }
}

void HTMLJavaScriptParser::srcValue_(unsigned char c) {
    if (c == '"' || c == '\'') {
        bool& quote = c == '"' ? doubleQuote_ : singleQuote_;
        if (text_.isEmpty()) {
            quote = true;  // the opening quote is not part of the value
        } else if (quote) {
            flush_(INCLUDE);
            tag_ = RString();
            state_ = AFTER_SRC;
        } else {
            text_ += char(c);
        }
    } else if (c == '>') {
        if (quoted_()) error_(5);
        flush_(INCLUDE);
        state_ = HTML;
    } else {
        text_ += char(c);
    }
}

void HTMLJavaScriptParser::afterSrc_(unsigned char c) {
    if (c == '>') {
        skip_ = true;
        state_ = HTML;
        return;
    }
    // Only the first byte after the value is reported.
    if (tag_.isEmpty()) error_(2);
    tag_ += char(c);
}

void HTMLJavaScriptParser::toggleQuotes_(unsigned char c) {
    if (previous_ == '\\') return;
    if (c == '"' && !singleQuote_) doubleQuote_ = !doubleQuote_;
    if (c == '\'' && !doubleQuote_) singleQuote_ = !singleQuote_;
}

void HTMLJavaScriptParser::inTag_(unsigned char c) {
    toggleQuotes_(c);
    if (c == '>') {
        text_ += '>';
        state_ = HTML;
    } else if (c == '<') {
        clearTag_();
        state_ = TAG_NAME;
    } else if (c == '`' && !quoted_()) {
        flush_(PURE_HTML);
        previous_ = 0;
        singleQuote_ = doubleQuote_ = false;
        state_ = BACKQUOTED;
    } else if (isBlank(c) && !quoted_()) {
        text_ += char(c);
        afterEquals_ = false;
    } else if (c == '=' && !quoted_()) {
        text_ += '=';
        afterEquals_ = true;
    } else {
        text_ += char(c);
    }
}

void HTMLJavaScriptParser::backquoted_(unsigned char c) {
    toggleQuotes_(c);
    if (c == '`' && !quoted_()) {
        flush_(afterEquals_ ? TO_VALUE : TO_ATTRIBUTE);
        singleQuote_ = doubleQuote_ = afterEquals_ = false;
        state_ = IN_TAG;
        return;
    }
    text_ += char(c);
    previous_ = c;
}

void HTMLJavaScriptParser::finish_() {
    switch (state_) {
        case HTML:
        case TAG_NAME:
        case IN_TAG:
            // Only a piece handed out moves the start line, so that the lines
            // do not depend on how the page is divided among the calls.
            if (!text_.isEmpty()) flush_(PURE_HTML);
            return;
        case SCRIPT:
        case SCRIPT_TAG:
            return error_(4);
        case SERVER_ATTRIBUTE:
        case SKIPPED_VALUE:
            return error_(2);
        case SRC_VALUE:
        case AFTER_SRC:
            return error_(3);
        case BACKQUOTED:
            return error_(5);
    }
}

void HTMLJavaScriptParser::appendTag_(unsigned char c) {
    rawTag_ += char(c);
    tag_ += lower(c);
}

void HTMLJavaScriptParser::appendRawTag_() {
    text_ += '<';
    text_ += rawTag_;
}

void HTMLJavaScriptParser::clearTag_() {
    rawTag_ = RString();
    tag_ = RString();
}

void HTMLJavaScriptParser::flush_(Piece piece) {
    if (!text_.isEmpty()) {
        switch (piece) {
            case PURE_HTML:
                user_->pureHTML(text_, startLine_);
                break;
            case JAVASCRIPT:
                user_->javascript(text_, startLine_);
                break;
            case TO_ATTRIBUTE:
                user_->javaScriptToAttrib(text_, startLine_);
                break;
            case TO_VALUE:
                user_->javaScriptToValue(text_, startLine_);
                break;
            case INCLUDE:
                user_->include(text_, startLine_);
                break;
        }
        text_ = RString();
    }
    startLine_ = line_;
}

void HTMLJavaScriptParser::error_(int code) {
    user_->parseError(code, line_);
}
