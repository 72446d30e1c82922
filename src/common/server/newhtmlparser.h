#ifndef QD_COMMON_SERVER_NEWHTMLPARSER_H
#define QD_COMMON_SERVER_NEWHTMLPARSER_H

#include <iosfwd>

#include "common/server/attributes.h"
#include "common/server/htmlanchor.h"
#include "common/server/parser.h"
#include "common/server/uri.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// Reads one HTML document and collects what storing it needs: the body with
// the anchor tags taken out, the anchors with their positions in that body,
// and the title, meta lines, body attributes, document type and frame
// target. A subclass finishes the document in complete().
//
// One object reads several documents: setBase, parse, reset, and again.
// Problems are reported to the process-wide reason recorder under the source
// 30000 "NewHTMLParser".
class NewHTMLParser {
  public:
    static constexpr int SOURCE = 30000;
    static const RString& sourceName();

    NewHTMLParser();
    virtual ~NewHTMLParser();
    NewHTMLParser(const NewHTMLParser&) = delete;
    NewHTMLParser& operator=(const NewHTMLParser&) = delete;

    // Called once after the last event of a parse; its result is parse's.
    virtual bool complete() = 0;

    // Empties everything a document left, back to the document's own base.
    void reset();
    // The document's own base; false (error 14) when the text is no URI.
    bool setBase(const RString& text);
    // A BASE HREF, resolved against the current base; false (error 15).
    bool setBaseHref(const RString& text);
    // A BASE HREF that starts with "file" then stands for the local root.
    void setLocalFileBase(bool on, const RString& root) {
        localFileBase_ = on;
        localRoot_ = root;
    }

    // False as soon as an event is refused, else complete()'s result.
    bool parse(const RString& document);
    bool parse(std::istream& document);

    bool handleEvent(ParserEvent* event);
    // Appends to the body; the head's share is counted in bodyoffs_.
    int appendBody(const RString& text) { return appendBody(text.c_str(), text.length()); }
    int appendBody(const char* bytes, int length);
    // The warning (16) that names the page and a link of it whose address
    // does not parse, beside the address's own reason, which quotes the
    // part that failed only.
    void warnLinkNotParsed(const RString& link) const;
    // A source anchor at position; false (warnings 2 and 16) when link is
    // no URI.
    bool addAnchor(const RString& link, const RString& linkType, const RString& attributes,
                   int position);
    // loaded, when given, is url loaded successfully against the base.
    bool addPending(const RString& url, const RString& role, const RString& attributes,
                    int position, const AttributeEntry& annotation, const URI* loaded = nullptr);
    // Turns the waiting A links into anchors that end here, the most recent
    // first; a link that is no URI is left out (warnings 12, 13) and the
    // others go on. False when one was left out.
    bool flushPending();
    // A new[] copy of the body with a terminating NUL.
    char* bodyCopy() const;

    const IntrusiveList& anchors() const { return anchors_; }
    const RString& body() const { return buf_; }

    // The state the tag handlers read and change.
    IntrusiveList anchors_;  // of HtmlAnchor, in the order made
    bool inBody_ = false;
    bool inHead_ = false;
    bool localFileBase_ = false;
    RString localRoot_;
    int state_ = 0;  // 0 before the body, 1 body, 2 frameset
    RString title_;
    RString meta_;       // "\n" name "=" content, or "\nHTTPEquiv=" ...
    RString bodyAttrs_;  // "Body=" name "=" value "\n" lines
    RString doctype_;
    RString text4_;
    RString text5_;
    RString text6_;
    RString text7_;
    RString target_;             // the BASE TARGET
    bool baseHrefSeen_ = false;  // a BASE with an HREF came: later ones do not count
    bool titleOpen_ = false;     // a TITLE's text ended at a '<' before its end tag
    SortedArray<RString> extraValues_;
    URI base_;
    int bodyoffs_ = 0;  // body bytes appended before the body began
    int line_ = 0;
    Parser parser_;
    RString buf_;            // the body built so far
    IntrusiveList pending_;  // of PendingAnchor
    int total_ = 0;
    URI documentBase_;

  private:
    bool run_();
    // Counts the changes of base_, so that a pending link loaded against
    // one base is not taken for a link loaded against another.
    int baseChanges_ = 0;
    bool convert_(const PendingAnchor& record);
};

#endif
