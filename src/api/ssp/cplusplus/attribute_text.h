#ifndef QD_API_SSP_CPLUSPLUS_ATTRIBUTE_TEXT_H
#define QD_API_SSP_CPLUSPLUS_ATTRIBUTE_TEXT_H

#include "common/server/attributes.h"
#include "common/utils/str.h"

// Small readings of the attributes and words the definition readers judge.

// The first value of an attribute (empty when it has none); false when the
// attribute is absent.
bool ssp_firstValue(const Attributes& attributes, const RString& name, RString& out);

// The text in lower case (C locale).
RString ssp_lowered(RString text);

#endif
