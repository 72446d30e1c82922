/*
 * Reads an attribute's first value and lowers text; an absent attribute leaves the output string
 * untouched.
 */
#include "api/ssp/cplusplus/attribute_text.h"

bool ssp_firstValue(const Attributes& attributes, const RString& name, RString& out) {
    const AttributeEntry* entry = attributes.get(name);
    if (entry == nullptr) return false;
    out = entry->firstValue();
    return true;
}

RString ssp_lowered(RString text) {
    text.toLower();
    return text;
}
