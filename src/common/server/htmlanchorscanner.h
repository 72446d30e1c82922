#ifndef QD_COMMON_SERVER_HTMLANCHORSCANNER_H
#define QD_COMMON_SERVER_HTMLANCHORSCANNER_H

#include "common/communication/sgmltagparser.h"
#include "common/ordale/objectid.h"
#include "common/server/htmlanchor.h"
#include "common/server/textanchor.h"
#include "common/server/uri.h"
#include "common/utils/array.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

// The older HTML reader: turns a document into its text without the anchor,
// structure and head tags and without link attributes, plus a list of
// HtmlAnchor records whose positions are offsets into that text, plus the
// head information. Every problem goes as one line to the tag parsers'
// MessageSink; most of them stop the parse.
//
// The end callback of the tag parser is left to a subclass: the HTML, HEAD,
// TITLE and DOCTYPE handlers call it before they act, and the parser calls
// it once when the input ends. Closing the anchors still open there (flush)
// is the subclass's business.
//
// Use: init(), setBase(address), parse(document); read anchors and the head
// strings; reset() before the next document.
class HTMLAnchorScanner : public SGMLTagParser {
  public:
    typedef bool (HTMLAnchorScanner::*TagHandler)(RString& chunk);

    // An anchor start tag not yet closed: its attribute names (lower case)
    // and values as written, and where its text starts.
    class OpenAnchor : public IntrusiveListItem {
      public:
        Array<RString> names;
        Array<RString> values;
        int start = 0;
    };

    HTMLAnchorScanner();
    ~HTMLAnchorScanner() override;

    // Fills the handler table and resets; until then every tag is text.
    void init();
    void reset();

    // The document's own address; false when it does not load.
    bool setBase(const RString& address);
    // Resolves the reference against the base in effect and makes it the base.
    bool setLocalBase(const RString& reference);
    void setLocalFileBase(bool on) { localFileBase = on; }

    // The collected text joined, NUL-terminated, for delete[]; empties the
    // chunk list (textLength keeps its value).
    char* takeText();

    // Closes every open anchor, newest first.
    bool flush();
    bool closeAnchor(OpenAnchor* record);

    // Splits "name;id=XXXXXXXX" into the name (left in value) and the id.
    static ObjectID parseNameId(RString& value);

    // While true (always, in this system) a tag without handler is text.
    static bool tolerantTags;

    IntrusiveList anchors;  // of HtmlAnchor
    bool textBegun = false;
    bool localFileBase = false;
    int documentKind = 0;  // 0 none yet, 1 BODY, 2 FRAMESET
    RString title;
    RString meta;
    RString bodyAttributes;
    RString doctypePublicId;
    RString baseTarget;
    URI base;
    int bodyOffset = 0;  // comment and script characters before the body

  protected:
    bool text(RString& chunk) override;
    bool verbatim(RString& chunk) override;
    bool tag(const RString& name, RString& chunk) override;

    SortedMap<RString, TagHandler> handlers;
    IntrusiveList chunks;       // of TextChunk
    IntrusiveList openAnchors;  // of OpenAnchor
    bool inXmp = false;
    bool inListing = false;
    bool inPlaintext = false;
    bool inScript = false;
    int textLength = 0;
    URI documentBase;

  private:
    // One link attribute a handler looks for, and where it was found.
    struct LinkAttribute {
        LinkAttribute(const char* name, const char* upper, const char* repeated)
            : name(name), upper(upper), repeated(repeated) {}
        const char* name;      // lower case, as compared
        const char* upper;     // as written into lines and reports
        const char* repeated;  // the report of a repetition
        bool found = false;
        int start = 0;
        int end = 0;
        RString value;
    };

    bool comment_(RString& chunk);
    bool anchorStart_(RString& chunk);
    bool anchorEnd_(RString& chunk);
    bool structureWithFinish_(RString& chunk);
    bool plainStructure_(RString& chunk);
    bool headEnd_(RString& chunk);
    bool title_(RString& chunk);
    bool doctype_(RString& chunk);
    bool meta_(RString& chunk);
    bool link_(RString& chunk);
    bool base_(RString& chunk);
    bool body_(RString& chunk);
    bool frameset_(RString& chunk);
    bool scriptStart_(RString& chunk);
    bool scriptEnd_(RString& chunk);
    bool hrefLink_(RString& chunk);
    bool srcLink_(RString& chunk);
    bool figLinks_(RString& chunk);
    bool imgLinks_(RString& chunk);
    bool formLinks_(RString& chunk);
    bool applet_(RString& chunk);

    bool singleLink_(RString& chunk, const char* name, const char* upper);
    bool twoLinks_(RString& chunk, LinkAttribute& first, LinkAttribute& second);
    // Reads the SRC-style attributes of a tag into the given slots; false
    // after a report.
    bool readLinkAttributes_(const RString& chunk, const RString& work, int gt,
                             LinkAttribute* wanted, int wantedCount);
    // A start tag read as attribute pairs: its working copy and the pairs in
    // order, the names in lower case.
    struct TagPairs {
        RString work;
        Array<RString> names;
        Array<RString> values;
    };
    // Reads name=value pairs from position 5 as META, LINK, BASE and BODY do;
    // false, reported, when the tag has no end (what names the tag) or
    // garbled attributes.
    bool readPairs_(const RString& chunk, const char* what, const char* garbled, TagPairs& tag);
    bool noEndOfTag_(const RString& chunk, const char* what);
    bool addLinkAnchor_(const RString& value, const char* relation, const RString& lines, int start,
                        int end);
    static void cutOut_(RString& chunk, LinkAttribute* first, LinkAttribute* second);

    void collect_(RString& chunk);
    static void consume_(RString& chunk);
    RString prefix_(const char* kind) const;
    void error_(const RString& text) const;
    // error_ with the "Error:" prefix; always false, for the caller to return.
    bool fail_(const RString& text) const;
    void warning_(const RString& text) const;
    static void info_(const RString& text);
};

#endif
