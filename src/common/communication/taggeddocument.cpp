// The tagged text form: its record, the readers of its elements and the
// scanner that cuts a text into pieces and classifies them.

#include "common/communication/taggeddocument.h"

#include <string>

#include "common/communication/editconst.h"
#include "common/communication/editstub.h"
#include "common/utils/charset.h"

namespace {

// The form's fixed texts.
const char* const kTitleTag = "<title>";
// The title and key tags are compared with the lower-cased result of tagText and must stay in
// lower case here. The comment entries below are compared with the piece as it stands, so their
// case counts.
const char* const kKeyTag = "<key>";
const char* const kKeyEndTag = "</key>";
const char* const kIdEntry = "<!--Do-not-edit-ObjectID=\"";
const char* const kPathEntry = "<!--Do-not-edit-Path=\"";
const char* const kEntryEnd = "\"-do-not-edit-->";
const char* const kCollectionEntry = "<!--FColl=";
const char* const kSequenceEntry = "<!--Sequence=";
const char* const kHintsEntry = "<!--PresentationHints=";
const char* const kTimeCreatedEntry = "<!--TimeCreated=";
const char* const kTimeOpenEntry = "<!--TimeOpen=";
const char* const kTimeExpireEntry = "<!--TimeExpire=";
const char* const kLanguageEntry = "<!--Language=";
const char* const kCommentEnd = "-->";
// Characters that cannot belong to the value of a value entry.
const char* const kValueStops = "<!->=";

bool startsWith(const RString& text, const char* prefix) {
    return text.startsWith(RString(prefix));
}

// The length is tested before each character, so a text that ends within the prefix gives false.
bool startsWithAt(const RString& text, int at, const char* prefix) {
    for (int i = 0; prefix[i]; ++i)
        if (at + i >= text.length() || text[at + i] != prefix[i]) return false;
    return true;
}

int prefixLength(const char* prefix) {
    return RString(prefix).length();
}

bool isValueStop(char c) {
    for (const char* s = kValueStops; *s; ++s)
        if (*s == c) return true;
    return false;
}

// The piece from its start through its first ">", in lower case; empty
// when the piece does not begin with "<" or has no ">".
RString tagText(const RString& piece) {
    // An empty result matches none of the tag prefixes, so plain text and an unclosed "<" fall
    // through the tag tests in classify_.
    if (piece.isEmpty() || piece[0] != '<') return RString();
    const int close = piece.index('>');
    if (close < 0) return RString();
    // The second argument of substring is the index of the last character, not a length, so the
    // ">" is included. "<TITLE>Abc" gives "<title>".
    RString tag = piece.substring(0, close);
    return tag.toLower();
}

// The piece up to, not including, its first ">" (the whole piece without one).
RString beforeClose(const RString& piece) {
    const int close = piece.index('>');
    return close < 0 ? piece : piece.substring(0, close - 1);
}

// An empty result is what tells the scanner that the piece is used up and the next one is due.
RString restFrom(const RString& piece, int from) {
    return from >= piece.length() ? RString() : piece.substring(from);
}

// A number written as "0x" and hexadecimal digits or as decimal digits,
// read from the front of text up to the first other character. False when
// there is no digit or the number does not fit 32 bits.
bool readNumber(const RString& text, uint32_t& value) {
    // "0x1F" gives 31 and "12ab" gives 12, since reading stops at the first character that is no
    // digit. On failure value is left as it was.
    int i = 0;
    int base = 10;
    if (text.length() > 2 && text[0] == '0' && text[1] == 'x') {
        base = 16;
        i = 2;
    }
    // 64 bits leave room for one more digit on top of the largest 32-bit number, so the range test
    // after each step cannot itself overflow. 4294967296 is refused.
    uint64_t number = 0;
    int digits = 0;
    for (; i < text.length(); ++i, ++digits) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        number = number * base + digit;
        if (number > 0xffffffffu) return false;
    }
    if (digits == 0) return false;
    value = uint32_t(number);
    return true;
}

