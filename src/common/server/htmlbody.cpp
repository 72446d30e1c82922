#include "common/server/htmlbody.h"

#include <string_view>

#include "common/server/attributetext.h"
#include "common/server/htmltagtable.h"

namespace {

enum Kind { HTML = 0, BODY = 1, DOCTYPE = 8, HEAD = 11, NOFRAMES = 15 };

// The source text without its closing tag ("</BODY>", "</HTML>", "</HEAD>"),
// or nothing when the text is no longer than the tag.
std::string_view cutEndTag(std::string_view source) {
    const size_t kEndTagLength = 7;
    if (source.size() <= kEndTagLength) return {};
    return source.substr(0, source.size() - kEndTagLength);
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
    append(all_, event.sourceText);
    if (inBody_) append(body_, event.sourceText);
    if (inHead_) append(head_, event.sourceText);
}

void HTMLBody::endBody(const TagEvent& event) {
    if (inNoframes_) {
        copyDefault(event);
        return;
    }
    inBody_ = false;
    const std::string_view kept = cutEndTag(event.sourceText);
    append(all_, kept);
    append(body_, kept);
    done_ = true;
}

bool HTMLBody::handle(const ParserEvent& parserEvent) {
    if (parserEvent.type() != ParserEvent::TAG) return false;
    const TagEvent& event = static_cast<const TagEvent&>(parserEvent);
    const bool isEnd = event.isEndTag();
    switch (event.kind) {
        case DOCTYPE:
            if (!isEnd && !event.blindText.empty()) {
                doctype_ = "<!DOCTYPE HTML PUBLIC ";
                append(doctype_, event.blindText);
            }
            copyDefault(event);
            break;
        case HTML:
            if (isEnd)
                endBody(event);
            else
                copyDefault(event);
            break;
        case BODY:
            if (!isEnd) {
                copyDefault(event);
                inBody_ = true;
                for (int i = 0; i < event.attributeCount(); ++i) {
                    const TagEventAttribute* attribute = event.attributeAt(i);
                    // Written into another page's BODY tag: the text must
                    // stay inside its attribute.
                    bodyAttributes_ += escapeAttributeText(copyOf(attribute->name));
                    bodyAttributes_ += "=\"";
                    bodyAttributes_ += escapeAttributeText(copyOf(attribute->value));
                    bodyAttributes_ += "\" ";
                }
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
                append(all_, event.sourceText);
                append(head_, cutEndTag(event.sourceText));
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
