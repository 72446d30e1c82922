/*
 * Splits a document into a stored body and a list of anchors whose positions count bytes in that
 * body. tag() picks a handler by tag name; the handler loads links against base, cuts them out of
 * the chunk and gives the rest to collect_(), which moves textLength on. Positions come from
 * textLength, so a handler works them out before it collects. An A element waits in openAnchors
 * until flush() turns it into anchors. init() fills the handler table and so comes before the
 * first tag; takeText() hands over the joined body at the end.
 */
#include "common/server/htmlanchorscanner.h"

#include <cstring>

#include "common/communication/messagesink.h"
#include "common/utils/nstr.h"
#include "common/utils/posixregexp.h"
#include "common/utils/sortedarray.h"

// When on, a tag without a handler goes into the body silently. When off, such a tag fails unless
// it is in the pass-through list or begins with "!".
bool HTMLAnchorScanner::tolerantTags = true;

namespace {

// Bytes from first up to, not including, stop.
RString slice(const RString& text, int first, int stop) {
    return RString(text.c_str() + first, stop - first);
}

// A carriage return doesn't count as a blank here, so a chunk holding one is not taken for an
// empty line by text().
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Tags known to need no handling; only consulted when tolerantTags is off.
const SortedArray<RString>& passThroughTags() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const SortedArray<RString>* tags = [] {
        static const char* const names[] = {
            "/body",    "/html",     "abbrev",   "/abbrev",    "acronym",     "/acronym", "address",
            "/address", "/applet",   "au",       "/au",        "b",           "/b",       "big",
            "/big",     "blink",     "/blink",   "blockquote", "/blockquote", "br",       "center",
            "/center",  "cite",      "/cite",    "code",       "/code",       "dd",       "/dd",
            "del",      "/del",      "dfn",      "/dfn",       "dir",         "dl",       "/dl",
            "dt",       "/dt",       "em",       "/em",        "/fig",        "font",     "/font",
            "/form",    "/frameset", "/h1",      "/h2",        "/h3",         "/h4",      "/h5",
            "/h6",      "i",         "/i",       "ins",        "/ins",        "/li",      "kbd",
            "/kbd",     "lang",      "/lang",    "map",        "/map",        "menu",     "/menu",
            "/note",    "ol",        "/ol",      "option",     "p",           "/p",       "person",
            "/person",  "pre",       "/pre",     "q",          "/q",          "s",        "/s",
            "samp",     "/samp",     "/select",  "small",      "/small",      "strong",   "/strong",
            "sub",      "/sub",      "sup",      "/sup",       "u",           "/u",       "/ul",
            "table",    "/table",    "textarea", "/textarea",  "th",          "/th",      "tr",
            "/tr",      "tt",        "/tt",      "td",         "/td",         "var",      "/var"};
        auto* set = new SortedArray<RString>();
        for (const char* name : names) set->insert(RString(name));
        return set;
    }();
    return *tags;
}

// The three DOCTYPE forms: root and quoted text; root, keyword and
// identifier; the same with anything up to the ">" after the identifier.
POSIXRegexp& doctypePattern(int which) {
    // Basic regular expression syntax, hence the backslashes before braces and parentheses. The
    // patterns know only the space as a blank, so they need a workingCopy(). which must be 0, 1 or
    // 2.
    static POSIXRegexp* patterns[3] = {
        new POSIXRegexp("^<![A-Za-z]\\{1,\\} \\{1,\\}\\([A-Za-z]\\{1,\\}\\) \\{1,\\}"
                        "\"\\([^\"[]\\{1,\\}\\)\" *>"),
        new POSIXRegexp("^<![A-Za-z]\\{1,\\} \\{1,\\}\\([A-Za-z]\\{1,\\}\\) \\{1,\\}"
                        "\\([A-Za-z]\\{1,\\}\\) \\{1,\\}\"\\([^\"[]\\{1,\\}\\)\" *>"),
        new POSIXRegexp("^<![A-Za-z]\\{1,\\} \\{1,\\}\\([A-Za-z]\\{1,\\}\\) \\{1,\\}"
                        "\\([A-Za-z]\\{1,\\}\\) \\{1,\\}\"\\([^\"[]\\{1,\\}\\)\"[^>]*>")};
    return *patterns[which];
}

// The chunk with newlines and tabs as blanks, positions unchanged.
RString workingCopy(const RString& chunk) {
    // The readers below test for ' ' alone. Because the length stays the same, an index found in
    // the copy can be used to cut the chunk itself.
    RString work(chunk.c_str(), chunk.length());
    work.replace('\n', ' ');
    work.replace('\t', ' ');
    return work;
}

void skipBlanks(const RString& work, int& pos) {
    while (pos < work.length() && work[pos] == ' ') ++pos;
}

// Reader A: a name followed by "=", the "=" stepped over.
bool readNameBeforeEquals(const RString& work, int& pos, RString& name) {
    skipBlanks(work, pos);
    if (pos >= work.length() || work[pos] == '=' || work[pos] == '>') return false;
    // The search isn't limited to the tag: without an "=" before the ">", it may find one in the
    // text behind. Callers therefore compare pos with the ">" position after each read.
    int stop = work.index(pos, '=');
    if (stop < 0) stop = work.length();
    int first = pos;
    int last = stop;
    // For "<a href="x">" and pos 2, the "=" is at 7, so the name is "href" and pos becomes 8. pos
    // has moved on even when the checks below return false.
    pos = stop < work.length() ? stop + 1 : stop;
    while (first < last && work[first] == ' ') ++first;
    while (last > first && work[last - 1] == ' ') --last;
    if (first == last) return false;
    // A blank inside the name means that an attribute without a value stands before this one, as
    // in "compact href=". The read fails and the caller's loop ends there.
    for (int i = first; i < last; ++i)
        if (work[i] == ' ') return false;
    name = slice(work, first, last);
    return true;
}

