#include "common/server/htmltageventhandler.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/attributes.h"
#include "common/server/newhtmlparser.h"
#include "common/server/taginfo.h"
#include "common/utils/verbose.h"

namespace {

enum Kind {
    COMMENT = -1,
    HTML = 0,
    BODY = 1,
    FRAMESET = 2,
    ANCHOR = 3,
    INTAG = 4,
    BASE = 5,
    LINK = 6,
    META = 7,
    DOCTYPE = 8,
    APPLET = 10,
    HEAD = 11,
    TITLE = 12,
    SCRIPT = 13,
    STYLE = 14
};

enum AttrType { LINK_ATTR = 0, ANNOTATION = 2, EXTRA = 3, IGNORED_ATTR = 4, EXTRA_KEPT = 5 };

const char* const kWildcard = "QD_REM_ATTRS";

RString upper(std::string_view text) {
    RString copy = copyOf(text);
    copy.toUpper();
    return copy;
}

// One line break for a leading run of CR and LF: "\r\n" when the run holds
// both, else the one it holds. Without such a run the text stays as it is;
// else the folded text is made in scratch.
std::string_view foldLeadingBreaks(std::string_view text, std::string& scratch) {
    size_t run = 0;
    bool cr = false, lf = false;
    while (run < text.size() && (text[run] == '\r' || text[run] == '\n')) {
        (text[run] == '\r' ? cr : lf) = true;
        ++run;
    }
    if (run == 0) return text;
    scratch = cr && lf ? "\r\n" : cr ? "\r" : "\n";
    scratch.append(text.substr(run));
    return scratch;
}

// key "=" name "=" value, made in one piece; in the value every CR LF pair,
// then every CR, then every LF becomes one blank.
RString extraLine(const RString& key, std::string_view name, std::string_view value) {
    std::string line;
    line.reserve(static_cast<size_t>(key.length()) + name.size() + value.size() + 2);
    line.append(key.c_str(), static_cast<size_t>(key.length())).append(1, '=');
    line.append(name).append(1, '=');
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        line += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return RString(line.data(), static_cast<int>(line.size()));
}

// The values of an entry, each followed by a line feed, in set order.
RString joinLines(const AttributeEntry* entry) {
    RString lines;
    if (entry == nullptr) return lines;
    for (int i = 0; i < entry->count(); ++i) {
        lines += entry->value(i);
        lines += '\n';
    }
    return lines;
}

// The description of an attribute: its own, else the tag's wildcard; null
// when the tag has neither.
const AttrInfo* describe(const AttrInfoArray* infos, const char* upperName, bool& own) {
    if (infos == nullptr) return nullptr;
    if (const AttrInfo* info = infos->row(upperName)) {
        own = true;
        return info;
    }
    own = false;
    return infos->row(kWildcard);
}

// An attribute name in upper case, as the table writes names.
std::string upperName(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

void appendBody(NewHTMLParser& p, std::string_view text) {
    if (!text.empty()) p.appendBody(text.data(), static_cast<int>(text.size()));
}

// Whether a link of this scheme (as written, before its ':') has a path
// that a browser reads a backslash in as a slash.
bool hierarchicalScheme(std::string_view scheme) {
    static const char* const kSchemes[] = {"http", "https", "ftp", "ws", "wss", "file"};
    for (const char* known : kSchemes) {
        if (scheme.size() != std::strlen(known)) continue;
        bool same = true;
        for (size_t i = 0; same && i < scheme.size(); ++i) same = (scheme[i] | 0x20) == known[i];
        if (same) return true;
    }
    return false;
}

// The scheme a link begins with ("" for a relative link): letters, digits,
// '+', '-' and '.' after a letter, up to a ':'.
std::string_view schemeOf(std::string_view link) {
    if (link.empty() || !(((link[0] | 0x20) >= 'a') && ((link[0] | 0x20) <= 'z'))) return {};
    for (size_t i = 1; i < link.size(); ++i) {
        const char c = link[i];
        if (c == ':') return link.substr(0, i);
        const char lower = static_cast<char>(c | 0x20);
        if (!((lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.'))
            return {};
    }
    return {};
}

bool isControlOrBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Whether the link holds a tab or line break, which its address leaves out,
// or with slashes a backslash, which it turns into a slash. Most links hold
// none: a search for each byte in turn, with no search of a set for each
// byte of the link.
bool needsCleaning(std::string_view link, bool slashes) {
    const auto holds = [link](char c) { return link.find(c) != std::string_view::npos; };
    return holds('\t') || holds('\n') || holds('\r') || (slashes && holds('\\'));
}

}  // namespace

RString linkAddress(std::string_view value) {
    size_t begin = 0, end = value.size();
    while (begin < end && isControlOrBlank(value[begin])) ++begin;
    while (end > begin && isControlOrBlank(value[end - 1])) --end;
    value = value.substr(begin, end - begin);
    const std::string_view scheme = schemeOf(value);
    const bool slashes = scheme.empty() || hierarchicalScheme(scheme);
    if (!needsCleaning(value, slashes)) return copyOf(value);
    std::string address;
    address.reserve(value.size());
    bool inPath = slashes;  // a backslash before the query or fragment
    for (const char c : value) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '?' || c == '#') inPath = false;
        address += inPath && c == '\\' ? '/' : c;
    }
    return RString(address.data(), static_cast<int>(address.size()));
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where the tag of an event begins in its text: at the first '<' that a
// letter, '/', '!' or '?' follows (what comes before it is the page's text),
// or at the text's end for the end of the input, which brings text only.
size_t tagStart(std::string_view text) {
    for (size_t open = text.find('<'); open != std::string_view::npos;
         open = text.find('<', open + 1)) {
        if (open + 1 == text.size()) break;
        const char next = text[open + 1];
        if (isLetter(next) || next == '/' || next == '!' || next == '?') return open;
    }
    return text.size();
}

// The name of a start tag that the table does not list, in upper case, as
// written after its '<'.
std::string unlistedName(const TagEvent& event, size_t open) {
    std::string name;
    const std::string_view text = event.text;
    for (size_t i = open + 1;
         i < text.size() && !isBlank(text[i]) && text[i] != '/' && text[i] != '>'; ++i)
        name += text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 'a' + 'A') : text[i];
    return name;
}

// Whether a start tag may stand in a page's head: the elements of the head
// and those a browser keeps there (an HTML start tag, a document type).
// Any other start tag ends the head and begins the body.
bool belongsToHead(std::string_view name) {
    static const char* const kHeadElements[] = {
        "BASE",  "BASEFONT", "BGSOUND", "LINK",     "META", "TITLE", "NOSCRIPT",
        "STYLE", "NOFRAMES", "SCRIPT",  "TEMPLATE", "HEAD", "HTML",  "DOCTYPE"};
    for (const char* element : kHeadElements)
        if (name == element) return true;
    return false;
}

// Whether a text holds a TITLE end tag, written in any case.
bool holdsTitleEnd(std::string_view text) {
    static const char kEnd[] = "</title";
    for (size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 1)) {
        if (text.size() - at < sizeof kEnd - 1) return false;
        bool same = true;
        for (size_t i = 2; same && i < sizeof kEnd - 1; ++i)
            same = (text[at + i] | 0x20) == kEnd[i];
        if (same) return true;
    }
    return false;
}

// Where text may stand before the body: a line end or blank, as between
// the tags of the head.
bool allBlank(std::string_view text) {
    for (char c : text)
        if (!isBlank(c)) return false;
    return true;
}

}  // namespace

