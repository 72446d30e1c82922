#include "api/ssp/cplusplus/attribute_text.h"

bool ssp_firstValue(const Attributes& attributes, const RString& name, RString& out) {
    const AttributeEntry* entry = attributes.get(name);
    if (entry == nullptr) return false;
    out = entry->count() > 0 ? entry->value(0) : RString();
    return true;
}

RString ssp_lowered(RString text) {
    text.toLower();
    return text;
}
