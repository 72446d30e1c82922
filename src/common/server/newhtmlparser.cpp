/*
 * Reads an HTML page into a body text and a list of anchors that refer to positions in it. run_()
 * passes each tokenizer event to a handler made for it, and the handlers work on this object.
 * Links go straight to the anchors through addAnchor(), or wait in pending_ until flushPending()
 * converts them and sets their end. Addresses are resolved against base_, and baseChanges_ tells
 * whether one resolved earlier still holds.
 */
#include "common/server/newhtmlparser.h"

#include <cstring>

#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/htmltageventhandler.h"
#include "common/server/htmltagtable.h"
#include "common/server/newinshtml.h"

namespace {

enum Reason {
    BAD_LINK = 2,
    UNTERMINATED_VALUE = 4,
    BAD_PENDING_LINK = 12,
    FLUSH_STOPPED = 13,
    BAD_BASE = 14,
    BAD_BASE_HREF = 15,
    LINK_NOT_PARSED = 16
};

// A destination name "name;id=1a2b;...": the name proper and the anchor id
// of the first part that begins with "id=".
void splitDestination(const RString& text, RString& name, ObjectID& id) {
    // For "top;x=1;id=1a2b" the name is "top" and the id 0x1a2b, as the digits are read as
    // hexadecimal. Without a semicolon or an "id=" part the id stays 0.
    const int semicolon = text.index(';');
    name = semicolon < 0 ? text : RString(text.c_str(), semicolon);
    id = ObjectID(0u);
    if (semicolon < 0) return;
    int position = semicolon;
    RString part;
    while (text.nextToken(position, ';', part)) {
        if (part.startsWith("id=")) {
            id = ObjectID(RString("0x") + part.substring(3));
            return;
        }
    }
}

}  // namespace

const RString& NewHTMLParser::sourceName() {
    static const RString name("NewHTMLParser");
    return name;
}

NewHTMLParser::NewHTMLParser() : parser_(&HTMLTagTable::shared()) {
    reset();
}

NewHTMLParser::~NewHTMLParser() {
    anchors_.deleteAll();
    pending_.deleteAll();
}

void NewHTMLParser::reset() {
    inBody_ = inHead_ = baseHrefSeen_ = titleOpen_ = false;
    state_ = 0;
    anchors_.deleteAll();
    pending_.deleteAll();
    total_ = bodyoffs_ = 0;
    title_ = meta_ = bodyAttrs_ = doctype_ = RString();
    text4_ = text5_ = text6_ = text7_ = target_ = RString();
    buf_ = RString();
    // Drops the effect of a page's own base address and returns to the one given to setBase(). The
    // counter is raised rather than zeroed, so an old count cannot match again.
    base_ = documentBase_;
    ++baseChanges_;
    line_ = 0;
}

bool NewHTMLParser::setBase(const RString& text) {
    ++baseChanges_;
    documentBase_.invalidate();
    if (!documentBase_.load(text)) {
        return UniversalErrorHandler::error(UniversalErrorEntry(BAD_BASE, text), SOURCE,
                                            sourceName());
    }
    base_ = documentBase_;
    return true;
}

// Changes base_ only; documentBase_ keeps the page's own address for reset() and for warnings.
bool NewHTMLParser::setBaseHref(const RString& text) {
    ++baseChanges_;
    if (!base_.load(text)) {
        return UniversalErrorHandler::error(UniversalErrorEntry(BAD_BASE_HREF, text), SOURCE,
                                            sourceName());
    }
    return true;
}

bool NewHTMLParser::parse(const RString& document) {
    parser_.setInput(document);
    return run_();
}

bool NewHTMLParser::parse(std::istream& document) {
    parser_.setInput(document);
    return run_();
}

bool NewHTMLParser::run_() {
    while (ParserEvent* event = parser_.getNextEvent()) {
        const bool accepted = handleEvent(event);
        // Handlers get the event on loan; it is deleted here whether accepted or not. A refusal
        // ends the parse without complete().
        delete event;
        if (!accepted) return false;
    }
    return complete();
}

bool NewHTMLParser::handleEvent(ParserEvent* event) {
    switch (event->type()) {
        case ParserEvent::ERROR:
            return HTMLErrorEventHandler(static_cast<ErrorEvent*>(event)).handle(*this);
        case ParserEvent::TAG:
            return HTMLTagEventHandler(static_cast<TagEvent*>(event), true).handle(*this);
        default:
            return false;
    }
}