// The behaviours of the kinds. Each is made with no delegate of its own.
#define QD_TAG_HANDLER(Name)                                                                \
    class HTMLTagEventHandler_##Name : public HTMLTagEventHandler {                         \
      public:                                                                               \
        explicit HTMLTagEventHandler_##Name(TagEvent* e) : HTMLTagEventHandler(e, false) {} \
                                                                                            \
      protected:                                                                            \
        bool handleKind(NewHTMLParser& p) override;                                         \
    };
QD_TAG_HANDLER(Comment)
QD_TAG_HANDLER(Html)
QD_TAG_HANDLER(Body)
QD_TAG_HANDLER(Frameset)
QD_TAG_HANDLER(Anchor)
QD_TAG_HANDLER(Intag)
QD_TAG_HANDLER(Base)
QD_TAG_HANDLER(Link)
QD_TAG_HANDLER(Meta)
QD_TAG_HANDLER(Doctype)
QD_TAG_HANDLER(Applet)
QD_TAG_HANDLER(Head)
QD_TAG_HANDLER(Title)
QD_TAG_HANDLER(Script)
QD_TAG_HANDLER(Style)
#undef QD_TAG_HANDLER

HTMLTagEventHandler::HTMLTagEventHandler(TagEvent* event, bool withDelegate)
    : event(event), withDelegate_(withDelegate) {
    if (verboseFlag)
        verboseDiagnostic("HTMLTagEventHandler: Tag: %.*s", static_cast<int>(event->name.size()),
                          event->name.data());
}

