/*
 * Finds a selected text in a document and writes the form that lets a user choose among its
 * occurrences. parse() strips an HTML document to plain text through the tokenizer's events,
 * recording the document position of each plain byte; it then runs one regular expression over
 * that text and maps the matches back. Plain documents skip the stripping, so there matches are
 * document offsets already. writeForm() takes the starts and ends that parse() found and needs the
 * same document, as it cuts at those offsets.
 */
#include "common/server/linkeditor.h"

#include <iostream>

#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/attributetext.h"
#include "common/server/htmltagtable.h"
#include "common/utils/htmlescape.h"
#include "common/utils/posixregexp.h"
#include "common/utils/verbose.h"

namespace {

// Built on the first call, so it does not depend on the order in which static objects of different
// source files are initialized.
const RString& sourceName() {
    static const RString name("LinkEditor");
    return name;
}

// The argument is built before the flag is tested, so callers pay for joining their text even with
// tracing off.
void trace(const RString& text) {
    if (verboseFlag) std::cerr << text << std::endl;
}

// The separator between words: any run of white space and "&nbsp;".
const char* const kWordSeparator = "\\([\t\n\r\f ]\\|&nbsp;\\)\\{1,\\}";

// The pattern of one word of the selection. References are decoded first,
// so that a character written as a reference is escaped like any other and
// the pattern always compiles; then each character may appear in the
// document plainly or as its reference.
RString wordPattern(const RString& word) {
    // Works on a copy, since word is the caller's and decoding changes the text in place.
    RString decoded(word);
    decoded.decodeEntities();
    RString pattern;
    for (int i = 0; i < decoded.length(); ++i) {
        const char c = decoded[i];
        switch (c) {
            // These characters are special in a basic regular expression and get a backslash:
            // "a.b" becomes "a\.b", which does not match "axb". Parentheses, braces and bars stay
            // bare, because in this syntax they are special only behind a backslash.
            case '\\':
            case '[':
            case ']':
            case '.':
            case '*':
            case '$':
            case '^':
                pattern += '\\';
                pattern += c;
                continue;
            default:
                break;
        }
        // The escaped form is longer than one byte just where the character has a reference. With
        // "&amp;" for an ampersand the pattern gets \(&\|&amp;\), which matches both spellings in
        // the document.
        RString escaped(&c, 1);
        htmlEscapeLatin1(escaped);
        if (escaped.length() == 1) {
            pattern += c;
        } else {
            pattern += "\\(";
            pattern += c;
            pattern += "\\|";
            pattern += escaped;
            pattern += "\\)";
        }
    }
    return pattern;
}

// A hidden field of the form.
void hiddenField(RString& out, const char* name, const RString& value) {
    out += "<INPUT TYPE=HIDDEN NAME=\"";
    out += name;
    out += "\" VALUE=\"";
    out += escapeAttributeText(value);
    out += "\">\n";
}

// Writes one field for each value, so an attribute with two values gives two fields of the same
// name. The prefix ends in "=" and the attribute's name follows it, which puts the attribute name
// in the field's name and leaves VALUE for the value alone.
void attributeFields(RString& out, const char* prefix, const Attributes& attributes) {
    for (int i = 0; i < attributes.count(); ++i) {
        const AttributeEntry& entry = attributes[i];
        for (int v = 0; v < entry.count(); ++v) {
            out += "<INPUT TYPE=HIDDEN NAME=\"";
            out += prefix;
            out += escapeAttributeText(entry.name());
            out += "\" VALUE=\"";
            out += escapeAttributeText(entry.value(v));
            out += "\">\n";
        }
    }
    out += '\n';
}

// The link attribute that an existing anchor gets where it starts: its
// destination object, or the URL of its hint.
RString anchorText(const Attributes& anchor) {
    // GDest wins over Hint. With TagAttr HREF and GDest "my doc" the result is a blank and
    // HREF="/my_doc"; the leading blank parts it from what stands before it in the tag. A hint
    // "URL:a.html" gives a.html, and an anchor with neither gives the empty text, so nothing is
    // inserted.
    RString target, hint;
    if (anchor.value("GDest", target)) {
        target = "/" + target.replace(' ', '_');
    } else if (anchor.value("Hint", hint) && hint.startsWith("URL:")) {
        target = hint.substring(4);
    } else {
        return RString();
    }
    return " " + escapeAttributeText(anchor.value("TagAttr")) + "=\"" +
           escapeAttributeText(target) + "\"";
}

// Copies the bytes from (inclusive) to to (exclusive), after clamping both to the document. Plain
// text is escaped only once it is cut out, so that offsets still count bytes of the unescaped
// document.
void appendDocument(RString& out, const RString& document, int from, int to, bool isHTML) {
    if (from < 0) from = 0;
    if (to > document.length()) to = document.length();
    if (to <= from) return;
    RString piece(document.c_str() + from, to - from);
    if (!isHTML) htmlEscape(piece);
    out += piece;
}

}  // namespace

