/*
 * Builds the markup that is spliced into a document for anchors, images and applets, and defines
 * the order in which the pieces go in. Each constructor assembles its complete text in html_ at
 * once; later calls only compare or print it. The form flag chooses between HTML and the compact
 * tags in most constructors and always chooses the ordering rule in lessThan. Hooks, where given,
 * receive the object record and add text around or inside a tag.
 */
#include "common/communication/anchortag.h"

#include <ostream>

#include "common/ordale/objrecord.h"

namespace {

const RStringConstant SRC_ANCHOR_KEY("TAnchor=");

// Appends name (which ends in "=") and the value in double quotes.
void appendQuoted(RString& html, const char* name, const RString& value) {
    html += name;
    html += '"';
    html += value;
    html += '"';
}

// The compact form's opening: the tag with the anchor's id, then the first
// attribute (name ends in "=") with its quoted value.
void appendCompactStart(RString& html, const char* opening, const ObjectID& id, const char* name,
                        const RString& value) {
    // Leaves the tag open so that the caller can add further attributes; the closing ">" is the
    // caller's part.
    appendQuoted(html, opening, id.string());
    appendQuoted(html, name, value);
}

}  // namespace

// The cast is unchecked: only other AnchorTag objects may be compared, and the form of this tag,
// not of the other, picks the rule. In HTML form at position 10, an end (3) sorts before a link
// start (5), which closes one anchor before the next opens.
bool AnchorTag::lessThan(const IntrusiveListItem& item) const {
    const AnchorTag& other = static_cast<const AnchorTag&>(item);
    if (htmlForm_) {
        if (position_ == other.position_) return kind_ < other.kind_;
        return position_ < other.position_;
    }
    // At equal positions a start answers true against anything, even another start, and two ends
    // also answer true both ways. The tagged form is therefore no strict ordering, and algorithms
    // that demand one, such as std::sort, cannot use it.
    if (isAnchorStart()) return position_ <= other.position_;
    return (position_ == other.position_ && other.isAnchorEnd()) || position_ < other.position_;
}

std::ostream& AnchorTag::print(std::ostream& out) const {
    // Written by length and unformatted, so stream width and fill settings do not alter the
    // markup.
    return out.write(html_.c_str(), html_.length());
}

// The HTML end tag carries no id, since "</A>" closes the open anchor; the compact one names the
// anchor it ends.
AnchorEndTag::AnchorEndTag(uint32_t position, ObjectID anchorId, bool htmlForm)
    : AnchorTag(position, anchorId, ANCHOR_END, htmlForm) {
    if (htmlForm) {
        html_ = "</A>";
    } else {
        appendQuoted(html_, "<ae id=", anchorId.string());
        html_ += ">";
    }
}

AnchorEndTag::AnchorEndTag(uint32_t position, const RString& record, ObjectID anchorId,
                           bool htmlForm, AnchorTagHooks* hooks)
    : AnchorTag(position, anchorId, ANCHOR_END, htmlForm) {
    html_ = "</A>";
    if (!hooks) return;
    RString type;
    // A record without the TAnchor field, or with another value in it, is treated as a name and
    // gets the name hook.
    const bool source = findValue(record, SRC_ANCHOR_KEY, type) && type == "Src";
    html_ += source ? hooks->afterLinkEnd(record) : hooks->afterNameEnd(record);
}

LinkStartTag::LinkStartTag(uint32_t position, ObjectID anchorId, const RString& url,
                           const RString& attributes, bool htmlForm)
    : AnchorTag(position, anchorId, LINK_START, htmlForm) {
    build_(url, attributes, nullptr, nullptr, nullptr);
}

LinkStartTag::LinkStartTag(uint32_t position, ObjectID anchorId, const RString& url,
                           const RString& attributes, const RString& relation, bool htmlForm)
    : AnchorTag(position, anchorId, LINK_START, htmlForm) {
    build_(url, attributes, &relation, nullptr, nullptr);
}

LinkStartTag::LinkStartTag(uint32_t position, ObjectID anchorId, const RString& record,
                           const RString& url, const RString& attributes, bool htmlForm,
                           AnchorTagHooks* hooks)
    : AnchorTag(position, anchorId, LINK_START, htmlForm) {
    build_(url, attributes, nullptr, &record, hooks);
}

LinkStartTag::LinkStartTag(uint32_t position, ObjectID anchorId, const RString& record,
                           const RString& url, const RString& attributes, const RString& relation,
                           bool htmlForm, AnchorTagHooks* hooks)
    : AnchorTag(position, anchorId, LINK_START, htmlForm) {
    build_(url, attributes, &relation, &record, hooks);
}

LinkStartTag::LinkStartTag(uint32_t position, ObjectID anchorId, ObjectID destination,
                           const RString& attributes, bool htmlForm)
    : AnchorTag(position, anchorId, LINK_START, htmlForm) {
    // The destination's id takes the place of the address, in HREF or in dhint depending on the
    // form.
    build_(destination.string(), attributes, nullptr, nullptr, nullptr);
}