// The value of an id or path entry: after the prefix, a run of double
// quotes is skipped and the value runs to the next double quote. False
// when the end marker does not follow it.
bool readQuotedEntry(RString& piece, int prefix, RString& value) {
    int at = prefix;
    while (at < piece.length() && piece[at] == '"') ++at;
    int close = piece.index(at, '"');
    if (close < 0) close = piece.length();
    value = at < close ? piece.substring(at, close - 1) : RString();
    // The end marker begins with the closing quote, so the comparison starts at the quote itself.
    // A path entry holding "a/b" and followed by "T" gives the value a/b and leaves "T" in piece.
    // On failure piece is unchanged, but value is already set.
    if (!startsWithAt(piece, close, kEntryEnd)) return false;
    piece = restFrom(piece, close + prefixLength(kEntryEnd));
    return true;
}

// The value of a sequence, hints, time or language entry: the first run of
// characters outside "<!->=" after the entry key. A sign is read only where
// signed is set. False when "-->" does not follow the value; value is set
// either way.
bool readValueEntry(RString& piece, int prefix, bool isSigned, RString& value) {
    int at = prefix;
    bool negative = false;
    // The minus is also one of the stop characters and would be skipped with them, so the sign has
    // to be looked for first. "<!--Sequence=-5-->" gives "-5".
    if (isSigned && at < piece.length() && piece[at] == '-') {
        negative = true;
        ++at;
    }
    while (at < piece.length() && isValueStop(piece[at])) ++at;
    // A value cannot contain a stop character: "2001-02" would end at "2001", and the entry fails
    // as "-->" does not follow there.
    int end = at;
    while (end < piece.length() && !isValueStop(piece[end])) ++end;
    value = end > at ? piece.substring(at, end - 1) : RString();
    if (negative) value = RString("-") + value;
    if (!startsWithAt(piece, end, kCommentEnd)) return false;
    piece = restFrom(piece, end + prefixLength(kCommentEnd));
    return true;
}

bool sameName(const RString& name, const char* wanted) {
    // toLower changes the string it is called on, hence the copy. The wanted name must be given in
    // lower case.
    RString lower = name;
    return lower.toLower() == wanted;
}

}  // namespace

// Attribute syntax ---------------------------------------------------------

bool parseAttributeName(int& position, const RString& text, RString& name) {
    // Works on a local index, so on failure position and name are untouched and the caller can go
    // on from the old place.
    int at = position;
    while (at < text.length() && text[at] == ' ') ++at;
    if (at >= text.length() || text[at] == '=') return false;
    int equals = text.index(at, '=');
    const int end = equals < 0 ? text.length() : equals;
    int wordEnd = at;
    while (wordEnd < end && text[wordEnd] != ' ') ++wordEnd;
    // Only blanks may stand between the name and the "=": 'id ="7"' is read, 'id x="7"' is not.
    for (int i = wordEnd; i < end; ++i)
        if (text[i] != ' ') return false;
    name = text.substring(at, wordEnd - 1);
    // Without an "=" the position goes to the end of the text, where parseQuotedValue finds no
    // value.
    position = equals < 0 ? text.length() : equals + 1;
    return true;
}

// The value runs to the next double quote whatever lies between, so it may contain ">". position
// ends up one behind the closing quote and does not move on failure.
bool parseQuotedValue(int& position, const RString& text, RString& value) {
    int at = position;
    while (at < text.length() && text[at] == ' ') ++at;
    if (at >= text.length() || text[at] != '"') return false;
    const int close = text.index(at + 1, '"');
    if (close < 0) return false;
    // An empty value is valid and is handled apart, since its last index would lie before its
    // first.
    value = close > at + 1 ? text.substring(at + 1, close - 1) : RString();
    position = close + 1;
    return true;
}

// Refuses what would not come back unchanged from the readers below: a quote ends the value, "<"
// starts a new piece, and newline and tab are read as blanks. A ">" is allowed because settleEnd
// copes with it.
bool taggedValueWritable(const RString& value) {
    for (int i = 0; i < value.length(); ++i) {
        const char c = value[i];
        if (c == '"' || c == '<' || c == '\n' || c == '\t' || c == '\0') return false;
    }
    return true;
}

// A type may not hold ">" either, as readStartAnchor reads it from a copy cut off at the first ">"
// behind the hint.
bool taggedTypeWritable(const RString& type) {
    return taggedValueWritable(type) && type.index('>') < 0;
}

// The new anchor is left to the list; TaggedDocument::clear empties both anchor lists with
// deleteAll.
void addKeyAnchor(IntrusiveList& list, const RString& key, uint32_t id, int start) {
    list.append(new TextAnchor(ObjectID(id), 0, key, start));
}