LinkEditor::LinkEditor(const RString& sourceId, const RString& destinationId)
    : parser_(&HTMLTagTable::shared()), sourceId_(sourceId), destinationId_(destinationId) {}

RString LinkEditor::searchPattern(const RString& selection) {
    RString pattern;
    int position = 0;
    RString word;
    while (selection.nextToken(position, ' ', word)) {
        if (verboseFlag) {
            std::cerr << "LinkEditor::parse(): item start, end: " << position - word.length() << ","
                      << position << std::endl;
            std::cerr << "LinkEditor::parse(): found item >" << word << "<" << std::endl;
        }
        // Written before every word but the first, so the pattern neither begins nor ends with a
        // separator and a match does not take in the white space around the selection.
        if (!pattern.isEmpty()) pattern += kWordSeparator;
        pattern += wordPattern(word);
    }
    return pattern;
}

// Matches are found from left to right without overlap, so the n-th start belongs to the n-th end;
// writeForm() pairs them by index. On false, starts and ends may already hold the occurrences
// found before the failure.
bool LinkEditor::parse(const RString& document, const RString& selection, ObjIdArray& starts,
                       ObjIdArray& ends, bool isHTML) {
    trace("LinkEditor::parse()");
    if (isHTML) {
        parser_.setInput(document);
        // The event belongs to this loop and is deleted before the answer is looked at, so that a
        // refusal does not leak it.
        while (ParserEvent* event = parser_.getNextEvent()) {
            const bool accepted = handleEvent(*event);
            delete event;
            if (!accepted) return false;
        }
    } else {
        plainText_ = document;
    }
    trace("LinkEditor::parse(): hashtable complete");
    trace("LinkEditor::parse(): selected text was >" + selection + "<");

    const RString pattern = searchPattern(selection);
    // An empty pattern would match the empty text at every position, so it has to be refused
    // before the search.
    if (pattern.isEmpty())
        return UniversalErrorHandler::error(UniversalErrorEntry(NO_WORD), SOURCE, sourceName());
    trace("LinkEditor::parse(): search string was >" + pattern + "<");
    POSIXRegexp expression(pattern.c_str(), pattern.length());
    if (!expression.ok())
        return UniversalErrorHandler::error(UniversalErrorEntry(BAD_PATTERN, pattern), SOURCE,
                                            sourceName());

    trace("LinkEditor::parse(): jetzt geht's los");
    int from = 0;
    while (from <= plainText_.length()) {
        regmatch_t match[1];
        if (expression.match(plainText_.c_str() + from, plainText_.length() - from, match, 1) != 0)
            break;
        if (verboseFlag)
            std::cerr << "LinkEditor::parse(): matched pos " << match[0].rm_so << ","
                      << match[0].rm_eo << std::endl;
        // The match offsets count from the place where this search began: with from at 10, a match
        // of 3 to 7 is 13 to 17 in the plain text.
        const int start = from + static_cast<int>(match[0].rm_so);
        const int end = from + static_cast<int>(match[0].rm_eo);
        if (!isHTML) {
            starts.insert(ObjectID(static_cast<uint32_t>(start)));
            ends.insert(ObjectID(static_cast<uint32_t>(end)));
        } else {
            // The table counts from 1, hence start + 1 here and the - 1 below. If three bytes of
            // tag precede the text "ab", its entries are 4 and 5; a match of 0 to 2 gives the
            // document range 3 to 5. The end is taken from the last matched byte, not from the one
            // after it, so a tag that follows the occurrence stays outside.
            const int documentStart = documentPosition(start + 1);
            const int documentEnd = documentPosition(end);
            if (documentStart < 0 || documentEnd < 0)
                return UniversalErrorHandler::error(UniversalErrorEntry(NO_POSITION), SOURCE,
                                                    sourceName());
            starts.insert(ObjectID(static_cast<uint32_t>(documentStart - 1)));
            ends.insert(ObjectID(static_cast<uint32_t>(documentEnd)));
        }
        // A pattern never matches the empty text, so this always moves on.
        from = end > from ? end : from + 1;
    }
    return true;
}