LinkStartTag::LinkStartTag(uint32_t position, ObjectID anchorId, ObjectID destination,
                           const RString& attributes, const RString& relation, bool htmlForm)
    : AnchorTag(position, anchorId, LINK_START, htmlForm) {
    build_(destination.string(), attributes, &relation, nullptr, nullptr);
}

// All link constructors end here, and null pointers stand for what a constructor was not given. A
// relation that is present but empty is still written, as REL="" or type="".
void LinkStartTag::build_(const RString& url, const RString& attributes, const RString* relation,
                          const RString* record, AnchorTagHooks* hooks) {
    if (!htmlForm()) {
        // The compact form carries only id, address and relation; attributes and hooks have no
        // effect on it.
        appendCompactStart(html_, "<as id=", anchorId(), " dhint=", url);
        if (relation) appendQuoted(html_, " type=", *relation);
        html_ += ">";
        return;
    }
    if (hooks && record) html_ = hooks->beforeLink(*record);
    // The pieces are joined without added blanks except after REL. Attributes TARGET="x" with
    // their final blank, relation "next" and address "a.html" give <A TARGET="x" REL="next"
    // HREF="a.html">.
    html_ += "<A ";
    html_ += attributes;
    if (relation) {
        appendQuoted(html_, "REL=", *relation);
        html_ += " ";
    }
    appendQuoted(html_, "HREF=", url);
    // Follows the closing quote of HREF directly, so the hook's text has to begin with its own
    // blank.
    if (hooks && record) html_ += hooks->linkAttributes(*record);
    html_ += ">";
}

NameStartTag::NameStartTag(uint32_t position, ObjectID anchorId, const RString& name, bool htmlForm)
    : AnchorTag(position, anchorId, NAME_START, htmlForm) {
    if (htmlForm) {
        appendQuoted(html_, "<A Name=", name);
    } else {
        appendCompactStart(html_, "<as id=", anchorId, " key=", name);
    }
    html_ += ">";
}

NameStartTag::NameStartTag(uint32_t position, ObjectID anchorId, const RString& record,
                           const RString& name, bool htmlForm, AnchorTagHooks* hooks)
    : AnchorTag(position, anchorId, NAME_START, htmlForm) {
    // The text is HTML whatever htmlForm says; here the flag only reaches the base class and so
    // the ordering.
    if (hooks) html_ = hooks->beforeName(record);
    appendQuoted(html_, "<A Name=", name);
    if (hooks) html_ += hooks->nameAttributes(record);
    html_ += ">";
}

ImageTag::ImageTag(uint32_t position, ObjectID anchorId, const RString& source,
                   const RString& attributes, bool htmlForm)
    : AnchorTag(position, anchorId, IMAGE, htmlForm) {
    if (htmlForm) {
        html_ = "<IMG ";
        // As with links, attributes must end in a blank because SRC follows at once. The compact
        // form leaves them out.
        html_ += attributes;
        appendQuoted(html_, "SRC=", source);
    } else {
        appendCompactStart(html_, "<inline id=", anchorId, " dhint=", source);
    }
    html_ += ">";
}

TagAttributeTag::TagAttributeTag(uint32_t position, ObjectID anchorId, const RString& value,
                                 const RString& attributeName, const RString& trailing,
                                 bool htmlForm)
    : AnchorTag(position, anchorId, TAG_ATTRIBUTE, htmlForm) {
    // Neither branch writes "<" or ">", since the tag around the attribute is already in the
    // document. The trailing text is used only with a named attribute.
    if (attributeName.isEmpty()) {
        appendQuoted(html_, " SRC=", value);
        return;
    }
    html_ = " ";
    html_ += attributeName;
    appendQuoted(html_, "=", value);
    html_ += trailing;
}

AppletTag::AppletTag(uint32_t position, ObjectID anchorId, const RString& url,
                     const RString& codeBase, const RString& code, bool htmlForm)
    : AnchorTag(position, anchorId, APPLET, htmlForm) {
    RString base = codeBase;
    RString file = code;
    if (code.isEmpty()) {
        // Without a code the given codeBase is ignored and both parts come from url. substring
        // includes its last index, so "applets/demo/Clock.class", with its last slash at 12, gives
        // "applets/demo" and "Clock.class". Without a slash the whole address is the code and
        // CODEBASE is omitted.
        int slash = url.length() - 1;
        while (slash >= 0 && url[slash] != '/') --slash;
        base = slash > 0 ? url.substring(0, slash - 1) : RString();
        file = slash >= 0 ? url.substring(slash + 1) : url;
    }
    if (!base.isEmpty()) {
        appendQuoted(html_, " CODEBASE=", base);
    }
    appendQuoted(html_, " CODE=", file);
}
