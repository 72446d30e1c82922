#ifndef QD_COMMON_SERVER_HTMLANCHOR_H
#define QD_COMMON_SERVER_HTMLANCHOR_H

#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/server/uri.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/str.h"

// One anchor found in an HTML document: a source anchor (a link, with its
// resolved target) or a destination anchor (a NAME target), and the byte
// range it covers in the stored body.
class HtmlAnchor : public IntrusiveListItem {
  public:
    // A destination anchor.
    HtmlAnchor(ObjectID anchorId, const RString& name, int start)
        : anchorId(anchorId), isSource(false), name(name), start(start) {}
    // A source anchor.
    HtmlAnchor(ObjectID anchorId, const URI& uri, const RString& linkType,
               const RString& attributes, int start)
        : anchorId(anchorId),
          isSource(true),
          attributes(attributes),
          uri(uri),
          start(start),
          linkType(linkType) {}

    // Never before the start.
    void setEnd(int position) { end = position > start ? position : start; }

    ObjectID anchorId;  // the "id=" the anchor's own text gives, or 0
    bool isSource;
    RString name;        // destination name
    RString attributes;  // extra lines, each ending in "\n"
    URI uri;             // the target, resolved against the base
    int start;
    int end = 0;
    RString linkType;  // first REL value, or "intag", "background", ...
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
};

#endif