bool isNameStop(char c) {
    return c == ' ' || c == '=' || c == '>' || c == '"';
}

// Reader B: a name that may stand alone.
bool readName(const RString& work, int& pos, RString& name, int& nameEnd) {
    skipBlanks(work, pos);
    if (pos >= work.length() || work[pos] == '=' || work[pos] == '>') return false;
    while (pos < work.length() && isNameStop(work[pos])) ++pos;
    // The loop above also steps over stray quotes and ">", so the name may come out empty at the
    // end of the chunk.
    const int first = pos;
    while (pos < work.length() && !isNameStop(work[pos])) ++pos;
    name = slice(work, first, pos);
    // nameEnd is where the name itself stops, while pos goes on over blanks so that the caller can
    // test for "=". In "<img ismap src="a">" the name "ismap" gives nameEnd 10 and pos 11.
    nameEnd = pos;
    skipBlanks(work, pos);
    return true;
}

// Reader C: a value, quoted or up to the next blank or ">".
bool readValue(const RString& work, int& pos, RString& value) {
    skipBlanks(work, pos);
    if (pos < work.length() && work[pos] == '"') {
        // A quoted value may hold blanks and ">". Callers take the first ">" of the chunk as the
        // tag's end, though, so a value that reaches past it is rejected by them.
        const int close = work.index(pos + 1, '"');
        if (close < 0) return false;
        value = slice(work, pos + 1, close);
        pos = close + 1;
        return true;
    }
    while (pos < work.length() && (work[pos] == ' ' || work[pos] == '>')) ++pos;
    // For an empty value as in "href=>text", the loop above has passed the ">" and the read takes
    // "text". Its end lies behind the tag, which is how callers notice it.
    const int first = pos;
    while (pos < work.length() && work[pos] != ' ' && work[pos] != '>') ++pos;
    if (pos == first) return false;
    value = slice(work, first, pos);
    return true;
}

RString lower(const RString& text) {
    RString copy(text.c_str(), text.length());
    copy.toLower();
    return copy;
}

}  // namespace

HTMLAnchorScanner::HTMLAnchorScanner() = default;

// The lists own their items: anchors not taken over, chunks not yet joined and A elements still
// open are all deleted here.
HTMLAnchorScanner::~HTMLAnchorScanner() {
    anchors.deleteAll();
    chunks.deleteAll();
    openAnchors.deleteAll();
}

// Clears the handler table before filling it, so it can be called again; it ends with reset() and
// thus also drops the state of a document in progress.
void HTMLAnchorScanner::init() {
    struct Entry {
        const char* name;
        TagHandler handler;
    };
    // tag() looks a name up as it receives it, so the keys are in lower case, and an end tag
    // carries its "/". Tags that share a handler differ only in name.
    static const Entry entries[] = {
        {"!--", &HTMLAnchorScanner::comment_},
        {"!doctype", &HTMLAnchorScanner::doctype_},
        {"/a", &HTMLAnchorScanner::anchorEnd_},
        {"/head", &HTMLAnchorScanner::headEnd_},
        {"/script", &HTMLAnchorScanner::scriptEnd_},
        {"/title", &HTMLAnchorScanner::plainStructure_},
        {"a", &HTMLAnchorScanner::anchorStart_},
        {"applet", &HTMLAnchorScanner::applet_},
        {"area", &HTMLAnchorScanner::hrefLink_},
        {"base", &HTMLAnchorScanner::base_},
        {"body", &HTMLAnchorScanner::body_},
        {"fig", &HTMLAnchorScanner::figLinks_},
        {"form", &HTMLAnchorScanner::formLinks_},
        {"frame", &HTMLAnchorScanner::srcLink_},
        {"frameset", &HTMLAnchorScanner::frameset_},
        {"h1", &HTMLAnchorScanner::srcLink_},
        {"h2", &HTMLAnchorScanner::srcLink_},
        {"h3", &HTMLAnchorScanner::srcLink_},
        {"h4", &HTMLAnchorScanner::srcLink_},
        {"h5", &HTMLAnchorScanner::srcLink_},
        {"h6", &HTMLAnchorScanner::srcLink_},
        {"head", &HTMLAnchorScanner::structureWithFinish_},
        {"hr", &HTMLAnchorScanner::srcLink_},
        {"html", &HTMLAnchorScanner::structureWithFinish_},
        {"img", &HTMLAnchorScanner::imgLinks_},
        {"input", &HTMLAnchorScanner::srcLink_},
        {"li", &HTMLAnchorScanner::srcLink_},
        {"link", &HTMLAnchorScanner::link_},
        {"meta", &HTMLAnchorScanner::meta_},
        {"nextid", &HTMLAnchorScanner::plainStructure_},
        {"note", &HTMLAnchorScanner::srcLink_},
        {"overlay", &HTMLAnchorScanner::figLinks_},
        {"script", &HTMLAnchorScanner::scriptStart_},
        {"select", &HTMLAnchorScanner::srcLink_},
        {"title", &HTMLAnchorScanner::title_},
        {"ul", &HTMLAnchorScanner::srcLink_},
    };
    passThroughTags();  // built once, before the first scanner needs it
    handlers.clear();
    for (const Entry& entry : entries) handlers.insert(RString(entry.name), entry.handler);
    reset();
}

