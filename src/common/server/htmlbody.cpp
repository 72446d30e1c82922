#include "common/server/htmlbody.h"

#include "common/server/attributetext.h"
#include "common/server/htmltagtable.h"

namespace {

enum Kind { HTML = 0, BODY = 1, DOCTYPE = 8, HEAD = 11, NOFRAMES = 15 };

// The source text without its closing tag ("</BODY>", "</HTML>", "</HEAD>"),
// or nothing when the text is no longer than the tag.
RString cutEndTag(const RString& source) {
    const int kEndTagLength = 7;
    if (source.length() <= kEndTagLength) return RString();
    return RString(source.c_str(), source.length() - kEndTagLength);
}

}  // namespace

HTMLBody::HTMLBody() : parser_(&HTMLTagTable::shared()) {}

bool HTMLBody::getBody(const RString& text, RString& out) {
    parser_.setInput(text);
    while (ParserEvent* event = parser_.getNextEvent()) {
        const bool accepted = handle(*event);
        delete event;
        if (!accepted) return false;
    }
    out = all_;
    return true;
}

void HTMLBody::copyDefault(const TagEvent& event) {
    if (done_) return;
    all_ += event.sourceText;
    if (inBody_) body_ += event.sourceText;
    if (inHead_) head_ += event.sourceText;
}

void HTMLBody::endBody(const TagEvent& event) {
    inBody_ = false;
    const RString kept = cutEndTag(event.sourceText);
    all_ += kept;
    body_ += kept;
    done_ = true;
}

bool HTMLBody::handle(const ParserEvent& parserEvent) {
    if (parserEvent.type() != ParserEvent::TAG) return false;
    const TagEvent& event = static_cast<const TagEvent&>(parserEvent);
    const bool isEnd = event.isEndTag();
    switch (event.kind) {
        case DOCTYPE:
            if (!isEnd && !event.blindText.isEmpty())
                doctype_ = RString("<!DOCTYPE HTML PUBLIC ") + event.blindText;
            copyDefault(event);
            break;
        case HTML:
            if (!isEnd || inNoframes_)
                copyDefault(event);
            else
                endBody(event);
            break;
        case BODY:
            if (!isEnd) {
                copyDefault(event);
                inBody_ = true;
                for (int i = 0; i < event.attributeCount(); ++i) {
                    const TagEventAttribute* attribute = event.attributeAt(i);
                    // Written into another page's BODY tag: the text must
                    // stay inside its attribute.
                    bodyAttributes_ += escapeAttributeText(attribute->name);
                    bodyAttributes_ += "=\"";
                    bodyAttributes_ += escapeAttributeText(attribute->value);
                    bodyAttributes_ += "\" ";
                }
            } else if (inNoframes_) {
                copyDefault(event);
            } else {
                endBody(event);
            }
            break;
        case HEAD:
            if (!isEnd) {
                copyDefault(event);
                inHead_ = true;
            } else {
                inHead_ = false;
                all_ += event.sourceText;
                head_ += cutEndTag(event.sourceText);
            }
            break;
        case NOFRAMES:
            inNoframes_ = !isEnd;
            copyDefault(event);
            break;
        default:
            copyDefault(event);
            break;
    }
    return true;
}
