#ifndef QD_COMMON_SERVER_HTMLANCHOR_H
#define QD_COMMON_SERVER_HTMLANCHOR_H

#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/server/uri.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/str.h"

// One anchor found in an HTML document: a source anchor (a link, with its
// resolved target, relation text and extra attribute lines) or a
// destination anchor (a NAME target). Positions are byte offsets in the
// stored body; the end stays 0 until setEnd, which never sets it below the
// start.
class HtmlAnchor : public IntrusiveListItem {
  public:
    // A destination anchor.
    HtmlAnchor(ObjectID anchorId, const RString& name, int start)
        : anchorId_(anchorId), isSource_(false), name_(name), start_(start) {}
    // A source anchor.
    HtmlAnchor(ObjectID anchorId, const URI& uri, const RString& linkType,
               const RString& attributes, int start)
        : anchorId_(anchorId),
          isSource_(true),
          attributes_(attributes),
          uri_(uri),
          start_(start),
          linkType_(linkType) {}
    // Every field as given, the end unchecked: the form read back from an
    // anchor record.
    HtmlAnchor(ObjectID anchorId, bool isSource, const RString& name, const RString& linkType,
               const URI& uri, int start, int end, const RString& attributes)
        : anchorId_(anchorId),
          isSource_(isSource),
          name_(name),
          attributes_(attributes),
          uri_(uri),
          start_(start),
          end_(end),
          linkType_(linkType) {}
    ~HtmlAnchor() override = default;

    void setEnd(int position) { end_ = position > start_ ? position : start_; }
    // The link as the page wrote it (empty when not known).
    void setText(const RString& text) { text_ = text; }

    ObjectID anchorId() const { return anchorId_; }
    bool isSource() const { return isSource_; }
    const RString& name() const { return name_; }
    const RString& attributes() const { return attributes_; }
    const URI& uri() const { return uri_; }
    int start() const { return start_; }
    int end() const { return end_; }
    const RString& linkType() const { return linkType_; }
    const RString& text() const { return text_; }

  private:
    ObjectID anchorId_;
    bool isSource_;
    RString name_;
    RString attributes_;
    URI uri_;
    int start_;
    int end_ = 0;
    RString linkType_;
    RString text_;
};

// The link of an A element, waiting for the element's end tag to know where
// the anchor ends.
class PendingAnchor : public IntrusiveListItem {
  public:
    PendingAnchor(const RString& url, const RString& role, const RString& attributes, int position,
                  const AttributeEntry& annotation)
        : url(url),
          role(role),
          attributes(attributes),
          position(position),
          annotation(annotation) {}

    RString url;   // the link text, or "+++" when the tag stayed in the body
    RString role;  // "src" or "dest"
    RString attributes;
    int position;
    AttributeEntry annotation;  // the link's REL values
    // The link as loaded against the base of that time, when that load
    // succeeded: it need not be loaded again while the base is the same.
    URI target;
    bool targetLoaded = false;
    int targetBase = 0;  // the parser's count of base changes then
};

#endif