// Makes the scanner ready for another document. The handler table and documentBase survive;
// collected text, anchors and head data do not.
void HTMLAnchorScanner::reset() {
    textBegun = false;
    // 0 means neither BODY nor FRAMESET seen, 1 is BODY, 2 is FRAMESET.
    documentKind = 0;
    SGMLTagParser::reset();
    inXmp = inListing = inPlaintext = inScript = false;
    chunks.deleteAll();
    anchors.deleteAll();
    openAnchors.deleteAll();
    textLength = 0;
    bodyOffset = 0;
    title = meta = bodyAttributes = doctypePublicId = baseTarget = RString();
    // Undoes the effect of a BASE tag, so it can't reach into the next document.
    base = documentBase;
}

// When the address fails to load, base keeps its value for now, but the next reset() overwrites it
// with documentBase.
bool HTMLAnchorScanner::setBase(const RString& address) {
    documentBase = URI();
    if (!documentBase.load(address)) return false;
    base = documentBase;
    return true;
}

// Changes base only, so it lasts until the next reset(). Anchors already made keep their targets;
// an A element still open is loaded against the new base when it closes.
bool HTMLAnchorScanner::setLocalBase(const RString& reference) {
    return base.load(reference);
}

// Joins the chunks into one zero-terminated buffer, which the caller releases with delete[]. The
// list is emptied on the way, so a second call without new text gives an empty string; textLength
// is not changed.
char* HTMLAnchorScanner::takeText() {
    int total = 0;
    for (IntrusiveListItem* item = chunks.first(); item; item = item->next())
        total += static_cast<TextChunk*>(item)->length();
    // One byte more than the text for the final zero: chunks of 3 and 4 bytes need 8.
    char* joined = new char[total + 1];
    int at = 0;
    while (IntrusiveListItem* item = chunks.removeFirst()) {
        const TextChunk* piece = static_cast<TextChunk*>(item);
        memcpy(joined + at, piece->text().c_str(), static_cast<size_t>(piece->length()));
        at += piece->length();
        delete piece;
    }
    joined[at] = '\0';
    return joined;
}

// --- reports ----------------------------------------------------------------

RString HTMLAnchorScanner::prefix_(const char* kind) const {
    // Joins kind and line number without a separator, which is why the message texts begin with
    // ":", as in "Error:12:no end of anchor: ".
    return RString(kind) + NString(line(), "%ld");
}

void HTMLAnchorScanner::error_(const RString& text) const {
    parserMessageSink().error(text);
}

// Returns false in every case, so that a handler can report and give up in one return statement.
bool HTMLAnchorScanner::fail_(const RString& text) const {
    error_(prefix_("Error:") + text);
    return false;
}

void HTMLAnchorScanner::warning_(const RString& text) const {
    parserMessageSink().warning(text);
}

void HTMLAnchorScanner::info_(const RString& text) {
    parserMessageSink().info(text);
}

bool HTMLAnchorScanner::noEndOfTag_(const RString& chunk, const char* what) {
    return fail_(RString(":no end of ") + what + ": " + chunk + "\n");
}

// --- chunks -----------------------------------------------------------------

void HTMLAnchorScanner::collect_(RString& chunk) {
    // Empties the caller's chunk after storing it. Lengths and positions taken from the chunk must
    // be read before this call.
    chunks.append(new TextChunk(chunk));
    textLength += chunk.length();
    chunk = RString();
}

// Drops the tag and the blanks behind it: "<base href="x"> Text" leaves "Text". Without a ">"
// nothing is left. Handlers that don't collect afterwards leave the rest in chunk for their
// caller.
void HTMLAnchorScanner::consume_(RString& chunk) {
    int pos = chunk.index('>');
    pos = pos < 0 ? chunk.length() : pos + 1;
    while (pos < chunk.length() && isBlank(chunk[pos])) ++pos;
    chunk = chunk.substring(pos);
}

// --- callbacks --------------------------------------------------------------

bool HTMLAnchorScanner::text(RString& chunk) {
    // Blank chunks are dropped only until the body's text has begun; after that they are kept,
    // since they are part of the body.
    if (!textBegun) {
        bool onlyBlanks = true;
        for (int i = 0; i < chunk.length() && onlyBlanks; ++i) onlyBlanks = isBlank(chunk[i]);
        if (onlyBlanks) {
            chunk = RString();
            return true;
        }
    }
    warning_(prefix_("Warning:") + ":line without tag: " + chunk + "\n");
    textBegun = true;
    collect_(chunk);
    return true;
}

