#ifndef QD_COMMON_COMMUNICATION_ANCHORRECORDLIST_H
#define QD_COMMON_COMMUNICATION_ANCHORRECORDLIST_H

#include "common/ordale/objectid.h"
#include "common/server/htmlanchor.h"
#include "common/server/textanchor.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/str.h"

// Lists of anchor records (IntrusiveList of TextAnchor or of HtmlAnchor, in
// insertion order): lookups, and a line-oriented text form with a writer
// and a reader that belong together.
//
// Numbers are written as "0x" and eight lower-case hexadecimal digits;
// every line ends in "\n". A text anchor is six lines: id, "s" or "d", the
// attribute text (its hint), start, end, the anchor text (its type). An
// HTML anchor is nine: owner, "s" or "d", name, destination ("R:" or "A:"
// and the URI, or empty when it has none), start, end, attribute text,
// link text (its link type, one line a line), and twenty hyphens. A field
// holding a line feed does not read back as written: the reader takes
// fixed lines.
class AnchorRecordList {
  public:
    static const char* const kSeparator;

    // The first record from the front with that id (owner), or null.
    static TextAnchor* findById(const IntrusiveList& list, ObjectID id);
    static HtmlAnchor* findByObject(const IntrusiveList& list, ObjectID owner);

    // The text forms of all records, front to back.
    static void toText(const IntrusiveList& list, RString& text);
    // Deletes every record of the list, then appends the records read from
    // the start of the text until one cannot be read.
    static void textAnchorsFromText(IntrusiveList& list, const RString& text);
    static void htmlAnchorsFromText(IntrusiveList& list, const RString& text);

    // Appends the record's six lines.
    static void toText(const TextAnchor& anchor, RString& text);
    // Sets text to the record's nine lines.
    static void toText(const HtmlAnchor& anchor, RString& text);
    // One record from position on, which moves past it; null when a line
    // is missing (position then stands after the last complete line).
    static TextAnchor* textAnchorFromText(const RString& text, int& position);
    static HtmlAnchor* htmlAnchorFromText(const RString& text, int& position);
};

#endif