void addHintAnchor(IntrusiveList& list, const RString& hint, uint32_t id, int start) {
    list.append(new TextAnchor(ObjectID(id), 1, hint, start));
}

void addTypedHintAnchor(IntrusiveList& list, const RString& hint, const RString& type, uint32_t id,
                        int start) {
    list.append(new TextAnchor(ObjectID(id), 1, hint, type, start));
}

// The record ---------------------------------------------------------------

RString TaggedDocument::text() {
    // Joins the pieces and uses them up: they are deleted on the way, so a second call returns an
    // empty text. The lengths are added first so that the joined string is allocated once.
    int length = 0;
    for (IntrusiveListItem* item = pieces.first(); item; item = item->next())
        length += static_cast<TextChunk*>(item)->length();
    std::string joined;
    joined.reserve(size_t(length));
    while (IntrusiveListItem* item = pieces.removeFirst()) {
        const RString& piece = static_cast<TextChunk*>(item)->text();
        joined.append(piece.c_str(), size_t(piece.length()));
        // Only now, because piece refers to the text inside the item.
        delete item;
    }
    return RString(joined.data(), int(joined.size()));
}

// Resets the record only. The offset, the title flag and the key list flag belong to the scanner,
// so a new text also needs a new scanner.
void TaggedDocument::clear() {
    closedAnchors.deleteAll();
    openAnchors.deleteAll();
    pieces.deleteAll();
    collectionName = language = rights = keywordLines = RString();
    timeCreated = timeOpen = timeExpire = sequence = presentationHints = RString();
    title = path = RString();
    objectId = ObjectID();
    keys.clear();
}

// Moves the anchor with this id from the open to the closed list, with position as its end.
// readEndAnchor takes false to mean that no such anchor was open.
bool TaggedDocument::closeAnchor(uint32_t id, int position) {
    return EditStub::moveTextAnchor(openAnchors, closedAnchors, ObjectID(id), position);
}

// The title ends at the first newline, which stays in piece and is later counted as text.
// "<TITLE>Abc\nText" adds "<title>Abc", moves the position by 10 and leaves "\nText". The tag is
// written in lower case but has the same length, so offsets do not shift.
bool TaggedDocument::readTitle(RString& piece, int& position) {
    const int start = prefixLength(kTitleTag);
    int newline = piece.index(start, '\n');
    if (newline < 0) newline = piece.length();
    title = newline > start ? piece.substring(start, newline - 1) : RString();
    pieces.append(new TextChunk(RString(kTitleTag) + title));
    position += start + title.length();
    piece = restFrom(piece, newline);
    return true;
}

// Each line that is not empty becomes a key. "<key>\nred\n\nblue\n" gives the keys red and blue
// and the lines "\nKeyword=red\nKeyword=blue".
bool TaggedDocument::readKeyList(RString& piece, int& position) {
    int at = prefixLength(kKeyTag);
    while (at < piece.length()) {
        int newline = piece.index(at, '\n');
        if (newline < 0) newline = piece.length();
        if (newline > at) {
            const RString key = piece.substring(at, newline - 1);
            keys.insert(key);
            keywordLines += "\nKeyword=";
            keywordLines += key;
        }
        at = newline + 1;
    }
    // The list also stays in the text as it was, with its tag and empty lines, and the position
    // counts all of it.
    pieces.append(new TextChunk(piece));
    position += piece.length();
    piece = RString();
    return true;
}

bool TaggedDocument::readKeyListEnd(RString& piece, int& position) {
    const int length = prefixLength(kKeyEndTag);
    pieces.append(new TextChunk(RString(kKeyEndTag)));
    position += length;
    piece = restFrom(piece, length);
    return true;
}

// Like the other comment entries, this adds nothing to pieces and takes no position, so anchor
// offsets count only the text that is kept. An empty id or one equal to 0 is refused, though
// objectId has been assigned by then.
bool TaggedDocument::readObjectId(RString& piece) {
    RString value;
    const bool framed = readQuotedEntry(piece, prefixLength(kIdEntry), value);
    objectId = ObjectID(value);
    return framed && !value.isEmpty() && objectId != 0;
}

bool TaggedDocument::readPath(RString& piece) {
    const bool framed = readQuotedEntry(piece, prefixLength(kPathEntry), path);
    // The path is stored on one line. This happens even when the end marker was not found.
    path.replace('\n', ' ');
    return framed;
}