// Returns false only for an event that is neither an error nor a tag. Tokenizer errors do not stop
// the search; one without a source is recorded as a warning.
bool LinkEditor::handleEvent(const ParserEvent& parserEvent) {
    if (parserEvent.type() == ParserEvent::ERROR) {
        const ErrorEvent& error = static_cast<const ErrorEvent&>(parserEvent);
        lastLine_ = error.line;
        if (error.source == nullptr) {
            UniversalErrorEntry reason(UNTERMINATED_VALUE);
            reason.setLine(error.line);
            UniversalErrorHandler::warning(reason, SOURCE, sourceName());
        }
        return true;
    }
    if (parserEvent.type() != ParserEvent::TAG) return false;
    const TagEvent& event = static_cast<const TagEvent&>(parserEvent);
    lastLine_ = event.line;
    if (event.kind == -1) {
        // A comment: the text before it is searched, the comment is not.
        const int before = consumedLength_;
        // The comment's bytes count although they are not searched, otherwise every later position
        // would be too small.
        consumedLength_ += static_cast<int>(event.text.size() + event.blindText.size());
        addPlain(event.text, before);
        return true;
    }
    // The position where this event's source begins. The counter moves on by the whole source
    // text, even inside a script, to keep later positions right.
    const int before = consumedLength_;
    consumedLength_ += static_cast<int>(event.sourceText.size());
    if (!inScript_) {
        // The text followed by the kept tag text, up to its last '<'.
        std::string_view text = event.text, kept = event.blindText;
        // Cuts off the tag that ends the event. If the kept text holds a '<', only the part before
        // its last one remains and the text stays whole. If only the text holds one, the text is
        // cut there and the kept part dropped. If neither does, both are searched in full.
        const size_t keptOpen = kept.rfind('<');
        const size_t textOpen = text.rfind('<');
        if (keptOpen != std::string_view::npos) {
            kept = kept.substr(0, keptOpen);
        } else if (textOpen != std::string_view::npos) {
            text = text.substr(0, textOpen);
            kept = {};
        }
        addPlain(text, before);
        // The kept part follows the text in the source, so its positions start after it. Where the
        // text was cut, kept is empty and the offset does not matter.
        addPlain(kept, before + static_cast<int>(text.size()));
    }
    // Set after the text was added: text before an opening SCRIPT (13) or STYLE (14) tag is still
    // searched, while the content that arrives with the closing tag is skipped.
    if (event.kind == 13 || event.kind == 14 || event.kind == 10) inScript_ = !event.isEndTag();
    return true;
}

// Adds one table entry for each byte of text, which keeps the table and plainText_ equally long;
// documentPosition() depends on that.
void LinkEditor::addPlain(std::string_view plain, int consumedBefore) {
    append(plainText_, plain);
    for (int i = 1; i <= static_cast<int>(plain.size()); ++i)
        positionTable_.push_back(consumedBefore + i);
}

int LinkEditor::documentPosition(int plainPosition) const {
    if (plainPosition < 1 || plainPosition > static_cast<int>(positionTable_.size())) return -1;
    return positionTable_[plainPosition - 1];
}

