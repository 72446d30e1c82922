/*
 * Writes anchor records as lines of text and rebuilds them from such text, and searches lists of
 * them by id. The writers and readers meet only in the order of the lines, so a field added or
 * moved on one side has to change on the other too. Reading runs on a position that each helper
 * advances past one line; the first record that cannot be completed ends the list without an
 * error. Anchors made by the readers are allocated with new and handed to the list or the caller.
 */
#include "common/communication/anchorrecordlist.h"

#include <cstdio>

const char* const AnchorRecordList::kSeparator = "--------------------";

namespace {

void appendNumber(RString& text, uint32_t value) {
    // "0x", eight digits, the line feed and the closing null take 12 bytes, so 16 hold any 32-bit
    // value; 255 becomes "0x000000ff" and a line feed.
    char digits[16];
    snprintf(digits, sizeof digits, "0x%08x\n", value);
    text += digits;
}

void appendLine(RString& text, const RString& line) {
    text += line;
    text += '\n';
}

// The line from position up to the next line feed; false when there is
// none, leaving position alone.
bool readLine(const RString& text, int& position, RString& line) {
    // A tail without a line feed does not count as a line: from "ab\ncd" the first call yields
    // "ab" and moves position to 3, the second returns false and leaves it at 3.
    const int end = text.index(position, '\n');
    if (end < 0) return false;
    line = RString(text.c_str() + position, end - position);
    position = end + 1;
    return true;
}

bool readNumber(const RString& text, int& position, uint32_t& value) {
    RString line;
    if (!readLine(text, position, line)) return false;
    // False means only that the line is missing; what the line holds is left to ObjectID::parse.
    value = ObjectID::parse(line.c_str());
    return true;
}

bool readFlag(const RString& text, int& position, bool& isSource) {
    RString line;
    if (!readLine(text, position, line)) return false;
    // Only the first character counts, and anything but "s", an empty line included, makes a
    // destination.
    isSource = line.length() > 0 && line[0] == 's';
    return true;
}

}  // namespace

TextAnchor* AnchorRecordList::findById(const IntrusiveList& list, ObjectID id) {
    for (IntrusiveListItem* item = list.first(); item; item = item->next()) {
        // The cast is unchecked, so the list must hold nothing but TextAnchor records. Comparing
        // takes a walk over the list, and of several records with one id the front one wins.
        TextAnchor* anchor = static_cast<TextAnchor*>(item);
        if (anchor->anchorId() == id) return anchor;
    }
    return nullptr;
}

HtmlAnchor* AnchorRecordList::findByObject(const IntrusiveList& list, ObjectID owner) {
    for (IntrusiveListItem* item = list.first(); item; item = item->next()) {
        HtmlAnchor* anchor = static_cast<HtmlAnchor*>(item);
        if (anchor->anchorId() == owner) return anchor;
    }
    return nullptr;
}

void AnchorRecordList::toText(const IntrusiveList& list, RString& text) {
    text = RString();
    for (IntrusiveListItem* item = list.first(); item; item = item->next()) {
        // The type is tested per item, so a mixed list is written in its own order and items of
        // other types are left out.
        if (const TextAnchor* textAnchor = dynamic_cast<const TextAnchor*>(item)) {
            toText(*textAnchor, text);
        } else if (const HtmlAnchor* htmlAnchor = dynamic_cast<const HtmlAnchor*>(item)) {
            // The HTML overload clears the text it is given; without this separate record each
            // HTML anchor would wipe out those written before it.
            RString record;
            toText(*htmlAnchor, record);
            text += record;
        }
    }
}

void AnchorRecordList::textAnchorsFromText(IntrusiveList& list, const RString& text) {
    list.deleteAll();
    int position = 0;
    while (TextAnchor* anchor = textAnchorFromText(text, position)) list.append(anchor);
}

void AnchorRecordList::htmlAnchorsFromText(IntrusiveList& list, const RString& text) {
    list.deleteAll();
    int position = 0;
    while (HtmlAnchor* anchor = htmlAnchorFromText(text, position)) list.append(anchor);
}

void AnchorRecordList::toText(const TextAnchor& anchor, RString& text) {
    appendNumber(text, anchor.anchorId());
    appendLine(text, anchor.isSource() ? "s" : "d");
    appendLine(text, anchor.hint());
    // A negative offset is written as its 32-bit pattern, -1 as 0xffffffff; the reader casts back
    // to int.
    appendNumber(text, static_cast<uint32_t>(anchor.start()));
    appendNumber(text, static_cast<uint32_t>(anchor.end()));
    appendLine(text, anchor.type());
}

void AnchorRecordList::toText(const HtmlAnchor& anchor, RString& text) {
    text = RString();
    appendNumber(text, anchor.anchorId());
    appendLine(text, anchor.isSource() ? "s" : "d");
    appendLine(text, anchor.name());
    if (anchor.uri().valid()) {
        appendLine(text,
                   RString(anchor.uri().isRelative() ? "R:" : "A:") + anchor.uri().toString());
    } else {
        appendLine(text, RString());
    }
    appendNumber(text, static_cast<uint32_t>(anchor.start()));
    appendNumber(text, static_cast<uint32_t>(anchor.end()));
    appendLine(text, anchor.attributes());
    appendLine(text, anchor.linkType());
    appendLine(text, kSeparator);
}

TextAnchor* AnchorRecordList::textAnchorFromText(const RString& text, int& position) {
    uint32_t id = 0, start = 0, end = 0;
    bool isSource = false;
    RString attributes, anchorText;
    if (!readNumber(text, position, id) || !readFlag(text, position, isSource) ||
        !readLine(text, position, attributes) || !readNumber(text, position, start) ||
        !readNumber(text, position, end) || !readLine(text, position, anchorText)) {
        return nullptr;
    }
    // The third line returns as the hint and the sixth as the type, mirroring toText. The end is
    // not a constructor argument and is set separately.
    TextAnchor* anchor =
        new TextAnchor(id, isSource ? 1 : 0, attributes, anchorText, static_cast<int>(start));
    anchor->setEnd(static_cast<int>(end));
    return anchor;
}

HtmlAnchor* AnchorRecordList::htmlAnchorFromText(const RString& text, int& position) {
    uint32_t owner = 0, start = 0, end = 0;
    bool isSource = false;
    RString name, destination, attributes;
    if (!readNumber(text, position, owner) || !readFlag(text, position, isSource) ||
        !readLine(text, position, name) || !readLine(text, position, destination) ||
        !readNumber(text, position, start) || !readNumber(text, position, end) ||
        !readLine(text, position, attributes)) {
        return nullptr;
    }
    RString linkText, line;
    for (;;) {
        if (!readLine(text, position, line)) return nullptr;
        if (line == kSeparator) break;
        // Empty lines are dropped because a link text read here already ends in a line feed and
        // the writer adds another. "x" reads back as "x\n", is then written as "x\n\n", and reads
        // as "x\n" again instead of growing.
        if (!line.isEmpty()) appendLine(linkText, line);
    }
    URI uri;
    // Cuts off the "R:" or "A:" mark. When nothing or just ":/" remains, the anchor gets an empty
    // URI.
    const RString target = destination.substring(2);
    if (!target.isEmpty() && target != ":/") {
        uri.load(target);
        // Set after load, so that the stored mark decides whether the address is relative.
        uri.setRelative(destination.startsWith("R:"));
    }
    return new HtmlAnchor(owner, isSource, name, linkText, uri, static_cast<int>(start),
                          static_cast<int>(end), attributes);
}