HTMLTagEventHandler::~HTMLTagEventHandler() = default;

bool HTMLTagEventHandler::handle(NewHTMLParser& p) {
    p.line_ = event->line;
    if (!withDelegate_) return handleKind(p);
    if (p.state_ == 0) leaveHeadIfBodyBegins(p);
    // The behaviour of the kind lives as long as this call: one per tag.
    switch (event->kind) {
        case COMMENT:
            return handleAs(HTMLTagEventHandler_Comment(event), p);
        case HTML:
            return handleAs(HTMLTagEventHandler_Html(event), p);
        case BODY:
            return handleAs(HTMLTagEventHandler_Body(event), p);
        case FRAMESET:
            return handleAs(HTMLTagEventHandler_Frameset(event), p);
        case ANCHOR:
            return handleAs(HTMLTagEventHandler_Anchor(event), p);
        case INTAG:
            return handleAs(HTMLTagEventHandler_Intag(event), p);
        case BASE:
            return handleAs(HTMLTagEventHandler_Base(event), p);
        case LINK:
            return handleAs(HTMLTagEventHandler_Link(event), p);
        case META:
            return handleAs(HTMLTagEventHandler_Meta(event), p);
        case DOCTYPE:
            return handleAs(HTMLTagEventHandler_Doctype(event), p);
        case APPLET:
            return handleAs(HTMLTagEventHandler_Applet(event), p);
        case HEAD:
            return handleAs(HTMLTagEventHandler_Head(event), p);
        case TITLE:
            return handleAs(HTMLTagEventHandler_Title(event), p);
        case SCRIPT:
            return handleAs(HTMLTagEventHandler_Script(event), p);
        case STYLE:
            return handleAs(HTMLTagEventHandler_Style(event), p);
        default:
            return handleKind(p);  // plain tags are copied through
    }
}

bool HTMLTagEventHandler::handleKind(NewHTMLParser& p) {
    if (!p.inHead_) {
        if (p.state_ == 0) p.state_ = 1;
        if (!p.inBody_ &&
            (!event->text.empty() || !event->blindText.empty() || !event->sourceText.empty()))
            p.inBody_ = true;
    }
    return copyTag(p);
}

bool HTMLTagEventHandler::copyTag(NewHTMLParser& p) {
    processBuffer(p, true);
    return true;
}

bool HTMLTagEventHandler::inBody(const NewHTMLParser& p) {
    return p.state_ == 1 || p.state_ == 2;
}

void HTMLTagEventHandler::leaveHeadIfBodyBegins(NewHTMLParser& p) {
    // A TITLE's text ends at its first '<': what follows up to its end tag
    // is still the title's to a browser, no tag or text of the body.
    if (event->kind == TITLE) {
        if (!event->isEndTag())
            p.titleOpen_ = !holdsTitleEnd(event->text);
        else if (!event->text.empty())
            p.titleOpen_ = false;
    }
    // Before a HEAD tag the reading is as it was: text there (a byte order
    // mark, say) may precede the page's own HEAD and TITLE.
    if (p.titleOpen_ || !p.inHead_) return;
    // The end of a SCRIPT, STYLE or TITLE brings their content, no text.
    const bool rawContent = event->isEndTag() &&
                            (event->kind == SCRIPT || event->kind == STYLE || event->kind == TITLE);
    const size_t open = tagStart(event->text);
    if (!rawContent && !allBlank(event->text.substr(0, open))) {
        // Text before the tag: the body has begun, and the tag is read in
        // it, whatever it is (a META, a TITLE).
        p.inHead_ = false;
        enterBody(p);
        return;
    }
    if (event->isEndTag() || event->kind == COMMENT) return;
    if (open == event->text.size()) return;  // the end of the input
    if (event->name != "IGNORED") {
        if (!belongsToHead(event->name)) p.inHead_ = false;
        return;
    }
    // An unlisted tag; what does not begin with a letter is no element.
    const std::string name = unlistedName(*event, open);
    if (!name.empty() && isLetter(name[0]) && !belongsToHead(name)) p.inHead_ = false;
}