Attributes LinkEditor::attributesWithoutSelection(const AttributesArray& lists) {
    if (lists.count() == 0) return Attributes();
    Attributes copy(lists[0]);
    copy.remove("SelPos");
    copy.remove("SelText");
    return copy;
}

bool LinkEditor::writeForm(const RString& document, RString& out, const ObjIdArray& starts,
                           const ObjIdArray& ends, const AttributesArray& otherSide,
                           const AttributesArray& anchors, Attributes sourceAttributes,
                           Attributes destinationAttributes, bool sourcePage, bool isHTML) {
    hiddenField(out, "TORVE_INSERT_LINK_SRC_ID", sourceId_);
    out += "<INPUT TYPE=HIDDEN NAME=\"TORVE_INSERT_LINK_DEST_ID\" VALUE=\"";
    out += escapeAttributeText(destinationId_);
    out += "\">\n\n";
    attributeFields(out, "TORVE_INSERT_LINK_SRC_ATTRS=", sourceAttributes);
    attributeFields(out, "TORVE_INSERT_LINK_DEST_ATTRS=", destinationAttributes);

    RString value;
    // On the source page the other side is the one destination, so only its first list counts. On
    // the destination page each source selection passes on its position.
    if (sourcePage) {
        if (otherSide.count() > 0) {
            const Attributes& destination = otherSide[0];
            if (destination.value("SelText", value))
                hiddenField(out, "TORVE_INSERT_LINK_DEST_TEXT", value);
            if (destination.value("SelPos", value))
                hiddenField(out, "TORVE_INSERT_LINK_DEST_POS", value);
        }
    } else {
        for (int i = 0; i < otherSide.count(); ++i) {
            if (otherSide[i].value("SelPos", value))
                hiddenField(out, "TORVE_INSERT_LINK_SRC_POS", value);
        }
    }

    ObjIdArray anchorStarts;
    for (int i = 0; i < anchors.count(); ++i) {
        const RString selPos = anchors[i].value("SelPos");
        anchorStarts.insert(ObjectGOid(selPos.c_str()).first);
    }
    // All places where something is inserted. The loop below copies the document from cursor up to
    // each one, so it needs them in ascending order.
    ObjIdArray positions(starts);
    for (int i = 0; i < ends.count(); ++i) positions.insert(ends[i]);
    for (int i = 0; i < anchorStarts.count(); ++i) positions.insert(anchorStarts[i]);

    int cursor = 0;
    int anchorIndex = 0;
    for (int k = 0; k < positions.count(); ++k) {
        const ObjectID p = positions[k];
        appendDocument(out, document, cursor, static_cast<int>(p.id()), isHTML);
        // A position can close one occurrence, carry an existing link and
        // open the next occurrence at once; each gets its own mark, so that
        // every occurrence has its field and the tags stay balanced.
        if (ends.contains(p)) out += "</FONT></U>";
        if (anchorStarts.contains(p)) {
            // Anchors are taken by count, not looked up by position, so their lists must come in
            // the order of their starts.
            if (anchorIndex < anchors.count()) out += anchorText(anchors[anchorIndex]);
            ++anchorIndex;
        }
        int index = 0;
        if (starts.find(p, index) && index < ends.count()) {
            const RString occurrence = p.string() + " " + ends[index].string();
            if (sourcePage) {
                out += "<INPUT TYPE=\"CHECKBOX\" NAME=\"TORVE_INSERT_LINK_SRC_POS\" VALUE=\"";
                out += occurrence + "\"><U><FONT CLASS=qd-found-src-anchor>";
            } else {
                out += k == 0
                           ? "<INPUT TYPE=\"RADIO\" CHECKED NAME=\"TORVE_INSERT_LINK_DEST_POS\" "
                             "VALUE=\""
                           : "<INPUT TYPE=\"RADIO\" NAME=\"TORVE_INSERT_LINK_DEST_POS\" VALUE=\"";
                out += occurrence + "\"><U><FONT CLASS=qd-found-dst-anchor>";
            }
        }
        cursor = static_cast<int>(p.id());
    }
    // The rest behind the last position, or the whole document when there are no positions.
    appendDocument(out, document, cursor, document.length(), isHTML);
    return true;
}
