#ifndef QD_COMMON_COMMUNICATION_ANCHORTAG_H
#define QD_COMMON_COMMUNICATION_ANCHORTAG_H

#include <cstdint>
#include <iosfwd>

#include "common/ordale/objectid.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/str.h"

// Lets the caller of a page rebuild decorate link and name tags: each hook
// gets the anchor's object record and returns text to splice in.
class AnchorTagHooks {
  public:
    virtual ~AnchorTagHooks() = default;
    // After the "</A>" of a source anchor ("TAnchor=Src").
    virtual RString afterLinkEnd(const RString& record) = 0;
    // Inside a link start tag, after its HREF value.
    virtual RString linkAttributes(const RString& record) = 0;
    virtual RString beforeLink(const RString& record) = 0;
    // After the "</A>" of any other anchor.
    virtual RString afterNameEnd(const RString& record) = 0;
    // Inside a name start tag, after its Name value.
    virtual RString nameAttributes(const RString& record) = 0;
    virtual RString beforeName(const RString& record) = 0;
};

// A piece of markup spliced into a document text in front of the byte at
// position: link and name starts, anchor ends, images, applet and in-tag
// attributes. The HTML form rebuilds pages; the tagged form writes the
// special tags of the editable tagged text. Texts are inserted exactly as
// passed: callers escape what needs escaping. Immutable once made.
class AnchorTag : public IntrusiveListItem {
  public:
    enum Kind {
        TAG_ATTRIBUTE = 1,
        APPLET = 2,
        ANCHOR_END = 3,
        NAME_START = 4,
        LINK_START = 5,
        IMAGE = 6
    };

    uint32_t position() const { return position_; }
    ObjectID anchorId() const { return anchorId_; }
    const RString& html() const { return html_; }
    int kind() const { return kind_; }
    bool htmlForm() const { return htmlForm_; }

    // HTML form: by position, then by kind (attribute, applet, end, name,
    // link, image), so an anchor's end precedes another's start and an image
    // follows a link starting with it. Tagged form: starts go first at equal
    // positions; other tags go before an end at their position.
    bool lessThan(const IntrusiveListItem& other) const override;
    std::ostream& print(std::ostream& out) const;

    bool isImage() const { return kind_ == IMAGE; }
    bool isInTag() const { return kind_ == TAG_ATTRIBUTE; }
    bool isApplet() const { return kind_ == APPLET; }
    bool isAnchorStart() const { return kind_ == NAME_START || kind_ == LINK_START; }
    bool isAnchorEnd() const { return kind_ == ANCHOR_END; }
    bool isLink() const { return kind_ == LINK_START; }
    bool isName() const { return kind_ == NAME_START; }

  protected:
    AnchorTag(uint32_t position, ObjectID anchorId, Kind kind, bool htmlForm)
        : position_(position), anchorId_(anchorId), kind_(kind), htmlForm_(htmlForm) {}
    RString html_;

  private:
    uint32_t position_;
    ObjectID anchorId_;
    int kind_;
    bool htmlForm_;
};

class AnchorEndTag : public AnchorTag {
  public:
    AnchorEndTag(uint32_t position, ObjectID anchorId, bool htmlForm);
    // HTML form only; the hooks (may be nil) add text after "</A>".
    AnchorEndTag(uint32_t position, const RString& record, ObjectID anchorId, bool htmlForm,
                 AnchorTagHooks* hooks);
};

class LinkStartTag : public AnchorTag {
  public:
    // attributes, when not empty, end with their own blank.
    LinkStartTag(uint32_t position, ObjectID anchorId, const RString& url,
                 const RString& attributes, bool htmlForm);
    LinkStartTag(uint32_t position, ObjectID anchorId, const RString& url,
                 const RString& attributes, const RString& relation, bool htmlForm);
    LinkStartTag(uint32_t position, ObjectID anchorId, const RString& record, const RString& url,
                 const RString& attributes, bool htmlForm, AnchorTagHooks* hooks);
    LinkStartTag(uint32_t position, ObjectID anchorId, const RString& record, const RString& url,
                 const RString& attributes, const RString& relation, bool htmlForm,
                 AnchorTagHooks* hooks);
    LinkStartTag(uint32_t position, ObjectID anchorId, ObjectID destination,
                 const RString& attributes, bool htmlForm);
    LinkStartTag(uint32_t position, ObjectID anchorId, ObjectID destination,
                 const RString& attributes, const RString& relation, bool htmlForm);

  private:
    void build_(const RString& url, const RString& attributes, const RString* relation,
                const RString* record, AnchorTagHooks* hooks);
};

class NameStartTag : public AnchorTag {
  public:
    NameStartTag(uint32_t position, ObjectID anchorId, const RString& name, bool htmlForm);
    NameStartTag(uint32_t position, ObjectID anchorId, const RString& record, const RString& name,
                 bool htmlForm, AnchorTagHooks* hooks);
};

class ImageTag : public AnchorTag {
  public:
    ImageTag(uint32_t position, ObjectID anchorId, const RString& source, const RString& attributes,
             bool htmlForm);
};

// An attribute written into a tag the stored text still holds; an empty
// attribute name writes a SRC attribute.
class TagAttributeTag : public AnchorTag {
  public:
    TagAttributeTag(uint32_t position, ObjectID anchorId, const RString& value,
                    const RString& attributeName, const RString& trailing, bool htmlForm);
};

// CODEBASE and CODE of an applet: given, or split from the address at its
// last "/" when the code is empty.
class AppletTag : public AnchorTag {
  public:
    AppletTag(uint32_t position, ObjectID anchorId, const RString& url, const RString& codeBase,
              const RString& code, bool htmlForm);
};

#endif