int NewHTMLParser::appendBody(const char* bytes, int length) {
    // Bytes added before the body begins also count in bodyoffs_: 10 before it and 5 after give a
    // bodyoffs_ of 10 and a total_ of 15.
    if (!inBody_) bodyoffs_ += length;
    buf_.append(bytes, length);
    total_ += length;
    return length;
}

void NewHTMLParser::warnLinkNotParsed(const RString& link) const {
    RString quote("page ");
    quote += decodedLinkPath(documentBase_.path());
    quote += ", link ";
    quote += link;
    UniversalErrorHandler::warning(UniversalErrorEntry(LINK_NOT_PARSED, quote), SOURCE,
                                   sourceName());
}

bool NewHTMLParser::addAnchor(const RString& link, const RString& linkType,
                              const RString& attributes, int position) {
    // A copy, so that loading the link leaves base_ as it is. If loading fails, the link is
    // reported and no anchor is made.
    URI target(base_);
    if (!target.load(link)) {
        UniversalErrorEntry reason(BAD_LINK, link);
        reason.setLine(line_);
        UniversalErrorHandler::warning(reason, SOURCE, sourceName());
        warnLinkNotParsed(link);
        return false;
    }
    HtmlAnchor* anchor = new HtmlAnchor(target.idParam(), target, linkType, attributes, position);
    anchor->setText(link);
    // Start and end are the same: the anchor marks a place and spans no text.
    anchor->setEnd(position);
    anchors_.append(anchor);
    return true;
}

bool NewHTMLParser::addPending(const RString& url, const RString& role, const RString& attributes,
                               int position, const AttributeEntry& annotation, const URI* loaded) {
    PendingAnchor* record = new PendingAnchor(url, role, attributes, position, annotation);
    if (loaded != nullptr) {
        record->target = *loaded;
        record->targetLoaded = true;
        // Remembers under which base the address was resolved, for the check in convert_().
        record->targetBase = baseChanges_;
    }
    pending_.append(record);
    return true;
}

bool NewHTMLParser::flushPending() {
    // A record that fails is left out on its own: stopping there would leave
    // the element's other records waiting, to end at a later element's
    // place, and the ones at the end of the document would fail the page.
    bool all = true;
    // Takes records from the end, so the last one added is converted first. Each leaves the list
    // before its conversion and is deleted here, so the list is empty afterwards even when some
    // failed.
    while (PendingAnchor* record = static_cast<PendingAnchor*>(pending_.removeLast())) {
        if (!convert_(*record)) {
            UniversalErrorHandler::warning(UniversalErrorEntry(FLUSH_STOPPED, record->url), SOURCE,
                                           sourceName());
            all = false;
        }
        delete record;
    }
    return all;
}

bool NewHTMLParser::convert_(const PendingAnchor& record) {
    if (record.role == "src") {
        if (record.url == "+++") {
            // The link stayed in the body as HTML: close its element there.
            appendBody("</A>");
            return true;
        }
        // An address resolved at count 3 is used again only while the count is still 3; after a
        // change of base the link is loaded anew against the current one.
        const bool loaded = record.targetLoaded && record.targetBase == baseChanges_;
        URI target(loaded ? record.target : base_);
        if (!loaded && !target.load(record.url)) {
            UniversalErrorHandler::warning(UniversalErrorEntry(BAD_PENDING_LINK, record.url),
                                           SOURCE, sourceName());
            return false;
        }
        // A target on the page's own scheme, host and port is marked relative.
        if (!target.isRelative() && target.scheme() == base_.scheme() &&
            URI::sameHost(target.host(), base_.host()) && target.port() == base_.port())
            target.setRelative(true);
        HtmlAnchor* anchor =
            new HtmlAnchor(target.idParam(), target, record.annotation.firstValue(),
                           record.attributes, record.position);
        anchor->setText(record.url);
        // The anchor ends where the body ends at this moment, so the element's text must be in the
        // body before the flush, and later text must not.
        anchor->setEnd(total_);
        anchors_.append(anchor);
        return true;
    }
    if (record.role == "dest") {
        RString name;
        ObjectID id;
        splitDestination(record.url, name, id);
        HtmlAnchor* anchor = new HtmlAnchor(id, name, record.position);
        anchor->setEnd(total_);
        anchors_.append(anchor);
        return true;
    }
    // A record of any other role makes no anchor and counts as converted.
    return true;
}

char* NewHTMLParser::bodyCopy() const {
    // The caller owns the copy and must free it with delete[]. The extra byte takes the closing
    // zero.
    char* copy = new char[buf_.length() + 1];
    std::memcpy(copy, buf_.c_str(), buf_.length() + 1);
    return copy;
}