void HTMLTagEventHandler::enterBody(NewHTMLParser& p) {
    if (p.inHead_) return;
    p.inBody_ = true;
    if (p.state_ == 0) p.state_ = 1;
}

int HTMLTagEventHandler::processBuffer(NewHTMLParser& p, bool withTag) {
    std::string_view text = event->text;
    // Line breaks that open the body collapse into one.
    std::string folded;
    if (isStartTag() && p.buf_.length() == p.bodyoffs_) text = foldLeadingBreaks(text, folded);
    if (withTag) {
        QD_VERBOSE_LINE("processBuffer: withTag");
        const int position = p.buf_.length() + static_cast<int>(text.size()) - 1;
        appendBody(p, text);
        appendBody(p, event->blindText);
        return position;
    }
    QD_VERBOSE_LINE("processBuffer: withoutTag");
    // The text before the tag reaches the body, the tag itself does not:
    // what goes is all but the last run of characters other than '<' and
    // the '<' before it.
    size_t runEnd = text.size();
    while (runEnd > 0 && text[runEnd - 1] == '<') --runEnd;
    size_t runStart = runEnd;
    while (runStart > 0 && text[runStart - 1] != '<') --runStart;
    const long keep = static_cast<long>(text.size() - (runEnd - runStart)) - 1;
    if (keep > 0) appendBody(p, text.substr(0, static_cast<size_t>(keep)));
    return p.buf_.length();
}

bool HTMLTagEventHandler::processAttrs(NewHTMLParser& p, int& position, int mode) {
    const AttrInfoArray* infos = event->attrInfos;
    Attributes extras;
    Attributes annotations;
    bool isAnnotation = false;

    // Each attribute's upper-case name and description, looked up once.
    struct Described {
        std::string name;
        const AttrInfo* info;
        bool own;
    };
    std::vector<Described> described;
    described.reserve(static_cast<size_t>(event->attributeCount()));
    for (IntrusiveListItem* item = event->attributes.first(); item; item = item->next()) {
        Described d{upperName(static_cast<TagEventAttribute*>(item)->name), nullptr, false};
        d.info = describe(infos, d.name.c_str(), d.own);
        described.push_back(std::move(d));
    }

    int index = 0;
    for (IntrusiveListItem* item = event->attributes.first(); item; item = item->next(), ++index) {
        const TagEventAttribute& attribute = *static_cast<TagEventAttribute*>(item);
        if (described[index].info == nullptr) continue;
        const AttrInfo& info = *described[index].info;
        if (info.type == EXTRA || info.type == EXTRA_KEPT) {
            extras.add(info.addInfo2, extraLine(info.addInfo1, attribute.name, attribute.value));
        } else if (info.type == ANNOTATION) {
            RString lower = copyOf(attribute.value);
            if (lower.toLower() == "annotation") {
                QD_VERBOSE_LINE("* IS ANNOTATION");
                isAnnotation = true;
            }
            annotations.add(info.addInfo1, copyOf(attribute.value));
        }
    }

    // An SVG link writes its address as XLINK:HREF; where HREF is written
    // too, HREF is the link, as a browser reads it.
    bool hasHref = false;
    for (const Described& d : described) hasHref = hasHref || std::string_view(d.name) == "HREF";

    index = 0;
    for (IntrusiveListItem* item = event->attributes.first(); item; item = item->next(), ++index) {
        const TagEventAttribute& attribute = *static_cast<TagEventAttribute*>(item);
        const Described& d = described[index];
        if (d.info == nullptr || !d.own || d.info->type != LINK_ATTR) continue;
        const bool svgLink = std::string_view(d.name) == "XLINK:HREF";
        if (svgLink && hasHref) continue;
        const AttrInfo& info = *d.info;
        // What goes with an HREF goes with an SVG link alike.
        const RString name =
            svgLink ? RString("HREF") : RString(d.name.c_str(), static_cast<int>(d.name.size()));
        RString lines = joinLines(extras.get(name));
        const AttributeEntry* annotation = annotations.get(name);
        const AttributeEntry annotationEntry = annotation ? *annotation : AttributeEntry();
        RString value = linkAddress(attribute.value);
        switch (mode) {
            case 0:
                lines += "TagAttr=";
                lines.append(attribute.name.data(), static_cast<int>(attribute.name.size()));
                lines += '\n';
                // fall through
            case 1:
                if (!p.addAnchor(value, info.addInfo1, lines, position)) return false;
                break;
            default: {
                if (verboseFlag)
                    verboseDiagnostic("processAttrs() : BEGIN_ANCHOR -- value = %s", value.c_str());
                URI target(p.base_);
                bool loaded = target.load(value);
                if (!loaded) p.warnLinkNotParsed(value);
                if ((target.isLocalFragment() || !target.isRelative()) && !isAnnotation) {
                    // Links to other servers and within the page stay HTML.
                    QD_VERBOSE_LINE("  ==> is local or external");
                    value = "+++";
                    loaded = false;  // the end tag closes the element, loading nothing
                    const size_t open = event->sourceText.find('<');
                    if (open != std::string_view::npos)
                        appendBody(p, event->sourceText.substr(open));
                }
                p.addPending(value, info.addInfo1, lines, position, annotationEntry,
                             loaded ? &target : nullptr);
                break;
            }
        }
    }

    const AttrInfo* wildcard = infos != nullptr ? infos->row(kWildcard) : nullptr;
    if (wildcard != nullptr && (wildcard->type == EXTRA || wildcard->type == EXTRA_KEPT)) {
        if (event->name == "BODY") {
            if (const AttributeEntry* documentLines = extras.get("QD_OBJECT"))
                p.bodyAttrs_ = joinLines(documentLines);
        }
    }
    return true;
}