// Takes the first word before "-->", so "<!--FColl= abc def-->" gives "abc". Unlike the entries
// read by readValueEntry, the name may contain "-". An entry without a name is accepted and clears
// collectionName.
bool TaggedDocument::readCollection(RString& piece) {
    const int start = prefixLength(kCollectionEntry);
    const int end = piece.findEnd(start, kCommentEnd);
    if (end < 0) return false;
    // findEnd gives the index behind the marker, so the marker's length is taken off to find the
    // end of the value.
    const int valueEnd = end - prefixLength(kCommentEnd);
    int at = start;
    while (at < valueEnd && piece[at] == ' ') ++at;
    int wordEnd = at;
    while (wordEnd < valueEnd && piece[wordEnd] != ' ') ++wordEnd;
    collectionName = wordEnd > at ? piece.substring(at, wordEnd - 1) : RString();
    piece = restFrom(piece, end);
    return true;
}

bool TaggedDocument::readSequence(RString& piece) {
    // The only entry that may carry a minus sign.
    return readValueEntry(piece, prefixLength(kSequenceEntry), true, sequence);
}

bool TaggedDocument::readPresentationHints(RString& piece) {
    return readValueEntry(piece, prefixLength(kHintsEntry), false, presentationHints);
}

bool TaggedDocument::readTimeCreated(RString& piece) {
    return readValueEntry(piece, prefixLength(kTimeCreatedEntry), false, timeCreated);
}

bool TaggedDocument::readTimeOpen(RString& piece) {
    return readValueEntry(piece, prefixLength(kTimeOpenEntry), false, timeOpen);
}

bool TaggedDocument::readTimeExpire(RString& piece) {
    return readValueEntry(piece, prefixLength(kTimeExpireEntry), false, timeExpire);
}

bool TaggedDocument::readLanguage(RString& piece) {
    // Read into a local first, so a language that is not in the list leaves the old one in place.
    // The entry has been cut from piece by then.
    RString value;
    if (!readValueEntry(piece, prefixLength(kLanguageEntry), false, value)) return false;
    if (!EditConst::languages().contains(value)) return false;
    language = value;
    return true;
}

namespace {

// The attribute part shared by the start and inline tags: the tag's end,
// the working copy and the id. On failure the message is set.
struct AnchorTagReading {
    // The tag's end is looked up in piece and the attributes are read from copy. Since copy swaps
    // one character for one, an index means the same place in both. piece is a reference, so the
    // reading must be done before the caller shortens it.
    const RString& piece;
    RString copy;
    int tagEnd = -1;
    int position = 0;
    uint32_t id = 0;
    RString message;

    explicit AnchorTagReading(const RString& text) : piece(text), copy(text) {
        copy.replace('\n', ' ').replace('\t', ' ');
    }

    // Returns false so that a failed step can set its message and leave in one statement. The
    // message shows the copy, so it stays on one line.
    bool fail(const char* text) {
        message = RString(text) + copy;
        return false;
    }

    // Steps up to the second attribute's name.
    bool readIdAndSecondName(int start, RString& second) {
        // Only a first guess at the tag's end, as this ">" may lie inside a quoted value;
        // settleEnd corrects it later.
        tagEnd = piece.index(3, '>');
        if (tagEnd < 0) {
            message = RString("Error: end of anchor missing: ") + piece;
            return false;
        }
        position = start;
        RString name;
        // A position behind tagEnd means that the name was found in the text after the tag, not in
        // the tag. The same test follows each of the next steps.
        if (!parseAttributeName(position, copy, name) || position > tagEnd)
            return fail("Error: anchor start tag without or garbled attributes: ");
        if (!sameName(name, "id")) return fail("Error: attribute ID expected: ");
        RString value;
        if (!parseQuotedValue(position, copy, value) || position > tagEnd)
            return fail("Error: value of ID attribute expected: ");
        // The id may be decimal or hexadecimal: "31" and "0x1F" name the same anchor.
        if (!readNumber(value, id)) return fail("Error: value of ID attribute not valid: ");
        if (!parseAttributeName(position, copy, second) || position > tagEnd)
            return fail("Error: anchor start tag with too less or garbled attributes: ");
        return true;
    }

