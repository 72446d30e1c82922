/*
 * Resolves a link's final name by repeated lookups, remembering visited names so loops end.
 */
#include "tools/qdupload/linkchain.h"

#include <set>

RString linkChainEnd(const Attributes& names, const RString& target) {
    std::set<RString> seen;
    RString end = target;
    // With entries a->b and b->a, target a yields a.
    while (seen.insert(end).second) {
        const AttributeEntry* next = names.get(end);
        if (next == nullptr || next->count() == 0) break;
        end = next->value(0);
    }
    return end;
}