bool HTMLAnchorScanner::verbatim(RString& chunk) {
    int end = -1;
    // A first chunk starts with "<!--", and its own "--" must not be taken for the closing one, so
    // the search begins at 4. A continued chunk has no such opening and is searched from 0.
    const int from = verbatimMode() ? 0 : 4;
    // closed: just past a "--" that closes a comment of the declaration.
    int closed = from < chunk.length() ? chunk.findEnd(from, "--") : -1;
    while (closed >= 0) {
        int after = closed;
        while (after < chunk.length() && isBlank(chunk[after])) ++after;
        if (after >= chunk.length()) break;  // the declaration goes on in the next chunk
        if (chunk[after] == '>') {
            // In "<!-- a -->" the search from 4 ends at 9, where the ">" stands, so end becomes
            // 10.
            end = after + 1;
            break;
        }
        if (after + 1 >= chunk.length() || chunk[after] != '-' || chunk[after + 1] != '-')
            return fail_(":incorrect character in markup: " + chunk + "\n");
        // A further comment: it closes with its own "--".
        closed = after + 2 < chunk.length() ? chunk.findEnd(after + 2, "--") : -1;
    }
    // Without an end the mode stays on, and the next chunk is read as the continuation of this
    // declaration.
    setVerbatim(end < 0);
    // bodyOffset counts the comment and script bytes stored ahead of the body's text. A comment
    // doesn't set textBegun, so it may stand in the head.
    if (!textBegun) bodyOffset += chunk.length();
    collect_(chunk);
    return true;
}

bool HTMLAnchorScanner::comment_(RString& chunk) {
    return verbatim(chunk);
}

bool HTMLAnchorScanner::tag(const RString& name, RString& chunk) {
    // Inside these three elements tags are plain text: only the element's own end tag is acted on,
    // and an A element within them makes no anchor. The chunk is stored unchanged in either case.
    if (inXmp || inListing || inPlaintext) {
        if (inXmp && name == "/xmp")
            inXmp = false;
        else if (inListing && name == "/listing")
            inListing = false;
        else if (inPlaintext && name == "/plaintext")
            inPlaintext = false;
    } else if (name == "xmp") {
        inXmp = true;
    } else if (name == "listing") {
        inListing = true;
    } else if (name == "plaintext") {
        inPlaintext = true;
    } else {
        int index;
        // From here the handler decides what is stored and whether the text has begun; the two
        // steps at the end of this method are skipped.
        if (handlers.find(name, index)) return (this->*handlers[index].value)(chunk);
        int known;
        if (!tolerantTags && !passThroughTags().find(name, known) && !name.startsWith("!")) {
            warning_(prefix_("Error:") + ":tag not found: " + name + "\n");
            return false;
        }
    }
    textBegun = true;
    collect_(chunk);
    return true;
}

// --- anchors ----------------------------------------------------------------

bool HTMLAnchorScanner::anchorStart_(RString& chunk) {
    // Anchors don't nest: an A element still open is closed at the current textLength, before the
    // new one takes its start.
    if (!flush()) return false;
    const int gt = chunk.index('>');
    if (gt < 0) return noEndOfTag_(chunk, "anchor");
    const RString work = workingCopy(chunk);
    OpenAnchor* record = new OpenAnchor;
    // The A tag itself isn't stored, so the anchor starts at the first byte of the text behind it.
    // With textLength 100, "<a href="x">Go" stores "Go", and the end tag then closes the anchor as
    // 100 to 102.
    record->start = textLength;
    // Steps over "<a".
    int pos = 2;
    RString name;
    while (pos < gt && readNameBeforeEquals(work, pos, name)) {
        // The name reader may have found its "=" behind the tag's end.
        if (pos > gt) {
            error_(prefix_("Error:") + ":anchor with garbled attributes: " + work);
            delete record;
            return false;
        }
        name.toLower();
        RString value;
        if (!readValue(work, pos, value) || pos > gt) {
            error_(prefix_("Error:") + ":value of '" + name + "' expected: " + work);
            delete record;
            return false;
        }
        record->names.append(name);
        record->values.append(value);
    }
    if (record->names.count() == 0) {
        error_(prefix_("Error:") + ":anchor without attributes: " + work);
        delete record;
        return false;
    }
    // The list owns the record from here on; the failing exits above have to delete it themselves.
    openAnchors.append(record);
    chunk = chunk.substring(gt + 1);
    collect_(chunk);
    return true;
}

bool HTMLAnchorScanner::anchorEnd_(RString& chunk) {
    const int gt = chunk.index('>');
    if (gt < 0) return noEndOfTag_(chunk, "anchor");
    // Must come before the text behind the end tag is collected, or that text would fall inside
    // the anchor.
    if (!flush()) return fail_(":cannot close anchor: " + chunk);
    chunk = chunk.substring(gt + 1);
    collect_(chunk);
    return true;
}

bool HTMLAnchorScanner::flush() {
    while (OpenAnchor* record = static_cast<OpenAnchor*>(openAnchors.last())) {
        // Taken out of the list before closing, so the record is deleted whether or not that
        // succeeds. As anchorStart_() flushes before it appends, there is normally one record at
        // most.
        openAnchors.remove(record);
        const bool closed = closeAnchor(record);
        delete record;
        if (!closed) {
            error_("Error: flush: cannot close anchor");
            return false;
        }
    }
    return true;
}

