#ifndef QD_COMMON_COMMUNICATION_HTMLASSEMBLY_H
#define QD_COMMON_COMMUNICATION_HTMLASSEMBLY_H

// The steps of a page rebuild that need no server: splitting record values,
// escaping inserted text, repairing the nesting of anchor tags that meet at
// one position, splicing tags into a stored text, writing the page around
// it, and the image-map geometry.

#include <cstdint>

#include "common/ordale/objrecord.h"
#include "common/utils/array.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// A record value of the form name "=" content: leading "=" are skipped, the
// name runs to the next "=" (hasEquals then true) or the end. False when the
// value yields no name.
bool splitNameContent(const RString& value, RString& name, RString& content, bool& hasEquals);

// Whether the record has the key at all, even with an empty value.
bool recordHasKey(const RString& record, const char* key);
// The record's global id with its blank turned into "_", as page-local
// names and the labels of tagged texts use it.
RString pageLocalGlobalId(const RString& record);

// An attribute value or element text as inserted into a rebuilt page: the
// double quote, "<" and every "&" that does not begin a well-formed
// character reference ("&name;", "&#digits;", "&#xhex;") become references,
// so stored values cannot close the attribute or open markup, and the
// references they keep from the source page still read as written.
RString escapeAttributeValue(const RString& value);
// An address as stored, except that a double quote (which would end the
// attribute it stands in) is written %22.
RString addressAttributeValue(const RString& address);
// Whether a stored name can stand as an attribute name or an unquoted
// attribute value without changing the tag: not empty, and no blank,
// control byte, quote, "=", "<", ">" or "/".
bool isPlainAttributeName(const RString& name);

// One record value split by splitNameContent.
struct NamedValue {
    RString name;
    RString content;
    bool hasEquals = false;
};
// Every value of key (written with its "=") in an object record, split, in
// sorted value order; a value whose name is no plain attribute name is left
// out, as written into a tag it would break the tag open.
Array<NamedValue> plainNamedValues(const RString& record, const char* key);

// Moves the sorted HTML-form anchor tags of `sorted` into `out` in the order
// they are written: tags alone at their position stay; where several meet,
// names and links are closed and reopened so that their markup nests, empty
// anchors (start and end at one position) keep their start before their
// end, and an image starting with a link stands inside it. Tags that find
// no place are deleted.
void repairAnchorNesting(IntrusiveList& sorted, IntrusiveList& out);

// maps, then the stored text with each tag's text in front of the byte at
// its position (tags beyond the end follow the text), then a line feed when
// the stored text is not empty and does not end with one. bodyOffset grows
// by the length of every tag in front of it.
RString mergeAnchoredText(const RString& maps, const RString& stored, const IntrusiveList& tags,
                          uint32_t& bodyOffset);

// The stored text HTML-escaped between the tags, each tag's markup unescaped
// at its position, and a final line feed as in mergeAnchoredText.
RString mergePlainText(const RString& stored, const IntrusiveList& tags);

// The page around an anchored text: DOCTYPE, HEAD with META, BASE and TITLE
// from the record, the LINK elements and the head remainder (anchored text
// before bodyOffset), the BODY tag with the record's body attributes and the
// background, then the rest of the text.
RString writeHTMLPage(const RString& record, const RString& anchored, uint32_t bodyOffset,
                      const RString& links, const RString& background);

// The shortest string of the set, the first in sorted order among equally
// short ones; false (result untouched) for an empty set.
bool shortestString(const SortedArray<RString>& strings, RString& result);

// The AREA shape and COORDS of one image region ("Circle x y r", "Rect",
// "Ellipse" or "Polygon" with fractions of the picture, y measured upwards)
// on a picture of width x height pixels. False for another shape word.
bool imageMapArea(const RString& position, int32_t width, int32_t height, RString& shape,
                  RString& coords);

// Width and height from the first bytes of a GIF or JFIF picture; false
// for any other content and when a needed field lies beyond count.
bool imageSizeFromHeader(const char* bytes, int count, int32_t& width, int32_t& height);

#endif
