/*
 * Builds HTML from a stored text, its record and its anchor tags, and works out image map areas
 * and image sizes. repairAnchorNesting takes a sorted tag list apart and rebuilds it so that tags
 * at one position nest. mergeAnchoredText and mergePlainText splice a sorted list into the text
 * through the same routine, and the first also moves the offset at which the body begins.
 * writeHTMLPage splits the text at such an offset between head and body and writes the record's
 * values through the escaping helpers. No state is kept between calls; tags are owned by the list
 * that holds them.
 */
#include "common/communication/htmlassembly.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "common/communication/anchortag.h"
#include "common/ordale/objectid.h"
#include "common/ordale/objrecord.h"
#include "common/server/mimeguesser.h"
#include "common/utils/buffer.h"
#include "common/utils/htmlescape.h"
#include "common/utils/str.h"

// Leading "=" signs are skipped and the first one after them divides: "==Author=x=y" gives name
// "Author" and content "x=y". Without a divider the whole rest is the name and hasEquals is false.
// A value that is empty or consists of "=" signs returns false and leaves name and content as they
// were.
bool splitNameContent(const RString& value, RString& name, RString& content, bool& hasEquals) {
    int start = 0;
    while (start < value.length() && value[start] == '=') ++start;
    int end = value.index(start, '=');
    hasEquals = end >= 0;
    if (end < 0) end = value.length();
    if (end == start) return false;
    name = RString(value.c_str() + start, end - start);
    content = hasEquals ? value.substring(end + 1) : RString();
    return true;
}

// Values whose name is not plain are dropped here rather than quoted, because bodyTag writes the
// names bare.
Array<NamedValue> plainNamedValues(const RString& record, const char* key) {
    SortedArray<RString> values;
    findAllValues(record, RString(key), values);
    Array<NamedValue> out;
    for (const RString& value : values) {
        NamedValue split;
        if (splitNameContent(value, split.name, split.content, split.hasEquals) &&
            isPlainAttributeName(split.name))
            out.append(split);
    }
    return out;
}

bool recordHasKey(const RString& record, const char* key) {
    RString value;
    return findValue(record, RString(key), value);
}

RString pageLocalGlobalId(const RString& record) {
    // The blank inside the id becomes "_", so "0x1 0x2" gives "0x1_0x2", a name without blanks.
    return recordValue(record, "GOid=").replace(' ', '_');
}