bool HTMLTagEventHandler_Comment::handleKind(NewHTMLParser& p) {
    // A processing instruction (an XML declaration) tells how the file is
    // written, nothing of the page's text: the text before it goes in, the
    // instruction does not.
    if (event->blindText.substr(0, 2) == "<?") {
        appendBody(p, event->text);
        return true;
    }
    return copyTag(p);
}

bool HTMLTagEventHandler_Html::handleKind(NewHTMLParser& p) {
    if (isStartTag()) return true;
    return copyTag(p);
}

bool HTMLTagEventHandler_Body::handleKind(NewHTMLParser& p) {
    if (!isStartTag() || p.state_ == 2) return copyTag(p);
    p.state_ = 1;
    int position = 0;
    processAttrs(p, position, 1);
    p.inBody_ = true;
    return true;
}

bool HTMLTagEventHandler_Frameset::handleKind(NewHTMLParser& p) {
    if (isStartTag()) {
        if (p.state_ == 1) return copyTag(p);
        p.state_ = 2;
        p.inBody_ = true;
    }
    processBuffer(p, event->keepTag);
    return true;
}

bool HTMLTagEventHandler_Anchor::handleKind(NewHTMLParser& p) {
    enterBody(p);
    int position = processBuffer(p, event->keepTag);
    if (isStartTag())
        processAttrs(p, position, 2);
    else
        p.flushPending();
    return true;
}

bool HTMLTagEventHandler_Intag::handleKind(NewHTMLParser& p) {
    enterBody(p);
    int position = processBuffer(p, true);
    if (isStartTag()) processAttrs(p, position, 0);
    return true;
}

bool HTMLTagEventHandler_Base::handleKind(NewHTMLParser& p) {
    if (inBody(p)) return copyTag(p);
    for (int i = 0; i < event->attributeCount(); ++i) {
        const TagEventAttribute& attribute = *event->attributeAt(i);
        const RString name = upper(attribute.name);
        if (name == "HREF") {
            // The first BASE with an HREF is the page's base.
            if (p.baseHrefSeen_) continue;
            p.baseHrefSeen_ = true;
            RString href = linkAddress(attribute.value);
            if (p.localFileBase_ && href.startsWith("file")) {
                if (p.localRoot_.isEmpty())
                    href = "/";
                else
                    href = p.localRoot_[0] == '/' ? p.localRoot_ : "/" + p.localRoot_;
            }
            if (!p.setBaseHref(href)) return false;
        } else if (name == "TARGET") {
            p.target_ = copyOf(attribute.value);
        }
    }
    return true;
}

