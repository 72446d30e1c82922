#ifndef QD_COMMON_ORDALE_INDEXTERMS_H
#define QD_COMMON_ORDALE_INDEXTERMS_H

#include "common/ordale/attributenames.h"
#include "common/ordale/fieldfilter.h"
#include "common/utils/array.h"
#include "common/utils/sortedarray.h"

// A field type in the registry, ordered by its name.
struct FieldTypeRef {
    const FieldType* type = nullptr;

    bool operator==(const FieldTypeRef& o) const {
        return type && o.type && type->name() == o.type->name();
    }
    bool operator<(const FieldTypeRef& o) const {
        return type && o.type && type->name() < o.type->name();
    }
};

// The indexed attributes and their field types: position i of types
// belongs to the name at position i of attributes. Built on the first call,
// from any thread, and never freed.
struct IndexRegistry {
    SortedArray<RString> attributes;
    SortedArray<FieldTypeRef> types;
};
const IndexRegistry& indexRegistry();

// The field type of an indexed attribute, or null.
const FieldType* fieldTypeOf(const RString& attribute);

// The terms of one value added to terms; 0 (terms untouched) when the
// attribute is not indexed or the value is empty.
int indexPrepValue(const RString& attribute, const RString& value, SortedArray<RString>& terms);

// The terms of all non-empty values; terms is emptied first.
int indexPrepValues(const RString& attribute, const Array<RString>& values,
                    SortedArray<RString>& terms);

#endif
