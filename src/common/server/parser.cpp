#include "common/server/parser.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <utility>

#include "common/server/characterreferences.h"
#include "common/utils/cclass.h"
#include "common/utils/verbose.h"

namespace {

// The C locale's classes of the bytes, looked up once per character.
// ORDINARY: a byte that text simply adds to the current word. The compiler
// makes the table (cclass.h: the C locale's isspace and isalnum).
enum CharClass : unsigned char { SPACE = 1, ALNUM = 2, NAME = 4, ORDINARY = 8 };

struct CharClasses {
    unsigned char of[256] = {};
    constexpr CharClasses() {
        for (int c = 0; c < 256; ++c) {
            if (cclass::isSpace(c)) of[c] |= SPACE;
            if (cclass::isAlnum(c)) of[c] |= ALNUM | NAME;
        }
        // "-" only within a name: after "<" it is text, after "<!" a comment.
        for (int c : {'.', '_', ':', '#', '-'}) of[c] |= NAME;
        for (int c = 1; c < 256; ++c)
            if (!(of[c] & SPACE) && c != '<' && c != '&') of[c] |= ORDINARY;
    }
};
constexpr CharClasses kClasses;

inline bool isSpace(int c) {
    return kClasses.of[c & 0xff] & SPACE;
}
inline bool isAlnum(int c) {
    return kClasses.of[c & 0xff] & ALNUM;
}
inline bool isNameChar(int c) {
    return kClasses.of[c & 0xff] & NAME;
}
inline bool isAsciiLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What follows "<!" to open a CDATA section, case for case.
constexpr char kCdataOpener[] = "[CDATA[";
constexpr int kCdataOpenerLength = sizeof kCdataOpener - 1;

// Whether a tag's name, as written, is that of an element whose content is
// foreign to HTML (SVG, MathML). Asked at every tag's name: its letters are
// compared in ASCII, as the C locale's toupper would, without a call each.
bool namesForeignRoot(const std::string& name) {
    const auto is = [&name](const char* lower, size_t length) {
        if (name.size() != length) return false;
        for (size_t i = 0; i < length; ++i)
            if ((name[i] | 0x20) != lower[i]) return false;
        return true;
    };
    return is("svg", 3) || is("math", 4);
}

// ASCII whitespace as a browser collapses it in a document's title.
inline bool isTitleBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// A title as a browser shows it: references decoded, runs of blanks made
// one blank, none at either end.
std::string titleText(const std::string& written, characterreferences::Charset charset) {
    const std::string text = characterreferences::mayHoldOne(written)
                                 ? characterreferences::decoded(written, false, charset)
                                 : written;
    std::string title;
    title.reserve(text.size());
    bool blank = false;
    for (char c : text) {
        if (isTitleBlank(c)) {
            blank = !title.empty();
            continue;
        }
        if (blank) title += ' ';
        blank = false;
        title += c;
    }
    return title;
}

void appendByte(std::string& text, int c) {
    if (c != 0) text += static_cast<char>(c);
}

bool endsWith(std::string_view text, char c) {
    return !text.empty() && text.back() == c;
}

const RString& ignoredName() {
    static const RString name(RString::Constant, "IGNORED");
    return name;
}

const RString& commentName() {
    static const RString name(RString::Constant, "!--");
    return name;
}

// Events point into blocks of this size; a longer text has a block of its own.
constexpr size_t kTextBlockSize = 64 * 1024;

void upperInPlace(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// Byte order of RString: unsigned bytes.
int compareName(const char* a, const char* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

}  // namespace

// ---------------------------------------------------------------------------

namespace {

int& counterOf(int contentMode, int& preformatted, int& literal, int& raw, int& none) {
    switch (contentMode) {
        case 4:
            return preformatted;
        case 1:
            return literal;
        case 2:
            return raw;
        default:
            return none;
    }
}

}  // namespace

void OpenElementList::push(const TagInfo* tag) {
    items_.push_back(tag);
    int none = 0;
    ++counterOf(tag->contentMode, preformatted_, literal_, raw_, none);
}

bool OpenElementList::removeFirst(const TagInfo* tag) {
    for (auto at = items_.begin(); at != items_.end(); ++at) {
        if (*at != tag) continue;
        int none = 0;
        --counterOf(tag->contentMode, preformatted_, literal_, raw_, none);
        items_.erase(at);
        return true;
    }
    return false;
}

void OpenElementList::clear() {
    items_.clear();
    preformatted_ = literal_ = raw_ = 0;
}

int OpenElementList::openCount(int contentMode) const {
    switch (contentMode) {
        case 4:
            return preformatted_;
        case 1:
            return literal_;
        case 2:
            return raw_;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------

Parser::~Parser() {
    delete collectingTag_;
}

void Parser::setInput(std::istream& input) {
    DocumentParser::setInput(input);
    startDocument();
}

void Parser::setInput(const RString& text) {
    DocumentParser::setInput(text);
    startDocument();
}

void Parser::startDocument() {
    state_ = 0;
    currentCharOffsetPos_ = -1;
    line_ = 1;
    column_ = 0;
    endOfInput_ = inComment_ = inTag_ = attributeNamePending_ = afterBang_ = false;
    endEvent_ = nullptr;
    tagOpensAt_ = kNoTagOpen;
    foreignDepth_ = cdataMatched_ = cdataBrackets_ = 0;
    foreignTag_ = false;
    charset_ = characterreferences::Charset::utf8;
    charsetDeclared_ = false;
    openElements_.clear();
    contentMode_ = 5;
    literalTag_ = nullptr;
    ignoredRowFound_ = tableIndexed_ = false;
}

ParserEvent* Parser::getNextEvent() {
    if (ParserEvent* queued = takeFirstEvent()) {
        if (queued->type() == ParserEvent::TAG) processTagEvent(static_cast<TagEvent*>(queued));
        return queued;
    }
    if (!hasInput()) return nullptr;

    eventReady_ = false;
    while (!eventReady_ && good()) {
        currentCharOffsetPos_ = offset();
        if (context_.empty() && (state_ == 0 || state_ == 15 || state_ == 16))
            lastStartOffset_ = currentCharOffsetPos_;
        const int c = readChar();
        if (eof()) {
            endOfInput_ = true;
            // A comment that the input ends in is dropped with its opener,
            // as an unfinished tag is: to a browser it holds no text.
            if (inComment_) {
                textBuffer_.dropLast(commentOpener_);
                commentBuffer_.clear();
                inComment_ = false;
                state_ = 0;
            }
            dropUnfinishedTag_();
            createGlyph();
            currentTag_ = ignoredTag_();
            TagEvent* event = new TagEvent(
                lastStartOffset_, currentTag_ ? currentTag_->startName : ignoredName(), line_);
            event->kind = kindOfCurrent();
            endEvent_ = event;
            appendEvent(event);
            capturedAttributes_.clear();
            break;
        }
        if (c == '\n') {
            column_ = 0;
            ++line_;
        } else {
            ++column_;
        }
        parseChar(c);
        if (!eventReady_ && !inComment_) takeRun_();
    }

    ParserEvent* event = takeFirstEvent();
    if (event != nullptr) {
        if (event->type() == ParserEvent::TAG) processTagEvent(static_cast<TagEvent*>(event));
        return event;
    }
    QD_VERBOSE_LINE("Parser::getNextEvent: last event encountered");
    return nullptr;
}

void Parser::dropUnfinishedTag_() {
    // A tag that the input ends in before its ">" (a quote left open, a name
    // cut off) is no tag: a browser drops it and keeps the text before it.
    // A lone "<" or "</" stays text.
    const bool unfinished = (state_ == 1 && (!context_.empty() || afterBang_)) ||
                            (state_ == 2 && !context_.empty()) || (state_ >= 3 && state_ <= 9) ||
                            state_ == 11 || state_ == 12 || state_ == 20;
    if (!unfinished) return;
    if (tagOpensAt_ != kNoTagOpen) textBuffer_.truncate(tagOpensAt_);
    attributesBuffer_.clear();
    blindText_.clear();
    context_.clear();
    capturedAttributes_.clear();
    inTag_ = false;
    state_ = 0;
}

void Parser::takeRun_() {
    // Words of text, the blanks between them, tag and attribute names and
    // attribute values make up most of a page, and each of their characters
    // would only be added to the current word and to the raw text: such runs
    // are taken at once, with the same effect.
    if (state_ == 0 || state_ == 16) {
        takeText_();
        return;
    }
    // Between attributes, and after a name's '=', the next name or quoted
    // value is opened here, so that its run follows at once.
    if (state_ == 3 && !openAttributeName_()) return;
    if (state_ == 6 && !openQuotedValue_()) return;
    const int ahead = bytesAhead();
    if (ahead == 0) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(bytesAt());
    int n = 0;
    switch (state_) {
        case 1:
        case 2:
            if (state_ == 1 && (contentMode_ == 1 || contentMode_ == 2)) return;
            // A tag's name begins with a letter; what else follows "<" is
            // for the character-by-character path.
            if (state_ == 1 && context_.empty() && !isAsciiLetter(bytes[0])) return;
            while (n < ahead && (kClasses.of[bytes[n]] & NAME)) ++n;
            break;
        case 4:
            while (n < ahead && bytes[n] != 0 && !(kClasses.of[bytes[n]] & SPACE) &&
                   bytes[n] != '>' && bytes[n] != '=')
                ++n;
            break;
        case 7:
            while (n < ahead && bytes[n] != 0 && !(kClasses.of[bytes[n]] & SPACE) &&
                   bytes[n] != '>')
                ++n;
            break;
        case 8:
        case 9: {
            const unsigned char quote = state_ == 8 ? '\'' : '"';
            while (n < ahead && bytes[n] != quote && bytes[n] != '\n' && bytes[n] != 0) ++n;
            break;
        }
        default:
            return;
    }
    if (n == 0) return;
    const char* run = reinterpret_cast<const char*>(bytes);
    context_.append(run, static_cast<size_t>(n));
    (inTag_ ? attributesBuffer_ : textBuffer_).appendDocument(run, static_cast<size_t>(n));
    column_ += n;
    skipBytes(n);
}

bool Parser::openAttributeName_() {
    // The blanks go to the attribute text; any byte but '>' and NUL then
    // opens a name, even '=' or a quote.
    inTag_ = true;
    const int ahead = bytesAhead();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(bytesAt());
    int n = 0;
    while (n < ahead && (kClasses.of[bytes[n]] & SPACE)) {
        if (bytes[n] == '\n') {
            column_ = 0;
            ++line_;
        } else {
            ++column_;
        }
        ++n;
    }
    if (n < ahead && bytes[n] != '>' && bytes[n] != 0) {
        context_ += static_cast<char>(bytes[n]);
        ++column_;
        ++n;
        state_ = 4;
    }
    // A stream has no bytes ahead: nothing of it is taken here.
    if (n > 0)
        attributesBuffer_.appendDocument(reinterpret_cast<const char*>(bytes),
                                         static_cast<size_t>(n));
    skipBytes(n);
    return state_ == 4;
}

bool Parser::openQuotedValue_() {
    if (bytesAhead() == 0) return false;
    const char quote = *bytesAt();
    if (quote != '\'' && quote != '"') return false;
    // A value that is not captured stays in the kept tag text as written.
    if (attributeCaptured_ < 0) {
        context_ += '=';
        context_ += quote;
    }
    (inTag_ ? attributesBuffer_ : textBuffer_).appendDocument(bytesAt(), 1);
    ++column_;
    skipBytes(1);
    state_ = quote == '\'' ? 8 : 9;
    return true;
}

void Parser::takeText_() {
    // Plain text alternates words and blanks; outside preformatted, literal
    // and raw elements each blank would end the word and each word's first
    // byte would end the blanks, both in the character-by-character path.
    // Words and blanks are taken in turn here, with the same effect, and
    // reach the raw text in one piece (less the NULs among the blanks).
    const int ahead = bytesAhead();
    if (ahead == 0) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(bytesAt());
    const int start = offset();
    const bool plain =
        openElements_.openCount(4) + openElements_.openCount(1) + openElements_.openCount(2) == 0;
    int taken = 0;
    int copied = 0;  // bytes before this are in the raw text or dropped
    for (;;) {
        if (state_ == 16) {
            const int first = taken;
            while (taken < ahead && (bytes[taken] == 0 || (kClasses.of[bytes[taken]] & SPACE))) {
                if (bytes[taken] == '\n') {
                    column_ = 0;
                    ++line_;
                } else {
                    ++column_;
                }
                if (bytes[taken] == 0) {
                    textBuffer_.appendDocument(reinterpret_cast<const char*>(bytes) + copied,
                                               static_cast<size_t>(taken - copied));
                    copied = taken + 1;
                }
                ++taken;
            }
            // Each blank restarts the next event's offset at itself.
            if (taken > first && context_.empty()) lastStartOffset_ = start + taken - 1;
            if (taken == ahead || !(kClasses.of[bytes[taken]] & ORDINARY)) break;
            state_ = 0;
        }
        const int first = taken;
        while (taken < ahead && (kClasses.of[bytes[taken]] & ORDINARY)) ++taken;
        if (taken > first) {
            if (context_.empty()) lastStartOffset_ = start + first;
            inTag_ = false;
            // The bytes of a word of text are never read back, only whether
            // a word is under way (the next blank, '&' or '<' drops it):
            // one byte stands for the run.
            if (context_.empty()) context_ += 'w';
            column_ += taken - first;
        }
        if (taken == ahead) break;
        const unsigned char next = bytes[taken];
        if (!plain || (next != ' ' && next != '\t' && next != '\n')) break;
        // A blank ends the word: the next event starts at the blank at the
        // earliest.
        inTag_ = false;
        context_.clear();
        lastStartOffset_ = start + taken;
        state_ = 16;
    }
    textBuffer_.appendDocument(reinterpret_cast<const char*>(bytes) + copied,
                               static_cast<size_t>(taken - copied));
    skipBytes(taken);
}

void Parser::parseChar(int c) {
    commentKeptOpen_ = false;
    while (handleChar(c)) {
    }
    if (inComment_) {
        if (commentKeptOpen_) {
            if (commentBuffer_.empty()) commentBuffer_ = "<!";
            appendByte(commentBuffer_, c);
            return;
        }
        // The comment closed with the previous character: its opener ("<!"
        // or "<") leaves the text.
        textBuffer_.dropLast(commentOpener_);
        inComment_ = false;
        queueComment();
        keepByte_(textBuffer_, c);
        return;
    }
    keepByte_(inTag_ ? attributesBuffer_ : textBuffer_, c);
}

void Parser::keepByte_(RawText& text, int c) {
    if (c == 0) return;
    // A string's byte is the one just read; a stream's is only c.
    if (const char* document = documentBytes())
        text.appendDocument(document + currentCharOffsetPos_, 1);
    else
        text.push(static_cast<char>(c));
}

void Parser::markComment() {
    inComment_ = true;
    commentKeptOpen_ = true;
}

bool Parser::handleChar(int c) {
    const bool literalOrRaw = contentMode_ == 1 || contentMode_ == 2;
    switch (state_) {
        case 0:
            inTag_ = false;
            if (c == '\t' || c == '\n' || c == ' ') {
                if (openElements_.openCount(4) + openElements_.openCount(1) +
                        openElements_.openCount(2) >
                    0) {
                    state_ = 15;
                    return true;
                }
                createGlyph();
                state_ = 16;
            } else if (c == '\r') {
            } else if (c == '&') {
                if (literalOrRaw) {
                    addChar(c);
                } else {
                    createGlyph();
                    state_ = 10;
                }
            } else if (c == '<') {
                if (contentMode_ != 1) createGlyph();
                openTag_();
            } else {
                addChar(c);
            }
            return false;
        case 1:
            if (literalOrRaw) {
                if (c == '/') {
                    createGlyph();
                    state_ = 2;
                } else {
                    addChar('<');
                    addChar(c);
                    state_ = 0;
                }
            } else if (context_.empty() && !isAsciiLetter(c)) {
                // An end tag, the most common of these, goes on at once.
                if (c != '/' || afterBang_) return openMarkup_(c);
                state_ = 2;
            } else if (isNameChar(c)) {
                addChar(c);
            } else {
                foreignTag_ = !afterBang_ && namesForeignRoot(context_);
                endTagName_(c);
            }
            return false;
        case 2: {
            if (isNameChar(c)) {
                addChar(c);
                return false;
            }
            const bool foreign = c == '>' && namesForeignRoot(context_);
            lookupTag();
            if (c == '>') {
                if (contentMode_ == 1 && currentTag_ != nullptr && literalTag_ != currentTag_) {
                    addChar('<');
                    addChar('/');
                    for (int i = 0; i < currentTag_->name.length(); ++i)
                        addChar(static_cast<unsigned char>(currentTag_->name[i]));
                    addChar('>');
                } else {
                    if (foreign && foreignDepth_ > 0) --foreignDepth_;
                    endElement();
                }
                state_ = 0;
            } else if (currentTag_ != nullptr) {
                state_ = 11;
            } else {
                addChar(c);
                state_ = 12;
            }
            return false;
        }
        case 3:
            inTag_ = true;
            if (isSpace(c)) {
            } else if (c == '>') {
                startElement();
            } else {
                addChar(c);
                state_ = 4;
            }
            return false;
        case 4:
            if (isSpace(c) || c == '>' || c == '=') {
                handleAttributeName();
                if (c == '>')
                    startElement();
                else
                    state_ = c == '=' ? 6 : 5;
            } else {
                addChar(c);
            }
            return false;
        case 5:
            if (isSpace(c)) {
            } else if (c == '>') {
                startElement();
            } else if (c == '=') {
                state_ = 6;
            } else {
                addChar(c);
                state_ = 4;
            }
            return false;
        case 6: {
            if (isSpace(c)) return false;
            const bool asText = attributeCaptured_ < 0;
            if (asText) addChar('=');
            if (c == '>') {
                QD_VERBOSE_LINE("Parser::HTML: found = but no value");
                startElement();
            } else if (c == '\'' || c == '"') {
                if (asText) addChar(c);
                state_ = c == '\'' ? 8 : 9;
            } else {
                addChar(c);
                state_ = 7;
            }
            return false;
        }
        case 7:
            if (isSpace(c) || c == '>') {
                handleAttributeValue();
                if (c == '>')
                    startElement();
                else
                    state_ = 3;
            } else {
                addChar(c);
            }
            return false;
        case 8:
        case 9:
            if (c == (state_ == 8 ? '\'' : '"')) {
                if (attributeCaptured_ < 0) addChar(c);
                handleAttributeValue();
                state_ = 3;
            } else {
                addChar(c);
            }
            return false;
        case 10:
            if (isAlnum(c) || c == '#') {
                addChar(c);
                return false;
            }
            createGlyph();
            state_ = 0;
            return !(c == ';' || c == '\n' || c == '\r');
        case 11:
            if (c == '>') state_ = 0;
            return false;
        case 12:
            if (c == '>')
                startElement();
            else
                addChar(c);
            return false;
        case 13:
            markComment();
            if (c == '-') {
                state_ = 14;
            } else if (c == '>' && commentJustOpened_) {
                // "<!-->": the dashes that open it close it, as in "<!--->".
                context_.clear();
                state_ = 0;
            }
            commentJustOpened_ = false;
            return false;
        case 14:
            markComment();
            if (c == '>') {
                context_.clear();
                state_ = 0;
            } else if (c != '-') {
                state_ = 13;
            }
            return false;
        case 15:
            if (c == '\t' || c == '\n') {
                createGlyph();
            } else if (c == '\r') {
            } else if (isSpace(c)) {
                addChar(c);
            } else {
                createGlyph();
                if (c == '<') {
                    openTag_();
                } else if (c == '&') {
                    if (literalOrRaw) addChar(c);
                    state_ = literalOrRaw ? 0 : 10;
                } else {
                    state_ = 0;
                    addChar(c);
                }
            }
            return false;
        case 16:
            if (isSpace(c) || c == 0) {
            } else if (c == '<') {
                createGlyph();
                openTag_();
            } else if (c == '&') {
                createGlyph();
                state_ = 10;
            } else {
                createGlyph();
                state_ = 0;
                addChar(c);
            }
            return false;
        case 17:
            markComment();
            if (c == '-') {
                state_ = 13;
                commentJustOpened_ = true;
            } else {
                addChar('-');
                addChar(c);
                state_ = 1;
            }
            return false;
        case 18:
            if (c == '<') {
                if (collectingTag_ != nullptr) {
                    static const char kInfoText[] = "INFOTEXT";
                    const std::string text = titleText(context_, charset_);
                    TextBlock* block = roomFor_(sizeof kInfoText - 1 + text.size());
                    collectingTag_->addAttribute(new TagEventAttribute(
                        block, block->add(kInfoText, sizeof kInfoText - 1), block->add(text)));
                    appendEvent(collectingTag_);
                    collectingTag_ = nullptr;
                }
                openTag_();
                context_.clear();
                blindText_.clear();
            } else if (!isSpace(c) || !context_.empty()) {
                addChar(c);
            }
            return false;
        case 19:
            markComment();
            if (c == '>') {
                context_.clear();
                state_ = 0;
            }
            return false;
        case 20:
            if (c != kCdataOpener[cdataMatched_]) return notCdata_();
            if (++cdataMatched_ == kCdataOpenerLength) openCdata_();
            return false;
        case 21:
            // A CDATA section's text, no markup in it, up to "]]>".
            if (c == '>' && cdataBrackets_ == 2) state_ = 0;
            cdataBrackets_ = c == ']' ? std::min(cdataBrackets_ + 1, 2) : 0;
            return false;
        default:
            return false;
    }
}

void Parser::endTagName_(int c) {
    lookupTag();
    if (c == '>') {
        startElement();
    } else if (currentTag_ != nullptr) {
        state_ = 3;
    } else {
        addChar(c);
        state_ = 12;
    }
}

void Parser::openTag_() {
    // Where the tag would begin in the raw text, should the input end inside it.
    tagOpensAt_ = inTag_ ? kNoTagOpen : textBuffer_.size();
    afterBang_ = false;
    state_ = 1;
}

bool Parser::openMarkup_(int c) {
    // The byte after "<" (or "<!"), when it is no letter and no "/" after
    // "<": "!" begins a declaration or a comment, "?" a processing
    // instruction (an XML declaration), which is read as a comment up to the
    // first ">".
    // After "<" anything else is text, as a browser reads it: the "<" stays
    // in the text and the byte is read again as text.
    if (afterBang_) {
        if (c == '-') {
            markComment();
            commentOpener_ = 2;
            state_ = 17;
            return false;
        }
        if (c == '[') {
            afterBang_ = false;
            cdataMatched_ = 1;
            state_ = 20;
            return false;
        }
        // "<!" and another byte: read as the tag it always was.
        afterBang_ = false;
        endTagName_(c);
        return false;
    }
    switch (c) {
        case '!':
            afterBang_ = true;
            return false;
        case '?':
            commentBuffer_ = "<";
            commentOpener_ = 1;
            markComment();
            state_ = 19;
            return false;
        default:
            state_ = 0;
            return true;
    }
}

void Parser::openCdata_() {
    if (foreignDepth_ > 0) {
        // In SVG or MathML: text up to "]]>", kept as written.
        cdataBrackets_ = 0;
        state_ = 21;
        return;
    }
    // In HTML content a browser reads it as a comment up to the first ">":
    // it is kept as a comment is. The last "[" goes to the comment with the
    // bytes that follow.
    commentBuffer_ = "<![CDATA";
    commentOpener_ = commentBuffer_.size();
    markComment();
    state_ = 19;
}

bool Parser::notCdata_() {
    // Read as it always was: the "[" begins an unlisted tag and the bytes of
    // "CDATA[" read since begin its attribute text, as if read after it.
    const int again = cdataMatched_ - 1;
    (inTag_ ? attributesBuffer_ : textBuffer_).dropLast(static_cast<size_t>(again));
    lookupTag();
    foreignTag_ = false;
    if (currentTag_ != nullptr) {
        state_ = 3;
    } else {
        addChar('[');
        state_ = 12;
    }
    const char* document = documentBytes();
    for (int i = 0; i < again; ++i) {
        const char byte = kCdataOpener[1 + i];
        handleChar(byte);
        RawText& kept = inTag_ ? attributesBuffer_ : textBuffer_;
        if (document != nullptr)
            kept.appendDocument(document + currentCharOffsetPos_ - again + i, 1);
        else
            kept.push(byte);
    }
    return true;
}

void Parser::noteCharset_() {
    // The first META that declares the page's encoding, by its charset or
    // as an http-equiv Content-Type, tells in what the references after it
    // are written.
    std::string_view content;
    bool contentType = false;
    for (const Captured& attribute : capturedAttributes_) {
        std::string name(attribute.name);
        upperInPlace(name);
        if (name == "CHARSET") {
            charset_ = characterreferences::charsetOfLabel(attribute.value);
            charsetDeclared_ = true;
            return;
        }
        if (name == "CONTENT") content = attribute.value;
        if (name == "HTTP-EQUIV") {
            std::string value(attribute.value);
            upperInPlace(value);
            contentType = value == "CONTENT-TYPE";
        }
    }
    if (contentType)
        charsetDeclared_ = characterreferences::charsetOfContentType(content, charset_);
}

void Parser::countForeignStart_() {
    // "<svg/>" opens nothing; in "<svg a=b/>" the "/" is the value's.
    foreignTag_ = false;
    const RawText& last = attributesBuffer_.empty() ? textBuffer_ : attributesBuffer_;
    const bool selfClosing = state_ != 7 && !last.empty() && last.back() == '/';
    if (!selfClosing) ++foreignDepth_;
}

void Parser::addChar(int c) {
    appendByte(context_, c);
}

void Parser::createGlyph() {
    if (context_.empty()) return;
    context_.clear();
    lastStartOffset_ = currentCharOffsetPos_;
}

void Parser::lookupTag() {
    upperInPlace(context_);
    const TagInfo* found = findTag_(context_);
    if (found != nullptr) {
        currentTag_ = found;
        currentTagFound_ = 1;
    } else {
        currentTag_ = ignoredTag_();
        currentTagFound_ = -1;
    }
    context_.clear();
    capturedAttributes_.clear();
}

void Parser::handleAttributeName() {
    currentAttributeName_.clear();
    const std::string written(context_);
    upperInPlace(context_);
    QD_VERBOSE_LINE("Parser::handle_attribute_name: context_: %s", context_.c_str());
    const AttrInfoArray* infos = currentTag_ ? currentTag_->attrInfos : nullptr;
    const AttrInfo* found = findAttr_(infos, context_.c_str());
    if (found != nullptr) {
        QD_VERBOSE_LINE("Parser::handle_attribute_name: bFound = true");
    } else if (const AttrInfo* wildcard = findAttr_(infos, "QD_REM_ATTRS")) {
        if (wildcard->type == 3 || wildcard->type == 5) {
            found = wildcard;
            QD_VERBOSE_LINE("Parser::handle_attribute_name: bFound = true");
            QD_VERBOSE_LINE("Parser::handle_attribute_name: current_attribute_:");
            if (verboseFlag) std::cerr << *wildcard;
        }
    }
    if (found != nullptr) {
        currentAttribute_ = found;
        currentAttributeName_ = written;
        attributeCaptured_ = 1;
        if (currentAttribute_->type == 5) {
            if (!blindText_.empty() && attributeNamePending_) blindText_ += ' ';
            blindText_ += written;
        }
    } else {
        if (!blindText_.empty() && attributeNamePending_) blindText_ += ' ';
        if (!blindText_.empty() && !endsWith(blindText_, ' ')) blindText_ += ' ';
        blindText_ += written;
        attributeCaptured_ = -1;
    }
    attributeNamePending_ = true;
    context_.clear();
}

void Parser::handleAttributeValue() {
    if (attributeCaptured_ < 0) {
        blindText_ += context_;
        blindText_ += ' ';
    } else {
        if (currentAttribute_ != nullptr && currentAttribute_->type == 5) {
            blindText_ += "=\"";
            blindText_ += context_;
            blindText_ += "\" ";
        }
        QD_VERBOSE_LINE("Parser::handle_attribute_value: context_: %s", context_.c_str());
        // The value as a browser reads it: its references decoded, here once
        // for every reader of the events. The kept tag text above keeps them
        // as written, since a decoded quote or "<" would end the tag early.
        // An address and an anchor's name are decoded to UTF-8, as a
        // browser sends a path whatever the page's encoding; other values
        // are written as the page writes its text.
        const bool link = currentAttribute_ != nullptr && currentAttribute_->type == 0;
        if (characterreferences::mayHoldOne(context_))
            capture_(currentAttributeName_,
                     characterreferences::decoded(
                         context_, true, link ? characterreferences::Charset::utf8 : charset_));
        else
            capture_(currentAttributeName_, context_);
    }
    attributeNamePending_ = false;
    currentAttributeName_.clear();
    context_.clear();
}

void Parser::capture_(const std::string& name, const std::string& value) {
    // Each entry's name and value go into one block, which the entry holds:
    // whatever is dropped or replaced later, nothing it points to is freed.
    // Entries are taken in the order written; sortCaptured_ orders them
    // once the tag is complete.
    size_t kept = 0;  // the value's length without its CR and LF
    for (char c : value) kept += c != '\r' && c != '\n';
    TextBlock* block = roomFor_(name.size() + kept);
    std::string_view keptValue;
    if (kept == value.size()) {
        keptValue = block->add(value);
    } else {
        std::string stripped;
        stripped.reserve(kept);
        for (char c : value)
            if (c != '\r' && c != '\n') stripped += c;
        keptValue = block->add(stripped);
    }
    const std::string_view keptName = block->add(name);
    capturedAttributes_.push_back(Captured{TextHold(block), keptName, keptValue});
}

void Parser::sortCaptured_() {
    // By name in byte order; of a name written twice the smaller value
    // counts. One sort per tag keeps a tag's reading in proportion to its
    // size, however many attributes it has; most tags write their few
    // attributes in order already, which one pass tells.
    bool ordered = true;  // called with two entries or more
    for (size_t i = 1; i < capturedAttributes_.size() && ordered; ++i)
        ordered = capturedAttributes_[i - 1].name < capturedAttributes_[i].name;
    if (ordered) return;
    std::sort(capturedAttributes_.begin(), capturedAttributes_.end(),
              [](const Captured& a, const Captured& b) {
                  return a.name != b.name ? a.name < b.name : a.value < b.value;
              });
    auto last = std::unique(capturedAttributes_.begin(), capturedAttributes_.end(),
                            [](const Captured& a, const Captured& b) { return a.name == b.name; });
    capturedAttributes_.erase(last, capturedAttributes_.end());
}

TextBlock* Parser::roomFor_(size_t length) {
    TextBlock* block = block_.get();
    if (block == nullptr || block->room() < length) {
        block = TextBlock::make(std::max(length, kTextBlockSize));
        block_ = TextHold(block);
    }
    return block;
}

void Parser::indexTable_() {
    // The rows are sorted in byte order, so the rows of one first byte are
    // contiguous: firstOfByte_[b] .. firstOfByte_[b + 1] - 1.
    const int rows = tagTable_->count();
    int row = 0;
    for (int byte = 0; byte < 256; ++byte) {
        firstOfByte_[byte] = row;
        while (row < rows && static_cast<unsigned char>((*tagTable_)[row].name[0]) == byte) ++row;
    }
    firstOfByte_[256] = rows;
    tableIndexed_ = true;
}

const TagInfo* Parser::findTag_(const std::string& name) {
    if (tagTable_ == nullptr) return nullptr;
    if (!tableIndexed_) indexTable_();
    const unsigned char first = static_cast<unsigned char>(name.c_str()[0]);
    int low = firstOfByte_[first], high = firstOfByte_[first + 1] - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const TagInfo& row = (*tagTable_)[middle];
        const int order = compareName(row.name.c_str(), name.c_str());
        if (order == 0) return &row;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

const TagInfo* Parser::ignoredTag_() {
    if (!ignoredRowFound_) {
        ignoredRow_ = findTag_("IGNORED");
        ignoredRowFound_ = true;
    }
    return ignoredRow_;
}

const AttrInfo* Parser::findAttr_(const AttrInfoArray* infos, const char* name) {
    return infos == nullptr ? nullptr : infos->row(name);
}

void Parser::queue(TagEvent* event) {
    appendEvent(event);
    eventReady_ = true;
}

void Parser::startElement() {
    if (foreignTag_) countForeignStart_();
    if (currentTagFound_ < 0 || currentTag_ == nullptr) {
        TagEvent* event = new TagEvent(lastStartOffset_,
                                       currentTag_ ? currentTag_->startName : ignoredName(), line_);
        event->kind = kindOfCurrent();
        capturedAttributes_.clear();
        queue(event);
    } else {
        TagEvent* event = new TagEvent(lastStartOffset_, currentTag_->startName, line_);
        if (capturedAttributes_.size() > 1) sortCaptured_();
        if (!charsetDeclared_ && currentTag_->name == "META") noteCharset_();
        for (Captured& attribute : capturedAttributes_) {
            if (verboseFlag) {
                verboseDiagnostic("Parser::startElement: attr_key: %.*s",
                                  static_cast<int>(attribute.name.size()), attribute.name.data());
                verboseDiagnostic("Parser::startElement: attr_value: %.*s",
                                  static_cast<int>(attribute.value.size()), attribute.value.data());
            }
            event->addAttribute(
                new TagEventAttribute(attribute.block.get(), attribute.name, attribute.value));
        }
        event->attrInfos = currentTag_->attrInfos;
        event->keepTag = currentTag_->keepTag;
        event->kind = currentTag_->kind;
        capturedAttributes_.clear();
        openElements_.push(currentTag_);
        contentMode_ = currentTag_->contentMode;
        literalTag_ = contentMode_ == 1 ? currentTag_ : nullptr;
        if (contentMode_ == 3) {
            delete collectingTag_;
            collectingTag_ = event;
            state_ = 18;
            context_.clear();
            return;
        }
        queue(event);
    }
    state_ = 0;
    context_.clear();
    eventReady_ = true;
}

void Parser::endElement() {
    if (currentTagFound_ < 0 || currentTag_ == nullptr) {
        TagEvent* event = new TagEvent(lastStartOffset_,
                                       currentTag_ ? currentTag_->startName : ignoredName(), line_);
        event->kind = kindOfCurrent();
        queue(event);
    } else {
        TagEvent* event = new TagEvent(lastStartOffset_, currentTag_->endName, line_);
        event->keepTag = currentTag_->keepTag;
        event->kind = currentTag_->kind;
        capturedAttributes_.clear();
        openElements_.removeFirst(currentTag_);
        currentTag_ = nullptr;
        queue(event);
    }
    contentMode_ = 5;
    if (openElements_.openCount(2) > 0) contentMode_ = 2;
    if (openElements_.openCount(1) > 0) contentMode_ = 1;
    state_ = 0;
    context_.clear();
    eventReady_ = true;
}

void Parser::queueComment() {
    TagEvent* event = new TagEvent(lastStartOffset_, commentName(), line_);
    event->kind = -1;
    capturedAttributes_.clear();
    queue(event);
}

void Parser::traceBuffers_(bool comment) const {
    const std::string_view text = textBuffer_.view();
    verboseDiagnostic(comment ? "Parser::processTagEvent: -------> Comment <-------"
                              : "Parser::processTagEvent: -------> Tag <-------");
    verboseDiagnostic("Parser::processTagEvent: text_buffer_: |%.*s|",
                      static_cast<int>(text.size()), text.data());
    verboseDiagnostic("Parser::processTagEvent: comment_buffer_: |%s|", commentBuffer_.c_str());
    verboseDiagnostic("Parser::processTagEvent: blindText_: |%s|", blindText_.c_str());
}

void Parser::processTagEvent(TagEvent* event) {
    if (verboseFlag) traceBuffers_(event->kind == -1);
    // The character after a comment stays for the next event.
    const char* saved = nullptr;
    char savedByte = 0;
    if (event->kind == -1 && !textBuffer_.empty()) {
        saved = &textBuffer_.view().back();
        savedByte = *saved;
        textBuffer_.dropLast(1);
    }
    const bool savedInDocument = textBuffer_.inDocument();
    if (event->kind == -1)
        makeCommentTexts_(event);
    else
        makeTagTexts_(event);
    commentBuffer_.clear();
    attributesBuffer_.clear();
    textBuffer_.clear();
    if (saved != nullptr) {
        if (savedInDocument)
            textBuffer_.appendDocument(saved, 1);
        else
            textBuffer_.push(savedByte);
        // The raw text now begins with that byte: a tag that it opened
        // begins at 0. (After any other event the next "<" says where.)
        tagOpensAt_ = savedByte == '<' && state_ == 1 ? 0 : kNoTagOpen;
    }
    blindText_.clear();
}

void Parser::makeCommentTexts_(TagEvent* event) {
    // The text and the comment, one after the other, are the source.
    const std::string_view text = textBuffer_.view();
    TextBlock* block = roomFor_(text.size() + commentBuffer_.size());
    event->text = block->add(text);
    event->blindText = block->add(commentBuffer_);
    event->sourceText =
        std::string_view(event->text.data(), event->text.size() + event->blindText.size());
    event->holdTexts(RString(), block);
}

void Parser::makeTagTexts_(TagEvent* event) {
    const std::string_view raw = textBuffer_.view();
    const std::string_view attributes = attributesBuffer_.view();
    // The text is the raw text, but for a '>' or a blank in place of its
    // last byte or after it.
    char last = 0;
    bool lastReplaced = false;
    if (blindText_.empty()) {
        QD_VERBOSE_LINE("Parser::processTagEvent: no blindText");
        // The end of the input closes no tag: its text ends as written.
        if (endsWith(raw, ' ') && event != endEvent_) {
            QD_VERBOSE_LINE("Parser::processTagEvent: no blindtext: add > (space)");
            last = '>';
            lastReplaced = true;
        } else if (!endsWith(raw, '>') && raw.find('<') != std::string_view::npos &&
                   event != endEvent_) {
            QD_VERBOSE_LINE("Parser::processTagEvent: no blindtext: add > (no >)");
            last = '>';
        }
    } else {
        QD_VERBOSE_LINE("Parser::processTagEvent: have blindText");
        if (!endsWith(raw, '\n') && !endsWith(raw, '\t') && !endsWith(raw, ' ')) {
            QD_VERBOSE_LINE("Parser::processTagEvent: add space");
            last = ' ';
        }
        if (endsWith(blindText_, ' ')) {
            QD_VERBOSE_LINE("Parser::processTagEvent: blindtext: add > (space)");
            blindText_.pop_back();
        }
        if (!endsWith(blindText_, '>')) {
            QD_VERBOSE_LINE("Parser::processTagEvent: blindtext: add > (no >)");
            blindText_ += '>';
        }
    }

    // The source is the raw text followed by the attribute text: mostly one
    // stretch of the document, as is the raw text.
    std::string_view source;
    if (attributes.empty() && textBuffer_.inDocument())
        source = raw;
    else if (raw.empty() && attributesBuffer_.inDocument())
        source = attributes;
    else if (textBuffer_.inDocument() && attributesBuffer_.inDocument() &&
             raw.data() + raw.size() == attributes.data())
        source = std::string_view(raw.data(), raw.size() + attributes.size());
    const bool sourceCopied = source.size() != raw.size() + attributes.size();
    const bool rawCopied = !textBuffer_.inDocument();

    // What is no stretch of the document goes into a text block.
    TextBlock* block = nullptr;
    const size_t copied = (sourceCopied ? raw.size() + attributes.size() : 0) +
                          (rawCopied || last != 0 ? raw.size() + 1 : 0) + blindText_.size();
    if (copied != 0) block = roomFor_(copied);
    if (sourceCopied) {
        const std::string_view rawPart = block->add(raw);
        source = std::string_view(rawPart.data(), raw.size() + block->add(attributes).size());
    }
    if (last != 0) {
        const std::string_view kept = block->add(raw.substr(0, raw.size() - lastReplaced));
        event->text = std::string_view(kept.data(), kept.size() + block->add(&last, 1).size());
    } else if (rawCopied) {
        event->text = block->add(raw);
    } else {
        event->text = raw;
    }
    if (!blindText_.empty()) event->blindText = block->add(blindText_);
    event->sourceText = source;
    event->holdTexts(documentText(), block);
    QD_VERBOSE_LINE("Parser::processTagEvent: END -------> Tag <------- END");
}
