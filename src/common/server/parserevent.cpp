#include "common/server/parserevent.h"

TagEvent::TagEvent(const TagEvent& other)
    : ParserEvent(other.offset), name(other.name), line(other.line) {
    for (int i = 0; i < other.attributeCount(); ++i)
        addAttribute(new TagEventAttribute(*other.attributeAt(i)));
}

const RString& TagEvent::getEndTagPrefix() {
    static const RString prefix("~");
    return prefix;
}

TagEventAttribute* TagEvent::findAttribute(const char* upperName) const {
    for (int i = 0; i < attributeCount(); ++i) {
        TagEventAttribute* attribute = attributeAt(i);
        RString upper(attribute->name);
        upper.toUpper();
        if (upper == upperName) return attribute;
    }
    return nullptr;
}