// Makes up to two anchors from one A element: a source for HREF and a destination for NAME, both
// over the same range. The record stays the caller's. An HREF that can't be loaded fails the whole
// element, so its NAME is not kept either.
bool HTMLAnchorScanner::closeAnchor(OpenAnchor* record) {
    if (record == nullptr) {
        error_("Error: closeAnchor: invalid pointer");
        return false;
    }
    int href = -1;
    int name = -1;
    bool annotation = false;
    RString lines;
    // With a repeated HREF or NAME the last one counts. A REL value is matched in any case, but
    // only "annotation" becomes the relation; other values are kept as an attribute line.
    for (int i = 0; i < record->names.count(); ++i) {
        const RString& attribute = record->names[i];
        const RString& value = record->values[i];
        if (attribute == "href") {
            href = i;
        } else if (attribute == "name") {
            name = i;
        } else if (attribute == "rel" && lower(value) == "annotation") {
            annotation = true;
        } else {
            lines += RString("HtmlAttr=") + attribute + "=" + value + "\n";
        }
    }
    if (href < 0 && name < 0) {
        RString report("Error: anchor without HREF: ");
        for (int i = 0; i < record->names.count(); ++i)
            report += RString("\n\t") + record->names[i] + "=" + record->values[i];
        error_(report);
        return false;
    }
    if (href >= 0) {
        // Loading into a copy of base lets a relative reference be resolved while base itself
        // stays as it is.
        URI target = base;
        if (!target.load(record->values[href])) {
            error_(RString("Error: URL ") + record->values[href]);
            return false;
        }
        // A link into the same server is stored as a relative one.
        if (!target.isRelative() && target.scheme() == base.scheme() &&
            target.host() == base.host() && target.port() == base.port())
            target.setRelative(true);
        HtmlAnchor* anchor =
            new HtmlAnchor(target.idParam(), target, RString(annotation ? "annotation" : ""), lines,
                           record->start);
        anchor->setEnd(textLength);
        anchors.append(anchor);
    }
    if (name >= 0) {
        // A copy, because parseNameId() cuts the id part off the text it is given.
        RString destination = record->values[name];
        const ObjectID id = parseNameId(destination);
        HtmlAnchor* anchor = new HtmlAnchor(id, destination, record->start);
        anchor->setEnd(textLength);
        anchors.append(anchor);
    }
    return true;
}

// Splits a NAME such as "top;x=1;id=1f" into the name "top", left in value, and the object id
// 0x1f. A value that is empty, starts with ";" or has no ";" is left whole and gives a default id.
ObjectID HTMLAnchorScanner::parseNameId(RString& value) {
    if (value.isEmpty() || value[0] == ';') return ObjectID();
    int semicolon = value.index(';');
    if (semicolon < 0) return ObjectID();
    ObjectID id;
    int pos = semicolon;
    // Each round skips a run of ";" and looks at one piece; the first piece that starts with "id="
    // ends the search.
    while (pos < value.length()) {
        while (pos < value.length() && value[pos] == ';') ++pos;
        int stop = value.index(pos, ';');
        if (stop < 0) stop = value.length();
        const RString piece = slice(value, pos, stop);
        if (piece.startsWith("id=")) {
            id = ObjectID(RString("0x") + piece.substring(3));
            break;
        }
        pos = stop;
    }
    // The name is cut at the first ";" even when no id was found behind it.
    value = slice(value, 0, semicolon);
    return id;
}

// --- structure and head tags ------------------------------------------------

bool HTMLAnchorScanner::structureWithFinish_(RString& chunk) {
    // end() has to succeed first; if it fails, the tag is left untouched in the chunk.
    return end() && plainStructure_(chunk);
}

bool HTMLAnchorScanner::plainStructure_(RString& chunk) {
    if (chunk.index('>') < 0) return noEndOfTag_(chunk, "tag");
    consume_(chunk);
    return true;
}

bool HTMLAnchorScanner::headEnd_(RString& chunk) {
    // Head tags, comments and scripts don't set textBegun, so they may come before the end of the
    // head; body text may not.
    if (textBegun) return fail_(":unexpected end of header: " + chunk + "\n");
    return plainStructure_(chunk);
}

// The text behind the tag is the title, trimmed and with line breaks as blanks: " My\nPage "
// becomes "My Page". The chunk is emptied, so the title doesn't enter the body. A later title
// replaces an earlier one.
bool HTMLAnchorScanner::title_(RString& chunk) {
    if (!end()) return false;
    const int gt = chunk.index('>');
    if (gt < 0) return noEndOfTag_(chunk, "title");
    int first = gt + 1;
    int stop = chunk.length();
    while (first < stop && isBlank(chunk[first])) ++first;
    while (stop > first && isBlank(chunk[stop - 1])) --stop;
    title = workingCopy(slice(chunk, first, stop));
    chunk = RString();
    return true;
}

bool HTMLAnchorScanner::doctype_(RString& chunk) {
    if (!end()) return false;
    doctypePublicId = RString();
    if (chunk.index('>') < 0) return noEndOfTag_(chunk, "DOCTYPE");
    const RString work = workingCopy(chunk);
    // Room for the whole match and three groups.
    POSIXRegMatches matches(4);
    RString root;
    // match() returns 0 when the pattern fits. The order matters: the third form also fits
    // whatever the second fits, and its branch stores no public identifier, so the second has to
    // be tried first.
    if (doctypePattern(0).match(work, matches) == 0) {
        root = lower(matches.match(1));
    } else if (doctypePattern(1).match(work, matches) == 0) {
        root = lower(matches.match(1));
        if (root == "html" && lower(matches.match(2)) == "public")
            doctypePublicId = matches.match(3);
    } else if (doctypePattern(2).match(work, matches) == 0) {
        // Reached when something follows the identifier, such as a second quoted string;
        // doctypePublicId then stays empty.
        root = lower(matches.match(1));
    } else {
        return fail_(":can't process DOCTYPE: " + work);
    }
    if (root != "html") return fail_(":document type " + root + " not supported: " + work);
    consume_(chunk);
    return true;
}

