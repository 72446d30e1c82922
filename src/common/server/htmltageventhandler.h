#ifndef QD_COMMON_SERVER_HTMLTAGEVENTHANDLER_H
#define QD_COMMON_SERVER_HTMLTAGEVENTHANDLER_H

#include <string_view>

#include "common/server/parserevent.h"
#include "common/utils/str.h"

class NewHTMLParser;

// A link's address as a browser reads it: without the control bytes and
// blanks at either end, without tabs and line ends anywhere, and, where the
// link is relative or of a scheme with a hierarchical path (http, https,
// ftp, ws, wss, file), with a backslash before its query or fragment read
// as a slash.
RString linkAddress(std::string_view value);

// Handles one tag event of the anchor-collecting parser: made for the event,
// it picks the behaviour of the event's kind (a delegate) and works on the
// parser's body, anchors and text slots. handle() answers whether the event
// is accepted; a refusal ends the parse.
class HTMLTagEventHandler {
  public:
    // With withDelegate set, the behaviour of the event's kind is made.
    HTMLTagEventHandler(TagEvent* event, bool withDelegate);
    virtual ~HTMLTagEventHandler();
    HTMLTagEventHandler(const HTMLTagEventHandler&) = delete;
    HTMLTagEventHandler& operator=(const HTMLTagEventHandler&) = delete;

    bool handle(NewHTMLParser& p);

    // Moves the event's text into the body (with the kept tag text when
    // withTag is set) and returns the body position of the tag.
    int processBuffer(NewHTMLParser& p, bool withTag);
    // Turns the tag's attributes into anchors (mode 0 with a "TagAttr="
    // line, mode 1 without) or pending records of an A element (mode 2).
    bool processAttrs(NewHTMLParser& p, int& position, int mode);

  protected:
    // The behaviour of the kind; the base's is the one of copied tags.
    virtual bool handleKind(NewHTMLParser& p);
    bool isStartTag() const { return !event->isEndTag(); }
    // Copies the event to the body with its kept tag text.
    bool copyTag(NewHTMLParser& p);
    static bool inBody(const NewHTMLParser& p);
    static void enterBody(NewHTMLParser& p);
    // In a HEAD before the body: text, or a start tag that cannot stand in
    // a head, ends the head (a page need not close it nor write a BODY
    // tag); text begins the body at once.
    void leaveHeadIfBodyBegins(NewHTMLParser& p);

    TagEvent* event;

  private:
    static bool handleAs(HTMLTagEventHandler&& kind, NewHTMLParser& p) {
        return kind.handleKind(p);
    }

    bool withDelegate_;
};

// Handles the tokenizer's error event: a document that ends inside a quoted
// attribute value is refused (error 4).
class HTMLErrorEventHandler {
  public:
    explicit HTMLErrorEventHandler(ErrorEvent* event) : event(event) {}
    bool handle(NewHTMLParser& p);

  private:
    ErrorEvent* event;
};

#endif
