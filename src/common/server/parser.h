#ifndef QD_COMMON_SERVER_PARSER_H
#define QD_COMMON_SERVER_PARSER_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/server/attributes.h"
#include "common/server/characterreferences.h"
#include "common/server/documentparser.h"
#include "common/server/rawtext.h"
#include "common/server/taginfo.h"

// The elements whose start tag was read and whose end tag was not yet, as
// their rows of the tag table, outermost first.
class OpenElementList {
  public:
    void push(const TagInfo* tag);
    // Removes the outermost open element of that row; false when none.
    bool removeFirst(const TagInfo* tag);
    void clear();
    int openCount(int contentMode) const;

  private:
    std::vector<const TagInfo*> items_;
    int preformatted_ = 0;
    int literal_ = 0;
    int raw_ = 0;
};

// Reads an HTML document character by character and turns it into tag events
// that carry the raw text before each tag, so that consumers can copy the
// document through, drop tags or rewrite their attributes.
class Parser : public DocumentParser {
  public:
    explicit Parser(const TagInfoArray* tagTable = nullptr) : tagTable_(tagTable) {}
    ~Parser() override;

    void setTagTable(const TagInfoArray* table) {
        tagTable_ = table;
        ignoredRowFound_ = tableIndexed_ = false;
    }
    void setInput(std::istream& input) override;
    void setInput(const RString& text) override;
    ParserEvent* getNextEvent() override;
    bool contextIsEmpty() const { return context_.empty(); }

  private:
    void startDocument();
    void parseChar(int c);
    void takeRun_();
    void takeText_();
    bool openAttributeName_();
    bool openQuotedValue_();
    bool handleChar(int c);  // true when c must be handled again
    void addChar(int c);
    void createGlyph();
    void lookupTag();
    void handleAttributeName();
    void handleAttributeValue();
    void startElement();
    void endElement();
    void queue(TagEvent* event);
    void queueComment();
    void processTagEvent(TagEvent* event);
    // The text, source text and kept tag text of a comment, of another tag.
    void makeCommentTexts_(TagEvent* event);
    void makeTagTexts_(TagEvent* event);
    // The byte c just read, unless a NUL.
    void keepByte_(RawText& text, int c);
    void markComment();
    void traceBuffers_(bool comment) const;
    void capture_(const std::string& name, const std::string& value);
    // Of two captured attributes or more.
    void sortCaptured_();
    // At a "<" in text.
    void openTag_();
    // The byte c ends a tag's name: the tag is looked up, and c closes it,
    // goes on to its attributes, or (an unknown tag) to its kept text.
    void endTagName_(int c);
    // The byte after "<" (but "/") or "<!" that is no letter; true when it must be
    // handled again (as text).
    bool openMarkup_(int c);
    // "<![CDATA[" read whole: a CDATA section in foreign content, a bogus
    // comment elsewhere.
    void openCdata_();
    // "<![" and no CDATA section: the tag it was always read as; true when
    // c must be handled again.
    bool notCdata_();
    // Of a completed start tag that names SVG or MATH: counts it open, but
    // where it closes itself ("<svg/>").
    void countForeignStart_();
    // Of a META: the page's encoding, where it declares one.
    void noteCharset_();
    void dropUnfinishedTag_();
    // A text block with room for length more bytes: the current one, or a
    // new one when it is full.
    TextBlock* roomFor_(size_t length);
    // Binary searches of the table by a name in upper case.
    const TagInfo* findTag_(const std::string& name);
    void indexTable_();
    const TagInfo* ignoredTag_();
    static const AttrInfo* findAttr_(const AttrInfoArray* infos, const char* name);
    int kindOfCurrent() const { return currentTag_ ? currentTag_->kind : 9; }

    int currentCharOffsetPos_ = -1;
    int lastStartOffset_ = 0;
    int line_ = 1;
    int column_ = 0;
    int state_ = 0;
    // The buffers grow and shrink once per character: plain byte strings
    // that keep their room when cleared.
    std::string context_;
    RawText textBuffer_;
    std::string blindText_;
    RawText attributesBuffer_;
    std::string commentBuffer_;
    bool inTag_ = false;
    const TagInfo* currentTag_ = nullptr;
    int currentTagFound_ = 0;
    int attributeCaptured_ = 0;
    const AttrInfo* currentAttribute_ = nullptr;  // a row of the table
    // The captured attributes of the current tag, in the order written until
    // the tag is complete, then sorted by name in byte order; a name written
    // twice keeps the smaller value, and values lose their CR and LF, as in
    // an object's attribute list.
    struct Captured {
        TextHold block;
        std::string_view name;
        std::string_view value;
    };
    std::vector<Captured> capturedAttributes_;
    // Where the events' copied bytes go; the events hold it as well.
    TextHold block_;
    std::string currentAttributeName_;
    bool inComment_ = false;
    bool commentKeptOpen_ = false;
    bool attributeNamePending_ = false;
    // "<!" was read and nothing of a name yet.
    bool afterBang_ = false;
    // The comment's opening dashes were the last bytes read.
    bool commentJustOpened_ = false;
    // The bytes of the raw text that opened the comment: "<!", "<" or
    // "<![CDATA".
    size_t commentOpener_ = 2;
    // Open SVG and MATH elements, in which "<![CDATA[" opens a CDATA section.
    int foreignDepth_ = 0;
    // The start tag being read names SVG or MATH.
    bool foreignTag_ = false;
    // Bytes of "[CDATA[" read after "<!"; in a CDATA section, the "]" just
    // read (up to two).
    int cdataMatched_ = 0;
    int cdataBrackets_ = 0;
    // In what the references of a title and of values that are no links
    // are written: the first encoding a META declares.
    characterreferences::Charset charset_ = characterreferences::Charset::utf8;
    bool charsetDeclared_ = false;
    // Where the tag being read began in the raw text.
    static constexpr size_t kNoTagOpen = static_cast<size_t>(-1);
    size_t tagOpensAt_ = kNoTagOpen;
    // The event of the end of the input of this document (compared, never
    // read: the caller may have deleted it).
    const TagEvent* endEvent_ = nullptr;
    bool eventReady_ = false;
    OpenElementList openElements_;
    TagEvent* collectingTag_ = nullptr;
    const TagInfoArray* tagTable_;
    bool endOfInput_ = false;
    int contentMode_ = 5;
    const TagInfo* literalTag_ = nullptr;  // the open element of literal content
    // The table's IGNORED row, looked up once per document.
    const TagInfo* ignoredRow_ = nullptr;
    bool ignoredRowFound_ = false;
    // Where the table's names of each first byte begin: tag names are
    // looked up once per tag. Made once per document.
    int firstOfByte_[257] = {};
    bool tableIndexed_ = false;
};

#endif