// Reads a tag's name="value" pairs into two parallel lists, names in lower case. A tag without
// pairs still returns true, so callers check the count themselves. tag.work is kept for their
// messages.
bool HTMLAnchorScanner::readPairs_(const RString& chunk, const char* what, const char* garbled,
                                   TagPairs& tag) {
    const int gt = chunk.index('>');
    if (gt < 0) return noEndOfTag_(chunk, what);
    tag.work = workingCopy(chunk);
    const RString& work = tag.work;
    // Steps over "<" and a four-letter name. This fits the callers' tags (meta, link, base, body);
    // a tag of another length would need its own start.
    int pos = 5;
    RString name;
    while (pos < gt && readNameBeforeEquals(work, pos, name)) {
        if (pos > gt) return fail_(garbled + work);
        name.toLower();
        RString value;
        if (!readValue(work, pos, value) || pos > gt)
            return fail_(":value of '" + name + "' expected: " + work);
        tag.names.append(name);
        tag.values.append(value);
    }
    return true;
}

bool HTMLAnchorScanner::meta_(RString& chunk) {
    TagPairs tag;
    if (!readPairs_(chunk, "meta", ":meta with garbled attributes: ", tag)) return false;
    // The pairs are read as alternating key and content. pending is true between a key and its
    // content, so a content that comes first is an error, and one tag may hold several such pairs.
    bool pending = false;
    bool httpEquiv = false;
    RString key;
    int pairs = 0;
    for (int i = 0; i < tag.names.count(); ++i) {
        const RString& name = tag.names[i];
        if (!pending) {
            if (name == "name" || name == "http-equiv") {
                pending = true;
                httpEquiv = name == "http-equiv";
                key = tag.values[i];
            } else if (name == "content") {
                return fail_(":meta: content without attribute: " + tag.work);
            } else {
                return fail_(":meta: unknown or garbled attributes: " + name);
            }
        } else if (name == "content" || name == "context") {
            // Each entry begins with a newline: name "author" with content "x" adds "\nauthor=x",
            // and http-equiv "refresh" with content "5" adds "\nHTTPEquiv=refresh=5".
            meta += RString(httpEquiv ? "\nHTTPEquiv=" : "\n") + key + "=" + tag.values[i];
            pending = false;
            ++pairs;
        } else {
            return fail_(":meta: unknown or garbled attributes: " + tag.work);
        }
    }
    // Only completed pairs are counted, so a NAME without its CONTENT ends up here too.
    if (pairs == 0) return fail_(":meta without attributes: " + tag.work);
    consume_(chunk);
    collect_(chunk);
    return true;
}

// Loads the value against a copy of base and appends a source anchor. The caller passes final body
// positions, because textLength isn't consulted here. Nothing is appended when the load fails.
bool HTMLAnchorScanner::addLinkAnchor_(const RString& value, const char* relation,
                                       const RString& lines, int start, int end) {
    URI target = base;
    if (!target.load(value)) return fail_(":URL " + value);
    HtmlAnchor* anchor = new HtmlAnchor(target.idParam(), target, RString(relation), lines, start);
    anchor->setEnd(end);
    anchors.append(anchor);
    return true;
}

bool HTMLAnchorScanner::link_(RString& chunk) {
    TagPairs tag;
    if (!readPairs_(chunk, "link", ":link with garbled attributes: ", tag)) return false;
    int href = -1;
    // No break: with several HREF attributes the last one is the link, and the others are kept as
    // attribute lines.
    for (int i = 0; i < tag.names.count(); ++i)
        if (tag.names[i] == "href") href = i;
    if (tag.names.count() == 0) return fail_(":link without attributes: " + tag.work);
    if (href < 0) return fail_(":link without HREF attribute: " + tag.work);
    RString lines;
    for (int i = 0; i < tag.names.count(); ++i) {
        if (i == href) continue;
        // An attribute whose value repeats its name is stored as the bare name, so
        // compact="compact" gives "HtmlAttr=compact".
        if (tag.values[i] == tag.names[i])
            lines += RString("HtmlAttr=") + tag.names[i] + "\n";
        else
            lines += RString("HtmlAttr=") + tag.names[i] + "=" + tag.values[i] + "\n";
    }
    // The tag isn't stored in the body, so the anchor has no place there and takes 0 for both
    // positions.
    if (!addLinkAnchor_(tag.values[href], "htmllink", lines, 0, 0)) return false;
    consume_(chunk);
    collect_(chunk);
    return true;
}

bool HTMLAnchorScanner::base_(RString& chunk) {
    TagPairs tag;
    if (!readPairs_(chunk, "base", ":BASE with garbled attributes: ", tag)) return false;
    for (int i = 0; i < tag.names.count(); ++i) {
        RString value = tag.values[i];
        if (tag.names[i] == "href") {
            info_(RString("BASE: ") + value);
            // With localFileBase set, a base that starts with "file" is replaced by "/", so the
            // document's own file path isn't used for its links.
            if (localFileBase && value.startsWith("file")) {
                value = "/";
                info_(RString("SPECIAL BASE: ") + value);
            }
            // Applies to links loaded from now on, not to anchors already in the list.
            if (!setLocalBase(value)) return fail_(":set local base");
        } else if (tag.names[i] == "target") {
            info_(RString("BASE: TARGET ") + value);
            baseTarget = value;
        } else {
            warning_(prefix_("Warning:") + ":unknown attribute '" + tag.names[i] +
                     "': " + tag.work);
        }
    }
    if (tag.names.count() == 0) return fail_(":BASE without attributes: " + tag.work);
    consume_(chunk);
    collect_(chunk);
    return true;
}