bool HTMLTagEventHandler_Link::handleKind(NewHTMLParser& p) {
    // A LINK is a document link wherever it stands: in the body it leaves
    // the text there and its anchor stands at its place.
    int position = inBody(p) ? processBuffer(p, false) : 0;
    processAttrs(p, position, 1);
    return true;
}

bool HTMLTagEventHandler_Meta::handleKind(NewHTMLParser& p) {
    if (inBody(p)) return copyTag(p);
    RString key, content, charset;
    bool httpEquiv = false;
    for (int i = 0; i < event->attributeCount(); ++i) {
        const TagEventAttribute& attribute = *event->attributeAt(i);
        const RString name = upper(attribute.name);
        if (name == "CHARSET") {
            charset = copyOf(attribute.value);
        } else if (name == "NAME") {
            key = copyOf(attribute.value);
            httpEquiv = false;
        } else if (name == "HTTP-EQUIV") {
            key = copyOf(attribute.value);
            httpEquiv = true;
        } else if (name == "CONTENT") {
            content = copyOf(attribute.value);
        }
    }
    if (!key.isEmpty() && !content.isEmpty()) {
        p.meta_ += httpEquiv ? "\nHTTPEquiv=" : "\n";
        p.meta_ += key + "=" + content;
    }
    // The page's encoding declared in the short form is kept as the long
    // form it stands for, which the record holds and a page rebuilt from it
    // writes back.
    if (!charset.isEmpty()) p.meta_ += "\nHTTPEquiv=Content-Type=text/html; charset=" + charset;
    return true;
}

bool HTMLTagEventHandler_Doctype::handleKind(NewHTMLParser& p) {
    const std::string_view kept = event->blindText;
    if (isStartTag() && !kept.empty())
        p.doctype_ = kept.size() > 3 ? copyOf(kept.substr(1, kept.size() - 3)) : RString();
    return true;
}

bool HTMLTagEventHandler_Applet::handleKind(NewHTMLParser& p) {
    enterBody(p);
    const int position = processBuffer(p, event->keepTag);
    if (!isStartTag()) return true;
    RString code, codebase;
    for (int i = 0; i < event->attributeCount(); ++i) {
        const TagEventAttribute& attribute = *event->attributeAt(i);
        const RString name = upper(attribute.name);
        if (name == "CODE") code = copyOf(attribute.value);
        if (name == "CODEBASE") codebase = copyOf(attribute.value);
    }
    RString link = code;
    if (!codebase.isEmpty()) {
        const bool slash = codebase[codebase.length() - 1] == '/';
        link = codebase + (slash ? "" : "/") + code;
    }
    p.addAnchor(link, "applet", "CodeBase=" + codebase + "\nCode=" + code + "\n", position);
    return true;
}

bool HTMLTagEventHandler_Head::handleKind(NewHTMLParser& p) {
    if (inBody(p)) return copyTag(p);
    p.inHead_ = isStartTag();
    return true;
}

bool HTMLTagEventHandler_Title::handleKind(NewHTMLParser& p) {
    if (inBody(p)) return copyTag(p);
    if (isStartTag() && event->attributeCount() > 0) {
        RString title = copyOf(event->attributeAt(0)->value);
        p.title_ = title.replace('\t', ' ').replace('\n', ' ');
    }
    return true;
}

bool HTMLTagEventHandler_Script::handleKind(NewHTMLParser& p) {
    int position = processBuffer(p, event->keepTag);
    if (isStartTag()) processAttrs(p, position, 1);
    return true;
}

bool HTMLTagEventHandler_Style::handleKind(NewHTMLParser& p) {
    processBuffer(p, event->keepTag);
    return true;
}

bool HTMLErrorEventHandler::handle(NewHTMLParser& p) {
    p.line_ = event->line;
    if (event->source != nullptr) return true;
    return UniversalErrorHandler::error(UniversalErrorEntry(4), NewHTMLParser::SOURCE,
                                        NewHTMLParser::sourceName());
}
