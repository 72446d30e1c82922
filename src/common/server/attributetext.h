#ifndef QD_COMMON_SERVER_ATTRIBUTETEXT_H
#define QD_COMMON_SERVER_ATTRIBUTETEXT_H

#include "common/utils/str.h"

// Text written between the double quotes of an HTML attribute value: "&",
// the double quote and "<" become their character references, so that text
// taken from a document or a record cannot end the value or open a tag.
RString escapeAttributeText(const RString& text);

#endif