bool HTMLAnchorScanner::body_(RString& chunk) {
    // Fails for a second BODY and for a BODY after a FRAMESET alike.
    if (documentKind != 0)
        return fail_(":two BODY-Tags or mixed with FRAMESET-tag: " + chunk + "\n");
    documentKind = 1;
    textBegun = true;
    TagPairs tag;
    if (!readPairs_(chunk, "tag", ":BODY tag with garbled attributes: ", tag)) return false;
    for (int i = 0; i < tag.names.count(); ++i) {
        if (tag.names[i] == "background") {
            // The background image is a link of the document as a whole, hence positions 0; the
            // other attributes are gathered as lines such as "\nBody=bgcolor=white".
            if (!addLinkAnchor_(tag.values[i], "background", RString(), 0, 0)) return false;
        } else {
            bodyAttributes += RString("\nBody=") + tag.names[i] + "=" + tag.values[i];
        }
    }
    consume_(chunk);
    collect_(chunk);
    return true;
}

bool HTMLAnchorScanner::frameset_(RString& chunk) {
    // Only a BODY rules the tag out. FRAMESET may follow FRAMESET, since framesets can be nested.
    if (documentKind == 1) return fail_(":mixed tags FRAMESET and BODY " + chunk + "\n");
    documentKind = 2;
    textBegun = true;
    if (chunk.index('>') < 0) return noEndOfTag_(chunk, "tag");
    collect_(chunk);
    return true;
}

bool HTMLAnchorScanner::scriptStart_(RString& chunk) {
    if (inScript) return fail_(":SCRIPT nested: " + chunk + "\n");
    inScript = true;
    // A script doesn't begin the text, so one in the head is stored and counted in bodyOffset, and
    // the end of the head is still accepted after it.
    if (!textBegun) bodyOffset += chunk.length();
    collect_(chunk);
    return true;
}

bool HTMLAnchorScanner::scriptEnd_(RString& chunk) {
    if (!inScript) return fail_(":unexpected end of SCRIPT: " + chunk + "\n");
    inScript = false;
    // The end tag's chunk is counted like the start tag's, to keep bodyOffset in step with what is
    // collected.
    if (!textBegun) bodyOffset += chunk.length();
    collect_(chunk);
    return true;
}

// --- tags with link attributes -----------------------------------------------

bool HTMLAnchorScanner::readLinkAttributes_(const RString& chunk, const RString& work, int gt,
                                            LinkAttribute* wanted, int wantedCount) {
    (void)chunk;
    // The first blank ends the tag's name. If there is none before the ">", the tag has no
    // attributes and the loop doesn't run.
    int pos = work.index(' ');
    if (pos < 0 || pos > gt) pos = gt;
    while (pos < gt) {
        // Taken before the blanks are skipped, so the range includes the blank in front of the
        // name. In "<img src="a" alt="b">" SRC covers 4 to 12, and cutting it out leaves "<img
        // alt="b">".
        const int start = pos;
        RString name;
        int nameEnd = 0;
        if (!readName(work, pos, name, nameEnd)) break;
        if (pos > gt) return fail_(":tag with garbled attributes: " + work);
        name.toLower();
        RString value;
        // An attribute without a value ends with its name; pos is already past the blanks that
        // follow it.
        int end = nameEnd;
        if (pos < work.length() && work[pos] == '=') {
            ++pos;
            if (!readValue(work, pos, value) || pos > gt)
                return fail_(":value of '" + name + "' expected: " + work);
            end = pos;
        }
        for (int i = 0; i < wantedCount; ++i) {
            LinkAttribute& slot = wanted[i];
            if (name != slot.name) continue;
            // Only wanted attributes must be unique, because a slot holds one range; repeats of
            // others are passed over.
            if (slot.found) return fail_(slot.repeated + work);
            slot.found = true;
            slot.start = start;
            slot.end = end;
            slot.value = value;
        }
    }
    return true;
}

// Removes the found ranges from the chunk. Either pointer may be null, and a slot that wasn't
// found is left out.
void HTMLAnchorScanner::cutOut_(RString& chunk, LinkAttribute* first, LinkAttribute* second) {
    // The later attribute goes first so that the earlier one's positions hold.
    if (second && second->found && (!first || !first->found || second->start > first->start)) {
        chunk = slice(chunk, 0, second->start) + chunk.substring(second->end);
        // Null marks this range as done, so the last step doesn't cut it again. If second is the
        // earlier one, it is still set here and is cut after first.
        second = nullptr;
    }
    if (first && first->found) chunk = slice(chunk, 0, first->start) + chunk.substring(first->end);
    if (second && second->found)
        chunk = slice(chunk, 0, second->start) + chunk.substring(second->end);
}

bool HTMLAnchorScanner::singleLink_(RString& chunk, const char* name, const char* upper) {
    const int gt = chunk.index('>');
    if (gt < 0) return noEndOfTag_(chunk, "tag");
    const RString work = workingCopy(chunk);
    // A local of its own, so that the bytes behind c_str() stay valid while link is in use.
    const RString repeated = RString(":tag with multiple ") + upper + " attributes: ";
    LinkAttribute link(name, upper, repeated.c_str());
    if (!readLinkAttributes_(chunk, work, gt, &link, 1)) return false;
    if (link.found) {
        // Marks the spot in the stored body from which the attribute was cut. With textLength 200
        // and the attribute at 4, start and end are both 204. It has to be computed before
        // collect_() moves textLength.
        const int at = textLength + link.start;
        if (!addLinkAnchor_(link.value, "intag", RString("TagAttr=") + upper + "\n", at, at))
            return false;
        cutOut_(chunk, &link, nullptr);
    }
    textBegun = true;
    collect_(chunk);
    return true;
}