    // A value that ran past the tag's end moves the end behind it.
    bool settleEnd() {
        // position - 1 is the closing quote. In '<as id="1" key="a>b">' the first ">" is at 17 and
        // the closing quote at 19, so the search goes on from 20 and finds the real end there.
        if (position - 1 <= tagEnd) return true;
        tagEnd = piece.index(position, '>');
        if (tagEnd >= 0) return true;
        message = RString("Error: end of anchor missing: ") + piece;
        return false;
    }
};

}  // namespace

// The order of the attributes is fixed: id, then key or dhint, and behind dhint an optional type.
// Each failure leaves its text in tag.message and is reported once near the end. The anchor is
// added and piece shortened only on success.
bool TaggedDocument::readStartAnchor(int position, RString& piece, MessageSink& sink) {
    AnchorTagReading tag(piece);
    RString name;
    // 3 is the length of "<as".
    bool ok = tag.readIdAndSecondName(3, name);
    if (ok && sameName(name, "key")) {
        RString key;
        ok = parseQuotedValue(tag.position, tag.copy, key)
                 ? tag.settleEnd()
                 : tag.fail("Error: value of KEY attribute expected: ");
        if (ok) addKeyAnchor(openAnchors, key, tag.id, position);
    } else if (ok && sameName(name, "dhint")) {
        RString hint;
        ok = parseQuotedValue(tag.position, tag.copy, hint)
                 ? tag.settleEnd()
                 : tag.fail("Error: value of DHINT attribute expected: ");
        if (ok) {
            // Cut just before the closing ">", so that the search for a type cannot run into the
            // text behind the tag.
            const RString cut = tag.tagEnd > 0 ? tag.copy.substring(0, tag.tagEnd - 1) : RString();
            int at = tag.position;
            RString further;
            // Failure is no error here: it means that no readable attribute follows, and the
            // anchor is kept as a hint without a type.
            if (!parseAttributeName(at, cut, further)) {
                addHintAnchor(openAnchors, hint, tag.id, position);
            } else if (!sameName(further, "type")) {
                tag.message = RString("Error: in anchor at '") + further +
                              "' (type attribute expected): " + cut;
                ok = false;
            } else {
                RString type;
                if (parseQuotedValue(at, cut, type)) {
                    addTypedHintAnchor(openAnchors, hint, type, tag.id, position);
                } else {
                    tag.message = RString("Error: value of TYPE attribute expected: ") + cut;
                    ok = false;
                }
            }
        }
    } else if (ok) {
        tag.message = RString("Error: unexpected attribute:") + name + ":" + tag.copy;
        ok = false;
    }
    if (!ok) {
        sink.error(tag.message);
        return false;
    }
    // The text behind the tag stays in piece for the next round of the scanner. The tag itself is
    // not kept in the text, so the offset does not move.
    piece = restFrom(piece, tag.tagEnd + 1);
    return true;
}

// Reads a tag that is start and end in one. It accepts only id and dhint, in this order, and sets
// the type itself.
bool TaggedDocument::readInlineAnchor(int position, RString& piece, MessageSink& sink) {
    AnchorTagReading tag(piece);
    RString name;
    // 7 is the length of "<inline".
    bool ok = tag.readIdAndSecondName(7, name);
    RString hint;
    if (ok && !sameName(name, "dhint")) {
        tag.message = RString("Error: unexpected attribute:") + name + ":" + tag.copy;
        ok = false;
    } else if (ok) {
        ok = parseQuotedValue(tag.position, tag.copy, hint)
                 ? tag.settleEnd()
                 : tag.fail("Error: value of DHINT attribute expected: ");
    }
    if (!ok) {
        sink.error(tag.message);
        return false;
    }
    // The anchor is opened and closed at the same offset, so it covers no text. It has to be in
    // the open list first, because closeAnchor looks for it there.
    addTypedHintAnchor(openAnchors, hint, RString("inline"), tag.id, position);
    closeAnchor(tag.id, position);
    piece = restFrom(piece, tag.tagEnd + 1);
    return true;
}