namespace {

// Compared by range and not with isalpha, whose answer depends on the locale and whose argument
// must not be a negative char.
bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAsciiHexDigit(char c) {
    return isAsciiDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether the "&" at `at` begins a well-formed character reference: a name
// of ASCII letters and digits that starts with a letter, "#" and decimal
// digits, or "#x" / "#X" and hex digits, each closed by ";".
bool beginsReference(const RString& value, int at) {
    const char* text = value.c_str();
    const int end = value.length();
    int i = at + 1;
    int first = i;
    // The form of the reference picks the test for its characters: letters and digits for a name,
    // decimal digits after "#", hex digits after "#x". The loop below then serves the three forms
    // alike.
    bool (*allowed)(char) = nullptr;
    if (i < end && text[i] == '#') {
        ++i;
        if (i < end && (text[i] == 'x' || text[i] == 'X')) {
            ++i;
            allowed = isAsciiHexDigit;
        } else {
            allowed = isAsciiDigit;
        }
        first = i;
    } else {
        if (i >= end || !isAsciiLetter(text[i])) return false;
        allowed = [](char c) { return isAsciiLetter(c) || isAsciiDigit(c); };
    }
    while (i < end && allowed(text[i])) ++i;
    // first marks where the name or the digits begin, so i > first rejects "&#;" and "&#x;", which
    // have none. "&copy 1" fails because a blank and not ";" ends the name.
    return i > first && i < end && text[i] == ';';
}

}  // namespace

// The result is meant to stand between double quotes, so the quote itself has to be replaced. In
// "a & b &lt; c" the first "&" is escaped and the second stays, since it begins a reference. ">"
// is left as it is.
RString escapeAttributeValue(const RString& value) {
    RString out;
    for (int i = 0; i < value.length(); ++i) {
        const char c = value[i];
        if (c == '"') {
            out += "&quot;";
        } else if (c == '&') {
            // Stored values keep the references written in the source page;
            // escaping those again would show them as text.
            out += beginsReference(value, i) ? "&" : "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else {
            out += c;
        }
    }
    return out;
}

// In an address the quote is percent-encoded, so that it cannot end the attribute; other
// characters, "&" included, pass unchanged.
RString addressAttributeValue(const RString& address) {
    if (address.index('"') < 0) return address;
    RString out;
    for (int i = 0; i < address.length(); ++i) {
        if (address[i] == '"') {
            out += "%22";
        } else {
            out += address[i];
        }
    }
    return out;
}

bool isPlainAttributeName(const RString& name) {
    if (name.isEmpty()) return false;
    for (int i = 0; i < name.length(); ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // rejected by the comparison with the blank.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' ||
            c == '/' || c == '`')
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Nesting repair

namespace {

// Ownership goes to the caller, who has to append the tag to another list or delete it. Null comes
// back from an empty list and ends the loop in repairAnchorNesting.
AnchorTag* takeFirst(IntrusiveList& list) {
    return static_cast<AnchorTag*>(list.removeFirst());
}

struct TagPair {
    AnchorTag* start;
    AnchorTag* end;
};

// The tags of one position that need each other to nest.
class PositionGroup {
  public:
    // out and open are shared by the groups of one repair, so an anchor opened at one position can
    // be closed at a later one.
    PositionGroup(IntrusiveList& out, std::set<uint32_t>& open, uint32_t position)
        : out_(out), open_(open), position_(position) {}
    // An end still parked here belongs to no open anchor and met no start at this position, so it
    // is dropped.
    ~PositionGroup() {
        for (AnchorTag* tag : parkedEnds_) delete tag;
    }

    // Takes ownership of the tag. Ends of open anchors go out at once while starts are held back,
    // so that what ends here is closed before anything new opens. Attribute and applet tags are
    // not held and so come before the starts still waiting.
    void take(AnchorTag* tag) {
        switch (tag->kind()) {
            case AnchorTag::TAG_ATTRIBUTE:
            case AnchorTag::APPLET:
                out_.append(tag);
                break;
            case AnchorTag::ANCHOR_END:
                // erase answers 1 when the anchor was opened earlier and 0 when it was not. In the
                // second case the anchor may begin and end at this position, with its end sorted
                // first, so the end waits for its start.
                if (open_.erase(tag->anchorId().id())) {
                    out_.append(tag);
                } else {
                    parkedEnds_.push_back(tag);
                    parkedIds_.insert(tag->anchorId().id());
                }
                break;
            case AnchorTag::NAME_START:
            case AnchorTag::LINK_START:
                takeStart_(tag);
                break;
            case AnchorTag::IMAGE:
                takeImage_(tag);
                break;
            default:
                delete tag;
        }
    }

    // Writes what is still held: names, then empty links, then links; the
    // last anchor of them stays open, the others are closed at once.
    void finish() {
        // A start is closed at once when another follows it, because HTML anchors must not contain
        // one another. With two names and one link waiting, both names are closed and the link
        // stays open for the text behind it.
        for (size_t i = 0; i < names_.size(); ++i) {
            const bool more = i + 1 < names_.size() || !emptyLinks_.empty() || !links_.empty();
            emitStart_(names_[i], more);
        }
        names_.clear();
        for (const TagPair& pair : emptyLinks_) {
            out_.append(pair.start);
            out_.append(pair.end);
        }
        emptyLinks_.clear();
        for (size_t i = 0; i < links_.size(); ++i) emitStart_(links_[i], i + 1 < links_.size());
        links_.clear();
    }

  private:
    void takeStart_(AnchorTag* tag) {
        const uint32_t id = tag->anchorId().id();
        // erase tests and clears the mark in one step. Without a parked end the anchor reaches
        // beyond this position and its start waits for finish() or an image.
        if (!parkedIds_.erase(id)) {
            (tag->isName() ? names_ : links_).push_back(tag);
            return;
        }
        AnchorTag* end = nullptr;
        for (auto it = parkedEnds_.begin(); it != parkedEnds_.end(); ++it) {
            if ((*it)->anchorId().id() == id) {
                end = *it;
                parkedEnds_.erase(it);
                break;
            }
        }
        if (!end) {
            delete tag;
        } else if (tag->isName()) {
            // An empty name is complete and can be written directly. An empty link is held
            // instead, so that an image arriving at the same position can go inside it.
            out_.append(tag);
            out_.append(end);
        } else {
            emptyLinks_.push_back(TagPair{tag, end});
        }
    }

    // An empty link takes the image between its start and its end, and each such link is used for
    // one image. Otherwise the first waiting link is written ahead of the image and stays open
    // around it, provided no further link is waiting.
    void takeImage_(AnchorTag* image) {
        if (!emptyLinks_.empty()) {
            const TagPair pair = emptyLinks_.front();
            emptyLinks_.erase(emptyLinks_.begin());
            out_.append(pair.start);
            out_.append(image);
            out_.append(pair.end);
            return;
        }
        if (!links_.empty()) {
            // The names are closed before the link opens, so that the link does not end up inside
            // one of them.
            for (AnchorTag* name : names_) emitStart_(name, true);
            names_.clear();
            AnchorTag* link = links_.front();
            links_.erase(links_.begin());
            emitStart_(link, !links_.empty());
        }
        out_.append(image);
    }

    // A start tag, closed at once or left open.
    void emitStart_(AnchorTag* start, bool close) {
        // An anchor closed here is not entered in open_, so the set holds just the anchors whose
        // end is still to come.
        out_.append(start);
        if (close) {
            out_.append(new AnchorEndTag(position_, start->anchorId(), true));
        } else {
            open_.insert(start->anchorId().id());
        }
    }

    IntrusiveList& out_;
    std::set<uint32_t>& open_;
    uint32_t position_;
    // parkedEnds_ holds the tags and parkedIds_ their ids for a quick test; both have to change
    // together when a start claims its end.
    std::vector<AnchorTag*> parkedEnds_;
    std::set<uint32_t> parkedIds_;
    // Links with both tags at this position. They wait for an image until finish() writes them out
    // empty.
    std::vector<TagPair> emptyLinks_;
    std::vector<AnchorTag*> links_;
    std::vector<AnchorTag*> names_;
};

}  // namespace

// Empties sorted: each tag ends up in out or is deleted. The input must be sorted by position,
// since a group is formed from neighbours that share one.
void repairAnchorNesting(IntrusiveList& sorted, IntrusiveList& out) {
    std::set<uint32_t> open;
    while (AnchorTag* tag = takeFirst(sorted)) {
        const AnchorTag* next = static_cast<const AnchorTag*>(sorted.first());
        if (!next || next->position() != tag->position()) {
            // A tag alone at its position needs no regrouping, but open must still follow it,
            // because later groups look there to tell whether an end has its start.
            if (tag->isAnchorStart()) open.insert(tag->anchorId().id());
            if (tag->isAnchorEnd()) open.erase(tag->anchorId().id());
            out.append(tag);
            continue;
        }
        // The group lives for one position; its destructor runs at the end of this pass and
        // removes the ends left over.
        PositionGroup group(out, open, tag->position());
        group.take(tag);
        while (sorted.first() &&
               static_cast<const AnchorTag*>(sorted.first())->position() == tag->position())
            group.take(takeFirst(sorted));
        group.finish();
    }
}

// ---------------------------------------------------------------------------
// Splicing

namespace {

int tagLengths(const IntrusiveList& tags) {
    int sum = 0;
    for (const IntrusiveListItem* item = tags.first(); item; item = item->next())
        sum += static_cast<const AnchorTag*>(item)->html().length();
    return sum;
}

// Appends stored bytes from `from` up to (not including) `to`, clamped.
void appendStored(OBuffer& out, const RString& stored, uint32_t from, uint32_t to, bool escape) {
    const uint32_t length = static_cast<uint32_t>(stored.length());
    // Clamping lets a tag position beyond the text act as its end. The test after it must come
    // before the subtraction, which is unsigned and would wrap for a position behind the cursor.
    if (to > length) to = length;
    if (from >= to) return;
    if (!escape) {
        out.append(stored.c_str() + from, static_cast<int>(to - from));
        return;
    }
    for (uint32_t i = from; i < to; ++i) {
        const char c = stored.c_str()[i];
        const char* reference = htmlSpecialReference(c);
        if (reference != nullptr)
            out.append(reference);
        else
            out.append(c);
    }
}

RString splice(const RString& prefix, const RString& stored, const IntrusiveList& tags,
               bool escape) {
    // Sized once for the prefix, the text, the tags and a final line feed;
    // only escaping grows it further.
    OBuffer out(prefix.length() + stored.length() + tagLengths(tags) + 1);
    out.append(prefix);
    // Counts in stored characters, not in output, and does not go back. For tags at 5 and 3 in
    // that order, the second is written right after the first and no text is repeated.
    uint32_t cursor = 0;
    for (const IntrusiveListItem* item = tags.first(); item; item = item->next()) {
        const AnchorTag* tag = static_cast<const AnchorTag*>(item);
        appendStored(out, stored, cursor, tag->position(), escape);
        out.append(tag->html());
        if (tag->position() > cursor) cursor = tag->position();
    }
    appendStored(out, stored, cursor, static_cast<uint32_t>(stored.length()), escape);
    // The stored text's last character decides, even when a tag was written behind it; an empty
    // text gets no line feed.
    if (stored.length() > 0 && stored[stored.length() - 1] != '\n') out.append('\n');
    return RString(out.data() ? out.data() : "", out.length());
}

}  // namespace

RString mergeAnchoredText(const RString& maps, const RString& stored, const IntrusiveList& tags,
                          uint32_t& bodyOffset) {
    // Positions count in the stored text, so they are compared with the offset as given and not
    // with the growing one. For an offset of 100 and tags of 20 characters at 40 and 100, the
    // result is 120: the tag at the offset itself is not counted.
    const uint32_t givenOffset = bodyOffset;
    for (const IntrusiveListItem* item = tags.first(); item; item = item->next()) {
        const AnchorTag* tag = static_cast<const AnchorTag*>(item);
        if (tag->position() < givenOffset) bodyOffset += tag->html().length();
    }
    return splice(maps, stored, tags, false);
}

// Escaping applies to the stored characters alone; the tags are inserted as they are, otherwise
// they would show up as text.
RString mergePlainText(const RString& stored, const IntrusiveList& tags) {
    return splice(RString(), stored, tags, true);
}

// ---------------------------------------------------------------------------
// The page

namespace {

// One META element per value, in the set's byte order. A name that could
// change the tag if written bare is quoted and escaped.
void writeMetas(RString& page, const RString& record, const char* key, const char* element) {
    SortedArray<RString> values;
    findAllValues(record, RString(key), values);
    for (const RString& value : values) {
        RString name;
        RString content;
        bool hasEquals = false;
        splitNameContent(value, name, content, hasEquals);
        page += element;
        if (name.isEmpty() || isPlainAttributeName(name)) {
            page += name;
        } else {
            page += "\"";
            page += escapeAttributeValue(name);
            page += "\"";
        }
        page += " CONTENT=\"";
        page += escapeAttributeValue(content);
        page += "\">\n";
    }
}

RString bodyTag(const RString& record, const RString& background) {
    RString tag("<BODY");
    // Names are written bare, which plainNamedValues makes possible by leaving out those with
    // special characters. The value "bgcolor=white" becomes the attribute bgcolor="white".
    for (const NamedValue& attribute : plainNamedValues(record, "Body=")) {
        tag += " ";
        tag += attribute.name;
        tag += "=\"";
        tag += escapeAttributeValue(attribute.content);
        tag += "\"";
    }
    if (!background.isEmpty()) {
        tag += " background=\"";
        tag += addressAttributeValue(background);
        tag += "\"";
    }
    tag += ">\n";
    return tag;
}

}  // namespace

RString writeHTMLPage(const RString& record, const RString& anchored, uint32_t bodyOffset,
                      const RString& links, const RString& background) {
    RString page;
    RString value;
    if (findValue(record, RString("Vhtml="), value)) {
        page += "<!DOCTYPE HTML PUBLIC \"";
        page += escapeAttributeValue(value);
        page += "\">\n";
    }
    page += "<HTML>\n<HEAD>\n";
    writeMetas(page, record, "HTTPEquiv=", "<META HTTP-EQUIV=");
    writeMetas(page, record, "Meta=", "<META NAME=");
    RString target;
    // "_self" is what a browser does without a BASE element, so nothing is written for it.
    if (findValue(record, RString("FrameTarget="), target) && target != "_self") {
        page += "<BASE TARGET=\"";
        page += escapeAttributeValue(target);
        page += "\">\n";
    }
    RString title;
    findValue(record, RString("Title="), title);
    page += "<TITLE>";
    // The title starts with a two-character language and a colon, as in "en:Report"; what follows
    // them is shown.
    page += escapeAttributeValue(title.substring(3));
    page += "</TITLE>\n";
    page += links;
    // Text before the offset belongs in the head and the rest in the body. An offset past the end
    // puts the whole text in the head, and comparing before the cast keeps large values from
    // turning negative.
    const int split = bodyOffset > static_cast<uint32_t>(anchored.length())
                          ? anchored.length()
                          : static_cast<int>(bodyOffset);
    page.append(anchored.c_str(), split);
    page += "</HEAD>\n";
    RString bodyType;
    findValue(record, RString("BodyType="), bodyType);
    // A missing type counts as "Body". For other types the tag is left out, and with it the Body
    // attributes and the background.
    if (bodyType.isEmpty() || bodyType == "Body") page += bodyTag(record, background);
    page.append(anchored.c_str() + split, anchored.length() - split);
    return page;
}

bool shortestString(const SortedArray<RString>& strings, RString& result) {
    bool found = false;
    for (const RString& text : strings) {
        // The strict comparison keeps the first of several equally short strings, so the set's
        // order settles ties. An empty set returns false and leaves result untouched.
        if (!found || text.length() < result.length()) {
            result = text;
            found = true;
        }
    }
    return found;
}

// ---------------------------------------------------------------------------
// Images

namespace {

// A fraction times a size, truncated towards zero; values that fit no
// pixel count (not a number, out of range) are held at the nearest bound.
long pixels(double value) {
    // Converting a double that does not fit the integer type is undefined in C++, so such values
    // are caught before the cast. A fraction of 0.5 on a width of 101 gives 50.5 and is cut to 50.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647L;
    // Written as a subtraction because 2147483648 does not fit a 32-bit long.
    if (value <= -2147483648.0) return -2147483647L - 1;
    return static_cast<long>(value);
}

std::vector<double> regionNumbers(const RString& text) {
    std::vector<double> numbers;
    int position = 0;
    RString token;
    while (text.nextToken(position, ' ', token)) {
        // Several blanks in a row give empty tokens, which would otherwise count as zeros and move
        // the numbers behind them.
        if (token.isEmpty()) continue;
        numbers.push_back(std::strtod(token.c_str(), nullptr));
    }
    return numbers;
}

// The comma depends on what coords already holds, which is why imageMapArea empties it before the
// first number.
void appendCoordinate(RString& coords, long value) {
    if (!coords.isEmpty()) coords += ",";
    coords += decimal_text(value);
}

}  // namespace

// "Rect 0.25 0.25 0.5 0.75" on an image of 200 by 100 gives shape "rect" and coords
// "50,25,100,75". An unknown or missing shape word returns false, with coords emptied and shape
// unchanged.
bool imageMapArea(const RString& position, int32_t width, int32_t height, RString& shape,
                  RString& coords) {
    const int blank = position.index(' ');
    const RString word = blank < 0 ? RString() : position.substring(0, blank - 1);
    const std::vector<double> numbers =
        regionNumbers(blank < 0 ? position : position.substring(blank + 1));
    // A number the value lacks repeats the last one read (0 without any).
    auto number = [&numbers](size_t index) {
        if (index < numbers.size()) return numbers[index];
        return numbers.empty() ? 0.0 : numbers.back();
    };
    auto x = [width](double fraction) { return pixels(fraction * width); };
    // Stored fractions grow upwards from the lower edge while map coordinates grow downwards from
    // the upper one, so 0.75 of a height of 100 becomes 25.
    auto y = [height](double fraction) { return pixels(height * (1.0 - fraction)); };
    coords = RString();
    if (word == "Circle") {
        shape = "circle";
        appendCoordinate(coords, x(number(0)));
        appendCoordinate(coords, y(number(1)));
        // The radius is scaled by the width alone, so on an image that is not square it does not
        // follow the height.
        appendCoordinate(coords, x(number(2)));
    } else if (word == "Rect" || word == "Ellipse") {
        // HTML maps have no ellipse, so its bounding rectangle is used. The fourth number comes
        // before the second because after the flip the larger fraction is the upper edge.
        shape = "rect";
        appendCoordinate(coords, x(number(0)));
        appendCoordinate(coords, y(number(3)));
        appendCoordinate(coords, x(number(2)));
        appendCoordinate(coords, y(number(1)));
    } else if (word == "Polygon") {
        shape = "poly";
        // Numbers are taken in pairs. With an odd count the last one serves as x and, repeated, as
        // y; with none, coords stays empty and the result is still true.
        for (size_t i = 0; i < numbers.size(); i += 2) {
            appendCoordinate(coords, x(number(i)));
            appendCoordinate(coords, y(number(i + 1)));
        }
    } else {
        return false;
    }
    return true;
}

namespace {

int byteAt(const char* bytes, int index) {
    // char may be signed, in which case 0xFF would read as -1 and the marker tests and shifts
    // would go wrong.
    return static_cast<unsigned char>(bytes[index]);
}

bool jpegSize(const char* bytes, int count, int32_t& width, int32_t& height) {
    // Starts behind the two-byte start marker and walks from segment to segment until a frame
    // header gives the size. Width and height are written in that case alone.
    int offset = 2;
    for (;;) {
        if (offset + 1 >= count || byteAt(bytes, offset) != 0xFF) return false;
        const int marker = byteAt(bytes, offset + 1);
        // At the end of the image or the start of its scan data, no frame header can follow that
        // this walk would reach.
        if (marker == 0xD9 || marker == 0xDA) return false;
        // Frame headers share their marker range with three others that carry no size and have to
        // be skipped like ordinary segments.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (offset + 8 >= count) return false;
            // A frame stores height before width, each with its high byte first: 0x01 0x40 is 1 *
            // 256 + 64 = 320.
            height = (byteAt(bytes, offset + 5) << 8) | byteAt(bytes, offset + 6);
            width = (byteAt(bytes, offset + 7) << 8) | byteAt(bytes, offset + 8);
            return true;
        }
        if (offset + 3 >= count) return false;
        // The length counts its own two bytes but not the marker, hence the added 2: at offset 2 a
        // length of 16 leads to offset 20. The step is at least 2, so the loop ends.
        offset += 2 + ((byteAt(bytes, offset + 2) << 8) | byteAt(bytes, offset + 3));
        if (offset >= count - 7) return false;
    }
}

}  // namespace

// The bytes may be just the beginning of an image; the result is false when they stop before the
// size, and width and height then keep their values.
bool imageSizeFromHeader(const char* bytes, int count, int32_t& width, int32_t& height) {
    if (!bytes || count <= 0) return false;
    RString mimeType;
    RString encoding;
    MimeGuesser::instance().guess(bytes, count, RString("Image"), mimeType, encoding);
    if (mimeType == "image/gif") {
        if (count < 10) return false;
        // GIF stores width before height, each with its low byte first: 0x40 0x01 is 64 + 256 =
        // 320. The last byte read has index 9, hence the test for 10.
        width = byteAt(bytes, 6) | (byteAt(bytes, 7) << 8);
        height = byteAt(bytes, 8) | (byteAt(bytes, 9) << 8);
        return true;
    }
    if (mimeType == "image/jpeg") return jpegSize(bytes, count, width, height);
    return false;
}