bool HTMLAnchorScanner::hrefLink_(RString& chunk) {
    return singleLink_(chunk, "href", "HREF");
}

bool HTMLAnchorScanner::srcLink_(RString& chunk) {
    return singleLink_(chunk, "src", "SRC");
}

// Like singleLink_(), but for a tag with two link attributes, either of which may be missing.
bool HTMLAnchorScanner::twoLinks_(RString& chunk, LinkAttribute& first, LinkAttribute& second) {
    const int gt = chunk.index('>');
    if (gt < 0) return noEndOfTag_(chunk, "tag");
    const RString work = workingCopy(chunk);
    LinkAttribute wanted[2] = {first, second};
    if (!readLinkAttributes_(chunk, work, gt, wanted, 2)) return false;
    // Both anchors get the place of the earlier attribute. Once that one is cut out, the later
    // one's position in the tag no longer fits the stored text.
    int at = textLength;
    if (wanted[0].found && (!wanted[1].found || wanted[0].start < wanted[1].start))
        at += wanted[0].start;
    else if (wanted[1].found)
        at += wanted[1].start;
    // The anchors are appended in the order of the parameters, not in the order the attributes
    // have in the tag.
    for (LinkAttribute& link : wanted) {
        if (!link.found) continue;
        if (!addLinkAnchor_(link.value, "intag", RString("TagAttr=") + link.upper + "\n", at, at))
            return false;
    }
    cutOut_(chunk, &wanted[0], &wanted[1]);
    textBegun = true;
    collect_(chunk);
    return true;
}

bool HTMLAnchorScanner::figLinks_(RString& chunk) {
    LinkAttribute src("src", "SRC", ":tag with multiple SRC attributes: ");
    LinkAttribute imagemap("imagemap", "IMAGEMAP", ":tag with multiple IMAGEMAP attributes: ");
    return twoLinks_(chunk, src, imagemap);
}

bool HTMLAnchorScanner::imgLinks_(RString& chunk) {
    LinkAttribute src("src", "SRC", ":tag with multiple SRC attributes: ");
    LinkAttribute usemap("usemap", "USEMAP", ":tag with multiple USEMAP attributes: ");
    return twoLinks_(chunk, src, usemap);
}

bool HTMLAnchorScanner::formLinks_(RString& chunk) {
    LinkAttribute action("action", "ACTION", ":tag with multiple ACTION attributes: ");
    LinkAttribute script("script", "SCRIPT", ":tag with multiple SCRIPT attributes: ");
    return twoLinks_(chunk, action, script);
}

// CODE and CODEBASE together name one file, so this tag makes a single anchor where twoLinks_()
// would make two.
bool HTMLAnchorScanner::applet_(RString& chunk) {
    const int gt = chunk.index('>');
    if (gt < 0) return noEndOfTag_(chunk, "tag");
    const RString work = workingCopy(chunk);
    LinkAttribute wanted[2] = {
        LinkAttribute("code", "CODE", ":tag with multiple CODE attributes: "),
        LinkAttribute("codebase", "CODEBASE", ":tag with multiple CODEBASE attributes: ")};
    if (!readLinkAttributes_(chunk, work, gt, wanted, 2)) return false;
    LinkAttribute& code = wanted[0];
    LinkAttribute& codebase = wanted[1];
    if (!code.found) return fail_(":APPLET without CODE:" + chunk);
    RString codeText = code.value;
    const int length = codeText.length();
    // The last 6 bytes are compared with ".class", which is added when missing; a shorter text
    // can't hold the suffix and a class name.
    if (length < 6 || strcmp(codeText.c_str() + length - 6, ".class") != 0) codeText += ".class";
    RString classPath(codeText.c_str(), codeText.length());
    // Package dots become slashes, the suffix's dot too, so the last 6 bytes are cut and ".class"
    // is put back: "a.b.Main.class" turns into "a/b/Main/class" and then "a/b/Main.class".
    classPath.replace('.', '/');
    classPath = slice(classPath, 0, classPath.length() - 6) + ".class";
    RString path = classPath;
    if (codebase.found) {
        path = codebase.value;
        // Makes sure that one "/" parts the two: CODEBASE "demo" gives "demo/a/b/Main.class". An
        // empty CODEBASE gives a path from the root.
        if (path.isEmpty() || path[path.length() - 1] != '/') path += "/";
        path += classPath;
    }
    // The earlier of the two attributes sets the position, as in twoLinks_().
    int at = textLength + code.start;
    if (codebase.found && codebase.start < code.start) at = textLength + codebase.start;
    // Keeps the class name with its dots and the CODEBASE as written, since neither can be read
    // back from the joined path. Without a CODEBASE its line has an empty value.
    const RString lines = RString("CodeBase=") + codebase.value + "\n" + "Code=" + codeText + "\n";
    URI target = base;
    if (!target.load(path)) return fail_(":URL " + path);
    cutOut_(chunk, &code, &codebase);
    HtmlAnchor* anchor = new HtmlAnchor(target.idParam(), target, RString("applet"), lines, at);
    anchor->setEnd(at);
    anchors.append(anchor);
    textBegun = true;
    collect_(chunk);
    return true;
}