bool TaggedDocument::readEndAnchor(int position, RString& piece, MessageSink& sink) {
    // Only for the messages, which show the tag without the text behind it.
    const RString shown = beforeClose(piece);
    // Starts behind "<ae".
    int at = 3;
    RString token;
    CharSet scratch;
    if (!piece.nextToken(at, " \t\n=", scratch, token) || !sameName(token, "id")) {
        sink.error(RString("Error: id expected: ") + shown);
        return false;
    }
    // The quote is among the separators here, so the token is the value without its opening quote.
    if (!piece.nextToken(at, " \t\n=\"", scratch, token)) {
        sink.error(RString("Error: value of id expected: ") + shown);
        return false;
    }
    uint32_t id = 0;
    if (!readNumber(token, id)) {
        sink.error(RString("Error: \"id\" expected: ") + shown);
        return false;
    }
    const int tagEnd = piece.index(at, '>');
    if (tagEnd < 0) {
        sink.error(RString("Error: end of anchor missing: ") + shown);
        return false;
    }
    // An end tag must match a start tag that was read earlier and is still open; otherwise the
    // whole reading fails.
    if (!closeAnchor(id, position)) {
        sink.error(RString("Error: Startanchor ") + objectIdText(id) + "not found");
        return false;
    }
    piece = restFrom(piece, tagEnd + 1);
    return true;
}

// The section reader --------------------------------------------------------

namespace {

class SectionScanner : public TaggedTextScanner {
  public:
    using TaggedTextScanner::TaggedTextScanner;

  protected:
    // The first title is read, and a second one ends the scan successfully, so one call covers one
    // section.
    TitleAction titleLine(bool titleSeen) override { return titleSeen ? END_READING : READ_TITLE; }
};

}  // namespace

// pos is moved on as pieces are cut from text. The scanner is local, so each section starts with
// offset 0, no title seen and no open key list.
bool TaggedDocument::readSection(const RString& text, int& pos, MessageSink& sink) {
    SectionScanner scanner(*this, sink);
    return scanner.scan(text, pos, false);
}

// The scanner ----------------------------------------------------------------

bool TaggedTextScanner::scan(const RString& text, int& pos, bool readLastCharacter) {
    const int length = text.length();
    RString piece;
    for (;;) {
        if (piece.isEmpty()) {
            // Without readLastCharacter no piece is begun at the last character: "ab<" gives "ab"
            // and stops with pos at 2. A piece begun earlier still runs to the end of the text.
            if (pos >= (readLastCharacter ? length : length - 1)) return true;
            // The search starts one behind the piece's first character, so a leading "<" does not
            // end its own piece.
            const int next = text.index(pos + 1, '<');
            const int end = next < 0 ? length : next;
            piece = text.substring(pos, end - 1);
            pos = end;
        }
        bool result = true;
        // While classify_ answers true, whatever it left in piece is classified again before a new
        // piece is cut. On false, result says whether this was a regular end or a failure.
        if (!classify_(piece, result)) return result;
    }
}

bool TaggedTextScanner::scan(std::istream& in) {
    RString piece;
    for (;;) {
        // Running out of input is a success here, and the last character is always read.
        if (piece.isEmpty() && !readPiece(in, piece)) return true;
        bool result = true;
        if (!classify_(piece, result)) return result;
    }
}

bool TaggedTextScanner::readPiece(std::istream& in, RString& piece) {
    // The first character is taken as it is, so that a piece may begin with "<"; the cuts are the
    // same as in the scan of a text.
    const int first = in.get();
    if (first == std::char_traits<char>::eof()) return false;
    const char head = static_cast<char>(first);
    piece = RString(&head, 1);
    char buffer[kStreamRead + 1];
    for (;;) {
        // Looks ahead first, because a get that stores no character sets the stream's failbit.
        const int next = in.peek();
        if (next == '<' || next == std::char_traits<char>::eof()) break;
        // Reads at most kStreamRead characters, with one place in the buffer for the NUL, and
        // leaves the "<" in the stream.
        in.get(buffer, sizeof buffer, '<');
        // Counted, not measured: a NUL byte is text like any other.
        const std::streamsize read = in.gcount();
        piece.append(buffer, static_cast<int>(read));
        // A short read stopped at "<" or at the end of the input. A full one may have more text
        // behind it, so the loop goes on.
        if (read < kStreamRead) break;
    }
    // A read that stopped at "<" or the end leaves the stream usable.
    if (!in.bad()) in.clear(in.rdstate() & std::ios::eofbit);
    return true;
}

