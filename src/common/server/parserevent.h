#ifndef QD_COMMON_SERVER_PARSEREVENT_H
#define QD_COMMON_SERVER_PARSEREVENT_H

#include <cstddef>
#include <utility>

#include "common/utils/intrusivelist.h"
#include "common/utils/str.h"

class AttrInfoArray;

// The events that the HTML tokenizer hands to its consumers. Each consumer
// owns the events it takes and deletes them after handling.
class ParserEvent : public IntrusiveListItem {
  public:
    enum Type { TEXT = 0, ERROR = 1, TAG = 2 };

    explicit ParserEvent(int offset = 0) : offset(offset) {}
    virtual int type() const = 0;

    int offset;  // document offset at which the event begins
};

// Declared for completeness; the tokenizer never makes one.
class TextEvent : public ParserEvent {
  public:
    TextEvent(int offset, const RString& text) : ParserEvent(offset), text(text) {}
    int type() const override { return TEXT; }

    RString text;
};

// The input ended inside a quoted attribute value.
class ErrorEvent : public ParserEvent {
  public:
    ErrorEvent(int offset, const void* source, int column, int line, const char* what,
               const char* detail)
        : ParserEvent(offset),
          source(source),
          column(column),
          line(line),
          what(what),
          detail(detail) {}
    int type() const override { return ERROR; }

    const void* source;
    int column;
    int line;
    RString what;
    RString detail;
};

class TagEventAttribute : public IntrusiveListItem {
  public:
    // A page makes and drops one of these per attribute: blocks are reused.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    TagEventAttribute(const char* name, const char* value) : name(name), value(value) {}
    TagEventAttribute(const RString& name, const RString& value) : name(name), value(value) {}
    TagEventAttribute(RString&& name, RString&& value)
        : name(std::move(name)), value(std::move(value)) {}
    TagEventAttribute(const TagEventAttribute& other)
        : IntrusiveListItem(), name(other.name), value(other.value) {}

    RString name;
    RString value;
};

// A start tag, an end tag (name prefixed with "~"), a comment ("!--") or the
// end of the input ("IGNORED"), with the raw document text that led to it.
class TagEvent : public ParserEvent {
  public:
    // A page makes and drops one of these per tag: blocks are reused.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    TagEvent() = default;
    TagEvent(int offset, const char* name, int line)
        : ParserEvent(offset), name(name), line(line) {}
    TagEvent(int offset, const RString& name, int line)
        : ParserEvent(offset), name(name), line(line) {}
    TagEvent(const TagEvent& other);
    TagEvent& operator=(const TagEvent&) = delete;

    int type() const override { return TAG; }

    static const RString& getEndTagPrefix();
    static char endTagPrefixChar() { return '~'; }
    bool isEndTag() const { return !name.isEmpty() && name[0] == endTagPrefixChar(); }

    // The event owns the item.
    void addAttribute(TagEventAttribute* attribute) { attributes.append(attribute); }
    int attributeCount() const { return attributes.count(); }
    TagEventAttribute* attributeAt(int index) const {
        return static_cast<TagEventAttribute*>(attributes.at(index));
    }
    // Compares the upper-cased stored names with upperName as given.
    TagEventAttribute* findAttribute(const char* upperName) const;

    IntrusiveList attributes;
    RString name;
    RString text;        // raw text read since the previous event
    RString sourceText;  // text followed by the tag's attribute or comment text
    int line = 0;
    RString blindText;  // the tag text that is kept, without captured attributes
    const AttrInfoArray* attrInfos = nullptr;
    bool keepTag = false;
    int kind = 0;
};

#endif