// Returns false so that it can stand behind "||" in classify_, where result is already false and
// the scan ends as failed.
bool TaggedTextScanner::fail_(const RString& message) {
    sink_.error(message);
    return false;
}

// Handles the front of the piece, which must not be empty. True means go on; false ends the scan,
// with result as the scan's answer. Entries and anchors are taken out of the text, while titles,
// key lists and everything else go to pieces and move position_.
bool TaggedTextScanner::classify_(RString& piece, bool& result) {
    TaggedDocument& d = document_;
    // Empty when the piece has no ">". Tags are tested against this lower-cased text, entries
    // against the piece itself.
    const RString tag = tagText(piece);
    const bool isTag = piece[0] == '<';
    result = false;
    if (startsWith(tag, kKeyEndTag)) {
        if (!keyListOpen_) return fail_(RString("Error: unexpected </KEY>-Tag"));
        keyListOpen_ = false;
        return d.readKeyListEnd(piece, position_);
    }
    // Between the key tag and its end tag no other tag may stand, not even a comment entry. The
    // end tag therefore has to be tested before this.
    if (isTag && keyListOpen_) return fail_(RString("Error: unexpected Tag:") + beforeClose(piece));
    if (startsWith(tag, kTitleTag)) {
        // The derived class decides. END_READING stops the scan with true, any other answer but
        // READ_TITLE stops it with false.
        const TitleAction action = titleLine(titleSeen_);
        if (action != READ_TITLE) {
            result = action == END_READING;
            return false;
        }
        titleSeen_ = true;
        // Offsets count from the title tag, whatever text was read before it.
        position_ = 0;
        return d.readTitle(piece, position_);
    }
    if (startsWith(piece, kIdEntry))
        return d.readObjectId(piece) || fail_(RString("Error: Id of document not readable"));
    if (startsWith(piece, kPathEntry))
        return d.readPath(piece) || fail_(RString("Error: in path-entry"));
    if (startsWith(piece, kCollectionEntry)) {
        if (!d.readCollection(piece)) return fail_(RString("Error: in FColl-entry"));
        // A derived class can stop the scan here; result is still false then, so the scan counts
        // as failed.
        return collectionRead();
    }
    if (startsWith(piece, kSequenceEntry))
        return d.readSequence(piece) || fail_(RString("Error: in sequence-entry"));
    if (startsWith(piece, kHintsEntry))
        return d.readPresentationHints(piece) ||
               fail_(RString("Error: in PresentationHints-entry"));
    // Affects only the spelling in the three time messages, not what is accepted.
    const bool lower = lowerCaseTimeMessages();
    if (startsWith(piece, kTimeCreatedEntry))
        return d.readTimeCreated(piece) || fail_(RString(lower ? "Error: in timeCreated-entry"
                                                               : "Error: in TimeCreated-entry"));
    if (startsWith(piece, kTimeOpenEntry))
        return d.readTimeOpen(piece) ||
               fail_(RString(lower ? "Error: in timeOpen-entry" : "Error: in TimeOpen-entry"));
    if (startsWith(piece, kTimeExpireEntry))
        return d.readTimeExpire(piece) ||
               fail_(RString(lower ? "Error: in timeExpire-entry" : "Error: in TimeExpire-entry"));
    if (startsWith(piece, kLanguageEntry)) {
        if (d.readLanguage(piece)) return true;
        return fail_(RString("Error: in Language-entry"));
    }
    if (startsWith(tag, kKeyTag)) {
        // Stays set until the end tag is read; readKeyList takes the text only up to the next "<".
        keyListOpen_ = true;
        return d.readKeyList(piece, position_);
    }
    if (startsWith(tag, "<inline")) return d.readInlineAnchor(position_, piece, sink_);
    if (startsWith(tag, "<a")) {
        int at = 0;
        RString token;
        CharSet scratch;
        piece.nextToken(at, " \t\n", scratch, token);
        token.toLower();
        // The whole first word must match, so other tags that begin with "<a", such as
        // "<address>", go on to be kept as text.
        if (token == "<as") return d.readStartAnchor(position_, piece, sink_);
        if (token == "<ae") return d.readEndAnchor(position_, piece, sink_);
    }
    // Unknown tags and comments are kept unchanged as text and count towards the offsets of later
    // anchors.
    d.pieces.append(new TextChunk(piece));
    position_ += piece.length();
    piece = RString();
    return true;
}
